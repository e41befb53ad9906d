/*
 * Defines the data layer's logging category; messages below warning are off by default.
 */
#include "platform/data/Logging.h"

namespace kestrelon::platform {

Q_LOGGING_CATEGORY(lcPlatformData, "kestrelon.platform.data", QtWarningMsg)

}  // namespace kestrelon::platform
