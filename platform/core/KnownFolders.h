// The Linux forms of the Windows known folders that the program keeps its files in.
#pragma once

#include <QString>

namespace kestrelon::platform {

// Documents shared by all users (Windows: Public Documents): $XDG_DATA_HOME, default ~/.local/share.
QString PublicDocumentsFolder();

// Application data shared by all users (Windows: ProgramData): $XDG_CONFIG_HOME, default ~/.config.
QString ProgramDataFolder();

// The user's own documents folder.
QString DocumentsFolder();

// Folder for runtime files such as locks: $XDG_RUNTIME_DIR, else the temporary folder.
QString RuntimeFolder();

}  // namespace kestrelon::platform
