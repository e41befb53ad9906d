#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTcpSocket>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/net/TcpServer.h"
#include "support/FailingServerWait.h"
#include "support/TestSupport.h"

namespace kestrelon::platform {
namespace {

using std::chrono::milliseconds;
using test::ConnectPlain;
using test::WaitUntil;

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
    // What has arrived once something has, without waiting for the close.
    QByteArray ReadAvailable(milliseconds wait = milliseconds(5000)) {
        if (socket_.bytesAvailable() == 0) socket_.waitForReadyRead(static_cast<int>(wait.count()));
        return socket_.readAll();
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

// Reads the request up to its empty line; nullopt when the connection ended first.
std::optional<QByteArray> ReadRequest(TcpConnection& connection) {
    QByteArray lines;
    for (;;) {
        const std::optional<QByteArray> line = connection.ReadLn();
        if (!line) return std::nullopt;
        if (line->isEmpty()) return lines;
        lines += "[" + *line + "]";
    }
}

// Holds handlers back until the test lets them go.
class Gate {
public:
    void Wait() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

bool ThreadAlive(pid_t thread) {
    return QFileInfo::exists(QString("/proc/self/task/%1").arg(thread));
}

class TcpServerTest : public testing::Test {
protected:
    // Handlers held at the gate must be let go before the server stops, or the stop would wait for them. Handlers
    // may still run after the test's body has returned (a client's close hands its connection over), so what they
    // touch lives in the fixture, and the server stops before the fixture of a derived test goes.
    void TearDown() override {
        gate_.Open();
        server_.Stop();
    }

    void Start(TcpServer::ExecuteHandler handler, TcpServerLimits limits) {
        server_.SetBindingAddress("127.0.0.1");
        server_.SetDefaultPort(0);
        server_.SetLimits(limits);
        server_.SetOnExecute(std::move(handler));
        server_.Start();
        ASSERT_TRUE(server_.Active());
        ASSERT_NE(server_.BoundPort(), 0);
    }

    // A server that answers each HTTP request once its headers have come, for load from ab.
    void StartAnsweringRequests(TcpServerLimits limits) {
        Start(
            [](TcpConnection& connection) {
                while (const auto line = connection.ReadLn())
                    if (line->isEmpty()) break;
                connection.Write("HTTP/1.0 200 OK\r\n\r\nweight");
            },
            limits);
    }

    static TcpServerLimits Limits(milliseconds readLimit) {
        TcpServerLimits limits;
        limits.readTimeLimit = readLimit;
        limits.maxLineLength = 64;
        limits.maxRequestSize = 256;
        limits.maxConnections = 2;
        return limits;
    }

    // What the handlers count: connections they started on, held, and ended.
    std::atomic<int> started_{0};
    std::atomic<int> held_{0};
    std::atomic<int> ended_{0};
    std::mutex threadsLock_;
    std::set<pid_t> threads_;  // the threads that ran a handler
    Gate gate_;
    TcpServer server_;
};

TEST_F(TcpServerTest, HandlerReplyArrivesAndTheConnectionCloses) {
    Start(EchoRequest, Limits(milliseconds(5000)));
    Client client(server_.BoundPort());
    ASSERT_TRUE(client.Connected());
    client.Send("GET / HTTP/1.0\r\nHost: scale\n\r\n");
    EXPECT_EQ(client.ReadToEnd(), QByteArray("HTTP/1.0 200 OK\r\n\r\n[GET / HTTP/1.0][Host: scale]"));
}

// The kernel's count of connections dropped because a listen queue was full, for the whole host.
qint64 ListenOverflows() {
    QFile netstat("/proc/net/netstat");
    if (!netstat.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> lines = netstat.readAll().split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].startsWith("TcpExt:") || !lines[i + 1].startsWith("TcpExt:")) continue;
        const QList<QByteArray> names = lines[i].simplified().split(' '), values = lines[i + 1].simplified().split(' ');
        const qsizetype at = names.indexOf("ListenOverflows");
        if (at > 0 && at < values.size()) return values[at].toLongLong();
    }
    return -1;
}

// 200 clients at once wait in the kernel's queue for their turn instead of being dropped and retried a
// second later, which a backlog of 128 does.
TEST_F(TcpServerTest, TwoHundredClientsAtOnceOverflowNoListenQueue) {
    const QString ab = QStandardPaths::findExecutable("ab");
    if (ab.isEmpty()) GTEST_SKIP() << "ab (apache2-utils) is not installed";
    TcpServerLimits limits;
    limits.maxConnections = 256;
    StartAnsweringRequests(limits);
    QProcess ss;
    ss.start("ss", {"-ltnH", QString("sport = :%1").arg(server_.BoundPort())});
    ASSERT_TRUE(ss.waitForFinished(30000));
    QFile somaxconn("/proc/sys/net/core/somaxconn");
    ASSERT_TRUE(somaxconn.open(QIODevice::ReadOnly));
    const QList<QByteArray> columns = ss.readAllStandardOutput().simplified().split(' ');
    ASSERT_GE(columns.size(), 3);
    EXPECT_EQ(columns[2].toInt(), somaxconn.readAll().trimmed().toInt()) << "the backlog ss shows";

    const qint64 before = ListenOverflows();
    ASSERT_GE(before, 0);
    QProcess load;
    load.start(ab, {"-q", "-n", "4000", "-c", "200", QString("http://127.0.0.1:%1/").arg(server_.BoundPort())});
    ASSERT_TRUE(load.waitForFinished(120000));
    const QByteArray report = load.readAllStandardOutput();
    EXPECT_EQ(load.exitCode(), 0) << report.toStdString() << load.readAllStandardError().toStdString();
    EXPECT_TRUE(report.contains("Failed requests:        0")) << report.toStdString();
    EXPECT_EQ(ListenOverflows(), before);
}

TEST_F(TcpServerTest, DefaultsAreTheServingLimits) {
    const TcpServerLimits limits;
    EXPECT_EQ(limits.readTimeLimit, milliseconds(10000));
    EXPECT_EQ(limits.maxLineLength, 8 * 1024);
    EXPECT_EQ(limits.maxRequestSize, 64 * 1024);
    EXPECT_EQ(limits.maxConnections, 2048);
    EXPECT_EQ(limits.stallGraceTime, milliseconds(1000));
}

TEST_F(TcpServerTest, SlowClientIsCutAfterTheReadLimit) {
    Start(
        [this](TcpConnection& connection) {
            while (const auto line = connection.ReadLn()) {
            }
            ++ended_;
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
    EXPECT_TRUE(WaitUntil([&] { return ended_ == 1; }));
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

// An honest client beyond the cap waits in the listen queue for its turn, however long the others take.
TEST_F(TcpServerTest, ConnectionsBeyondTheCapWaitWhileOthersAreAnswered) {
    TcpServerLimits limits = Limits(milliseconds(30000));
    limits.stallGraceTime = milliseconds(200);
    Start(
        [this](TcpConnection& connection) {
            const auto request = ReadRequest(connection);
            if (!request) return;
            ++held_;
            gate_.Wait();
            connection.WriteLn("HTTP/1.0 200 OK");
            connection.WriteLn("");
            connection.Write(*request);
        },
        limits);
    Client first(server_.BoundPort());
    Client second(server_.BoundPort());
    ASSERT_TRUE(first.Connected() && second.Connected());
    first.Send("GET /first\r\n\r\n");
    second.Send("GET /second\r\n\r\n");
    // Each connection has its own thread: both are being answered at the same time.
    ASSERT_TRUE(WaitUntil([&] { return held_ == 2; }));

    Client third(server_.BoundPort());
    ASSERT_TRUE(third.Connected()) << "the listen queue takes the newcomer";
    third.Send("GET /third\r\n\r\n");
    EXPECT_EQ(third.ReadToEnd(milliseconds(1500)), std::nullopt) << "the third connection was closed";
    EXPECT_EQ(held_, 2);
    EXPECT_EQ(server_.RejectedConnections(), 0);

    gate_.Open();
    EXPECT_EQ(first.ReadToEnd(), QByteArray("HTTP/1.0 200 OK\r\n\r\n[GET /first]"));
    EXPECT_EQ(second.ReadToEnd(), QByteArray("HTTP/1.0 200 OK\r\n\r\n[GET /second]"));
    EXPECT_EQ(third.ReadToEnd(), QByteArray("HTTP/1.0 200 OK\r\n\r\n[GET /third]"));
}

// Many more clients than the cap, each sending its request at once: none is cut, they take turns.
TEST_F(TcpServerTest, TwoHundredClientsAtACapOfSixteenAreAllAnswered) {
    const QString ab = QStandardPaths::findExecutable("ab");
    if (ab.isEmpty()) GTEST_SKIP() << "ab (apache2-utils) is not installed";
    TcpServerLimits limits;
    limits.maxConnections = 16;
    StartAnsweringRequests(limits);
    QProcess load;
    load.start(ab, {"-q", "-n", "4000", "-c", "200", QString("http://127.0.0.1:%1/").arg(server_.BoundPort())});
    ASSERT_TRUE(load.waitForFinished(120000));
    const QByteArray report = load.readAllStandardOutput();
    EXPECT_EQ(load.exitCode(), 0) << report.toStdString() << load.readAllStandardError().toStdString();
    EXPECT_TRUE(report.contains("Complete requests:      4000")) << report.toStdString();
    EXPECT_TRUE(report.contains("Failed requests:        0")) << report.toStdString();
    EXPECT_EQ(server_.RejectedConnections(), 0);
}

// Connections at a cap of two whose requests stay unfinished.
class StalledAtTheCap : public TcpServerTest {
protected:
    static constexpr milliseconds kGrace{500};

    // A request for "/hold" is held at the gate once read, as a handler busy with its answer would be; one for
    // "/big" is answered with more than a client that never reads can take.
    void StartServing(int maxConnections = 2, milliseconds grace = kGrace) {
        TcpServerLimits limits = Limits(milliseconds(30000));
        limits.maxConnections = maxConnections;
        limits.stallGraceTime = grace;
        Start(
            [this](TcpConnection& connection) {
                ++started_;
                const auto request = ReadRequest(connection);
                if (!request) return;
                if (request->startsWith("[GET /hold]")) {
                    ++held_;
                    gate_.Wait();
                }
                connection.WriteLn("HTTP/1.0 200 OK");
                connection.WriteLn("");
                if (request->startsWith("[GET /big]")) {
                    for (int i = 0; i < 64 * 1024; ++i) connection.Write(QByteArray(1024, 'x'));
                }
                connection.Write(*request);
            },
            limits);
    }
};

TEST_F(StalledAtTheCap, NewcomerWaitsForTheLongestStalledConnectionToPassTheGraceTime) {
    StartServing();
    QElapsedTimer clock;
    clock.start();
    Client oldest(server_.BoundPort());
    ASSERT_TRUE(WaitUntil([&] { return started_ == 1; }));
    Client younger(server_.BoundPort());
    ASSERT_TRUE(WaitUntil([&] { return started_ == 2; }));
    younger.Send("GET /younger\r\n");
    oldest.Send("GET /old");

    Client newcomer(server_.BoundPort());
    newcomer.Send("GET /new\r\n\r\n");
    EXPECT_EQ(newcomer.ReadToEnd(), QByteArray("HTTP/1.0 200 OK\r\n\r\n[GET /new]"));
    EXPECT_GE(clock.elapsed(), kGrace.count()) << "the newcomer was let in before the oldest one stalled";
    EXPECT_EQ(oldest.ReadToEnd(), QByteArray());
    EXPECT_EQ(server_.RejectedConnections(), 1);

    EXPECT_EQ(younger.ReadToEnd(milliseconds(300)), std::nullopt) << "the younger connection was closed";
    younger.Send("\r\n");
    EXPECT_EQ(younger.ReadToEnd(), QByteArray("HTTP/1.0 200 OK\r\n\r\n[GET /younger]"));
}

TEST_F(StalledAtTheCap, ConnectionBeingAnsweredIsNeverTheOneClosed) {
    StartServing();
    Client answered(server_.BoundPort());
    answered.Send("GET /hold\r\n\r\n");
    ASSERT_TRUE(WaitUntil([&] { return held_ == 1; }));
    Client stalled(server_.BoundPort());
    stalled.Send("GET /stalled");
    ASSERT_TRUE(WaitUntil([&] { return started_ == 2; }));

    Client newcomer(server_.BoundPort());
    newcomer.Send("GET /new\r\n\r\n");
    EXPECT_EQ(newcomer.ReadToEnd(), QByteArray("HTTP/1.0 200 OK\r\n\r\n[GET /new]"));
    EXPECT_EQ(stalled.ReadToEnd(), QByteArray());

    EXPECT_EQ(server_.RejectedConnections(), 1);

    gate_.Open();
    EXPECT_EQ(answered.ReadToEnd(), QByteArray("HTTP/1.0 200 OK\r\n\r\n[GET /hold]"));
}

// A client that takes none of its answer holds its place only for the grace time while others wait.
TEST_F(StalledAtTheCap, ClientThatDoesNotReadItsAnswerGivesItsPlaceUp) {
    StartServing(1);
    const int reader = ConnectPlain(server_.BoundPort());
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::send(reader, "GET /big\r\n\r\n", 12, MSG_NOSIGNAL), 12);
    ASSERT_TRUE(WaitUntil([&] { return started_ == 1; }));

    Client newcomer(server_.BoundPort());
    newcomer.Send("GET /new\r\n\r\n");
    EXPECT_EQ(newcomer.ReadToEnd(), QByteArray("HTTP/1.0 200 OK\r\n\r\n[GET /new]"));
    EXPECT_EQ(server_.RejectedConnections(), 1);
    ::close(reader);
}

// True when the server closes the plain client's connection within the wait, with nothing sent on it.
bool ClosedEmpty(int client, milliseconds wait = milliseconds(5000)) {
    pollfd ready{client, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(wait.count())) != 1) return false;
    char byte = 0;
    return ::recv(client, &byte, 1, MSG_DONTWAIT) <= 0;
}

bool StillOpen(int client) {
    char byte = 0;
    return ::recv(client, &byte, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN;
}

// Stalled connections go in the order they were accepted, and only as many as there are clients waiting.
TEST_F(StalledAtTheCap, StalledConnectionsGiveWayOldestFirstOneForEachWaitingClient) {
    constexpr int kCap = 8;
    constexpr int kNewcomers = 3;
    StartServing(kCap, milliseconds(300));
    std::vector<int> stalled;
    for (int i = 0; i < kCap; ++i) {
        stalled.push_back(ConnectPlain(server_.BoundPort()));
        ASSERT_GE(stalled.back(), 0) << i;
        ASSERT_TRUE(WaitUntil([&] { return started_ == i + 1; }));
        std::this_thread::sleep_for(milliseconds(20));
    }
    // Each newcomer keeps the place it gets, as its answer is held.
    std::vector<std::unique_ptr<Client>> newcomers;
    for (int i = 0; i < kNewcomers; ++i) {
        newcomers.push_back(std::make_unique<Client>(server_.BoundPort()));
        newcomers.back()->Send("GET /hold\r\n\r\n");
    }
    ASSERT_TRUE(WaitUntil([&] { return held_ == kNewcomers; }));
    for (int i = 0; i < kNewcomers; ++i) EXPECT_TRUE(ClosedEmpty(stalled[static_cast<size_t>(i)])) << i;
    std::this_thread::sleep_for(milliseconds(500));
    for (int i = kNewcomers; i < kCap; ++i) EXPECT_TRUE(StillOpen(stalled[static_cast<size_t>(i)])) << i;
    EXPECT_EQ(server_.RejectedConnections(), kNewcomers);
    gate_.Open();
    for (const auto& newcomer : newcomers) EXPECT_EQ(newcomer->ReadToEnd(), "HTTP/1.0 200 OK\r\n\r\n[GET /hold]");
    for (const int client : stalled) ::close(client);
}

// Within their grace time stalled connections keep their places, and a newcomer waits for one to end.
TEST_F(StalledAtTheCap, StalledConnectionsWithinTheGraceTimeKeepTheirPlaces) {
    StartServing(2, milliseconds(30000));
    Client first(server_.BoundPort());
    first.Send("GET /first\r\n");
    Client second(server_.BoundPort());
    second.Send("GET /second\r\n");
    ASSERT_TRUE(WaitUntil([&] { return started_ == 2; }));

    Client newcomer(server_.BoundPort());
    newcomer.Send("GET /new\r\n\r\n");
    EXPECT_EQ(newcomer.ReadToEnd(milliseconds(1500)), std::nullopt) << "the newcomer was closed";
    EXPECT_TRUE(first.ReadAvailable(milliseconds(10)).isEmpty());
    EXPECT_TRUE(second.ReadAvailable(milliseconds(10)).isEmpty());
    first.Send("\r\n");
    EXPECT_EQ(first.ReadToEnd(), QByteArray("HTTP/1.0 200 OK\r\n\r\n[GET /first]"));
    EXPECT_EQ(newcomer.ReadToEnd(), QByteArray("HTTP/1.0 200 OK\r\n\r\n[GET /new]"));
    EXPECT_EQ(server_.RejectedConnections(), 0);
}

// The evicted connection counts once: after it and the others have ended, the cap holds exactly as before.
TEST_F(StalledAtTheCap, CapHoldsAgainOnceTheEvictedConnectionHasEnded) {
    StartServing();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        Client oldest(server_.BoundPort());
        oldest.Send("GET /old");
        ASSERT_TRUE(WaitUntil([&] { return started_ == 3 * round - 2; }));
        Client younger(server_.BoundPort());
        younger.Send("GET /younger\r\n");
        ASSERT_TRUE(WaitUntil([&] { return started_ == 3 * round - 1; }));

        Client newcomer(server_.BoundPort());
        newcomer.Send("GET /new\r\n\r\n");
        EXPECT_EQ(newcomer.ReadToEnd(), QByteArray("HTTP/1.0 200 OK\r\n\r\n[GET /new]"));
        EXPECT_EQ(oldest.ReadToEnd(), QByteArray());
        EXPECT_EQ(server_.RejectedConnections(), round);
        younger.Send("\r\n");
        EXPECT_EQ(younger.ReadToEnd(), QByteArray("HTTP/1.0 200 OK\r\n\r\n[GET /younger]"));
    }
}

// Holds the supervisor once, after it has chosen a stalled connection to close and before it closes it.
class HeldEviction : public TcpServerSeam {
public:
    void ClosingStalled() override {
        if (reached_.exchange(true)) return;
        gate_.Wait();
    }
    bool Reached() const { return reached_; }
    void Release() { gate_.Open(); }

private:
    std::atomic<bool> reached_{false};
    Gate gate_;
};

// A supervisor held once it has chosen a stalled connection to close.
class EvictionHeldAtTheCap : public StalledAtTheCap {
protected:
    void TearDown() override {
        seam_.Release();
        StalledAtTheCap::TearDown();
    }
    HeldEviction seam_;
};

// The thread of the connection chosen to be closed may have served it to its end and taken the waiting client
// before the close: that client's connection keeps its grace time.
TEST_F(EvictionHeldAtTheCap, ConnectionTakenByANewClientAfterTheChoiceKeepsItsGraceTime) {
    server_.SetSeam(&seam_);
    StartServing(1, milliseconds(1000));
    Client old(server_.BoundPort());
    old.Send("GET /old");
    ASSERT_TRUE(WaitUntil([&] { return started_ == 1; }));
    Client newcomer(server_.BoundPort());
    newcomer.Send("GET /new\r\n");
    ASSERT_TRUE(WaitUntil([&] { return seam_.Reached(); }));

    old.Send("\r\n\r\n");
    EXPECT_EQ(old.ReadToEnd(), QByteArray("HTTP/1.0 200 OK\r\n\r\n[GET /old]"));
    ASSERT_TRUE(WaitUntil([&] { return started_ == 2; }));
    // The newcomer's thread goes on to wait for the rest of its request.
    std::this_thread::sleep_for(milliseconds(50));
    seam_.Release();
    EXPECT_EQ(newcomer.ReadToEnd(milliseconds(300)), std::nullopt) << "closed within its grace time";
    newcomer.Send("\r\n");
    EXPECT_EQ(newcomer.ReadToEnd(), QByteArray("HTTP/1.0 200 OK\r\n\r\n[GET /new]"));
    EXPECT_EQ(server_.RejectedConnections(), 0);
}

int ThreadCount() {
    return static_cast<int>(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Stalled clients that keep arriving at the cap wait their turn in the listen queue, never on a thread.
TEST_F(StalledAtTheCap, NewcomersAtTheCapUseNoThreadOfTheirOwn) {
    const int before = ThreadCount();
    StartServing(2, milliseconds(100));
    constexpr int kClients = 30;
    std::vector<int> clients;
    for (int i = 0; i < kClients; ++i) {
        const int client = ConnectPlain(server_.BoundPort());
        ASSERT_GE(client, 0);
        clients.push_back(client);
        ASSERT_EQ(::send(client, "GET /stalled", 12, MSG_NOSIGNAL), 12);
    }
    int most = 0;
    // Every client beyond the cap of two cost a stalled one its place, once that one had stalled.
    EXPECT_TRUE(WaitUntil([&] {
        most = std::max(most, ThreadCount() - before);
        return server_.RejectedConnections() == kClients - 2;
    }));
    // The supervisor and a thread per connection at the cap.
    EXPECT_LE(most, 1 + 2);
    Client normal(server_.BoundPort());
    normal.Send("GET /normal\r\n\r\n");
    EXPECT_EQ(normal.ReadToEnd(), QByteArray("HTTP/1.0 200 OK\r\n\r\n[GET /normal]"));
    for (const int client : clients) ::close(client);
}

int Processors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
    return CPU_COUNT(&allowed);
}

// Handlers busy with their answers get threads up to a few per processor; the clients beyond wait their turn.
TEST_F(StalledAtTheCap, BusyHandlersGetNoMoreThreadsThanAFewPerProcessor) {
    const int working = TcpServer::kWorkingThreadsPerProcessor * Processors();
    const int clients = working + 8;
    const int before = ThreadCount();
    // Each request comes with its connection: a thread that took a client whose request is still on its way
    // counts as free for the moment, and one more would be started beside it.
    server_.SetFirstSpeaker(TcpFirstSpeaker::Client);
    StartServing(clients + 8);
    std::vector<std::unique_ptr<Client>> held;
    for (int i = 0; i < clients; ++i) {
        held.push_back(std::make_unique<Client>(server_.BoundPort()));
        held.back()->Send("GET /hold\r\n\r\n");
    }
    ASSERT_TRUE(WaitUntil([&] { return held_ == working; }));
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(held_, working);
    EXPECT_LE(ThreadCount() - before, 2 + working) << "the supervisor, the request reader and the working threads";
    gate_.Open();
    for (const auto& client : held) EXPECT_EQ(client->ReadToEnd(), "HTTP/1.0 200 OK\r\n\r\n[GET /hold]");
    EXPECT_EQ(server_.RejectedConnections(), 0);
}

// Where the client speaks first, a client that connects and says nothing is not handed to the server at all.
TEST_F(TcpServerTest, SilentClientsTakeNoThreadWhereTheClientSpeaksFirst) {
    server_.SetFirstSpeaker(TcpFirstSpeaker::Client);
    const int before = ThreadCount();
    Start(
        [this](TcpConnection& connection) {
            ++started_;
            EchoRequest(connection);
        },
        Limits(milliseconds(5000)));
    std::vector<int> silent;
    for (int i = 0; i < 20; ++i) {
        silent.push_back(ConnectPlain(server_.BoundPort()));
        ASSERT_GE(silent.back(), 0) << i;
    }
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(started_, 0);
    EXPECT_LE(ThreadCount() - before, 2) << "the supervisor and the request reader only";
    Client speaking(server_.BoundPort());
    speaking.Send("GET /\r\n\r\n");
    EXPECT_EQ(speaking.ReadToEnd(), QByteArray("HTTP/1.0 200 OK\r\n\r\n[GET /]"));
    EXPECT_EQ(started_, 1);
    for (const int client : silent) ::close(client);
}

// The system holds a silent client back for the read time limit; handed over still silent, it is closed at once
// rather than given the limit again.
TEST_F(TcpServerTest, SilentClientIsClosedAsSoonAsTheSystemHandsItOver) {
    server_.SetFirstSpeaker(TcpFirstSpeaker::Client);
    Start(EchoRequest, Limits(milliseconds(3000)));
    QElapsedTimer clock;
    clock.start();
    const int silent = ConnectPlain(server_.BoundPort());
    ASSERT_GE(silent, 0);
    EXPECT_TRUE(ClosedEmpty(silent, milliseconds(5500))) << "still open after " << clock.elapsed() << " ms";
    EXPECT_GE(clock.elapsed(), 2500);
    ::close(silent);
}

// Where the client speaks first, requests that have not come whole are read without a thread of their own.
class RequestsReadAhead : public TcpServerTest {
protected:
    void StartReading(TcpServerLimits limits) {
        server_.SetFirstSpeaker(TcpFirstSpeaker::Client);
        Start(
            [this](TcpConnection& connection) {
                ++started_;
                EchoRequest(connection);
            },
            limits);
    }
};

TEST_F(RequestsReadAhead, SlowRequestsHoldNoThreadsAndAreAnsweredWhole) {
    const int working = TcpServer::kWorkingThreadsPerProcessor * Processors();
    const int clients = working + 20;
    TcpServerLimits limits = Limits(milliseconds(30000));
    limits.maxConnections = clients + 8;
    const int before = ThreadCount();
    StartReading(limits);
    std::vector<std::unique_ptr<Client>> slow;
    for (int i = 0; i < clients; ++i) {
        slow.push_back(std::make_unique<Client>(server_.BoundPort()));
        slow.back()->Send("GET /" + QByteArray::number(i) + "\r\nHost: scale");
    }
    // Time for a thread of each connection to start, as one did before requests were read without them.
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_EQ(started_, 0);
    // The supervisor, the reader and the threads that took the clients, at most a few per processor.
    EXPECT_LE(ThreadCount() - before, 2 + working);
    for (int i = 0; i < clients; ++i) slow[static_cast<size_t>(i)]->Send("\r\n\r\n");
    for (int i = 0; i < clients; ++i) {
        EXPECT_EQ(slow[static_cast<size_t>(i)]->ReadToEnd(),
                  "HTTP/1.0 200 OK\r\n\r\n[GET /" + QByteArray::number(i) + "][Host: scale]")
            << i;
    }
    EXPECT_EQ(started_, clients);
    EXPECT_EQ(server_.RejectedConnections(), 0);
}

struct UnfinishedCase {
    const char* name;
    QByteArray first;
    QByteArray later;  // sent once the first bytes have been read
};

void PrintTo(const UnfinishedCase& c, std::ostream* os) {
    *os << c.name;
}

class UnfinishedRequest : public RequestsReadAhead, public testing::WithParamInterface<UnfinishedCase> {};

// Closed without an answer and without the handler ever seeing it.
TEST_P(UnfinishedRequest, IsClosedWithoutTheHandler) {
    StartReading(Limits(milliseconds(1500)));
    Client client(server_.BoundPort());
    client.Send(GetParam().first);
    std::this_thread::sleep_for(milliseconds(200));
    if (!GetParam().later.isEmpty()) client.Send(GetParam().later);
    EXPECT_EQ(client.ReadToEnd(), QByteArray());
    EXPECT_EQ(started_, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnfinishedRequest,
                         testing::Values(UnfinishedCase{"NotWholeWithinTheReadTimeLimit",
                                                        "GET / HTTP/1.0\r\nHost: scale\r\n", ""},
                                         UnfinishedCase{"LineGrowsBeyondTheCap", "GET /", QByteArray(100, 'a')},
                                         UnfinishedCase{"RequestGrowsBeyondTheCap", "GET /\r\n",
                                                        QByteArray("Header: value\r\n").repeated(20)}),
                         [](const testing::TestParamInfo<UnfinishedCase>& info) { return info.param.name; });

// A client that closes its side before the empty line gets its lines to the handler, as a thread reading them
// would have.
TEST_F(RequestsReadAhead, ClientThatEndsItsRequestEarlyIsHandedOverWithWhatItSent) {
    server_.SetFirstSpeaker(TcpFirstSpeaker::Client);
    Start(
        [this](TcpConnection& connection) {
            QByteArray read;
            while (const auto line = connection.ReadLn()) read += "[" + *line + "]";
            if (read == "[GET /half]") ++held_;
            ++ended_;
        },
        Limits(milliseconds(30000)));
    const int client = ConnectPlain(server_.BoundPort());
    ASSERT_GE(client, 0);
    ASSERT_EQ(::send(client, "GET /ha", 7, MSG_NOSIGNAL), 7);
    std::this_thread::sleep_for(milliseconds(200));
    ASSERT_EQ(::send(client, "lf\r\n", 4, MSG_NOSIGNAL), 4);
    ::shutdown(client, SHUT_WR);
    EXPECT_TRUE(ClosedEmpty(client));
    EXPECT_TRUE(WaitUntil([&] { return ended_ == 1; }));
    EXPECT_EQ(held_, 1);
    ::close(client);
}

// With as many requests being read as the cap, a newcomer closes the one read longest once that one is past
// the grace time, and is closed itself before; a whole request needs no place among them.
TEST_F(RequestsReadAhead, RequestsBeingReadAtTheCapGiveWayOldestFirstAfterTheGraceTime) {
    constexpr milliseconds kGrace{1500};
    TcpServerLimits limits = Limits(milliseconds(30000));
    limits.stallGraceTime = kGrace;
    StartReading(limits);
    std::vector<int> slow;
    const auto sendSlow = [&](const QByteArray& path) {
        slow.push_back(ConnectPlain(server_.BoundPort()));
        const QByteArray line = "GET /" + path + "\r\n";
        ASSERT_EQ(::send(slow.back(), line.constData(), static_cast<size_t>(line.size()), MSG_NOSIGNAL), line.size());
        // In the order they came.
        std::this_thread::sleep_for(milliseconds(150));
    };
    QElapsedTimer clock;
    clock.start();
    sendSlow("oldest");
    sendSlow("younger");
    sendSlow("early");
    EXPECT_TRUE(ClosedEmpty(slow[2])) << "the newcomer within the grace time was kept";
    EXPECT_EQ(server_.RejectedConnections(), 1);
    Client whole(server_.BoundPort());
    whole.Send("GET /whole\r\n\r\n");
    EXPECT_EQ(whole.ReadToEnd(), QByteArray("HTTP/1.0 200 OK\r\n\r\n[GET /whole]"));

    std::this_thread::sleep_for(kGrace - milliseconds(clock.elapsed()) + milliseconds(100));
    sendSlow("late");
    EXPECT_TRUE(ClosedEmpty(slow[0])) << "the oldest was kept";
    EXPECT_EQ(server_.RejectedConnections(), 2);
    EXPECT_TRUE(StillOpen(slow[1]));
    EXPECT_TRUE(StillOpen(slow[3]));
    for (const size_t i : {size_t{1}, size_t{3}}) ASSERT_EQ(::send(slow[i], "\r\n", 2, MSG_NOSIGNAL), 2);
    EXPECT_TRUE(WaitUntil([&] { return started_ == 3; }));
    for (const int client : slow) ::close(client);
}

TEST_F(TcpServerTest, SequentialConnectionsAreServedByOneParkedThread) {
    Start(
        [this](TcpConnection& connection) {
            {
                std::lock_guard lock(threadsLock_);
                threads_.insert(::gettid());
            }
            EchoRequest(connection);
        },
        Limits(milliseconds(5000)));
    for (int i = 0; i < 20; ++i) {
        Client client(server_.BoundPort());
        client.Send("GET /" + QByteArray::number(i) + "\r\n\r\n");
        ASSERT_EQ(client.ReadToEnd(), "HTTP/1.0 200 OK\r\n\r\n[GET /" + QByteArray::number(i) + "]");
    }
    std::lock_guard lock(threadsLock_);
    EXPECT_EQ(threads_.size(), 1u);
}

class ParkedThread : public TcpServerTest {
protected:
    // Serves one connection and gives the thread that served it, now parked.
    pid_t ServeOne() {
        Client client(server_.BoundPort());
        client.Send("GET /\r\n\r\n");
        EXPECT_EQ(client.ReadToEnd(), QByteArray("HTTP/1.0 200 OK\r\n\r\n[GET /]"));
        return served_;
    }
    void StartServing() {
        Start(
            [this](TcpConnection& connection) {
                served_ = ::gettid();
                EchoRequest(connection);
            },
            Limits(milliseconds(5000)));
    }
    std::atomic<pid_t> served_{0};
};

TEST_F(ParkedThread, StopEndsItWithoutWaitingForItsTimeToPass) {
    StartServing();
    const pid_t parked = ServeOne();
    ASSERT_TRUE(ThreadAlive(parked));
    QElapsedTimer clock;
    clock.start();
    server_.Stop();
    EXPECT_LT(clock.elapsed(), 3000);
    // A joined thread can stay listed for a moment while the system finishes its exit.
    EXPECT_TRUE(WaitUntil([&] { return !ThreadAlive(parked); }, milliseconds(1000)));
}

TEST_F(ParkedThread, EndsAfterAWhileWithoutConnectionsAndANewOneServesTheNext) {
    StartServing();
    const pid_t parked = ServeOne();
    ASSERT_TRUE(ThreadAlive(parked));
    EXPECT_TRUE(WaitUntil([&] { return !ThreadAlive(parked); }, milliseconds(20000)));
    EXPECT_NE(ServeOne(), parked);
}

TEST_F(TcpServerTest, WrittenBytesGoOutBeforeTheHandlerWaitsForTheClient) {
    Start(
        [](TcpConnection& connection) {
            connection.WriteLn("ready");
            const auto line = connection.ReadLn();
            if (line) connection.WriteLn("got " + *line);
        },
        Limits(milliseconds(5000)));
    Client client(server_.BoundPort());
    EXPECT_EQ(client.ReadAvailable(), QByteArray("ready\r\n"));
    client.Send("weight\n");
    EXPECT_EQ(client.ReadToEnd(), QByteArray("got weight\r\n"));
}

TEST_F(TcpServerTest, LongAnswerWrittenInSmallPiecesArrivesWhole) {
    QByteArray expected;
    for (int i = 0; i < 5000; ++i) expected += "line " + QByteArray::number(i) + "\r\n";
    Start(
        [](TcpConnection& connection) {
            for (int i = 0; i < 5000; ++i) connection.WriteLn("line " + QByteArray::number(i));
        },
        Limits(milliseconds(5000)));
    Client client(server_.BoundPort());
    EXPECT_EQ(client.ReadToEnd(), expected);
}

TEST_F(TcpServerTest, AnswerToAClientThatNeverReadsFailsAfterTheWriteLimit) {
    Start(
        [this](TcpConnection& connection) {
            try {
                for (int i = 0; i < 64 * 1024; ++i) connection.Write(QByteArray(1024, 'x'));
            } catch (const Exception&) {
                ++ended_;
                throw;
            }
        },
        Limits(milliseconds(500)));
    const int client = ConnectPlain(server_.BoundPort());
    ASSERT_GE(client, 0);
    EXPECT_TRUE(WaitUntil([&] { return ended_ == 1; }, milliseconds(20000)));
    ::close(client);
}

TEST_F(TcpServerTest, StopClosesOpenConnectionsAndJoinsTheirThreads) {
    Start(
        [this](TcpConnection& connection) {
            ++started_;
            EchoRequest(connection);
            ++ended_;
        },
        Limits(milliseconds(30000)));
    Client first(server_.BoundPort());
    Client second(server_.BoundPort());
    ASSERT_TRUE(WaitUntil([&] { return started_ == 2; }));

    QElapsedTimer clock;
    clock.start();
    server_.Stop();
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(ended_, 2);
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
    Start(
        [this](TcpConnection& connection) {
            if (++started_ == 1) throw Exception("handler failed");
            EchoRequest(connection);
        },
        Limits(milliseconds(5000)));
    Client failing(server_.BoundPort());
    EXPECT_EQ(failing.ReadToEnd(), QByteArray());
    Client next(server_.BoundPort());
    next.Send("GET /\n\n");
    EXPECT_EQ(next.ReadToEnd(), QByteArray("HTTP/1.0 200 OK\r\n\r\n[GET /]"));
}

// The first connection thread cannot be made, as when memory runs out.
class ThreadThatCannotBeMade : public TcpServerSeam {
public:
    void MakingConnectionThread() override {
        if (!failed_.exchange(true)) throw std::bad_alloc();
    }

private:
    std::atomic<bool> failed_{false};
};

template <class Seam>
class ServerWithSeam : public TcpServerTest {
protected:
    void SetUp() override {
        server_.SetSeam(&seam_);
        server_.SetOnStopped([this](const QString& reason) {
            std::lock_guard lock(reasonsLock_);
            stopReasons_ << reason;
        });
    }
    QStringList StopReasons() {
        std::lock_guard lock(reasonsLock_);
        return stopReasons_;
    }
    Seam seam_;
    std::mutex reasonsLock_;
    QStringList stopReasons_;
};

using ThreadNotMade = ServerWithSeam<ThreadThatCannotBeMade>;
using SupervisorWaitFails = ServerWithSeam<test::FailingServerWait>;

TEST_F(ThreadNotMade, ItsClientIsClosedAndTheNextIsServed) {
    Start(EchoRequest, Limits(milliseconds(5000)));
    Client first(server_.BoundPort());
    first.Send("GET /first\r\n\r\n");
    EXPECT_EQ(first.ReadToEnd(), QByteArray());
    EXPECT_EQ(server_.RejectedConnections(), 1);
    EXPECT_TRUE(server_.Active());
    Client second(server_.BoundPort());
    second.Send("GET /second\r\n\r\n");
    EXPECT_EQ(second.ReadToEnd(), QByteArray("HTTP/1.0 200 OK\r\n\r\n[GET /second]"));
    EXPECT_TRUE(StopReasons().isEmpty());
}

TEST_F(SupervisorWaitFails, TheServerStopsSayingWhyAndStartsAgain) {
    Start(EchoRequest, Limits(milliseconds(30000)));
    const quint16 port = server_.BoundPort();
    Client open(port);
    open.Send("GET /open\r\n");
    ASSERT_EQ(open.ReadToEnd(milliseconds(200)), std::nullopt);

    seam_.failing = true;
    ASSERT_TRUE(WaitUntil([&] { return !StopReasons().isEmpty(); }));
    EXPECT_EQ(StopReasons(),
              QStringList{"waiting for clients failed: " + QString::fromLocal8Bit(std::strerror(ENOMEM))});
    EXPECT_FALSE(server_.Active());
    EXPECT_EQ(open.ReadToEnd(), QByteArray()) << "the open connection is closed";
    const int later = ConnectPlain(port);
    EXPECT_TRUE(later < 0 || ClosedEmpty(later)) << "a newcomer is taken";
    if (later >= 0) ::close(later);

    seam_.failing = false;
    server_.Start();
    ASSERT_TRUE(server_.Active());
    Client next(server_.BoundPort());
    next.Send("GET /next\r\n\r\n");
    EXPECT_EQ(next.ReadToEnd(), QByteArray("HTTP/1.0 200 OK\r\n\r\n[GET /next]"));
    EXPECT_EQ(StopReasons().size(), 1);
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
