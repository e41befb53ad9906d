/*
 * Presents an open data set as a Qt table. DbTableModel maps model rows to record numbers through
 * order_, which Rebuild fills from the data set and stably sorts by the flagged columns; it reads
 * record values for display and writes edits through the current record's field. DbGridDelegate
 * builds combo-box and lookup editors and draws their drop-down arrow. DbTableGrid joins the
 * model, a QTableView subclass and a DbNavigator. Moves run both ways: a new current row in the
 * view calls FocusRow to move the data set, and CurrentRecordChanged calls FollowDataSet to move
 * the view, with following_ stopping the echo.
 */
#include "platform/widgets/DbTableGrid.h"
#include "platform/widgets/DbDataAware.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/core/DialogService.h"
#include "platform/core/Exception.h"
#include "platform/data/Field.h"
#include "platform/widgets/DbNavigator.h"

// The category that receives warnings about columns whose field a newly opened data set lacks.
Q_LOGGING_CATEGORY(lcDbTableGrid, "kestrelon.platform.widgets.grid")

namespace kestrelon::platform {

namespace {

// Two nulls never match, even each other. When both texts parse as numbers they are compared
// numerically, so "1" matches "1.0" and "01"; otherwise the text must match exactly, so "a" does
// not match "A".
bool SameKey(const QVariant& a, const QVariant& b) {
    if (fieldvalue::IsNull(a) || fieldvalue::IsNull(b)) return false;
    const QString ta = fieldvalue::ToString(a), tb = fieldvalue::ToString(b);
    bool oka = false, okb = false;
    const double da = ta.toDouble(&oka), db = tb.toDouble(&okb);
    return oka && okb ? da == db : ta == tb;
}

}  // namespace

// --- DbTableModel ---

DbTableModel::DbTableModel(QObject* parent) : QAbstractTableModel(parent) {
    link_.OnActiveChange = [this] {
        // A data set opened after the columns were added: the open must not fail for it, the log says what is
        // wrong, and the column stays blank.
        for (const DbGridColumn& column : columns_) {
            try {
                CheckColumn(column);
            } catch (const Exception& error) {
                qCWarning(lcDbTableGrid).noquote() << error.Message();
            }
        }
        Rebuild();
    };
    // A change to one field repaints only that field's cells in the current row; a change with no
    // field rebuilds every row.
    link_.OnDataChange = [this](Field* field) { field ? FieldChanged(field) : Rebuild(); };
    link_.OnStateChange = [this] {
        // An insert adds a row to the data set before any field is written.
        DataSet* dataSet = link_.GetDataSet();
        // Other state changes, such as entering edit, keep the rows. Comparing against 0 when the
        // link is inactive makes a data set that closed with rows still in order_ clear them.
        if (dataSet && static_cast<int>(order_.size()) != (link_.Active() ? dataSet->RecordCount() : 0)) Rebuild();
    };
}

DbTableModel::~DbTableModel() = default;

// Rebuilds before checking, so if a column throws, the link has already switched to the new
// source.
void DbTableModel::SetDataSource(DataSource* source) {
    link_.SetDataSource(source);
    Rebuild();
    for (const DbGridColumn& column : columns_) CheckColumn(column);
}

void DbTableModel::CheckColumn(const DbGridColumn& column) const {
    const DataSet* dataSet = link_.GetDataSet();
    // Nothing is checked while there is no data set or it is closed; OnActiveChange checks again
    // when it opens.
    if (!dataSet || !dataSet->Active() || dataSet->FindField(column.fieldName)) return;
    // Names the grid by the parent's objectName when the model has a parent, which the grid
    // supplies, and otherwise by the model's own name.
    const QString grid = parent() ? parent()->objectName() : objectName();
    throw Exception(QString("%1 has a column \"%2\" bound to the field \"%3\", which its data set %4 does not have")
                        .arg(grid, column.caption, column.fieldName, dataSet->objectName()));
}

int DbTableModel::AddColumn(const DbGridColumn& column) {
    // Runs the check before anything changes, so a column that throws is never added.
    CheckColumn(column);
    // The reset covers the change in column count; Rebuild then re-sorts in case the new column
    // sorts.
    beginResetModel();
    columns_.push_back(column);
    endResetModel();
    Rebuild();
    return ColumnCount() - 1;
}

int DbTableModel::RecNoOfRow(int row) const {
    // A row out of range gives 0, which RawValue and FocusRow treat as no record.
    return row >= 0 && row < static_cast<int>(order_.size()) ? order_[row] : 0;
}

int DbTableModel::RowOfRecNo(int recNo) const {
    // A linear search; it gives -1 when the record is not among the rows.
    const auto it = std::find(order_.begin(), order_.end(), recNo);
    return it == order_.end() ? -1 : static_cast<int>(it - order_.begin());
}

void DbTableModel::Rebuild() {
    DataSet* dataSet = link_.GetDataSet();
    std::vector<int> order;
    if (link_.Active() && dataSet) {
        // Starts from record numbers 1 to RecordCount in the data set's own order.
        for (int recNo = 1; recNo <= dataSet->RecordCount(); ++recNo) order.push_back(recNo);
        std::vector<int> sortFields;
        // Sort keys follow column order; a sorted column whose field the data set lacks is
        // skipped.
        for (const DbGridColumn& column : columns_)
            if (column.sortAscending)
                if (Field* field = dataSet->FindField(column.fieldName)) sortFields.push_back(field->Index());
        if (!sortFields.empty()) {
            // A stable sort keeps data-set order among equal keys. Unordered comparisons count as
            // equal and fall through to the next key. Values 5, 3, 5 in records 1 to 3 give the
            // order 2, 1, 3.
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                for (int field : sortFields) {
                    const QVariant va = dataSet->RecordValue(a, field), vb = dataSet->RecordValue(b, field);
                    const QPartialOrdering ordering = QVariant::compare(va, vb);
                    if (ordering == QPartialOrdering::Less) return true;
                    if (ordering == QPartialOrdering::Greater) return false;
                }
                return false;
            });
        }
    }
    // With the same row count, the model is kept and dataChanged covers every cell, so the view
    // keeps its current index. A different count needs a full reset.
    if (order.size() == order_.size()) {
        order_ = order;
        // Skipped when empty, because index(-1, -1) would be invalid.
        if (!order_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    } else {
        beginResetModel();
        order_ = order;
        endResetModel();
    }
    // Always emitted so the grid follows the current record again; 0 when inactive matches no row.
    emit CurrentRecordChanged(link_.Active() && dataSet ? dataSet->RecNo() : 0);
}

