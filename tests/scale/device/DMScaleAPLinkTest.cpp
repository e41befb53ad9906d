// The indicator link over real transports: packets in, polling and silence, port failures and settings
// changes while connected.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include "ScaleDeviceTestSupport.h"
#include "platform/core/DialogService.h"
#include "scale/settings/PortHelpers.h"
#include "services/MenuImageIndex.h"

namespace kestrelon::test {
namespace {

// The sign and spaces are decoded away, so these read as "1250", "-40" and "7".
const QByteArray kPacket1250 = "\x02  1250 kg\r\n";
const QByteArray kPacketMinus40 = "\x02-  40 kg\r\n";
const QByteArray kPacket7 = "\x02     7 kg\r\n";

// Two packets in one write, then one packet in two writes; of the two of one write the newer is left shown.
void SendThreePackets(IndicatorEnd& indicator) {
    // The first write puts two whole packets in one read.
    indicator.Write(kPacket1250 + kPacketMinus40);
    PumpEvents(150ms);
    // left(5) is STX and four spaces; the rest arrives 150 ms later, so framing has to join the
    // two reads into one packet.
    indicator.Write(kPacket7.left(5));
    PumpEvents(150ms);
    indicator.Write(kPacket7.mid(5));
}

// Every packet is logged and sent as a weight message, whatever the gauge skipped.
void ExpectThreePacketsHandled(const FakeListBox& log, const FakeDigitalGauge& gauge, const MessageRecorder& recorder) {
    EXPECT_EQ(log.ItemList, (QStringList{kPacket1250, kPacketMinus40, kPacket7}));
    // Packets of one read are shown once, as the newer of them; two reads show 1250 first.
    ASSERT_GE(gauge.Values.size(), 2u);
    // If both packets of the first write arrive in one read, only -40 is shown, which leaves two
    // values; otherwise there are three.
    ASSERT_LE(gauge.Values.size(), 3u);
    if (gauge.Values.size() == 3u) {
        EXPECT_EQ(gauge.Values[0], "1250");
    }
    EXPECT_EQ(gauge.Values[gauge.Values.size() - 2], "-40");
    EXPECT_EQ(gauge.Values.back(), "7");
    const auto weights = recorder.Of(WM_SCALE_WEIGHT);
    ASSERT_EQ(weights.size(), 3u);
    EXPECT_EQ(weights.back().weightText, "7");
    // The last decoded weight carries the gross and units status bits.
    EXPECT_EQ(weights.back().weightStatus, SCALE_STATUS_GROSS | SCALE_STATUS_UNITS);
}

TEST_F(ScaleModuleTest, SerialPacketsArriveFramedAndDecoded) {
    SerialIndicator indicator(5, "com5");
    SetPort({{"port_name", "COM5"}});
    TDMScale& module = Connect(&gauge, &log);
    ASSERT_TRUE(module.IsConnected());
    ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_CONNECTED) == 1; }));
    // Drops whatever the gauge showed while connecting, so only the packet values are checked.
    gauge.Values.clear();

    SendThreePackets(indicator);
    ASSERT_TRUE(WaitUntil([&] { return log.ItemCount() == 3; }));
    PumpEvents(50ms);
    ExpectThreePacketsHandled(log, gauge, *recorder);
    // A serial link has no TCP port, so the server address ends in ":0".
    EXPECT_TRUE(module.GetServerAddress().endsWith(":0"));
}

