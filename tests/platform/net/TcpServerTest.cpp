#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpSocket>
#include <atomic>
#include <memory>

#include "platform/core/Exception.h"
#include "platform/net/TcpServer.h"

namespace kestrelon::platform {
namespace {

using std::chrono::milliseconds;

// A blocking client on the test's thread.
class Client {
public:
    explicit Client(quint16 port) {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        connected_ = socket_.waitForConnected(5000);
    }
    bool Connected() const { return connected_; }
    void Send(const QByteArray& bytes) {
        socket_.write(bytes);
        socket_.waitForBytesWritten(5000);
    }
    // Everything until the server closes the connection, or nullopt when it stays open past the wait.
    std::optional<QByteArray> ReadToEnd(milliseconds wait = milliseconds(5000)) {
        QElapsedTimer clock;
        clock.start();
        QByteArray all;
        while (socket_.state() == QAbstractSocket::ConnectedState && clock.elapsed() < wait.count()) {
            socket_.waitForReadyRead(50);
            all += socket_.readAll();
        }
        all += socket_.readAll();
        if (socket_.state() == QAbstractSocket::ConnectedState) return std::nullopt;
        return all;
    }

private:
    QTcpSocket socket_;
    bool connected_ = false;
};

// Reads the request up to its empty line, then answers with every line read.
void EchoRequest(TcpConnection& connection) {
    QByteArray lines;
    for (;;) {
        const std::optional<QByteArray> line = connection.ReadLn();
        if (!line) return;
        if (line->isEmpty()) break;
        lines += "[" + *line + "]";
    }
    connection.WriteLn("HTTP/1.0 200 OK");
    connection.WriteLn("");
    connection.Write(lines);
}

class TcpServerTest : public testing::Test {
protected:
    void Start(TcpServer::ExecuteHandler handler, TcpServerLimits limits) {
        server_.SetBindingAddress("127.0.0.1");
        server_.SetDefaultPort(0);
        server_.SetLimits(limits);
        server_.SetOnExecute(std::move(handler));
        server_.Start();
        ASSERT_TRUE(server_.Active());
        ASSERT_NE(server_.BoundPort(), 0);
    }

    static TcpServerLimits Limits(milliseconds readLimit) {
        TcpServerLimits limits;
        limits.readTimeLimit = readLimit;
        limits.maxLineLength = 64;
        limits.maxRequestSize = 256;
        limits.maxConnections = 2;
        return limits;
    }

