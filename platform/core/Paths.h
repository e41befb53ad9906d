// Path helpers with the rules of the platform the program was first written for.
#pragma once

#include <QString>

namespace kestrelon::platform {

// Joins two path parts: an empty first part gives the second alone, a rooted second part
// replaces the first. A part holding a character that no path may hold throws std::invalid_argument.
QString PathCombine(const QString& first, const QString& second);

// Replaces each %NAME% with the value of the environment variable NAME; unknown names stay as written.
QString ExpandEnvironmentStrings(const QString& text);

// Replaces the extension of the file part (or adds one); extension without the dot.
QString ChangeFileExt(const QString& path, const QString& extension);

}  // namespace kestrelon::platform