// Mode 0 makes the module a TCP client of the fake indicator; opening and closing each show an
// information alert captioned with the scale's name.
TEST_F(ScaleModuleTest, TcpClientScaleConnectsDecodesAndAlertsOnOpenAndClose) {
    TcpIndicator indicator;
    SetPort({{"device_layer", 1},
             {"ip_address", "127.0.0.1"},
             {"tcp_port", QString::number(indicator.Port())},
             {"mode", 0}});
    TDMScale& module = Connect(&gauge, &log);
    ASSERT_TRUE(indicator.WaitForPeer());
    const QString address = "127.0.0.1:" + QString::number(indicator.Port());
    ASSERT_TRUE(WaitUntil([&] { return module.dxAlertWindowManager1.Count() == 1; }));
    const platform::AlertMessage opened = module.dxAlertWindowManager1.Items(0)->CurrentMessage();
    EXPECT_EQ(opened.Caption, scaleName);
    EXPECT_EQ(opened.Text, address + " is open");
    EXPECT_EQ(opened.ImageIndex, MainMenuImage::Information);
    gauge.Values.clear();

    SendThreePackets(indicator);
    ASSERT_TRUE(WaitUntil([&] { return log.ItemCount() == 3; }));
    PumpEvents(50ms);
    ExpectThreePacketsHandled(log, gauge, *recorder);

    // Closing from the indicator's side changes the message of the existing alert window instead
    // of opening a second one.
    indicator.CloseConnection();
    ASSERT_TRUE(WaitUntil([&] {
        const platform::AlertWindow* window = module.dxAlertWindowManager1.Items(0);
        return window && window->CurrentMessage().Text == address + " is closed";
    }));
}

// Both packets of a single TCP write are logged, but the gauge and the weight page are left on the
// newer one.
TEST_F(ScaleModuleTest, BurstInOneTcpWriteLeavesTheLatestWeightOnTheGaugeAndThePage) {
    TcpIndicator indicator;
    SetPort({{"device_layer", 1}, {"ip_address", "127.0.0.1"}, {"tcp_port", QString::number(indicator.Port())}});
    TDMScale& module = Connect(&gauge, &log);
    ASSERT_TRUE(indicator.WaitForPeer());
    ASSERT_TRUE(WaitUntil([&] { return module.ApdWinsockPort1.IsConnected(); }, 30s));
    indicator.Write("\x02  100 kg\r\n\x02  200 kg\r\n");
    // An empty PacketQueue shows that both packets have been handled, not just logged.
    ASSERT_TRUE(WaitUntil([&] { return log.ItemCount() == 2 && module.PacketQueue.empty(); }, 30s));
    EXPECT_EQ(log.ItemList, (QStringList{"\x02  100 kg\r\n", "\x02  200 kg\r\n"}));
    EXPECT_EQ(gauge.Value(), "200");
    EXPECT_EQ(module.GetHttpSnapshot().WeightText, "200");
    // Events are pumped again so that any late update that put 100 back on the gauge would show.
    PumpEvents(50ms);
    EXPECT_EQ(gauge.Value(), "200");
    EXPECT_EQ(module.WeightText, "200");
}

// Mode 1 listens instead; tcp_port 0 takes any free port, and ListeningPort reports which one it
// got.
TEST_F(ScaleModuleTest, TcpServerScaleTakesTheIndicatorAsItsClient) {
    SetPort({{"device_layer", 1}, {"ip_address", "127.0.0.1"}, {"tcp_port", "0"}, {"mode", 1}});
    TDMScale& module = Connect(nullptr, &log);
    ASSERT_TRUE(module.IsConnected());
    QTcpSocket indicator;
    indicator.connectToHost(QHostAddress::LocalHost, module.ApdWinsockPort1.ListeningPort());
    ASSERT_TRUE(WaitUntil([&] { return module.ApdWinsockPort1.IsConnected(); }));
    indicator.write(kPacket1250);
    ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_WEIGHT) == 1; }));
    EXPECT_EQ(module.WeightText, "1250");
}

