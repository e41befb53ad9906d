// The one way data-aware editors, the navigator, the card view and the table grid bind to data.
//
// Binding pattern (every data-aware widget of this folder follows it):
//   editor->SetDataSource(&module->DataSourceScalePort);   // the module's source, shared by many listeners
//   editor->SetDataField("baud_rate");
//   editor->SetPostMode(DbPostMode::Immediate);             // optional; text editors default to OnExit
// The widget follows the source through its own FieldDataLink, so it never takes over the source's single
// OnDataChange/OnStateChange handler that a module uses. On a whole-row change (open, move, post, cancel,
// refresh) and on a change of its own field it shows the field's value; when the user changes the value
// it puts the data set into edit (the source's AutoEdit) and writes the field; in Immediate mode it posts
// at once. Echoes of its own write never reset what the user is typing (caret and selection stay). Before
// any post the source asks every editor for its pending text (OnUpdateData), so an OnExit editor loses
// nothing when another control posts the row. A value the field refuses is reported and the editor shows
// the stored value again. A text that is not a number, typed for a number column, is never stored, nor one
// outside the editor's number range (a port, for one): on leaving (or Enter, or a post of the row) a message
// names the editor's caption, the label whose buddy it is, and the editor keeps the text, with the focus, for
// the user to correct. Esc, or the page that holds the editor going, drops a pending text and shows the stored
// value again. Every widget also works unbound, as a plain editor.
// A binding is checked: when the source's data set is open and has no such column, binding throws, so a
// misspelt column fails where the page is built. A column an older database may lack is bound Optional.
#pragma once

#include <QString>
#include <QVariant>

class QKeyEvent;

#include "platform/data/DataSource.h"

namespace kestrelon::platform {

enum class ColumnPresence { Required, Optional };

// What PostEditValue does with a pending text the field would refuse.
enum class RefusedEdit {
    Report,  // a message names the editor, which keeps the text and the focus for the user to correct
    Keep,    // it stays pending without a word (the keyboard went to another window)
    Drop,    // it is dropped with a line in the log and nothing is shown (teardown)
};

enum class DbPostMode {
    OnExit,     // written when the editor loses focus or Enter is pressed; posted with the row
    Immediate,  // written and posted as soon as the value changes
};

class DbDataAware {
public:
    DbDataAware();
    virtual ~DbDataAware();
    DbDataAware(const DbDataAware&) = delete;
    DbDataAware& operator=(const DbDataAware&) = delete;

    // Both throw Exception when the binding names a Required column the open data set does not have.
    void SetDataSource(DataSource* source);
    DataSource* GetDataSource() const { return link_.GetDataSource(); }
    void SetDataField(const QString& fieldName, ColumnPresence presence = ColumnPresence::Required);
    const QString& DataField() const { return link_.FieldName(); }
    DbPostMode PostMode() const { return postMode_; }
    void SetPostMode(DbPostMode mode) { postMode_ = mode; }
    // Read only: the user cannot change the value (the editor still shows it).
    bool DataReadOnly() const { return readOnly_; }
    void SetDataReadOnly(bool readOnly);

    // The bound field, or null (unbound, inactive, or no such column).
    Field* GetField() const { return link_.GetField(); }
    // The field's value; null when there is no field.
    QVariant FieldValue() const { return link_.Value(); }
    // Writes a pending change into the field (nothing when there is none). A text that is not a number for a
    // number column, or outside the number range, is never written: see RefusedEdit.
    void PostEditValue(RefusedEdit refused = RefusedEdit::Report);
    // Only whole numbers from lowest to highest are taken, also in a text column (an empty text is left to
    // the field to judge).
    void SetNumberRange(qint64 lowest, qint64 highest);
    // Drops a pending change and shows the stored value again; false when there was none.
    bool DiscardEditValue();
    // Drops a pending text that would be refused and shows the stored value again: for a page that is left.
    // Returns the message that says so, empty when nothing was dropped.
    QString DiscardRefusedEditValue();
    // What the editor is called in messages: the text of the label whose buddy it is, without its colon;
    // the field name without such a label.
    QString Caption() const;

protected:
    // Shows the value (null when there is no field); called with updates blocked against echoes.
    virtual void ShowFieldValue(const QVariant& value) = 0;
    // The editor's value as the field should store it; used by PostEditValue.
    virtual QVariant EditValue() const = 0;
    virtual void ReadOnlyChanged(bool readOnly) { (void)readOnly; }
    // A pending text was refused: the editor takes the focus back with the text selected.
    virtual void EditRefused() {}

    // The user changed the value: remembers it as pending (OnExit) or stores and posts it (Immediate).
    // Returns false when the field refused it (the stored value is shown again).
    bool UserChanged();
    // Stores the value now, whatever the post mode, and posts when Immediate.
    bool StoreValue(const QVariant& value);
    // Shows the field's current value again.
    void RefreshFromField();
    bool Showing() const { return showing_; }
    bool Storing() const { return storing_; }
    bool Pending() const { return pending_; }

private:
    void OnData(Field* field);
    void CheckColumn() const;
    // A text that is not a number for a bound number column, or a value outside the number range: never
    // stored (an empty text is left to the field to judge).
    bool Refuses(const QVariant& value) const;
    bool OutOfRange(const QVariant& value) const;
    QString RefusalMessage(const QVariant& value) const;

    FieldDataLink link_;
    ColumnPresence presence_ = ColumnPresence::Required;
    DbPostMode postMode_ = DbPostMode::Immediate;
    bool readOnly_ = false;
    bool showing_ = false;
    bool storing_ = false;
    bool pending_ = false;
    bool refusing_ = false;
    bool ranged_ = false;
    qint64 lowest_ = 0;
    qint64 highest_ = 0;
};

// The record keys of the card view and the table grid: Insert inserts a row, Ctrl+Delete deletes the
// current one once the user agrees. True when the key was one of them (the data set's errors pass on).
bool HandleRecordKey(DataSet& dataSet, const QKeyEvent& event);

}  // namespace kestrelon::platform
