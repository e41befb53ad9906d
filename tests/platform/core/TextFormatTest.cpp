/*
 * Tests the text helpers: Format, a printf-like formatter over FormatArg values that throws
 * Exception on any mismatch; StrToIntDef, which reads a 32-bit integer in decimal or hexadecimal
 * and returns the default for anything else; Trim; and FormatDateTime, which expands date and time
 * letters using month names, separators and AM/PM strings from FormatSettings.
 */
#include "platform/core/TextFormat.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/core/Exception.h"

namespace kestrelon::platform {
namespace {

TEST(FormatTest, FieldsAreRightJustifiedInTheirWidthAndNeverCut) {
    // Width pads on the left, so "%2s" with "1" gives " 1", and a longer value overflows the width
    // instead of being cut.
    EXPECT_EQ(Format("Axle %2s %6s %s", {"1", "12320", "kg"}), "Axle  1  12320 kg");
    EXPECT_EQ(Format("Axle %2s", {"12"}), "Axle 12");
    EXPECT_EQ(Format("%2s|", {"123"}), "123|");
    // A minus sign pads on the right instead, and a precision on %s cuts the text, as "%.2s" keeps
    // "ab".
    EXPECT_EQ(Format("%5s|%-5s|", {"ab", "cd"}), "   ab|cd   |");
    EXPECT_EQ(Format("%.2s", {"abcdef"}), "ab");
    EXPECT_EQ(Format("Total   %6s %s", {Format("%i", {37120}), "kg"}), "Total    37120 kg");
    EXPECT_EQ(Format("%6s", {""}), "      ");
    EXPECT_EQ(Format("100%% of %s", {"it"}), "100% of it");
    EXPECT_EQ(Format("no fields", {}), "no fields");
}

TEST(FormatTest, IntegersKeepTheirSignAndTakeWidthAndPrecision) {
    EXPECT_EQ(Format("%i", {0}), "0");
    EXPECT_EQ(Format("%i", {-40}), "-40");
    EXPECT_EQ(Format("%6i|", {-40}), "   -40|");
    EXPECT_EQ(Format("%-6d|", {12}), "12    |");
    // Precision on an integer adds zeros after the sign: -7 with .4 gives -0007.
    EXPECT_EQ(Format("%.4i", {-7}), "-0007");
    // The smallest qint64 prints in full.
    EXPECT_EQ(Format("%i", {std::numeric_limits<qint64>::min()}), "-9223372036854775808");
    EXPECT_EQ(Format("%I", {5}), "5");
}

TEST(FormatTest, AMissingOrMismatchedArgumentOrUnknownTypeIsAnError) {
    for (const auto& [pattern, args] : std::vector<std::pair<QString, std::vector<FormatArg>>>{
             {"%s", {}}, {"%s %s", {"one"}}, {"%i", {"12"}}, {"%s", {12}}, {"%q", {"x"}}, {"trailing %", {"x"}}}) {
        SCOPED_TRACE(pattern.toStdString());
        try {
            // Format takes a braced list, so the stored arguments are passed by count; only the
            // empty and one-element forms occur here.
            if (args.empty()) {
                Format(pattern, {});
            } else if (args.size() == 1) {
                Format(pattern, {args[0]});
            }
            ADD_FAILURE() << "no exception";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), "Format '" + pattern + "' invalid or incompatible with argument");
        }
    }
}

TEST(StrToIntDefTest, ReadsWholeNumbersAndFallsBackOnAnythingElse) {
    struct Case {
        QString text;
        qint32 expected;
    };
    // $, 0x and a bare leading x mark hexadecimal: "$1F", "0x1f" and "x10" give 31, 31 and 16, and
    // a minus may come before $.
    const std::vector<Case> cases = {
        {"12320", 12320},
        {"-40", -40},
        {"+7", 7},
        {"  42", 42},
        {"$1F", 31},
        {"0x1f", 31},
        {"x10", 16},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<qint32>::min()},
        {"2147483648", -1},
        {"", -1},
        {"  ", -1},
        {"12 ", -1},
        {"12kg", -1},
        {"1.5", -1},
        {"abc", -1},
        {"-", -1},
        {"$", -1},
        {"99999999999999999999", -1},
    };
    // Leading spaces are allowed but trailing ones are not, and anything outside the qint32 range,
    // such as 2147483648, gives the default.
    for (const Case& c : cases) EXPECT_EQ(StrToIntDef(c.text, -1), c.expected) << c.text.toStdString();
}