// Device layer 2 receives UDP datagrams on a free port.
TEST_F(ScaleModuleTest, UdpScaleDecodesEachDatagramAndQueuesEmptyOnes) {
    SetPort({{"device_layer", 2}, {"ip_address", "127.0.0.1"}, {"tcp_port", "0"}});
    TDMScale& module = Connect(nullptr, &log);
    ASSERT_TRUE(module.IsConnected());
    const quint16 port = module.ApdWinsockPort1.ListeningPort();
    QUdpSocket indicator;
    indicator.writeDatagram(kPacket1250, QHostAddress::LocalHost, port);
    ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_WEIGHT) == 1; }));
    EXPECT_EQ(module.WeightText, "1250");
    // An empty datagram still produces a weight message and an empty log line, but WeightText
    // keeps 1250, and only LastPacket becomes empty.
    indicator.writeDatagram(QByteArray(), QHostAddress::LocalHost, port);
    ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_WEIGHT) == 2; }));
    EXPECT_EQ(log.ItemList, (QStringList{kPacket1250, ""}));
    EXPECT_EQ(module.WeightText, "1250");
    EXPECT_EQ(module.LastPacket, "");

    // Binding the same port again after the disconnect shows that the link released it.
    module.PortDisconnect->Execute();
    EXPECT_FALSE(module.IsConnected());
    QUdpSocket again;
    EXPECT_TRUE(again.bind(QHostAddress::LocalHost, port));
}

// A port that another socket holds: the failure is in the scale's alert with the address, the port and the
// reason, and the rest of the connect goes on.
TEST_F(ScaleModuleTest, ALinkOrWeightPagePortHeldByAnotherSocketIsShownInTheAlert) {
    // One pass runs with the UDP link's own port held, and one with the weight page's listening
    // port held.
    for (const bool weightPage : {false, true}) {
        SCOPED_TRACE(weightPage ? "weight page" : "UDP link");
        QUdpSocket heldUdp;
        QTcpServer heldTcp;
        quint16 port = 0;
        QString expected;
        if (weightPage) {
            // The weight page's port is held by a TCP listener on all addresses, while the UDP
            // link takes a free port.
            ASSERT_TRUE(heldTcp.listen(QHostAddress::Any, 0));
            port = heldTcp.serverPort();
            SetPort({{"device_layer", 2}, {"ip_address", "127.0.0.1"}, {"tcp_port", "0"}});
            ScaleDatabase().Update("scale_server", scaleName, {{"port", port}});
            expected = QString("%1: the weight page cannot listen on port %2: Cannot listen on 0.0.0.0:%2: ")
                           .arg(scaleName)
                           .arg(port);
        } else {
            // The UDP link's port is held, and the weight page takes port 0.
            ASSERT_TRUE(heldUdp.bind(QHostAddress::LocalHost, 0));
            port = heldUdp.localPort();
            SetPort({{"device_layer", 2}, {"ip_address", "127.0.0.1"}, {"tcp_port", QString::number(port)}});
            ScaleDatabase().Update("scale_server", scaleName, {{"port", 0}});
            expected = QString("%1: the UDP link cannot start: Cannot receive datagrams on 127.0.0.1:%2: ")
                           .arg(scaleName)
                           .arg(port);
        }
        TDMScale& module = MakeModule(&gauge, &log);
        // A long display time keeps the alert up until it is read.
        module.dxAlertWindowManager1.SetDisplayTime(600000);
        module.EnableDataSources();
        module.PortConnect->Execute();
        // Only in the weight-page pass does the link itself open; the connect goes on past that
        // failure.
        EXPECT_EQ(module.ApdWinsockPort1.IsOpen(), weightPage);
        ASSERT_TRUE(WaitUntil([&] { return module.dxAlertWindowManager1.Count() >= 1; }, 30s));
        QStringList texts;
        for (int i = 0; i < module.dxAlertWindowManager1.Count(); ++i)
            texts << module.dxAlertWindowManager1.Items(i)->CurrentMessage().Text;
        const QString shown = texts.join('\n');
        // The reason at the end of the text comes from the socket layer, so only the prefix and
        // "in use" are matched.
        EXPECT_TRUE(shown.contains(expected) && shown.contains("in use")) << shown.toStdString();
        module.PortDisconnect->Execute();
        // Ends this pass's module while the held sockets still exist, so the next pass starts with
        // a fresh module.
        scale.reset();
    }
}

