// The entry of the e-mail module (kestrelon-email.so): the program maps the module in at the first send
// instead of linking e-mail, libcurl, libsodium and the PDF viewer into every start.
#pragma once

#include <QString>

namespace kestrelon {

inline constexpr char kEmailModule[] = "kestrelon-email";
inline constexpr char kSendEmailEntry[] = "KestrelonSendEmail";
// SendEmail of the e-mail library, reached through the module.
using SendEmailEntry = void(const QString& address);

}  // namespace kestrelon
