// Reads the program's own files (settings, lists, layouts, scripts, the day log) without trusting what lies
// at the path: only a regular file within a size limit is read, so a FIFO, a device, a folder or a huge file
// can neither block the program nor exhaust its memory.
#pragma once

#include <QByteArray>
#include <QString>

namespace kestrelon::platform {

// The largest INI file that is read: settings of ours take a few kilobytes, and a file of this size, even one
// of nothing but sections, parses in about a tenth of a second and two or three megabytes (1 MB took up to 0.4 s).
inline constexpr qint64 kMaxSettingsFileSize = 256 * 1024;

enum class FileRead {
    Read,        // the content is the whole file
    Missing,     // nothing at the path (or a link to nothing)
    Unreadable,  // a file that cannot be opened or read (no permission, an I/O error)
    Skipped,     // not a regular file, or above the limit: not read at all
};

// Opens the path without blocking (a FIFO cannot hold the open), checks on the opened descriptor that it is a
// regular file of at most maxBytes, and reads it whole. A missing file is no fault and says nothing; any other
// file that is not read gives one warning naming it and why (once per file and reason in a process, however
// many modules read it), and reason says why as well. content is empty unless the result is Read.
FileRead ReadBoundedFile(const QString& fileName, qint64 maxBytes, QByteArray& content, QString* reason = nullptr);

// Whether this report (a warning's whole text) is made for the first time in the process: several modules read and
// store the same settings file, and its fault is told once. Thread-safe.
bool FirstReport(const QString& message);

}  // namespace kestrelon::platform
