// The weight on the page's gauge scale, the display settings applied to it, and the raw-data log actions.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <map>
#include <string>

#include "ScaleDeviceTestSupport.h"

namespace kestrelon::test {
namespace {

struct DisplayCase {
    // The background_visible value written to the display row for this case.
    int backgroundVisible;
    // The pixel colours the gauge should end up with: the row's own colours when the background is
    // hidden, and the gauge default when it is shown.
    platform::WindowsColor colorOn;
    platform::WindowsColor colorOff;
    bool transparent;
};

void PrintTo(const DisplayCase& displayCase, std::ostream* out) {
    *out << "background_visible " << displayCase.backgroundVisible;
}

class DigitalDisplayTest : public ScaleModuleTest, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(DigitalDisplayTest, AttachedDigitalScaleGetsTheDisplaySettings) {
    ScaleDatabase().Update("scale_display", scaleName,
                           {{"caption_format", "0000.00"},
                            {"style_name", "Retro"},
                            {"display_mode", 3},
                            {"background_visible", GetParam().backgroundVisible},
                            {"pixel_color_on", 0x00FF00},
                            {"pixel_color_off", 0x003300},
                            {"background_color", 0x112233}});
    TDMScale& module = MakeModule();
    module.EnableDataSources();
    module.SetGaugeScale(&gauge);
    // The caption format "0000.00" has six digit places, so the gauge gets six digits.
    EXPECT_EQ(gauge.DigitCount, 6);
    EXPECT_EQ(gauge.StyleName, "Retro");
    EXPECT_EQ(gauge.DisplayMode, 3);
    // Any nonzero background_visible means the background is shown, and in this case the gauge is
    // also transparent.
    EXPECT_EQ(gauge.Background, GetParam().backgroundVisible != 0);
    EXPECT_EQ(gauge.ColorOn, GetParam().colorOn);
    EXPECT_EQ(gauge.ColorOff, GetParam().colorOff);
    EXPECT_EQ(gauge.ControlColor, 0x112233);
    EXPECT_EQ(gauge.Transparent, GetParam().transparent);
}

// Hidden keeps the configured green pixel colours; Shown gets the gauge default for both and a
// transparent gauge.
INSTANTIATE_TEST_SUITE_P(Background, DigitalDisplayTest,
                         ::testing::Values(DisplayCase{0, 0x00FF00, 0x003300, false},
                                           DisplayCase{1, FakeDigitalGauge::kDefault, FakeDigitalGauge::kDefault,
                                                       true}),
                         [](const auto& info) { return info.param.backgroundVisible ? "Shown" : "Hidden"; });

TEST_F(ScaleModuleTest, ColourEditedInTheDisplayRowTakesEffectAtOnce) {
    // An empty caption format gives the gauge zero digits.
    ScaleDatabase().Update("scale_display", scaleName, {{"background_visible", 0}, {"caption_format", ""}});
    TDMScale& module = MakeModule();
    module.EnableDataSources();
    module.SetGaugeScale(&gauge);
    EXPECT_EQ(gauge.DigitCount, 0);
    platform::Query& display = module.GetScaleSettings()->QueryScaleDisplay;
    display.Edit();
    // Editing a field of the open display row reaches the gauge at once, before any Post.
    display.FieldByName("pixel_color_off").SetAsInteger(0x000044);
    EXPECT_EQ(gauge.ColorOff, 0x000044);
    // Showing the background replaces the pixel colours with the gauge default, as in the Shown
    // display case.
    display.FieldByName("background_visible").SetAsInteger(1);
    EXPECT_TRUE(gauge.Background);
    EXPECT_EQ(gauge.ColorOff, FakeDigitalGauge::kDefault);
    // Cancelling the edit brings back the stored row, so the background is hidden again.
    display.Cancel();
    EXPECT_FALSE(gauge.Background);
}

TEST_F(ScaleModuleTest, CircularScaleShowsKilogramsAndLeavesNonNumbersAlone) {
    TDMScale& module = MakeModule(&circular, &log);
    module.EnableDataSources();
    module.ApdDataPacket1.SetEnabled(true);
    // The frame's 12500 reaches the circular scale as the value 12.5, while the caption keeps the
    // raw text "12500".
    module.ApdDataPacket1.AddData("\x02 12500 kg\n");
    ASSERT_TRUE(WaitUntil([&] { return log.ItemCount() == 1; }));
    EXPECT_FLOAT_EQ(circular.Value, 12.5f);
    EXPECT_EQ(circular.Captions[0], "12500");

    // A frame whose weight is not a number is logged but changes neither the value nor the
    // caption.
    module.ApdDataPacket1.AddData("\x02 ERR\n");
    ASSERT_TRUE(WaitUntil([&] { return log.ItemCount() == 2; }));
    EXPECT_FLOAT_EQ(circular.Value, 12.5f);
    EXPECT_EQ(circular.Captions[0], "12500");

    module.SetNotConnectedText("Offline");
    // Disconnecting keeps the last weight on show and clears the scale name.
    module.PortDisconnect->Execute();
    EXPECT_FLOAT_EQ(circular.Value, 12.5f);
    EXPECT_EQ(circular.Captions[0], "12500");
    EXPECT_EQ(module.ScaleName, "");

    // Reconnecting resets the value to 0 but leaves the caption as it was.
    module.PortConnect->Execute();
    EXPECT_FLOAT_EQ(circular.Value, 0.0f);
    EXPECT_EQ(circular.Captions[0], "12500");
}

TEST_F(ScaleModuleTest, ClearingTheManualWeightClearsTheShownWeight) {
    TDMScale& module = Connect();
    module.ManualWeightData = std::make_unique<TManualWeightData>(TManualWeightData{"900", true});
    // The posted weight message makes the module show the manual weight "900".
    platform::PostMessage(module.Handle(), WM_SCALE_WEIGHT);
    ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_WEIGHT) == 1; }));
    EXPECT_EQ(module.WeightText, "900");
    // Clearing frees the manual weight, empties the shown weight and starts the packet timeout
    // timer again, which is then expected to raise a second timeout message.
    module.ScaleManualWeightClear->Execute();
    EXPECT_EQ(module.ManualWeightData, nullptr);
    EXPECT_EQ(module.WeightText, "");
    EXPECT_TRUE(module.TimerDataPacketTimeout.IsRunning());
    EXPECT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_TIMEOUT) == 2; }));
}

