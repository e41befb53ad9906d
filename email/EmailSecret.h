// Keeps the relay password out of the settings file in clear: it is sealed with a key that belongs to the
// user (a file of mode 0600 in the user's config folder) by authenticated encryption.
#pragma once

#include <QString>
#include <optional>

namespace kestrelon {

// <application data folder>/email-secret.key (the application data folder lies in the user's config folder).
QString EmailSecretKeyFileName();

// The sealed form of the text, safe to store: a marker, then nonce and cipher text in base64. An empty text
// stays empty. Throws platform::Exception when the key file can be neither read nor made.
QString ProtectSecret(const QString& plain);

// Whether the stored value is in the sealed form (whether or not this user's key still opens it).
bool IsSealedSecret(const QString& stored);

// The text sealed by ProtectSecret with this user's key; nothing when the value is not sealed, was sealed
// with another key or was changed.
std::optional<QString> UnprotectSecret(const QString& stored);

}  // namespace kestrelon