void DbTableModel::FieldChanged(Field* field) {
    // Takes the changed field as belonging to the data set's current record, and finds that
    // record's row.
    const int row = RowOfRecNo(field->GetDataSet().RecNo());
    if (row < 0) return;
    // Matches names without regard to case, so every column bound to the field repaints.
    for (int column = 0; column < ColumnCount(); ++column)
        if (columns_[column].fieldName.compare(field->FieldName(), Qt::CaseInsensitive) == 0)
            emit dataChanged(index(row, column), index(row, column));
}

QVariant DbTableModel::RawValue(int row, int column) const {
    DataSet* dataSet = link_.GetDataSet();
    if (!dataSet || !link_.Active()) return {};
    Field* field = dataSet->FindField(columns_[column].fieldName);
    const int recNo = RecNoOfRow(row);
    // Gives an empty value when the field is missing or the row has no record within the data
    // set's count.
    if (!field || recNo < 1 || recNo > dataSet->RecordCount()) return {};
    return dataSet->RecordValue(recNo, field->Index());
}

QString DbTableModel::LookupText(int column, const QVariant& key) const {
    const DbGridColumn& def = columns_[column];
    DataSet* list = def.listSource ? def.listSource->GetDataSet() : nullptr;
    if (!list || !list->Active()) return {};
    Field* keyField = list->FindField(def.keyField);
    Field* display = list->FindField(def.listField);
    if (!keyField || !display) return {};
    // Scans the list data set for the first key that matches by SameKey. The result is empty when
    // the list is closed, a field is missing or no key matches.
    for (int recNo = 1; recNo <= list->RecordCount(); ++recNo)
        if (SameKey(list->RecordValue(recNo, keyField->Index()), key))
            return fieldvalue::ToString(list->RecordValue(recNo, display->Index()));
    return {};
}

int DbTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

int DbTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount();
}

