/*
 * Tests the system settings page and the helpers it uses to build its texts: the per-locale format
 * list, whole-mebibyte memory text and monitor descriptions. Helper tests call those functions
 * directly. Page tests build a TFrameSettingsSystem either on its own or inside PlacedPage, a
 * window registered as the main form, so that window-size and shortcut behaviour has a top-level
 * window to act on. The two tests that need a particular screen layout write an offscreen-platform
 * screen config to a JSON file and run one named test of this executable again in a child process
 * with an environment variable set. That child-only test skips unless the variable is present, and
 * its parent skips when it is. Several tests change process-wide state (alert display time, LANG,
 * default locale, skin settings) and set it back before they end.
 */
#include "ui/FvFrameSettingsSystem.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>

#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/core/ComputerInfo.h"
#include "platform/core/Launcher.h"
#include "platform/core/SettingChangeNotifier.h"
#include "platform/widgets/AlertWindow.h"
#include "platform/widgets/FormattedLabel.h"
#include "platform/widgets/LayoutControl.h"
#include "platform/widgets/MainForm.h"
#include "services/AlertWindowHelpers.h"
#include "services/DMSystem.h"
#include "support/QStringPrinter.h"
#include "support/Screenshot.h"
#include "support/TestSupport.h"
#include "ui/FvDMSkinController.h"
#include "ui/FvFormMain.h"

using namespace kestrelon;

namespace {

// The list starts with one entry. Every locale test below expects the currency line at index 0, so
// ListFormatSettings must replace this entry, not append after it.
QStringList FormatList(const char* locale, const QStringList& arguments) {
    QStringList list{"left over"};
    ListFormatSettings(list, QLocale(locale), arguments);
    return list;
}

}  // namespace

// Only the indexes listed in rows are compared; 7 to 11 and 13 are not checked. Index 20 is the
// empty line between the locale entries and the Exe entry. The short date format comes from
// QLocale itself, so the test does not depend on a format string written out here.
TEST(SettingsSystemFormatList, FollowsTheLocaleEntryByEntry) {
    const QStringList us = FormatList("en_US", {"/opt/kestrelon/kestrelon"});
    const QStringList de = FormatList("de_DE", {"/opt/kestrelon/kestrelon"});
    // Sizes are asserted first so that the row lookups below can never index past the end of
    // either list.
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
    // Values are written bare: not one entry carries a double quote.
    EXPECT_FALSE(us.join('\n').contains('"'));
}

// With only the executable path, neither argument entry appears. With two arguments, three lines
// follow index 21: the count, the arguments joined by one space with their outer whitespace
// trimmed (" -settings-folder" and "/srv/scale " become "-settings-folder /srv/scale"), and an
// empty line, giving 22 + 3 = 25.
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

// Bytes are divided into mebibytes and rounded to the nearest whole one. 1 MiB + 600 KiB is about
// 1.59 MiB and shows "2 MB". 1 MiB + 400 KiB is about 1.39 MiB and shows "1 MB". 16 GiB is 16384
// MiB.
TEST(SettingsSystemMemory, ShowsWholeMebibytes) {
    EXPECT_EQ(MegabytesText(0), "0 MB");
    EXPECT_EQ(MegabytesText(16ull * 1024 * 1024 * 1024), "16384 MB");
    EXPECT_EQ(MegabytesText(1024 * 1024 + 600 * 1024), "2 MB");
    EXPECT_EQ(MegabytesText(1024 * 1024 + 400 * 1024), "1 MB");
}

// KESTRELON_E2E: the screen tests run this executable again in a child process with a screen of its own.

// Run in a child process whose offscreen platform has two screens (see the next test).
TEST(SettingsSystemMonitors, TwoScreensGiveTwoNumberedBlocks) {
    // The expected text mirrors the JSON written by the parent test. The second block shows
    // logicalDpi 144, Top from y = 100 and Left from x = 1920. A blank line separates the blocks,
    // and the text has no trailing line break.
    if (qEnvironmentVariableIsEmpty("KESTRELON_TWO_SCREENS")) GTEST_SKIP() << "runs inside the two-screen test";
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    EXPECT_EQ(MonitorResolutionText(QGuiApplication::screens()),
              "[B]Monitor 1:[/B]\nDPI: 96\nTop: 0, Left: 0, Width: 1920, Height: 1080\n"
              "\n"
              "[B]Monitor 2:[/B]\nDPI: 144\nTop: 100, Left: 1920, Width: 1920, Height: 1080");
}

