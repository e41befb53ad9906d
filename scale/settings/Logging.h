// The logging category of this library: errors that a rule drops still leave a debug line here
// (QT_LOGGING_RULES="kestrelon.*=true" shows them).
#pragma once

#include <QLoggingCategory>

namespace kestrelon {

Q_DECLARE_LOGGING_CATEGORY(lcScaleSettings)

}  // namespace kestrelon