// A page that shows why its link failed hears of each repeat; the alert shows the same text once.
TEST_F(ScaleModuleTest, EachConnectOnAHeldPortSignalsTheAlertsTextWhichTheAlertShowsOnce) {
    for (const bool weightPage : {false, true}) {
        SCOPED_TRACE(weightPage ? "weight page" : "UDP link");
        QUdpSocket heldUdp;
        QTcpServer heldTcp;
        QString expected;
        if (weightPage) {
            ASSERT_TRUE(heldTcp.listen(QHostAddress::Any, 0));
            SetPort({{"device_layer", 2}, {"ip_address", "127.0.0.1"}, {"tcp_port", "0"}});
            ScaleDatabase().Update("scale_server", scaleName, {{"port", heldTcp.serverPort()}});
            expected =
                QString("%1: the weight page cannot listen on port %2: ").arg(scaleName).arg(heldTcp.serverPort());
        } else {
            ASSERT_TRUE(heldUdp.bind(QHostAddress::LocalHost, 0));
            SetPort(
                {{"device_layer", 2}, {"ip_address", "127.0.0.1"}, {"tcp_port", QString::number(heldUdp.localPort())}});
            ScaleDatabase().Update("scale_server", scaleName, {{"port", 0}});
            expected = QString("%1: the UDP link cannot start: Cannot receive datagrams on 127.0.0.1:%2: ")
                           .arg(scaleName)
                           .arg(heldUdp.localPort());
        }
        TDMScale& module = MakeModule();
        module.dxAlertWindowManager1.SetDisplayTime(600000);
        module.EnableDataSources();
        // The spy records LinkFailed emissions along with their text argument.
        QSignalSpy failures(&module, &TDMScale::LinkFailed);
        constexpr int kConnects = 3;
        for (int attempt = 1; attempt <= kConnects; ++attempt) {
            module.PortConnect->Execute();
            // The signal must arrive within Execute, once for each connect.
            ASSERT_EQ(failures.count(), attempt) << "signalled while connecting";
            module.PortDisconnect->Execute();
        }
        const QString text = failures.first().at(0).toString();
        EXPECT_TRUE(text.startsWith(expected) && text.contains("in use")) << text.toStdString();
        // All three connects report the same text, so the alert can merge them.
        for (const QList<QVariant>& failure : failures) EXPECT_EQ(failure.at(0).toString(), text);
        ASSERT_TRUE(WaitUntil([&] { return AlertTexts(module.dxAlertWindowManager1).contains(text); }));
        // Leaves time for any duplicate alert to appear before the alerts are counted.
        PumpEvents(200ms);
        EXPECT_EQ(AlertTexts(module.dxAlertWindowManager1).count(text), 1);
        scale.reset();
    }
}

// Polling: the indicator answers each read command; the next command follows about 250 ms after the answer.
TEST_F(ScaleModuleTest, PolledIndicatorIsAskedAgainShortlyAfterEachAnswer) {
    // The indicator answers within time_out 5000, so polling must follow the answers rather than
    // waiting for the time-out.
    SerialIndicator indicator(5, "com5");
    SetPort({{"port_name", "COM5"}, {"time_out", 5000}});
    // The read command "'R'^M" is sent as R followed by CR.
    AddCondition("CmdRead", "'R'^M");
    TDMScale& module = Connect();
    for (int answer = 0; answer < 3; ++answer) {
        ASSERT_TRUE(indicator.WaitForCommand("R\r", 3s)) << "answer " << answer;
        const qint64 answeredAt = recorder->Now();
        indicator.Write(kPacket1250);
        ASSERT_TRUE(indicator.WaitForCommand("R\r", 3s));
        const qint64 delay = recorder->Now() - answeredAt;
        // The delay must be at least 200 ms and under 1500 ms, which brackets the expected 250 ms.
        EXPECT_GE(delay, 200);
        EXPECT_LT(delay, 1500);
        indicator.Write(kPacket1250);
    }
    EXPECT_EQ(module.WeightText, "1250");
    // Over the whole run only one time-out is recorded; the prompt answers keep any more from
    // coming.
    EXPECT_EQ(recorder->Count(WM_SCALE_TIMEOUT), 1);
}