// In the child this half skips, so the child does not start yet another child. The platform
// argument points the offscreen plugin at the config file. On failure the child's output is
// printed.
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
    const kestrelon::test::ChildRun run =
        kestrelon::test::RunTestInChild("SettingsSystemMonitors.TwoScreensGiveTwoNumberedBlocks",
                                        {{"KESTRELON_TWO_SCREENS", "1"}}, "offscreen:configfile=" + config);
    EXPECT_TRUE(run.Passed()) << run.output.toStdString();
}

// Builds the expected single block from the primary screen's own values. DPI is rounded with
// qRound, and nothing follows the Height value.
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

namespace {

// A stand-in main window holding the page, as the program places it.
struct PlacedPage {
    // main is declared before page, so it is built first and destroyed last. Destroying page first
    // takes it out of main's children, so main's destructor never deletes it a second time.
    // SetMainForm makes main the window that the page's window-size buttons resize, and the
    // destructor clears that registration.
    PlacedPage() : page(&main) {
        platform::SetMainForm(&main);
        auto* box = new QVBoxLayout(&main);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(&page);
        // A fixed starting geometry away from the screen edge, so size and position checks start
        // from known values.
        main.setGeometry(40, 30, 1100, 900);
        main.show();
        // Waits until the window is exposed, so visibility and frame-geometry checks see a real
        // mapped window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&main));
    }
    ~PlacedPage() { platform::SetMainForm(nullptr); }
    QWidget main;
    TFrameSettingsSystem page;
};

// Sorted, so the comparison does not depend on the order in which the layout reports hidden items.
QStringList HiddenNames(const platform::LayoutControl& layout) {
    QStringList names;
    for (const platform::LayoutElement* element : layout.HiddenItems()) names << element->Name();
    names.sort();
    return names;
}

}  // namespace

// Each label is compared with a value the test fetches itself, from ComputerInfo, QSysInfo, the
// screen list or the DMSystem module. The serial-port label still shows its in-progress text right
// after construction, because detection runs later on Timer2 (see the serial-port test). Memory
// load must lie in 1 to 100, and Timer1 must be running with a 30-second interval.
TEST(SettingsSystemPage, ShowsTheFactsOfThisMachine) {
    TFrameSettingsSystem page;
    const platform::ComputerInfo info;
    EXPECT_EQ(page.objectName(), "FrameSettingsSystem");
    EXPECT_EQ(page.dxFormattedLabelOSName->Caption(), "[URL]" + info.OperatingSystemName() + "[/URL]");
    EXPECT_EQ(page.dxFormattedLabelOSVersion->Caption(), "[URL]" + info.OperatingSystemVersion() + "[/URL]");
    EXPECT_TRUE(page.dxFormattedLabelOSVersion->PlainText().contains(QSysInfo::kernelVersion()));
    EXPECT_EQ(page.LabelMeasurementSystem->text(), page.DMSystem->GetDefaultMeasurementSystemName());
    EXPECT_EQ(page.LabelProcessor->text(), info.ProcessorName());
    EXPECT_EQ(page.LabelSystemType->text(), QString(sizeof(void*) == 8 ? "64-bit" : "32-bit") + " Operating System");
    EXPECT_EQ(page.LabelPenAndTouch->text(), GetMaximumTouches() > 0 ? "Yes" : "No");
    EXPECT_EQ(page.LabelSerialPorts->text(), "Port detection in progress...");
    EXPECT_EQ(page.LabelMonitors->text(), QString::number(QGuiApplication::screens().size()));
    EXPECT_EQ(page.dxFormattedLabelMonitorResolution->Caption(), MonitorResolutionText(QGuiApplication::screens()));
    EXPECT_EQ(page.LabelComputerName->text(), QSysInfo::machineHostName());
    EXPECT_EQ(page.LabelUserName->text(), info.UserName());
    EXPECT_EQ(page.LabelOwner->text(), info.RegisteredOwner());
    EXPECT_EQ(page.LabelCompany->text(), "");
    EXPECT_EQ(page.LabelIPAddress->text(), info.IPAddress());
    const platform::MemoryStatus memory = info.Memory();
    ASSERT_GT(memory.TotalPhysical, 0u);
    EXPECT_EQ(page.LabelMemoryTotal->text(), MegabytesText(memory.TotalPhysical));
    EXPECT_TRUE(page.LabelMemoryFree->text().endsWith(" MB"));
    EXPECT_GE(page.cxProgressBarMemoryLoad->value(), 1);
    EXPECT_LE(page.cxProgressBarMemoryLoad->value(), 100);
    EXPECT_EQ(page.Timer1.Interval(), 30000);
    EXPECT_TRUE(page.Timer1.Enabled());
}