QVariant DbTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const DbGridColumn& column = columns_[index.column()];
    const QVariant value = RawValue(index.row(), index.column());
    if (column.kind == DbColumnKind::Check) {
        // Checked only when the value matches valueChecked by SameKey, so "1.0" counts as "1";
        // null and every other value show unchecked.
        if (role == Qt::CheckStateRole) return SameKey(value, column.valueChecked) ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            if (column.kind == DbColumnKind::Lookup) {
                const QString text = LookupText(index.column(), value);
                // Falls back to the raw value's text when the lookup finds nothing or its display
                // text is empty.
                return text.isEmpty() ? fieldvalue::ToString(value) : text;
            }
            return fieldvalue::ToString(value);
        case Qt::EditRole:
            // Lookup columns hand the raw key to the editor, so the delegate can select the
            // matching item; other columns edit as text.
            return column.kind == DbColumnKind::Lookup ? value : QVariant(fieldvalue::ToString(value));
        default:
            return {};
    }
}

bool DbTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid()) return false;
    const DbGridColumn& column = columns_[index.column()];
    DataSet* dataSet = link_.GetDataSet();
    DataSource* source = link_.GetDataSource();
    // Nothing is written for a read-only column or when no active data set is reachable through a
    // source.
    if (!dataSet || !source || !link_.Active() || column.readOnly) return false;
    QVariant stored = value;
    if (column.kind == DbColumnKind::Check) {
        if (role != Qt::CheckStateRole) return false;
        // A check click stores valueChecked for Checked and valueUnchecked for any other state.
        stored = value.toInt() == Qt::Checked ? column.valueChecked : column.valueUnchecked;
    } else if (role != Qt::EditRole) {
        return false;
    }
    const int recNo = RecNoOfRow(index.row());
    try {
        // Moves the data set to the edited row first, so the field written belongs to that row.
        if (recNo != dataSet->RecNo()) dataSet->SetRecNo(recNo);
        Field* field = dataSet->FindField(column.fieldName);
        if (!field) return false;
        // An unchanged value, matched by SameKey or an empty input on a null field, counts as
        // success without putting the row into edit. For example, typing "3.0" over 3 writes
        // nothing.
        if (SameKey(field->Value(), stored) || (fieldvalue::IsNull(field->Value()) && stored.toString().isEmpty()))
            return true;
        source->Edit();
        // If Edit left the data set outside Edit and Insert, nothing is written and false is
        // returned.
        if (dataSet->State() != DataSetState::Edit && dataSet->State() != DataSetState::Insert) return false;
        field->SetValue(stored);
        return true;
    } catch (const Exception& error) {
        // The error is shown and the view is told the edit failed.
        ShowErrorMessage(error.Message());
        return false;
    }
}

Qt::ItemFlags DbTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const DbGridColumn& column = columns_[index.column()];
    // Read-only cells can only be selected; check cells are made checkable rather than editable,
    // so no editor opens for them.
    if (column.readOnly) return flags;
    if (column.kind == DbColumnKind::Check) return flags | Qt::ItemIsUserCheckable;
    return flags | Qt::ItemIsEditable;
}

QVariant DbTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display captions are given; rows have no header text.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount())
        return columns_[section].caption;
    return {};
}

// --- Cell editors ---

