// The indicator simulator against our own port and collector, as the other tests and benchmarks use it.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <memory>

#include "platform/io/CommPort.h"
#include "platform/io/PacketCollector.h"
#include "support/SerialTestSupport.h"
#include "support/TestSupport.h"

namespace kestrelon::platform {
namespace {

using std::chrono::milliseconds;
using test::WaitUntil;

// Runs the indicator-sim tool from the build's tools directory as a child process. Standard error
// is kept apart so that ReadyLine sees only stdout.
class Simulator {
public:
    explicit Simulator(const QStringList& arguments) {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(KESTRELON_TOOLS_DIR "/indicator-sim/indicator-sim", arguments);
    }
    // Kills the process and waits up to 2 s so it does not outlive the test.
    ~Simulator() {
        process_.kill();
        process_.waitForFinished(2000);
    }

    // The first stdout line, once printed.
    QString ReadyLine() {
        WaitUntil([&] {
            output_ += process_.readAllStandardOutput();
            return output_.contains('\n');
        });
        // Only the text before the first newline is returned, so later output stays buffered in
        // output_.
        return QString::fromLatin1(output_.left(output_.indexOf('\n')));
    }

private:
    QProcess process_;
    QByteArray output_;
};

struct Collected {
    explicit Collected(PacketCollector& collector) {
        QObject::connect(&collector, &PacketCollector::StringPacket, [this](const QString& p) { packets << p; });
    }
    QStringList packets;
};

TEST(IndicatorSim, WeightSequenceOverAPtyFramesThroughThePortsFolder) {
    test::PtyPair pty(test::TestHome());
    test::LinkPort(4, pty.LinkA());
    CommPort port;
    port.SetComNumber(4);
    port.Open();
    PacketCollector collector(&port);
    collector.SetEndString("\r\n");
    collector.SetEnabled(true);
    Collected collected(collector);

    // COM4's device end gets the packets. The escape text "\\x02" arrives as the byte 0x02, width
    // 4 pads 10 to "  10" and -20 to " -20", and packets come 20 ms apart, three in all.
    Simulator sim({"--serial", pty.LinkB(), "--start", "\\x02", "--weights", "10,-20,30", "--width", "4", "--suffix",
                   "kg", "--interval", "20", "--count", "3"});
    EXPECT_TRUE(sim.ReadyLine().startsWith("ready serial"));
    ASSERT_TRUE(WaitUntil([&] { return collected.packets.size() == 3; }));
    EXPECT_EQ(collected.packets, QStringList({"\x02  10kg\r\n", "\x02 -20kg\r\n", "\x02  30kg\r\n"}));
}

TEST(IndicatorSim, PolledIndicatorAnswersOnlyTheReadCommand) {
    Simulator sim({"--tcp-server", "0", "--poll", "R\\r", "--weights", "1250", "--end", "\\r"});
    const QRegularExpressionMatch listening =
        QRegularExpression("^listening 127\\.0\\.0\\.1:(\\d+)$").match(sim.ReadyLine());
    ASSERT_TRUE(listening.hasMatch());

    CommPort port;
    port.SetDeviceLayer(DeviceLayer::Winsock);
    port.SetWsAddress("127.0.0.1");
    port.SetWsPort(listening.captured(1));
    port.Open();
    ASSERT_TRUE(WaitUntil([&] { return port.IsConnected(); }));
    PacketCollector collector(&port);
    collector.SetEndString("\r");
    collector.SetEnabled(true);
    Collected collected(collector);

    // 400 ms of silence shows that a polled indicator sends nothing unasked. The two read commands
    // in one write must then get two answers, and the final pump shows no third answer follows.
    test::PumpEvents(milliseconds(400));
    EXPECT_TRUE(collected.packets.isEmpty());
    port.Write("R\rR\r");
    ASSERT_TRUE(WaitUntil([&] { return collected.packets.size() == 2; }));
    test::PumpEvents(milliseconds(200));
    EXPECT_EQ(collected.packets, QStringList({"1250\r", "1250\r"}));
}

}  // namespace
}  // namespace kestrelon::platform
