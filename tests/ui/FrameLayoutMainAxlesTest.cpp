// Recording a vehicle's axles on the weighing screen's gauges and list, with the weight coming from a
// scale module fed over TCP.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QProcess>

#include "platform/core/TextFormat.h"
#include "scale/device/ScaleDeviceTestSupport.h"
#include "ui/FvFrameLayoutMainAxles.h"

namespace kestrelon::test {
namespace {

using platform::GaugeDigitalScale;
constexpr auto kLimit = std::chrono::seconds(30);

// The screen's four read-outs and its list, with the scale weight attached to a scale module whose
// weight messages update the axle weight, as the screen's message handling does.
class AxleScreenTest : public ScaleModuleTest {
protected:
    // The base SetUp runs first. The four gauges are then created from one control in the order of
    // the initializer list. Each is cast to a digital scale because it was added as the Digital
    // kind.
    void SetUp() override {
        ScaleModuleTest::SetUp();
        for (auto* scale : {&scaleWeight, &total, &axleWeight, &count})
            *scale = static_cast<GaugeDigitalScale*>(control.AddScale(platform::GaugeScaleKind::Digital));
        // The weighing gets the Total, Axle Weight and Count gauges and the list, but not the
        // Scale Weight gauge. That gauge is written only by the module's view in ConnectTo or by
        // Weight().
        weighing = std::make_unique<AxleWeighing>(*total, *axleWeight, *count, list);
        // The flag starts true. Tests read it to see whether recording an axle or Reset reported
        // the scale settings as locked or unlocked.
        weighing->OnScaleSettingsEnabled = [this](bool enabled) { scaleSettingsEnabled = enabled; };
        // Reset runs after the hook is set, so anything Reset reports through it lands in
        // scaleSettingsEnabled.
        weighing->Reset();
        // Only ConnectTo sets module and hands the page's handle to a module as NotifyWindow.
        // Tests that never connect drive the weighing directly with UpdateAxleWeight.
        page.SetOnMessage([this](platform::Message& message) {
            if (message.Msg != WM_SCALE_WEIGHT) return;
            ++weights;
            weighing->UpdateAxleWeight(module->LastWeight());
        });
    }

    // A scale that is a TCP client of an indicator on 127.0.0.1 at the port.
    TDMScale& ConnectTo(quint16 port) {
        // Port and packet settings are stored before MakeModule builds the module from them.
        SetPort({{"device_layer", 1}, {"ip_address", "127.0.0.1"}, {"tcp_port", QString::number(port)}, {"mode", 0}});
        SetPacket({{"start_string", "^B"}, {"end_string", "^J"}, {"length", 0}});
        module = &MakeModule();
        // The view wraps the Scale Weight gauge, so the module's decoded weight appears there. The
        // first simulator test checks it reads "12320".
        view = std::make_unique<GaugeDigitalScaleView>(*scaleWeight);
        module->SetGaugeScale(view.get());
        // Weight messages go to the page, whose handler in SetUp forwards the module's last weight
        // to the weighing.
        module->NotifyWindow = page.Handle();
        module->EnableDataSources();
        module->PortConnect->Execute();
        return *module;
    }

    // A weight as the scale module publishes it, shown on the Scale Weight gauge as the module shows it.
    TScaleWeight Weight(const QString& text) {
        scaleWeight->SetValue(text);
        // Non-numeric text reads as 0 through StrToIntDef, e.g. "ERR" or "12a". The current time
        // marks the weight as a live one, unlike the empty TScaleWeight{}.
        return {text, platform::StrToIntDef(text, 0), 0, QDateTime::currentDateTime()};
    }

    bool WaitForAxleWeight(const QString& weight) {
        // This compares the gauge's text exactly, so "12320" does not match "12320 kg".
        return WaitUntil([&] { return axleWeight->Value() == weight; }, kLimit);
    }

