// The gauge control: repaints gathered per frame, the styles of each kind, and the read-out's six modes.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <optional>
#include <set>

#include "platform/widgets/GaugeControl.h"
#include "platform/widgets/SkinController.h"
#include "platform/widgets/SkinElements.h"
#include "platform/widgets/SkinRegistry.h"
#include "support/Screenshot.h"
#include "support/TestSupport.h"

namespace kestrelon::test {
namespace {

using namespace std::chrono_literals;
using platform::GaugeControl;
using platform::GaugeDigitalScale;
using platform::GaugeScaleKind;

// A shown control with one digital scale, painted once already.
class ShownDigitalGauge : public ::testing::Test {
protected:
    // Waits up to 30 s for the first paint and then pumps 50 ms more, so every test starts from a
    // paint count that no earlier repaint will still raise.
    void SetUp() override {
        control.resize(300, 100);
        digital = static_cast<GaugeDigitalScale*>(control.AddScale(GaugeScaleKind::Digital));
        control.show();
        ASSERT_TRUE(WaitUntil([&] { return control.PaintCount() > 0; }, 30s));
        PumpEvents(50ms);
    }

    GaugeControl control;
    GaugeDigitalScale* digital = nullptr;
};

// A thousand SetValue calls in one go must be gathered into one repaint. After the first new
// paint, 100 ms more of events must bring no second one.
TEST_F(ShownDigitalGauge, BurstOfValuesPaintsOnce) {
    const qint64 before = control.PaintCount();
    for (int weight = 0; weight < 1000; ++weight) digital->SetValue(QString::number(weight));
    ASSERT_TRUE(WaitUntil([&] { return control.PaintCount() > before; }, 30s));
    PumpEvents(100ms);
    EXPECT_EQ(control.PaintCount(), before + 1);
}

TEST_F(ShownDigitalGauge, ChangesInsideAnUpdateBracketWaitForItsEnd) {
    const qint64 before = control.PaintCount();
    // Update brackets nest: the inner EndUpdate leaves one level open, so nothing is painted until
    // the outer one closes, and then exactly one paint follows.
    control.BeginUpdate();
    control.BeginUpdate();
    digital->SetValue("12320");
    control.EndUpdate();
    PumpEvents(100ms);
    EXPECT_EQ(control.PaintCount(), before);
    control.EndUpdate();
    ASSERT_TRUE(WaitUntil([&] { return control.PaintCount() == before + 1; }, 30s));
}

TEST_F(ShownDigitalGauge, UnchangedValuePaintsNothing) {
    // Setting "100" causes a paint beyond the fixture's first one. Setting the same text again
    // after things settle must schedule none.
    digital->SetValue("100");
    ASSERT_TRUE(WaitUntil([&] { return control.PaintCount() > 1; }, 30s));
    PumpEvents(50ms);
    const qint64 before = control.PaintCount();
    digital->SetValue("100");
    PumpEvents(100ms);
    EXPECT_EQ(control.PaintCount(), before);
}

TEST(GaugeStyles, EachKindOffersItsNamesWithTheTwoOddSpellings) {
    // Kind codes 0 to 6 each offer 22 names. Kind 0 spells SilverBlue where the others spell
    // SilverBlur, and kind 2 spells LinearSportCar where the others spell SportCar.
    for (int code = 0; code <= 6; ++code) {
        const QStringList names = platform::GaugeStyleNames(code);
        EXPECT_EQ(names.size(), 22) << code;
        EXPECT_EQ(names.contains("SilverBlue"), code == 0) << code;
        EXPECT_EQ(names.contains("SilverBlur"), code != 0) << code;
        EXPECT_EQ(names.contains("LinearSportCar"), code == 2) << code;
        EXPECT_EQ(names.contains("SportCar"), code != 2) << code;
    }
    // Kind 7 has its own list of 13 names, without Classic, starting with AfricaSunset and ending
    // with White.
    const QStringList wide = platform::GaugeStyleNames(7);
    EXPECT_EQ(wide.size(), 13);
    EXPECT_FALSE(wide.contains("Classic"));
    EXPECT_EQ(wide.first(), "AfricaSunset");
    EXPECT_EQ(wide.last(), "White");
}

TEST(GaugeStyles, EveryNameOfAKindHasAColourSchemeOfItsOwn) {
    for (int code = 0; code <= 7; ++code) {
        std::set<QString> faces;
        const QStringList names = platform::GaugeStyleNames(code);
        for (const QString& name : names) {
            const auto& scheme = platform::GaugeStyleScheme(code, name);
            // Joins the face, rim and lit segment colour names into one key. As many distinct keys
            // as names means no two names of a kind share all three colours.
            faces.insert(scheme.Face.name() + scheme.Rim.name() + scheme.SegmentOn.name());
        }
        EXPECT_EQ(faces.size(), static_cast<size_t>(names.size())) << code;
    }
    // Compared by address: the odd spellings return the very scheme object of their usual
    // spelling, and an unknown name gets the Classic scheme of that kind.
    EXPECT_EQ(&platform::GaugeStyleScheme(0, "SilverBlue"), &platform::GaugeStyleScheme(1, "SilverBlur"));
    EXPECT_EQ(&platform::GaugeStyleScheme(2, "LinearSportCar"), &platform::GaugeStyleScheme(1, "SportCar"));
    EXPECT_EQ(&platform::GaugeStyleScheme(1, "NoSuchStyle"), &platform::GaugeStyleScheme(1, "Classic"));
}

// Pixels of the lit colour in a read-out painted off screen.
int LitPixels(int mode, const QString& text) {
    // Paints a six-digit read-out without background into a black 360 by 120 image and counts
    // pixels whose red channel exceeds 200. Neither the black fill nor the 0x202020 unlit segments
    // reach that, so only lit segments are counted.
    GaugeControl control;
    auto* digital = static_cast<GaugeDigitalScale*>(control.AddScale(GaugeScaleKind::Digital));
    digital->SetShowBackground(false);
    digital->SetDisplayMode(mode);
    digital->SetDigitCount(6);
    digital->SetSegmentColorOn(0x0000FF);  // red
    digital->SetSegmentColorOff(0x202020);
    digital->SetValue(text);
    control.SetColor(0x000000);
    QImage image(360, 120, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    digital->Paint(painter, QRectF(0, 0, 360, 120));
    painter.end();
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) lit += QColor(image.pixel(x, y)).red() > 200 ? 1 : 0;
    return lit;
}

TEST(GaugeDigitalScale, EveryModeLightsMoreForEightsThanForOnesAndNothingForBlanks) {
    // Checked for all six modes. An empty value lights nothing, and eights light more than ones.
    // "12.5" lights more than "125", which shows the decimal point is drawn.
    for (int mode = 0; mode <= 5; ++mode) {
        const int blank = LitPixels(mode, "");
        const int ones = LitPixels(mode, "111111");
        const int eights = LitPixels(mode, "888888");
        EXPECT_EQ(blank, 0) << mode;
        EXPECT_GT(ones, 0) << mode;
        EXPECT_GT(eights, ones) << mode;
        EXPECT_GT(LitPixels(mode, "12.5"), LitPixels(mode, "125")) << "decimal point, mode " << mode;
    }
}

// The root look wears a skin while the test runs and the native look again afterwards.
class SkinnedGauge : public ::testing::Test {
protected:
    // Puts the native look back after each test, so the skin chosen here does not carry over
    // through the shared controller into later tests.
    void TearDown() override { Wear(std::nullopt); }

