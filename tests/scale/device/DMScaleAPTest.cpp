// The scale module's skeleton: settings applied from the data sources, the packet queue, the window
// messages and their relay, the snapshot, and construction and destruction.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QUdpSocket>

#include "ScaleDeviceTestSupport.h"

namespace kestrelon::test {
namespace {

// Before EnableDataSources the port still has number 0; enabling applies the port, framing and
// condition rows. "^B" becomes "\x02", "^M^J" becomes "\r\n", and start and end conditions 2 and 7
// become the weight positions.
TEST_F(ScaleModuleTest, EnablingDataSourcesAppliesPortFramingAndConditionSettings) {
    SetPort({{"port_name", "COM5"},
             {"baud_rate", 19200},
             {"parity", 2},
             {"data_bits", 7},
             {"stop_bits", 2},
             {"time_out", 1234}});
    SetPacket({{"start_string", "^B"}, {"end_string", "^M^J"}, {"start_condition", 2}, {"end_condition", 7}});
    AddCondition("Motion", "M");
    // A quoted run plus caret notation, so "'R'^M" becomes "R\r".
    AddCondition("CmdRead", "'R'^M");
    TDMScale& module = MakeModule();
    EXPECT_EQ(module.ApdWinsockPort1.ComNumber(), 0);

    module.EnableDataSources();

    EXPECT_EQ(module.ApdWinsockPort1.ComNumber(), 5);
    EXPECT_EQ(module.ApdWinsockPort1.BaudRate(), 19200);
    EXPECT_EQ(module.ApdWinsockPort1.Parity(), 2);
    EXPECT_EQ(module.ApdWinsockPort1.DataBits(), 7);
    EXPECT_EQ(module.ApdWinsockPort1.StopBits(), 2);
    EXPECT_EQ(module.TimerDataPacketTimeout.Interval(), 1234);
    EXPECT_EQ(module.StartString, "\x02");
    EXPECT_EQ(module.EndString, "\r\n");
    EXPECT_EQ(module.WeightStartPos, 2);
    EXPECT_EQ(module.WeightEndPos, 7);
    EXPECT_TRUE(module.ApdDataPacket1.Enabled());
    EXPECT_EQ(module.ApdDataPacket1.EndCondition(), platform::PacketEndCondition::EndString);
    EXPECT_EQ(module.ApdDataPacket1.EndString(), QByteArray("\r\n"));
    EXPECT_EQ(module.ConditionMotion, "M");
    // The Negative and Units conditions were not added, so they take the default values "-" and
    // "kg".
    EXPECT_EQ(module.ConditionNegative, "-");
    EXPECT_EQ(module.ConditionUnits, "kg");
    EXPECT_EQ(module.CommandRead, "R\r");
    // The read action is enabled because CmdRead is set. The zero action stays disabled, since
    // only Motion and CmdRead were added.
    EXPECT_TRUE(module.ScaleRead->Enabled());
    EXPECT_FALSE(module.ScaleZero->Enabled());
}

// A fixed length of 20 switches the collector to counting characters and leaves its end string
// empty.
TEST_F(ScaleModuleTest, FixedPacketLengthMakesTheCollectorCountCharacters) {
    SetPacket({{"length", 20}});
    TDMScale& module = MakeModule();
    module.EnableDataSources();
    EXPECT_EQ(module.ApdDataPacket1.EndCondition(), platform::PacketEndCondition::PacketSize);
    EXPECT_EQ(module.ApdDataPacket1.PacketSize(), 20);
    EXPECT_TRUE(module.ApdDataPacket1.EndString().isEmpty());
}

struct BadFramingCase {
    const char* column;
    const char* which;
    // Expected at the end of the alert text, after the scale name and which string is meant.
    const char* reason;
};

class BadFramingStringTest : public ScaleModuleTest, public ::testing::WithParamInterface<BadFramingCase> {};

// The bad string counts as empty; the scale keeps collecting with the other settings and says which string.
TEST_P(BadFramingStringTest, IsReportedOnceNamingTheScaleAndTheCollectorGoesOn) {
    // A "#" with no number after it makes the string invalid.
    SetPacket({{GetParam().column, "^B#"}});
    // The time-out and command set here must still be applied despite the bad string.
    SetPort({{"time_out", 777}});
    AddCondition("CmdRead", "R");
    TDMScale& module = MakeModule(&gauge, &log);
    // The long display time keeps the alert open while it is counted.
    module.dxAlertWindowManager1.SetDisplayTime(600000);
    module.EnableDataSources();
    // The bad string is empty. The untouched one keeps its record default, which gives "\n" for
    // the end and "\x02" for the start.
    EXPECT_EQ(QLatin1String(GetParam().column) == "start_string" ? module.StartString : module.EndString, "");
    EXPECT_EQ(QLatin1String(GetParam().column) == "start_string" ? module.EndString : module.StartString,
              QLatin1String(GetParam().column) == "start_string" ? "\n" : "\x02");
    EXPECT_EQ(module.TimerDataPacketTimeout.Interval(), 777);
    EXPECT_EQ(module.CommandRead, "R");
    EXPECT_TRUE(module.ApdDataPacket1.Enabled());
    const QString expected = QString("%1: the %2 string of the data packet is not valid: %3")
                                 .arg(scaleName, GetParam().which, GetParam().reason);
    // Exactly one alert, naming the scale and the string.
    ASSERT_TRUE(WaitUntil([&] { return module.dxAlertWindowManager1.Count() == 1; }, 30s));
    EXPECT_EQ(module.dxAlertWindowManager1.Items(0)->CurrentMessage().Text, expected);

    // Re-enabling the sources does not add a second message to that alert.
    module.DisableDataSources();
    module.EnableDataSources();
    PumpEvents(100ms);
    EXPECT_EQ(module.dxAlertWindowManager1.Items(0)->MessageCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Strings, BadFramingStringTest,
                         ::testing::Values(BadFramingCase{"start_string", "Start", "Numeric constant expected after #"},
                                           BadFramingCase{"end_string", "End", "Numeric constant expected after #"}),
                         [](const auto& info) { return std::string(info.param.which); });

// An end string of "^" alone is invalid. The serial scale still collects, and the log is joined so
// the check holds however the bytes were split into items.
TEST_F(ScaleModuleTest, SerialScaleWithABadEndStringStillCollectsWhatArrives) {
    SerialIndicator indicator(5, "com5");
    SetPort({{"port_name", "COM5"}});
    SetPacket({{"end_string", "^"}});
    TDMScale& module = Connect(&gauge, &log);
    ASSERT_TRUE(module.IsConnected());
    indicator.Write("\x02  1250 kg\r\n");
    ASSERT_TRUE(WaitUntil([&] { return log.ItemList.join("").contains("1250"); }, 30s));
}

// Only the first scale has a Units row ("lb"). Locating the second scale re-applies the settings,
// and its units fall back to "kg".
TEST_F(ScaleModuleTest, MovingToAScaleWithoutUnitsRowCopiesTheDefaultUnits) {
    const QString second = CreateScale();
    ScaleDatabase().AddCondition(scaleName, "Units", "lb");
    TDMScale& module = MakeModule();
    module.EnableDataSources();
    TDMScaleSettings& settings = *module.GetScaleSettings();
    ASSERT_TRUE(settings.QueryScaleGeneral.Locate("name", scaleName));
    EXPECT_EQ(module.ConditionUnits, "lb");
    ASSERT_TRUE(settings.QueryScaleGeneral.Locate("name", second));
    EXPECT_EQ(module.ConditionUnits, "kg");
}

// Packets handed over by the collector before their messages are handled.
class QueuedPacketsTest : public ScaleModuleTest {
protected:
    // The collector is enabled without connecting, so Feed can hand it bytes as if they came from
    // the port.
    TDMScale& MakeFedModule() {
        TDMScale& module = MakeModule(&gauge, &log);
        module.EnableDataSources();
        module.ApdDataPacket1.SetEnabled(true);
        return module;
    }
    // AddData frames the bytes at once: three packets in one call are queued before any event is
    // handled.
    void Feed(const QByteArray& bytes) { scale->ApdDataPacket1.AddData(bytes); }
};

TEST_F(QueuedPacketsTest, PacketsQueuedTogetherLeaveTheNewestWeightShownAndAllLoggedInArrivalOrder) {
    TDMScale& module = MakeFedModule();
    Feed("\x02  100 kg\r\n\x02  200 kg\r\n\x02  300 kg\r\n");
    // Queued synchronously, before the event loop runs.
    EXPECT_EQ(module.PacketQueue.size(), 3u);
    ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_WEIGHT) == 3; }));
    // Even the first relayed message carries "300": all three are relayed after the whole queue is
    // decoded.
    EXPECT_EQ(recorder->Of(WM_SCALE_WEIGHT).front().weightText, "300");
    // One message handles the three: the gauge is shown once, and the relay still counts every packet.
    EXPECT_EQ(gauge.Values, (std::vector<QString>{"300"}));
    EXPECT_EQ(recorder->Of(WM_SCALE_WEIGHT).back().weightText, "300");
    EXPECT_EQ(log.ItemList, (QStringList{"\x02  100 kg\r\n", "\x02  200 kg\r\n", "\x02  300 kg\r\n"}));
    EXPECT_TRUE(module.PacketQueue.empty());
    EXPECT_EQ(module.WeightText, "300");
    EXPECT_EQ(module.WeightStatus, SCALE_STATUS_GROSS | SCALE_STATUS_UNITS);
    EXPECT_EQ(module.GetHttpSnapshot().WeightText, "300");
    EXPECT_EQ(module.GetHttpSnapshot().LastPacket, "\x02  300 kg\r\n");
}