    platform::GaugeControl control;
    GaugeDigitalScale* scaleWeight = nullptr;
    GaugeDigitalScale* total = nullptr;
    GaugeDigitalScale* axleWeight = nullptr;
    GaugeDigitalScale* count = nullptr;
    QListWidget list;
    std::unique_ptr<AxleWeighing> weighing;
    std::unique_ptr<GaugeDigitalScaleView> view;
    TDMScale* module = nullptr;
    platform::MessageWindow page;
    int weights = 0;
    bool scaleSettingsEnabled = true;
};

TEST_F(AxleScreenTest, AxleFromTheSimulatorIsListedCountedAndTotalled) {
    QProcess simulator;
    // The simulator repeats 12320, right-justified to six characters with " kg", every 50 ms.
    const quint16 port = StartIndicatorServer(simulator, {"--start", "\\x02", "--weights", "12320", "--width", "6",
                                                          "--suffix", " kg", "--end", "\\r\\n", "--interval", "50"});
    TDMScale& module = ConnectTo(port);
    // In the default mode the Axle Weight follows the scale weight, so waiting on it also proves
    // the message path.
    ASSERT_TRUE(WaitForAxleWeight("12320"));
    EXPECT_EQ(scaleWeight->Value(), "12320");

    ASSERT_TRUE(weighing->Axle(module.ConditionUnits));
    // Weights are right-aligned in one column: 12320 and 8000 both end seven characters after the
    // axle number.
    EXPECT_EQ(weighing->AxleLines(), QStringList{"Axle  1  12320 kg"});
    EXPECT_EQ(weighing->AxleWeights(), std::vector<int>{12320});
    EXPECT_EQ(count->Value(), "1");
    EXPECT_EQ(total->Value(), "12320");
    // Once an axle is listed, the scale settings are reported as locked.
    EXPECT_FALSE(scaleSettingsEnabled);
    // The port is disconnected before the simulator is killed, then up to 30000 ms is allowed for
    // it to exit.
    module.PortDisconnect->Execute();
    simulator.kill();
    simulator.waitForFinished(30000);
}

TEST_F(AxleScreenTest, ModeTwoRecordsTheDifferenceAndASecondPressRecordsNothing) {
    weighing->SetMode(AxleMode::ScaleWeightMinusTotal);
    TcpIndicator indicator;
    TDMScale& module = ConnectTo(indicator.Port());
    // Nothing is written until the module is connected, so the first packet reaches it.
    ASSERT_TRUE(indicator.WaitForPeer());

    indicator.Write("\x02 12000 kg\r\n");
    ASSERT_TRUE(WaitForAxleWeight("12000"));
    // In this mode Axle Weight = scale weight − Total. Here that is 12000 − 0 = 12000, recorded,
    // then at once 12000 − 12000 = 0.
    ASSERT_TRUE(weighing->Axle(module.ConditionUnits));
    EXPECT_EQ(total->Value(), "12000");
    EXPECT_EQ(axleWeight->Value(), "0") << "set at once, before the next weight";
    // An Axle Weight of 0 is below one, so the repeat press records nothing.
    EXPECT_FALSE(weighing->Axle(module.ConditionUnits)) << "the same axle again";

    indicator.Write("\x02 20000 kg\r\n");
    // 20000 − 12000 = 8000.
    ASSERT_TRUE(WaitForAxleWeight("8000"));
    ASSERT_TRUE(weighing->Axle(module.ConditionUnits));
    EXPECT_EQ(weighing->AxleLines(), (QStringList{"Axle  1  12000 kg", "Axle  2   8000 kg"}));
    EXPECT_EQ(total->Value(), "20000");
    EXPECT_EQ(count->Value(), "2");
    EXPECT_EQ(axleWeight->Value(), "0");
    int sum = 0;
    for (int weight : weighing->AxleWeights()) sum += weight;
    EXPECT_EQ(QString::number(sum), total->Value()) << "the listed axles add up to the Total";
}

TEST_F(AxleScreenTest, ModeTwoShowsScaleWeightMinusTotal) {
    weighing->SetMode(AxleMode::ScaleWeightMinusTotal);
    weighing->UpdateAxleWeight(Weight("8000"));
    // Without a connection the weight is fed directly: 8000 becomes axle 1, then 12000 − 8000 =
    // 4000.
    ASSERT_TRUE(weighing->Axle("kg"));
    weighing->UpdateAxleWeight(Weight("12000"));
    EXPECT_EQ(axleWeight->Value(), "4000");
    ASSERT_TRUE(weighing->Axle("kg"));
    EXPECT_EQ(weighing->AxleLines(), (QStringList{"Axle  1   8000 kg", "Axle  2   4000 kg"}));
    EXPECT_EQ(total->Value(), "12000");
}

TEST_F(AxleScreenTest, AxleRecordsTheScaleWeightNotWhatAGaugeHappensToShow) {
    for (const AxleMode mode : {AxleMode::ScaleWeight, AxleMode::ScaleWeightMinusTotal}) {
        // Reset each pass so Total starts at 0. That makes 5000 the expected result in both modes:
        // 5000 − 0 in mode two.
        weighing->Reset();
        weighing->SetMode(mode);
        weighing->UpdateAxleWeight(Weight("5000"));
        // Gauge text written by hand is ignored. Axle uses the weight passed to UpdateAxleWeight
        // and its own running Total.
        axleWeight->SetValue("7000");
        total->SetValue("123");
        ASSERT_TRUE(weighing->Axle("kg"));
        EXPECT_EQ(weighing->AxleLines(), QStringList{"Axle  1   5000 kg"});
        EXPECT_EQ(total->Value(), "5000");
    }
}

TEST_F(AxleScreenTest, AxleWeightBelowOneOrNoNumberRecordsNothing) {
    // This covers zero, a negative value, blank text and text that is not wholly a number. All of
    // these reach the weighing as an integer of 0 or less. The loop never resets, so every case
    // must leave the list empty.
    for (const char* text : {"0", "-40", "", "ERR", "12a", "OFF"}) {
        weighing->UpdateAxleWeight(Weight(text));
        EXPECT_FALSE(weighing->Axle("kg")) << text;
        EXPECT_EQ(list.count(), 0) << text;
        EXPECT_EQ(count->Value(), "0") << text;
        EXPECT_EQ(total->Value(), "0") << text;
        EXPECT_TRUE(scaleSettingsEnabled) << text;
    }
}

TEST_F(AxleScreenTest, ResetStartsTheNextVehicleAndLeavesTheWeightsShown) {
    weighing->UpdateAxleWeight(Weight("9000"));
    ASSERT_TRUE(weighing->Axle("kg"));
    // In the default mode the same 9000 can be recorded twice, giving 18000, unlike the difference
    // mode.
    ASSERT_TRUE(weighing->Axle("kg"));
    EXPECT_EQ(total->Value(), "18000");
    weighing->Reset();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(total->Value(), "0");
    EXPECT_EQ(count->Value(), "0");
    EXPECT_EQ(axleWeight->Value(), "9000");
    EXPECT_EQ(scaleWeight->Value(), "9000");
    EXPECT_TRUE(scaleSettingsEnabled);
}

TEST_F(AxleScreenTest, WithoutALiveWeightTheAxleWeightIsBlankAndAxleRecordsNothingInEitherMode) {
    for (const AxleMode mode : {AxleMode::ScaleWeight, AxleMode::ScaleWeightMinusTotal}) {
        weighing->Reset();
        weighing->SetMode(mode);
        // The previous pass ended with a live weight. ScaleLost puts this pass back to having none
        // before its first check.
        if (mode != AxleMode::ScaleWeight) weighing->ScaleLost();
        const TScaleWeight arriving = Weight("6000");
        // A hand-set Axle Weight does not make Axle record; only UpdateAxleWeight does.
        axleWeight->SetValue("6000");
        EXPECT_FALSE(weighing->Axle("kg")) << "no weight has arrived yet";
        weighing->UpdateAxleWeight(arriving);
        ASSERT_TRUE(weighing->Axle("kg"));

        weighing->UpdateAxleWeight(Weight(""));
        EXPECT_EQ(axleWeight->Value(), "") << "the Axle Weight follows the blank Scale Weight";

        weighing->UpdateAxleWeight(Weight("9000"));
        // ScaleLost blanks the Axle Weight even though 9000 had just arrived.
        weighing->ScaleLost();
        EXPECT_EQ(axleWeight->Value(), "");
        axleWeight->SetValue("9000");
        EXPECT_FALSE(weighing->Axle("kg")) << "a weight shown after the scale was lost is not recorded";
        EXPECT_EQ(list.count(), 1);
        // A weight message that decoded nothing carries the module's empty weight, without a time.
        weighing->UpdateAxleWeight(TScaleWeight{});
        EXPECT_FALSE(weighing->Live());
        EXPECT_FALSE(weighing->Axle("kg"));

        weighing->UpdateAxleWeight(Weight("9000"));
        // In the difference mode one 6000 axle is listed, so 9000 − 6000 = 3000.
        EXPECT_EQ(axleWeight->Value(), mode == AxleMode::ScaleWeight ? "9000" : "3000");
        EXPECT_TRUE(weighing->Axle("kg")) << "the next weight brings Axle back";
        EXPECT_EQ(list.count(), 2);
    }
}

TEST(GaugeText, ReadsAsAnIntegerAsTheRuntimeDoes) {
    // Leading spaces, a sign and "$1F" (31) are accepted. A trailing space, a decimal point,
    // letters and an out-of-range value all give the default.
    const std::vector<std::pair<QString, int>> cases{{"12320", 12320}, {"  12320", 12320}, {"-40", -40}, {"+7", 7},
                                                     {"$1F", 31},      {"", -1},           {"12.5", -1}, {"12320 ", -1},
                                                     {"abc", -1},      {"99999999999", -1}};
    for (const auto& [text, value] : cases) EXPECT_EQ(platform::StrToIntDef(text, -1), value) << text.toStdString();
}

}  // namespace
}  // namespace kestrelon::test
