/*
 * Tests the skin engine end to end: the registry of named skins and their palettes, the controller
 * that applies the chosen skin, palette, touch and scrollbar mode, and the style that draws with
 * them. The fixture changes the controller only between BeginUpdate and EndUpdate, so each setting
 * change is applied as one step. It starts every test in the WXI skin with its Default palette and
 * restores the native look afterwards, because the controller is a single shared instance. The
 * desktop colour scheme tests parse portal and gsettings answers and check that a mode change is
 * written to the registry and announced.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QWidget>
#include <memory>

#include "platform/core/Registry.h"
#include "platform/core/SettingChangeNotifier.h"
#include "platform/widgets/SkinColorScheme.h"
#include "platform/widgets/SkinController.h"
#include "platform/widgets/SkinElements.h"
#include "platform/widgets/SkinRegistry.h"
#include "platform/widgets/SkinStyle.h"
#include "support/TestSupport.h"

using namespace kestrelon::platform;
using kestrelon::test::WaitUntil;

namespace {

// Puts the root look and feel in a known skinned state and back to the native look afterwards.
class SkinEngine : public ::testing::Test {
protected:
    void SetUp() override { Wear("WXI", "Default"); }
    // Restores native style, touch mode and scrollbar mode in one bracket, so a later test does
    // not inherit a skinned style or slim scroll bars.
    void TearDown() override {
        controller.BeginUpdate();
        controller.SetNativeStyle(true);
        controller.SetTouchMode(false);
        controller.SetScrollbarMode(ScrollbarMode::Default);
        controller.EndUpdate();
    }

    // Switches skinning on and picks the skin and palette together, so they are applied once with
    // both names in place rather than as two separate changes.
    void Wear(const QString& skin, const QString& palette) {
        controller.BeginUpdate();
        controller.SetNativeStyle(false);
        controller.SetUseSkins(true);
        controller.SetSkinName(skin);
        controller.SetSkinPaletteName(palette);
        controller.EndUpdate();
    }

    SkinController& controller = SkinController::Instance();
};

// Reads the colour the application palette currently uses for window backgrounds, which shows
// whether a skin's palette or the desktop's is in force.
QColor WindowColour() {
    return QApplication::palette().color(QPalette::Window);
}

}  // namespace

// Skin names are looked up without regard to case: "wxicompact" and "WXICompact" give the same
// definition, and an unknown name gives null.
TEST(SkinRegistry, CarriesTheSkinsAndPalettesTheProgramNames) {
    const SkinRegistry& registry = SkinRegistry::Instance();
    for (const char* name : {"WXI", "WXICompact"}) {
        const SkinDefinition* skin = registry.Find(name);
        ASSERT_NE(skin, nullptr) << name;
        EXPECT_NE(skin->FindPalette("Default"), nullptr);
        EXPECT_NE(skin->FindPalette("Darkness"), nullptr);
    }
    EXPECT_EQ(registry.Find("WXICompact")->Spacing, SkinSpacing::Compact);
    for (const char* name : {"Blueprint", "HighContrast", "Office2019DarkGray", "SharpPlus"})
        EXPECT_NE(registry.Find(name), nullptr) << name;
    EXPECT_EQ(registry.Find("wxicompact"), registry.Find("WXICompact"));
    EXPECT_EQ(registry.Find("NoSuchSkin"), nullptr);

    // Set once any skin has only one palette; the test requires at least one such skin to exist.
    bool singlePalette = false;
    for (const SkinDefinition& skin : registry.Skins()) {
        ASSERT_FALSE(skin.Palettes.empty()) << skin.Name.toStdString();
        EXPECT_EQ(skin.Palettes.front().Name, "Default") << skin.Name.toStdString();
        EXPECT_FALSE(skin.Group.isEmpty());
        singlePalette = singlePalette || skin.Palettes.size() == 1;
        EXPECT_EQ(skin.Icon(16).size(), QSize(16, 16));
        EXPECT_EQ(skin.Icon(48).size(), QSize(48, 48));
        // Every skin carries the elements the screens look up.
        const auto elements = skin.CreateElements(skin.Palettes.front());
        EXPECT_NE(elements->FindElement("Common", "GaugeBackground"), nullptr);
        EXPECT_NE(elements->FindElement("Common", "DropDownButtonRight"), nullptr);
        EXPECT_NE(elements->FindElement("HamburgerMenu", "Item"), nullptr);
    }
    EXPECT_TRUE(singlePalette);
}

TEST(SkinRegistry, NavigationItemTextFollowsThePalette) {
    const SkinDefinition* wxi = SkinRegistry::Instance().Find("WXI");
    const auto light = wxi->CreateElements(*wxi->FindPalette("Default"));
    const auto dark = wxi->CreateElements(*wxi->FindPalette("Darkness"));
    // WindowsFromColor turns the QColor into the WindowsColor form the element stores, so the
    // light palette gives dark item text and the dark palette gives white.
    EXPECT_EQ(light->FindElement("HamburgerMenu", "Item")->TextColor, WindowsFromColor(QColor("#1b1b1b")));
    EXPECT_EQ(dark->FindElement("HamburgerMenu", "Item")->TextColor, WindowsFromColor(QColor("#ffffff")));
}

TEST_F(SkinEngine, ChangesInsideABracketAreAppliedOnce) {
    // Generation counts how many times the controller has applied a change; it is read here to
    // tell one application from several.
    const int before = controller.Generation();
    controller.BeginUpdate();
    controller.SetSkinName("Harbour");
    controller.SetSkinPaletteName("Night");
    controller.SetTouchMode(true);
    // Inside the bracket, three setters have run but nothing has been applied yet, so the count
    // has not moved.
    EXPECT_EQ(controller.Generation(), before);
    controller.EndUpdate();
    // All three changes are applied together: the count goes up by exactly one, not three.
    EXPECT_EQ(controller.Generation(), before + 1);
    // The window colour expected here is the one the Harbour skin's Night palette sets.
    EXPECT_EQ(WindowColour(), QColor("#0f2a33"));
    auto* style = qobject_cast<SkinStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    EXPECT_TRUE(style->Options().TouchMode);

    // Setting what is already worn applies nothing.
    controller.SetSkinName("Harbour");
    EXPECT_EQ(controller.Generation(), before + 1);
}

TEST_F(SkinEngine, WindowsStyleWearsNoSkinAndTheDesktopPalette) {
    ASSERT_NE(SkinElementRegistry::Instance().CurrentSkin(), nullptr);
    // With the native style, the controller wears no skin and the element registry is emptied as
    // well.
    controller.SetNativeStyle(true);
    EXPECT_EQ(controller.CurrentSkin(), nullptr);
    EXPECT_EQ(SkinElementRegistry::Instance().CurrentSkin(), nullptr);
    // The window colour must differ from the one WXI Default gives, showing that the desktop
    // palette is back in force.
    EXPECT_NE(WindowColour(), QColor("#f3f3f3"));
    controller.SetNativeStyle(false);
    EXPECT_EQ(SkinElementRegistry::Instance().CurrentSkin()->Name(), "WXI");
    EXPECT_EQ(WindowColour(), QColor("#f3f3f3"));
}

TEST_F(SkinEngine, UnknownNamesWearTheDefaultSkinAndItsFirstPalette) {
    // An unknown skin falls back to WXICompact, and an unknown palette falls back to that skin's
    // first palette. The stored name still holds what was asked for.
    Wear("NoSuchSkin", "NoSuchPalette");
    ASSERT_NE(controller.CurrentSkin(), nullptr);
    EXPECT_EQ(controller.CurrentSkin()->Name, "WXICompact");
    EXPECT_EQ(controller.CurrentPalette()->Name, "Default");
    EXPECT_EQ(controller.SkinName(), "NoSuchSkin");
}

TEST_F(SkinEngine, APaletteChangeRecoloursElementsButKeepsAdjustedOffsets) {
    SkinElement* button = SkinElementRegistry::Instance().CurrentSkin()->FindElement("Common", "DropDownButtonRight");
    // Changes an offset by hand on the live element table, so the test can check that a palette
    // change keeps it.
    button->ContentOffsetCompact = QMargins(2, 0, 2, 0);
    controller.SetSkinPaletteName("Darkness");
    Skin* skin = SkinElementRegistry::Instance().CurrentSkin();
    // The palette change recolours the element table in place: the hand-set offset survives while
    // the item text takes the Darkness colour.
    EXPECT_EQ(skin->FindElement("Common", "DropDownButtonRight")->ContentOffsetCompact, QMargins(2, 0, 2, 0));
    EXPECT_EQ(skin->FindElement("HamburgerMenu", "Item")->TextColor, WindowsFromColor(QColor("#ffffff")));

    // Another skin brings its own table.
    controller.SetSkinName("Blueprint");
    EXPECT_EQ(SkinElementRegistry::Instance().CurrentSkin()->Name(), "Blueprint");
    EXPECT_EQ(SkinElementRegistry::Instance()
                  .CurrentSkin()
                  ->FindElement("Common", "DropDownButtonRight")
                  ->ContentOffsetCompact,
              QMargins(1, 1, 1, 1));
}

TEST_F(SkinEngine, EveryOpenWindowIsSkinnedOnceAndALaterOneWhenShown) {
    QWidget first, second, hidden;
    first.show();
    second.show();
    // SkinForm is emitted once for each window being skinned; its first argument is that window.
    QSignalSpy spy(&controller, &SkinController::SkinForm);
    controller.SetSkinPaletteName("Darkness");
    // Only the two visible windows are skinned; the widget not yet shown is not.
    ASSERT_EQ(spy.count(), 2);
    QList<QWidget*> skinned{spy.at(0).at(0).value<QWidget*>(), spy.at(1).at(0).value<QWidget*>()};
    EXPECT_TRUE(skinned.contains(&first));
    EXPECT_TRUE(skinned.contains(&second));

    spy.clear();
    // A window shown for the first time after the change is skinned when it appears.
    hidden.show();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<QWidget*>(), &hidden);
    // Showing again without a change skins nothing.
    hidden.hide();
    // Showing the same window again with no skin change in between emits nothing, so the count
    // stays at one.
    hidden.show();
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(SkinEngine, SlimScrollBarsHaveNoArrowsAndAHandleInProportion) {
    struct Case {
        ScrollbarMode mode;
        int extent;
    } cases[] = {{ScrollbarMode::Hybrid, 11}, {ScrollbarMode::Touch, 8}};
    for (const Case& c : cases) {
        controller.SetScrollbarMode(c.mode);
        QStyle* style = QApplication::style();
        EXPECT_EQ(style->pixelMetric(QStyle::PM_ScrollBarExtent), c.extent);
        QStyleOptionSlider bar;
        bar.orientation = Qt::Vertical;
        // Worked handle size: the range 0 to 300 plus a page step of 100 spans 400, and the bar is
        // 400 pixels long, so a page fills 400 × 100 / 400 = 100 pixels.
        bar.rect = QRect(0, 0, c.extent, 400);
        bar.minimum = 0;
        bar.maximum = 300;
        bar.pageStep = 100;
        // With the position at the maximum, the handle sits at the far end and covers pixels 300
        // to 399. That is why bottom() is expected to be 399 and y 350 falls on the handle.
        bar.sliderPosition = 300;
        // The slim modes draw no arrow buttons, so the add-line part has an empty rectangle and
        // the whole bar length is groove.
        EXPECT_TRUE(style->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarAddLine).isEmpty());
        const QRect handle = style->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider);
        EXPECT_EQ(handle.height(), 100);
        EXPECT_EQ(handle.bottom(), 399);
        EXPECT_EQ(style->hitTestComplexControl(QStyle::CC_ScrollBar, &bar, QPoint(2, 350)), QStyle::SC_ScrollBarSlider);
    }
    // Back in Default mode, a 14 pixel wide bar has an add-line arrow again.
    controller.SetScrollbarMode(ScrollbarMode::Default);
    QStyleOptionSlider bar;
    bar.rect = QRect(0, 0, 14, 400);
    bar.maximum = 10;
    bar.orientation = Qt::Vertical;
    EXPECT_FALSE(
        QApplication::style()->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarAddLine).isEmpty());
}

TEST_F(SkinEngine, TouchModeMakesControlsTallerThanCompactSpacing) {
    Wear("WXICompact", "Default");
    QScrollBar probe;  // any widget: only the style is asked
    const auto buttonHeight = [] {
        QStyleOptionButton option;
        return QApplication::style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(40, 16), nullptr).height();
    };
    // The compact skin's spacing is asked for first, then WXI's regular spacing, then the same
    // skin with touch mode on; the heights must rise in that order.
    const int compact = buttonHeight();
    Wear("WXI", "Default");
    const int regular = buttonHeight();
    controller.SetTouchMode(true);
    const int touch = buttonHeight();
    EXPECT_LT(compact, regular);
    EXPECT_LT(regular, touch);
}

TEST(SkinStyle, StandardIconsAreTheBaseStylesAlsoOnceTheStyleIsGone) {
    // A plain Fusion style serves as the reference for the icon images the skin style must return.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const QStyle::StandardPixmap which : {QStyle::SP_DirClosedIcon, QStyle::SP_DialogOpenButton}) {
        const QImage expected = fusion->standardIcon(which).pixmap(QSize(16, 16)).toImage();
        ASSERT_FALSE(expected.isNull()) << which;
        // A fresh SkinStyle is built for each icon, so each pass ends by deleting a style.
        auto style = std::make_unique<SkinStyle>(QStyleFactory::create(QStringLiteral("Fusion")), SkinStyleOptions{});
        const QIcon asked = style->standardIcon(which);
        const QIcon again = style->standardIcon(which);
        // Asking twice for the same icon returns the same cached icon, as the equal cache keys
        // show.
        EXPECT_EQ(asked.cacheKey(), again.cacheKey()) << which;
        EXPECT_FALSE(asked.isNull()) << which;
        EXPECT_EQ(asked.pixmap(QSize(16, 16)).toImage(), expected) << which;
        // This icon is taken but never drawn before the style is deleted. It must stay usable
        // afterwards, like the one already drawn.
        const QIcon unread = style->standardIcon(QStyle::SP_DirOpenIcon);
        style.reset();
        EXPECT_FALSE(unread.isNull()) << which;
        EXPECT_EQ(asked.pixmap(QSize(16, 16)).toImage(), expected) << which;
    }
}

TEST(DesktopColorScheme, ReadsThePortalAndGsettingsForms) {
    // The portal answers a number: 1 means dark, and 2 (light) or 0 (no preference) both count as
    // not dark.
    EXPECT_EQ(PortalSchemeIsDark(QVariant(1u)), std::optional<bool>(true));
    EXPECT_EQ(PortalSchemeIsDark(QVariant(2u)), std::optional<bool>(false));
    EXPECT_EQ(PortalSchemeIsDark(QVariant(0u)), std::optional<bool>(false));
    // An answer wrapped in nested D-Bus variants is unwrapped until the number inside is reached.
    EXPECT_EQ(PortalSchemeIsDark(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u))))),
              std::optional<bool>(true));
    // A number outside 0 to 2, or a value that is not a number, gives no answer rather than a
    // guess.
    EXPECT_EQ(PortalSchemeIsDark(QVariant(7u)), std::nullopt);
    EXPECT_EQ(PortalSchemeIsDark(QVariant(QStringLiteral("dark"))), std::nullopt);

    // The gsettings output is read with its quotes and trailing newline. Only 'prefer-dark' is
    // dark, other known values are light, and empty or error text gives no answer.
    EXPECT_EQ(GsettingsSchemeIsDark("'prefer-dark'\n"), std::optional<bool>(true));
    EXPECT_EQ(GsettingsSchemeIsDark("'prefer-light'\n"), std::optional<bool>(false));
    EXPECT_EQ(GsettingsSchemeIsDark("'default'"), std::optional<bool>(false));
    EXPECT_EQ(GsettingsSchemeIsDark(""), std::nullopt);
    EXPECT_EQ(GsettingsSchemeIsDark("No such schema"), std::nullopt);
}

TEST(DesktopColorScheme, AChangedModeIsRecordedAndBroadcastOnce) {
    // Starts from an empty registry, so the first SetAppMode is a real change that gets written
    // and broadcast.
    Registry::Clear();
    QSignalSpy spy(&SettingChangeNotifier::Instance(), &SettingChangeNotifier::SettingChange);
    DesktopColorScheme::SetAppMode(true);
    // AppsUseLightTheme is stored inverted: dark mode writes 0, and light mode writes 1 below.
    EXPECT_EQ(Registry::ReadInteger(RegistryRoot::CurrentUser, kPersonalizeKey, kAppsUseLightTheme),
              std::optional<qint32>(0));
    ASSERT_TRUE(WaitUntil([&] { return spy.count() == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(spy.at(0).at(1).toString(), "ImmersiveColorSet");
    // Asking for dark again is no change and should send nothing, so the switch to light gives the
    // second broadcast.
    DesktopColorScheme::SetAppMode(true);
    DesktopColorScheme::SetAppMode(false);
    ASSERT_TRUE(WaitUntil([&] { return spy.count() == 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(Registry::ReadInteger(RegistryRoot::CurrentUser, kPersonalizeKey, kAppsUseLightTheme),
              std::optional<qint32>(1));
}
