/*
 * Splits on LF, drops one empty trailing piece, then strips a final CR from each line; "" gives no
 * lines.
 */
#include "platform/core/TextLines.h"

namespace kestrelon::platform {

QStringList TextLines(const QString& text) {
    QStringList lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith('\r')) line.chop(1);
    return lines;
}

}  // namespace kestrelon::platform
