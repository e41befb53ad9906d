// A link that is not there yet, or goes away while connected: indicators that start late or reboot, a TCP
// client that leaves a listening scale, a serial device that disappears and comes back. indicator-sim is
// the indicator.
#include <gtest/gtest.h>

#include <csignal>

#include <QSignalSpy>
#include <QTcpServer>

#include "ScaleDeviceTestSupport.h"

namespace kestrelon::test {
namespace {

// Binding port 0 lets the system pick a free port. The probe closes when it returns, so nothing
// listens there and a connect is refused until an indicator starts.
quint16 FreeTcpPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("no free port");
    return probe.serverPort();
}

// Shared steps for the recovery tests: connect with alerts kept, wait for an alert, and start or
// kill indicator-sim.
class LinkRecoveryTest : public ScaleModuleTest {
protected:
    // A display time of 600000 ms keeps every alert listed while the tests wait and count. The
    // module is built, then its data sources are enabled, then PortConnect runs.
    TDMScale& ConnectKeepingAlerts() {
        MakeModule(&gauge, &log);
        scale->dxAlertWindowManager1.SetDisplayTime(600000);
        scale->EnableDataSources();
        scale->PortConnect->Execute();
        return *scale;
    }

    bool WaitForAlert(const QString& text) {
        return WaitUntil([&] { return AlertTexts(scale->dxAlertWindowManager1).contains(text); }, 30s);
    }

    // indicator-sim acts as a TCP server sending the weight every 100 ms. This returns only after
    // the tool prints "listening", so a connect can succeed; otherwise it throws.
    static std::unique_ptr<Tool> StartTcpIndicator(quint16 port, const QString& weight) {
        auto indicator = std::make_unique<Tool>(
            "indicator-sim", QStringList{"--tcp-server", QString::number(port), "--start", "\\x02", "--weights", weight,
                                         "--width", "6", "--suffix", " kg", "--interval", "100"});
        if (!indicator->WaitForLine("listening", 30s)) throw std::runtime_error("indicator-sim did not listen");
        return indicator;
    }

