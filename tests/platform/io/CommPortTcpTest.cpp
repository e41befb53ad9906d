/*
 * Exercises CommPort's Winsock layer on localhost in client and server mode. Client tests listen
 * with a QTcpServer on a port the OS picks and point the port at it. Server tests open the port on
 * port 0 and connect QTcpSockets to whatever ListeningPort reports. WsConnect, WsDisconnect,
 * Closed and ErrorOccurred are counted with QSignalSpy, and every count is read after polling the
 * event loop, because connecting, receiving and peer disconnects all arrive asynchronously.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "platform/io/CommPort.h"
#include "platform/io/PacketCollector.h"
#include "support/TestSupport.h"

namespace kestrelon::platform {
namespace {

using test::WaitUntil;

// A port number that nothing listens on at the moment.
quint16 UnusedPort() {
    // Listening on port 0 makes the OS pick a free port. The probe closes when it goes out of
    // scope at return, so a connect to that port is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Returns the kind Open threw. If Open succeeds, ADD_FAILURE marks the test failed even when the
// caller expected Other.
PortFailure OpenFailure(CommPort& port) {
    try {
        port.Open();
    } catch (const PortException& e) {
        return e.Failure();
    }
    ADD_FAILURE() << "open succeeded";
    return PortFailure::Other;
}

class TcpClientPort : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(indicator_.listen(QHostAddress::LocalHost, 0));
        port_.SetDeviceLayer(DeviceLayer::Winsock);
        port_.SetWsMode(WsMode::Client);
        port_.SetWsAddress("127.0.0.1");
        port_.SetWsPort(QString::number(indicator_.serverPort()));
    }

    // Returns nullptr if no connection arrives within WaitUntil's limit. The socket returned is a
    // child of indicator_, which deletes it.
    QTcpSocket* AcceptIndicatorSide() {
        if (!WaitUntil([&] { return indicator_.hasPendingConnections(); })) return nullptr;
        return indicator_.nextPendingConnection();
    }

    QTcpServer indicator_;
    CommPort port_;
};

TEST_F(TcpClientPort, ConnectsExchangesBytesAndClosesWhenThePeerLeaves) {
    QSignalSpy connects(&port_, &CommPort::WsConnect);
    QSignalSpy disconnects(&port_, &CommPort::WsDisconnect);
    QSignalSpy closed(&port_, &CommPort::Closed);
    QByteArray received;
    QObject::connect(&port_, &CommPort::DataReceived, [&](const QByteArray& b) { received += b; });

    // Open returns before the TCP connection completes, so IsOpen is true at once while
    // IsConnected waits for WsConnect.
    port_.Open();
    EXPECT_TRUE(port_.IsOpen());
    QTcpSocket* indicator = AcceptIndicatorSide();
    ASSERT_NE(indicator, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return connects.count() == 1; }));
    EXPECT_TRUE(port_.IsConnected());

    indicator->write("ST,GS,  1250kg\r\n");
    EXPECT_TRUE(WaitUntil([&] { return received == "ST,GS,  1250kg\r\n"; }));
    port_.Write("R\r\n");
    QByteArray command;
    EXPECT_TRUE(WaitUntil([&] { return (command += indicator->readAll()) == "R\r\n"; }));

    // In client mode the peer leaving ends the port: one WsDisconnect, one Closed, and IsOpen
    // false.
    indicator->disconnectFromHost();
    EXPECT_TRUE(WaitUntil([&] { return disconnects.count() == 1; }));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(port_.IsOpen());
}

TEST_F(TcpClientPort, CloseTellsOfTheDisconnectAndThePeerSeesTheEnd) {
    QSignalSpy disconnects(&port_, &CommPort::WsDisconnect);
    port_.Open();
    QTcpSocket* indicator = AcceptIndicatorSide();
    ASSERT_NE(indicator, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return port_.IsConnected(); }));
    // The disconnect count is read right after Close with no wait, so Close emits WsDisconnect
    // synchronously.
    port_.Close();
    EXPECT_EQ(disconnects.count(), 1);
    EXPECT_FALSE(port_.IsOpen());
    EXPECT_TRUE(WaitUntil([&] { return indicator->state() == QAbstractSocket::UnconnectedState; }));
}

TEST_F(TcpClientPort, RefusedConnectionReportsAnErrorAndClosesWithoutConnectEvents) {
    port_.SetWsPort(QString::number(UnusedPort()));
    QSignalSpy connects(&port_, &CommPort::WsConnect);
    QSignalSpy disconnects(&port_, &CommPort::WsDisconnect);
    QSignalSpy errors(&port_, &CommPort::ErrorOccurred);
    // A refused connection does not make Open throw. It comes later as one ErrorOccurred, after
    // which the port closes without ever emitting WsConnect or WsDisconnect.
    port_.Open();
    EXPECT_TRUE(WaitUntil([&] { return !port_.IsOpen(); }));
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(connects.count(), 0);
    EXPECT_EQ(disconnects.count(), 0);
}

TEST_F(TcpClientPort, WriteBeforeThePeerAnswersFails) {
    port_.Open();
    try {
        // No events are processed between Open and Write, so the connection is not yet up and
        // Write throws.
        port_.Write("R\r");
        FAIL() << "write succeeded";
    } catch (const PortException& e) {
        EXPECT_EQ(e.Failure(), PortFailure::Other);
    }
}

TEST_F(TcpClientPort, SettingsThatNameNoPeerFailTheOpen) {
    // A non-numeric port, port 0 and an empty address each fail synchronously inside Open with
    // Other.
    port_.SetWsPort("seven");
    EXPECT_EQ(OpenFailure(port_), PortFailure::Other);
    port_.SetWsPort("0");
    EXPECT_EQ(OpenFailure(port_), PortFailure::Other);
    port_.SetWsPort("7777");
    port_.SetWsAddress("");
    EXPECT_EQ(OpenFailure(port_), PortFailure::Other);
    EXPECT_FALSE(port_.IsOpen());
}

class TcpServerPort : public testing::Test {
protected:
    void SetUp() override {
        port_.SetDeviceLayer(DeviceLayer::Winsock);
        port_.SetWsMode(WsMode::Server);
        port_.SetWsAddress("127.0.0.1");
        // "0" makes the OS choose the port, and ListeningPort reports the real one. A non-zero
        // value shows the port is listening before each test.
        port_.SetWsPort("0");
        port_.Open();
        ASSERT_NE(port_.ListeningPort(), 0);
    }

    std::unique_ptr<QTcpSocket> ConnectIndicator() {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, port_.ListeningPort());
        // The socket is returned even if the wait timed out, so callers check its state
        // themselves.
        WaitUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; });
        return socket;
    }

    CommPort port_;
};

TEST_F(TcpServerPort, TakesOneClientAtATimeAndWaitsForTheNext) {
    QSignalSpy connects(&port_, &CommPort::WsConnect);
    QSignalSpy disconnects(&port_, &CommPort::WsDisconnect);
    QByteArray received;
    QObject::connect(&port_, &CommPort::DataReceived, [&](const QByteArray& b) { received += b; });

    auto first = ConnectIndicator();
    ASSERT_TRUE(WaitUntil([&] { return connects.count() == 1; }));
    // The OS completes the second client's handshake, but the port must drop it while the first is
    // attached, so connects stays at 1.
    auto second = ConnectIndicator();
    EXPECT_TRUE(WaitUntil([&] { return second->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(connects.count(), 1);

    first->write("1250\r\n");
    EXPECT_TRUE(WaitUntil([&] { return received == "1250\r\n"; }));
    port_.Write("Z\r\n");
    QByteArray command;
    EXPECT_TRUE(WaitUntil([&] { return (command += first->readAll()) == "Z\r\n"; }));

    first->disconnectFromHost();
    ASSERT_TRUE(WaitUntil([&] { return disconnects.count() == 1; }));
    // Unlike client mode, a server port stays open and unconnected after its client leaves, ready
    // to take the next one.
    EXPECT_TRUE(port_.IsOpen());
    EXPECT_FALSE(port_.IsConnected());

    auto third = ConnectIndicator();
    EXPECT_TRUE(WaitUntil([&] { return connects.count() == 2; }));
    third->write("40\r\n");
    EXPECT_TRUE(WaitUntil([&] { return received == "1250\r\n40\r\n"; }));
}

TEST_F(TcpServerPort, PartialPacketOfAClientThatLeftIsNotJoinedToTheNextClient) {
    PacketCollector collector(&port_);
    collector.SetEndString("\r\n");
    collector.SetEnabled(true);
    QStringList packets;
    QObject::connect(&collector, &PacketCollector::StringPacket, [&](const QString& p) { packets << p; });
    QSignalSpy disconnects(&port_, &CommPort::WsDisconnect);

    // "12" arrives without an end string. When this client leaves, those 2 bytes must be dropped
    // rather than prefixed to the next client's "40\r\n".
    auto first = ConnectIndicator();
    first->write("12");
    first->flush();
    ASSERT_TRUE(WaitUntil([&] { return port_.IsConnected(); }));
    first->disconnectFromHost();
    ASSERT_TRUE(WaitUntil([&] { return disconnects.count() == 1; }));
    auto next = ConnectIndicator();
    next->write("40\r\n");
    ASSERT_TRUE(WaitUntil([&] { return packets.size() == 1; }));
    EXPECT_EQ(packets.front(), "40\r\n");
    EXPECT_EQ(collector.DroppedBytes(), 2);
}

TEST_F(TcpServerPort, ReceiverMayCloseThePortFromItsDataEvent) {
    // Closing inside the data handler must also disconnect the client.
    QObject::connect(&port_, &CommPort::DataReceived, [&] { port_.Close(); });
    auto client = ConnectIndicator();
    client->write("1250\r\n");
    EXPECT_TRUE(WaitUntil([&] { return !port_.IsOpen(); }));
    EXPECT_TRUE(WaitUntil([&] { return client->state() == QAbstractSocket::UnconnectedState; }));
}

TEST_F(TcpServerPort, WriteWithoutAClientFails) {
    try {
        port_.Write("Z\r\n");
        FAIL() << "write succeeded";
    } catch (const PortException& e) {
        EXPECT_EQ(e.Failure(), PortFailure::Other);
    }
}

// Binding a second server to the port the fixture is already listening on must fail as InUse and
// leave it closed.
TEST_F(TcpServerPort, SecondServerOnTheSamePortFailsAsInUse) {
    CommPort other;
    other.SetDeviceLayer(DeviceLayer::Winsock);
    other.SetWsMode(WsMode::Server);
    other.SetWsAddress("127.0.0.1");
    other.SetWsPort(QString::number(port_.ListeningPort()));
    EXPECT_EQ(OpenFailure(other), PortFailure::InUse);
    EXPECT_FALSE(other.IsOpen());
}

TEST_F(TcpServerPort, CloseEndsTheClientAndStopsListening) {
    QSignalSpy disconnects(&port_, &CommPort::WsDisconnect);
    auto client = ConnectIndicator();
    ASSERT_TRUE(WaitUntil([&] { return port_.IsConnected(); }));
    // Saved before Close, because ListeningPort reads 0 afterwards.
    const quint16 listened = port_.ListeningPort();
    port_.Close();
    EXPECT_EQ(disconnects.count(), 1);
    EXPECT_EQ(port_.ListeningPort(), 0);
    EXPECT_TRUE(WaitUntil([&] { return client->state() == QAbstractSocket::UnconnectedState; }));
    QTcpSocket late;
    // A connect to the old port failing within one second shows that listening stopped.
    late.connectToHost(QHostAddress::LocalHost, listened);
    EXPECT_FALSE(late.waitForConnected(1000));
}

}  // namespace
}  // namespace kestrelon::platform
