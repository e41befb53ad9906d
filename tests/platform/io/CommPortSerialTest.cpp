/*
 * Drives CommPort over a real pseudo-terminal reached through the ports-folder link. It checks
 * bytes in both directions, PacketCollector framing on live reads, closing and releasing the
 * device, setting changes on an open port, and the PortFailure kind that each failed open reports.
 * The fixture configures the port but leaves it closed, and each test calls Open itself, so a
 * failure case can change settings first. Data and signals arrive through the event loop, so the
 * checks poll with WaitUntil.
 */
#include <gtest/gtest.h>

#include <QSerialPort>
#include <QSignalSpy>
#include <functional>
#include <memory>

#include "platform/io/CommPort.h"
#include "platform/io/PacketCollector.h"
#include "support/SerialTestSupport.h"
#include "support/TestSupport.h"

namespace kestrelon::platform {
namespace {

using test::LinkPort;
using test::PtyPair;
using test::TestHome;
using test::WaitUntil;

// One number serves both as the COMn link name and as the number the port is told to open.
constexpr int kPort = 7;

// COM7 is one end of a pty pair; the test plays the indicator on the other end.
class SerialPort : public testing::Test {
protected:
    void SetUp() override {
        pty_ = std::make_unique<PtyPair>(TestHome());
        LinkPort(kPort, pty_->LinkA());
        line_.setPortName(pty_->LinkB());
        ASSERT_TRUE(line_.open(QIODevice::ReadWrite)) << line_.errorString().toStdString();
        // The port is left closed here, so a parameterised case can change settings before Open.
        port_.SetDeviceLayer(DeviceLayer::Serial);
        port_.SetComNumber(kPort);
    }

    // Blocks for up to one second until Qt has handed the bytes to the device end.
    void SendFromLine(const QByteArray& bytes) {
        line_.write(bytes);
        line_.waitForBytesWritten(1000);
    }

    // Reads until at least wanted bytes arrive or WaitUntil gives up. The result of WaitUntil is
    // ignored, so a short read shows up as a mismatch in the caller's comparison.
    QByteArray ReadFromLine(qsizetype wanted) {
        QByteArray got;
        WaitUntil([&] {
            got += line_.readAll();
            return got.size() >= wanted;
        });
        return got;
    }

