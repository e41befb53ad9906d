// A TCP server that serves each connection on a thread of its own with blocking reads and writes. Connection
// threads accept for themselves, so a connection reaches its thread without a hand-off between threads; where
// the client speaks first, one whose request has not come whole is handed to a reader of all such requests,
// and comes back to a thread once its request has. A thread
// that has served a connection waits a few seconds for the next one before it ends, as starting threads would
// otherwise cost more than serving a small page. There are never more threads than the connection cap, and no
// more of them at work (not waiting for their clients) than a few per processor: beyond that no thread is free
// to accept, and newcomers wait in the system's listen queue, as at any busy server, until a connection ends or,
// at the cap, one that has stalled is closed to make room.
#pragma once

#include <poll.h>

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace kestrelon::platform {

class TcpRequestReader;

// Bounds that keep a slow or hostile client from holding a thread or memory.
struct TcpServerLimits {
    // Reading the request must be done within this time, counted from the accept; writes get as long.
    std::chrono::milliseconds readTimeLimit{10000};
    qsizetype maxLineLength = 8 * 1024;
    qsizetype maxRequestSize = 64 * 1024;
    // At this many open connections the server accepts no more, and newcomers wait in the listen queue. Each
    // connection holds a thread; the cap is high enough that a few thousand idle or slow clients still leave
    // room for others without anyone waiting on the grace time below. Where the client speaks first, as many
    // requests again may be read without a thread (see TcpFirstSpeaker).
    int maxConnections = 2048;
    // While newcomers wait at the cap, a connection that has stalled for longer than this gives its place up:
    // one whose handler still waits for the request this long after the accept (with nothing of the client's
    // left unread), or one whose client has left its answer waiting this long. An honest client's request is
    // there moments after the accept, so only clients that hold a place without using it are closed.
    std::chrono::milliseconds stallGraceTime{1000};
};

// Who speaks first on the server's connections.
enum class TcpFirstSpeaker {
    Either,  // the handler may write before the client has sent anything
    // As in HTTP, whose request ends with an empty line: the system hands a connection over only once its
    // first bytes have come, so silent clients wait in the system's queue and hold no thread; a client that
    // stays silent for the read time limit is handed over then, and closed at once. A request that has not
    // come whole is read without a thread until its empty line (or the client's close) before the handler runs;
    // one not whole within the read time limit, or beyond the line and request caps, is closed without it.
    // While the cap's number of requests is being read, a newcomer takes the place of the one read longest
    // once that one is past the stall grace time, and is closed otherwise.
    Client,
};

// Where a test steps into the server's own work, to make it fail as the system seldom does or to hold it at a
// moment too short to meet otherwise. A server runs without one. Each runs on the supervisor's thread.
class TcpServerSeam {
public:
    virtual ~TcpServerSeam() = default;
    // Before a connection thread is made; throws as making one may (std::bad_alloc, std::system_error).
    virtual void MakingConnectionThread() {}
    // The supervisor's wait, as ::poll.
    virtual int SupervisorPoll(pollfd* fds, nfds_t count, int timeoutMs) { return ::poll(fds, count, timeoutMs); }
    // Once a stalled connection is chosen to be closed and before it is closed.
    virtual void ClosingStalled() {}
};

// One client connection, used by the handler on the connection's own thread.
class TcpConnection {
public:
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // The next line without its line feed (and a carriage return before it). Empty when the client closed
    // the connection, the read time limit passed, the line or the request grew too long, or the server stops;
    // the connection is then finished.
    std::optional<QByteArray> ReadLn();

    // Bytes are gathered and sent when the handler returns, before the next read that waits for the client
    // and whenever enough of them are waiting. Throws Exception when sending fails (the client left, the write
    // time limit passed) or the connection is finished.
    void Write(const QByteArray& bytes);
    void WriteLn(const QByteArray& line);  // the line followed by CR LF

    // False once ReadLn has given up on the connection or a write failed.
    bool Connected() const { return !finished_; }

private:
    friend class TcpServer;
    struct Watch;  // how the server sees the connection: waiting for the client or not
    TcpConnection(int fd, const TcpServerLimits& limits, Watch* watch,
                  std::chrono::steady_clock::time_point readDeadline, QByteArray received);
    bool Fill();
    bool WaitForInput();
    void Flush();
    void LimitSendTime();
    void Finish();
    void EndGracefully();

    int fd_;
    TcpServerLimits limits_;
    Watch* watch_;
    std::chrono::steady_clock::time_point readDeadline_;
    QByteArray buffer_;
    QByteArray output_;
    qsizetype requestSize_ = 0;
    bool answering_ = false;  // something was written: no longer waiting for the request
    bool finished_ = false;
    bool sendLimited_ = false;  // the write time limit is set on the socket
};

class TcpServer {
public:
    using ExecuteHandler = std::function<void(TcpConnection&)>;
    using StoppedHandler = std::function<void(const QString& reason)>;

    TcpServer();
    ~TcpServer();  // stops the server
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Settings take effect at the next start. The binding address defaults to all IPv4 addresses.
    void SetBindingAddress(const QString& address) { bindingAddress_ = address; }
    quint16 DefaultPort() const { return defaultPort_; }
    void SetDefaultPort(quint16 port) { defaultPort_ = port; }
    void SetLimits(const TcpServerLimits& limits) { limits_ = limits; }
    void SetFirstSpeaker(TcpFirstSpeaker speaker) { firstSpeaker_ = speaker; }
    // Runs on the connection's thread; the connection is closed when it returns or throws.
    void SetOnExecute(ExecuteHandler handler) { handler_ = std::move(handler); }
    // Runs on the server's own thread when the server has stopped by itself, as it could not go on: it then
    // serves no one, its connections are closed and Active() is false. Stop still ends its threads.
    void SetOnStopped(StoppedHandler handler) { onStopped_ = std::move(handler); }
    // Not owned; it must outlive the server's run.
    void SetSeam(TcpServerSeam* seam) { seam_ = seam; }

    bool Active() const { return listenFd_ >= 0 && !failed_; }
    // Start throws Exception when it cannot listen; starting an active server does nothing, and starting one that
    // stopped by itself ends what is left of its run first.
    void Start();
    // Closes every open connection and returns once all connection threads, waiting ones too, have ended.
    void Stop();
    void SetActive(bool active) { active ? Start() : Stop(); }

    // The port listened on (the system's choice for port 0); 0 while inactive.
    quint16 BoundPort() const { return boundPort_; }
    // Connections closed to make room, since construction: stalled ones closed at the cap, requests being read
    // closed at theirs, and clients turned away because no connection thread could be started for them.
    qint64 RejectedConnections() const { return rejected_; }

    // Connection threads at work (not waiting for their clients) per processor the server may run on: beyond
    // these, newcomers wait in the listen queue for a thread to be free rather than get a thread of their own.
    static constexpr int kWorkingThreadsPerProcessor = 2;

private:
    struct Worker;
    // What a started server runs with; shared by its threads, unchanged until it stops.
    struct Run {
        TcpServerLimits limits;
        TcpFirstSpeaker firstSpeaker;
        ExecuteHandler handler;
        StoppedHandler onStopped;
        TcpServerSeam* seam;
    };
    void Supervise(const std::shared_ptr<const Run>& run);
    QString SuperviseUntilStopped(const std::shared_ptr<const Run>& run);
    void Fail(const Run& run, const QString& reason);
    void ShutDownConnections();
    QString Spawn(const std::shared_ptr<const Run>& run);
    int QueuedClients() const;
    void RefuseWaiting();
    void Work(Worker* self, const std::shared_ptr<const Run>& run);
    int Admit(Worker* self);
    void TakeReady(Worker* self, const Run& run);
    void Serve(Worker* self, int fd, const Run& run);
    void Answer(Worker* self, int fd, const Run& run, qint64 accepted, QByteArray received);
    void Release(Worker* self);
    int Waiting() const;
    void EvictStalled(const Run& run);
    // A connection thread starts to wait for its client: one more thread may be worth starting.
    friend struct TcpConnection::Watch;
    void ThreadWaitsForClient();
    void Retire(Worker* self);
    bool ReapRetired();
    void Signal();

    QString bindingAddress_ = "0.0.0.0";
    quint16 defaultPort_ = 0;
    TcpServerLimits limits_;
    TcpFirstSpeaker firstSpeaker_ = TcpFirstSpeaker::Either;
    ExecuteHandler handler_;
    StoppedHandler onStopped_;
    TcpServerSeam* seam_ = nullptr;

    int listenFd_ = -1;
    int wakeFd_ = -1;  // tells the supervisor that no thread waits to accept, that one retired, or the stop
    quint16 boundPort_ = 0;
    std::thread supervisor_;
    // Guards the list of workers; taken to start, retire, evict and stop them, never to serve a connection.
    std::mutex mutex_;
    std::list<std::unique_ptr<Worker>> workers_;
    std::unique_ptr<TcpRequestReader> reader_;  // where the client speaks first
    std::atomic<int> idleWorkers_{0};           // started and not serving a connection
    std::atomic<int> runningWorkers_{0};        // started and not retired
    std::atomic<int> waitingWorkers_{0};        // serving a connection and waiting for its client
    std::atomic<int> evicting_{0};              // stalled connections closed whose threads have yet to let them go
    std::atomic<bool> holdingBack_{false};      // the supervisor holds clients back while enough threads work
    std::atomic<bool> stopping_{false};
    std::atomic<bool> failed_{false};  // the supervisor could not go on and the server stopped serving
    std::atomic<qint64> rejected_{0};
};

}  // namespace kestrelon::platform
