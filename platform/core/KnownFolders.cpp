/*
 * Maps the program's folders to XDG locations: the environment variable when it is set and not
 * empty, otherwise a fixed folder below home or the temporary folder. Every path is cleaned.
 */
#include "platform/core/KnownFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace kestrelon::platform {
namespace {

// An empty variable counts as unset, so XDG_DATA_HOME="" falls back to ~/.local/share.
QString XdgFolder(const char* variable, const QString& fallbackBelowHome) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty()) return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + "/" + fallbackBelowHome);
}

}  // namespace

QString PublicDocumentsFolder() {
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

QString ProgramDataFolder() {
    return XdgFolder("XDG_CONFIG_HOME", ".config");
}

QString DocumentsFolder() {
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString RuntimeFolder() {
    const QString value = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return value.isEmpty() ? QDir::tempPath() : QDir::cleanPath(value);
}

}  // namespace kestrelon::platform
