#include "services/Logging.h"

namespace kestrelon {

// Messages below warning level stay off unless the logging rules enable them.
Q_LOGGING_CATEGORY(lcServices, "kestrelon.services", QtWarningMsg)

}  // namespace kestrelon