TEST_F(ScaleModuleTest, LogActionsClearAndCopyTheListBox) {
    TDMScale& module = MakeModule(nullptr, &log);
    EXPECT_EQ(module.LogControlCopyToClipboard->Hint(), "Copy Scale data to Clipboard");
    log.ItemList = {"one", "two"};
    module.LogControlCopyToClipboard->Execute();
    // The copy joins the log lines with CR LF.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "one\r\ntwo");
    module.LogControlClear->Execute();
    EXPECT_TRUE(log.ItemList.isEmpty());
}

}  // namespace
}  // namespace kestrelon::test

namespace kestrelon::test {
namespace {

// Counts what reaches the gauge, so that a change is seen to arrive once.
class CountingDigitalGauge : public FakeDigitalGauge {
public:
    // Each override counts its call under one key and then applies the setting as the base gauge
    // does. A test can then check that each setting arrived exactly once, and its final value.
    void SetStyleName(const QString& styleName) override {
        ++Calls["style"];
        FakeDigitalGauge::SetStyleName(styleName);
    }
    void SetShowBackground(bool show) override {
        ++Calls["background"];
        FakeDigitalGauge::SetShowBackground(show);
    }
    void SetDigitCount(int digits) override {
        ++Calls["digits"];
        FakeDigitalGauge::SetDigitCount(digits);
    }
    void SetDisplayMode(int mode) override {
        ++Calls["mode"];
        FakeDigitalGauge::SetDisplayMode(mode);
    }
    // Only SetControlColor is counted under "colours"; the tests expect exactly one such call when
    // a pixel colour changes as well.
    void SetControlColor(platform::WindowsColor colour) override {
        ++Calls["colours"];
        FakeDigitalGauge::SetControlColor(colour);
    }

