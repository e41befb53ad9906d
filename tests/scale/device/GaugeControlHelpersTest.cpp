// Gauge scales from kind codes, the caption each kind gets, style lists and the rectangular layout.
#include <gtest/gtest.h>

#include <optional>

#include "scale/device/GaugeControlHelpers.h"
#include "support/Screenshot.h"
#include "support/TestSupport.h"

namespace kestrelon::test {
namespace {

using namespace platform;

// Each code in the list gets a fresh control, so ScaleCount must be 1 every time. A digital scale
// has no caption list, so both caption helpers must return null instead of creating one.
TEST(GaugeControlHelpers, CodeOneAndEveryCodeAboveSevenGiveADigitalScaleWithoutCaption) {
    for (int code : {1, 8, 9, 100, 255}) {
        GaugeControl control;
        GaugeCustomScale* scale = AddGaugeScale(static_cast<quint8>(code), control);
        ASSERT_NE(dynamic_cast<GaugeDigitalScale*>(scale), nullptr) << code;
        EXPECT_EQ(control.ScaleCount(), 1);
        EXPECT_EQ(AddGaugeScaleCaption(*scale), nullptr) << code;
        EXPECT_EQ(GetScaleCaptions(*scale), nullptr) << code;
    }
}

// One row per kind code: the kind that AddGaugeScale must build, and the caption centre factors
// that AddGaugeScaleCaption must then set.
struct CaptionCase {
    int code;
    GaugeScaleKind kind;
    std::optional<double> x;  // empty: the caption's own default stays
    // Every row fixes Y. Only X may be left at the caption's own default.
    double y;
};

class CaptionPlacement : public ::testing::TestWithParam<CaptionCase> {};

// Checks each code from 0 and 2 to 7 that gives a captionable scale.
TEST_P(CaptionPlacement, NewScaleGetsItsCaptionWhereItsKindWantsIt) {
    GaugeControl control;
    GaugeCustomScale* scale = AddGaugeScale(static_cast<quint8>(GetParam().code), control);
    EXPECT_EQ(scale->Kind(), GetParam().kind);
    // A standalone caption built on the same scale supplies the default X. Rows with an empty x
    // then check that the helper leaves X alone, with no fixed number in the table.
    const double defaultX = GaugeCaption(scale).CenterPositionFactorX();
    GaugeCaption* caption = AddGaugeScaleCaption(*scale);
    ASSERT_NE(caption, nullptr);
    // The helper's caption is the only item in the scale's list and is the same object it
    // returned.
    EXPECT_EQ(GetScaleCaptions(*scale)->Count(), 1);
    EXPECT_EQ(GetScaleCaptions(*scale)->Item(0), caption);
    EXPECT_DOUBLE_EQ(caption->CenterPositionFactorX(), GetParam().x.value_or(defaultX));
    EXPECT_DOUBLE_EQ(caption->CenterPositionFactorY(), GetParam().y);
    // Only code 2, the linear kind, exposes a rectangular layout. Every circular kind gives null.
    EXPECT_EQ(GetRectangularLayout(*scale) != nullptr, GetParam().kind == GaugeScaleKind::Linear);
}

// Cases are named "Code0", "Code2" and so on. Code 1 has no row because it gives a digital scale
// with no caption.
INSTANTIATE_TEST_SUITE_P(Kinds, CaptionPlacement,
                         ::testing::Values(CaptionCase{0, GaugeScaleKind::Circular, std::nullopt, 0.75},
                                           CaptionCase{2, GaugeScaleKind::Linear, std::nullopt, 0.6},
                                           CaptionCase{3, GaugeScaleKind::CircularHalf, 0.1, 0.1},
                                           CaptionCase{4, GaugeScaleKind::CircularQuarterLeft, 0.0, 0.2},
                                           CaptionCase{5, GaugeScaleKind::CircularQuarterRight, 1.0, 0.2},
                                           CaptionCase{6, GaugeScaleKind::CircularThreeFourth, std::nullopt, 0.75},
                                           CaptionCase{7, GaugeScaleKind::CircularWide, std::nullopt, 0.7}),
                         [](const auto& info) { return "Code" + std::to_string(info.param.code); });

// Every call appends a caption at the new-caption size of 8 points. It still returns the first
// caption and raises that one's point size by size/4 in integer division: 8 becomes 10, 9 becomes
// 11, 10 becomes 12 and 11 becomes 13.
TEST(GaugeControlHelpers, FirstCaptionFontGrowsByAQuarterRoundedDown) {
    GaugeControl control;
    GaugeCustomScale* scale = AddGaugeScale(0, control);
    GaugeCaption* caption = AddGaugeScaleCaption(*scale);
    EXPECT_EQ(caption->Font().pointSize(), 10);  // a new caption's 8 points
    for (auto [before, after] : {std::pair{9, 11}, std::pair{10, 12}, std::pair{11, 13}}) {
        QFont font = caption->Font();
        font.setPointSize(before);
        caption->SetFont(font);
        GaugeCaption* first = AddGaugeScaleCaption(*scale);
        EXPECT_EQ(first, caption) << "the first caption is placed, not the new one";
        EXPECT_EQ(caption->Font().pointSize(), after) << before;
    }
    // One caption comes from the first call and one from each of the three passes. The last one
    // still has 8 points, so only the first caption was resized.
    EXPECT_EQ(GetScaleCaptions(*scale)->Count(), 4);
    EXPECT_EQ(GetScaleCaptions(*scale)->Item(3)->Font().pointSize(), 8);
}

TEST(GaugeControlHelpers, AddingAScalePaintsOnceAfterItsBracket) {
    GaugeControl control;
    control.show();
    // This waits for the first paint and then lets pending paints drain, so `before` is a settled
    // count.
    ASSERT_TRUE(WaitUntil([&] { return control.PaintCount() > 0; }, std::chrono::seconds(30)));
    PumpEvents(std::chrono::milliseconds(50));
    const qint64 before = control.PaintCount();
    // The caller's bracket is opened before the helpers run, so their own brackets nest inside it.
    control.BeginUpdate();
    AddGaugeScaleCaption(*AddGaugeScale(0, control));
    PumpEvents(std::chrono::milliseconds(50));
    EXPECT_EQ(control.PaintCount(), before) << "the helpers' own brackets end inside the caller's";
    control.EndUpdate();
    // Closing the outer bracket repaints exactly once, not once per helper call.
    ASSERT_TRUE(WaitUntil([&] { return control.PaintCount() == before + 1; }, std::chrono::seconds(30)));
}

// GetGaugeStyleNames clears the list before filling it. Code 7 yields 13 names and code 0 yields
// 22. An out-of-range code such as 200 gives the same list as code 1.
TEST(GaugeControlHelpers, StyleNamesReplaceTheListsContents) {
    QStringList names{"left over"};
    GetGaugeStyleNames(7, names);
    EXPECT_EQ(names.size(), 13);
    EXPECT_FALSE(names.contains("left over"));
    GetGaugeStyleNames(0, names);
    EXPECT_EQ(names.size(), 22);
    EXPECT_TRUE(names.contains("SilverBlue"));
    GetGaugeStyleNames(200, names);
    EXPECT_EQ(names, GaugeStyleNames(1));
}

TEST(GaugeControlHelpers, ValueAndRectangularLayoutReachTheScale) {
    GaugeControl control;
    // Code 2 gives the linear scale, so the static_cast matches what the caption test shows.
    auto* linear = static_cast<GaugeLinearScale*>(AddGaugeScale(2, control));
    SetScaleValue(*linear, 12.32f);
    EXPECT_FLOAT_EQ(linear->Value(), 12.32f);
    GaugeRectangularLayout* layout = GetRectangularLayout(*linear);
    ASSERT_NE(layout, nullptr);
    // With Pixels, the centre is in pixels while width and height stay factors of the box. For a
    // 200×100 box this gives 100×50, centred at (50,40): left 50−50=0, top 40−25=15.
    layout->PositionType = GaugeLayoutPositionType::Pixels;
    layout->CenterPosition = {50, 40};
    layout->WidthFactor = 0.5;
    layout->HeightFactor = 0.5;
    EXPECT_EQ(linear->LayoutBox(QRectF(0, 0, 200, 100)), QRectF(0, 15, 100, 50));
}

// Each kind on screen with the weight 12320: the dial at 12.32 (thousands) and the caption reading 12320.
TEST(GaugeControlHelpers, ScreenshotsOfEachKindWithValueAndCaption) {
    // Indexed by kind code, for screenshot file names and failure messages.
    const char* names[] = {"Circular",
                           "Digital",
                           "Linear",
                           "CircularHalf",
                           "CircularQuarterLeft",
                           "CircularQuarterRight",
                           "CircularThreeFourth",
                           "CircularWide"};
    for (int code = 0; code <= 7; ++code) {
        GaugeControl control;
        GaugeCustomScale* scale = AddGaugeScale(static_cast<quint8>(code), control);
        scale->SetStyleName("Classic");
        QSize size(320, 320);
        // Every code except 1 gives a quantitative scale. Code 1 takes the else branch as the
        // digital read-out.
        if (auto* quantitative = dynamic_cast<GaugeQuantitativeScale*>(scale)) {
            quantitative->SetRange(0, 60);
            quantitative->SetTickCounts(7, 4);
            SetScaleValue(*quantitative, 12.32f);
            AddGaugeScaleCaption(*scale)->SetText("12320");
            // The linear bar and the half and wide dials get wider, shorter shots than the 320×320
            // square.
            if (code == 2) size = QSize(420, 160);
            if (code == 3 || code == 7) size = QSize(400, 260);
        } else {
            static_cast<GaugeDigitalScale*>(scale)->SetValue("12320");
            size = QSize(420, 130);
        }
        const QImage shot(SaveScreenshot(&control, QString("GaugeKind_%1_%2").arg(code).arg(names[code]), size));
        // The weight is drawn: the needle or bar of a dial, the lit digits of the read-out.
        const platform::GaugeColorScheme& scheme = scale->Scheme();
        // A digital read-out has no needle, so its lit segment colour is counted instead.
        EXPECT_GT(CountPixels(shot, code == 1 ? scheme.SegmentOn : scheme.Needle), 40) << names[code];
        EXPECT_GT(CountPixels(shot, scheme.Face, 4), 1000) << names[code];
    }
}

TEST(GaugeControlHelpers, ScreenshotsOfTwoContrastingStylesOnACircularScale) {
    // Two styles with different schemes. Each check reads the colours from the scale's own scheme,
    // so the counts follow whichever style was applied.
    for (const char* style : {"CleanWhite", "DeepFire"}) {
        GaugeControl control;
        auto* scale = static_cast<GaugeQuantitativeScale*>(AddGaugeScale(0, control));
        scale->SetStyleName(style);
        scale->SetRange(0, 60);
        scale->SetTickCounts(7, 4);
        SetScaleValue(*scale, 12.32f);
        AddGaugeScaleCaption(*scale)->SetText("12320");
        const QImage shot(SaveScreenshot(&control, QString("GaugeCircular_Style%1").arg(style), {320, 320}));
        EXPECT_GT(CountPixels(shot, scale->Scheme().Needle), 40) << style;
        // A circular dial at 320×320 must show over 10000 face pixels here.
        EXPECT_GT(CountPixels(shot, scale->Scheme().Face, 4), 10000) << style;
    }
}

}  // namespace
}  // namespace kestrelon::test
