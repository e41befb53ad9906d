// A TCP server that serves each connection on a thread of its own with blocking reads and writes.
#pragma once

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

// Bounds that keep a slow or hostile client from holding a thread or memory.
struct TcpServerLimits {
    // Reading the request must be done within this time, counted from the accept; writes get as long.
    std::chrono::milliseconds readTimeLimit{10000};
    qsizetype maxLineLength = 8 * 1024;
    qsizetype maxRequestSize = 64 * 1024;
    // Connections beyond this many are closed as soon as they are accepted.
    int maxConnections = 256;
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

    // Throws Exception when the bytes cannot be written (the client left, the write time limit passed).
    void Write(const QByteArray& bytes);
    void WriteLn(const QByteArray& line);  // the line followed by CR LF

    // False once ReadLn has given up on the connection or a write failed.
    bool Connected() const { return !finished_; }

private:
    friend class TcpServer;
    TcpConnection(int fd, const TcpServerLimits& limits);
    bool Fill();
    void Finish();
    void EndGracefully();

    int fd_;
    TcpServerLimits limits_;
    std::chrono::steady_clock::time_point readDeadline_;
    QByteArray buffer_;
    qsizetype requestSize_ = 0;
    bool finished_ = false;
};

class TcpServer {
public:
    using ExecuteHandler = std::function<void(TcpConnection&)>;

    TcpServer();
    ~TcpServer();  // stops the server
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Settings take effect at the next start. The binding address defaults to all IPv4 addresses.
    void SetBindingAddress(const QString& address) { bindingAddress_ = address; }
    quint16 DefaultPort() const { return defaultPort_; }
    void SetDefaultPort(quint16 port) { defaultPort_ = port; }
    void SetLimits(const TcpServerLimits& limits) { limits_ = limits; }
    // Runs on the connection's thread; the connection is closed when it returns or throws.
    void SetOnExecute(ExecuteHandler handler) { handler_ = std::move(handler); }

    bool Active() const { return listenFd_ >= 0; }
    // Start throws Exception when it cannot listen; starting an active server does nothing.
    void Start();
    // Closes every open connection and returns once all connection threads have ended.
    void Stop();
    void SetActive(bool active) { active ? Start() : Stop(); }

    // The port listened on (the system's choice for port 0); 0 while inactive.
    quint16 BoundPort() const { return boundPort_; }
    // Connections closed at once because the cap was reached, since construction.
    qint64 RejectedConnections() const { return rejected_; }

private:
    struct Session;
    // What a started server runs with; shared by its threads, unchanged until it stops.
    struct Run {
        TcpServerLimits limits;
        ExecuteHandler handler;
    };
    void Listen(const std::shared_ptr<const Run>& run);
    void Serve(Session* session, const std::shared_ptr<const Run>& run);
    void ReapFinished();
    int OpenSessions();

    QString bindingAddress_ = "0.0.0.0";
    quint16 defaultPort_ = 0;
    TcpServerLimits limits_;
    ExecuteHandler handler_;

    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    quint16 boundPort_ = 0;
    std::thread listener_;
    std::mutex mutex_;
    std::list<std::unique_ptr<Session>> sessions_;
    std::atomic<qint64> rejected_{0};
};

}  // namespace kestrelon::platform
