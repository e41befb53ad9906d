// The link between a data set and what shows or follows it: module handlers (DataSource events),
// data-aware editors (FieldDataLink) and detail data sets.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/data/DataSet.h"

namespace kestrelon::platform {

class DataLink;

// An event of a data source that has room for one handler: the module that owns the source sets it once.
// Assigning a second handler throws, so that a screen cannot silently take over a module's handler; any
// further listener follows the source through a DataLink (an editor through a FieldDataLink), of which a
// source takes any number. Clearing it (nullptr) is always allowed.
template <typename Signature>
class SingleHandler {
public:
    explicit SingleHandler(const char* eventName) : eventName_(eventName) {}
    SingleHandler(const SingleHandler&) = delete;
    SingleHandler& operator=(const SingleHandler&) = delete;

    SingleHandler& operator=(std::nullptr_t) {
        handler_ = nullptr;
        return *this;
    }
    template <typename Handler>
    SingleHandler& operator=(Handler&& handler) {
        std::function<Signature> next(std::forward<Handler>(handler));
        if (next && handler_) {
            throw Exception(QString("This data source has its %1 handler already; a second listener follows it "
                                    "through a DataLink or FieldDataLink.")
                                .arg(QLatin1String(eventName_)));
        }
        handler_ = std::move(next);
        return *this;
    }

    explicit operator bool() const { return static_cast<bool>(handler_); }
    template <typename... Args>
    void operator()(Args&&... args) const {
        handler_(std::forward<Args>(args)...);
    }

private:
    const char* eventName_;
    std::function<Signature> handler_;
};

// Reports of one data set while it is enabled. OnDataChange gets no field (nullptr) for a change of the
// whole row: becoming active, a move, a refresh, insert, edit, post, cancel, delete, EnableControls; and the
// one field after that field was written. OnStateChange follows every change of State(). When the data set
// is destroyed first, only the links hear of it (the source's owner may be going away with it).
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr);
    explicit DataSource(DataSet* dataSet, QObject* parent = nullptr);
    ~DataSource() override;

    DataSet* GetDataSet() const { return dataSet_; }
    void SetDataSet(DataSet* dataSet);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Whether editors may put the data set into edit by themselves (default true).
    bool AutoEdit() const { return autoEdit_; }
    void SetAutoEdit(bool autoEdit) { autoEdit_ = autoEdit; }

    // Inactive while disabled, without a data set or with a closed one; otherwise the data set's state.
    DataSetState State() const { return state_; }
    bool Active() const { return state_ != DataSetState::Inactive; }
    // With AutoEdit, puts a browsing data set into edit.
    void Edit();

    // One handler each (see SingleHandler): the owning module's.
    SingleHandler<void(DataSource&, Field*)> OnDataChange{"OnDataChange"};
    SingleHandler<void(DataSource&)> OnStateChange{"OnStateChange"};
    // Before a post: editors write their pending text into the row.
    SingleHandler<void(DataSource&)> OnUpdateData{"OnUpdateData"};

private:
    friend class DataSet;
    friend class DataLink;

    enum class Notice { DataChanged, UpdateData };
    // Follows the data set's state; true when that made the source active (and so reported the whole row).
    bool UpdateState();
    void Deliver(Notice notice, Field* field);
    void DataSetDestroyed();
    // Takes the source off its data set's list of sources; dataSet_ itself stays as it is.
    void LeaveDataSet();
    void AddLink(DataLink* link);
    void RemoveLink(DataLink* link);

    DataSet* dataSet_ = nullptr;
    bool enabled_ = true;
    bool autoEdit_ = true;
    DataSetState state_ = DataSetState::Inactive;
    std::vector<DataLink*> links_;
};

// A follower of one data source; it hears the same reports as the source's own handlers, first. This is how
// a second listener (an editor, a grid, a detail data set) hears a source whose handler a module has.
class DataLink {
public:
    DataLink() = default;
    virtual ~DataLink();
    DataLink(const DataLink&) = delete;
    DataLink& operator=(const DataLink&) = delete;

    void SetDataSource(DataSource* source);
    DataSource* GetDataSource() const { return source_; }
    DataSet* GetDataSet() const { return source_ ? source_->GetDataSet() : nullptr; }
    bool Active() const { return source_ && source_->Active(); }
    bool Editing() const;

    // The source became active or inactive.
    std::function<void()> OnActiveChange;
    // nullptr: the whole row changed; otherwise the field that was written.
    std::function<void(Field*)> OnDataChange;
    std::function<void()> OnStateChange;
    std::function<void()> OnUpdateData;

private:
    friend class DataSource;
    DataSource* source_ = nullptr;
};

// What a data-aware editor needs: its field by name, the value, and a way into edit mode.
class FieldDataLink : public DataLink {
public:
    void SetFieldName(const QString& fieldName) { fieldName_ = fieldName; }
    const QString& FieldName() const { return fieldName_; }
    // The bound field, or nullptr while inactive or when the data set has no such field.
    Field* GetField() const;
    // Null when there is no field.
    QVariant Value() const;
    // Puts the data set into edit (AutoEdit) when needed and writes the value; false when that is not possible.
    bool SetValue(const QVariant& value);
    // Puts the data set into edit through the source (AutoEdit); true when it is then editing or inserting.
    bool Edit();

private:
    QString fieldName_;
};

}  // namespace kestrelon::platform
