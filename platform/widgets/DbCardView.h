// The card view: one card per row of a data source, stacked vertically, each a vertical grid of captioned
// rows and category rows. The focused card holds the real data-aware editors; the other cards show the
// values as text, and a click on one focuses its row.
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <functional>
#include <vector>

#include "platform/data/DataSource.h"
#include "platform/widgets/DbDataAware.h"

class QFrame;
class QGridLayout;
class QKeyEvent;
class QLabel;
class QVBoxLayout;

namespace kestrelon::platform {

class DbCardView : public QScrollArea {
    Q_OBJECT
public:
    // Gets the key; setting handled swallows it.
    using KeyHandler = std::function<void(DbCardView& sender, QKeyEvent& event, bool& handled)>;

    explicit DbCardView(QWidget* parent = nullptr);
    ~DbCardView() override;

    void SetDataSource(DataSource* source);
    DataSource* GetDataSource() const { return link_.GetDataSource(); }

    // A row of the given field edited by the editor, which the view owns and binds to its source.
    template <class Editor>
    Editor* AddRow(const QString& caption, const QString& fieldName, Editor* editor) {
        AddEditorRow(caption, fieldName, editor, editor);
        return editor;
    }
    // A category row: a caption over the rows that follow it.
    void AddCategoryRow(const QString& caption);
    int RowCount() const { return static_cast<int>(rows_.size()); }
    QWidget* RowEditor(int row) const;
    QString RowCaption(int row) const;

    // Pixels by which the cards stand in from the view's edges.
    void SetCardIndent(int pixels);
    // Tool tips on cells that show the whole value.
    void SetCellHints(bool on) { cellHints_ = on; }

    // 1-based number of the focused row, 0 when none.
    int FocusedRecord() const { return focusedRecord_; }
    // Focuses a row as a click on its card does (the data set moves there).
    void FocusRecord(int recNo);
    // The text a card shows in a row of a given record (for the cards that are not focused).
    QString CellText(int recNo, int row) const;
    int CardCount() const;

    // Another row was focused (after the move).
    std::function<void(DbCardView& sender, int previousRecNo, int recNo)> OnFocusedRecordChanged;
    // Keys in the view (not in an editor); Insert adds a row and Ctrl+Delete deletes one unless handled.
    KeyHandler OnKeyDown;
    // Keys in a cell editor.
    KeyHandler OnEditKeyDown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Row {
        QString caption;
        QString fieldName;  // empty for a category row
        QWidget* editor = nullptr;
        QLabel* label = nullptr;
    };

    void AddEditorRow(const QString& caption, const QString& fieldName, QWidget* editor, DbDataAware* dataAware);
    void WatchKeys(QWidget* widget);
    void Rebuild();
    QFrame* MakeSummaryCard(int recNo);
    void DataChanged(Field* field);
    bool HandleViewKey(QKeyEvent& event);

    DataLink link_;
    QWidget* content_;
    QVBoxLayout* cardsLayout_;
    QFrame* liveCard_;
    QGridLayout* liveGrid_;
    std::vector<Row> rows_;
    std::vector<DbDataAware*> dataAware_;
    std::vector<QPointer<QFrame>> summaries_;
    int focusedRecord_ = 0;
    int shownCount_ = -1;
    bool cellHints_ = true;
};

}  // namespace kestrelon::platform