    TcpServer server_;
};

TEST_F(TcpServerTest, HandlerReplyArrivesAndTheConnectionCloses) {
    Start(EchoRequest, Limits(milliseconds(5000)));
    Client client(server_.BoundPort());
    ASSERT_TRUE(client.Connected());
    client.Send("GET / HTTP/1.0\r\nHost: scale\n\r\n");
    EXPECT_EQ(client.ReadToEnd(), QByteArray("HTTP/1.0 200 OK\r\n\r\n[GET / HTTP/1.0][Host: scale]"));
}

TEST_F(TcpServerTest, DefaultsAreTheServingLimits) {
    const TcpServerLimits limits;
    EXPECT_EQ(limits.readTimeLimit, milliseconds(10000));
    EXPECT_EQ(limits.maxLineLength, 8 * 1024);
    EXPECT_EQ(limits.maxRequestSize, 64 * 1024);
    EXPECT_EQ(limits.maxConnections, 256);
}

TEST_F(TcpServerTest, SlowClientIsCutAfterTheReadLimit) {
    std::atomic<bool> gaveUp{false};
    Start(
        [&](TcpConnection& connection) {
            while (const auto line = connection.ReadLn()) {
            }
            gaveUp = true;
        },
        Limits(milliseconds(600)));
    Client client(server_.BoundPort());
    ASSERT_TRUE(client.Connected());
    QElapsedTimer clock;
    clock.start();
    client.Send("GET / HTTP/1.0\r\n");
    const auto rest = client.ReadToEnd();
    ASSERT_TRUE(rest.has_value()) << "still open";
    EXPECT_TRUE(rest->isEmpty());
    EXPECT_GE(clock.elapsed(), 400);
    clock.restart();
    while (!gaveUp && clock.elapsed() < 5000) std::this_thread::sleep_for(milliseconds(5));
    EXPECT_TRUE(gaveUp);
}

struct OversizeCase {
    const char* name;
    QByteArray request;
};

void PrintTo(const OversizeCase& c, std::ostream* os) {
    *os << c.name;
}

class Oversize : public TcpServerTest, public testing::WithParamInterface<OversizeCase> {};

TEST_P(Oversize, RequestBeyondTheCapIsClosedWithoutAnAnswer) {
    Start(EchoRequest, Limits(milliseconds(30000)));
    Client client(server_.BoundPort());
    ASSERT_TRUE(client.Connected());
    client.Send(GetParam().request);
    const auto reply = client.ReadToEnd();
    ASSERT_TRUE(reply.has_value()) << "still open";
    EXPECT_TRUE(reply->isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Oversize,
                         testing::Values(OversizeCase{"LineTooLong", QByteArray(65, 'a') + "\r\n\r\n"},
                                         OversizeCase{"LineTooLongWithoutItsEnd", QByteArray(100, 'a')},
                                         OversizeCase{"RequestTooLarge", QByteArray("Header: value\r\n").repeated(20)}),
                         [](const testing::TestParamInfo<OversizeCase>& info) { return info.param.name; });

TEST_F(TcpServerTest, LineAtTheCapIsAccepted) {
    Start(EchoRequest, Limits(milliseconds(5000)));
    Client client(server_.BoundPort());
    client.Send(QByteArray(64, 'a') + "\n\n");
    EXPECT_EQ(client.ReadToEnd(), "HTTP/1.0 200 OK\r\n\r\n[" + QByteArray(64, 'a') + "]");
}

TEST_F(TcpServerTest, ConnectionsBeyondTheCapAreClosedAtOnceWhileOthersAreServed) {
    std::atomic<int> waiting{0};
    Start(
        [&](TcpConnection& connection) {
            ++waiting;
            EchoRequest(connection);
        },
        Limits(milliseconds(30000)));
    Client first(server_.BoundPort());
    Client second(server_.BoundPort());
    ASSERT_TRUE(first.Connected() && second.Connected());
    QElapsedTimer clock;
    clock.start();
    while (waiting < 2 && clock.elapsed() < 5000) std::this_thread::sleep_for(milliseconds(5));
    ASSERT_EQ(waiting, 2);

    Client third(server_.BoundPort());
    const auto refused = third.ReadToEnd(milliseconds(3000));
    ASSERT_TRUE(refused.has_value()) << "third connection still open";
    EXPECT_TRUE(refused->isEmpty());
    EXPECT_EQ(server_.RejectedConnections(), 1);

    // Each connection has its own thread: the second is answered while the first still waits.
    second.Send("GET /\r\n\r\n");
    EXPECT_EQ(second.ReadToEnd(), QByteArray("HTTP/1.0 200 OK\r\n\r\n[GET /]"));
    Client fourth(server_.BoundPort());
    fourth.Send("GET /again\r\n\r\n");
    EXPECT_EQ(fourth.ReadToEnd(), QByteArray("HTTP/1.0 200 OK\r\n\r\n[GET /again]"));
}

TEST_F(TcpServerTest, StopClosesOpenConnectionsAndJoinsTheirThreads) {
    std::atomic<int> running{0};
    std::atomic<int> ended{0};
    Start(
        [&](TcpConnection& connection) {
            ++running;
            EchoRequest(connection);
            ++ended;
        },
        Limits(milliseconds(30000)));
    Client first(server_.BoundPort());
    Client second(server_.BoundPort());
    QElapsedTimer clock;
    clock.start();
    while (running < 2 && clock.elapsed() < 5000) std::this_thread::sleep_for(milliseconds(5));
    ASSERT_EQ(running, 2);

    clock.restart();
    server_.Stop();
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(ended, 2);
    EXPECT_FALSE(server_.Active());
    EXPECT_EQ(server_.BoundPort(), 0);
    EXPECT_EQ(first.ReadToEnd(milliseconds(2000)), QByteArray());
    EXPECT_EQ(second.ReadToEnd(milliseconds(2000)), QByteArray());
}

TEST_F(TcpServerTest, ServerRestartsAfterStop) {
    Start(EchoRequest, Limits(milliseconds(5000)));
    server_.Stop();
    server_.Start();
    Client client(server_.BoundPort());
    client.Send("\n");
    EXPECT_EQ(client.ReadToEnd(), QByteArray("HTTP/1.0 200 OK\r\n\r\n"));
}

TEST_F(TcpServerTest, HandlerThatThrowsEndsOnlyItsOwnConnection) {
    std::atomic<int> calls{0};
    Start(
        [&](TcpConnection& connection) {
            if (++calls == 1) throw Exception("handler failed");
            EchoRequest(connection);
        },
        Limits(milliseconds(5000)));
    Client failing(server_.BoundPort());
    EXPECT_EQ(failing.ReadToEnd(), QByteArray());
    Client next(server_.BoundPort());
    next.Send("GET /\n\n");
    EXPECT_EQ(next.ReadToEnd(), QByteArray("HTTP/1.0 200 OK\r\n\r\n[GET /]"));
}

TEST_F(TcpServerTest, StartOnATakenPortThrows) {
    Start(EchoRequest, Limits(milliseconds(5000)));
    TcpServer other;
    other.SetBindingAddress("127.0.0.1");
    other.SetDefaultPort(server_.BoundPort());
    EXPECT_THROW(other.Start(), Exception);
    EXPECT_FALSE(other.Active());
    TcpServer badAddress;
    badAddress.SetBindingAddress("scale-room");
    EXPECT_THROW(badAddress.Start(), Exception);
}

}  // namespace
}  // namespace kestrelon::platform
