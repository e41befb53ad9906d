// Hand-edited settings: a stored number that is not one never ends the process. It is shown once, naming the
// scale, the table and the column; what needs it stays off and the rest runs.
#include <gtest/gtest.h>

#include "ScaleDeviceTestSupport.h"
#include "services/AlertWindowHelpers.h"

namespace kestrelon::test {
namespace {

struct BadNumberCase {
    const char* table;
    const char* column;
};

// Lets gtest print a case as table.column in test output, in place of raw bytes.
void PrintTo(const BadNumberCase& c, std::ostream* out) {
    *out << c.table << "." << c.column;
}

// Gathers the text of every message in every alert window the shared alert manager holds, so a
// test can check both the wording and how many alerts were raised.
QStringList ErrorAlerts() {
    const platform::AlertWindowManager& alerts = DMAlertWindowHelpers().dxAlertWindowManager1;
    QStringList texts;
    for (int i = 0; i < alerts.Count(); ++i) {
        for (const platform::AlertMessage& message : alerts.Items(i)->Messages()) texts << message.Text;
    }
    return texts;
}

class BadStoredNumberTest : public ScaleModuleTest, public ::testing::WithParamInterface<BadNumberCase> {
protected:
    void SetUp() override {
        ScaleModuleTest::SetUp();
        // A long display time keeps the alerts on hand while the test waits and then counts them.
        DMAlertWindowHelpers().dxAlertWindowManager1.SetDisplayTime(600000);
    }
};

TEST_P(BadStoredNumberTest, IsShownOnceNamingScaleTableAndColumnWhileTheModuleRuns) {
    const BadNumberCase& c = GetParam();
    // A scale_condition value can only be corrupted in a row that exists, so one condition is
    // added before it is overwritten with "abc".
    if (QLatin1String(c.table) == "scale_condition") {
        AddCondition("Motion", "M");
        ScaleDatabase().Update(c.table, scaleName, {{c.column, "abc"}});
    } else {
        ScaleDatabase().Update(c.table, scaleName, {{c.column, "abc"}});
    }
    TDMScale& module = MakeModule(&gauge, &log);
    // Neither enabling the data sources nor connecting may throw, despite the bad number.
    EXPECT_NO_THROW(module.EnableDataSources());
    EXPECT_NO_THROW(module.PortConnect->Execute());
    // The server address is still there, showing that the rest of the module kept running.
    EXPECT_FALSE(module.GetServerAddress().isEmpty());
    // A disconnect and a second connect read the bad value again; the alert must still appear only
    // once.
    module.PortDisconnect->Execute();
    module.PortConnect->Execute();
    const QString expected = QString(
                                 "%1: the value \"abc\" of %2.%3 is not a whole number; what needs it stays off "
                                 "until it is corrected.")
                                 .arg(scaleName, c.table, c.column);
    ASSERT_TRUE(WaitUntil([&] { return ErrorAlerts().contains(expected); }, 30s))
        << ErrorAlerts().join('\n').toStdString();
    // After the alert arrives, events are pumped a little longer so that any duplicate would have
    // time to show before the count is checked.
    PumpEvents(100ms);
    EXPECT_EQ(ErrorAlerts(), QStringList{expected});
}

INSTANTIATE_TEST_SUITE_P(
    Columns, BadStoredNumberTest,
    ::testing::Values(
        BadNumberCase{"scale_server", "port"}, BadNumberCase{"scale_server", "update_interval"},
        BadNumberCase{"scale_port", "device_layer"}, BadNumberCase{"scale_port", "mode"},
        BadNumberCase{"scale_port", "baud_rate"}, BadNumberCase{"scale_port", "parity"},
        BadNumberCase{"scale_port", "data_bits"}, BadNumberCase{"scale_port", "stop_bits"},
        BadNumberCase{"scale_port", "time_out"}, BadNumberCase{"scale_data_packet", "length"},
        BadNumberCase{"scale_data_packet", "start_condition"}, BadNumberCase{"scale_data_packet", "end_condition"},
        BadNumberCase{"scale_udp_client", "port"}, BadNumberCase{"scale_udp_client", "enabled"},
        BadNumberCase{"scale_remote_display_port", "device_layer"},
        BadNumberCase{"scale_remote_display_port", "baud_rate"}, BadNumberCase{"scale_display", "display_mode"},
        BadNumberCase{"scale_display", "background_visible"}, BadNumberCase{"scale_condition", "enabled"}),
    [](const auto& info) { return std::string(info.param.table) + "_" + info.param.column; });

// The process that crashed on it: scale-probe connects, runs and ends normally.
TEST_F(ScaleModuleTest, ProbeWithANonNumericWeightPagePortConnectsAndEndsNormally) {
    // The bad weight page port is written before the tool starts, so scale-probe reads it when it
    // connects.
    ScaleDatabase().Update("scale_server", scaleName, {{"port", "abc"}});
    // Runs scale-probe for one second; it must end normally with code 0 and report that it
    // disconnected.
    Tool probe("scale-probe", {"--seconds", "1"});
    ASSERT_TRUE(probe.WaitForExit(30s));
    EXPECT_EQ(probe.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.Process().exitCode(), 0) << probe.Errors().toStdString();
    EXPECT_TRUE(probe.Lines().contains("disconnected")) << probe.Lines().join('\n').toStdString();
}

TEST_F(ScaleModuleTest, BadWeightPagePortKeepsThePageOffAndTheLinkOn) {
    SerialIndicator indicator(5, "com5");
    SetPort({{"port_name", "COM5"}});
    ScaleDatabase().Update("scale_server", scaleName, {{"port", "abc"}});
    TDMScale& module = Connect(&gauge, &log);
    // The bad port keeps the weight page server off.
    EXPECT_FALSE(module.IdTCPServer1.Active());
    // A frame from the serial indicator still reaches the module, and its weight 1250 shows.
    indicator.Write("\x02  1250 kg\r\n");
    ASSERT_TRUE(WaitUntil([&] { return module.WeightText == "1250"; }, 30s));
}

TEST_F(ScaleModuleTest, BadLineSettingKeepsTheLinkOffAndTheWeightPageOn) {
    SerialIndicator indicator(5, "com5");
    // A non-numeric baud rate keeps the serial link closed, while the weight page server still
    // starts.
    SetPort({{"port_name", "COM5"}, {"baud_rate", "fast"}});
    TDMScale& module = Connect(&gauge, &log);
    EXPECT_FALSE(module.ApdWinsockPort1.IsOpen());
    EXPECT_TRUE(module.IdTCPServer1.Active());
}

TEST_F(ScaleModuleTest, WeightPagePortOutOfRangeIsReportedAndTheLinkStillConnects) {
    SerialIndicator indicator(5, "com5");
    SetPort({{"port_name", "COM5"}});
    // 70000 is a whole number but above 65535, so it fails the range check rather than the number
    // check; the alert names the port and the range.
    ScaleDatabase().Update("scale_server", scaleName, {{"port", 70000}});
    TDMScale& module = MakeModule(&gauge, &log);
    module.dxAlertWindowManager1.SetDisplayTime(600000);
    module.EnableDataSources();
    module.PortConnect->Execute();
    EXPECT_TRUE(module.ApdWinsockPort1.IsOpen());
    EXPECT_FALSE(module.IdTCPServer1.Active());
    ASSERT_TRUE(WaitUntil([&] { return module.dxAlertWindowManager1.Count() == 1; }, 30s));
    EXPECT_EQ(module.dxAlertWindowManager1.Items(0)->CurrentMessage().Text,
              scaleName + ": the weight page cannot listen on port 70000: it is not a TCP port (0 to 65535).");
}

TEST_F(ScaleModuleTest, UnknownDeviceLayerIsReportedAndOpensNothing) {
    // Device layer 7 is none of 0, 1 or 2, so no link is opened and the alert lists the known
    // values.
    SetPort({{"device_layer", 7}, {"port_name", "COM5"}});
    TDMScale& module = MakeModule(&gauge, &log);
    module.dxAlertWindowManager1.SetDisplayTime(600000);
    module.EnableDataSources();
    module.PortConnect->Execute();
    EXPECT_FALSE(module.ApdWinsockPort1.IsOpen());
    ASSERT_TRUE(WaitUntil([&] { return module.dxAlertWindowManager1.Count() == 1; }, 30s));
    EXPECT_EQ(module.dxAlertWindowManager1.Items(0)->CurrentMessage().Text,
              scaleName +
                  ": the device layer 7 of scale_port is not known (0 serial, 1 TCP, 2 UDP); the link stays off "
                  "until it is corrected.");
}

TEST_F(ScaleModuleTest, UdpOutputHostThatDoesNotResolveIsReportedOnceAndPacketsStillShow) {
    SerialIndicator indicator(5, "com5");
    SetPort({{"port_name", "COM5"}});
    ScaleDatabase().Update("scale_udp_client", scaleName,
                           {{"ip_address", "no-such-host.invalid"}, {"port", 12000}, {"enabled", 1}});
    TDMScale& module = MakeModule(&gauge, &log);
    module.dxAlertWindowManager1.SetDisplayTime(600000);
    module.EnableDataSources();
    module.PortConnect->Execute();
    // Only the start of the alert is compared, since the rest of the text comes from the host
    // lookup's error.
    const QString prefix = scaleName + ": the UDP output is off: The host \"no-such-host.invalid\" cannot be found";
    ASSERT_TRUE(WaitUntil(
        [&] {
            return module.dxAlertWindowManager1.Count() == 1 &&
                   module.dxAlertWindowManager1.Items(0)->CurrentMessage().Text.startsWith(prefix);
        },
        30s));
    // Five frames pass through while UDP output is off. The log gets all five, but the host is
    // looked up only once and the alert holds a single message.
    for (int i = 0; i < 5; ++i) indicator.Write("\x02  1250 kg\r\n");
    ASSERT_TRUE(WaitUntil([&] { return log.ItemCount() >= 5; }, 30s));
    EXPECT_EQ(module.WeightText, "1250");
    EXPECT_EQ(module.UDPClient1.Lookups(), 1);
    EXPECT_EQ(module.dxAlertWindowManager1.Items(0)->MessageCount(), 1);
}

}  // namespace
}  // namespace kestrelon::test