    // Held by pointer so one test can destroy the pair mid-test. It is declared first, so it is
    // destroyed after port_ and line_ have closed their ends.
    std::unique_ptr<PtyPair> pty_;
    QSerialPort line_;
    CommPort port_;
};

TEST_F(SerialPort, BytesTravelBothWaysThroughThePortsFolderLink) {
    QByteArray received;
    // Bytes are appended because one send may arrive split over several DataReceived calls.
    QObject::connect(&port_, &CommPort::DataReceived, [&](const QByteArray& bytes) { received += bytes; });
    port_.Open();
    EXPECT_TRUE(port_.IsOpen());
    EXPECT_TRUE(port_.IsConnected());

    SendFromLine("\x02  1250kg\r\n");
    EXPECT_TRUE(WaitUntil([&] { return received == "\x02  1250kg\r\n"; })) << received.toStdString();

    // U+00B0 must reach the line as the single byte 0xB0, so exactly three bytes are awaited.
    port_.WriteText(QString("R\r") + QChar(0xB0));
    EXPECT_EQ(ReadFromLine(3), QByteArray("R\r\xB0"));
}

TEST_F(SerialPort, CollectorOnThePortFramesPacketsFromTheLine) {
    PacketCollector collector(&port_);
    collector.SetEndString("\r\n");
    collector.SetEnabled(true);
    QStringList packets;
    QObject::connect(&collector, &PacketCollector::StringPacket, [&](const QString& p) { packets << p; });
    port_.Open();

    // The second packet is split over two writes, and the collector must join "13" with
    // ".0kg\r\n".
    SendFromLine("12.5kg\r\n13");
    SendFromLine(".0kg\r\n");
    ASSERT_TRUE(WaitUntil([&] { return packets.size() == 2; }));
    EXPECT_EQ(packets, QStringList({"12.5kg\r\n", "13.0kg\r\n"}));
}

TEST_F(SerialPort, PartialPacketIsDiscardedWhenThePortCloses) {
    PacketCollector collector(&port_);
    collector.SetEndString("\r\n");
    collector.SetEnabled(true);
    QSignalSpy timeouts(&collector, &PacketCollector::PacketTimeout);
    port_.Open();
    SendFromLine("12.");
    // Waits until the three bytes have left the line. The 200 ms pump then lets them reach the
    // collector as a pending partial packet.
    ASSERT_TRUE(WaitUntil([&] { return collector.DroppedBytes() == 0 && line_.bytesToWrite() == 0; }));
    test::PumpEvents(std::chrono::milliseconds(200));
    port_.Close();
    // This pump runs past the one-second time-out. Closing must have moved the three pending bytes
    // into DroppedBytes and stopped the timer, so no PacketTimeout fires.
    test::PumpEvents(std::chrono::milliseconds(1500));
    EXPECT_EQ(timeouts.count(), 0);
    EXPECT_EQ(collector.DroppedBytes(), 3);
}

TEST_F(SerialPort, ReceiverMayCloseThePortFromItsDataEvent) {
    // Closes from inside the data handler. SerialPortIsFree then shows that the device was
    // released despite the re-entry.
    QObject::connect(&port_, &CommPort::DataReceived, [&] { port_.Close(); });
    port_.Open();
    SendFromLine("1250\r\n");
    EXPECT_TRUE(WaitUntil([&] { return !port_.IsOpen(); }));
    test::PumpEvents(std::chrono::milliseconds(100));
    EXPECT_TRUE(SerialPortIsFree(kPort));
}

TEST_F(SerialPort, SecondOpenOfTheSamePortFailsAsInUse) {
    port_.Open();
    CommPort second;
    second.SetComNumber(kPort);
    // FAIL is reached only if the second Open returned instead of throwing.
    try {
        second.Open();
        FAIL() << "second open succeeded";
    } catch (const PortException& e) {
        EXPECT_EQ(e.Failure(), PortFailure::InUse) << e.Message().toStdString();
    }
    EXPECT_FALSE(second.IsOpen());
}

TEST_F(SerialPort, ClosingReleasesThePortForTheNextOpen) {
    QSignalSpy closed(&port_, &CommPort::Closed);
    port_.Open();
    port_.Close();
    EXPECT_FALSE(port_.IsOpen());
    EXPECT_EQ(closed.count(), 1);
    // A fresh CommPort can open COM7 only if Close released the device.
    CommPort next;
    next.SetComNumber(kPort);
    EXPECT_NO_THROW(next.Open());
}

TEST_F(SerialPort, LineThatGoesAwayClosesThePort) {
    QSignalSpy closed(&port_, &CommPort::Closed);
    port_.Open();
    // Removes the device from under the open port, which must notice this by itself and emit
    // Closed exactly once.
    line_.close();
    pty_.reset();
    EXPECT_TRUE(WaitUntil([&] { return !port_.IsOpen(); }));
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(SerialPort, SupportedSettingChangesApplyToTheOpenPort) {
    port_.Open();
    EXPECT_NO_THROW(port_.SetBaudRate(19200));
    EXPECT_NO_THROW(port_.SetParity(schema::Parity::Even));
    EXPECT_NO_THROW(port_.SetDataBits(7));
    EXPECT_NO_THROW(port_.SetStopBits(schema::StopBits::Two));
    EXPECT_NO_THROW(port_.SetParity(schema::Parity::Space));
    EXPECT_EQ(port_.BaudRate(), 19200);
    EXPECT_TRUE(port_.IsOpen());
}

TEST_F(SerialPort, UnsupportedSettingOnTheOpenPortFailsAndLeavesItOpen) {
    port_.Open();
    try {
        // The rejected stop-bits setting must leave the port open, and the write below shows it
        // still carries data.
        port_.SetStopBits(schema::StopBits::OneAndHalf);
        FAIL() << "1.5 stop bits accepted";
    } catch (const PortException& e) {
        EXPECT_EQ(e.Failure(), PortFailure::Other);
    }
    EXPECT_TRUE(port_.IsOpen());
    port_.Write("x");
    EXPECT_EQ(ReadFromLine(1), QByteArray("x"));
}

// name labels the test, arrange adjusts the port before Open, and expected is the kind Open must
// throw.
struct OpenFailureCase {
    const char* name;
    std::function<void(CommPort&)> arrange;
    PortFailure expected;
};

void PrintTo(const OpenFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class SerialOpenFailure : public SerialPort, public testing::WithParamInterface<OpenFailureCase> {};

TEST_P(SerialOpenFailure, OpenFailsWithItsKindAndLeavesThePortClosed) {
    std::unique_ptr<test::LockHolder> holder;
    // The InUse case needs another process holding an exclusive flock on the device. That process
    // starts asynchronously, so the test waits until the port reads as taken.
    if (GetParam().expected == PortFailure::InUse) {
        holder = std::make_unique<test::LockHolder>(pty_->LinkA());
        ASSERT_TRUE(WaitUntil([] { return !SerialPortIsFree(kPort); }));
    }
    GetParam().arrange(port_);
    try {
        port_.Open();
        FAIL() << "open succeeded";
    } catch (const PortException& e) {
        EXPECT_EQ(e.Failure(), GetParam().expected) << e.Message().toStdString();
        EXPECT_FALSE(e.Message().isEmpty());
    }
    EXPECT_FALSE(port_.IsOpen());
}

// COM8 linked to a missing path and port number 0 give NotAvailable, a locked device gives InUse,
// and the four bad settings give Other. The final lambda turns each name into the test-name
// suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerialOpenFailure,
    testing::Values(OpenFailureCase{"LinkToAMissingDevice",
                                    [](CommPort& p) { LinkPort(8, TestHome() + "/gone"), p.SetComNumber(8); },
                                    PortFailure::NotAvailable},
                    OpenFailureCase{"NoPortNumber", [](CommPort& p) { p.SetComNumber(0); }, PortFailure::NotAvailable},
                    OpenFailureCase{"LockedByAnotherProcess", [](CommPort&) {}, PortFailure::InUse},
                    OpenFailureCase{"FourDataBits", [](CommPort& p) { p.SetDataBits(4); }, PortFailure::Other},
                    OpenFailureCase{"OneAndAHalfStopBits",
                                    [](CommPort& p) { p.SetStopBits(schema::StopBits::OneAndHalf); },
                                    PortFailure::Other},
                    OpenFailureCase{"UnknownParity", [](CommPort& p) { p.SetParity(7); }, PortFailure::Other},
                    OpenFailureCase{"ZeroBaudRate", [](CommPort& p) { p.SetBaudRate(0); }, PortFailure::Other}),
    [](const testing::TestParamInfo<OpenFailureCase>& info) { return info.param.name; });

// Needs no fixture: Write on a port that was never opened throws Other.
TEST(SerialPortWithoutLine, WriteToAClosedPortFails) {
    CommPort port;
    try {
        port.Write("R\r");
        FAIL() << "write succeeded";
    } catch (const PortException& e) {
        EXPECT_EQ(e.Failure(), PortFailure::Other);
    }
}

}  // namespace
}  // namespace kestrelon::platform
