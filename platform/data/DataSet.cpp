/*
 * Holds a table of rows in memory with a cursor, edit states, a filter, a master/detail link and a
 * log of cached changes. rows_ owns the rows in storage order. view_ points at the visible ones,
 * meaning those not deleted that match the master and pass the filter, plus the row being
 * inserted; current_ indexes view_. Content comes in through LoadContent or ReloadContent, and
 * each stored change goes out through ApplyChange, either at once on Post or Delete or later in
 * ApplyUpdates. Most changes end with RebuildView and a Notify to the attached data sources. Open
 * must come first; an Edit or Insert ends with Post or Cancel, and in cached mode ApplyUpdates is
 * followed by Reconcile or CommitUpdates.
 */
#include "platform/data/DataSet.h"

#include <algorithm>
#include <exception>

#include "platform/core/ErrorText.h"
#include "platform/core/Exception.h"
#include "platform/data/DataSource.h"
#include "platform/data/FilterExpression.h"
#include "platform/data/StorageJson.h"

namespace kestrelon::platform {

namespace {

bool IsEditing(DataSetState state) {
    return state == DataSetState::Edit || state == DataSetState::Insert;
}

// "A; ;B;" gives ["A","B"]: empty and blank parts are dropped, the rest trimmed.
QStringList SplitNames(const QString& names) {
    QStringList result;
    for (const QString& part : names.split(';', Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (!name.isEmpty()) result << name;
    }
    return result;
}

// A null equals only another null, so [1, null] equals [1, null] but not [1, 2]; lists of
// different lengths never match.
bool SameExactly(const QVariantList& a, const QVariantList& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const bool nullA = fieldvalue::IsNull(a[i]);
        const bool nullB = fieldvalue::IsNull(b[i]);
        if (nullA != nullB) return false;
        if (!nullA && !SameValue(a[i], b[i])) return false;
    }
    return true;
}

}  // namespace

DataSet::DataSet(QObject* parent) : QObject(parent) {}

DataSet::~DataSet() {
    masterLink_.reset();
    // Tells each data source from a copy of the list, so the loop survives sources leaving it.
    const auto sources = dataSources_;
    for (DataSource* source : sources) source->DataSetDestroyed();
}

// --- Opening and state ---------------------------------------------------------------------------------

void DataSet::Open() {
    // A second Open on an active set does nothing.
    if (Active()) return;
    Fire(BeforeOpen);
    AdoptContent(LoadContent());
    // Filter and detail field names are resolved here, so an unknown name throws. Any failure from
    // this point clears the content and leaves the set inactive.
    try {
        filterFieldIndexes_.clear();
        if (filterExpression_) {
            for (const QString& name : filterExpression_->FieldNames())
                filterFieldIndexes_.push_back(FieldByName(name).Index());
        }
        ResolveDetailFields();
        const QVariantList values = MasterValues();
        // The master snapshot is taken before the rows are evaluated, because UpdateMasterMatch
        // compares each row against it.
        followedMasterValid_ = MasterRowValid();
        followedMasterValues_ = values;
        for (auto& row : rows_) EvaluateRow(*row);
    } catch (...) {
        ClearContent();
        throw;
    }
    RebuildView(nullptr, 0);
    bof_ = true;
    eof_ = view_.empty();
    SetState(DataSetState::Browse);
    Fire(AfterOpen);
    // AfterScroll fires only when there is a row to stand on.
    if (!IsEmpty()) Fire(AfterScroll);
}

void DataSet::Close() {
    if (!Active()) return;
    Fire(BeforeClose);
    BeforeContentClosed();
    // A pending insert is dropped and an edit reverted before the content goes, so no half-edited
    // row survives.
    if (state_ == DataSetState::Insert) {
        RemoveRow(insertRow_);
        insertRow_ = nullptr;
    } else if (state_ == DataSetState::Edit) {
        if (Row* row = CurrentRow()) row->values = editBackup_;
    }
    modified_ = false;
    ClearContent();
    SetState(DataSetState::Inactive);
    ContentClosed();
    Fire(AfterClose);
}

void DataSet::AdoptContent(Content content) {
    retiredFields_.clear();
    fields_.clear();
    fieldIndex_.clear();
    for (size_t i = 0; i < content.fields.size(); ++i) {
        const int index = static_cast<int>(i);
        fields_.push_back(std::make_unique<Field>(*this, index, content.fields[i]));
        const QString key = content.fields[i].name.toLower();
        // Lookup keys are lower case and the first field wins on a duplicate, so with fields "ID"
        // and "id", FindField("Id") gives index 0.
        if (!fieldIndex_.contains(key)) fieldIndex_.insert(key, index);
    }
    rows_ = std::move(content.rows);
    // PrepareRow sizes each loaded row to the field count.
    for (auto& row : rows_) PrepareRow(*row);
    view_.clear();
    current_ = -1;
    insertRow_ = nullptr;
    modified_ = false;
}

void DataSet::ClearContent() {
    rows_.clear();
    view_.clear();
    current_ = -1;
    bof_ = eof_ = true;
    insertRow_ = nullptr;
    previousCurrent_ = nullptr;
    editBackup_.clear();
    // The Field objects move to retiredFields_ rather than being destroyed; they live until the
    // next AdoptContent clears them.
    for (auto& field : fields_) retiredFields_.push_back(std::move(field));
    fields_.clear();
    fieldIndex_.clear();
}

// Drops every row without logging any change, cancelling an edit first.
void DataSet::RemoveAllRows() {
    CheckActive();
    if (IsEditing(state_)) Cancel();
    rows_.clear();
    view_.clear();
    current_ = -1;
    bof_ = eof_ = true;
    Notify(Notice::DataSetChanged);
}

std::vector<FieldDef> DataSet::CurrentFieldDefs() const {
    std::vector<FieldDef> defs;
    for (const auto& field : fields_) defs.push_back({field->FieldName(), field->DataType(), field->Size()});
    return defs;
}

void DataSet::CheckActive() const {
    if (!Active()) throw Exception("Cannot perform this operation on a closed dataset");
}

void DataSet::SetState(DataSetState state) {
    // Data sources are told only when the state really changes.
    if (state_ == state) return;
    state_ = state;
    Notify(Notice::StateChanged);
}

void DataSet::Fire(const Event& handler) {
    if (handler) handler(*this);
}

// --- Fields ------------------------------------------------------------------------------------------------

Field& DataSet::FieldByIndex(int index) const {
    if (index < 0 || index >= FieldCount()) throw Exception(QString("Field index %1 out of range").arg(index));
    return *fields_[index];
}

Field* DataSet::FindField(const QString& name) const {
    const auto it = fieldIndex_.constFind(name.toLower());
    return it == fieldIndex_.constEnd() ? nullptr : fields_[*it].get();
}

Field& DataSet::FieldByName(const QString& name) const {
    Field* field = FindField(name);
    if (!field) throw Exception(QString("Field '%1' not found").arg(name));
    return *field;
}

QStringList DataSet::FieldNames() const {
    QStringList names;
    for (const auto& field : fields_) names << field->FieldName();
    return names;
}

DataSet::Row* DataSet::CurrentRow() const {
    return current_ >= 0 && current_ < static_cast<int>(view_.size()) ? view_[current_] : nullptr;
}

const DataSet::Row* DataSet::ReadRow() const {
    // In the Filter state, reads go to the row under evaluation, so OnFilterRecord sees that row
    // and not the cursor's.
    if (state_ == DataSetState::Filter) return filterRow_;
    return CurrentRow();
}

QVariant DataSet::ReadValue(int index) const {
    const Row* row = ReadRow();
    // A missing row or an index out of range reads as null rather than throwing.
    if (!row || index < 0 || index >= static_cast<int>(row->values.size())) return QVariant();
    return row->values[index];
}

void DataSet::WriteValue(int index, const QVariant& value) {
    if (!IsEditing(state_)) throw Exception("Dataset not in edit or insert mode");
    Row* row = CurrentRow();
    if (!row) throw Exception("Dataset not in edit or insert mode");
    Field& field = FieldByIndex(index);
    row->values[index] = fieldvalue::ConvertTo(field.DataType(), value);
    // Assigned flags are kept only for new rows.
    if (row == insertRow_ || row->status == RowStatus::Inserted) row->assigned[index] = true;
    // Values written while inNewRecord_ is set (master keys, OnNewRecord defaults) don't count as
    // changes, so leaving such a row untouched makes CheckBrowseMode cancel it rather than post
    // it.
    if (!inNewRecord_) modified_ = true;
    Notify(Notice::FieldChanged, &field);
}

QVariant DataSet::RecordValue(int recNo, int fieldIndex) const {
    // recNo is 1-based over the visible rows; any out-of-range argument gives null.
    if (recNo < 1 || recNo > RecordCount() || fieldIndex < 0 || fieldIndex >= FieldCount()) return QVariant();
    return view_[recNo - 1]->values[fieldIndex];
}

// --- Position ----------------------------------------------------------------------------------------------

void DataSet::DoScrollTo(int index, bool fireEvents) {
    if (fireEvents) Fire(BeforeScroll);
    // Clamped: index 7 over 3 rows gives 2, and an empty view gives -1.
    current_ = view_.empty() ? -1 : std::clamp(index, 0, static_cast<int>(view_.size()) - 1);
    Notify(Notice::DataSetChanged);
    if (fireEvents) Fire(AfterScroll);
}

void DataSet::First() {
    CheckBrowseMode();
    DoScrollTo(0, true);
    bof_ = true;
    eof_ = view_.empty();
}

void DataSet::Last() {
    CheckBrowseMode();
    DoScrollTo(static_cast<int>(view_.size()) - 1, true);
    eof_ = true;
    bof_ = view_.empty();
}

void DataSet::Next() {
    MoveBy(1);
}

void DataSet::Prior() {
    MoveBy(-1);
}

void DataSet::MoveBy(int distance) {
    CheckBrowseMode();
    if (distance == 0) return;
    const int last = static_cast<int>(view_.size()) - 1;
    // With 5 rows and current 3, MoveBy(3) targets 6, stops at 4 and sets eof. Already at the last
    // row, Next only sets eof and fires no scroll events.
    const int target = current_ + distance;
    if (view_.empty()) {
        bof_ = eof_ = true;
        return;
    }
    if (target > last) {
        if (current_ != last) DoScrollTo(last, true);
        eof_ = true;
        bof_ = false;
    } else if (target < 0) {
        if (current_ != 0) DoScrollTo(0, true);
        bof_ = true;
        eof_ = false;
    } else {
        DoScrollTo(target, true);
        bof_ = eof_ = false;
    }
}

void DataSet::SetRecNo(int recNo) {
    CheckBrowseMode();
    // An out-of-range or unchanged record number is ignored silently.
    if (recNo < 1 || recNo > RecordCount() || recNo == RecNo()) return;
    DoScrollTo(recNo - 1, true);
    bof_ = eof_ = false;
}

// --- Editing -----------------------------------------------------------------------------------------------

void DataSet::CheckBrowseMode() {
    CheckActive();
    if (!IsEditing(state_)) return;
    // UpdateRecord goes out first so controls push their pending edits into the fields; the row is
    // then posted if modified and cancelled otherwise.
    Notify(Notice::UpdateRecord);
    if (modified_) {
        Post();
    } else {
        Cancel();
    }
}

void DataSet::Append() {
    BeginInsert(true);
}

void DataSet::Insert() {
    BeginInsert(false);
}

void DataSet::BeginInsert(bool append) {
    CheckBrowseMode();
    Fire(BeforeInsert);
    Fire(BeforeScroll);
    auto owned = std::make_unique<Row>();
    Row* row = owned.get();
    PrepareRow(*row);
    previousCurrent_ = CurrentRow();
    // Insert places the row before the current one, both in rows_ and in the view; Append places
    // it at the end. With 3 rows and current 1, Insert puts the new row at view index 1 and the
    // old current row moves to 2.
    Row* before = append ? nullptr : previousCurrent_;
    auto storageAt = before ? std::find_if(rows_.begin(), rows_.end(), [&](const auto& r) { return r.get() == before; })
                            : rows_.end();
    rows_.insert(storageAt, std::move(owned));
    const int viewAt = append || current_ < 0 ? static_cast<int>(view_.size()) : current_;
    view_.insert(view_.begin() + viewAt, row);
    current_ = viewAt;
    bof_ = eof_ = false;
    insertRow_ = row;
    modified_ = false;
    SetState(DataSetState::Insert);
    inNewRecord_ = true;
    try {
        // Detail fields are pre-filled from the followed master values, pairwise and up to the
        // shorter list.
        if (!detailIndexes_.empty() && followedMasterValid_) {
            for (size_t i = 0; i < detailIndexes_.size() && i < static_cast<size_t>(followedMasterValues_.size());
                 ++i) {
                WriteValue(detailIndexes_[i], followedMasterValues_[static_cast<qsizetype>(i)]);
            }
        }
        Fire(OnNewRecord);
    } catch (...) {
        // On failure the new row is removed and the cursor returns to the row that was current
        // before.
        inNewRecord_ = false;
        RemoveRow(row);
        insertRow_ = nullptr;
        RebuildView(previousCurrent_, current_);
        modified_ = false;
        SetState(DataSetState::Browse);
        Notify(Notice::DataSetChanged);
        throw;
    }
    inNewRecord_ = false;
    modified_ = false;
    Notify(Notice::DataSetChanged);
    Fire(AfterInsert);
    Fire(AfterScroll);
}

void DataSet::Edit() {
    CheckActive();
    if (IsEditing(state_)) return;
    if (state_ == DataSetState::Filter) throw Exception("Cannot edit while the filter is being applied");
    // Edit on an empty set becomes an Append.
    if (IsEmpty()) {
        Append();
        return;
    }
    Fire(BeforeEdit);
    Row* row = CurrentRow();
    // Values and assigned flags are backed up for Cancel, and the values also let Post detect an
    // unchanged edit.
    editBackup_ = row->values;
    assignedBackup_ = row->assigned;
    modified_ = false;
    SetState(DataSetState::Edit);
    Notify(Notice::DataSetChanged);
    Fire(AfterEdit);
}

void DataSet::Post() {
    CheckActive();
    if (!IsEditing(state_)) return;
    Notify(Notice::UpdateRecord);
    Fire(BeforePost);
    Row* row = CurrentRow();
    const bool inserting = state_ == DataSetState::Insert;
    const RowStatus oldStatus = row->status;
    const std::vector<QVariant> oldOriginal = row->original;
    const quint64 oldOrder = row->changeOrder;

    bool changed = true;
    // An insert is logged as Inserted, and an edit that changed nothing is neither logged nor
    // written. The first change to an Unchanged row keeps the backup as its original; a row
    // already Modified or Inserted keeps its original and its change order.
    if (inserting) {
        LogChange(*row, RowStatus::Inserted);
    } else if (row->values == editBackup_) {
        changed = false;
    } else if (row->status == RowStatus::Unchanged) {
        row->original = editBackup_;
        LogChange(*row, RowStatus::Modified);
    }
    if (changed && !cachedUpdates_) {
        try {
            // A row inserted but not yet stored is written as an insert even when it is only being
            // edited.
            WriteThrough(*row, inserting || oldStatus == RowStatus::Inserted ? UpdateKind::Insert : UpdateKind::Modify);
        } catch (...) {
            // If the write fails, the log entry is restored and the exception leaves the set in
            // its edit state with the edited values, so Post can be retried.
            row->status = oldStatus;
            row->original = oldOriginal;
            row->changeOrder = oldOrder;
            throw;
        }
    }
    insertRow_ = nullptr;
    modified_ = false;
    const int position = current_;
    std::exception_ptr filterError;
    // A filter error is held back until the view is rebuilt and the state is back in Browse.
    try {
        EvaluateRow(*row);
    } catch (...) {
        filterError = std::current_exception();
    }
    RebuildView(row, position);
    SetState(DataSetState::Browse);
    Notify(Notice::DataSetChanged);
    Fire(AfterPost);
    if (filterError) std::rethrow_exception(filterError);
}

void DataSet::Cancel() {
    CheckActive();
    if (!IsEditing(state_)) return;
    Fire(BeforeCancel);
    const bool inserting = state_ == DataSetState::Insert;
    // Cancelling an insert removes the row and puts the cursor back on the previous row, or else
    // at the same position; only this case scrolls.
    if (inserting) {
        const int position = current_;
        RemoveRow(insertRow_);
        insertRow_ = nullptr;
        RebuildView(previousCurrent_, position);
    } else if (Row* row = CurrentRow()) {
        row->values = editBackup_;
        row->assigned = assignedBackup_;
    }
    modified_ = false;
    SetState(DataSetState::Browse);
    Notify(Notice::DataSetChanged);
    if (inserting) Fire(AfterScroll);
    Fire(AfterCancel);
}

void DataSet::Delete() {
    CheckActive();
    // Deleting during an insert just cancels it.
    if (state_ == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (IsEmpty()) throw Exception("Cannot perform this operation on an empty dataset");
    if (state_ == DataSetState::Edit) Cancel();
    Fire(BeforeDelete);
    Fire(BeforeScroll);
    Row* row = CurrentRow();
    const int position = current_;
    // Without cached updates, a row never stored is just removed, and any other row is deleted
    // through ApplyChange.
    if (!cachedUpdates_) {
        if (row->status == RowStatus::Inserted) {
            RemoveRow(row);
        } else {
            WriteThrough(*row, UpdateKind::Delete);
        }
    } else if (row->status == RowStatus::Inserted) {
        RemoveRow(row);
    } else {
        // An Unchanged row snapshots its values as original so CancelUpdates can restore it; a
        // Modified row keeps its first original. The Deleted row stays in rows_ but leaves the
        // view.
        if (row->status == RowStatus::Unchanged) row->original = row->values;
        LogChange(*row, RowStatus::Deleted);
    }
    // Keeping the position lands on the row after the deleted one, or on the last row.
    RebuildView(nullptr, position);
    bof_ = false;
    eof_ = view_.empty();
    Notify(Notice::DataSetChanged);
    Fire(AfterDelete);
    Fire(AfterScroll);
}

void DataSet::LogChange(Row& row, RowStatus status) {
    row.status = status;
    // The ever-growing counter gives the order in which ApplyUpdates replays the changes.
    row.changeOrder = nextChangeOrder_++;
}

void DataSet::WriteThrough(Row& row, UpdateKind kind) {
    // If ApplyChange throws, the row is neither removed nor marked as stored.
    ApplyChange(row, kind);
    if (kind == UpdateKind::Delete) {
        RemoveRow(&row);
        return;
    }
    MarkStored(row);
}

void DataSet::PrepareRow(Row& row) const {
    // The resize keeps existing values and pads with nulls; the original becomes a copy of the
    // values.
    row.values.resize(fields_.size());
    row.original = row.values;
    row.assigned.assign(fields_.size(), false);
}

void DataSet::MarkStored(Row& row) {
    row.status = RowStatus::Unchanged;
    row.original = row.values;
    row.assigned.assign(row.values.size(), false);
    row.hasError = false;
}

void DataSet::RemoveRow(Row* row) {
    if (!row) return;
    view_.erase(std::remove(view_.begin(), view_.end(), row), view_.end());
    if (previousCurrent_ == row) previousCurrent_ = nullptr;
    rows_.erase(std::remove_if(rows_.begin(), rows_.end(), [&](const auto& r) { return r.get() == row; }), rows_.end());
}

void DataSet::RebuildView(const Row* keep, int fallbackIndex) {
    view_.clear();
    for (const auto& row : rows_) {
        // The row being inserted stays visible even if it fails the filter or the master match.
        if (row.get() == insertRow_ || (row->status != RowStatus::Deleted && row->masterMatch && row->filterAccepted)) {
            view_.push_back(row.get());
        }
    }
    // The kept row is found again if it is still visible; otherwise fallbackIndex is clamped into
    // the view.
    const auto found = keep ? std::find(view_.begin(), view_.end(), keep) : view_.end();
    if (found != view_.end()) {
        current_ = static_cast<int>(found - view_.begin());
    } else {
        current_ = view_.empty() ? -1 : std::clamp(fallbackIndex, 0, static_cast<int>(view_.size()) - 1);
    }
}

// --- Cached updates ----------------------------------------------------------------------------------------

void DataSet::SetCachedUpdates(bool cached) {
    if (cached == cachedUpdates_) return;
    // Turning cached updates off is refused while changes are pending.
    if (!cached && UpdatesPending()) throw Exception("Cannot switch cached updates off while changes are pending");
    cachedUpdates_ = cached;
}

int DataSet::ChangeCount() const {
    return static_cast<int>(
        std::count_if(rows_.begin(), rows_.end(), [](const auto& row) { return row->status != RowStatus::Unchanged; }));
}

int DataSet::ApplyUpdates(int maxErrors) {
    CheckBrowseMode();
    std::vector<Row*> pending;
    for (const auto& row : rows_) {
        row->hasError = false;
        if (row->status != RowStatus::Unchanged) pending.push_back(row.get());
    }
    // Pending rows are replayed in the order their changes were first logged.
    std::sort(pending.begin(), pending.end(), [](Row* a, Row* b) { return a->changeOrder < b->changeOrder; });
    Row* current = CurrentRow();
    const int position = current_;
    int errors = 0;
    for (Row* row : pending) {
        const UpdateKind kind = row->status == RowStatus::Inserted  ? UpdateKind::Insert
                                : row->status == RowStatus::Deleted ? UpdateKind::Delete
                                                                    : UpdateKind::Modify;
        try {
            ApplyChange(*row, kind);
            if (kind == UpdateKind::Delete) {
                if (current == row) current = nullptr;
                RemoveRow(row);
            } else {
                MarkStored(*row);
            }
        } catch (const std::exception& error) {
            row->hasError = true;
            row->error = ErrorText(error);
            row->errorKind = kind;
            ++errors;
            if (maxErrors >= 0 && errors > maxErrors) break;
        }
    }
    // The view is rebuilt only when there was something to apply.
    if (!pending.empty()) {
        RebuildView(current, position);
        Notify(Notice::DataSetChanged);
    }
    return errors;
}

void DataSet::Reconcile() {
    std::vector<UpdateError> errors;
    // Errors are collected and their flags cleared even when no handler is set.
    for (const auto& row : rows_) {
        if (!row->hasError) continue;
        errors.push_back({row->errorKind, row->error});
        row->hasError = false;
    }
    if (!OnReconcileError) return;
    for (const UpdateError& error : errors) OnReconcileError(*this, error);
}

// Marks every row as stored without writing anything and drops Deleted rows.
void DataSet::CommitUpdates() {
    Row* current = CurrentRow();
    const int position = current_;
    std::vector<Row*> deleted;
    for (const auto& row : rows_) {
        if (row->status == RowStatus::Deleted) {
            deleted.push_back(row.get());
            continue;
        }
        MarkStored(*row);
    }
    for (Row* row : deleted) RemoveRow(row);
    RebuildView(current, position);
}

void DataSet::CancelUpdates() {
    if (!Active()) return;
    if (IsEditing(state_)) Cancel();
    Row* current = CurrentRow();
    const int position = current_;
    std::vector<Row*> inserted;
    for (const auto& row : rows_) {
        switch (row->status) {
            case RowStatus::Unchanged:
                continue;
            case RowStatus::Inserted:
                inserted.push_back(row.get());
                continue;
            case RowStatus::Modified:
            case RowStatus::Deleted:
                // Modified and Deleted rows get their original values back; Inserted rows are
                // removed below.
                row->values = row->original;
                break;
        }
        row->status = RowStatus::Unchanged;
        row->hasError = false;
        // The master match is recomputed because the row's values changed.
        UpdateMasterMatch(*row);
    }
    for (Row* row : inserted) {
        if (current == row) current = nullptr;
        RemoveRow(row);
    }
    RebuildView(current, position);
    Notify(Notice::DataSetChanged);
}

// --- Filter, master link, lookup ---------------------------------------------------------------------------

void DataSet::EvaluateRow(Row& row) {
    UpdateMasterMatch(row);
    row.filterAccepted = EvaluateFilter(row);
}

bool DataSet::EvaluateFilter(Row& row) {
    if (!filtered_) return true;
    // The parsed expression is checked before OnFilterRecord, which is only called on rows that
    // pass it.
    if (filterExpression_) {
        const bool passes =
            filterExpression_->Evaluate([&](int i) { return row.values[filterFieldIndexes_[static_cast<size_t>(i)]]; });
        if (!passes) return false;
    }
    if (!OnFilterRecord) return true;
    const DataSetState before = state_;
    const Row* beforeRow = filterRow_;
    // The state and filterRow_ are swapped so reads inside the handler see this row, and they are
    // restored on both paths.
    state_ = DataSetState::Filter;
    filterRow_ = &row;
    bool accept = true;
    try {
        accept = OnFilterRecord(*this);
    } catch (...) {
        state_ = before;
        filterRow_ = beforeRow;
        throw;
    }
    state_ = before;
    filterRow_ = beforeRow;
    return accept;
}

std::exception_ptr DataSet::EvaluateRows() {
    // Stops at the first row that throws; later rows keep their previous results.
    for (auto& row : rows_) {
        try {
            EvaluateRow(*row);
        } catch (...) {
            return std::current_exception();
        }
    }
    return nullptr;
}

void DataSet::ApplyMasterAndFilter() {
    const std::exception_ptr error = EvaluateRows();
    RebuildView(nullptr, 0);
    bof_ = true;
    eof_ = view_.empty();
    Notify(Notice::DataSetChanged);
    // The view is rebuilt before the error is rethrown; AfterScroll is skipped on error.
    if (error) std::rethrow_exception(error);
    Fire(AfterScroll);
}

void DataSet::SetFilter(const QString& expression) {
    std::shared_ptr<FilterExpression> parsed;
    // A bad expression throws here, before any state changes, leaving the old filter in place.
    if (!expression.trimmed().isEmpty()) parsed = FilterExpression::Parse(expression);
    std::vector<int> indexes;
    // Field names are resolved only while active; Open resolves them otherwise.
    if (Active() && parsed) {
        for (const QString& name : parsed->FieldNames()) indexes.push_back(FieldByName(name).Index());
    }
    if (Active() && filtered_) CheckBrowseMode();
    filterText_ = expression;
    filterExpression_ = parsed;
    filterFieldIndexes_ = indexes;
    if (Active() && filtered_) ApplyMasterAndFilter();
}

void DataSet::SetFiltered(bool filtered) {
    if (filtered == filtered_) return;
    if (Active()) CheckBrowseMode();
    filtered_ = filtered;
    if (Active()) ApplyMasterAndFilter();
}

QList<int> DataSet::ResolveFieldList(const QString& names) const {
    QList<int> indexes;
    // "A;B" gives the indexes of A and B; an unknown name throws, and no names at all throws.
    for (const QString& name : SplitNames(names)) indexes << FieldByName(name).Index();
    if (indexes.isEmpty()) throw Exception("No field names given");
    return indexes;
}

bool DataSet::RowMatches(const Row& row, const QList<int>& fields, const QVariantList& values,
                         LocateOptions options) const {
    const bool caseInsensitive = options.testFlag(LocateOption::CaseInsensitive);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QVariant& stored = row.values[fields[i]];
        const QVariant& wanted = values[i];
        // The partial match applies only to a string value against a non-null stored value, so
        // "Sm" matches "Smith"; every other pair goes through SameValue.
        if (options.testFlag(LocateOption::PartialKey) && !fieldvalue::IsNull(stored) &&
            wanted.typeId() == QMetaType::QString) {
            if (!fieldvalue::ToString(stored).startsWith(wanted.toString(),
                                                         caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive)) {
                return false;
            }
            continue;
        }
        if (!SameValue(stored, wanted, caseInsensitive)) return false;
    }
    return true;
}

bool DataSet::Locate(const QString& fieldNames, const QVariantList& values, LocateOptions options) {
    CheckBrowseMode();
    const QList<int> fields = ResolveFieldList(fieldNames);
    if (fields.size() != values.size()) throw Exception("Locate needs one value per field");
    // Searches the visible rows from the top and stops on the first match, scrolling only when it
    // differs from the current row.
    for (size_t i = 0; i < view_.size(); ++i) {
        if (!RowMatches(*view_[i], fields, values, options)) continue;
        if (static_cast<int>(i) != current_) DoScrollTo(static_cast<int>(i), true);
        bof_ = eof_ = false;
        return true;
    }
    return false;
}

bool DataSet::Locate(const QString& fieldName, const QVariant& value, LocateOptions options) {
    return Locate(fieldName, QVariantList{value}, options);
}

QVariant DataSet::Lookup(const QString& fieldNames, const QVariantList& values, const QString& resultField) const {
    CheckActive();
    const QList<int> fields = ResolveFieldList(fieldNames);
    if (fields.size() != values.size()) throw Exception("Lookup needs one value per field");
    const int result = FieldByName(resultField).Index();
    // Searches only visible rows with exact matching and never moves the cursor; with no match it
    // gives null.
    for (const Row* row : view_) {
        if (RowMatches(*row, fields, values, {})) return row->values[result];
    }
    return QVariant();
}

void DataSet::SetMasterSource(DataSource* master) {
    // The link is created on first use, and both of its callbacks funnel into MasterChanged.
    if (!masterLink_) {
        masterLink_ = std::make_unique<DataLink>();
        masterLink_->OnActiveChange = [this] { MasterChanged(nullptr); };
        masterLink_->OnDataChange = [this](Field* field) { MasterChanged(field); };
    }
    masterLink_->SetDataSource(master);
    MasterChanged(nullptr);
}

DataSource* DataSet::MasterSource() const {
    return masterLink_ ? masterLink_->GetDataSource() : nullptr;
}

void DataSet::SetMasterFields(const QString& masterFields) {
    masterFields_ = masterFields;
    if (Active()) {
        ResolveDetailFields();
        // The cleared snapshot makes MasterChanged see a change whenever the master has a current
        // row.
        followedMasterValid_ = false;
        followedMasterValues_.clear();
        MasterChanged(nullptr);
    }
}

void DataSet::SetDetailFields(const QString& detailFields) {
    detailFields_ = detailFields;
    // Setting detail fields reruns the master-field resolution.
    SetMasterFields(masterFields_);
}

void DataSet::ResolveDetailFields() {
    detailIndexes_.clear();
    if (!masterLink_ || masterFields_.isEmpty()) return;
    // Without detail fields, the master field names are used on this set too: MasterFields
    // "CustID" pairs with this set's CustID.
    for (int index : ResolveFieldList(detailFields_.isEmpty() ? masterFields_ : detailFields_))
        detailIndexes_.push_back(index);
}

bool DataSet::MasterRowValid() const {
    return masterLink_ && masterLink_->Active() && masterLink_->GetDataSet()->CurrentRow() != nullptr;
}

QVariantList DataSet::MasterValues() const {
    QVariantList values;
    if (!masterLink_ || masterFields_.isEmpty() || !masterLink_->Active()) return values;
    const DataSet* master = masterLink_->GetDataSet();
    for (const QString& name : SplitNames(masterFields_)) values << master->FieldByName(name).Value();
    return values;
}

void DataSet::UpdateMasterMatch(Row& row) {
    // Without detail fields every row matches.
    if (detailIndexes_.empty()) {
        row.masterMatch = true;
        return;
    }
    // Without a valid master row nothing matches, and a null master value matches no row.
    row.masterMatch = followedMasterValid_;
    for (size_t i = 0; row.masterMatch && i < detailIndexes_.size(); ++i) {
        const QVariant& wanted = followedMasterValues_.value(static_cast<qsizetype>(i));
        if (fieldvalue::IsNull(wanted) || !SameValue(row.values[detailIndexes_[i]], wanted)) row.masterMatch = false;
    }
}

void DataSet::MasterChanged(Field* field) {
    if (!Active() || detailIndexes_.empty()) return;
    if (field) {
        const QStringList names = SplitNames(masterFields_);
        // A change to a field that is not a master field is ignored.
        if (!names.contains(field->FieldName(), Qt::CaseInsensitive)) return;
    }
    const bool valid = MasterRowValid();
    const QVariantList values = valid ? MasterValues() : QVariantList();
    // Nothing happens if the master still shows the same key, so scrolling the master within one
    // key keeps this set's cursor.
    if (valid == followedMasterValid_ && SameExactly(values, followedMasterValues_)) return;
    // A pending edit is posted or cancelled before the view changes under it.
    CheckBrowseMode();
    followedMasterValid_ = valid;
    followedMasterValues_ = values;
    for (auto& row : rows_) UpdateMasterMatch(*row);
    RebuildView(nullptr, 0);
    bof_ = true;
    eof_ = view_.empty();
    Notify(Notice::DataSetChanged);
    Fire(AfterScroll);
}

// --- Refresh and notifications -----------------------------------------------------------------------------

void DataSet::Refresh() {
    CheckBrowseMode();
    // Refreshing is refused while cached changes are pending.
    if (UpdatesPending()) throw Exception("Cannot refresh the data set while changes are pending");
    Fire(BeforeRefresh);
    const Row* current = CurrentRow();
    const bool keyed = current && current->hasRowId;
    // The current row's rowid is remembered so the same record can be found again in reloaded
    // rows.
    const qint64 key = keyed ? current->rowId : 0;
    const int position = current_;
    Content content = ReloadContent();
    if (!content.keepRows) {
        const std::vector<FieldDef> now = CurrentFieldDefs();
        bool same = content.fields.size() == now.size();
        // Reloaded columns must match by name and order.
        for (size_t i = 0; same && i < now.size(); ++i) same = content.fields[i].name == now[i].name;
        if (!same) throw Exception("The columns of the data set changed; close and open it again");
        rows_ = std::move(content.rows);
        for (auto& row : rows_) PrepareRow(*row);
        current = nullptr;
    }
    followedMasterValid_ = MasterRowValid();
    followedMasterValues_ = followedMasterValid_ ? MasterValues() : QVariantList();
    const std::exception_ptr error = EvaluateRows();
    // The current row is found again by rowid; without a match the old position is clamped.
    if (keyed && !current) {
        for (const auto& row : rows_) {
            if (row->hasRowId && row->rowId == key) current = row.get();
        }
    }
    RebuildView(current, position);
    // bof is set only when the cursor is on the first row or the view is empty.
    bof_ = current_ <= 0;
    eof_ = view_.empty();
    Notify(Notice::DataSetChanged);
    if (error) std::rethrow_exception(error);
    Fire(AfterRefresh);
}

void DataSet::DisableControls() {
    ++disableCount_;
}

// Calls nest by count, and an extra Enable at zero does nothing. On the last one, each source
// still attached is refreshed, and if UpdateState returns false while the source is active it is
// sent a data change.
void DataSet::EnableControls() {
    if (disableCount_ == 0) return;
    if (--disableCount_ > 0) return;
    const auto sources = dataSources_;
    for (DataSource* source : sources) {
        if (std::find(dataSources_.begin(), dataSources_.end(), source) == dataSources_.end()) continue;
        if (!source->UpdateState() && source->Active()) source->Deliver(DataSource::Notice::DataChanged, nullptr);
    }
}

void DataSet::NotifyDataSetChanged() {
    Notify(Notice::DataSetChanged);
}

void DataSet::Notify(Notice notice, Field* field) {
    // While controls are disabled, only UpdateRecord gets through, so Post and CheckBrowseMode
    // still collect pending edits.
    if (ControlsDisabled() && notice != Notice::UpdateRecord) return;
    const auto sources = dataSources_;
    for (DataSource* source : sources) {
        // Loops over a copy and skips any source detached during an earlier delivery.
        if (std::find(dataSources_.begin(), dataSources_.end(), source) == dataSources_.end()) continue;
        switch (notice) {
            case Notice::StateChanged:
                source->UpdateState();
                break;
            case Notice::DataSetChanged:
                source->Deliver(DataSource::Notice::DataChanged, nullptr);
                break;
            case Notice::FieldChanged:
                source->Deliver(DataSource::Notice::DataChanged, field);
                break;
            case Notice::UpdateRecord:
                source->Deliver(DataSource::Notice::UpdateData, nullptr);
                break;
        }
    }
}

void DataSet::SaveToFile(const QString& fileName) {
    // A pending edit is posted or cancelled before the rows are written.
    CheckBrowseMode();
    WriteRowsToFile(fileName);
}

void DataSet::WriteRowsToFile(const QString& fileName) const {
    std::vector<std::vector<QVariant>> rows;
    const Row* edited = state_ == DataSetState::Edit ? CurrentRow() : nullptr;
    for (const auto& row : rows_) {
        if (row->status == RowStatus::Deleted || row.get() == insertRow_) continue;
        // Deleted rows and the row being inserted are left out. In Edit the backup is written, so
        // the file holds the last posted values.
        rows.push_back(row.get() == edited ? editBackup_ : row->values);
    }
    storage::WriteFile(fileName, CurrentFieldDefs(), rows);
}

}  // namespace kestrelon::platform
