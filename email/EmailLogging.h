// The logging category of the e-mail library. Nothing secret is ever written to it.
#pragma once

#include <QLoggingCategory>

namespace kestrelon {

Q_DECLARE_LOGGING_CATEGORY(lcEmail)

}  // namespace kestrelon