// The posted message is relayed before the module's own message, which covers both packets, for 1
// + 2 = 3 relays. A single packet later adds one more, for 4.
TEST_F(QueuedPacketsTest, WeightMessageFromAnotherWindowIsRelayedBesideOnePerPacket) {
    TDMScale& module = MakeFedModule();
    // Handled before the module's own message, which stands for both packets.
    platform::PostMessage(module.Handle(), WM_SCALE_WEIGHT);
    Feed("\x02  100 kg\r\n\x02  200 kg\r\n");
    ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_WEIGHT) >= 3; }));
    // The pump makes sure no extra relay follows.
    PumpEvents(100ms);
    EXPECT_EQ(recorder->Count(WM_SCALE_WEIGHT), 3);
    EXPECT_EQ(log.ItemList, (QStringList{"\x02  100 kg\r\n", "\x02  200 kg\r\n"}));
    EXPECT_EQ(module.WeightText, "200");

    Feed("\x02  300 kg\r\n");
    ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_WEIGHT) >= 4; }));
    PumpEvents(100ms);
    EXPECT_EQ(recorder->Count(WM_SCALE_WEIGHT), 4);
    EXPECT_EQ(module.WeightText, "300");
}

TEST_F(QueuedPacketsTest, PacketThatDoesNotFrameIsRecordedButKeepsTheWeight) {
    TDMScale& module = MakeFedModule();
    Feed("\x02M 1250 kg\r\n");
    ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_WEIGHT) == 1; }));
    Feed("\x02  99 kg\r\n");
    ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_WEIGHT) == 2; }));
    Feed("\n");
    ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_WEIGHT) == 3; }));
    // "\n" does not frame, so the weight stays at 99, while LastPacket still records it.
    EXPECT_EQ(module.WeightText, "99");
    EXPECT_EQ(module.LastPacket, "\n");
    Feed("\x02 ERR\r\n");
    ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_WEIGHT) == 4; }));
    // "ERR" frames but holds no digit, so the weight text becomes empty while the status keeps the
    // gross and units flags.
    EXPECT_EQ(module.WeightText, "");
    EXPECT_EQ(module.WeightStatus, SCALE_STATUS_GROSS | SCALE_STATUS_UNITS);
    EXPECT_EQ(module.LastPacket, "\x02 ERR\r\n");
}

