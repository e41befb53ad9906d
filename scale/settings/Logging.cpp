/*
 * Defines the library's logging category, which shows warnings and worse unless a rule changes
 * that.
 */
#include "scale/settings/Logging.h"

namespace kestrelon {

Q_LOGGING_CATEGORY(lcScaleSettings, "kestrelon.scale.settings", QtWarningMsg)

}  // namespace kestrelon
