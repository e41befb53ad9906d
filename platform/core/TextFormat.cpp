/*
 * Format walks the pattern once, copying plain characters and turning each conversion into a field
 * built from the next argument. StrToIntDef parses by hand into a 64-bit accumulator so that
 * overflow can be detected. FormatDateTime scans its pattern in runs of equal letters and maps
 * each run to a date or time part, using names and separators that FromLocale takes from a
 * QLocale.
 */
#include "platform/core/TextFormat.h"

#include <QRegularExpression>
#include <limits>
#include <optional>

#include "platform/core/Exception.h"

namespace kestrelon::platform {
namespace {

[[noreturn]] void BadFormat(const QString& pattern) {
    throw Exception(QString("Format '%1' invalid or incompatible with argument").arg(pattern));
}

// Digits at at, read as a count; none when there are none.
std::optional<int> ReadCount(const QString& pattern, qsizetype& at) {
    qint64 count = -1;
    // Only ASCII digits count; QChar::isDigit alone would also accept digits of other scripts.
    while (at < pattern.size() && pattern[at].isDigit() && pattern[at].unicode() < 0x80) {
        count = std::max<qint64>(count, 0) * 10 + (pattern[at].unicode() - u'0');
        // The clamp keeps the accumulator from overflowing on long digit runs: "%99999999s" reads
        // as width 1048576.
        if (count > 1 << 20) count = 1 << 20;  // no field is wider than a page could ever be
        ++at;
    }
    // -1 marks that no digit was seen, so "%.s" gets precision 0 through value_or, while "%s" gets
    // no precision at all.
    return count < 0 ? std::nullopt : std::optional<int>(int(count));
}

}  // namespace

QString Format(const QString& pattern, std::initializer_list<FormatArg> args) {
    QString out;
    auto next = args.begin();
    for (qsizetype at = 0; at < pattern.size();) {
        const QChar c = pattern[at++];
        if (c != u'%') {
            out += c;
            continue;
        }
        if (at < pattern.size() && pattern[at] == u'%') {
            out += u'%';
            ++at;
            continue;
        }
        const bool left = at < pattern.size() && pattern[at] == u'-';
        if (left) ++at;
        const int width = ReadCount(pattern, at).value_or(0);
        std::optional<int> precision;
        if (at < pattern.size() && pattern[at] == u'.') {
            ++at;
            precision = ReadCount(pattern, at).value_or(0);
        }
        // A '%' at the very end, or one conversion more than there are arguments, throws before
        // any type is read.
        if (at >= pattern.size() || next == args.end()) BadFormat(pattern);
        const QChar type = pattern[at++].toLower();
        QString field;
        if (type == u's') {
            const QString* text = next->Text();
            if (text == nullptr) BadFormat(pattern);
            field = precision ? text->left(*precision) : *text;
        } else if (type == u'i' || type == u'd') {
            const qint64* number = next->Integer();
            if (number == nullptr) BadFormat(pattern);
            const quint64 magnitude = *number < 0 ? 0 - quint64(*number) : quint64(*number);
            field = QString::number(magnitude);
            if (precision && field.size() < *precision) field.prepend(QString(*precision - field.size(), u'0'));
            // The sign goes on after zero-filling, so "%.3d" of -5 gives "-005", and "%5.3d" then
            // pads that to " -005".
            if (*number < 0) field.prepend(u'-');
        } else {
            BadFormat(pattern);
        }
        ++next;
        // Width counts the sign and never truncates: "%-4s|" with "ab" gives "ab  |", and with
        // "abcdef" gives "abcdef|".
        if (field.size() < width) {
            const QString padding(width - field.size(), u' ');
            field = left ? field + padding : padding + field;
        }
        out += field;
    }
    return out;
}

qint32 StrToIntDef(const QString& text, qint32 fallback) {
    qsizetype at = 0;
    while (at < text.size() && text[at] == u' ') ++at;
    bool negative = false;
    // Only spaces are skipped before the sign; a leading tab reaches the digit loop and gives the
    // fallback.
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) negative = text[at++] == u'-';
    int base = 10;
    // Hex prefixes follow the sign: "-$1F" gives -31 and "0x10" gives 16.
    if (at < text.size() && (text[at] == u'$' || text[at] == u'x' || text[at] == u'X')) {
        base = 16;
        ++at;
    } else if (at + 1 < text.size() && text[at] == u'0' && (text[at + 1] == u'x' || text[at + 1] == u'X')) {
        base = 16;
        at += 2;
    }
    if (at >= text.size()) return fallback;
    qint64 value = 0;
    for (; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        int digit;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (base == 16 && c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (base == 16 && c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        } else {
            return fallback;
        }
        value = value * base + digit;
        // One above the qint32 maximum is let through so "-2147483648" can reach the minimum after
        // negation; stopping here also keeps long inputs from overflowing 64 bits.
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1) return fallback;
    }
    if (negative) value = -value;
    // "2147483648" passes the loop but fails here and gives the fallback.
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max()) return fallback;
    return qint32(value);
}

