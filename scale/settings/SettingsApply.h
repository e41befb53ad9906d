// When a settings handler acts on what its data source reports: only while the data set browses, edits or
// inserts, not while it opens, closes, filters or is inactive.
#pragma once

#include "platform/data/DataSet.h"

namespace kestrelon {

inline bool SettingsApply(platform::DataSetState state) {
    return state == platform::DataSetState::Browse || state == platform::DataSetState::Edit ||
           state == platform::DataSetState::Insert;
}

}  // namespace kestrelon
