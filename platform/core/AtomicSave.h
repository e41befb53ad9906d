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
// is not written again. Returns false, the old file intact and the temporary file removed, when any byte
// cannot be written (a full disk, a file-size limit) or the rename fails; errorText then says why. A link at
// the path is replaced by the file, never followed.
bool SaveFileAtomically(const QString& fileName, const QByteArray& content, QString* errorText = nullptr);

// Makes a write past the process's file-size limit (RLIMIT_FSIZE, as quotas and service managers set) fail with
// EFBIG, so that it takes the full-disk path of the saves, instead of ending the process with SIGXFSZ. Called once
// at start, before the first file is written.
void FailWritesPastFileSizeLimit();

}  // namespace kestrelon::platform
