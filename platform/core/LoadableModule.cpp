#include "platform/core/LoadableModule.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include "BuildInfo.h"
#include "platform/core/Exception.h"

namespace kestrelon::platform {

LoadableModule& LoadableModule::Get(const QString& name) {
    // Handles are never closed: code and objects of a module stay in use until the process ends.
    static QHash<QString, LoadableModule*> loaded;
    if (LoadableModule* module = loaded.value(name)) return *module;

    const QString file = name + QStringLiteral(".so");
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QStringList folders{programFolder,
                              QDir::cleanPath(programFolder + QStringLiteral("/" KESTRELON_MODULE_DIR_FROM_PROGRAM))};
    QString path;
    for (const QString& folder : folders) {
        if (QFileInfo(QDir(folder).filePath(file)).isFile()) {
            path = QDir(folder).filePath(file);
            break;
        }
    }
    if (path.isEmpty())
        throw Exception(QStringLiteral("The module \"%1\" is not installed (looked in %2).")
                            .arg(file, folders.join(QStringLiteral(", "))));
    // Every symbol is bound now, so a module that does not fit the program fails here with its reason.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        throw Exception(
            QStringLiteral("The module \"%1\" could not be loaded: %2").arg(path, QString::fromLocal8Bit(dlerror())));
    auto* module = new LoadableModule(handle, path);
    loaded.insert(name, module);
    return *module;
}

void* LoadableModule::Symbol(const char* symbol) const {
    dlerror();
    void* address = dlsym(handle_, symbol);
    if (address == nullptr)
        throw Exception(QStringLiteral("The module \"%1\" has no entry %2.").arg(fileName_, QLatin1String(symbol)));
    return address;
}

}  // namespace kestrelon::platform