// The packet is queued, but the disconnect comes before its message is handled. It is neither
// decoded nor logged, the weight shows the not-connected text, and the message is still relayed.
TEST_F(QueuedPacketsTest, DisconnectBeforeTheMessageDecodesNothingButStillRelays) {
    TDMScale& module = MakeFedModule();
    module.SetNotConnectedText("OFF");
    Feed("\x02  100 kg\r\n");
    module.PortDisconnect->Execute();
    ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_WEIGHT) == 1; }));
    EXPECT_EQ(module.WeightText, "OFF");
    EXPECT_TRUE(log.ItemList.isEmpty());
    // The gauge gets the not-connected text twice and never the weight.
    EXPECT_EQ(gauge.Values, (std::vector<QString>{"OFF", "OFF"}));
}

// While locked, the packet is decoded and logged, and its motion flag sets the gauge colour. The
// value is not shown and nothing is relayed; unlocking restores both the value and the normal
// colour.
TEST_F(QueuedPacketsTest, LockedWeightIsDecodedAndLoggedButNeitherShownNorRelayed) {
    ScaleDatabase().Update("scale_display", scaleName, {{"background_visible", 0}});
    AddCondition("Motion", "M");
    TDMScale& module = MakeFedModule();
    module.SetGaugeScale(&gauge);
    module.ScaleLockWeight->Execute();
    EXPECT_TRUE(module.WeightLocked);
    EXPECT_EQ(module.ScaleLockWeight->Hint(), "Unlock Weight");
    Feed("\x02M 1250 kg\r\n");
    ASSERT_TRUE(WaitUntil([&] { return log.ItemCount() == 1; }));
    PumpEvents(100ms);
    EXPECT_EQ(module.WeightText, "1250");
    EXPECT_TRUE(gauge.Values.empty());
    EXPECT_EQ(gauge.ColorOn, module.GetScaleSettings()->GetPixelColorMotion());
    EXPECT_EQ(recorder->Count(WM_SCALE_WEIGHT), 0);

    module.ScaleLockWeight->Execute();
    EXPECT_FALSE(module.WeightLocked);
    EXPECT_EQ(module.ScaleLockWeight->Hint(), "Lock Weight");
    Feed("\x02  1300 kg\r\n");
    ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_WEIGHT) == 1; }));
    EXPECT_EQ(gauge.Value(), "1300");
    EXPECT_EQ(gauge.ColorOn, module.GetScaleSettings()->GetPixelColorOn());
}

