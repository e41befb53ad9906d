// Writes our own files through a temporary file beside them that is renamed over the target, so an
// interrupted write leaves the old file whole; and clears what such an interruption left behind.
#pragma once

#include <QByteArray>
#include <QString>

namespace kestrelon::platform {

// Removes the temporary files that an interrupted atomic save of fileName left beside it: regular files
// named as the save names them, the file's name, a "." and six letters or digits.
void RemoveLeftoverSaveFiles(const QString& fileName);

// Replaces the file with the content (after RemoveLeftoverSaveFiles); a file that holds the content already
// is not written again. Returns false, the old file intact, when it cannot be written; errorText then says
// why.
bool SaveFileAtomically(const QString& fileName, const QByteArray& content, QString* errorText = nullptr);

}  // namespace kestrelon::platform
