/*
 * Naming and creating the maker and product folders, with fallbacks. MakeFolder creates one level
 * or every missing level, FolderOrFallback runs a path getter and uses its fallback only when that
 * fails, and ShowFolder hands a folder to the desktop.
 */
#include "services/FolderScheme.h"
#include "services/Logging.h"

#include <QDir>
#include <QFileInfo>

#include "platform/core/Application.h"
#include "platform/core/Launcher.h"
#include "platform/core/Paths.h"
#include "services/VerHelpers.h"

namespace kestrelon {

QString MakerProductFolder(const QString& base) {
    // Example: base "/srv/docs" becomes /srv/docs/<maker folder>/<product name and version>.
    return platform::PathCombine(platform::PathCombine(base, "Ferrovane"), GetProductNameAndVersion());
}

bool MakeFolder(const QString& folder, FolderCreation creation) {
    if (folder.isEmpty()) return false;
    // An existing folder succeeds without creating anything; a file at the path fails this test
    // and the mkdir below.
    if (QFileInfo(folder).isDir()) return true;
    const bool made = creation == FolderCreation::AllLevels ? QDir().mkpath(folder) : QDir().mkdir(folder);
    // The make call's result alone is not trusted: the path must be a folder afterwards.
    return made && QFileInfo(folder).isDir();
}

QString FolderOrFallback(const std::function<QString()>& path, FolderCreation creation,
                         const std::function<QString()>& fallback) {
    try {
        const QString folder = path();
        if (MakeFolder(folder, creation)) return folder;
    } catch (...) {
        // Falls back below, as a folder that cannot be made does.
        qCDebug(lcServices).noquote() << "A folder was not made:"
                                      << platform::Application::ExceptionMessage(std::current_exception());
    }
    // The fallback runs only after a failure or an exception, never alongside the path.
    return fallback();
}

void ShowFolder(const QString& folder) {
    // A leading "-" would read as an option of xdg-open.
    platform::StartDetached("xdg-open", {folder.startsWith('-') ? "./" + folder : folder});
}

}  // namespace kestrelon