    // SIGKILL ends the tool at once, with no orderly shutdown of its own.
    static void Kill(Tool& tool) {
        ::kill(static_cast<pid_t>(tool.Process().processId()), SIGKILL);
        tool.WaitForExit(30s);
    }
};

TEST_F(LinkRecoveryTest, TcpIndicatorThatStartsAfterTheScaleConnectsIsReachedAndReportedOnce) {
    const quint16 port = FreeTcpPort();
    const QString address = "127.0.0.1:" + QString::number(port);
    // device_layer 1 selects the TCP link to ip_address:tcp_port. Mode 0 has the scale connect
    // out, while mode 1 has it listen.
    SetPort({{"device_layer", 1}, {"ip_address", "127.0.0.1"}, {"tcp_port", QString::number(port)}, {"mode", 0}});
    TDMScale& module = ConnectKeepingAlerts();
    ASSERT_TRUE(WaitForAlert(address + " cannot be reached: Connection refused"));

    // Two seconds of further refused tries pass before the indicator appears, yet the refusal
    // alert must still be listed only once.
    PumpEvents(2s);
    const auto indicator = StartTcpIndicator(port, "1250");
    ASSERT_TRUE(WaitUntil([&] { return module.WeightText == "1250"; }, 30s));
    EXPECT_TRUE(AlertTexts(module.dxAlertWindowManager1).contains(address + " is open"));
    EXPECT_EQ(AlertTexts(module.dxAlertWindowManager1).count(address + " cannot be reached: Connection refused"), 1);
}

TEST_F(LinkRecoveryTest, AnIndicatorThatStaysUnreachableIsSignalledAtEveryTryAndAlertedOnce) {
    const quint16 port = FreeTcpPort();
    const QString expected = "127.0.0.1:" + QString::number(port) + " cannot be reached: Connection refused";
    SetPort({{"device_layer", 1}, {"ip_address", "127.0.0.1"}, {"tcp_port", QString::number(port)}, {"mode", 0}});
    TDMScale& module = MakeModule(&gauge, &log);
    module.dxAlertWindowManager1.SetDisplayTime(600000);
    module.EnableDataSources();
    // LinkFailed carries the failure text and is emitted on every try, unlike the alert.
    QSignalSpy failures(&module, &TDMScale::LinkFailed);
    module.PortConnect->Execute();
    // The connect, then the first try again 5 s later.
    ASSERT_TRUE(WaitUntil([&] { return failures.count() >= 2; }, 30s));
    for (const QList<QVariant>& failure : failures) EXPECT_EQ(failure.at(0).toString(), expected);
    ASSERT_TRUE(WaitForAlert(expected));
    // Gives any second alert time to arrive before it is counted.
    PumpEvents(200ms);
    EXPECT_EQ(AlertTexts(module.dxAlertWindowManager1).count(expected), 1);
}

TEST_F(LinkRecoveryTest, TcpIndicatorRestartedMidStreamIsReachedAgain) {
    const quint16 port = FreeTcpPort();
    const QString address = "127.0.0.1:" + QString::number(port);
    auto indicator = StartTcpIndicator(port, "1250");
    SetPort({{"device_layer", 1}, {"ip_address", "127.0.0.1"}, {"tcp_port", QString::number(port)}, {"mode", 0}});
    TDMScale& module = ConnectKeepingAlerts();
    ASSERT_TRUE(WaitUntil([&] { return module.WeightText == "1250"; }, 30s));

    Kill(*indicator);
    ASSERT_TRUE(WaitForAlert(address + " is closed"));
    ASSERT_TRUE(WaitForAlert(address + " cannot be reached: Connection refused"));
    indicator = StartTcpIndicator(port, "2500");
    ASSERT_TRUE(WaitUntil([&] { return module.WeightText == "2500"; }, 30s));
    // Two "is open" alerts: one for the first connect, one for the reconnect.
    EXPECT_EQ(AlertTexts(module.dxAlertWindowManager1).count(address + " is open"), 2);
}

TEST_F(LinkRecoveryTest, DisconnectStopsTheRetries) {
    const quint16 port = FreeTcpPort();
    SetPort({{"device_layer", 1}, {"ip_address", "127.0.0.1"}, {"tcp_port", QString::number(port)}, {"mode", 0}});
    TDMScale& module = ConnectKeepingAlerts();
    // This waits until the first connect has failed, so a retry is pending when PortDisconnect
    // runs.
    ASSERT_TRUE(WaitUntil([&] { return !module.ApdWinsockPort1.IsOpen(); }, 30s));
    module.PortDisconnect->Execute();
    QTcpServer indicator;
    ASSERT_TRUE(indicator.listen(QHostAddress::LocalHost, port));
    // 6.5 s outlasts the 5 s retry interval, so any retry still scheduled would have connected
    // here.
    EXPECT_FALSE(indicator.waitForNewConnection(6500));
    EXPECT_FALSE(module.ApdWinsockPort1.IsOpen());
}

TEST_F(LinkRecoveryTest, ListeningScaleTakesTheNextIndicatorAfterItsClientLeft) {
    // tcp_port "0" with mode 1 has the scale listen on a port the system picks, which is then read
    // back through ListeningPort.
    SetPort({{"device_layer", 1}, {"ip_address", "127.0.0.1"}, {"tcp_port", "0"}, {"mode", 1}});
    TDMScale& module = ConnectKeepingAlerts();
    const QString target = "127.0.0.1:" + QString::number(module.ApdWinsockPort1.ListeningPort());
    auto client = [&](const QString& weight) {
        return std::make_unique<Tool>(
            "indicator-sim", QStringList{"--tcp-client", target, "--start", "\\x02", "--weights", weight, "--width",
                                         "6", "--suffix", " kg", "--interval", "100"});
    };
    auto first = client("1250");
    ASSERT_TRUE(WaitUntil([&] { return module.WeightText == "1250"; }, 30s));
    Kill(*first);
    ASSERT_TRUE(WaitUntil([&] { return !module.ApdWinsockPort1.IsConnected(); }, 30s));
    // Losing the client leaves the listener open, ready for the next one.
    EXPECT_TRUE(module.ApdWinsockPort1.IsOpen());
    auto second = client("2500");
    ASSERT_TRUE(WaitUntil([&] { return module.WeightText == "2500"; }, 30s));
}

TEST_F(LinkRecoveryTest, SerialDeviceThatDisappearsIsReportedOnceAndReopenedWhenItComesBack) {
    // A linked pty pair under the test home. LinkPort makes COM5 resolve to side A and the
    // simulator writes to side B.
    auto pair = std::make_unique<PtyPair>(TestHome(), "com5A", "com5B");
    LinkPort(5, pair->LinkA());
    SetPort({{"port_name", "COM5"}});
    auto serialIndicator = [&](const QString& weight) {
        return std::make_unique<Tool>(
            "indicator-sim", QStringList{"--serial", pair->LinkB(), "--start", "\\x02", "--weights", weight, "--width",
                                         "6", "--suffix", " kg", "--interval", "100"});
    };
    auto indicator = serialIndicator("1250");
    TDMScale& module = ConnectKeepingAlerts();
    ASSERT_TRUE(WaitUntil([&] { return module.WeightText == "1250"; }, 30s));

    Kill(*indicator);
    indicator.reset();
    // Dropping the pair removes the device, which the module reports as the port going away.
    pair.reset();
    ASSERT_TRUE(WaitForAlert("COM5 cannot be reached: Serial port COM5 went away."));
    EXPECT_FALSE(module.ApdWinsockPort1.IsOpen());
    // Six seconds spans at least one retry, yet only one "cannot be reached" alert is listed.
    PumpEvents(6s);
    EXPECT_EQ(AlertTexts(module.dxAlertWindowManager1).filter("cannot be reached").size(), 1);

    // The same names bring COM5 back, and the module reopens it without another connect.
    pair = std::make_unique<PtyPair>(TestHome(), "com5A", "com5B");
    indicator = serialIndicator("2500");
    ASSERT_TRUE(WaitUntil([&] { return module.WeightText == "2500"; }, 30s));
    EXPECT_TRUE(module.ApdWinsockPort1.IsOpen());
}

}  // namespace
}  // namespace kestrelon::test