// Unanswered polling over TCP: the command is repeated every time_out + 250 ms, with a time-out each time.
TEST_F(ScaleModuleTest, SilentPolledTcpIndicatorIsAskedAgainAfterEachTimeout) {
    // With time_out 600 the repeat comes every 850 ms, which the 700 to 2500 ms bounds allow for.
    TcpIndicator indicator;
    SetPort({{"device_layer", 1},
             {"ip_address", "127.0.0.1"},
             {"tcp_port", QString::number(indicator.Port())},
             {"time_out", 600}});
    AddCondition("CmdRead", "'R'^M");
    Connect();
    ASSERT_TRUE(indicator.WaitForPeer());
    ASSERT_TRUE(indicator.WaitForCommand("R\r", 3s));
    qint64 last = recorder->Now();
    for (int repeat = 0; repeat < 3; ++repeat) {
        ASSERT_TRUE(indicator.WaitForCommand("R\r", 4s)) << "repeat " << repeat;
        const qint64 now = recorder->Now();
        EXPECT_GE(now - last, 700);
        EXPECT_LT(now - last, 2500);
        last = now;
    }
    // One time-out per repeat, plus the one before the first repeat, gives at least four.
    EXPECT_GE(recorder->Count(WM_SCALE_TIMEOUT), 4);
}

// A silent serial link keeps reporting time-outs; the gap to the first one is not checked, and
// each later gap must be at least 250 ms.
TEST_F(ScaleModuleTest, SilentSerialScaleTimesOutAgainEveryInterval) {
    SerialIndicator indicator(5, "com5");
    SetPort({{"port_name", "COM5"}, {"time_out", 300}});
    Connect();
    ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_TIMEOUT) >= 5; }, 5s));
    const auto timeouts = recorder->Of(WM_SCALE_TIMEOUT);
    for (size_t i = 2; i < timeouts.size(); ++i) EXPECT_GE(timeouts[i].at - timeouts[i - 1].at, 250);
}

// A silent TCP link reports two time-outs and then stays quiet; only a packet re-arms it for one
// more.
TEST_F(ScaleModuleTest, SilentTcpScaleTimesOutOnce) {
    TcpIndicator indicator;
    SetPort({{"device_layer", 1},
             {"ip_address", "127.0.0.1"},
             {"tcp_port", QString::number(indicator.Port())},
             {"time_out", 300}});
    Connect();
    ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_TIMEOUT) == 2; }, 3s));
    PumpEvents(1200ms);
    EXPECT_EQ(recorder->Count(WM_SCALE_TIMEOUT), 2);
    indicator.Write(kPacket1250);
    ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_WEIGHT) == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_TIMEOUT) == 3; }, 3s));
}

// With time_out 0 no silence is reported after the first time-out, and the unanswered command is
// not sent again until a packet arrives.
TEST_F(ScaleModuleTest, ZeroTimeOutNeverReportsSilenceAndStopsUnansweredPolling) {
    SerialIndicator indicator(5, "com5");
    SetPort({{"port_name", "COM5"}, {"time_out", 0}});
    AddCondition("CmdRead", "'R'^M");
    Connect();
    ASSERT_TRUE(indicator.WaitForCommand("R\r", 3s));
    PumpEvents(1500ms);
    EXPECT_TRUE(indicator.Received().isEmpty());
    EXPECT_EQ(recorder->Count(WM_SCALE_TIMEOUT), 1);
    indicator.Write(kPacket1250);
    EXPECT_TRUE(indicator.WaitForCommand("R\r", 3s));
}

