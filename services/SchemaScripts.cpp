#include "services/SchemaScripts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "BuildInfo.h"

namespace kestrelon {

QStringList ShippedSchemaFolders() {
    QStringList folders;
    if (QCoreApplication::instance() != nullptr)
        folders << QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/kestrelon/schema");
    folders << QStringLiteral(KESTRELON_INSTALLED_SCHEMA_DIR) << QStringLiteral(KESTRELON_SOURCE_SCHEMA_DIR);
    folders.removeDuplicates();
    return folders;
}

bool DeploySchemaScript(const QString& scriptPath, const QStringList& sourceFolders) {
    const QFileInfo target(scriptPath);
    if (QFileInfo::exists(scriptPath)) return true;

    for (const QString& folder : sourceFolders) {
        const QString source = QDir(folder).filePath(target.fileName());
        if (!QFileInfo(source).isFile()) continue;
        if (!QDir().mkpath(target.absolutePath())) return false;
        // Copied under a temporary name and renamed: a half-copied script is never read, and the rename
        // refuses to replace a script that appeared in the meantime.
        const QString temporary = target.absoluteFilePath() + "." + QUuid::createUuid().toString(QUuid::Id128) + ".tmp";
        if (!QFile::copy(source, temporary)) return false;
        if (!QFile::rename(temporary, target.absoluteFilePath())) QFile::remove(temporary);
        return QFileInfo::exists(target.absoluteFilePath());
    }
    return false;
}

}  // namespace kestrelon
