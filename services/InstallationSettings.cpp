/*
 * Finds the installation settings file by checking each folder of the search path in turn.
 */
#include "services/InstallationSettings.h"

#include <QDir>
#include <QFileInfo>

#include "services/FvDMFolderUtils.h"
#include "services/SchemaScripts.h"

namespace kestrelon {

QStringList InstallationSettingsSearchPath() {
    return QStringList{TDMFolderUtils::GetSettingsFolder()} + ShippedSchemaFolders();
}

QString FindInstallationSettingsFile() {
    for (const QString& folder : InstallationSettingsSearchPath()) {
        const QString candidate = QDir(folder).filePath(QString::fromLatin1(kInstallationSettingsFileName));
        // Only a regular file counts, so a folder with that name is skipped and the search goes
        // on.
        if (QFileInfo(candidate).isFile()) return candidate;
    }
    return {};
}

}  // namespace kestrelon
