/*
 * Defines the scale link's logging category, which shows warnings and above by default.
 */
#include "scale/device/Logging.h"

namespace kestrelon {

Q_LOGGING_CATEGORY(lcScaleLink, "kestrelon.scale.link", QtWarningMsg)

}  // namespace kestrelon
