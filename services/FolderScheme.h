// The parts of the folder scheme that the folder module and the system services module share: both name
// the same folders, but the folder module makes every missing level and the system module only the last.
#pragma once

#include <QString>
#include <functional>

namespace kestrelon {

// <base>/Ferrovane/<product name and version>; no product name leaves <base>/Ferrovane.
QString MakerProductFolder(const QString& base);

enum class FolderCreation { AllLevels, LastLevelOnly };

// Whether the folder exists on return, made when missing. A file standing in the way, no right to create,
// or (LastLevelOnly) a missing parent leaves it missing.
bool MakeFolder(const QString& folder, FolderCreation creation);

// The folder that path gives, made when missing; else what fallback gives. A path that no folder can have
// (path throws) counts as a folder that cannot be made. The fallback is only computed then: fallback
// getters make folders of their own.
QString FolderOrFallback(const std::function<QString()>& path, FolderCreation creation,
                         const std::function<QString()>& fallback);

// Opens the folder in the desktop's file manager, the path taken as written; reports nothing when it fails.
void ShowFolder(const QString& folder);

}  // namespace kestrelon