QString Trim(const QString& text) {
    qsizetype first = 0, last = text.size();
    while (first < last && text[first].unicode() <= u' ') ++first;
    while (last > first && text[last - 1].unicode() <= u' ') --last;
    return text.mid(first, last - first);
}

FormatSettings FormatSettings::FromLocale(const QLocale& locale) {
    FormatSettings settings;
    for (int month = 1; month <= 12; ++month) {
        settings.LongMonthNames << locale.monthName(month, QLocale::LongFormat);
        settings.ShortMonthNames << locale.monthName(month, QLocale::ShortFormat);
    }
    settings.TimeAMString = locale.amText();
    settings.TimePMString = locale.pmText();
    // The separators are the first character between the fields of the locale's short formats.
    const auto separator = [](const QString& format, const QString& letters, QChar fallback) {
        const qsizetype start = format.indexOf(QRegularExpression("[" + letters + "]"));
        if (start < 0) return fallback;
        // From the first field letter on, the first non-field character is the separator unless it
        // is a letter: "dd/MM/yyyy" gives '/', and "d MMM yyyy" gives ' '.
        for (qsizetype at = start; at < format.size(); ++at)
            if (!letters.contains(format[at])) return format[at].isLetter() ? fallback : format[at];
        return fallback;
    };
    settings.DateSeparator = separator(locale.dateFormat(QLocale::ShortFormat), "dMy", u'/');
    settings.TimeSeparator = separator(locale.timeFormat(QLocale::ShortFormat), "hHm", u':');
    return settings;
}

QString FormatDateTime(const QString& pattern, const QDateTime& time, const FormatSettings& settings) {
    const QString lower = pattern.toLower();
    // Once "ampm" appears anywhere in the pattern, every hour uses the 12-hour clock, even an hour
    // placed before it.
    const bool twelveHours = lower.contains("ampm");
    const QDate date = time.date();
    const QTime clock = time.time();
    const auto two = [](int value) { return QString::number(value).rightJustified(2, u'0'); };
    QString out;
    bool afterHour = false;  // m and mm right after an hour are minutes
    for (qsizetype at = 0; at < pattern.size();) {
        const QChar c = lower[at];
        qsizetype run = 1;
        while (at + run < pattern.size() && lower[at + run] == c) ++run;
        // Checked before the switch, so "ampm" is taken whole even though its run of 'a' is only
        // 1.
        if (lower.mid(at, 4) == "ampm") {
            out += clock.hour() < 12 ? settings.TimeAMString : settings.TimePMString;
            at += 4;
            continue;
        }
        switch (c.unicode()) {
            case u'd':
                out += run >= 2 ? two(date.day()) : QString::number(date.day());
                // Runs are clamped, so "ddd" on the 5th gives "05" and then "5" for the leftover
                // 'd'.
                run = std::min<qsizetype>(run, 2);
                afterHour = false;
                break;
            case u'm':
                // afterHour survives separators and other characters, so the m's in "hh:mm" and "h
                // mm" are minutes, while "hh:mmm" still gives a month name.
                if (afterHour && run <= 2) {
                    out += run == 2 ? two(clock.minute()) : QString::number(clock.minute());
                } else if (run >= 4) {
                    out += settings.LongMonthNames.value(date.month() - 1);
                    run = 4;
                } else if (run == 3) {
                    out += settings.ShortMonthNames.value(date.month() - 1);
                } else {
                    out += run == 2 ? two(date.month()) : QString::number(date.month());
                }
                afterHour = false;
                break;
            case u'y':
                if (run >= 3) {
                    // Three or more y's give four digits; "y" and "yy" both give two, so 2031
                    // gives "31".
                    out += QString::number(date.year()).rightJustified(4, u'0');
                    run = std::min<qsizetype>(run, 4);
                } else {
                    out += two(date.year() % 100);
                }
                afterHour = false;
                break;
            case u'h': {
                int hour = clock.hour();
                // On the 12-hour clock, hour 0 becomes 12 and hour 13 becomes 1.
                if (twelveHours) hour = hour % 12 == 0 ? 12 : hour % 12;
                run = std::min<qsizetype>(run, 2);
                out += run == 2 ? two(hour) : QString::number(hour);
                afterHour = true;
                break;
            }
            case u's':
                run = std::min<qsizetype>(run, 2);
                out += run == 2 ? two(clock.second()) : QString::number(clock.second());
                afterHour = false;
                break;
            case u'/':
                // Each '/' in the run becomes one date separator; neither separator case resets
                // afterHour.
                out += QString(run, settings.DateSeparator);
                break;
            case u':':
                out += QString(run, settings.TimeSeparator);
                break;
            default:
                // Copied from pattern rather than lower, so literal text keeps its case.
                out += pattern.mid(at, run);
                break;
        }
        at += run;
    }
    return out;
}

}  // namespace kestrelon::platform
