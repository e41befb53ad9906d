/*
 * Implements the binding each data-aware editor shares: a FieldDataLink whose callbacks show the
 * field on activation and data changes, and collect pending text before a post. User edits enter
 * through UserChanged. In Immediate mode an acceptable value is stored and posted at once;
 * otherwise it is marked pending and the data set is put into edit. PostEditValue later stores
 * pending text, or reports, keeps or drops it when Refuses rejects it. FlagScope sets showing_,
 * storing_ and refusing_ around display, writes and reports, so the echoes these cause are ignored
 * instead of re-entering. HandleRecordKey holds the Insert and Ctrl+Delete handling shared by
 * record views.
 */
#include "platform/widgets/DbDataAware.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <exception>

#include "platform/core/DialogService.h"
#include "platform/core/Exception.h"
#include "platform/data/Field.h"

Q_LOGGING_CATEGORY(lcDbEditors, "kestrelon.platform.widgets.db")

namespace kestrelon::platform {

namespace {

// Restores a flag on every way out, exceptions included.
class FlagScope {
public:
    // Saves the flag's value and sets it; the destructor puts back the saved value, so nested
    // scopes on one flag restore correctly.
    explicit FlagScope(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = old_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool old_;
};

}  // namespace

DbDataAware::DbDataAware() {
    link_.OnActiveChange = [this] {
        // A data set opened after the binding: the open must not fail for it, the log says what is wrong.
        try {
            CheckColumn();
        } catch (const Exception& error) {
            qCWarning(lcDbEditors).noquote() << error.Message();
        }
        // Runs even when the column check failed, so the editor is refreshed anyway.
        RefreshFromField();
    };
    link_.OnDataChange = [this](Field* field) { OnData(field); };
    // Called before the source posts, so pending text goes into the row with the default Report
    // handling.
    link_.OnUpdateData = [this] { PostEditValue(); };
}

DbDataAware::~DbDataAware() = default;

void DbDataAware::SetDataSource(DataSource* source) {
    link_.SetDataSource(source);
    // Text typed against the old source is not written to the new one.
    pending_ = false;
    // May throw after the link has already switched, leaving the binding on the new source.
    CheckColumn();
    RefreshFromField();
}

void DbDataAware::SetDataField(const QString& fieldName, ColumnPresence presence) {
    link_.SetFieldName(fieldName);
    presence_ = presence;
    pending_ = false;
    CheckColumn();
    RefreshFromField();
}

void DbDataAware::CheckColumn() const {
    const DataSet* dataSet = link_.GetDataSet();
    // Optional columns, unbound editors and closed or missing data sets pass here; OnActiveChange
    // checks again once the set opens.
    if (presence_ == ColumnPresence::Optional || link_.FieldName().isEmpty() || !dataSet || !dataSet->Active()) return;
    if (dataSet->FindField(link_.FieldName())) return;
    const auto* widget = dynamic_cast<const QObject*>(this);
    throw Exception(QString("%1 is bound to the column \"%2\", which its data set %3 does not have")
                        .arg(widget ? widget->objectName() : QString(), link_.FieldName(), dataSet->objectName()));
}

void DbDataAware::SetDataReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    ReadOnlyChanged(readOnly);
}

void DbDataAware::OnData(Field* field) {
    // Ignores echoes of this editor's own write or Edit call, which would otherwise replace the
    // text being typed.
    if (storing_) return;
    // A change of another field is ignored; a null field is a whole-row change.
    if (field && field->FieldName().compare(link_.FieldName(), Qt::CaseInsensitive) != 0) return;
    // A whole-row change means another row or the stored values: a pending edit of the old row is gone.
    pending_ = false;
    RefreshFromField();
}

void DbDataAware::RefreshFromField() {
    // While set, change signals the editor emits during ShowFieldValue are treated as echoes by
    // UserChanged.
    FlagScope scope(showing_);
    ShowFieldValue(link_.Value());
}

bool DbDataAware::UserChanged() {
    // Echoes, read-only editors and unbound editors report success without storing anything.
    if (showing_ || storing_ || readOnly_) return true;
    if (!link_.GetDataSource()) return true;
    if (postMode_ == DbPostMode::Immediate) {
        const QVariant value = EditValue();
        // A refused value falls through and waits as pending, as an OnExit edit would, to be
        // judged by PostEditValue.
        if (!Refuses(value)) {
            pending_ = false;
            return StoreValue(value);
        }
        // Text that is not yet a number ("1e" of "1e3", or a slip) waits for leaving, where it is judged.
    }
    pending_ = true;
    // Into edit now, so the navigator and the row state show that something is being changed; the
    // whole-row report of that must not put back the stored text.
    if (link_.GetField()) {
        FlagScope scope(storing_);
        link_.Edit();
    }
    return true;
}

void DbDataAware::PostEditValue(RefusedEdit refused) {
    // refusing_ stops a nested post while a refusal report is still being shown.
    if (!pending_ || storing_ || refusing_) return;
    const QVariant value = EditValue();
    if (Refuses(value)) {
        switch (refused) {
            case RefusedEdit::Report: {
                FlagScope scope(refusing_);
                ShowErrorMessage(RefusalMessage(value));
                EditRefused();
                break;
            }
            case RefusedEdit::Keep:
                break;
            case RefusedEdit::Drop:
                qCWarning(lcDbEditors).noquote() << RefusalMessage(value) << "- dropped, the stored value stays";
                pending_ = false;
                break;
        }
        return;
    }
    // Pending is cleared before storing; on failure StoreValue shows the stored value again.
    pending_ = false;
    StoreValue(value);
}

void DbDataAware::SetNumberRange(qint64 lowest, qint64 highest) {
    ranged_ = true;
    lowest_ = lowest;
    highest_ = highest;
}

bool DbDataAware::DiscardEditValue() {
    if (!pending_) return false;
    pending_ = false;
    RefreshFromField();
    return true;
}

QString DbDataAware::DiscardRefusedEditValue() {
    // Acceptable pending text is left pending, and the result is empty.
    if (!pending_ || !Refuses(EditValue())) return {};
    const QString refused = RefusalMessage(EditValue());
    DiscardEditValue();
    // Example: a stored 9600 ends the message with "the stored value '9600' is shown again."; a
    // null or empty one with "(empty)".
    const QString stored = fieldvalue::IsNull(FieldValue()) ? QString() : fieldvalue::ToString(FieldValue());
    return QString("%1; the stored value %2 is shown again.")
        .arg(refused, stored.isEmpty() ? QString("(empty)") : QString("'%1'").arg(stored));
}

QString DbDataAware::RefusalMessage(const QVariant& value) const {
    return QString("%1: '%2' is not a valid number").arg(Caption(), fieldvalue::ToString(value).trimmed());
}

bool DbDataAware::Refuses(const QVariant& value) const {
    // The range check comes first and applies to every column type. The number-text check covers
    // only Integer and Float fields, where numbers, nulls and blank text pass. Example: " 12 " is
    // accepted, "12a" is refused.
    if (OutOfRange(value)) return true;
    const Field* field = link_.GetField();
    if (!field || (field->DataType() != FieldType::Integer && field->DataType() != FieldType::Float)) return false;
    if (fieldvalue::IsNumber(value) || fieldvalue::IsNull(value)) return false;
    const QString text = fieldvalue::ToString(value).trimmed();
    if (text.isEmpty()) return false;
    bool ok = false;
    if (field->DataType() == FieldType::Integer)
        text.toLongLong(&ok);
    else
        text.toDouble(&ok);
    return !ok;
}

bool DbDataAware::OutOfRange(const QVariant& value) const {
    // Only whole numbers pass. Example with range 1..65535: "3.5" fails to parse and is refused,
    // and "70000" and "0" are out of range.
    if (!ranged_ || fieldvalue::IsNull(value)) return false;
    const QString text = fieldvalue::ToString(value).trimmed();
    if (text.isEmpty()) return false;
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    return !ok || number < lowest_ || number > highest_;
}

QString DbDataAware::Caption() const {
    const auto* widget = dynamic_cast<const QWidget*>(this);
    if (widget) {
        // Searches the whole top-level window; the first buddy label with a non-empty caption
        // wins. Example: "&Port:" gives "Port".
        for (const QLabel* label : widget->window()->findChildren<QLabel*>()) {
            if (label->buddy() != widget) continue;
            QString caption = label->text().remove(QLatin1Char('&')).trimmed();
            if (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
            if (!caption.isEmpty()) return caption;
        }
    }
    return link_.FieldName();
}

bool DbDataAware::StoreValue(const QVariant& value) {
    // A read-only or fieldless editor returns false without writing.
    if (readOnly_ || !link_.GetField()) return false;
    try {
        {
            FlagScope scope(storing_);
            // A refused write is only logged and still counts as success.
            if (!link_.SetValue(value)) {
                qCDebug(lcDbEditors) << "field" << link_.FieldName() << "cannot be edited now";
            } else if (postMode_ == DbPostMode::Immediate) {
                DataSet* dataSet = link_.GetDataSet();
                // Posts only when the write left the data set in Edit or Insert.
                if (dataSet && (dataSet->State() == DataSetState::Edit || dataSet->State() == DataSetState::Insert))
                    dataSet->Post();
            }
        }
        // In Immediate mode the editor then shows the value as the field now holds it.
        if (postMode_ == DbPostMode::Immediate) RefreshFromField();
        return true;
    } catch (const Exception& error) {
        ShowErrorMessage(error.Message());
    } catch (const std::exception& error) {
        ShowErrorMessage(QString::fromLocal8Bit(error.what()));
    }
    // After an error the user is told, and the editor shows the stored value again.
    RefreshFromField();
    return false;
}

bool HandleRecordKey(DataSet& dataSet, const QKeyEvent& event) {
    // Only a plain Insert counts; Insert with any modifier is not handled.
    if (event.key() == Qt::Key_Insert && event.modifiers() == Qt::NoModifier) {
        dataSet.Insert();
        return true;
    }
    // Needs exactly Ctrl; on an empty data set the key passes on.
    if (event.key() == Qt::Key_Delete && event.modifiers() == Qt::ControlModifier && !dataSet.IsEmpty()) {
        const QString question = QCoreApplication::translate("DbDataAware", "Delete record?");
        if (MessageDlg(question, DialogType::Confirmation, DialogButton::Yes | DialogButton::No) == DialogButton::Yes)
            dataSet.Delete();
        // Handled whether the user agrees or not; errors from Insert or Delete propagate to the
        // caller.
        return true;
    }
    return false;
}

}  // namespace kestrelon::platform
