/*
 * Converts between the stored notation of packet and command strings and their raw characters.
 * CtrlStrToStr makes one pass over the notation: quoted runs become their text, a caret and a
 * letter become a control code from 1 to 26, and a "#" run becomes one character through
 * RunToInteger. Any other character is copied as it is, and any malformed piece throws
 * platform::Exception. StrToCtrlStr goes the other way, putting printable runs in quotes and
 * writing control codes as carets. ComPortNoToStr builds serial port names.
 */
#include "scale/settings/Packethelpers.h"

#include "platform/core/Exception.h"

#include <QStringView>
#include <algorithm>
#include <cstdint>

namespace kestrelon {

namespace {

bool IsDecimalDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool IsAsciiLetter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

[[noreturn]] void ThrowNotAnInteger(QStringView run) {
    throw platform::Exception(QLatin1Char('\'') + run.toString() + QLatin1String("' is not a valid integer value"));
}

// Reads the run after "#" as a signed 32-bit integer: "$" first means hexadecimal digits follow.
// Stops accumulating once the value is out of bounds, so a long run costs no more than its length.
std::int32_t RunToInteger(QStringView run) {
    // Only a "$" in first place means hexadecimal, and "#$" with nothing after it is refused. A
    // "$" anywhere else in the run is not a digit and throws in the loop.
    const bool hexadecimal = run.front() == u'$';
    const QStringView digits = hexadecimal ? run.sliced(1) : run;
    if (digits.isEmpty()) ThrowNotAnInteger(run);
    // Decimal values may reach 2147483647 and hexadecimal ones 0xFFFFFFFF, so "#$20" gives 32, a
    // space.
    const std::uint64_t limit = hexadecimal ? 0xFFFFFFFFu : 0x7FFFFFFFu;
    const std::uint64_t base = hexadecimal ? 16 : 10;
    std::uint64_t value = 0;
    for (QChar c : digits) {
        if (!IsDecimalDigit(c)) ThrowNotAnInteger(run);
        value = value * base + (c.unicode() - u'0');
        // The bound is checked after every digit, so the value never grows past limit * 16 + 15
        // and cannot overflow 64 bits.
        if (value > limit) ThrowNotAnInteger(run);
    }
    // A hexadecimal value above 0x7FFFFFFF turns negative here, and the caller's range check then
    // refuses it.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

}  // namespace

QString CtrlStrToStr(const QString& notation) {
    // A single character is returned as it is, so a lone "#", "^" or quote does not throw.
    if (notation.size() < 2) return notation;
    QString result;
    result.reserve(notation.size());
    const qsizetype length = notation.size();
    qsizetype i = 0;
    while (i < length) {
        const QChar c = notation[i];
        if (c == u'#') {
            const qsizetype runStart = ++i;
            while (i < length && (IsDecimalDigit(notation[i]) || notation[i] == u'$')) ++i;
            if (i == runStart) throw platform::Exception(QStringLiteral("Numeric constant expected after #"));
            const std::int32_t code = RunToInteger(QStringView(notation).sliced(runStart, i - runStart));
            // Only codes 1 to 255 become characters, so "#13" gives a carriage return and "#300"
            // throws.
            if (code < 0 || code > 255)
                throw platform::Exception(QStringLiteral("Numeric constant in string is out of range"));
            if (code == 0) throw platform::Exception(QStringLiteral("Character code 0 cannot be stored in a string"));
            result += QChar(static_cast<char16_t>(code));
        } else if (c == u'\'') {
            // Two quotes in a row end one run and open the next, so "'A''B'" gives "AB".
            const qsizetype close = notation.indexOf(u'\'', i + 1);
            if (close < 0) throw platform::Exception(QStringLiteral("Mismatched ' in string"));
            result += QStringView(notation).sliced(i + 1, close - i - 1);
            i = close + 1;
        } else if (c == u'^') {
            if (i + 1 >= length || !IsAsciiLetter(notation[i + 1]))
                throw platform::Exception(QStringLiteral("Alpha character expected after ^"));
            // Lower case counts the same as upper case: "^m" and "^M" both give 77 - 64 = 13.
            result += QChar(static_cast<char16_t>(notation[i + 1].toUpper().unicode() - 64));
            i += 2;
        } else {
            result += c;
            ++i;
        }
    }
    return result;
}

QString StrToCtrlStr(const QString& raw) {
    // Text with no "#", no "^" and no character outside 32 to 127 is returned unchanged.
    const bool needsNotation = std::any_of(raw.cbegin(), raw.cend(), [](QChar c) {
        return c == u'#' || c == u'^' || c.unicode() < 32 || c.unicode() > 127;
    });
    if (!needsNotation) return raw;
    QString result;
    result.reserve(raw.size() + 8);
    bool quoted = false;
    for (QChar c : raw) {
        const char16_t code = c.unicode();
        // A control code first closes any open quoted run. Then 13 becomes "^M".
        if (code >= 1 && code <= 31) {
            if (quoted) result += u'\'';
            quoted = false;
            result += u'^';
            result += QChar(static_cast<char16_t>(code + 64));
        } else if (code >= 32 && code <= 127) {
            if (!quoted) result += u'\'';
            quoted = true;
            result += c;
        }
    }
    // This closes a quoted run that is still open when the text ends.
    if (quoted) result += u'\'';
    return result;
}

QString ComPortNoToStr(unsigned int portNumber) {
    return QStringLiteral("COM") + QString::number(portNumber);
}

}  // namespace kestrelon