// No port is set, so nothing opens, yet the TCP server starts, the connected message goes out, and
// the packet time-out timer stays stopped.
TEST_F(ScaleModuleTest, NotConnectedSerialScaleOpensNothingButStartsItsOutputs) {
    TDMScale& module = Connect();
    ASSERT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_CONNECTED) == 1; }));
    PumpEvents(1500ms);
    EXPECT_FALSE(module.IsConnected());
    EXPECT_TRUE(module.IdTCPServer1.Active());
    EXPECT_EQ(recorder->Count(WM_SCALE_TIMEOUT), 1);
    EXPECT_FALSE(module.TimerDataPacketTimeout.IsRunning());
}

// Opening a serial port that fails shows the message as an alert first and then in the error box.
class PortFailureTest : public ScaleModuleTest {
protected:
    // The answerer exists only during the connect; it records how many alerts were up when each
    // box opened, and answers OK.
    void ConnectRecordingDialogs() {
        MakeModule();
        scale->EnableDataSources();
        const platform::ScopedDialogAnswerer answerer([this](const platform::DialogRequest& request) {
            alertsAtDialog.push_back(scale->dxAlertWindowManager1.Count());
            dialogs.push_back(request);
            return platform::DialogButton::OK;
        });
        scale->PortConnect->Execute();
    }

    void ExpectAlertAndBox(const QString& message) {
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].Type, platform::DialogType::Error);
        EXPECT_EQ(dialogs[0].Buttons, platform::DialogButtons(platform::DialogButton::OK));
        EXPECT_EQ(dialogs[0].Text, message);
        // Exactly one alert was already up when the single box opened.
        EXPECT_EQ(alertsAtDialog, std::vector<int>{1});
        const platform::AlertMessage alert = scale->dxAlertWindowManager1.Items(0)->CurrentMessage();
        EXPECT_EQ(alert.Caption, scaleName);
        EXPECT_EQ(alert.Text, message);
        EXPECT_EQ(alert.ImageIndex, MainMenuImage::PortFailure);
        EXPECT_FALSE(scale->IsConnected());
        // A failed port still leaves the server active and the connected message sent.
        EXPECT_TRUE(scale->IdTCPServer1.Active());
        EXPECT_TRUE(WaitUntil([&] { return recorder->Count(WM_SCALE_CONNECTED) == 1; }));
    }

    // Each dialog request that the answerer saw, in order.
    std::vector<platform::DialogRequest> dialogs;
    // The alert count at the moment each dialog opened, in step with dialogs.
    std::vector<int> alertsAtDialog;
};

// COM7 is linked to a path that does not exist; the free-port list is built the same way the
// message builds it.
TEST_F(PortFailureTest, MissingPortShowsTheFreePorts) {
    SerialIndicator free(6, "com6");
    LinkPort(7, TestHome() + "/no-such-device");
    SetPort({{"port_name", "COM7"}});
    ConnectRecordingDialogs();
    const QString freePorts = SerialPortListText(PortsInUse::Exclude);
    ASSERT_TRUE(freePorts.split(',').contains("COM6"));
    ExpectAlertAndBox(scaleName +
                      " is trying to use serial port COM7.\n\nThat port is no longer available.\n\nThe following "
                      "ports are available: [b]" +
                      freePorts + "[/b]");
}

TEST_F(PortFailureTest, PortHeldByAnotherProgramShowsThePortsNotInUse) {
    SerialIndicator held(5, "com5");
    SerialIndicator free(6, "com6");
    // Holds the device lock for port 5, as another program would.
    const LockHolder holder(platform::SerialDeviceForPort(5));
    SetPort({{"port_name", "COM5"}});
    ConnectRecordingDialogs();
    const QString freePorts = SerialPortListText(PortsInUse::Exclude);
    ASSERT_TRUE(freePorts.split(',').contains("COM6"));
    ASSERT_FALSE(freePorts.split(',').contains("COM5"));
    ExpectAlertAndBox(scaleName +
                      " is trying to use serial port COM5.\n\nThat port is already in use by another application."
                      "\n\nThe following ports are available and not in use:\n\n[b]" +
                      freePorts + "[/b]");
}

