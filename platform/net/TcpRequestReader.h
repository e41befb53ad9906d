// Where the client speaks first, a request that has not come whole with its connection is read on one thread
// for all such connections, until its empty line, before a connection thread is given to it: a crowd of slow
// clients then costs a descriptor and a buffer each, and no thread, and an honest client's request, whole at
// once, never waits for threads started for the crowd.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/net/TcpServer.h"

namespace kestrelon::platform {

// The steady clock in nanoseconds, as the server's threads note when connections were accepted and stalled.
qint64 SteadyNanoseconds();

// A client's request as far as it has come.
struct TcpPendingRequest {
    enum class Progress { Complete, Incomplete, Refused };

    int fd = -1;
    QByteArray bytes;
    qint64 accepted = 0;      // steady clock, nanoseconds
    qsizetype lineStart = 0;  // where the line being read begins; the bytes before it hold no empty line

    // Reads what the client has sent, without waiting for more: Complete once the request's empty line has
    // come or the client has closed its side, Refused once a line or the request is longer than the limits
    // allow or the connection failed.
    Progress ReadOn(const TcpServerLimits& limits);
};

// Complete requests wait in a queue for connection threads, which wait for them on ReadyFd.
class TcpRequestReader {
public:
    // Runs on the reader's thread when it cannot go on, once it has closed every request it read.
    using FailedHandler = std::function<void(const QString& reason)>;

    // A request not whole within the read time limit is closed. While as many requests are being read as the
    // connection cap, a newcomer takes the place of the one read longest if that one has taken longer than the
    // stall grace time, and is closed otherwise; closedToMakeRoom counts each of these closes.
    TcpRequestReader(const TcpServerLimits& limits, std::function<void()> closedToMakeRoom, FailedHandler failed);
    ~TcpRequestReader();  // stops
    TcpRequestReader(const TcpRequestReader&) = delete;
    TcpRequestReader& operator=(const TcpRequestReader&) = delete;

    // Throws Exception when the reader cannot wait for its clients.
    void Start();
    // From any thread; the reader owns the descriptor from here on.
    void Add(TcpPendingRequest&& request);
    // Asks the reader to close every request it reads and end, without waiting for it; from any thread.
    void Interrupt();
    // Interrupts, and returns once the thread has ended.
    void Stop();

    // Readable while complete requests wait; each successful take consumes one.
    int ReadyFd() const { return readyFd_; }
    int CompleteCount() const { return completeCount_; }
    // The next complete request, its descriptor then the caller's; none when another thread took it first.
    std::optional<TcpPendingRequest> TakeComplete();
    // Closes the complete requests that wait, as when no thread will serve them.
    void DropComplete();

private:
    void Wake();
    QString Run();
    void TakeInbox();
    void Admit(TcpPendingRequest&& request);
    void Progress(int fd);
    void Hand(TcpPendingRequest&& request);
    void Forget(std::map<int, TcpPendingRequest>::iterator request);
    void Close(int fd);
    void CloseAll();

    const TcpServerLimits limits_;
    const std::function<void()> closedToMakeRoom_;
    const FailedHandler failed_;
    int pollFd_ = -1;
    int wakeFd_ = -1;
    int readyFd_ = -1;  // a semaphore: one count for each complete request
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::mutex inboxLock_;
    std::vector<TcpPendingRequest> inbox_;  // added and not yet taken by the reader's thread
    std::mutex completeLock_;
    std::deque<TcpPendingRequest> complete_;
    std::atomic<int> completeCount_{0};
    // The reader's thread only: the requests being read, by descriptor and by the time they were accepted.
    std::map<int, TcpPendingRequest> reading_;
    std::set<std::pair<qint64, int>> byAge_;
};

}  // namespace kestrelon::platform
