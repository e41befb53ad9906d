// The table grid: a table model over a data source and a view with text, combo-box, check and lookup
// columns, hidden and sorted columns, and its own navigator. A column whose field the open data set lacks
// throws where the grid is built, so a misspelt name never shows as a blank column. A cell edit puts the row
// into edit; the row is posted when another row is focused (the data set posts when it moves), and leaving
// the grid keeps it.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <vector>

#include "platform/data/DataSource.h"

class QKeyEvent;

namespace kestrelon::platform {

class DbNavigator;

enum class DbColumnKind { Text, ComboBox, Check, Lookup };

struct DbGridColumn {
    DbGridColumn(QString caption_, QString fieldName_, DbColumnKind kind_ = DbColumnKind::Text)
        : caption(std::move(caption_)), fieldName(std::move(fieldName_)), kind(kind_) {}

    QString caption;
    QString fieldName;
    DbColumnKind kind = DbColumnKind::Text;
    QStringList items;  // ComboBox: the suggestions
    int dropDownRows = 8;
    QString valueChecked = QStringLiteral("1");  // Check
    QString valueUnchecked = QStringLiteral("0");
    DataSource* listSource = nullptr;  // Lookup: rows of key and display fields
    QString keyField = QStringLiteral("ID");
    QString listField = QStringLiteral("Description");
    bool visible = true;
    bool readOnly = false;
    bool sortAscending = false;  // rows are ordered by the sorted columns, in column order, stably
};

// Rows are those of the data set in its order, stably ordered by the sorted columns.
class DbTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DbTableModel(QObject* parent = nullptr);
    ~DbTableModel() override;

    // Both throw Exception when a column names a field the open data set does not have, as a data-aware
    // editor's binding does.
    void SetDataSource(DataSource* source);
    DataSource* GetDataSource() const { return link_.GetDataSource(); }
    int AddColumn(const DbGridColumn& column);
    const DbGridColumn& Column(int column) const { return columns_[column]; }
    int ColumnCount() const { return static_cast<int>(columns_.size()); }

    // 1-based record number of a model row, and back; 0 / -1 when none.
    int RecNoOfRow(int row) const;
    int RowOfRecNo(int recNo) const;
    // The text of a lookup column's key.
    QString LookupText(int column, const QVariant& key) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // The data set's current row, after a move or a whole-row change.
    void CurrentRecordChanged(int recNo);

private:
    void CheckColumn(const DbGridColumn& column) const;
    void Rebuild();
    void FieldChanged(Field* field);
    QVariant RawValue(int row, int column) const;

    DataLink link_;
    std::vector<DbGridColumn> columns_;
    std::vector<int> order_;  // model row -> record number
};

class DbTableGrid : public QWidget {
    Q_OBJECT
public:
    using KeyHandler = std::function<void(DbTableGrid& sender, QKeyEvent& event, bool& handled)>;

    explicit DbTableGrid(QWidget* parent = nullptr);
    ~DbTableGrid() override;

    void SetDataSource(DataSource* source);
    DataSource* GetDataSource() const { return model_->GetDataSource(); }
    int AddColumn(const DbGridColumn& column);
    DbTableModel* Model() const { return model_; }
    QTableView* View() const { return view_; }
    DbNavigator* Navigator() const { return navigator_; }
    void SetNavigatorVisible(bool visible);

    // Focuses a row of the model as a click does (the data set moves, posting the row left).
    void FocusRow(int row);

    // Keys in the grid; Insert adds a row and Ctrl+Delete deletes one unless handled.
    KeyHandler OnKeyDown;
    // Keys in an open cell editor.
    KeyHandler OnEditKeyDown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class DbGridDelegate;
    bool HandleGridKey(QKeyEvent& event);
    void FitColumns();
    void FollowDataSet(int recNo);

    DbTableModel* model_;
    QTableView* view_;
    DbNavigator* navigator_;
    bool following_ = false;
};

}  // namespace kestrelon::platform
