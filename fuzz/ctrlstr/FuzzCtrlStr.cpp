// CtrlStrToStr either converts or throws the program's exception with one of its messages;
// StrToCtrlStr always gives printable notation that reads back where the notation allows.
#include "platform/core/Exception.h"
#include "scale/settings/Packethelpers.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using kestrelon::CtrlStrToStr;
using kestrelon::StrToCtrlStr;

// Bytes as one character each (codes 0 to 255), or in pairs as UTF-16 code units.
QString TextOf(FuzzedDataProvider& input) {
    // The flag is taken before the bytes, so the first input byte decides the mode. In wide mode
    // the pairs are read low byte first, and an odd last byte is dropped: bytes 41 00 42 give one
    // character, code 0x41.
    const bool wide = input.ConsumeBool();
    const std::vector<std::uint8_t> bytes = input.ConsumeRemainingBytes<std::uint8_t>();
    QString text;
    if (wide) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) text += QChar(char16_t(bytes[i] | bytes[i + 1] << 8));
    } else {
        for (std::uint8_t byte : bytes) text += QChar(char16_t(byte));
    }
    return text;
}

// A message passes if it is one of the fixed texts, or if it has the quoted-value form, such as
// "'x' is not a valid integer value". Any other message traps.
bool IsKnownMessage(const QString& message) {
    static const QStringList fixed = {"Numeric constant expected after #", "Numeric constant in string is out of range",
                                      "Mismatched ' in string", "Alpha character expected after ^",
                                      "Character code 0 cannot be stored in a string"};
    if (fixed.contains(message)) return true;
    const QString suffix = "' is not a valid integer value";
    return message.startsWith(u'\'') && message.endsWith(suffix);
}

// Only text made of codes 1 to 26 and 32 to 127, with no apostrophe, is expected to come back
// unchanged from its notation. Empty text qualifies, because all_of holds on an empty range.
bool ReadsBack(const QString& raw) {
    return std::all_of(raw.cbegin(), raw.cend(), [](QChar c) {
        const char16_t code = c.unicode();
        return code != u'\'' && ((code >= 1 && code <= 26) || (code >= 32 && code <= 127));
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const QString text = TextOf(input);

    try {
        // The converted value is discarded. Only whether the call throws, and what it throws, is
        // checked.
        CtrlStrToStr(text);
    } catch (const kestrelon::platform::Exception& e) {
        if (!IsKnownMessage(e.Message())) __builtin_trap();
    } catch (...) {
        __builtin_trap();
    }

    const QString notation = StrToCtrlStr(text);
    // Every character of the notation must have a code from 32 to 127, whatever the input holds.
    const bool printable = std::all_of(notation.cbegin(), notation.cend(),
                                       [](QChar c) { return c.unicode() >= 32 && c.unicode() <= 127; });
    if (!printable) __builtin_trap();
    // The round trip is checked only for text that ReadsBack accepts. Other text only has to give
    // printable notation.
    if (ReadsBack(text) && CtrlStrToStr(notation) != text) __builtin_trap();
    return 0;
}
