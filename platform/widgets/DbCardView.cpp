/*
 * Lays out one card per record of the bound data set inside a scroll area. The record the data set
 * stands on gets the single live card, whose grid holds the real editors. Every other record gets
 * a summary card of plain labels filled by CellText. Rows are registered once in rows_, and both
 * the live grid and every summary grid use the same row index. Rebuild re-creates all summary
 * cards and moves the live card to the current record's slot on each activation, whole-row change,
 * source change and added row. Event filters route clicks on summary cards to FocusRecord and keys
 * to the view's handlers.
 */
#include "platform/widgets/DbCardView.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "platform/core/DialogService.h"
#include "platform/core/Exception.h"
#include "platform/data/Field.h"
#include "platform/widgets/DbEditors.h"

namespace kestrelon::platform {

namespace {

// Dynamic property set only on summary cards, holding their 1-based record number; eventFilter
// walks up from a pressed widget looking for it.
const char* const kRecNoProperty = "kestrelonRecNo";

// The focused card is raised with a 2-pixel line; the others are plain with a 1-pixel line.
QFrame* MakeCardFrame(QWidget* parent, bool focused) {
    auto* card = new QFrame(parent);
    card->setFrameShape(QFrame::StyledPanel);
    card->setFrameShadow(focused ? QFrame::Raised : QFrame::Plain);
    card->setLineWidth(focused ? 2 : 1);
    card->setAutoFillBackground(true);
    // By role, not by a copied colour, so that the card and its labels follow a later skin or palette.
    if (focused) card->setBackgroundRole(QPalette::Base);
    return card;
}

// Bold caption on a button-coloured band, used for category rows in both the live card and the
// summary cards.
QLabel* MakeCategoryLabel(const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setAutoFillBackground(true);
    label->setBackgroundRole(QPalette::Button);
    label->setForegroundRole(QPalette::ButtonText);
    label->setContentsMargins(4, 2, 4, 2);
    return label;
}

}  // namespace

DbCardView::DbCardView(QWidget* parent) : QScrollArea(parent), content_(new QWidget) {
    setWidgetResizable(true);
    // Cards take the view's width (card auto width); only rows scroll.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    cardsLayout_ = new QVBoxLayout(content_);
    cardsLayout_->setContentsMargins(7, 7, 7, 7);
    cardsLayout_->setSpacing(7);
    // The live card is created once and afterwards only moved within cardsLayout_, never deleted
    // by Rebuild.
    liveCard_ = MakeCardFrame(content_, true);
    liveCard_->setObjectName(QStringLiteral("FocusedCard"));
    liveGrid_ = new QGridLayout(liveCard_);
    liveGrid_->setContentsMargins(4, 4, 4, 4);
    liveGrid_->setHorizontalSpacing(6);
    liveGrid_->setVerticalSpacing(2);
    liveGrid_->setColumnStretch(1, 1);
    cardsLayout_->addWidget(liveCard_);
    // Rebuild inserts cards at positions from 0 upward, so this stretch stays last and keeps the
    // cards packed at the top.
    cardsLayout_->addStretch(1);
    setWidget(content_);
    // Filters on the content and the live card let presses and keys on their blank areas reach
    // eventFilter.
    content_->installEventFilter(this);
    liveCard_->installEventFilter(this);
    // A null field from OnDataChange means a whole-row change and rebuilds; a named field only
    // refreshes tool tips (see DataChanged).
    link_.OnActiveChange = [this] { Rebuild(); };
    link_.OnDataChange = [this](Field* field) { DataChanged(field); };
    // With no source this shows nothing and hides the live card; shownCount_ is still -1, so no
    // focus change is reported.
    Rebuild();
}

DbCardView::~DbCardView() {
    // Nothing is rebuilt or reported while the view goes; the editors leave the source with the card.
    link_.OnActiveChange = nullptr;
    link_.OnDataChange = nullptr;
    OnFocusedRecordChanged = nullptr;
    link_.SetDataSource(nullptr);
}

void DbCardView::SetDataSource(DataSource* source) {
    link_.SetDataSource(source);
    // Editors follow the view's source, so the live card always edits the record it is placed at.
    for (DbDataAware* editor : dataAware_) editor->SetDataSource(source);
    Rebuild();
}

void DbCardView::AddEditorRow(const QString& caption, const QString& fieldName, QWidget* editor,
                              DbDataAware* dataAware) {
    // The grid row equals the index in rows_, which MakeSummaryCard also uses, so summary cards
    // line up with the live card.
    const int gridRow = static_cast<int>(rows_.size());
    auto* label = new QLabel(caption, liveCard_);
    liveGrid_->addWidget(label, gridRow, 0);
    editor->setParent(liveCard_);
    editor->setMinimumWidth(60);
    // An ignored horizontal policy lets the editor shrink to the card's width, down to 60 pixels,
    // instead of widening the view.
    editor->setSizePolicy(QSizePolicy::Ignored, editor->sizePolicy().verticalPolicy());
    liveGrid_->addWidget(editor, gridRow, 1);
    // DbDataAware::Caption finds this buddy link to name the editor in refusal messages.
    label->setBuddy(editor);
    dataAware->SetDataField(fieldName);
    dataAware->SetDataSource(link_.GetDataSource());
    // Only editor rows go into dataAware_; category rows are added to rows_ alone.
    dataAware_.push_back(dataAware);
    rows_.push_back({caption, fieldName, editor, label});
    // Only the editor's current child widgets are watched; children created later are not.
    WatchKeys(editor);
    // Rebuilding gives every summary card the new row.
    Rebuild();
}

void DbCardView::AddCategoryRow(const QString& caption) {
    const int gridRow = static_cast<int>(rows_.size());
    QLabel* label = MakeCategoryLabel(caption, liveCard_);
    liveGrid_->addWidget(label, gridRow, 0, 1, 2);
    // An empty field name marks a category row for MakeSummaryCard and CellText; its editor is
    // null.
    rows_.push_back({caption, QString(), nullptr, label});
    Rebuild();
}

QWidget* DbCardView::RowEditor(int row) const {
    // An out-of-range row, like a category row, yields null.
    return row >= 0 && row < RowCount() ? rows_[row].editor : nullptr;
}

QString DbCardView::RowCaption(int row) const {
    return row >= 0 && row < RowCount() ? rows_[row].caption : QString();
}

void DbCardView::SetCardIndent(int pixels) {
    // This replaces the default 7-pixel margins on all four sides.
    cardsLayout_->setContentsMargins(pixels, pixels, pixels, pixels);
}

void DbCardView::WatchKeys(QWidget* widget) {
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
}

int DbCardView::CardCount() const {
    DataSet* dataSet = link_.GetDataSet();
    return link_.Active() && dataSet ? dataSet->RecordCount() : 0;
}

// A named field changes only on the current record, which the live card shows. So there is no
// rebuild, just new tool tips on editors bound to that field (name compared case-insensitively). A
// null field rebuilds every card.
void DbCardView::DataChanged(Field* field) {
    if (field) {
        if (cellHints_)
            for (Row& row : rows_)
                if (row.editor && row.fieldName.compare(field->FieldName(), Qt::CaseInsensitive) == 0)
                    row.editor->setToolTip(field->AsString());
        return;
    }
    Rebuild();
}

// Reads the value by record number and field index without moving the data set, then formats it
// the way the row's editor would show it.
QString DbCardView::CellText(int recNo, int row) const {
    DataSet* dataSet = link_.GetDataSet();
    if (!link_.Active() || !dataSet || row < 0 || row >= RowCount() || rows_[row].fieldName.isEmpty()) return {};
    Field* field = dataSet->FindField(rows_[row].fieldName);
    // Record numbers run from 1 to RecordCount; anything else gives empty text.
    if (!field || recNo < 1 || recNo > dataSet->RecordCount()) return {};
    const QVariant value = dataSet->RecordValue(recNo, field->Index());
    QWidget* editor = rows_[row].editor;
    if (auto* lookup = qobject_cast<DbLookupComboBox*>(editor)) {
        const QString text = lookup->DisplayText(value);
        // A lookup with no display text for the value shows the raw value instead.
        return text.isEmpty() ? fieldvalue::ToString(value) : text;
    }
    // Only the text "1" counts as Yes; any other value, null included, shows No.
    if (qobject_cast<DbCheckBox*>(editor)) return fieldvalue::ToString(value) == "1" ? tr("Yes") : tr("No");
    if (qobject_cast<DbDateEdit*>(editor)) {
        // Only the first ten characters are parsed as an ISO date, so a value with a time part
        // keeps just its date; an unparsable value gives empty text.
        const QDate date = QDate::fromString(fieldvalue::ToString(value).left(10), Qt::ISODate);
        return date.isValid() ? QLocale().toString(date, QLocale::ShortFormat) : QString();
    }
    if (auto* colour = qobject_cast<DbColorEdit*>(editor)) {
        (void)colour;
        // Shown as an upper-case "#RRGGBB" name of the converted colour.
        return ColorFromWindows(fieldvalue::ToString(value).toInt()).name().toUpper();
    }
    return fieldvalue::ToString(value);
}

QFrame* DbCardView::MakeSummaryCard(int recNo) {
    QFrame* card = MakeCardFrame(content_, false);
    // eventFilter reads this on a click to move the data set to this record.
    card->setProperty(kRecNoProperty, recNo);
    card->setCursor(Qt::PointingHandCursor);
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    grid->setColumnStretch(1, 1);
    for (int row = 0; row < RowCount(); ++row) {
        if (rows_[row].fieldName.isEmpty()) {
            grid->addWidget(MakeCategoryLabel(rows_[row].caption, card), row, 0, 1, 2);
            continue;
        }
        auto* caption = new QLabel(rows_[row].caption, card);
        auto* value = new QLabel(CellText(recNo, row), card);
        value->setTextFormat(Qt::PlainText);
        // Long values shrink with the card instead of widening it, since the horizontal scroll bar
        // is off.
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        if (cellHints_) value->setToolTip(value->text());
        // Keep the columns of every card aligned with the focused one.
        caption->setMinimumWidth(rows_[row].label ? rows_[row].label->sizeHint().width() : 0);
        value->setMinimumHeight(rows_[row].editor ? rows_[row].editor->sizeHint().height() : 0);
        grid->addWidget(caption, row, 0);
        grid->addWidget(value, row, 1);
    }
    // Watching the card and all its labels makes a press anywhere on it find the record property
    // by walking the parents.
    card->installEventFilter(this);
    for (QWidget* child : card->findChildren<QWidget*>()) child->installEventFilter(this);
    return card;
}

void DbCardView::Rebuild() {
    DataSet* dataSet = link_.GetDataSet();
    const bool active = link_.Active() && dataSet;
    const int count = active ? dataSet->RecordCount() : 0;
    const int recNo = active ? dataSet->RecNo() : 0;
    const int previous = focusedRecord_;
    const int previousCount = shownCount_;
    // Cards that may be under the mouse right now are removed once their event is over.
    for (const QPointer<QFrame>& card : summaries_)
        if (card) {
            card->hide();
            card->deleteLater();
        }
    summaries_.clear();
    // Taken out first so that the inserts below never place it in the layout twice.
    cardsLayout_->removeWidget(liveCard_);
    int position = 0;
    // Example: count 3, recNo 2 gives summary card 1 at position 0, the live card at 1 and summary
    // card 3 at 2.
    for (int row = 1; row <= count; ++row) {
        if (row == recNo) {
            cardsLayout_->insertWidget(position++, liveCard_);
            continue;
        }
        QFrame* card = MakeSummaryCard(row);
        summaries_.emplace_back(card);
        cardsLayout_->insertWidget(position++, card);
    }
    // With no current record, the hidden live card still stays in the layout, at the top.
    if (recNo == 0) cardsLayout_->insertWidget(0, liveCard_);
    liveCard_->setVisible(recNo > 0);
    focusedRecord_ = recNo;
    shownCount_ = count;
    // A delete can leave the number as it was with another row under it.
    if ((previous != recNo || previousCount != count) && previousCount >= 0 && OnFocusedRecordChanged)
        OnFocusedRecordChanged(*this, previous, recNo);
}

void DbCardView::FocusRecord(int recNo) {
    DataSet* dataSet = link_.GetDataSet();
    // Out-of-range numbers and the current record are ignored, so PageUp on the first record or
    // PageDown on the last does nothing.
    if (!link_.Active() || !dataSet || recNo < 1 || recNo > dataSet->RecordCount() || recNo == dataSet->RecNo()) return;
    // Pending editor text is posted to the current record before the move.
    for (DbDataAware* editor : dataAware_) editor->PostEditValue();
    try {
        dataSet->SetRecNo(recNo);
    } catch (const Exception& error) {
        ShowErrorMessage(error.Message());
    }
}

bool DbCardView::HandleViewKey(QKeyEvent& event) {
    bool handled = false;
    // The user handler goes first and can swallow any key, including Insert and Ctrl+Delete.
    if (OnKeyDown) OnKeyDown(*this, event, handled);
    if (handled) return true;
    DataSet* dataSet = link_.GetDataSet();
    if (!link_.Active() || !dataSet) return false;
    try {
        if (HandleRecordKey(*dataSet, event)) return true;
        if (event.key() == Qt::Key_PageDown || event.key() == Qt::Key_PageUp) {
            FocusRecord(dataSet->RecNo() + (event.key() == Qt::Key_PageDown ? 1 : -1));
            return true;
        }
    } catch (const Exception& error) {
        ShowErrorMessage(error.Message());
        return true;
    }
    return false;
}

void DbCardView::keyPressEvent(QKeyEvent* event) {
    if (HandleViewKey(*event)) return;
    // Keys not handled here fall back to the scroll area, which scrolls.
    QScrollArea::keyPressEvent(event);
}

bool DbCardView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        // The walk stops at content_; only summary cards carry the property, so presses on the
        // live card or its editors pass on unchanged.
        for (QObject* object = watched; object && object != content_; object = object->parent()) {
            const QVariant recNo = object->property(kRecNoProperty);
            if (recNo.isValid()) {
                FocusRecord(recNo.toInt());
                // The press is consumed so that the summary label under the mouse does nothing
                // else before Rebuild deletes it.
                return true;
            }
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress) return QScrollArea::eventFilter(watched, event);
    auto& key = static_cast<QKeyEvent&>(*event);
    bool inEditor = false;
    // Looking up the chain up to the live card also counts inner widgets, such as a combo box's
    // line edit, as being in their editor.
    for (QObject* object = watched; object && object != liveCard_; object = object->parent())
        for (const Row& row : rows_)
            if (row.editor == object) inEditor = true;
    if (inEditor) {
        bool handled = false;
        if (OnEditKeyDown) OnEditKeyDown(*this, key, handled);
        // Editor keys go only to OnEditKeyDown; unless it sets handled, they reach the editor and
        // skip the view's record keys.
        return handled;
    }
    return HandleViewKey(key);
}

}  // namespace kestrelon::platform