    static void Wear(std::optional<const char*> skin) {
        // All settings change inside one update bracket of the controller. nullopt turns the
        // native style back on, and a name turns it off and picks that skin, always with the
        // Default palette.
        platform::SkinController& controller = platform::SkinController::Instance();
        controller.BeginUpdate();
        controller.SetNativeStyle(!skin.has_value());
        controller.SetUseSkins(true);
        if (skin) controller.SetSkinName(*skin);
        controller.SetSkinPaletteName("Default");
        controller.EndUpdate();
    }

    static QColor ElementColour() {
        // Reads the Common/GaugeBackground element of the current skin and converts its colour,
        // passing transparent as the fallback to GaugeColor.
        const platform::SkinElement* element =
            platform::SkinElementRegistry::Instance().CurrentSkin()->FindElement("Common", "GaugeBackground");
        return platform::GaugeColor(element->Color, Qt::transparent);
    }

    // The colour the control shows in its corner, outside the read-out's face.
    static QColor Corner(GaugeControl& control) {
        // Pumps 20 ms so a repaint pending after a skin change lands before the grab. Pixel (1,1)
        // shows the control's background because the scale draws none.
        PumpEvents(20ms);
        return control.grab().toImage().pixelColor(1, 1);
    }
};

TEST_F(SkinnedGauge, BackgroundIsTheSkinsGaugeBackgroundSoANewSkinRecoloursIt) {
    GaugeControl control;
    control.resize(300, 100);
    static_cast<GaugeDigitalScale*>(control.AddScale(GaugeScaleKind::Digital))->SetShowBackground(false);
    control.SetColor(platform::ToWindowsColor(QColor(Qt::red)));
    control.show();

    // The control's own colour is red, so the check can tell it apart from any colour the skin
    // gives.
    Wear("WXI");
    const QColor wxi = ElementColour();
    EXPECT_EQ(Corner(control), wxi);
    Wear("Graphite");
    const QColor graphite = ElementColour();
    // The two skins must differ, or the recolouring check would prove nothing.
    ASSERT_NE(graphite, wxi);
    EXPECT_EQ(control.BackgroundColour(), graphite);
    EXPECT_EQ(Corner(control), graphite);

    // The element set by the weight display is what the control paints.
    platform::SkinElementRegistry::Instance().CurrentSkin()->FindElement("Common", "GaugeBackground")->Color =
        platform::ToWindowsColor(QColor(0x10, 0x80, 0x20));
    // Writing the element's colour in place and calling update is enough for the control to paint
    // the new colour.
    control.update();
    EXPECT_EQ(Corner(control), QColor(0x10, 0x80, 0x20));

    // Without a skin the control's own colour.
    Wear(std::nullopt);
    EXPECT_EQ(Corner(control), QColor(Qt::red));
}

TEST(GaugeDigitalScale, TextLongerThanTheDigitCountKeepsEveryDigit) {
    // With the digit count at 6, seven characters still show all seven: the leading 8 lights more
    // pixels than a leading 1 does.
    EXPECT_GT(LitPixels(1, "8111111"), LitPixels(1, "1111111"));
}

TEST(GaugeDigitalScale, ScreenshotsOfTheSixModesShowTheWeight) {
    // Used only to name the screenshot files, in the order of display mode codes 0 to 5.
    const char* names[] = {"14Segment",        "7Segment",       "Matrix5x8Dots",
                           "Matrix5x8Squares", "Matrix8x14Dots", "Matrix8x14Squares"};
    for (int mode = 0; mode <= 5; ++mode) {
        GaugeControl control;
        auto* digital = static_cast<GaugeDigitalScale*>(control.AddScale(GaugeScaleKind::Digital));
        digital->SetDisplayMode(mode);
        digital->SetDigitCount(6);
        digital->SetStyleName("Classic");
        digital->SetValue("12320");
        const QImage shot(SaveScreenshot(&control, QString("GaugeDigital_%1").arg(names[mode]), {420, 130}));
        EXPECT_EQ(digital->DisplayMode(), static_cast<platform::GaugeDigitalDisplayMode>(mode));
        // The five digits are lit in the style's colour on its face.
        EXPECT_GT(CountPixels(shot, digital->Scheme().SegmentOn), 150) << names[mode];
        // The face colour must cover more than a quarter of the 420 by 130 shot.
        EXPECT_GT(CountPixels(shot, digital->Scheme().Face, 4), shot.width() * shot.height() / 4) << names[mode];
    }
}

TEST(GaugeDigitalScale, ScreenshotsOfTwoContrastingStyles) {
    // Both styles use mode 1, the seven-segment mode, the second name in the list above.
    for (const char* style : {"CleanWhite", "DarkNight"}) {
        GaugeControl control;
        auto* digital = static_cast<GaugeDigitalScale*>(control.AddScale(GaugeScaleKind::Digital));
        digital->SetDisplayMode(1);
        digital->SetStyleName(style);
        digital->SetValue("12320");
        const QImage shot(SaveScreenshot(&control, QString("GaugeDigital_Style%1").arg(style), {420, 130}));
        EXPECT_GT(CountPixels(shot, digital->Scheme().SegmentOn), 150) << style;
        EXPECT_GT(CountPixels(shot, digital->Scheme().Face, 4), shot.width() * shot.height() / 4) << style;
    }
}

// Setting mode 0 first makes sure Segment7 comes from the fallback for the invalid 9 and not from
// the initial mode.
TEST(GaugeDigitalScale, UnknownDisplayModeFallsBackToSevenSegments) {
    GaugeControl control;
    auto* digital = static_cast<GaugeDigitalScale*>(control.AddScale(GaugeScaleKind::Digital));
    digital->SetDisplayMode(0);
    digital->SetDisplayMode(9);
    EXPECT_EQ(digital->DisplayMode(), platform::GaugeDigitalDisplayMode::Segment7);
}

}  // namespace
}  // namespace kestrelon::test