// Manual data replaces both the weight text and LastPacket with "1235" and clears every status
// flag. The log still gets the real packet.
TEST_F(QueuedPacketsTest, ManualWeightReplacesEveryPacketWhileTheLogStillGetsThem) {
    TDMScale& module = MakeFedModule();
    module.ManualWeightData = std::make_unique<TManualWeightData>(TManualWeightData{"1235", true});
    Feed("\x02  100 kg\r\n");
    ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_WEIGHT) == 1; }));
    EXPECT_EQ(module.WeightText, "1235");
    EXPECT_EQ(module.LastPacket, "1235");
    EXPECT_EQ(module.WeightStatus, 0);
    EXPECT_EQ(log.ItemList, QStringList{"\x02  100 kg\r\n"});
}

TEST_F(QueuedPacketsTest, EmptyCollectorPacketIsDroppedAndTimedOutPartialIsQueued) {
    TDMScale& module = MakeFedModule();
    // An empty packet from the collector is dropped before queueing.
    emit module.ApdDataPacket1.StringPacket(QString());
    EXPECT_TRUE(module.PacketQueue.empty());
    // With no end string, this partial packet is queued after the packet time-out and logged as it
    // came.
    Feed("\x02 12");
    ASSERT_TRUE(WaitUntil([&] { return log.ItemCount() == 1; }, 3s));
    EXPECT_EQ(log.ItemList, QStringList{"\x02 12"});
    EXPECT_TRUE(module.ApdDataPacket1.Enabled());
}

