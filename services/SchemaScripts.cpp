#include "services/SchemaScripts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "BuildInfo.h"
#include "platform/core/BoundedFile.h"
#include "platform/data/Query.h"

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
    // An empty script is what a power loss right after an unsynced placement leaves: it is placed again.
    if (target.exists() && (!target.isFile() || target.size() > 0)) return true;

    for (const QString& folder : sourceFolders) {
        const QString source = QDir(folder).filePath(target.fileName());
        if (!QFileInfo(source).isFile()) continue;
        if (!QDir().mkpath(target.absolutePath())) return false;
        QByteArray content;
        if (platform::ReadBoundedFile(source, platform::kMaxSqlFileSize, content) != platform::FileRead::Read)
            return false;
        // Written under a temporary name and renamed: a half-written script is never read, and the rename
        // refuses to replace a script that appeared in the meantime. No sync: the script is a copy of a
        // shipped file, and what a power loss can leave (an empty file) is placed again.
        const QString temporary = target.absoluteFilePath() + "." + QUuid::createUuid().toString(QUuid::Id128) + ".tmp";
        QFile copy(temporary);
        if (!copy.open(QIODevice::WriteOnly) || copy.write(content) != content.size() || !copy.flush()) {
            copy.remove();
            return false;
        }
        copy.close();
        if (QFileInfo(target.absoluteFilePath()).size() == 0) QFile::remove(target.absoluteFilePath());
        if (!QFile::rename(temporary, target.absoluteFilePath())) QFile::remove(temporary);
        return QFileInfo(target.absoluteFilePath()).size() > 0;
    }
    return false;
}

}  // namespace kestrelon