TEST(TrimTest, RemovesBlanksAndControlCharactersAtBothEndsOnly) {
    EXPECT_EQ(Trim("  Vehicle 12  "), "Vehicle 12");
    // Control characters such as 1 and 0x1f count as blanks at the ends, while the inner space
    // stays.
    EXPECT_EQ(Trim(QString("\t\r\n") + QChar(1) + "a b" + QChar(0x1f) + "\n"), "a b");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(""), "");
    // A non-breaking space is text, not a blank.
    EXPECT_EQ(Trim(QString(QChar(0xa0)) + "x "), QString(QChar(0xa0)) + "x");
}

class FormatDateTimeTest : public testing::Test {
protected:
    // Times after noon and in the first hour after midnight probe both halves of the twelve-hour
    // clock.
    const QDateTime afternoon{QDate(2026, 12, 6), QTime(13, 5, 9)};
    const QDateTime morning{QDate(2026, 3, 16), QTime(0, 40, 2)};
};

TEST_F(FormatDateTimeTest, TicketPatternGivesMonthNameTwelveHourClockAndDesignator) {
    const FormatSettings english = FormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString pattern = "mmmm dd, yyyy  hh:mm:ss ampm";
    // With ampm, hh uses a twelve-hour clock: 13 becomes 01 PM and 0 becomes 12 AM.
    EXPECT_EQ(FormatDateTime(pattern, afternoon, english), "December 06, 2026  01:05:09 PM");
    EXPECT_EQ(FormatDateTime(pattern, morning, english), "March 16, 2026  12:40:02 AM");
}

TEST_F(FormatDateTimeTest, NamesAndDesignatorsComeFromTheLocale) {
    FormatSettings settings = FormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany));
    // LongMonthNames is zero-based, so index 11 holds the twelfth month.
    EXPECT_EQ(settings.LongMonthNames.value(11), "Dezember");
    EXPECT_EQ(FormatDateTime("mmmm", afternoon, settings), "Dezember");
    // The AM/PM strings can be overridden after FromLocale.
    settings.TimeAMString = "vorm.";
    settings.TimePMString = "nachm.";
    EXPECT_EQ(FormatDateTime("hh:mm ampm", afternoon, settings), "01:05 nachm.");
    EXPECT_EQ(FormatDateTime("h:m ampm", morning, settings), "12:40 vorm.");
}

TEST_F(FormatDateTimeTest, ShortLettersAndSeparators) {
    FormatSettings settings = FormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // Single letters drop leading zeros, giving 0:40:2; m after h is minutes, otherwise month.
    EXPECT_EQ(FormatDateTime("d/m/yy h:mm:s", morning, settings), "16/3/26 0:40:2");
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:mm", afternoon, settings), "06/12/2026 13:05");
    EXPECT_EQ(FormatDateTime("mmm d", afternoon, settings), "Dec 6");
    settings.DateSeparator = u'.';
    settings.TimeSeparator = u'-';
    // In the pattern, / and : stand for the date and time separators from settings, so setting
    // them to . and - changes the output.
    EXPECT_EQ(FormatDateTime("dd/mm hh:mm", afternoon, settings), "06.12 13-05");
    // Brackets, the comma and a hyphen are copied as written.
    EXPECT_EQ(FormatDateTime("[dd], yyyy-", afternoon, settings), "[06], 2026-");
}

}  // namespace
}  // namespace kestrelon::platform
