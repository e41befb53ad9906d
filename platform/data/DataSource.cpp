/*
 * A DataSource joins its data set's dataSources_ list and copies the data set's state into state_.
 * UpdateState and Deliver pass state changes and data notices to every DataLink first, then to the
 * source's own single handlers. Links join and leave through DataLink::SetDataSource and the
 * DataLink destructor. Each loop walks a copy of links_ and skips links that an earlier handler
 * removed, because a handler may detach links while a notice is being passed on.
 */
#include "platform/data/DataSource.h"

#include <algorithm>

namespace kestrelon::platform {

DataSource::DataSource(QObject* parent) : QObject(parent) {}

DataSource::DataSource(DataSet* dataSet, QObject* parent) : QObject(parent) {
    SetDataSet(dataSet);
}

// Leaving the data set's list first stops further notices. Each link then loses its source, so its
// Active() turns false, and is told of that only if the source was active.
DataSource::~DataSource() {
    LeaveDataSet();
    const auto links = links_;
    for (DataLink* link : links) {
        link->source_ = nullptr;
        if (state_ != DataSetState::Inactive && link->OnActiveChange) link->OnActiveChange();
    }
}

void DataSource::SetDataSet(DataSet* dataSet) {
    if (dataSet == dataSet_) return;
    LeaveDataSet();
    // wasActive is read before dataSet_ changes. If UpdateState did not report a whole row itself,
    // a source that stays active gets one DataChanged, for example when moving between two
    // browsing data sets.
    const bool wasActive = Active();
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->dataSources_.push_back(this);
    if (!UpdateState() && wasActive && Active()) Deliver(Notice::DataChanged, nullptr);
}

void DataSource::LeaveDataSet() {
    if (!dataSet_) return;
    auto& sources = dataSet_->dataSources_;
    sources.erase(std::remove(sources.begin(), sources.end(), this), sources.end());
}

void DataSource::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    UpdateState();
}

void DataSource::Edit() {
    if (autoEdit_ && state_ == DataSetState::Browse) dataSet_->Edit();
}

bool DataSource::UpdateState() {
    // Disabled, or without a data set, counts as Inactive. The Filter state is ignored, so while
    // OnFilterRecord runs the sources keep their previous state.
    const DataSetState state = enabled_ && dataSet_ ? dataSet_->State() : DataSetState::Inactive;
    if (state == state_ || state == DataSetState::Filter) return false;
    const bool wasActive = state_ != DataSetState::Inactive;
    state_ = state;
    const bool isActive = Active();
    const auto links = links_;
    for (DataLink* link : links) {
        if (std::find(links_.begin(), links_.end(), link) == links_.end()) continue;
        if (wasActive != isActive && link->OnActiveChange) link->OnActiveChange();
        if (link->OnStateChange) link->OnStateChange();
    }
    if (OnStateChange) OnStateChange(*this);
    // Only the step from inactive to active reports the whole row, and this return of true lets
    // SetDataSet avoid sending a second report.
    if (!wasActive && isActive) {
        Deliver(Notice::DataChanged, nullptr);
        return true;
    }
    return false;
}

void DataSource::Deliver(Notice notice, Field* field) {
    // An inactive source passes nothing on.
    if (!Active()) return;
    const auto links = links_;
    for (DataLink* link : links) {
        if (std::find(links_.begin(), links_.end(), link) == links_.end()) continue;
        if (notice == Notice::DataChanged && link->OnDataChange) link->OnDataChange(field);
        if (notice == Notice::UpdateData && link->OnUpdateData) link->OnUpdateData();
    }
    if (notice == Notice::DataChanged && OnDataChange) OnDataChange(*this, field);
    if (notice == Notice::UpdateData && OnUpdateData) OnUpdateData(*this);
}

// The data set is going away, perhaps as its owner's members are: only the links hear of it.
void DataSource::DataSetDestroyed() {
    dataSet_ = nullptr;
    // Active() reads only state_, so wasActive still reflects the state before the data set was
    // lost.
    const bool wasActive = Active();
    state_ = DataSetState::Inactive;
    if (!wasActive) return;
    const auto links = links_;
    for (DataLink* link : links) {
        if (std::find(links_.begin(), links_.end(), link) == links_.end()) continue;
        if (link->OnActiveChange) link->OnActiveChange();
    }
}

void DataSource::AddLink(DataLink* link) {
    links_.push_back(link);
}

void DataSource::RemoveLink(DataLink* link) {
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

DataLink::~DataLink() {
    if (source_) source_->RemoveLink(this);
}

void DataLink::SetDataSource(DataSource* source) {
    if (source == source_) return;
    const bool wasActive = Active();
    if (source_) source_->RemoveLink(this);
    source_ = source;
    if (source_) source_->AddLink(this);
    // A link whose activity changes hears only OnActiveChange. A link that stays active, for
    // example when moved between two active sources, hears a whole-row OnDataChange instead.
    if (wasActive != Active() && OnActiveChange) {
        OnActiveChange();
    } else if (Active() && OnDataChange) {
        OnDataChange(nullptr);
    }
}

bool DataLink::Editing() const {
    // Only the Edit and Insert states count as editing.
    return Active() && (source_->State() == DataSetState::Edit || source_->State() == DataSetState::Insert);
}

Field* FieldDataLink::GetField() const {
    if (!Active() || fieldName_.isEmpty()) return nullptr;
    return GetDataSet()->FindField(fieldName_);
}

QVariant FieldDataLink::Value() const {
    const Field* field = GetField();
    return field ? field->Value() : QVariant();
}

bool FieldDataLink::Edit() {
    if (!Active()) return false;
    // DataSource::Edit acts only with AutoEdit on a browsing data set, so the result is checked
    // again rather than assumed.
    if (!Editing()) GetDataSource()->Edit();
    return Editing();
}

bool FieldDataLink::SetValue(const QVariant& value) {
    Field* field = GetField();
    // Nothing is written without a bound field or when the data set cannot enter edit.
    if (!field || !Edit()) return false;
    field->SetValue(value);
    return true;
}

}  // namespace kestrelon::platform