// The box and the alert come at every connect, and so does the signal, with their text.
TEST_F(PortFailureTest, APortHeldByAnotherProgramIsSignalledWithTheBoxsTextAtEveryConnect) {
    // Each of the two connects opens a box and emits LinkFailed with the box's exact text.
    SerialIndicator held(5, "com5");
    const LockHolder holder(platform::SerialDeviceForPort(5));
    SetPort({{"port_name", "COM5"}});
    TDMScale& module = MakeModule();
    module.EnableDataSources();
    QSignalSpy failures(&module, &TDMScale::LinkFailed);
    const platform::ScopedDialogAnswerer answerer([this](const platform::DialogRequest& request) {
        dialogs.push_back(request);
        return platform::DialogButton::OK;
    });
    for (int attempt = 1; attempt <= 2; ++attempt) {
        module.PortConnect->Execute();
        ASSERT_EQ(failures.count(), attempt);
        ASSERT_EQ(dialogs.size(), static_cast<size_t>(attempt));
        EXPECT_EQ(failures.last().at(0).toString(), dialogs.back().Text);
        EXPECT_TRUE(dialogs.back().Text.contains("serial port COM5")) << dialogs.back().Text.toStdString();
        module.PortDisconnect->Execute();
    }
}

// A port setting that the serial port refuses, with the reason that follows the port's name in the
// message.
struct RefusedSettingCase {
    const char* name;
    Columns port;
    const char* reason;  // after the scale and the port
};

void PrintTo(const RefusedSettingCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusedSettingTest : public PortFailureTest, public ::testing::WithParamInterface<RefusedSettingCase> {};

// The port is there and free: the box gives the setting it refuses, and no list of other ports.
TEST_P(RefusedSettingTest, IsShownWithItsOwnReason) {
    SerialIndicator indicator(5, "com5");
    Columns port = GetParam().port;
    port["port_name"] = "COM5";
    SetPort(port);
    ConnectRecordingDialogs();
    ExpectAlertAndBox(scaleName + " is trying to use serial port COM5.\n\n" + GetParam().reason);
}

// stop_bits 0 is reported as 1.5 stop bits in the refusal.
INSTANTIATE_TEST_SUITE_P(
    Settings, RefusedSettingTest,
    ::testing::Values(
        RefusedSettingCase{"Baud", {{"baud_rate", 0}}, "COM5 refuses 0 baud."},
        RefusedSettingCase{"DataBits", {{"data_bits", 4}}, "COM5 refuses 4 data bits: serial ports here take 5 to 8."},
        RefusedSettingCase{
            "StopBits", {{"stop_bits", 0}}, "COM5 refuses 1.5 stop bits: serial ports here take 1 or 2."},
        RefusedSettingCase{"Parity", {{"parity", 9}}, "COM5 refuses parity 9: it is not a parity setting."}),
    [](const auto& info) { return std::string(info.param.name); });

// A TCP port that is not a number is refused before any connection is tried.
TEST_F(PortFailureTest, BadTcpPortNamesTheAddressAndPort) {
    SetPort({{"device_layer", 1}, {"ip_address", "127.0.0.1"}, {"tcp_port", "abc"}, {"mode", 0}});
    ConnectRecordingDialogs();
    ExpectAlertAndBox(scaleName + " is trying to use 127.0.0.1:abc.\n\n\"abc\" is not a TCP port (1 to 65535).");
}

// Another server already listens on the port; since ip_address is empty, the address in the text
// is ":port", and the reason from the socket layer is not matched.
TEST_F(PortFailureTest, ListeningPortInUseNamesTheAddressAndPort) {
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::AnyIPv4, 0));
    const QString port = QString::number(other.serverPort());
    SetPort({{"device_layer", 1}, {"ip_address", ""}, {"tcp_port", port}, {"mode", 1}});
    ConnectRecordingDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs[0].Text.startsWith(scaleName + " is trying to use :" + port + ".\n\ncannot listen: "))
        << dialogs[0].Text.toStdString();
}

