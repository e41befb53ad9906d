// The data set: rows held in memory with a current row, edit states, a change log, filters and
// notifications to its data sources. Query (SQLite) and MemTable (memory, JSON file) derive from it.
#pragma once

#include <QFlags>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "platform/data/Field.h"

namespace kestrelon::platform {

class DataSource;
class DataLink;
class FilterExpression;

// Filter is the state while OnFilterRecord runs: fields then read the row being judged.
enum class DataSetState { Inactive, Browse, Edit, Insert, Filter };

enum class LocateOption { CaseInsensitive = 0x1, PartialKey = 0x2 };
Q_DECLARE_FLAGS(LocateOptions, LocateOption)

enum class UpdateKind { Insert, Modify, Delete };

// A change that the store refused while applying cached updates; the row stays in the change log.
struct UpdateError {
    UpdateKind kind;
    QString message;
};

// Persistent: a memory table is read from persistentFileName when it opens and written there when it closes;
// ApplyCachedUpdates also saves a persistent data set after committing.
struct ResourceOptions {
    bool persistent = false;
    QString persistentFileName;
};

class DataSet : public QObject {
    Q_OBJECT
public:
    using Event = std::function<void(DataSet&)>;

    explicit DataSet(QObject* parent = nullptr);
    ~DataSet() override;

    // --- Opening and state ---
    void Open();
    // Drops an unposted edit or insert (post it first to keep it) and forgets all rows and fields.
    void Close();
    bool Active() const { return state_ != DataSetState::Inactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    DataSetState State() const { return state_; }
    // Whether a field was written since Edit/Insert began (writes in OnNewRecord do not count).
    bool Modified() const { return modified_; }

    // --- Fields (valid from Open to Close) ---
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    Field& FieldByIndex(int index) const;
    // Case-insensitive; FieldByName throws "Field 'x' not found", FindField returns nullptr.
    Field& FieldByName(const QString& name) const;
    Field* FindField(const QString& name) const;
    QStringList FieldNames() const;

    // --- Rows and position (the rows that pass the master link and the filter) ---
    int RecordCount() const { return static_cast<int>(view_.size()); }
    bool IsEmpty() const { return view_.empty(); }
    // 1-based number of the current row; 0 when there is none.
    int RecNo() const { return current_ + 1; }
    void SetRecNo(int recNo);
    void First();
    void Last();
    void Next();
    void Prior();
    void MoveBy(int distance);
    // Bof after Open/First or a Prior on the first row; Eof after a Next on the last row, or when empty.
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    // Value of a field in any visible row (1-based), without moving: for grids and lists.
    QVariant RecordValue(int recNo, int fieldIndex) const;

    // --- Editing. Every move first posts a modified edit or insert, or cancels an unmodified one. ---
    void Append();
    void Insert();
    // Puts the current row in edit; on an empty data set it appends a row instead.
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Posts a modified edit or insert and cancels an unmodified one; nothing while browsing.
    void CheckBrowseMode();

    // --- Cached updates. Without them every post and delete is written to the store at once and a refused
    // write throws, leaving the data set as it was (an edit stays in edit). With them, posts and deletes
    // collect in the change log until ApplyUpdates. ---
    bool CachedUpdates() const { return cachedUpdates_; }
    void SetCachedUpdates(bool cached);
    // Writes the logged changes in the order they were made; stops after maxErrors + 1 refusals
    // (maxErrors < 0: no limit). Applied changes leave the log, refused ones stay. Returns the refusals.
    int ApplyUpdates(int maxErrors = -1);
    // Reports each refusal of the last ApplyUpdates to OnReconcileError; the refused changes stay pending.
    void Reconcile();
    // Clears the change log, keeping the rows as they are.
    void CommitUpdates();
    // Undoes every logged change (and the edit in progress): the rows show the stored values again.
    void CancelUpdates();
    int ChangeCount() const;
    bool UpdatesPending() const { return ChangeCount() > 0; }

    // --- Filter: a row is shown when it passes the expression and OnFilterRecord (both when set). ---
    // Grammar (keywords and field names case-insensitive; text comparisons exact, case included):
    //   expr       := andExpr { OR andExpr }
    //   andExpr    := notExpr { AND notExpr }
    //   notExpr    := NOT notExpr | '(' expr ')' | comparison
    //   comparison := operand ( '=' | '<>' | '!=' | '<' | '<=' | '>' | '>=' ) operand | operand IS [NOT] NULL
    //   operand    := field | 'text' (a quote inside doubled: 'O''Hara') | number | TRUE | FALSE
    //   field      := name of letters, digits, '_' | [any name] | "any name"
    // Numbers compare as numbers when both sides are numeric, otherwise as texts; a null field is only
    // matched by IS NULL. A malformed expression throws at SetFilter; an unknown field when applied.
    const QString& Filter() const { return filterText_; }
    void SetFilter(const QString& expression);
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool filtered);

