/*
 * Turns a caught exception into display text, preferring the program's own message over what().
 */
#include "platform/core/ErrorText.h"

#include "platform/core/Exception.h"

namespace kestrelon::platform {

QString ErrorText(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Exception*>(&error)) return own->Message();
    return QString::fromLocal8Bit(error.what());
}

}  // namespace kestrelon::platform
