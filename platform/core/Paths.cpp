/*
 * Path helpers: PathCombine joins two parts with a single slash. ExpandEnvironmentStrings
 * substitutes %NAME% from the process environment. ChangeFileExt swaps the extension of the last
 * path segment. Only PathCombine checks its input.
 */
#include "platform/core/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

namespace kestrelon::platform {
namespace {

// The NUL character is the only one rejected.
void CheckPathCharacters(const QString& part) {
    if (part.contains(QChar(0))) throw std::invalid_argument("Illegal characters in path.");
}

}  // namespace

QString PathCombine(const QString& first, const QString& second) {
    CheckPathCharacters(first);
    CheckPathCharacters(second);
    if (first.isEmpty()) return second;
    if (second.isEmpty()) return first;
    // QDir::isAbsolutePath decides rootedness, so "a" with "/b" gives "/b"; otherwise "a" or "a/"
    // with "b" both give "a/b".
    if (QDir::isAbsolutePath(second)) return second;
    return first.endsWith('/') ? first + second : first + "/" + second;
}

QString ExpandEnvironmentStrings(const QString& text) {
    QString result;
    int pos = 0;
    while (pos < text.size()) {
        const int open = text.indexOf('%', pos);
        // With no second '%' after the first, the rest of text is copied unchanged and the loop
        // ends.
        const int close = open < 0 ? -1 : text.indexOf('%', open + 1);
        if (close < 0) {
            result += text.mid(pos);
            break;
        }
        result += text.mid(pos, open - pos);
        const QString name = text.mid(open + 1, close - open - 1);
        if (!name.isEmpty() && qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
            result += qEnvironmentVariable(name.toLocal8Bit().constData());
            pos = close + 1;
        } else {
            // Not a variable: keep the first percent sign and look again from the second.
            result += text.mid(open, close - open);
            // Example: "5%%NAME%" keeps the first '%' for the empty name "", then restarts at the
            // second '%', which opens %NAME%.
            pos = close;
        }
    }
    return result;
}

QString ChangeFileExt(const QString& path, const QString& extension) {
    const int slash = path.lastIndexOf('/');
    const int dot = path.lastIndexOf('.');
    // A dot counts only after the last slash: "dir.v2/file" with "txt" gives "dir.v2/file.txt"; an
    // empty extension only strips the old one.
    const QString stem = dot > slash ? path.left(dot) : path;
    return extension.isEmpty() ? stem : stem + "." + extension;
}

}  // namespace kestrelon::platform