    // --- Lookup. fieldNames is one name or several separated by ';', values one per field. ---
    bool Locate(const QString& fieldNames, const QVariantList& values, LocateOptions options = {});
    bool Locate(const QString& fieldName, const QVariant& value, LocateOptions options = {});
    // The value of resultField in the first row that matches exactly; null when none. Does not move.
    QVariant Lookup(const QString& fieldNames, const QVariantList& values, const QString& resultField) const;

    // --- Master/detail: the rows shown are those whose detail fields equal the master fields of the master
    // source's current row; follows every move of the master. New rows get the master values. ---
    void SetMasterSource(DataSource* master);
    DataSource* MasterSource() const;
    void SetMasterFields(const QString& masterFields);
    // Defaults to the master field names.
    void SetDetailFields(const QString& detailFields);
    const QString& MasterFields() const { return masterFields_; }

    // Re-reads the rows from the store and keeps the current row (the same row when it is still there,
    // otherwise the same position). Throws while changes are pending.
    void Refresh();

    // --- Notifications to data sources ---
    // While disabled (calls nest) data sources hear nothing; enabling reports one whole-row change.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }
    // Reports a whole-row change to the data sources, e.g. after state kept outside the rows changed.
    void NotifyDataSetChanged();

    ResourceOptions& GetResourceOptions() { return resourceOptions_; }
    const ResourceOptions& GetResourceOptions() const { return resourceOptions_; }
    // Writes the fields and every row (deleted ones excepted; data only, no change log) to a file in the
    // format of its extension (".json"), through a temporary file and a rename.
    void SaveToFile(const QString& fileName);

    // --- Events (all optional; an exception thrown by a Before* handler cancels the operation) ---
    Event BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    Event BeforeInsert, OnNewRecord, AfterInsert;
    Event BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel;
    Event BeforeDelete, AfterDelete, BeforeScroll, AfterScroll, BeforeRefresh, AfterRefresh;
    // Return false to hide the row; fields read the row being judged.
    std::function<bool(DataSet&)> OnFilterRecord;
    std::function<void(DataSet&, const UpdateError&)> OnReconcileError;

protected:
    enum class RowStatus { Unchanged, Inserted, Modified, Deleted };

    // One row in memory. values are what the data set shows, original what the store holds.
    struct Row {
        std::vector<QVariant> values;
        std::vector<QVariant> original;
        std::vector<bool> assigned;  // columns written since the row was inserted
        RowStatus status = RowStatus::Unchanged;
        quint64 changeOrder = 0;
        qint64 rowId = 0;  // the store's key, when it has one
        bool hasRowId = false;
        bool masterMatch = true;
        bool filterAccepted = true;
        QString error;  // refusal of the last apply
        UpdateKind errorKind = UpdateKind::Modify;
        bool hasError = false;
    };

    struct Content {
        std::vector<FieldDef> fields;
        std::vector<std::unique_ptr<Row>> rows;
        bool keepRows = false;  // Refresh: the rows in memory are the data (memory tables)
    };

