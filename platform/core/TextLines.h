// The lines of a text as the platform's string list takes them from a text file.
#pragma once

#include <QString>
#include <QStringList>

namespace kestrelon::platform {

// LF or CR LF ends a line; a line break at the very end ends the last line rather than starting an empty one.
QStringList TextLines(const QString& text);

}  // namespace kestrelon::platform