TEST_F(QueuedPacketsTest, MemoLogIsClearedWhenTheNextLineWouldNotFit) {
    TDMScale& module = MakeModule(&gauge, &memo);
    module.EnableDataSources();
    module.ApdDataPacket1.SetEnabled(true);
    // Thirteen lines fit the memo.
    for (int i = 0; i < 13; ++i) Feed("\x02 1\r\n");
    ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_WEIGHT) == 13; }));
    EXPECT_EQ(memo.LineCount(), 13);
    // Turns on caret notation, so the next line is written as ^B' 2'^M^J.
    module.ShowControlChars = true;
    Feed("\x02 2\r\n");
    ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_WEIGHT) == 14; }));
    // The fourteenth line would not fit, so the memo is cleared first and holds only this line.
    EXPECT_EQ(memo.Content, "^B' 2'^M^J\r\n");
}

TEST_F(ScaleModuleTest, OwnMessagesAreRelayedAndDisconnectRequestIsNot) {
    TDMScale& module = MakeModule();
    module.EnableDataSources();
    // Connecting sends WM_SCALE_CONNECTED and WM_SCALE_TIMEOUT, both relayed, and starts the HTTP
    // server.
    module.PortConnect->Execute();
    ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_CONNECTED) == 1; }));
    EXPECT_EQ(recorder->Count(WM_SCALE_TIMEOUT), 1);
    EXPECT_TRUE(module.IdTCPServer1.Active());

    recorder->Clear();
    // Of these three messages, only WM_SCALE_DISCONNECTED is relayed. WM_SCALE_DISCONNECT is
    // handled by stopping the server, and the unknown WM_APP+999 is ignored.
    platform::PostMessage(module.Handle(), WM_SCALE_DISCONNECTED);
    platform::PostMessage(module.Handle(), WM_SCALE_DISCONNECT);
    platform::PostMessage(module.Handle(), platform::WM_APP + 999);
    // The test waits for the disconnect to take effect, then pumps so any late relay would show.
    ASSERT_TRUE(WaitUntil([&] { return !module.IdTCPServer1.Active(); }));
    PumpEvents(100ms);
    ASSERT_EQ(recorder->Entries().size(), 1u);
    EXPECT_EQ(recorder->Entries()[0].msg, WM_SCALE_DISCONNECTED);
}

// WM_SCALE_CHANGED makes the module connect, and is itself relayed afterwards. The scale name and
// DDE topic come from the current record.
TEST_F(ScaleModuleTest, ScaleChangedMessageConnectsAndIsRelayedAfterwards) {
    TDMScale& module = MakeModule();
    module.EnableDataSources();
    platform::PostMessage(module.Handle(), WM_SCALE_CHANGED);
    ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_CONNECTED) == 1; }));
    EXPECT_EQ(recorder->Count(WM_SCALE_CHANGED), 1);
    EXPECT_EQ(module.ScaleName, scaleName);
    EXPECT_EQ(module.DdeServerConv1->Name(), scaleName);
}

// Spaces, "#" and parentheses are kept unchanged in the topic.
TEST_F(ScaleModuleTest, AnyScaleNameBecomesTheDdeTopic) {
    ScaleDatabase().Rename(scaleName, "Weigh bridge #2 (north)");
    TDMScale& module = Connect();
    EXPECT_EQ(module.ScaleName, "Weigh bridge #2 (north)");
    EXPECT_EQ(module.DdeServerConv1->Name(), "Weigh bridge #2 (north)");
    EXPECT_EQ(module.DdeServerItem1->Name(), "ScaleWeight");
    // The item is bound to this conversation.
    EXPECT_EQ(module.DdeServerItem1->ServerConv(), module.DdeServerConv1.get());
    ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_CONNECTED) == 1; }));
}

