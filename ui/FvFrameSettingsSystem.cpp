#include "ui/FvFrameSettingsSystem.h"

#include <QScreen>
#include <cmath>

namespace kestrelon {

namespace {

// The currency layouts of the Windows format settings, in their numbering, with "$" for the symbol.
const QStringList kPositiveCurrencyFormats{"$1", "1$", "$ 1", "1 $"};
const QStringList kNegativeCurrencyFormats{"($1)", "-$1",  "$-1",  "$1-",  "(1$)", "-1$",  "1-$",   "1$-",
                                           "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};

// The locale's currency text for the amount as a layout: the symbol as "$", the digits as one "1", every
// kind of blank as a space.
QString CurrencyLayout(const QLocale& locale, qlonglong amount) {
    QString text = locale.toCurrencyString(amount);
    const QString symbol = locale.currencySymbol();
    if (!symbol.isEmpty()) text.replace(symbol, QStringLiteral("$"));
    QString layout;
    for (const QChar c : text) {
        if (c.isDigit()) {
            if (!layout.endsWith(u'1')) layout += u'1';
        } else if (c.isSpace() || c == QChar(0x202F) || c == QChar(0x00A0)) {
            layout += u' ';
        } else if (c == locale.negativeSign().front()) {
            layout += u'-';
        } else {
            layout += c;
        }
    }
    return layout;
}

int IndexOr(const QStringList& list, const QString& text, int fallback) {
    const int index = static_cast<int>(list.indexOf(text));
    return index < 0 ? fallback : index;
}

// The first character of the format that is not a field letter: the separator between its fields.
QString FieldSeparator(const QString& format, const QString& fallback) {
    for (const QChar c : format) {
        if (!c.isLetter() && c != u'\'') return QString(c);
    }
    return fallback;
}

QString Entry(const QString& name, const QString& value) {
    return QStringLiteral("[b]%1[/b]: %2").arg(name, value);
}

// " January, February, ..." : each name after one blank, joined by commas.
QString NameList(const QString& name, const QStringList& names) {
    QStringList prefixed;
    for (const QString& n : names) prefixed << u' ' + n;
    return QStringLiteral("[b]%1[/b]:%2").arg(name, prefixed.join(u','));
}

}  // namespace

void ListFormatSettings(QStringList& list, const QLocale& locale, const QStringList& arguments) {
    list.clear();
    const QString currency = locale.toCurrencyString(1.0);
    const qsizetype point = currency.lastIndexOf(locale.decimalPoint());
    int currencyDecimals = 0;
    if (point >= 0) {
        for (qsizetype i = point + 1; i < currency.size() && currency.at(i).isDigit(); ++i) ++currencyDecimals;
    }
    // Windows counts an unknown layout as its default: symbol first without a blank, minus sign first.
    const int currencyFormat = IndexOr(kPositiveCurrencyFormats, CurrencyLayout(locale, 1), 0);
    const int negativeFormat = IndexOr(kNegativeCurrencyFormats, CurrencyLayout(locale, -1), 1);
    // Windows derives the list separator the same way: a semicolon where the comma marks decimals.
    const QString listSeparator =
        locale.decimalPoint() == QStringLiteral(",") ? QStringLiteral(";") : QStringLiteral(",");
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);

    QStringList longMonths;
    QStringList shortMonths;
    for (int month = 1; month <= 12; ++month) {
        longMonths << locale.monthName(month, QLocale::LongFormat);
        shortMonths << locale.monthName(month, QLocale::ShortFormat);
    }
    // Sunday first, as the format settings count the days.
    QStringList days{locale.dayName(7, QLocale::LongFormat)};
    for (int day = 1; day <= 6; ++day) days << locale.dayName(day, QLocale::LongFormat);

    list << Entry("CurrencyString", locale.currencySymbol()) << Entry("CurrencyFormat", QString::number(currencyFormat))
         << Entry("CurrencyDecimals", QString::number(currencyDecimals))
         << Entry("DateSeparator", FieldSeparator(shortDate, QStringLiteral("/")))
         << Entry("TimeSeparator", FieldSeparator(shortTime, QStringLiteral(":")))
         << Entry("ListSeparator", listSeparator) << Entry("ShortDateFormat", shortDate)
         << Entry("LongDateFormat", locale.dateFormat(QLocale::LongFormat)) << Entry("TimeAMString", locale.amText())
         << Entry("TimePMString", locale.pmText()) << Entry("ShortTimeFormat", shortTime)
         << Entry("LongTimeFormat", locale.timeFormat(QLocale::LongFormat)) << NameList("LongMonthNames", longMonths)
         << NameList("ShortMonthNames", shortMonths) << NameList("LongDayNames", days)
         << Entry("ThousandSeparator", locale.groupSeparator())
         << Entry("DecimalSeparator", locale.decimalPoint())
         // The program reads two-digit years nowhere; the value is the format settings' default window.
         << Entry("TwoDigitYearCenturyWindow", QString::number(50u))
         << Entry("NegCurrFormat", QString::number(negativeFormat))
         << Entry("NormalizedLocaleName", locale.name().replace(u'_', u'-')) << QString()
         << Entry("Exe", arguments.value(0));
    if (arguments.size() > 1) {
        list << QStringLiteral("[b]ParamCount[/b]: %1").arg(arguments.size() - 1)
             << Entry("ParamStr", arguments.mid(1).join(u' ').trimmed()) << QString();
    }
}

QString MonitorResolutionText(const QList<QScreen*>& screens) {
    QStringList lines;
    for (int i = 0; i < screens.size(); ++i) {
        const QScreen* screen = screens[i];
        if (i > 0) lines << QString();
        // In device pixels, as the monitor itself counts them: Qt scales sizes (not positions) down by the
        // screen's pixel ratio.
        const QRect bounds = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        lines << QStringLiteral("[B]Monitor %1:[/B]\nDPI: %2")
                     .arg(i + 1)
                     .arg(qRound(screen->logicalDotsPerInch() * ratio))
              << QStringLiteral("Top: %1, Left: %2, Width: %3, Height: %4")
                     .arg(bounds.top())
                     .arg(bounds.left())
                     .arg(qRound(bounds.width() * ratio))
                     .arg(qRound(bounds.height() * ratio));
    }
    return lines.join(u'\n');
}

QString MegabytesText(std::uint64_t bytes) {
    return QStringLiteral("%1 MB").arg(std::llround(static_cast<double>(bytes) / 1024.0 / 1024.0));
}

}  // namespace kestrelon