// The .invalid domain never resolves, so the failure appears only as an alert, after the lookup
// fails.
TEST_F(ScaleModuleTest, AddressThatDoesNotResolveIsReportedWithTheAddressAndPort) {
    SetPort({{"device_layer", 1}, {"ip_address", "no-such-host.invalid"}, {"tcp_port", "4001"}, {"mode", 0}});
    TDMScale& module = MakeModule();
    module.dxAlertWindowManager1.SetDisplayTime(600000);
    module.EnableDataSources();
    module.PortConnect->Execute();
    ASSERT_TRUE(WaitUntil(
        [&] {
            return module.dxAlertWindowManager1.Count() == 1 &&
                   module.dxAlertWindowManager1.Items(0)->CurrentMessage().Text.startsWith(
                       "no-such-host.invalid:4001 cannot be reached: ");
        },
        30s));
}

// A baud change applies while the link stays connected, while a port change disconnects it and
// shows the not-connected text.
TEST_F(ScaleModuleTest, PortSettingsChangedWhileConnectedApplyAsTheyShould) {
    SerialIndicator indicator(5, "com5");
    SerialIndicator other(6, "com6");
    SetPort({{"port_name", "COM5"}, {"baud_rate", 9600}});
    TDMScale& module = Connect();
    module.SetNotConnectedText("---");
    platform::Query& port = module.GetScaleSettings()->QueryScalePort;

    port.Edit();
    port.FieldByName("baud_rate").SetAsInteger(19200);
    EXPECT_TRUE(module.IsConnected());
    EXPECT_EQ(module.ApdWinsockPort1.BaudRate(), 19200);

    port.FieldByName("port_name").SetAsString("COM6");
    EXPECT_FALSE(module.IsConnected());
    EXPECT_EQ(module.ApdWinsockPort1.ComNumber(), 6);
    EXPECT_EQ(module.WeightText, "---");

    // Switching to layer 2 resets the port fields to their defaults and moves the link to port
    // 7777.
    port.FieldByName("device_layer").SetAsInteger(2);
    EXPECT_EQ(module.DeviceLayer, 2);
    EXPECT_EQ(port.FieldByName("port_name").AsString(), "Not connected");
    EXPECT_EQ(port.FieldByName("ip_address").AsString(), "0.0.0.0");
    EXPECT_EQ(port.FieldByName("tcp_port").AsString(), "7777");
    EXPECT_EQ(port.FieldByName("mode").AsInteger(), 0);
    EXPECT_EQ(module.ApdWinsockPort1.ComNumber(), 0);
    EXPECT_EQ(module.ApdWinsockPort1.WsPort(), "7777");
    // Cancel restores layer 0 and COM5 to both the module and the link.
    port.Cancel();
    EXPECT_EQ(module.DeviceLayer, 0);
    EXPECT_EQ(module.ApdWinsockPort1.ComNumber(), 5);
}

// Posting the record disconnects the link and gives the timer the new time_out of 2500 ms.
TEST_F(ScaleModuleTest, PortRecordPostedWhileConnectedDisconnectsAndAppliesIt) {
    SerialIndicator indicator(5, "com5");
    SetPort({{"port_name", "COM5"}});
    TDMScale& module = Connect();
    platform::Query& port = module.GetScaleSettings()->QueryScalePort;
    port.Edit();
    port.FieldByName("time_out").SetAsInteger(2500);
    EXPECT_TRUE(module.IsConnected());
    port.Post();
    EXPECT_FALSE(module.IsConnected());
    EXPECT_EQ(module.TimerDataPacketTimeout.Interval(), 2500);
}

}  // namespace
}  // namespace kestrelon::test