// With skins off, the skin and palette items are hidden, and so are the window and format-settings
// groups and the format memo item.
TEST(SettingsSystemPage, WithoutSkinsSkinAndPaletteAreHidden) {
    TFrameSettingsSystem page;
    EXPECT_EQ(page.LabelSkinned->text(), "No");
    EXPECT_EQ(HiddenNames(*page.dxLayoutControl1),
              QStringList({"dxLayoutGroupFormatSettings", "dxLayoutGroupWindow", "dxLayoutItemMemoFormatSettings",
                           "dxLayoutItemPalette", "dxLayoutItemSkin"}));
}

// The dispatcher routes key presses on main to the page's ActionList1, which carries Ctrl+Alt+D.
// The first press checks ActionViewResolutionButtons and shows both extra groups and all five size
// buttons. It also shows the formatted label, not the memo, with the same text. The second press
// unchecks the action and hides everything again; the pre-assert makes sure the groups started
// hidden.
TEST(SettingsSystemPage, CtrlAltDShowsTheWindowGroupsAndFormatSettingsAndHidesThemAgain) {
    PlacedPage placed;
    TFrameSettingsSystem& page = placed.page;
    platform::ShortcutDispatcher shortcuts;
    shortcuts.SetActionLists({page.ActionList1});
    shortcuts.Attach(&placed.main);
    ASSERT_TRUE(page.GroupExtra()->Hidden());

    QTest::keyClick(&placed.main, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(page.ActionViewResolutionButtons->Checked());
    EXPECT_FALSE(page.GroupExtra()->Hidden());
    EXPECT_FALSE(page.GroupFormatSettings()->Hidden());
    for (QPushButton* button : page.ButtonsWindowSize) EXPECT_TRUE(button->isVisible()) << button->text().toStdString();
    QStringList captions;
    for (QPushButton* button : page.ButtonsWindowSize) captions << button->text();
    EXPECT_EQ(captions, QStringList({"512x384", "1024x768", "1280x1024", "1366x768", "1920x1080"}));
    EXPECT_TRUE(page.dxFormattedLabelFormatSettings->isVisible());
    EXPECT_FALSE(page.cxMemoFormatSettings->isVisible());
    EXPECT_EQ(page.dxFormattedLabelFormatSettings->Caption(), page.cxMemoFormatSettings->toPlainText());

    QTest::keyClick(&placed.main, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(page.ActionViewResolutionButtons->Checked());
    EXPECT_TRUE(page.GroupExtra()->Hidden());
    EXPECT_TRUE(page.GroupFormatSettings()->Hidden());
    EXPECT_FALSE(page.ButtonsWindowSize[0]->isVisible());
}

// Button 1 is the 1024x768 one, and it sets main's frame size, decorations included. Running the
// action afterwards lets the texts describe that size. The label lists outer size, then client
// size. Right and Bottom are left + width and top + height, and Border is half the width
// difference between frame and client: for example, 1024 outer and 1016 inner give 4.
TEST(SettingsSystemPage, WindowTextsDescribeTheMainWindow) {
    PlacedPage placed;
    TFrameSettingsSystem& page = placed.page;
    page.ButtonsWindowSize[1]->click();
    EXPECT_EQ(placed.main.frameGeometry().size(), QSize(1024, 768));
    page.ActionViewResolutionButtons->Execute();
    const QRect outer = placed.main.frameGeometry();
    EXPECT_EQ(page.LabelWindowSize->text(), QString("%1 x %2, %3 x %4")
                                                .arg(outer.width())
                                                .arg(outer.height())
                                                .arg(placed.main.width())
                                                .arg(placed.main.height()));
    QScreen* screen = placed.main.screen();
    EXPECT_EQ(page.dxFormattedLabelWindowPosition->Caption(),
              QString("[B]Monitor 1:[/B]\nName: %1\nTop: %2, Left: %3, Right: %4, Bottom: %5\nBorder: %6")
                  .arg(screen->name())
                  .arg(outer.top())
                  .arg(outer.left())
                  .arg(outer.left() + outer.width())
                  .arg(outer.top() + outer.height())
                  .arg((outer.width() - placed.main.width()) / 2));
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(page.LabelWorkArea->text(), QString("%1 x %2").arg(work.width()).arg(work.height()));
}

// Existing alerts are closed first, so the count below comes only from this page. The display time
// is raised so the alert is still open when it is counted, then set to 2000 before closing
// everything. Timer2 fires once after 2000 ms and then stays disabled. The result text is one of
// two forms, and exactly one "Detecting serial ports" message with image index 1 and no caption
// must have appeared.
TEST(SettingsSystemPage, DetectsTheSerialPortsOnceAboutTwoSecondsAfterCreationWithAnAlert) {
    platform::AlertWindowManager& alerts = DMAlertWindowHelpers().dxAlertWindowManager1;
    const auto closeAll = [&alerts] {
        // Walks downward, so indexes still to be visited stay valid if closing removes items. The
        // wait then makes sure the list really empties.
        for (int i = alerts.Count() - 1; i >= 0; --i) alerts.Items(i)->close();
        test::WaitUntil([&alerts] { return alerts.Count() == 0; });
    };
    closeAll();
    alerts.SetDisplayTime(600000);  // the alert stays open until it is counted
    TFrameSettingsSystem page;
    EXPECT_EQ(page.Timer2.Interval(), 2000);
    ASSERT_TRUE(test::WaitUntil([&] { return page.LabelSerialPorts->text() != "Port detection in progress..."; },
                                std::chrono::seconds(30)));
    EXPECT_FALSE(page.Timer2.Enabled());
    const QString ports = page.LabelSerialPorts->text();
    EXPECT_TRUE(ports == "No serial ports were detected" || ports.startsWith("COM")) << ports.toStdString();
    int shown = 0;
    for (int i = 0; i < alerts.Count(); ++i) {
        for (const platform::AlertMessage& message : alerts.Items(i)->Messages()) {
            if (message.Text == "Detecting serial ports") {
                ++shown;
                EXPECT_EQ(message.Caption, "");
                EXPECT_EQ(message.ImageIndex, 1);
            }
        }
    }
    EXPECT_EQ(shown, 1);
    alerts.SetDisplayTime(2000);
    closeAll();
}

// Starts from an en_US LANG and default locale, then switches LANG to de_DE and broadcasts a
// settings change under both spellings of "Intl". The memo must be rebuilt with German month
// names, and the label must get the German decimal separator. The measurement-system label must
// still match DMSystem. LANG is put back, and the default locale is set to C.
TEST(SettingsSystemPage, RegionalSettingsChangeRebuildsTheFormatList) {
    const QByteArray lang = qgetenv("LANG");
    qputenv("LANG", "en_US.UTF-8");
    QLocale::setDefault(QLocale("en_US"));
    TFrameSettingsSystem page;
    EXPECT_TRUE(page.cxMemoFormatSettings->toPlainText().contains("[b]LongMonthNames[/b]: January,"));

    qputenv("LANG", "de_DE.UTF-8");
    platform::SettingChangeNotifier::Broadcast(0, "Intl");
    platform::SettingChangeNotifier::Broadcast(0, "intl");
    EXPECT_TRUE(test::WaitUntil([&] { return page.cxMemoFormatSettings->toPlainText().contains("Januar,"); }));
    EXPECT_TRUE(page.dxFormattedLabelFormatSettings->Caption().contains("[b]DecimalSeparator[/b]: ,"));
    EXPECT_EQ(page.LabelMeasurementSystem->text(), page.DMSystem->GetDefaultMeasurementSystemName());
    qputenv("LANG", lang);
    QLocale::setDefault(QLocale::c());
}

// Two button clicks and one hyperlink click on the OS name text must give exactly three recorded
// launches. The test also pins the button captions, the 200 x 41 button size and the five entries
// of the Display Properties drop-down menu.
TEST(SettingsSystemPage, SystemButtonsAndTheOperatingSystemLinksRunTheSystemTools) {
    TFrameSettingsSystem page;
    platform::ScopedLaunchRecorder launches;
    page.cxButtonDateTime->click();
    page.cxButtonDisplayProperties->click();
    emit page.dxFormattedLabelOSName->HyperlinkClick(page.dxFormattedLabelOSName->PlainText());
    ASSERT_EQ(launches.Launches().size(), 3u);
    EXPECT_EQ(page.cxButtonDateTime->text(), "Date and Time");
    EXPECT_EQ(page.cxButtonODBCAdmin->text(), "ODBC &Data Sources");
    EXPECT_EQ(page.cxButtonDateTime->size(), QSize(200, 41));
    QStringList menu;
    for (QAction* action : page.cxButtonDisplayProperties->menu()->actions()) menu << action->text();
    EXPECT_EQ(menu, QStringList({"Themes", "Desktop", "Screen Saver", "Appearance", "Settings"}));
}

// The first window is scoped, so it and its main-form registration are gone before the second
// PlacedPage registers its own. By default the system buttons and computer name are shown inside
// the window and the format label is not. After the action the format label is shown and lists
// DecimalSeparator.
TEST(SettingsSystemPage, ScreenshotsShowTheSystemButtonsAndTheExtraGroupsOnlyWhenAsked) {
    const auto systemButtons = [](TFrameSettingsSystem& page) {
        return std::vector<QWidget*>{page.cxButtonDateTime,  page.cxButtonDeviceManager, page.cxButtonDisplayProperties,
                                     page.cxButtonODBCAdmin, page.cxButtonPrinters,      page.cxButtonRegionalSettings};
    };
    {
        PlacedPage placed;
        test::SaveScreenshot(&placed.main, "SettingsSystemPage", QSize(1000, 860));
        for (QWidget* button : systemButtons(placed.page))
            EXPECT_TRUE(test::ShownInside(&placed.main, button)) << button->objectName().toStdString();
        EXPECT_TRUE(test::ShownInside(&placed.main, placed.page.LabelComputerName));
        EXPECT_FALSE(placed.page.LabelComputerName->text().isEmpty());
        EXPECT_FALSE(placed.page.dxFormattedLabelFormatSettings->isVisibleTo(&placed.main));
    }
    PlacedPage placed;
    placed.page.ActionViewResolutionButtons->Execute();
    test::SaveScreenshot(&placed.main, "SettingsSystemPageExtraGroups", QSize(1000, 1500));
    EXPECT_TRUE(test::ShownInside(&placed.main, placed.page.dxFormattedLabelFormatSettings));
    EXPECT_TRUE(placed.page.dxFormattedLabelFormatSettings->PlainText().contains("DecimalSeparator"));
}

namespace {

// Labels and groups of the page given less height than they need.
QStringList Squeezed(const TFrameSettingsSystem& page) {
    // Only QLabel and QFrame widgets are measured. A visible one counts as squeezed when its
    // height is below its minimum size hint; it is reported as "name height < hint", for example
    // "LabelOwner 14 < 17".
    QStringList squeezed;
    for (const QWidget* widget : page.findChildren<QWidget*>()) {
        const bool measured = qobject_cast<const QLabel*>(widget) != nullptr || qobject_cast<const QFrame*>(widget);
        if (measured && widget->isVisible() && widget->height() < widget->minimumSizeHint().height())
            squeezed << QString("%1 %2 < %3")
                            .arg(widget->objectName())
                            .arg(widget->height())
                            .arg(widget->minimumSizeHint().height());
    }
    return squeezed;
}

}  // namespace

// Run in a child process whose offscreen screen has room for a 1000 x 1500 window (see the next test).
TEST(SettingsSystemPageOnATallScreen, AtA1000x1500WindowTheExtraGroupsKeepTheirSizeAndThePageScrolls) {
    // Sets up the program's look, skin module and 10-point font, so the sizes match the running
    // program. Only the system page's maker is given, so it is the only page built.
    if (qEnvironmentVariableIsEmpty("KESTRELON_TALL_SCREEN")) GTEST_SKIP() << "runs inside the tall-screen test";
    ApplyProjectLookAndFeel();
    TDMSkinController skins;
    // The program's font at 96 dpi.
    QFont program = QApplication::font();
    program.setPointSize(10);
    QApplication::setFont(program);
    TFormMainPageMakers makers;
    makers.FrameSettingsSystem = [](TFormMain& form) -> QWidget* { return new TFrameSettingsSystem(&form); };
    TFormMain main(nullptr, std::move(makers));
    main.show();
    // The page is created after the window is shown, so the test waits for the pointer before
    // showing the page through its action.
    ASSERT_TRUE(test::WaitUntil([&] { return main.FrameSettingsSystem != nullptr; }));
    main.ActionSettingsSystem.Execute();
    auto* page = qobject_cast<TFrameSettingsSystem*>(main.FrameSettingsSystem.data());
    ASSERT_NE(page, nullptr);
    // Ctrl+Alt+D, and the window made 1000 x 1500 before the page has laid the new groups out.
    page->ActionViewResolutionButtons->Execute();
    // The asserted image size confirms that the window really reached 1000 x 1500 on the 1600 x
    // 1600 screen.
    const QImage shot(test::SaveScreenshot(&main, "SettingsSystemPage-1000x1500-ExtraGroups", QSize(1000, 1500)));
    ASSERT_EQ(shot.size(), QSize(1000, 1500));
    // No label or frame may be shorter than its hint, and the page must reach at least its own
    // minimum size.
    EXPECT_TRUE(Squeezed(*page).isEmpty()) << Squeezed(*page).join(", ").toStdString();
    EXPECT_GE(page->height(), page->minimumSizeHint().height());
    EXPECT_GE(page->width(), page->minimumSizeHint().width());
    // Wider than the room beside the bar, the page scrolls sideways; its height fits the window.
    auto* area = qobject_cast<QScrollArea*>(main.PageStack->currentWidget());
    ASSERT_NE(area, nullptr);
    // The horizontal bar must appear exactly when the page is wider than the viewport, and no
    // vertical bar may appear.
    EXPECT_EQ(area->horizontalScrollBar()->isVisible(), page->width() > area->viewport()->width());
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
    EXPECT_TRUE(test::ShownInside(&main, page->dxFormattedLabelFormatSettings));
}

// Parent half: the 1600 x 1600 offscreen screen leaves room for the 1000 x 1500 window the child
// test needs.
TEST(SettingsSystemPageOnATallScreen, RunsOnAScreenWithRoomFor1000x1500) {
    if (!qEnvironmentVariableIsEmpty("KESTRELON_TALL_SCREEN")) GTEST_SKIP();
    const QString config = QDir(test::TestHome()).filePath("tall-screen.json");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"screens": [{"name": "DP-1", "x": 0, "y": 0, "width": 1600, "height": 1600,
                   "logicalDpi": 96, "logicalBaseDpi": 96}]})");
    file.close();
    const test::ChildRun run = test::RunTestInChild(
        "SettingsSystemPageOnATallScreen.AtA1000x1500WindowTheExtraGroupsKeepTheirSizeAndThePageScrolls",
        {{"KESTRELON_TALL_SCREEN", "1"}}, "offscreen:configfile=" + config);
    EXPECT_TRUE(run.Passed()) << run.output.toStdString();
}