    // Call counts keyed by setting; a setter that was never called has no entry, so an empty map
    // means nothing reached the gauge.
    std::map<std::string, int> Calls;
};

TEST_F(ScaleModuleTest, GaugeAttachedWithTheModuleGetsTheWholeDisplayRowWhenItsSourcesStart) {
    CountingDigitalGauge counting;
    TDMScale& module = MakeModule(&counting);
    // A gauge handed to MakeModule gets the whole display row once, when the data sources start.
    module.EnableDataSources();
    using Calls = std::map<std::string, int>;
    EXPECT_EQ(counting.Calls, (Calls{{"background", 1}, {"colours", 1}, {"digits", 1}, {"mode", 1}, {"style", 1}}));
    EXPECT_EQ(counting.StyleName, "Classic") << "also the settings a new display row starts with";
    EXPECT_EQ(counting.DigitCount, 6);
    // Detaches the local gauge so the module holds no pointer to it once it goes out of scope.
    module.SetGaugeScale(nullptr);
}

TEST_F(ScaleModuleTest, EachDisplaySettingReachesTheGaugeOnceWhenItChanges) {
    ScaleDatabase().Update("scale_display", scaleName, {{"background_visible", 0}});
    CountingDigitalGauge counting;
    TDMScale& module = MakeModule();
    module.EnableDataSources();
    module.SetGaugeScale(&counting);
    using Calls = std::map<std::string, int>;
    EXPECT_EQ(counting.Calls, (Calls{{"background", 1}, {"colours", 1}, {"digits", 1}, {"mode", 1}, {"style", 1}}));

    platform::Query& display = module.GetScaleSettings()->QueryScaleDisplay;
    display.Edit();
    // Counts are cleared after Edit, so only the effect of each field change is seen.
    counting.Calls.clear();
    display.FieldByName("style_name").SetAsString("Retro");
    EXPECT_EQ(counting.Calls, (Calls{{"style", 1}}));
    counting.Calls.clear();
    display.FieldByName("pixel_color_off").SetAsInteger(0x000044);
    EXPECT_EQ(counting.Calls, (Calls{{"colours", 1}}));
    EXPECT_EQ(counting.ColorOff, 0x000044);
    counting.Calls.clear();
    // The height field has no gauge setter, so changing it calls nothing.
    display.FieldByName("height").SetAsInteger(99);
    EXPECT_EQ(counting.Calls, Calls{}) << "the gauge has no height of its own";

    counting.Calls.clear();
    // Posting sends nothing again, because each field already reached the gauge when it was
    // edited.
    display.Post();
    EXPECT_EQ(counting.Calls, Calls{}) << "the post reports the row again; its settings are in force already";
    EXPECT_EQ(counting.StyleName, "Retro");

    // The row is changed in the database and read again; only the display mode differs, so only
    // the mode setter is called.
    ScaleDatabase().Update("scale_display", scaleName, {{"display_mode", 4}});
    display.Refresh();
    EXPECT_EQ(counting.Calls, (Calls{{"mode", 1}})) << "a row read again: what differs";
    EXPECT_EQ(counting.DisplayMode, 4);

    counting.Calls.clear();
    // Reskinning the form sends the whole display row again, with each setter called once.
    module.ActionSkinForm->Execute();
    EXPECT_EQ(counting.Calls, (Calls{{"background", 1}, {"colours", 1}, {"digits", 1}, {"mode", 1}, {"style", 1}}))
        << "after a new skin: the whole row, once";
    module.SetGaugeScale(nullptr);
}

}  // namespace
}  // namespace kestrelon::test
