/*
 * Tests the transports behind CommPort and the PortSettings that choose them. MakeTransport picks
 * a transport class from the device layer and the mode. PortSettings gives the link name, tells
 * whether a target is set and tells whether the layer delivers whole packets. The UDP tests take a
 * CommPort through Open, datagram delivery and Close, checking the port it bound, that a bind
 * failure leaves it closed and that a later open builds the transport of a new layer.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpSocket>
#include <QUdpSocket>
#include <memory>

#include "platform/core/Exception.h"
#include "platform/io/CommPort.h"
#include "platform/io/PacketCollector.h"
#include "platform/io/SerialTransport.h"
#include "platform/io/TcpTransport.h"
#include "platform/io/UdpTransport.h"
#include "support/TestSupport.h"

namespace kestrelon::platform {
namespace {

using test::WaitUntil;

TEST(Transport, FactoryBuildsTheTransportOfTheDeviceLayerAndMode) {
    struct Case {
        DeviceLayer layer;
        WsMode mode;
        const char* className;
    };
    // Each case pairs a layer and mode with the fully qualified class name MakeTransport must
    // produce; every transport it builds starts closed.
    for (const Case& c : {Case{DeviceLayer::Serial, WsMode::Server, "kestrelon::platform::SerialTransport"},
                          Case{DeviceLayer::Winsock, WsMode::Client, "kestrelon::platform::TcpClientTransport"},
                          Case{DeviceLayer::Winsock, WsMode::Server, "kestrelon::platform::TcpServerTransport"},
                          Case{DeviceLayer::Udp, WsMode::Server, "kestrelon::platform::UdpTransport"}}) {
        PortSettings settings;
        settings.Layer = c.layer;
        settings.Mode = c.mode;
        const std::unique_ptr<Transport> transport = MakeTransport(settings);
        EXPECT_STREQ(transport->metaObject()->className(), c.className);
        EXPECT_FALSE(transport->IsOpen());
    }
}

TEST(Transport, LinkNameAndTargetFollowTheDeviceLayer) {
    PortSettings serial;
    serial.ComNumber = 3;
    serial.Address = "127.0.0.1";
    serial.Port = "7777";
    EXPECT_EQ(serial.LinkName(), "COM3");
    EXPECT_TRUE(serial.HasTarget());
    // A serial layer with COM number zero has no target, even with an address and port set.
    serial.ComNumber = 0;
    EXPECT_FALSE(serial.HasTarget());
    // The copy keeps the address and port, so the Winsock link name is address:port and it has a
    // target although ComNumber is 0.
    PortSettings tcp = serial;
    tcp.Layer = DeviceLayer::Winsock;
    EXPECT_EQ(tcp.LinkName(), "127.0.0.1:7777");
    EXPECT_TRUE(tcp.HasTarget());
    // Of the layers checked, only UDP delivers whole packets rather than bytes.
    EXPECT_FALSE(tcp.DeliversPackets());
    tcp.Layer = DeviceLayer::Udp;
    EXPECT_TRUE(tcp.DeliversPackets());
}

// Each datagram is a packet of its own, not bytes for the collector; nothing can be written back.
TEST(Transport, UdpPortHandsOverEachDatagramWholeAndFreesItsPortOnClose) {
    CommPort port;
    port.SetDeviceLayer(DeviceLayer::Udp);
    port.SetWsAddress("127.0.0.1");
    // Port 0 lets the system choose a free port, which ListeningPort reads back.
    port.SetWsPort("0");
    PacketCollector collector(&port);
    collector.SetEnabled(true);
    QSignalSpy collected(&collector, &PacketCollector::StringPacket);
    QStringList packets;
    QObject::connect(&port, &CommPort::PacketReceived, [&](const QString& p) { packets << p; });
    QSignalSpy closed(&port, &CommPort::Closed);

    port.Open();
    ASSERT_TRUE(port.IsOpen());
    // UDP has no connection, so the port is open but never connected.
    EXPECT_FALSE(port.IsConnected());
    const quint16 bound = port.ListeningPort();
    ASSERT_NE(bound, 0);
    QUdpSocket indicator;
    // An empty datagram and one holding byte 0xB0 check that empty packets are kept and that a
    // byte above 127 arrives as the character of the same code.
    for (const QByteArray& bytes : {QByteArray("\x02  1250kg\r\n"), QByteArray(), QByteArray("21\xB0")})
        indicator.writeDatagram(bytes, QHostAddress::LocalHost, bound);
    ASSERT_TRUE(WaitUntil([&] { return packets.size() == 3; }));
    EXPECT_EQ(packets, (QStringList{"\x02  1250kg\r\n", "", QString("21") + QChar(0xB0)}));
    // The collector is enabled yet receives nothing, since datagrams bypass it.
    EXPECT_EQ(collected.count(), 0);
    EXPECT_THROW(port.WriteText("R"), PortException);

    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(closed.count(), 1);
    QUdpSocket again;
    // Binding the same port again succeeds only if Close has released the socket.
    EXPECT_TRUE(again.bind(QHostAddress::LocalHost, bound));
}

TEST(Transport, UdpPortThatCannotBindThrowsAndStaysClosed) {
    QUdpSocket taken;
    // This socket holds the port bound, so the CommPort's Open meets a port already in use.
    ASSERT_TRUE(taken.bind(QHostAddress::LocalHost, 0));
    CommPort port;
    port.SetDeviceLayer(DeviceLayer::Udp);
    port.SetWsAddress("127.0.0.1");
    port.SetWsPort(QString::number(taken.localPort()));
    EXPECT_THROW(port.Open(), Exception);
    EXPECT_FALSE(port.IsOpen());
}

// A new device layer takes effect at the next open: the port is a TCP server after being a UDP receiver.
TEST(Transport, ReopenAfterALayerChangeBuildsTheNewTransport) {
    CommPort port;
    port.SetDeviceLayer(DeviceLayer::Udp);
    port.SetWsAddress("127.0.0.1");
    port.SetWsPort("0");
    port.Open();
    port.Close();
    port.SetDeviceLayer(DeviceLayer::Winsock);
    port.SetWsMode(WsMode::Server);
    port.Open();
    ASSERT_TRUE(port.IsOpen());
    QTcpSocket indicator;
    // The TCP server binds with port 0 as well, so the client connects to whatever ListeningPort
    // reports.
    indicator.connectToHost(QHostAddress::LocalHost, port.ListeningPort());
    EXPECT_TRUE(WaitUntil([&] { return port.IsConnected(); }));
}

}  // namespace
}  // namespace kestrelon::platform