// Turns skins on with the non-native style. registered() looks for a client entry whose Action is
// the given one.
TEST(SettingsSystemPage, FollowsTheSkinModuleAndLeavesItsClientListAtDestruction) {
    TDMSkinController skins;
    skins.dxSkinController1.SetNativeStyle(false);
    skins.dxSkinController1.SetUseSkins(true);
    const auto registered = [&skins](const platform::Action* action) {
        return std::any_of(skins.Clients().begin(), skins.Clients().end(),
                           [action](const TSkinClient& client) { return client.Action == action; });
    };
    platform::Action* client = nullptr;
    {
        TFrameSettingsSystem page;
        client = page.ActionSkinForm;
        // While the page exists, its ActionSkinForm is a client, and the skin labels and layout
        // items follow the controller.
        EXPECT_TRUE(registered(client));
        ASSERT_TRUE(skins.GetUseSkins());
        EXPECT_EQ(page.LabelSkinned->text(), "Yes");
        EXPECT_EQ(page.LabelSkin->text(), skins.GetSkinName());
        EXPECT_EQ(page.LabelPalette->text(), skins.GetSkinPaletteName());
        EXPECT_FALSE(page.dxLayoutControl1->Find("dxLayoutItemSkin")->Hidden());
        EXPECT_FALSE(page.dxLayoutControl1->Find("dxLayoutItemPalette")->Hidden());

        // Turning skins off and calling the controller's skin-form handler must update the page at
        // once, to "No" with both items hidden.
        skins.dxSkinController1.SetUseSkins(false);
        skins.dxSkinController1SkinForm(nullptr);
        EXPECT_EQ(page.LabelSkinned->text(), "No");
        EXPECT_TRUE(page.dxLayoutControl1->Find("dxLayoutItemSkin")->Hidden());
        EXPECT_TRUE(page.dxLayoutControl1->Find("dxLayoutItemPalette")->Hidden());
    }
    // After the page is destroyed its action must be gone from the list. The pointer is only
    // compared here, never dereferenced.
    EXPECT_FALSE(registered(client));
}