class DbGridDelegate : public QStyledItemDelegate {
public:
    DbGridDelegate(DbTableGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        const DbGridColumn& column = grid_.model_->Column(index.column());
        QWidget* editor = nullptr;
        if (column.kind == DbColumnKind::ComboBox) {
            auto* combo = new QComboBox(parent);
            // Typed text is saved through currentText, but NoInsert keeps it out of the suggestion
            // list.
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->addItems(column.items);
            combo->setMaxVisibleItems(column.dropDownRows);
            editor = combo;
        } else if (column.kind == DbColumnKind::Lookup) {
            auto* combo = new QComboBox(parent);
            DataSet* list = column.listSource ? column.listSource->GetDataSet() : nullptr;
            // Each item shows the display field and carries the key as item data; the combo stays
            // empty if the list is closed or a field is missing.
            if (list && list->Active()) {
                Field* key = list->FindField(column.keyField);
                Field* display = list->FindField(column.listField);
                if (key && display)
                    for (int recNo = 1; recNo <= list->RecordCount(); ++recNo)
                        combo->addItem(fieldvalue::ToString(list->RecordValue(recNo, display->Index())),
                                       list->RecordValue(recNo, key->Index()));
            }
            editor = combo;
        } else {
            editor = QStyledItemDelegate::createEditor(parent, option, index);
        }
        if (editor) {
            // Filtering the editor and every child it has at creation, such as a combo's line
            // edit, sends their keys to DbTableGrid::eventFilter and on to OnEditKeyDown.
            editor->installEventFilter(&grid_);
            for (QWidget* child : editor->findChildren<QWidget*>()) child->installEventFilter(&grid_);
        }
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const DbGridColumn& column = grid_.model_->Column(index.column());
        auto* combo = qobject_cast<QComboBox*>(editor);
        if (combo && column.kind == DbColumnKind::ComboBox) {
            combo->setEditText(index.data(Qt::EditRole).toString());
            return;
        }
        if (combo && column.kind == DbColumnKind::Lookup) {
            const QVariant key = index.data(Qt::EditRole);
            int found = -1;
            // Selects the first item whose key matches; with no match, -1 leaves the combo with no
            // selection.
            for (int i = 0; i < combo->count() && found < 0; ++i)
                if (SameKey(combo->itemData(i), key)) found = i;
            combo->setCurrentIndex(found);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        const DbGridColumn& column = grid_.model_->Column(index.column());
        auto* combo = qobject_cast<QComboBox*>(editor);
        if (combo && column.kind == DbColumnKind::ComboBox) {
            model->setData(index, combo->currentText(), Qt::EditRole);
            return;
        }
        if (combo && column.kind == DbColumnKind::Lookup) {
            // When no item is chosen, the stored key is left as it was.
            if (combo->currentIndex() >= 0) model->setData(index, combo->currentData(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const DbGridColumn& column = grid_.model_->Column(index.column());
        if (column.kind != DbColumnKind::ComboBox && column.kind != DbColumnKind::Lookup) return;
        // The drop-down button is always shown, so the column reads as a list to pick from.
        QStyleOption arrow;
        // A square as tall as the row at its right end, inset 4 pixels; a 24-pixel row gives a 16
        // by 16 arrow.
        arrow.rect = QRect(option.rect.right() - option.rect.height(), option.rect.top(), option.rect.height(),
                           option.rect.height())
                         .adjusted(4, 4, -4, -4);
        arrow.palette = option.palette;
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter);
    }

private:
    DbTableGrid& grid_;
};

// --- DbTableGrid ---

namespace {

// Reports a new current row only after the view has committed the editor of the row it leaves, so the
// edit lands in that row before the data set moves on and posts it.
class GridView : public QTableView {
public:
    using QTableView::QTableView;
    std::function<void(const QModelIndex&, const QModelIndex&)> OnCurrentChanged;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        QTableView::currentChanged(current, previous);
        if (OnCurrentChanged) OnCurrentChanged(current, previous);
    }
};

}  // namespace

DbTableGrid::DbTableGrid(QWidget* parent)
    : QWidget(parent), model_(new DbTableModel(this)), view_(new GridView(this)), navigator_(new DbNavigator(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(view_, 1);
    layout->addWidget(navigator_);
    view_->setModel(model_);
    view_->setItemDelegate(new DbGridDelegate(*this));
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    view_->verticalHeader()->setVisible(false);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 8);
    view_->horizontalHeader()->setStretchLastSection(true);
    // Filtering both the view and its viewport sends key presses to either of them to
    // HandleGridKey.
    view_->installEventFilter(this);
    view_->viewport()->installEventFilter(this);
    static_cast<GridView*>(view_)->OnCurrentChanged = [this](const QModelIndex& current, const QModelIndex& previous) {
        // Only a change of row moves the data set, not a change of column within a row; following_
        // mutes the call while FollowDataSet sets the index.
        if (!following_ && current.isValid() && (!previous.isValid() || current.row() != previous.row()))
            FocusRow(current.row());
    };
    // A model reset drops the view's current index and may change content widths, so the grid
    // refits its columns and re-selects the data set's current record.
    connect(model_, &DbTableModel::CurrentRecordChanged, this, &DbTableGrid::FollowDataSet);
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        FitColumns();
        DataSet* dataSet = GetDataSource() ? GetDataSource()->GetDataSet() : nullptr;
        FollowDataSet(dataSet && dataSet->Active() ? dataSet->RecNo() : 0);
    });
}

