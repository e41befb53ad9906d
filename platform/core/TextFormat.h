// The platform's runtime text helpers with its rules: a printf-like Format over QString, StrToIntDef,
// Trim and FormatDateTime, as the screens call them when they build texts for display and printing.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <variant>

namespace kestrelon::platform {

// One argument of Format: a text or an integer.
class FormatArg {
public:
    FormatArg(const QString& text) : value_(text) {}
    FormatArg(const char* text) : value_(QString::fromUtf8(text)) {}
    FormatArg(int number) : value_(qint64(number)) {}
    FormatArg(long number) : value_(qint64(number)) {}
    FormatArg(long long number) : value_(qint64(number)) {}

    const QString* Text() const { return std::get_if<QString>(&value_); }
    const qint64* Integer() const { return std::get_if<qint64>(&value_); }

private:
    std::variant<QString, qint64> value_;
};

// Each "%[-][width][.precision]type" takes the next argument: s a text (precision: at most that many
// characters), i or d an integer (precision: at least that many digits, zero-filled). The result is
// right-justified in width with blanks ("-" left-justifies); a longer one is never cut. "%%" is "%".
// Throws Exception ("Format '<pattern>' invalid or incompatible with argument") for an unknown type, a
// missing argument or one of the other kind; arguments left over are ignored.
QString Format(const QString& pattern, std::initializer_list<FormatArg> args);

// The number in text (decimal, or hexadecimal after "$", "x" or "0x"; leading blanks and a sign
// allowed, nothing after it) when it fits in 32 bits, else fallback.
qint32 StrToIntDef(const QString& text, qint32 fallback);

// Text without the blanks and control characters (up to U+0020) at either end.
QString Trim(const QString& text);

// What FormatDateTime takes from the locale.
struct FormatSettings {
    QStringList LongMonthNames;   // January first
    QStringList ShortMonthNames;  // Jan first
    QString TimeAMString;
    QString TimePMString;
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';

    static FormatSettings FromLocale(const QLocale& locale = QLocale());
};

// The pattern's letters, case-insensitive: d, dd (day); m, mm (month, or minutes right after an hour);
// mmm, mmmm (the locale's short and long month name); yy, yyyy (year); h, hh (hour); s, ss (seconds);
// ampm (the locale's before- or after-noon designator, and the hour on the 12-hour clock); "/" and ":" the
// locale's date and time separators. Every other character stands for itself.
QString FormatDateTime(const QString& pattern, const QDateTime& time,
                       const FormatSettings& settings = FormatSettings::FromLocale());

}  // namespace kestrelon::platform
