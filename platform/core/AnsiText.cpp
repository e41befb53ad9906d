#include "platform/core/AnsiText.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace kestrelon::platform {

QString AnsiToString(const QByteArray& bytes) {
    QStringDecoder decoder("windows-1252");
    return decoder.decode(bytes);
}

QByteArray StringToAnsi(const QString& text) {
    QStringEncoder encoder("windows-1252", QStringConverter::Flag::Default);
    return encoder.encode(text);
}

}  // namespace kestrelon::platform
