// The System Information page: facts about the operating system, the hardware, the skin, the memory and the
// machine's identity, buttons that open the system's own tools, and (Ctrl+Alt+D) the main window's geometry
// with size presets and the locale's format settings.
#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>

class QScreen;

namespace kestrelon {

// The locale's format settings, one formatted-label entry each, then the program file and the
// command-line arguments (arguments[0] is the program file). The list is cleared first.
void ListFormatSettings(QStringList& list, const QLocale& locale, const QStringList& arguments);

// Per screen, in the platform's order and numbered from 1: "[B]Monitor n:[/B]", "DPI: d" and its bounds in
// device pixels,
// an empty line between screens.
QString MonitorResolutionText(const QList<QScreen*>& screens);

// Bytes as whole mebibytes, "#0 MB".
QString MegabytesText(std::uint64_t bytes);

}  // namespace kestrelon
