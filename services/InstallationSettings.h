// The installation's settings file, email-presets.ini: what an installation supplies and the program has
// no built-in values for (the relays' accounts, the reachability probe's server, the About page's
// addresses). It is looked for in the Settings folder, then beside the installed schema scripts.
#pragma once

#include <QString>
#include <QStringList>

namespace kestrelon {

inline constexpr auto kInstallationSettingsFileName = "email-presets.ini";

// The folders searched, first match wins: the Settings folder, then the folders of the shipped schema
// scripts.
QStringList InstallationSettingsSearchPath();

// The first file found along the search path; empty when there is none.
QString FindInstallationSettingsFile();

}  // namespace kestrelon
