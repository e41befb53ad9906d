#include "ui/FvFrameSettingsSystem.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

#include "support/QStringPrinter.h"
#include "support/TestSupport.h"

using namespace kestrelon;

namespace {

QStringList FormatList(const char* locale, const QStringList& arguments) {
    QStringList list{"left over"};
    ListFormatSettings(list, QLocale(locale), arguments);
    return list;
}

}  // namespace

TEST(SettingsSystemFormatList, FollowsTheLocaleEntryByEntry) {
    const QStringList us = FormatList("en_US", {"/opt/kestrelon/kestrelon"});
    const QStringList de = FormatList("de_DE", {"/opt/kestrelon/kestrelon"});
    ASSERT_EQ(us.size(), 22);
    ASSERT_EQ(de.size(), 22);
    struct Row {
        int Index;
        QString Us;
        QString De;
    };
    const std::vector<Row> rows{
        {0, "[b]CurrencyString[/b]: $", "[b]CurrencyString[/b]: €"},
        {1, "[b]CurrencyFormat[/b]: 0", "[b]CurrencyFormat[/b]: 3"},
        {2, "[b]CurrencyDecimals[/b]: 2", "[b]CurrencyDecimals[/b]: 2"},
        {3, "[b]DateSeparator[/b]: /", "[b]DateSeparator[/b]: ."},
        {4, "[b]TimeSeparator[/b]: :", "[b]TimeSeparator[/b]: :"},
        {5, "[b]ListSeparator[/b]: ,", "[b]ListSeparator[/b]: ;"},
        {6, "[b]ShortDateFormat[/b]: " + QLocale("en_US").dateFormat(QLocale::ShortFormat),
         "[b]ShortDateFormat[/b]: " + QLocale("de_DE").dateFormat(QLocale::ShortFormat)},
        {12,
         "[b]LongMonthNames[/b]: January, February, March, April, May, June, July, August, September, October, "
         "November, December",
         "[b]LongMonthNames[/b]: Januar, Februar, März, April, Mai, Juni, Juli, August, September, Oktober, "
         "November, Dezember"},
        {14, "[b]LongDayNames[/b]: Sunday, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday",
         "[b]LongDayNames[/b]: Sonntag, Montag, Dienstag, Mittwoch, Donnerstag, Freitag, Samstag"},
        {15, "[b]ThousandSeparator[/b]: ,", "[b]ThousandSeparator[/b]: ."},
        {16, "[b]DecimalSeparator[/b]: .", "[b]DecimalSeparator[/b]: ,"},
        {17, "[b]TwoDigitYearCenturyWindow[/b]: 50", "[b]TwoDigitYearCenturyWindow[/b]: 50"},
        {18, "[b]NegCurrFormat[/b]: 0", "[b]NegCurrFormat[/b]: 8"},
        {19, "[b]NormalizedLocaleName[/b]: en-US", "[b]NormalizedLocaleName[/b]: de-DE"},
        {20, "", ""},
        {21, "[b]Exe[/b]: /opt/kestrelon/kestrelon", "[b]Exe[/b]: /opt/kestrelon/kestrelon"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(us[row.Index], row.Us);
        EXPECT_EQ(de[row.Index], row.De);
    }
    EXPECT_FALSE(us.join('\n').contains('"'));
}

TEST(SettingsSystemFormatList, ListsTheArgumentsOnlyWhenThereAreSome) {
    const QStringList none = FormatList("en_US", {"/usr/bin/kestrelon"});
    EXPECT_FALSE(none.join('\n').contains("ParamCount"));
    EXPECT_FALSE(none.join('\n').contains("ParamStr"));

    const QStringList two = FormatList("en_US", {"/usr/bin/kestrelon", " -settings-folder", "/srv/scale "});
    ASSERT_EQ(two.size(), 25);
    EXPECT_EQ(two[22], "[b]ParamCount[/b]: 2");
    EXPECT_EQ(two[23], "[b]ParamStr[/b]: -settings-folder /srv/scale");
    EXPECT_EQ(two[24], "");
}

TEST(SettingsSystemMemory, ShowsWholeMebibytes) {
    EXPECT_EQ(MegabytesText(0), "0 MB");
    EXPECT_EQ(MegabytesText(16ull * 1024 * 1024 * 1024), "16384 MB");
    EXPECT_EQ(MegabytesText(1024 * 1024 + 600 * 1024), "2 MB");
    EXPECT_EQ(MegabytesText(1024 * 1024 + 400 * 1024), "1 MB");
}

// Run in a child process whose offscreen platform has two screens (see the next test).
TEST(SettingsSystemMonitors, TwoScreensGiveTwoNumberedBlocks) {
    if (qEnvironmentVariableIsEmpty("KESTRELON_TWO_SCREENS")) GTEST_SKIP() << "runs inside the two-screen test";
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    EXPECT_EQ(MonitorResolutionText(QGuiApplication::screens()),
              "[B]Monitor 1:[/B]\nDPI: 96\nTop: 0, Left: 0, Width: 1920, Height: 1080\n"
              "\n"
              "[B]Monitor 2:[/B]\nDPI: 144\nTop: 100, Left: 1920, Width: 1920, Height: 1080");
}

TEST(SettingsSystemMonitors, TwoScreenPlatformShowsBothMonitors) {
    if (!qEnvironmentVariableIsEmpty("KESTRELON_TWO_SCREENS")) GTEST_SKIP();
    const QString config = QDir(kestrelon::test::TestHome()).filePath("two-screens.json");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"screens": [
        {"name": "DP-1", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96},
        {"name": "HDMI-1", "x": 1920, "y": 100, "width": 1920, "height": 1080, "logicalDpi": 144, "logicalBaseDpi": 96}
    ]})");
    file.close();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KESTRELON_TWO_SCREENS", "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=SettingsSystemMonitors.TwoScreensGiveTwoNumberedBlocks", "-platform",
                 "offscreen:configfile=" + config});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(SettingsSystemMonitors, OneScreenGivesOneBlockWithoutTrailingLineBreak) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect g = screen->geometry();
    EXPECT_EQ(MonitorResolutionText({screen}),
              QString("[B]Monitor 1:[/B]\nDPI: %1\nTop: %2, Left: %3, Width: %4, Height: %5")
                  .arg(qRound(screen->logicalDotsPerInch()))
                  .arg(g.top())
                  .arg(g.left())
                  .arg(g.width())
                  .arg(g.height()));
}
