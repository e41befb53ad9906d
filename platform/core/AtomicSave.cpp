#include "platform/core/AtomicSave.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace kestrelon::platform {

void RemoveLeftoverSaveFiles(const QString& fileName) {
    const QFileInfo target(fileName);
    const QDir folder = target.absoluteDir();
    // QSaveFile names its temporary file after the target with six random letters or digits appended.
    const QRegularExpression leftover(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(target.fileName()) + "\\.[A-Za-z0-9]{6}"));
    for (const QFileInfo& entry :
         folder.entryInfoList({target.fileName() + ".??????"}, QDir::Files | QDir::Hidden | QDir::NoSymLinks))
        if (leftover.match(entry.fileName()).hasMatch()) QFile::remove(entry.absoluteFilePath());
}

bool SaveFileAtomically(const QString& fileName, const QByteArray& content, QString* errorText) {
    if (fileName.isEmpty()) return false;
    RemoveLeftoverSaveFiles(fileName);
    // A file that already holds the content is left as it is: no write and no sync for what is stored.
    if (QFile current(fileName); QFileInfo(fileName).isFile() && QFileInfo(fileName).size() == content.size() &&
                                 current.open(QIODevice::ReadOnly) && current.readAll() == content)
        return true;
    QSaveFile file(fileName);
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
    if (!saved && errorText != nullptr) *errorText = file.errorString();
    return saved;
}

}  // namespace kestrelon::platform
