/*
 * Exercises UdpServer and UdpClient over loopback sockets, with a plain QUdpSocket on the other
 * side of each exchange. The server tests bind to a port the system picks, then check received
 * datagrams, the release of that port on deactivation, and that bindings which cannot be made
 * throw. The client tests check what the client sends, that a host name is looked up once per
 * activation, and that a failed lookup is reported once through OnLookupFailed. They also check
 * that Send throws while the client is inactive, has no host, or has a host that does not resolve.
 */
#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/net/UdpClient.h"
#include "platform/net/UdpServer.h"
#include "support/TestSupport.h"

namespace kestrelon::platform {
namespace {

using test::WaitUntil;

// One UDPRead emission, kept so the text and sender can be checked after all datagrams have
// arrived.
struct Datagram {
    QString text;
    QHostAddress sender;
    quint16 senderPort;
};

TEST(UdpServer, DeliversEachDatagramAsTextWithItsSender) {
    UdpServer server;
    server.SetBindingAddress("127.0.0.1");
    // Port 0 lets the system choose a free port; BoundPort then reports the port actually taken,
    // which is why it must not be 0.
    server.SetBindingPort(0);
    server.SetActive(true);
    ASSERT_TRUE(server.Active());
    ASSERT_NE(server.BoundPort(), 0);
    std::vector<Datagram> received;
    QObject::connect(&server, &UdpServer::UDPRead, [&](const QString& text, const QHostAddress& from, quint16 port) {
        received.push_back({text, from, port});
    });

    QUdpSocket indicator;
    ASSERT_TRUE(indicator.bind(QHostAddress::LocalHost, 0));
    // Three payloads: control bytes with CR LF, an empty datagram, and a byte above 0x7F; the
    // checks below show each byte becomes one character and an empty datagram still arrives.
    for (const QByteArray& bytes : {QByteArray("\x02  1250kg\r\n"), QByteArray(), QByteArray("21\xB0")}) {
        indicator.writeDatagram(bytes, QHostAddress::LocalHost, server.BoundPort());
    }
    ASSERT_TRUE(WaitUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received[0].text, "\x02  1250kg\r\n");
    EXPECT_EQ(received[1].text, "");
    EXPECT_EQ(received[2].text, QString("21") + QChar(0xB0));
    // Every datagram came from the one bound indicator socket, so each must carry its address and
    // port.
    for (const Datagram& d : received) {
        EXPECT_EQ(d.sender, QHostAddress(QHostAddress::LocalHost));
        EXPECT_EQ(d.senderPort, indicator.localPort());
    }
}

TEST(UdpServer, DeactivatedServerReceivesNothingAndFreesItsPort) {
    UdpServer server;
    server.SetBindingAddress("127.0.0.1");
    server.SetActive(true);
    // Kept so a second server can try the same port once this one is deactivated.
    const quint16 port = server.BoundPort();
    server.SetActive(false);
    EXPECT_FALSE(server.Active());
    EXPECT_EQ(server.BoundPort(), 0);
    UdpServer again;
    again.SetBindingAddress("127.0.0.1");
    again.SetBindingPort(port);
    // This bind succeeds only if deactivation released the socket; a port still held throws, as
    // the next test shows.
    EXPECT_NO_THROW(again.SetActive(true));
}

TEST(UdpServer, BindingThatCannotBeMadeThrows) {
    UdpServer first;
    first.SetBindingAddress("127.0.0.1");
    first.SetActive(true);
    UdpServer second;
    second.SetBindingAddress("127.0.0.1");
    second.SetBindingPort(first.BoundPort());
    // The port is still held by first, so activation throws and leaves second inactive.
    EXPECT_THROW(second.SetActive(true), Exception);
    EXPECT_FALSE(second.Active());
    UdpServer badAddress;
    // A name that is not a numeric address cannot be used for binding, so activation throws.
    badAddress.SetBindingAddress("scale-room");
    EXPECT_THROW(badAddress.SetActive(true), Exception);
}

class UdpClientTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(receiver_.bind(QHostAddress::LocalHost, 0));
        client_.SetHost("127.0.0.1");
        client_.SetPort(receiver_.localPort());
    }