DbTableGrid::~DbTableGrid() = default;

void DbTableGrid::SetDataSource(DataSource* source) {
    // The model goes first; if a column check throws, the navigator keeps its old source.
    model_->SetDataSource(source);
    navigator_->SetDataSource(source);
}

int DbTableGrid::AddColumn(const DbGridColumn& column) {
    const int index = model_->AddColumn(column);
    // Sets each column's hidden state from its visible flag, the new column included.
    for (int i = 0; i < model_->ColumnCount(); ++i) view_->setColumnHidden(i, !model_->Column(i).visible);
    FitColumns();
    return index;
}

void DbTableGrid::FitColumns() {
    view_->resizeColumnsToContents();
    // Room for the drop-down button that list columns always show.
    for (int i = 0; i < model_->ColumnCount(); ++i) {
        const DbColumnKind kind = model_->Column(i).kind;
        // Widens list columns by one row height, the size of the square arrow their cells draw.
        if (kind == DbColumnKind::ComboBox || kind == DbColumnKind::Lookup)
            view_->setColumnWidth(i, view_->columnWidth(i) + view_->verticalHeader()->defaultSectionSize());
    }
}

void DbTableGrid::SetNavigatorVisible(bool visible) {
    navigator_->setVisible(visible);
}

void DbTableGrid::FocusRow(int row) {
    DataSource* source = GetDataSource();
    DataSet* dataSet = source ? source->GetDataSet() : nullptr;
    const int recNo = model_->RecNoOfRow(row);
    // Returns early when the row has no record or already is the current record, so the data set
    // is not moved again.
    if (!dataSet || !dataSet->Active() || recNo < 1 || recNo == dataSet->RecNo()) return;
    try {
        // Moving posts the row that was being edited.
        dataSet->SetRecNo(recNo);
    } catch (const Exception& error) {
        ShowErrorMessage(error.Message());
        // After a failed move, the view goes back to the row the data set is actually on.
        FollowDataSet(dataSet->RecNo());
    }
}

void DbTableGrid::FollowDataSet(int recNo) {
    const int row = model_->RowOfRecNo(recNo);
    // Nothing changes when the record is not among the rows, as with 0.
    if (row < 0) return;
    const QModelIndex current = view_->currentIndex();
    // Already on that row: keeping the index keeps the column and any open editor.
    if (current.isValid() && current.row() == row) return;
    // following_ stays set across setCurrentIndex, so OnCurrentChanged does not call FocusRow
    // back.
    following_ = true;
    // Keeps the current column, stepping right past hidden ones and clamping to the last column.
    // For example, if column 2 is hidden and 3 is not, the index lands on 3.
    int column = current.isValid() ? current.column() : 0;
    while (column < model_->ColumnCount() && view_->isColumnHidden(column)) ++column;
    view_->setCurrentIndex(model_->index(row, std::min(column, model_->ColumnCount() - 1)));
    following_ = false;
}

bool DbTableGrid::HandleGridKey(QKeyEvent& event) {
    bool handled = false;
    // OnKeyDown sees the key first; setting handled stops all further processing.
    if (OnKeyDown) OnKeyDown(*this, event, handled);
    if (handled) return true;
    DataSource* source = GetDataSource();
    DataSet* dataSet = source ? source->GetDataSet() : nullptr;
    if (!dataSet || !dataSet->Active()) return false;
    try {
        // A key that HandleRecordKey takes is consumed; an Exception from it is shown and the key
        // is consumed as well.
        if (HandleRecordKey(*dataSet, event)) return true;
    } catch (const Exception& error) {
        ShowErrorMessage(error.Message());
        return true;
    }
    return false;
}

bool DbTableGrid::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses are intercepted; every other event goes to the base class.
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto& key = static_cast<QKeyEvent&>(*event);
    // Returning true keeps the view from seeing a key the grid handled.
    if (watched == view_ || watched == view_->viewport()) return HandleGridKey(key);
    bool handled = false;
    // The remaining watched objects are the cell editors the delegate filters; keys OnEditKeyDown
    // leaves unhandled go on to the editor.
    if (OnEditKeyDown) OnEditKeyDown(*this, key, handled);
    return handled;
}

}  // namespace kestrelon::platform
