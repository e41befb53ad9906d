// The text of a failure as the program shows it.
#pragma once

#include <QString>
#include <exception>

namespace kestrelon::platform {

// The message of an Exception, else what() of the standard exception.
QString ErrorText(const std::exception& error);

}  // namespace kestrelon::platform
