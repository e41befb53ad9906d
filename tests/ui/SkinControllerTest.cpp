/*
 * Tests TDMSkinController, the module that picks the application's skin and palette, stores them
 * in an ini file and tells windows when they change. The desktop's light or dark mode is faked
 * through the test registry. The SkinModule fixture builds the module on demand with Make and
 * destroys it before deleting the ini, because destroying the module writes its settings. Each
 * test drives the module by its actions, by direct calls or by a setting-change broadcast, then
 * checks the controller, the skin elements, the live style or the palettes Qt hands to widgets.
 * Effects that arrive later are polled with WaitUntil, bounded by kLimit.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "platform/core/IniFile.h"
#include "platform/core/Registry.h"
#include "platform/core/SettingChangeNotifier.h"
#include "platform/widgets/SkinColorScheme.h"
#include "platform/widgets/SkinController.h"
#include "platform/widgets/SkinRegistry.h"
#include "platform/widgets/SkinStyle.h"
#include "services/FvDMFolderUtils.h"
#include "services/SkinHelpers.h"
#include "support/TestSupport.h"
#include "ui/FvDMSkinController.h"
#include "ui/FvFrameAbout.h"
#include "ui/Windowsdarkmode.h"

using namespace kestrelon;
using platform::Registry;
using platform::RegistryRoot;
using platform::ScrollbarMode;
using platform::SkinController;
using test::WaitUntil;

namespace {

// Upper bound for every WaitUntil poll; it is generous so that a slow machine only delays a
// passing test instead of failing it.
constexpr auto kLimit = std::chrono::seconds(30);

// Clearing the whole registry first means nullopt leaves the value absent rather than stale;
// otherwise the value is written with inverted sense, so dark=true writes 0 and dark=false writes
// 1.
void SetAppMode(std::optional<bool> dark) {
    Registry::Clear();
    if (dark)
        Registry::WriteInteger(RegistryRoot::CurrentUser, platform::kPersonalizeKey, platform::kAppsUseLightTheme,
                               *dark ? 0 : 1);
}

// The ini the module reads when constructed and writes back when destroyed; SetUp and TearDown
// delete it so that no test sees another's stored look.
QString SettingsFile() {
    return QDir(TDMFolderUtils::GetSettingsFolder()).filePath("skin_controller.ini");
}

void WriteSettings(const QString& text) {
    QFile file(SettingsFile());
    // Truncate matters when one test writes several texts in a row: a shorter text must not keep
    // the tail of the one before. A failing ASSERT here leaves only this helper, not the calling
    // test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// Each test starts from a first run with the desktop in light mode.
class SkinModule : public ::testing::Test {
protected:
    // The order is look and feel first, then removal of the ini so the next Make sees a first run,
    // then a light desktop.
    void SetUp() override {
        ApplyProjectLookAndFeel();
        QFile::remove(SettingsFile());
        SetAppMode(false);
    }
    void TearDown() override {
        // The module is destroyed before the ini is deleted because its destruction writes the
        // ini; in the other order the next test would start from this test's stored look.
        module.reset();
        QFile::remove(SettingsFile());
        Registry::Clear();
    }

    TDMSkinController& Make() {
        // std::make_unique builds the new module before the assignment destroys the old one. Loops
        // therefore call module.reset() before each Make, so that no old module is alive while the
        // new one loads, or writes its settings afterwards.
        module = std::make_unique<TDMSkinController>();
        return *module;
    }

    // The desktop switches its colour scheme; the module hears it through the setting-change broadcast.
    void SwitchDesktop(bool dark) {
        // The registry is written before the broadcast so that the handler reads the new mode.
        SetAppMode(dark);
        // The section name must be exactly "ImmersiveColorSet"; a later test shows that other
        // spellings are ignored.
        platform::SettingChangeNotifier::Broadcast(0, "ImmersiveColorSet");
    }

    // Owns the module under test; empty until Make is called and after TearDown.
    std::unique_ptr<TDMSkinController> module;
};

// A window that counts the skin messages posted to its handle.
struct CountingWindow {
    CountingWindow() {
        // The handler holds this; the QWidget member makes the struct impossible to copy or move,
        // so the pointer stays valid for the window's whole life.
        platform::FormMessageWindow(&widget).SetOnMessage([this](platform::Message& message) {
            // Only skin-change messages are counted; any other message posted to the window is
            // ignored.
            if (message.Msg == WM_SKIN_CHANGED) ++messages;
        });
        widget.show();
    }
    QWidget widget;
    int messages = 0;
};

}  // namespace

// Only an integer 0 counts as dark: the value 1, an absent value and the string "0" all read as
// light.
TEST(DarkModeIsEnabled, IsTrueOnlyForAnIntegerZero) {
    SetAppMode(true);
    EXPECT_TRUE(DarkModeIsEnabled());
    SetAppMode(false);
    EXPECT_FALSE(DarkModeIsEnabled());
    SetAppMode(std::nullopt);
    EXPECT_FALSE(DarkModeIsEnabled());
    // The string has the right text but the wrong type, so it must still read as light.
    Registry::WriteString(RegistryRoot::CurrentUser, platform::kPersonalizeKey, platform::kAppsUseLightTheme, "0");
    EXPECT_FALSE(DarkModeIsEnabled());
    // A plain TEST has no TearDown, so it clears the registry itself.
    Registry::Clear();
}

// Table-driven first run: a dark desktop gets Darkness, while a light or absent setting gets
// Default; the skin is WXICompact in every case.
TEST_F(SkinModule, FirstStartWearsWXICompactInTheDesktopsMode) {
    struct Case {
        std::optional<bool> dark;
        const char* palette;
    } cases[] = {{true, "Darkness"}, {false, "Default"}, {std::nullopt, "Default"}};
    for (const Case& c : cases) {
        // Each case removes the ini again so that it is a first run, not a reload of the previous
        // case's settings.
        QFile::remove(SettingsFile());
        SetAppMode(c.dark);
        TDMSkinController& skins = Make();
        EXPECT_EQ(skins.GetSkinName(), "WXICompact");
        EXPECT_EQ(skins.GetSkinPaletteName(), c.palette);
        EXPECT_TRUE(skins.GetUseSkins());
        EXPECT_FALSE(skins.dxSkinController1.NativeStyle());
        // On a first run, scroll bars are Hybrid and Windows style is off.
        EXPECT_EQ(skins.dxSkinController1.Scrollbars(), ScrollbarMode::Hybrid);
        EXPECT_TRUE(skins.GetSkinPalettes().contains("Darkness"));
        EXPECT_FALSE(skins.ActionNativeStyle.Checked());
        EXPECT_TRUE(skins.ActionTouchMode.Enabled());
        // The drop-down button's offsets are the module's own.
        const platform::SkinElement* button = FindSkinElement("Common", "DropDownButtonRight");
        ASSERT_NE(button, nullptr);
        // The expected margins are zero in normal mode and two pixels left and right in compact
        // mode.
        EXPECT_EQ(button->ContentOffset, QMargins(0, 0, 0, 0));
        EXPECT_EQ(button->ContentOffsetCompact, QMargins(2, 0, 2, 0));
        // Destroying the module before the next Make keeps the cases apart (see Make).
        module.reset();
    }
}

TEST_F(SkinModule, StoresItsSettingsAtTheEndAndTheNextStartWearsThem) {
    {
        TDMSkinController& skins = Make();
        skins.ApplySkin("Harbour");
        skins.ApplySkinPalette("Night");
        skins.ActionTouchModeExecute();
        // The reset inside the block is what writes the ini read below.
        module.reset();
    }
    // Every value lives in section dxSkinController1; booleans are stored as "True"/"False" and
    // modes as prefixed names.
    platform::IniFile ini(SettingsFile());
    EXPECT_EQ(ini.ReadString("dxSkinController1", "SkinName", ""), "Harbour");
    EXPECT_EQ(ini.ReadString("dxSkinController1", "SkinPaletteName", ""), "Night");
    EXPECT_EQ(ini.ReadString("dxSkinController1", "TouchMode", ""), "True");
    // Touch mode is stored twice over: TouchMode=True and the Touch scroll-bar mode that goes with
    // it.
    EXPECT_EQ(ini.ReadString("dxSkinController1", "ScrollbarMode", ""), "sbmTouch");
    EXPECT_EQ(ini.ReadString("dxSkinController1", "NativeStyle", ""), "False");
    EXPECT_EQ(ini.ReadString("dxSkinController1", "UseSkins", ""), "True");
    EXPECT_EQ(ini.ReadString("dxSkinController1", "FormCorners", ""), "fcDefault");
    EXPECT_EQ(ini.ReadString("dxSkinController1", "UseSkinsInPopupMenus", ""), "True");

    // The stored look wins over the desktop's mode.
    SetAppMode(true);
    // A first run would now give Darkness, so Harbour with Night proves that the stored look wins.
    TDMSkinController& skins = Make();
    EXPECT_EQ(skins.GetSkinName(), "Harbour");
    EXPECT_EQ(skins.GetSkinPaletteName(), "Night");
    EXPECT_TRUE(skins.ActionTouchMode.Checked());
    // Harbour offers exactly two palettes, in this order.
    EXPECT_EQ(skins.GetSkinPalettes(), QStringList({"Default", "Night"}));
}

// The table covers four cases. An unknown skin drops the whole stored look. A known skin with a
// palette it lacks keeps the skin but gets Default. A lower-case name is matched and reported in
// its registered spelling. Empty names fall back like a first run.
TEST_F(SkinModule, UnknownStoredNamesFallBackToTheFirstRunLook) {
    struct Case {
        const char* skin;
        const char* palette;
        const char* expectedSkin;
        const char* expectedPalette;
    } cases[] = {
        {"NoSuchSkin", "Night", "WXICompact", "Default"},
        {"Blueprint", "Darkness", "Blueprint", "Default"},
        {"blueprint", "Default", "Blueprint", "Default"},
        {"", "", "WXICompact", "Default"},
    };
    for (const Case& c : cases) {
        // WriteSettings truncates, so each case starts from exactly this text.
        WriteSettings(
            QString("[dxSkinController1]\nSkinName=%1\nSkinPaletteName=%2\nNativeStyle=False\nUseSkins=True\n")
                .arg(c.skin, c.palette));
        TDMSkinController& skins = Make();
        EXPECT_EQ(skins.GetSkinName(), c.expectedSkin) << c.skin;
        EXPECT_EQ(skins.GetSkinPaletteName(), c.expectedPalette) << c.skin;
        // The element exists only while skins are in use (it is absent in Windows style, see
        // below), so every case must leave skins on.
        EXPECT_NE(FindSkinElement("HamburgerMenu", "Item"), nullptr);
        module.reset();
    }
}

TEST_F(SkinModule, TheDesktopsColourSchemeTurnsAnySkinIntoWXIWithItsPalette) {
    TDMSkinController& skins = Make();
    ASSERT_EQ(skins.GetSkinName(), "WXICompact");
    // The switch arrives through the broadcast, so it is polled rather than checked at once.
    SwitchDesktop(true);
    ASSERT_TRUE(WaitUntil([&] { return skins.GetSkinPaletteName() == "Darkness"; }, kLimit));
    // Even from WXICompact, the desktop's switch moves to WXI, not just to another palette.
    EXPECT_EQ(skins.GetSkinName(), "WXI");
    SwitchDesktop(false);
    ASSERT_TRUE(WaitUntil([&] { return skins.GetSkinPaletteName() == "Default"; }, kLimit));
    EXPECT_EQ(skins.GetSkinName(), "WXI");

    // Only the exact section counts.
    skins.ApplySkin("Meadow");
    // The registry says dark, yet neither call below may change the skin: one has the wrong case
    // and the other is a different section.
    SetAppMode(true);
    // The handler is called directly here, with no broadcast, so the checks need no wait.
    skins.ApplicationEvents1SettingChange(0, "immersivecolorset");
    skins.ApplicationEvents1SettingChange(0, "intl");
    EXPECT_EQ(skins.GetSkinName(), "Meadow");
}

TEST_F(SkinModule, TheColourSchemeChangesNothingInWindowsStyle) {
    TDMSkinController& skins = Make();
    // SetChecked before Execute mimics the check box: the handler reads the checked state to
    // decide between Windows style and skins.
    skins.ActionNativeStyle.SetChecked(true);
    skins.ActionNativeStyle.Execute();
    ASSERT_FALSE(skins.GetUseSkins());
    // The generation counter shows whether the controller was applied again at all, not only
    // whether the names stayed the same.
    const int generation = skins.dxSkinController1.Generation();
    SetAppMode(true);
    skins.ApplicationEvents1SettingChange(0, "ImmersiveColorSet");
    EXPECT_EQ(skins.GetSkinName(), "WXICompact");
    EXPECT_EQ(skins.GetSkinPaletteName(), "Default");
    EXPECT_EQ(skins.dxSkinController1.Generation(), generation);
}

TEST_F(SkinModule, WindowsStyleTurnsSkinsOffUntilASkinIsWornAgain) {
    TDMSkinController& skins = Make();
    // Touch mode is switched on first to see what Windows style keeps of it.
    skins.ActionTouchModeExecute();
    skins.ActionNativeStyle.SetChecked(true);
    skins.ActionNativeStyle.Execute();
    EXPECT_TRUE(skins.dxSkinController1.NativeStyle());
    EXPECT_FALSE(skins.GetUseSkins());
    // Windows style keeps the Touch scroll-bar mode but disables the touch action.
    EXPECT_EQ(skins.dxSkinController1.Scrollbars(), ScrollbarMode::Touch);
    // With skins off, skin elements cannot be looked up.
    EXPECT_EQ(FindSkinElement("HamburgerMenu", "Item"), nullptr);
    EXPECT_FALSE(skins.ActionTouchMode.Enabled());

    skins.ActionNativeStyle.SetChecked(false);
    skins.ActionNativeStyle.Execute();
    EXPECT_FALSE(skins.dxSkinController1.NativeStyle());
    EXPECT_TRUE(skins.GetUseSkins());
    // Leaving Windows style gives Hybrid bars, not the Touch bars held before it.
    EXPECT_EQ(skins.dxSkinController1.Scrollbars(), ScrollbarMode::Hybrid);
    EXPECT_NE(FindSkinElement("HamburgerMenu", "Item"), nullptr);
    EXPECT_TRUE(skins.ActionTouchMode.Enabled());
}

TEST_F(SkinModule, TouchModeSurvivesASkinPickWithHybridScrollBars) {
    TDMSkinController& skins = Make();
    skins.ActionTouchModeExecute();
    // Turning touch on sets Touch scroll bars.
    EXPECT_TRUE(skins.dxSkinController1.TouchMode());
    EXPECT_EQ(skins.dxSkinController1.Scrollbars(), ScrollbarMode::Touch);
    skins.ApplySkin("Blueprint");
    EXPECT_TRUE(skins.dxSkinController1.TouchMode());
    // A skin pick keeps touch mode but resets the bars to the skin's Hybrid.
    EXPECT_EQ(skins.dxSkinController1.Scrollbars(), ScrollbarMode::Hybrid);
    // The live application style is checked too, so that the options reach what paints widgets,
    // not only the controller.
    auto* style = qobject_cast<platform::SkinStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    EXPECT_TRUE(style->Options().TouchMode);
    EXPECT_EQ(style->Options().Scrollbars, ScrollbarMode::Hybrid);
    // Toggling again turns touch off with the skin's hybrid bars.
    skins.ActionTouchModeExecute();
    EXPECT_FALSE(skins.dxSkinController1.TouchMode());
    EXPECT_EQ(skins.dxSkinController1.Scrollbars(), ScrollbarMode::Hybrid);
}

TEST_F(SkinModule, ClientsHearOfEachSkinnedFormAsRegistered) {
    TDMSkinController& skins = Make();
    CountingWindow twice, once, other;
    int actionRuns = 0, boundActionRuns = 0;
    platform::Action everyForm("Every"), boundToOnce("Bound");
    everyForm.SetOnExecute([&] { ++actionRuns; });
    boundToOnce.SetOnExecute([&] { ++boundActionRuns; });
    // Handle 0 with no action registers nothing.
    skins.RegisterSkinClient(0, nullptr);
    EXPECT_TRUE(skins.Clients().empty());
    // The same handle registered twice is kept twice, so that window gets two messages per change.
    skins.RegisterSkinClient(platform::FormHandle(&twice.widget), nullptr);
    skins.RegisterSkinClient(platform::FormHandle(&twice.widget), nullptr);
    skins.RegisterSkinClient(platform::FormHandle(&once.widget), nullptr);
    // Handle 0 with an action means the action runs once for every open window.
    skins.RegisterSkinClient(0, &everyForm);
    skins.RegisterSkinClient(platform::FormHandle(&once.widget), &boundToOnce);
    // Pending events are flushed and the counters zeroed so that only messages caused by ApplySkin
    // are counted.
    QCoreApplication::processEvents();
    twice.messages = once.messages = other.messages = 0;

    skins.ApplySkin("Harbour");
    ASSERT_TRUE(WaitUntil([&] { return twice.messages == 2 && once.messages == 1; }, kLimit));
    // Flushing again after the wait catches any extra message that would break the exact counts.
    QCoreApplication::processEvents();
    EXPECT_EQ(twice.messages, 2);
    EXPECT_EQ(once.messages, 1);
    EXPECT_EQ(other.messages, 0);
    EXPECT_EQ(actionRuns, 3);  // once for each of the three open windows
    EXPECT_EQ(boundActionRuns, 1);

    skins.UnregisterSkinClient(platform::FormHandle(&twice.widget), nullptr);
    skins.UnregisterSkinClient(0, &everyForm);
    // Five entries minus both entries for twice and the every-form action leaves two:
    // unregistering removes every matching entry.
    EXPECT_EQ(skins.Clients().size(), 2u);
    skins.ApplySkinPalette("Night");
    // Only once keeps hearing: twice stays at 2 and the every-form action stays at 3.
    ASSERT_TRUE(WaitUntil([&] { return once.messages == 2; }, kLimit));
    QCoreApplication::processEvents();
    EXPECT_EQ(twice.messages, 2);
    EXPECT_EQ(actionRuns, 3);
}

namespace {

// What a desktop does when its theme changes under a running program: palettes of its own, for the whole
// application or for some widget classes, and a theme change to every window.
QPalette LightDesktopPalette() {
    // The two-colour constructor takes the button colour first and the window colour second; the
    // three text roles are then set dark so the palette reads as a plain light desktop.
    QPalette light(QColor("#efefef"), QColor("#f8f8f8"));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        light.setColor(role, QColor("#202020"));
    return light;
}

// The colour the page shows at a point of its background.
QColor BackgroundOf(QWidget& page) {
    // Samples a pixel near the bottom-left corner, where the test expects the page's background
    // rather than a child widget.
    return page.grab().toImage().pixelColor(2, page.height() - 3);
}

// Puts back the desktop's palettes a test replaced, in the Windows style so that they stay the desktop's.
class DesktopPalettes {
public:
    // Captures the application palette and the QLabel class palette before the test replaces them.
    DesktopPalettes() : application_(QApplication::palette()), label_(QApplication::palette("QLabel")) {}
    ~DesktopPalettes() {
        ApplyProjectLookAndFeel();
        QApplication::setPalette(application_);
        QApplication::setPalette(label_, "QLabel");
        // Lets the palette-change events reach every widget before the next test starts.
        QCoreApplication::processEvents();
    }

private:
    QPalette application_;
    QPalette label_;
};

}  // namespace

TEST_F(SkinModule, ADesktopThemeOrPaletteChangedWhileRunningGivesWayToTheSkinAgain) {
    DesktopPalettes restore;
    TDMSkinController& skins = Make();
    skins.ApplySkin("WXI");
    skins.ApplySkinPalette("Darkness");
    // The expected palette is built from the registry's definition of WXI Darkness, the same look
    // worn just above.
    const QPalette worn =
        platform::MakeApplicationPalette(*platform::SkinRegistry::Instance().Find("WXI")->FindPalette("Darkness"));
    TFrameAbout page;
    page.resize(640, 480);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QLabel* label = page.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    // The baseline must hold first; otherwise the later waits would prove nothing about the skin
    // winning back.
    ASSERT_EQ(BackgroundOf(page), worn.color(QPalette::Window));

    const QPalette light = LightDesktopPalette();
    // Two ways a desktop pushes its colours: the whole application palette, or a class palette
    // followed by a theme-change event.
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"the application palette", [&] { QApplication::setPalette(light); }},
        {"a widget class's palette and a theme change",
         [&] {
             // The light palette is set only for QLabel, so the page's labels see it while other
             // widgets do not.
             QApplication::setPalette(light, "QLabel");
             // As Qt hands a theme change to every window.
             for (QWindow* window : QGuiApplication::topLevelWindows()) {
                 QEvent themeChange(QEvent::ThemeChange);
                 QCoreApplication::sendEvent(window, &themeChange);
             }
         }},
    };
    for (const auto& [name, change] : changes) {
        change();
        // The desktop's colours are what Qt gives the page's labels, until the skin's win again.
        EXPECT_EQ(QApplication::palette(label).color(QPalette::WindowText), light.color(QPalette::WindowText)) << name;
        // The module must take back the page, the label and the QAbstractItemView class palette,
        // all of them equal to the worn palette.
        EXPECT_TRUE(WaitUntil(
            [&] {
                return QApplication::palette(&page) == worn && QApplication::palette(label) == worn &&
                       QApplication::palette("QAbstractItemView") == worn;
            },
            kLimit))
            << name;
        // A page made now wears the skin.
        TFrameAbout later;
        later.resize(640, 480);
        later.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&later));
        EXPECT_EQ(BackgroundOf(later), worn.color(QPalette::Window)) << name;
        EXPECT_EQ(later.findChild<QLabel*>()->palette().color(QPalette::WindowText), worn.color(QPalette::WindowText))
            << name;
    }
}

TEST_F(SkinModule, InWindowsStyleADesktopPaletteChangeStaysAndIsTheWindowsStyleFromThenOn) {
    DesktopPalettes restore;
    TDMSkinController& skins = Make();
    skins.ActionNativeStyle.SetChecked(true);
    skins.ActionNativeStyle.Execute();
    const QPalette light = LightDesktopPalette();
    // In Windows style, the desktop's palette is left in place.
    QApplication::setPalette(light);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), light.color(QPalette::Window));

    // A skin worn and put off again gives the desktop's new colours back.
    skins.ApplySkin("WXI");
    skins.ApplySkinPalette("Darkness");
    // Asserting that the skin really changed the window colour makes the final check prove
    // restoration rather than no change.
    ASSERT_NE(QApplication::palette().color(QPalette::Window), light.color(QPalette::Window));
    skins.ActionNativeStyle.SetChecked(true);
    skins.ActionNativeStyle.Execute();
    TFrameAbout page;
    page.resize(640, 480);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // After a skin was worn and put off again, the page shows the desktop's new light colour, not
    // the colour from before the change.
    EXPECT_EQ(BackgroundOf(page), light.color(QPalette::Window));
}