// The defect this guards against: a scale that never opened its port still started the outputs, and a
// change of scale skipped the disconnect, so the next scale could not take its ports.
TEST_F(ScaleModuleTest, ChangingScaleStopsWhatAnUnopenedScaleStarted) {
    const QString second = CreateScale();
    // The probe finds a free port and is closed, so the second scale can bind that port.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 secondPort = probe.serverPort();
    probe.close();
    ScaleDatabase db;
    db.Update("scale_server", second, {{"port", secondPort}});
    db.Update("scale_udp_client", scaleName, {{"enabled", 1}, {"ip_address", "127.0.0.1"}, {"port", 9}});

    // The serial port stays closed, yet the HTTP server and UDP client start.
    TDMScale& module = Connect();
    ASSERT_FALSE(module.IsConnected());
    ASSERT_TRUE(module.IdTCPServer1.Active());
    ASSERT_TRUE(module.UDPClient1.Active());

    // Moving to the second record stops both outputs before any WM_SCALE_CHANGED is handled.
    ASSERT_TRUE(module.GetScaleSettings()->QueryScaleGeneral.Locate("name", second));
    EXPECT_FALSE(module.IdTCPServer1.Active());
    EXPECT_FALSE(module.UDPClient1.Active());
    platform::PostMessage(module.Handle(), WM_SCALE_CHANGED);
    // The count is 2 because the first Connect already sent one.
    ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_CONNECTED) == 2; }));
    EXPECT_EQ(module.IdTCPServer1.BoundPort(), secondPort);
    EXPECT_EQ(module.ScaleName, second);
}

TEST_F(ScaleModuleTest, DestroyingTheModuleReleasesItsPorts) {
    QUdpSocket probe;
    ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    const quint16 udpPort = probe.localPort();
    probe.close();
    // The freed UDP port is given as the scale's tcp_port under device_layer 2.
    SetPort({{"device_layer", 2}, {"ip_address", "127.0.0.1"}, {"tcp_port", QString::number(udpPort)}});
    TDMScale& module = Connect();
    ASSERT_TRUE(module.IsConnected());
    const quint16 httpPort = module.IdTCPServer1.BoundPort();
    // Destroys the module.
    scale.reset();

    QUdpSocket again;
    // Once the module is gone, both the UDP port and the HTTP port can be bound again.
    EXPECT_TRUE(again.bind(QHostAddress::LocalHost, udpPort));
    QTcpServer http;
    EXPECT_TRUE(http.listen(QHostAddress::AnyIPv4, httpPort));
}

// The address carries ":0" only while connected, because the record's port is 0. After a
// disconnect, the port is dropped from the address and the snapshot's scale name is empty.
TEST_F(ScaleModuleTest, ServerAddressGetsThePortOnlyWhileConnected) {
    QUdpSocket probe;
    ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    const quint16 udpPort = probe.localPort();
    probe.close();
    SetPort({{"device_layer", 2}, {"ip_address", "127.0.0.1"}, {"tcp_port", QString::number(udpPort)}});
    ScaleDatabase().Update("scale_server", scaleName, {{"port", 0}, {"update_interval", 3000}});
    TDMScale& module = MakeModule();
    module.EnableDataSources();
    // Before connecting, the address has no port part.
    EXPECT_FALSE(module.GetServerAddress().contains(':'));
    module.PortConnect->Execute();
    EXPECT_TRUE(module.GetServerAddress().endsWith(":0"));
    const THttpSnapshot snapshot = module.GetHttpSnapshot();
    EXPECT_EQ(snapshot.ScaleName, scaleName);
    EXPECT_EQ(snapshot.ServerAddress, module.GetServerAddress());
    EXPECT_EQ(snapshot.UpdateInterval, 3000);
    module.PortDisconnect->Execute();
    EXPECT_FALSE(module.GetHttpSnapshot().ServerAddress.contains(':'));
    EXPECT_EQ(module.GetHttpSnapshot().ScaleName, "");
}

}  // namespace
}  // namespace kestrelon::test