    // Reads the fields and rows when the data set opens.
    virtual Content LoadContent() = 0;
    // Reads the rows again for Refresh; the fields must stay the same.
    virtual Content ReloadContent() = 0;
    // Writes one change of a row to the store; throws Exception when the store refuses it. An applied insert
    // may update the row's values (stored defaults) and its rowId.
    virtual void ApplyChange(Row& row, UpdateKind kind) = 0;
    virtual void ContentClosed() {}
    // Called before the rows are dropped at Close; may throw to keep the data set open.
    virtual void BeforeContentClosed() {}

    // Drops every row (an edit in progress first), logging nothing.
    void RemoveAllRows();
    std::vector<FieldDef> CurrentFieldDefs() const;
    // SaveToFile without posting first: the posted rows only.
    void WriteRowsToFile(const QString& fileName) const;

private:
    friend class Field;
    friend class DataSource;

    enum class Notice { StateChanged, DataSetChanged, FieldChanged, UpdateRecord };

    void CheckActive() const;
    Row* CurrentRow() const;
    const Row* ReadRow() const;
    QVariant ReadValue(int index) const;
    void WriteValue(int index, const QVariant& value);
    void BeginInsert(bool append);
    void SetState(DataSetState state);
    void Notify(Notice notice, Field* field = nullptr);
    void DoScrollTo(int index, bool fireEvents);
    void RebuildView(const Row* keep, int fallbackIndex);
    void EvaluateRow(Row& row);
    // Evaluates every row; stops at the first that throws and hands that error back.
    std::exception_ptr EvaluateRows();
    bool EvaluateFilter(Row& row);
    void UpdateMasterMatch(Row& row);
    void ApplyMasterAndFilter();
    // The detail fields that follow the master, resolved for the open data set; none without a master source.
    void ResolveDetailFields();
    bool MasterRowValid() const;
    void MasterChanged(Field* field);
    QVariantList MasterValues() const;
    QList<int> ResolveFieldList(const QString& names) const;
    bool RowMatches(const Row& row, const QList<int>& fields, const QVariantList& values, LocateOptions options) const;
    void RemoveRow(Row* row);
    // A fresh row: one null value per field, nothing assigned.
    void PrepareRow(Row& row) const;
    // The row as the store now holds it: nothing pending, no refusal.
    static void MarkStored(Row& row);
    void AdoptContent(Content content);
    void ClearContent();
    void LogChange(Row& row, RowStatus status);
    void WriteThrough(Row& row, UpdateKind kind);
    void Fire(const Event& handler);

    DataSetState state_ = DataSetState::Inactive;
    std::vector<std::unique_ptr<Field>> fields_;
    std::vector<std::unique_ptr<Field>> retiredFields_;  // kept until the next Open so stale pointers read null
    QHash<QString, int> fieldIndex_;
    std::vector<std::unique_ptr<Row>> rows_;
    std::vector<Row*> view_;
    int current_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    bool modified_ = false;
    bool inNewRecord_ = false;

    Row* insertRow_ = nullptr;  // the row of an Insert/Append not yet posted
    Row* previousCurrent_ = nullptr;
    std::vector<QVariant> editBackup_;
    std::vector<bool> assignedBackup_;

    bool cachedUpdates_ = false;
    quint64 nextChangeOrder_ = 1;

    QString filterText_;
    std::shared_ptr<FilterExpression> filterExpression_;
    std::vector<int> filterFieldIndexes_;
    bool filtered_ = false;
    const Row* filterRow_ = nullptr;

    std::unique_ptr<DataLink> masterLink_;
    QString masterFields_;
    QString detailFields_;
    std::vector<int> detailIndexes_;
    QVariantList followedMasterValues_;
    bool followedMasterValid_ = false;

    int disableCount_ = 0;
    std::vector<DataSource*> dataSources_;
    ResourceOptions resourceOptions_;
};

}  // namespace kestrelon::platform

Q_DECLARE_OPERATORS_FOR_FLAGS(kestrelon::platform::LocateOptions)
