// Bytes from ports and files become text through the Windows ANSI code page, Windows-1252.
#pragma once

#include <QByteArray>
#include <QString>

namespace kestrelon::platform {

QString AnsiToString(const QByteArray& bytes);

// Characters that Windows-1252 cannot hold become its substitute byte.
QByteArray StringToAnsi(const QString& text);

}  // namespace kestrelon::platform