    // Drains pending datagrams until at least count have arrived or WaitUntil gives up, and
    // returns whatever was gathered, so a shortfall shows up as a mismatch.
    std::vector<QByteArray> Receive(size_t count) {
        std::vector<QByteArray> got;
        WaitUntil([&] {
            while (receiver_.hasPendingDatagrams()) got.push_back(receiver_.receiveDatagram().data());
            return got.size() >= count;
        });
        return got;
    }

    QUdpSocket receiver_;
    UdpClient client_;
};

TEST_F(UdpClientTest, ActiveClientSendsEachTextAsOneDatagram) {
    client_.SetActive(true);
    client_.Send("\x02  1250kg\r\n");
    client_.Send(QString("21") + QChar(0xB0) + "C");
    // Text goes out byte for byte: the character 0xB0 becomes the single byte 0xB0.
    EXPECT_EQ(Receive(2), std::vector<QByteArray>({"\x02  1250kg\r\n", QByteArray("21\xB0") + "C"}));
}

TEST_F(UdpClientTest, HostNameIsResolvedInTheBackgroundOncePerActivation) {
    client_.SetHost("localhost");
    client_.SetActive(true);
    // The lookup is counted as soon as activation starts, before it completes.
    EXPECT_EQ(client_.Lookups(), 1);
    // Send throws until the background lookup has finished, so the test polls for up to 30
    // seconds.
    ASSERT_TRUE(WaitUntil(
        [&] {
            try {
                client_.Send("40");
                return true;
            } catch (const Exception&) {
                return false;
            }
        },
        std::chrono::seconds(30)));
    for (int i = 0; i < 20; ++i) client_.Send("41");
    EXPECT_EQ(Receive(21).front(), "40");
    // Twenty-one sends after one lookup show that the resolved address is reused rather than
    // looked up per packet.
    EXPECT_EQ(client_.Lookups(), 1);
    client_.SetActive(false);
    client_.SetActive(true);
    // Reactivating starts a fresh lookup.
    EXPECT_EQ(client_.Lookups(), 2);
}

TEST_F(UdpClientTest, HostThatDoesNotResolveIsToldOnceAndNotLookedUpPerPacket) {
    QStringList failures;
    client_.OnLookupFailed = [&](const QString& reason) { failures << reason; };
    client_.SetHost("no-such-host.invalid");
    client_.SetActive(true);
    ASSERT_TRUE(WaitUntil([&] { return !failures.isEmpty(); }, std::chrono::seconds(30)));
    // Every send throws while the host is unresolved, yet none of them starts another lookup or
    // another failure report.
    for (int i = 0; i < 50; ++i) EXPECT_THROW(client_.Send("40"), Exception);
    kestrelon::test::PumpEvents(std::chrono::milliseconds(100));
    EXPECT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith("The host \"no-such-host.invalid\" cannot be found"))
        << failures[0].toStdString();
    EXPECT_EQ(client_.Lookups(), 1);

    // A numeric address works at once, with no wait for a lookup.
    client_.SetHost("127.0.0.1");
    client_.Send("42");
    EXPECT_EQ(Receive(1), std::vector<QByteArray>({"42"}));
}

TEST_F(UdpClientTest, SendFailsWhileInactiveOrWithoutAHost) {
    EXPECT_THROW(client_.Send("40"), Exception);
    client_.SetActive(true);
    client_.SetHost("");
    // An empty host makes Send throw even while the client is active.
    EXPECT_THROW(client_.Send("40"), Exception);
    client_.SetHost("no-such-host.invalid");
    EXPECT_THROW(client_.Send("40"), Exception);
}

}  // namespace
}  // namespace kestrelon::platform
