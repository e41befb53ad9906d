/*
 * Defines the core logging category, enabled by default from warnings upward.
 */
#include "platform/core/Logging.h"

namespace kestrelon::platform {

Q_LOGGING_CATEGORY(lcPlatformCore, "kestrelon.platform.core", QtWarningMsg)

}  // namespace kestrelon::platform
