#include "platform/core/AnsiText.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace kestrelon::platform {

// One converter per thread: making one opens an ICU converter, which would cost more than
// converting a packet. Windows-1252 keeps no state between calls, the reset only makes sure of it.
QString AnsiToString(const QByteArray& bytes) {
    thread_local QStringDecoder decoder("windows-1252");
    decoder.resetState();
    return decoder.decode(bytes);
}

QByteArray StringToAnsi(const QString& text) {
    thread_local QStringEncoder encoder("windows-1252", QStringConverter::Flag::Default);
    encoder.resetState();
    return encoder.encode(text);
}

}  // namespace kestrelon::platform
