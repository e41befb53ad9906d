/*
 * Tests the main window's build, its navigation bar, the order of its first show, page switching,
 * print and key routing, exit, stored placement, skins and fonts. Most tests give the window fake
 * page makers that write into a PageRecord what was made and painted and how often the scale was
 * connected, disconnected or printed to. The MainWindow fixture clears the registry and the
 * placement and skin files, then makes the skin controller before any window; Show makes the
 * window and waits for its FirstShowFinished signal. Later groups make the program's real pages,
 * and one test starts this same binary once per screen size with an offscreen platform.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "platform/core/DialogService.h"
#include "platform/core/IniFile.h"
#include "platform/core/Registry.h"
#include "platform/widgets/AlertWindow.h"
#include "platform/widgets/SkinController.h"
#include "platform/widgets/SkinRegistry.h"
#include "scale/device/DMScaleAP.h"
#include "scale/device/ManualWeight.h"
#include "services/DMSystem.h"
#include "services/FvDMAppSettings.h"
#include "services/HelpTopics.h"
#include "support/Screenshot.h"
#include "support/TestSupport.h"
#include "tests/ui/SettingsScaleTestSupport.h"
#include "ui/FvDMSkinController.h"
#include "ui/FvFormMain.h"
#include "ui/FvFormSkinGallery.h"
#include "ui/FvFrameAbout.h"
#include "ui/FvFrameLayoutMain.h"
#include "ui/FvFrameSettingsFolders.h"
#include "ui/FvFrameSettingsScaleAP.h"
#include "ui/FvFrameSettingsSystem.h"

using namespace kestrelon;
using platform::DialogButton;
using test::WaitUntil;

namespace {

// The longest wait for a skin change or for the pages to be made.
constexpr auto kLimit = std::chrono::seconds(30);

// What the window did to its pages, in order.
struct PageRecord {
    // The pages in the order they were made, and "painted <page>" at a page's first paint.
    QStringList made;
    // Counts of the calls made through the weighing screen's hooks and actions.
    int connects = 0;
    int disconnects = 0;
    int prints = 0;
    int printAndResets = 0;
    // Runs of the F5 action that only the fake weighing screen holds.
    int pageShortcut = 0;
};

// A page with an action list of its own, as the real pages have.
class FakePage : public QWidget {
public:
    // The record is held by reference and must outlive the page, which is why the fixture destroys
    // the window first.
    FakePage(QWidget* owner, const QString& name, PageRecord& record) : QWidget(owner), record_(record) {
        setObjectName(name);
        actions = new platform::ActionList(QStringLiteral("ActionList1"), this);
    }
    platform::ActionList* actions;

protected:
    // Only the first paint is written down, so the record shows where in the first show the
    // weighing screen was painted.
    void paintEvent(QPaintEvent*) override {
        if (painted_) return;
        painted_ = true;
        record_.made << "painted " + objectName();
    }

private:
    PageRecord& record_;
    bool painted_ = false;
};

TFormMainPageMakers FakeMakers(PageRecord& record) {
    TFormMainPageMakers makers;
    // The weighing screen's maker adds three actions to its own list and hands the window connect
    // and disconnect hooks and pointers to its print actions, which stay valid as long as the page
    // holds its action list.
    makers.FrameLayoutMain = [&record](TFormMain& owner) -> QWidget* {
        auto* page = new FakePage(&owner, "FrameLayoutMain", record);
        record.made << page->objectName();
        platform::Action& print = page->actions->Add("ActionPrint");
        print.SetOnExecute([&record] { ++record.prints; });
        platform::Action& printAndReset = page->actions->Add("ActionPrintAndReset");
        // The same key as the window's own Print and Reset, to show which of the two takes it.
        printAndReset.SetShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P));
        printAndReset.SetOnExecute([&record] { ++record.printAndResets; });
        platform::Action& axle = page->actions->Add("ActionAxle");
        // A key that no action of the window holds, only this page.
        axle.SetShortcut(QKeySequence(Qt::Key_F5));
        axle.SetOnExecute([&record] { ++record.pageShortcut; });
        owner.WeighingScreen = {[&record] { ++record.connects; }, [&record] { ++record.disconnects; }, &print,
                                &printAndReset};
        return page;
    };
    // Yields a maker per page name; the names are string literals, so the captured pointer stays
    // valid.
    const auto simple = [&record](const char* name) {
        return [&record, name](TFormMain& owner) -> QWidget* {
            record.made << name;
            return new FakePage(&owner, name, record);
        };
    };
    makers.FrameAbout = simple("FrameAbout");
    makers.FrameSettingsFolders = simple("FrameSettingsFolders");
    makers.FrameSettingsScale = simple("FrameSettingsScale");
    makers.FrameSettingsSystem = simple("FrameSettingsSystem");
    return makers;
}

// Shows the window and waits for the end of its first show: every page made and the scale connected.
bool ShowToTheEnd(TFormMain& window) {
    // The spy is made before show, and the signal may already come during show; wait only counts a
    // later emission, hence the isEmpty check first.
    QSignalSpy finished(&window, &TFormMain::FirstShowFinished);
    window.show();
    return !finished.isEmpty() || finished.wait(30000);
}

QString PlacementFile() {
    return QDir(TDMSystem::GetSettingsFolder()).filePath("FormMain_settings.ini");
}

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry and both files are cleared so that no test's stored state reaches the next.
        ApplyProjectLookAndFeel();
        platform::Registry::Clear();
        QFile::remove(PlacementFile());
        QFile::remove(QDir(TDMSystem::GetSettingsFolder()).filePath("skin_controller.ini"));
        // The skin controller exists before any window, as a window shown later expects.
        skins = std::make_unique<TDMSkinController>();
    }
    void TearDown() override {
        // The window goes before the skin controller, and before the record, which as the last
        // member would otherwise be destroyed first while the fake pages still reference it.
        window.reset();
        skins.reset();
        QFile::remove(PlacementFile());
    }

    TFormMain& Show() {
        window = std::make_unique<TFormMain>(nullptr, FakeMakers(record));
        EXPECT_TRUE(ShowToTheEnd(*window));
        return *window;
    }

    // Looks up a page by object name anywhere below the window.
    QWidget* Page(const char* name) { return window->findChild<QWidget*>(name); }

    // Sends a key through the window's shortcut dispatch, the same path a key pressed in the
    // window takes; true when some action took it.
    bool Key(const QKeySequence& key) { return window->Shortcuts().Dispatch(key); }

    std::unique_ptr<TDMSkinController> skins;
    std::unique_ptr<TFormMain> window;
    PageRecord record;
};

}  // namespace

TEST_F(MainWindow, IsBuiltWithItsNamesCaptionAndNavigation) {
    TFormMain& main = Show();
    EXPECT_EQ(main.objectName(), "FormMain");
    EXPECT_EQ(main.windowTitle(), "Kestrelon 5.0");
    // The manual weight dialog (below the user interface) finds its help topic here.
    EXPECT_TRUE(HelpKeywordText(TManualWeight::kHelpKeyword).startsWith("Manual weight:"));
    EXPECT_EQ(main.dxNavBar1->objectName(), "dxNavBar1");
    EXPECT_FALSE(main.dxNavBar1->Expanded());
    // Collapsed, the bar is 54 pixels wide.
    EXPECT_EQ(main.dxNavBar1->width(), 54);
    ASSERT_EQ(main.dxNavBar1->GroupCount(), 2);
    EXPECT_EQ(main.dxNavBar1->GroupName(0), "dxNavBar1GroupHome");
    EXPECT_EQ(main.dxNavBar1->GroupName(1), "dxNavBar1GroupSettings");
    QStringList home, settings;
    // The captions come from each link's action, not from the bar.
    for (int l = 0; l < main.dxNavBar1->LinkCount(0); ++l) home << main.dxNavBar1->LinkAction(0, l)->Caption();
    for (int l = 0; l < main.dxNavBar1->LinkCount(1); ++l) settings << main.dxNavBar1->LinkAction(1, l)->Caption();
    EXPECT_EQ(home, QStringList({"Home", "Appearance", "Print", "Print and Reset", "Exit"}));
    EXPECT_EQ(settings, QStringList({"Home", "Scale", "System", "Folders", "About", "Exit"}));
    EXPECT_EQ(main.dxNavBar1->LinkImageIndex(1, 1), 79);
    EXPECT_EQ(main.dxNavBar1->LinkImageIndex(0, 3), 69);
    for (const platform::ImageList* list : {&main.cxImageListColor, &main.cxImageListWhite, &main.cxImageListBlack}) {
        EXPECT_EQ(list->Count(), 80);
        EXPECT_EQ(list->Size(), QSize(24, 24));
        EXPECT_FALSE(list->Image(2).isNull());
    }

    // The toggle expands the bar to at least 150, room for "Print and Reset" at the window's font, and back.
    QTest::mouseClick(main.dxNavBar1, Qt::LeftButton, {}, main.dxNavBar1->ToggleRect().center());
    EXPECT_TRUE(main.dxNavBar1->Expanded());
    EXPECT_GE(main.dxNavBar1->width(), 150);
    // The widest caption, measured in the bar's item font, fits its link.
    EXPECT_LE(QFontMetrics(main.dxNavBar1->ItemFont()).horizontalAdvance("Print and Reset"),
              main.dxNavBar1->LinkCaptionRect(0, 3).width());
    QTest::mouseClick(main.dxNavBar1, Qt::LeftButton, {}, main.dxNavBar1->ToggleRect().center());
    EXPECT_EQ(main.dxNavBar1->width(), 54);
}

TEST_F(MainWindow, FirstShowPaintsTheWeighingScreenThenMakesTheOtherPagesInOrderAndConnectsTheScale) {
    TFormMain& main = Show();
    // The weighing screen is made and painted before the other pages are made, in this order.
    EXPECT_EQ(record.made, QStringList({"FrameLayoutMain", "painted FrameLayoutMain", "FrameAbout",
                                        "FrameSettingsFolders", "FrameSettingsScale", "FrameSettingsSystem"}));
    EXPECT_EQ(main.ShownPage(), main.FrameLayoutMain);
    EXPECT_TRUE(main.FrameLayoutMain->isVisible());
    EXPECT_EQ(record.connects, 1);
    EXPECT_EQ(record.disconnects, 0);

    // Home again connects again, also when the weighing screen is shown already.
    main.ActionHome.Execute();
    EXPECT_EQ(record.connects, 2);
}

TEST_F(MainWindow, ASwitchOrAKeyBeforeTheWeighingScreenIsPaintedFindsEveryPageMade) {
    // Another page asked for at once: the first show ends first (pages made, scale connected), then the switch.
    window = std::make_unique<TFormMain>(nullptr, FakeMakers(record));
    window->show();
    // Right after show only the weighing screen has been made.
    ASSERT_EQ(record.made, QStringList({"FrameLayoutMain"}));
    // The switch first ends the first show: the four pages are made and the scale connected, then
    // the settings page disconnects it.
    window->ActionSettingsScale.Execute();
    EXPECT_EQ(record.made, QStringList({"FrameLayoutMain", "FrameAbout", "FrameSettingsFolders", "FrameSettingsScale",
                                        "FrameSettingsSystem"}));
    EXPECT_EQ(window->ShownPage(), Page("FrameSettingsScale"));
    EXPECT_EQ(record.connects, 1);
    EXPECT_EQ(record.disconnects, 1);

    // A key at once reaches the weighing screen's own actions, which the window's lists hold only from the end.
    window.reset();
    record = {};
    window = std::make_unique<TFormMain>(nullptr, FakeMakers(record));
    window->show();
    // F5 reaches the page's own action although the first show had not ended; the key ends it,
    // making the other four pages and connecting once.
    EXPECT_TRUE(Key(QKeySequence(Qt::Key_F5)));
    EXPECT_EQ(record.pageShortcut, 1);
    EXPECT_EQ(record.made.size(), 5);
    EXPECT_EQ(record.connects, 1);
}

TEST_F(MainWindow, AWindowThatIsNeverPaintedStillMakesItsPagesAndConnectsTheScale) {
    // A weighing screen that takes no paint, as on a desktop that never exposes the window.
    TFormMainPageMakers makers = FakeMakers(record);
    // The wrapped maker keeps the fake's record and actions, and with updates off the page gets no
    // paint event, so the first show must end without one.
    makers.FrameLayoutMain = [make = makers.FrameLayoutMain](TFormMain& owner) {
        QWidget* page = make(owner);
        page->setUpdatesEnabled(false);
        return page;
    };
    window = std::make_unique<TFormMain>(nullptr, std::move(makers));
    EXPECT_TRUE(ShowToTheEnd(*window));
    EXPECT_EQ(record.made, QStringList({"FrameLayoutMain", "FrameAbout", "FrameSettingsFolders", "FrameSettingsScale",
                                        "FrameSettingsSystem"}));
    EXPECT_EQ(record.connects, 1);
}

TEST_F(MainWindow, SettingsPagesDisconnectFirstAndOnlyHomeConnects) {
    TFormMain& main = Show();
    struct Case {
        platform::Action* action;
        const char* page;
        int group;
    } cases[] = {
        {&main.ActionSettings, "FrameAbout", 1},
        {&main.ActionSettingsScale, "FrameSettingsScale", 1},
        {&main.ActionSettingsSystem, "FrameSettingsSystem", 1},
        {&main.ActionSettingsFolders, "FrameSettingsFolders", 1},
        {&main.ActionAbout, "FrameAbout", 1},
        {&main.ActionHome, "FrameLayoutMain", 0},
    };
    int disconnects = 0;
    for (const Case& c : cases) {
        c.action->Execute();
        // Each settings page disconnects once; Home connects instead, taking connects from 1 to 2
        // at the end of the table.
        if (c.action != &main.ActionHome) ++disconnects;
        EXPECT_EQ(main.ShownPage(), Page(c.page)) << c.page;
        EXPECT_EQ(record.disconnects, disconnects) << c.page;
        EXPECT_EQ(main.dxNavBar1->ActiveGroupIndex(), c.group) << c.page;
        // Every page stays inside the window; only the chosen one is visible.
        int visiblePages = 0;
        // The weighing screen stays in this list as the other pages do, so even while shown it
        // must be the only visible page.
        for (const char* name :
             {"FrameLayoutMain", "FrameAbout", "FrameSettingsFolders", "FrameSettingsScale", "FrameSettingsSystem"}) {
            QWidget* page = Page(name);
            ASSERT_NE(page, nullptr) << name;
            EXPECT_EQ(page->window(), &main) << name;
            if (page->isVisible()) ++visiblePages;
            EXPECT_EQ(page->isVisible(), page == main.ShownPage()) << name;
        }
        EXPECT_EQ(visiblePages, 1) << c.page;
    }
    // One connect from the first show and one from Home.
    EXPECT_EQ(record.connects, 2);

    // The group headers run Home and Settings.
    QTest::mouseClick(main.dxNavBar1, Qt::LeftButton, {}, main.dxNavBar1->GroupRect(1).center());
    EXPECT_EQ(main.ShownPage(), main.FrameAbout);
    QTest::mouseClick(main.dxNavBar1, Qt::LeftButton, {}, main.dxNavBar1->GroupRect(0).center());
    EXPECT_EQ(main.ShownPage(), main.FrameLayoutMain);
    // Home through its header connects a third time.
    EXPECT_EQ(record.connects, 3);
}

TEST_F(MainWindow, PrintReachesTheWeighingScreenOnlyWhileItIsShown) {
    TFormMain& main = Show();
    main.ActionPrint.Execute();
    // While the weighing screen is shown, the window's Print and Reset reaches the page's action,
    // so each count rises to 1.
    EXPECT_TRUE(Key(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P)));
    EXPECT_EQ(record.prints, 1);
    EXPECT_EQ(record.printAndResets, 1);

    main.ActionSettingsScale.Execute();
    main.ActionPrint.Execute();
    main.ActionPrintAndReset.Execute();
    // The window's own action takes the key and does nothing; the page's action of the same key is not asked.
    EXPECT_TRUE(Key(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P)));
    EXPECT_EQ(record.prints, 1);
    EXPECT_EQ(record.printAndResets, 1);
    // Back Home, then away again, to make the weighing screen hidden once more.
    QTest::mouseClick(main.dxNavBar1, Qt::LeftButton, {}, main.dxNavBar1->GroupRect(0).center());
    main.ActionSettingsScale.Execute();
    // The Home group is opened without showing its page, so the Print link, third in that group,
    // is clicked while the weighing screen stays hidden.
    main.dxNavBar1->SetActiveGroupIndex(0);
    QTest::mouseClick(main.dxNavBar1, Qt::LeftButton, {}, main.dxNavBar1->LinkRect(0, 2).center());
    EXPECT_EQ(record.prints, 1);

    // A hidden page's own shortcuts still act.
    EXPECT_TRUE(Key(QKeySequence(Qt::Key_F5)));
    EXPECT_EQ(record.pageShortcut, 1);
    // The key comes through the window as the user presses it.
    QTest::keyClick(&main, Qt::Key_F5);
    EXPECT_EQ(record.pageShortcut, 2);
}

TEST_F(MainWindow, NoAtTheExitQuestionKeepsTheWindowAndStoresNothing) {
    TFormMain& main = Show();
    // Every question in this scope is answered No.
    platform::ScopedDialogAnswerer no(DialogButton::No);
    // A refused close returns false and leaves the window shown.
    EXPECT_FALSE(main.close());
    EXPECT_TRUE(main.isVisible());
    ASSERT_EQ(no.Dialogs().size(), 1u);
    EXPECT_EQ(no.Dialogs()[0].Text, "Are you sure you want to exit?");
    EXPECT_EQ(no.Dialogs()[0].Type, platform::DialogType::Confirmation);
    // Nothing is stored when the user refuses.
    EXPECT_FALSE(QFile::exists(PlacementFile()));
    EXPECT_FALSE(main.ClosedByUser());
}

TEST_F(MainWindow, YesStoresThePlacementAndTheNextStartRestoresMinimisedAsNormal) {
    {
        TFormMain& main = Show();
        main.resize(700, 500);
        // Closed while minimised, so the placement file stores wsMinimized.
        main.showMinimized();
        platform::ScopedDialogAnswerer yes(DialogButton::Yes);
        EXPECT_TRUE(main.close());
        EXPECT_TRUE(main.ClosedByUser());
        // The app settings' WindowState reads 0 after this close.
        EXPECT_EQ(GetAppSettings().WindowState, 0);
        // The window is destroyed inside the block, so the file is read only after it has closed.
        window.reset();
    }
    platform::IniFile ini(PlacementFile());
    EXPECT_EQ(ini.ReadString("FormMain", "Width", ""), "700");
    EXPECT_EQ(ini.ReadString("FormMain", "Height", ""), "500");
    EXPECT_EQ(ini.ReadString("FormMain", "WindowState", ""), "wsMinimized");
    // The stored position is poScreenCenter.
    EXPECT_EQ(ini.ReadString("FormMain", "Position", ""), "poScreenCenter");

    // Empty makers make no pages; the new window takes its size from the file but starts
    // unminimised.
    TFormMain again(nullptr, TFormMainPageMakers{});
    EXPECT_FALSE(again.windowState() & Qt::WindowMinimized);
    EXPECT_EQ(again.size(), QSize(700, 500));
}

TEST_F(MainWindow, WithoutAPlacementFileTheWindowIs1024By768) {
    // No pages and no file: the default size and a normal state.
    TFormMain main(nullptr, TFormMainPageMakers{});
    EXPECT_EQ(main.size(), QSize(1024, 768));
    EXPECT_EQ(main.windowState(), Qt::WindowNoState);
}

TEST_F(MainWindow, StoredPlacesAndSizesAreFittedToTheScreenAndOnesThatFitAreKept) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* values;
        // A rect that fits the screen and must come back unchanged; empty where only fitting
        // inside the screen is checked.
        QRect kept;  // empty: anything inside the screen
    } cases[] = {
        {"Left=10\nTop=20\nWidth=400\nHeight=300", QRect(10, 20, 400, 300)},
        {"Left=0\nTop=0\nWidth=2147483647\nHeight=2147483647", {}},
        {"Left=2147483647\nTop=-2147483648\nWidth=1000000\nHeight=1000000", {}},
        {"Left=-5000\nTop=-5000\nWidth=300\nHeight=200", {}},
        {"Left=100000\nTop=100000\nWidth=300\nHeight=200", {}},
        {"Left=-400\nTop=50\nWidth=300\nHeight=200", {}},
        {"Left=50\nTop=-400\nWidth=300\nHeight=200", {}},
        {"Left=700\nTop=50\nWidth=300\nHeight=200", {}},
        {"Left=50\nTop=500\nWidth=300\nHeight=200", {}},
        // A monitor that is gone: the second of two side by side.
        {"Left=2200\nTop=100\nWidth=600\nHeight=400", {}},
        {"Width=-20\nHeight=0", {}},
    };
    for (const auto& c : cases) {
        QFile file(PlacementFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Each case rewrites the file from the start, so no value from an earlier case is left in
        // it.
        file.write(QByteArray("[FormMain]\nPosition=poScreenCenter\n") + c.values + "\n");
        file.close();
        window = std::make_unique<TFormMain>(nullptr, FakeMakers(record));
        // Checked before show and again with the frame after the window is exposed, as the frame
        // adds to the size.
        EXPECT_TRUE(available.contains(QRect(window->pos(), window->size()))) << c.values;
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get())) << c.values;
        EXPECT_TRUE(available.contains(window->frameGeometry())) << c.values;
        if (!c.kept.isEmpty()) {
            EXPECT_EQ(QRect(window->pos(), window->size()), c.kept)
                << c.values << ": a stored place that fits is not centred over";
        }
        // The window still paints after a fitted placement.
        EXPECT_FALSE(window->grab().isNull()) << c.values;
        window.reset();
    }
}

TEST_F(MainWindow, FullScreenRefusesToCloseWithTheAlertAndNoQuestion) {
    TFormMain& main = Show();
    // Full-screen mode is switched on through the System module's action.
    main.DMSystem->ActionViewFullScreen->SetChecked(true);
    platform::ScopedDialogAnswerer yes(DialogButton::Yes);
    EXPECT_FALSE(main.close());
    // The close request, the Exit action and Alt+F4 all meet the same refusal.
    main.ActionExit.Execute();
    EXPECT_TRUE(Key(QKeySequence(Qt::ALT | Qt::Key_F4)));
    EXPECT_TRUE(main.isVisible());
    // No exit question is asked while full screen, even with a Yes ready.
    EXPECT_TRUE(yes.Dialogs().empty());
    bool alerted = false;
    // The alert is looked for among all top-level windows, as it is one of its own.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* alert = qobject_cast<platform::AlertWindow*>(widget);
        if (alert == nullptr) continue;
        for (const platform::AlertMessage& message : alert->Messages())
            alerted = alerted || message.Text == "This application will not close when it is in Full Screen mode.";
    }
    EXPECT_TRUE(alerted);
    // A refused close stores no placement.
    EXPECT_FALSE(QFile::exists(PlacementFile()));
    main.DMSystem->ActionViewFullScreen->SetChecked(false);
}

TEST_F(MainWindow, NavigationIconsFollowTheSkinAtItsNotification) {
    TFormMain& main = Show();
    // WXICompact "Default": dark item text on a light bar.
    EXPECT_EQ(main.dxNavBar1->SmallImages(), &main.cxImageListBlack);
    // The icon list follows the skin's notification, not the call, hence the waits.
    skins->ApplySkinPalette("Darkness");
    ASSERT_TRUE(WaitUntil([&] { return main.dxNavBar1->SmallImages() == &main.cxImageListWhite; }, kLimit));
    // Checked and then executed, so the switch to the native style runs as from the menu.
    skins->ActionNativeStyle.SetChecked(true);
    skins->ActionNativeStyle.Execute();
    ASSERT_TRUE(WaitUntil([&] { return main.dxNavBar1->SmallImages() == &main.cxImageListColor; }, kLimit));
    EXPECT_EQ(main.dxNavBar1->LargeImages(), &main.cxImageListColor);
}

TEST_F(MainWindow, NavigationBarFontsBothTakeTheWindowFontAfterAChange) {
    TFormMain& main = Show();
    QFont changed(QStringLiteral("Liberation Serif"));
    changed.setPointSize(17);
    ASSERT_NE(main.dxNavBar1->StyleFont(), changed);
    ASSERT_NE(main.dxNavBar1->ItemFont(), changed);
    main.setFont(changed);
    // The bar takes the new font only when ApplyNavBarFonts is called.
    main.ApplyNavBarFonts();
    EXPECT_EQ(main.dxNavBar1->StyleFont(), changed);
    EXPECT_EQ(main.dxNavBar1->ItemFont(), changed);
}

TEST_F(MainWindow, ScreenshotsWithTheBarCollapsedAndExpanded) {
    // The program's real pages, and no wait for the first show, so the weighing screen is the page
    // shown.
    window = std::make_unique<TFormMain>(nullptr);
    window->show();
    const platform::SkinDefinition& skin = *platform::SkinRegistry::Instance().Find("WXICompact");
    struct Shot {
        const char* name;
        bool expanded;
        const char* palette;
    } shots[] = {{"FormMain-collapsed", false, "Default"},
                 {"FormMain-expanded", true, "Default"},
                 {"FormMain-expanded-dark", true, "Darkness"}};
    for (const Shot& s : shots) {
        window->dxNavBar1->SetExpanded(s.expanded);
        skins->ApplySkinPalette(s.palette);
        const QImage shot(test::SaveScreenshot(window.get(), s.name, QSize(1024, 640)));
        if (s.expanded)
            EXPECT_GE(window->dxNavBar1->width(), 150) << s.name;
        else
            EXPECT_EQ(window->dxNavBar1->width(), 54) << s.name;
        EXPECT_TRUE(test::ShownInside(window.get(), window->ShownPage())) << s.name;
        EXPECT_EQ(window->ShownPage(), window->FrameLayoutMain.data()) << s.name;
        // The bar's bottom, below its links, is painted in the palette's navigation colour.
        EXPECT_EQ(test::PixelOf(shot, window.get(), window->dxNavBar1, QPoint(3, window->dxNavBar1->height() - 3)),
                  skin.FindPalette(s.palette)->NavBar)
            << s.name;
    }
}

TEST_F(MainWindow, ZoomKeysReachTheWeighingScreenThroughTheWindowsDispatchOnEveryPage) {
    window = std::make_unique<TFormMain>(nullptr);
    ASSERT_TRUE(ShowToTheEnd(*window));
    // With the real makers the weighing screen page is a TFrameLayoutMain.
    auto* screen = qobject_cast<TFrameLayoutMain*>(window->FrameLayoutMain);
    ASSERT_NE(screen, nullptr);
    const auto zoom = [](Qt::Key key) {
        // The zoom keys are the keypad's plus, minus and 0 with Ctrl.
        return QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, key));
    };
    // Every zoom step below moves the point size by one from here.
    const int size = screen->font().pointSize();
    EXPECT_TRUE(Key(zoom(Qt::Key_Plus)));
    EXPECT_EQ(screen->font().pointSize(), size + 1);
    // As the operator presses it, with the focus in one of the screen's editors.
    screen->cxMemoNote->setFocus();
    // The key pressed in an editor still reaches the screen's zoom, through the window's dispatch.
    QTest::keyClick(screen->cxMemoNote, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(screen->font().pointSize(), size + 2);
    EXPECT_TRUE(Key(zoom(Qt::Key_Minus)));
    EXPECT_EQ(screen->font().pointSize(), size + 1);
    // The screen's keys act whichever page is shown.
    window->ActionSettingsSystem.Execute();
    // Zoom 100% returns the screen to the application font, even with the System page shown.
    EXPECT_TRUE(Key(zoom(Qt::Key_0)));
    EXPECT_EQ(screen->font(), QApplication::font());
    // The frame's pop-up menu offers them too.
    QStringList entries;
    // Only the text before a tab is kept, which drops any shortcut text shown beside it.
    for (QAction* entry : screen->PopupMenuFrameLayout->actions()) entries << entry->text().section('\t', 0, 0);
    EXPECT_TRUE(entries.contains("Zoom In") && entries.contains("Zoom Out") && entries.contains("Zoom 100%"));
}

// --- The program's own pages ---

class MainWindowProgramPages : public MainWindow {
protected:
    TFormMain& ShowProgram(bool withWeighingScreen) {
        TFormMainPageMakers makers = TFormMainPageMakers::Program();
        makers.FrameLayoutMain = nullptr;
        if (withWeighingScreen) makers.FrameLayoutMain = test::MakeWeighingStandIn;
        window = std::make_unique<TFormMain>(nullptr, std::move(makers));
        window->show();
        // The About page existing shows that the first show has made the pages.
        EXPECT_TRUE(WaitUntil([&] { return window->FrameAbout != nullptr; }, kLimit));
        return *window;
    }
};

TEST_F(MainWindowProgramPages, MakesTheRealPagesAndSwitchesBetweenThem) {
    TFormMain& main = ShowProgram(true);
    EXPECT_NE(qobject_cast<TFrameAbout*>(main.FrameAbout), nullptr);
    EXPECT_NE(qobject_cast<TFrameSettingsFolders*>(main.FrameSettingsFolders), nullptr);
    auto* editor = qobject_cast<TFrameSettingsScale*>(main.FrameSettingsScale);
    ASSERT_NE(editor, nullptr);
    auto* system = qobject_cast<TFrameSettingsSystem*>(main.FrameSettingsSystem);
    ASSERT_NE(system, nullptr);
    // The System page's buttons run the window's own module, not the page's.
    EXPECT_EQ(system->ButtonsSystem(), main.DMSystem);

    const std::pair<platform::Action*, QWidget*> switches[] = {
        {&main.ActionSettings, main.FrameAbout},
        {&main.ActionSettingsFolders, main.FrameSettingsFolders},
        {&main.ActionSettingsScale, main.FrameSettingsScale},
        {&main.ActionSettingsSystem, main.FrameSettingsSystem},
        {&main.ActionAbout, main.FrameAbout},
        {&main.ActionHome, main.FrameLayoutMain},
    };
    for (const auto& [action, page] : switches) {
        action->Execute();
        EXPECT_EQ(main.ShownPage(), page) << action->objectName().toStdString();
        EXPECT_TRUE(page->isVisible()) << action->objectName().toStdString();
    }
}

TEST_F(MainWindowProgramPages, WithoutTheWeighingScreenThereIsNoSettingsEditor) {
    TFormMain& main = ShowProgram(false);
    // With no weighing screen there is no scale page, and its action is turned off while the
    // System action stays on.
    EXPECT_EQ(main.FrameSettingsScale, nullptr);
    EXPECT_FALSE(main.ActionSettingsScale.Enabled());
    EXPECT_TRUE(main.ActionSettingsSystem.Enabled());
    main.ActionSettingsSystem.Execute();
    EXPECT_EQ(main.ShownPage(), main.FrameSettingsSystem);
}

TEST_F(MainWindowProgramPages, ScreenshotsOfTheSettingsPagesWithTheBarExpanded) {
    TFormMain& main = ShowProgram(true);
    main.dxNavBar1->SetExpanded(true);
    const std::pair<platform::Action*, const char*> pages[] = {
        {&main.ActionSettings, "FormMain-About"},
        {&main.ActionSettingsFolders, "FormMain-Folders"},
        {&main.ActionSettingsSystem, "FormMain-System"},
    };
    for (const auto& [action, name] : pages) {
        action->Execute();
        // The screenshot is saved before the page's geometry is checked.
        EXPECT_FALSE(QImage(test::SaveScreenshot(window.get(), name, QSize(1071, 729))).isNull()) << name;
        QWidget* page = main.ShownPage();
        ASSERT_NE(page, nullptr) << name;
        EXPECT_TRUE(test::ShownInside(window.get(), page)) << name;
        // The page fills the window beside the expanded bar.
        EXPECT_EQ(page->width(), window->width() - main.dxNavBar1->width()) << name;
        EXPECT_EQ(page->height(), window->height()) << name;
    }
}

// --- Screens of the sizes operators use ---

// Run in a child process whose offscreen platform has one screen of that size (see the next test).
TEST(MainWindowOnAScreen, EveryPageAndTheSkinGalleryFitTheScreen) {
    // Set only by the parent test below, which starts this test in a child process.
    const QString size = qEnvironmentVariable("KESTRELON_SCREEN_SIZE");
    if (size.isEmpty()) GTEST_SKIP() << "runs inside the screen-size test";
    ApplyProjectLookAndFeel();
    TDMSkinController skins;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The offscreen platform must have made the asked screen, e.g. "1366x768".
    ASSERT_EQ(QString("%1x%2").arg(available.width()).arg(available.height()), size);
    TFormMain main(nullptr);
    main.show();
    // The scale page is waited for as well, so the loop below can show it.
    ASSERT_TRUE(WaitUntil([&] { return main.ShownPage() != nullptr && main.FrameSettingsScale != nullptr; }, kLimit));
    const std::pair<platform::Action*, const char*> pages[] = {
        {&main.ActionHome, "Home"},
        {&main.ActionSettingsScale, "Scale"},
        {&main.ActionSettingsSystem, "System"},
        {&main.ActionSettingsFolders, "Folders"},
        {&main.ActionAbout, "About"},
    };
    for (const auto& [action, name] : pages) {
        action->Execute();
        // Pending layout events run before the window's frame is checked against the screen.
        QCoreApplication::processEvents();
        EXPECT_TRUE(available.contains(main.frameGeometry())) << name << " on " << size.toStdString();
        EXPECT_TRUE(main.ShownPage()->isVisible()) << name;
    }
    main.ActionSettingsScale.Execute();
    const QImage shot(test::SaveScreenshot(&main, "FormMain-Scale-" + size));
    // The shot is the window's own size.
    EXPECT_EQ(shot.size(), main.size());

    // The gallery opens over the main window and must fit the same screen.
    TFormSkinGallery gallery(&main);
    gallery.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    EXPECT_TRUE(available.contains(gallery.frameGeometry())) << "gallery on " << size.toStdString();
    gallery.close();
}

TEST(MainWindowOnAScreen, FitsOn1024x768And1366x768And1920x1080) {
    // Inside the child this test would only start itself again.
    if (!qEnvironmentVariableIsEmpty("KESTRELON_SCREEN_SIZE")) GTEST_SKIP();
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
        const QString name = QString("%1x%2").arg(size.width()).arg(size.height());
        // A file describing one offscreen screen of that size; the result is the platform
        // argument, empty when it cannot be made.
        const QString platform = test::OffscreenScreenPlatform("screen-" + name + ".json", size);
        ASSERT_FALSE(platform.isEmpty());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KESTRELON_SCREEN_SIZE", name);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The child runs this binary filtered to the one screen test, with the offscreen platform
        // given on its command line.
        child.start(
            QCoreApplication::applicationFilePath(),
            {"--gtest_filter=MainWindowOnAScreen.EveryPageAndTheSkinGalleryFitTheScreen", "-platform", platform});
        // Up to five minutes for each screen size.
        ASSERT_TRUE(child.waitForFinished(300000)) << name.toStdString();
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // A skipped test also exits with 0, so the output must report one test passed.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    }
}
