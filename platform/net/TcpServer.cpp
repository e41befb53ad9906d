#include "platform/net/TcpServer.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/net/TcpRequestReader.h"

namespace kestrelon::platform {
namespace {

Q_LOGGING_CATEGORY(lcTcpServer, "kestrelon.platform.net", QtWarningMsg)

constexpr qsizetype kReadChunk = 4096;
// Written bytes beyond this many are sent before the handler writes more.
constexpr qsizetype kFlushSize = 16 * 1024;
// How long a served connection waits for the client to close its side before it is closed anyway.
constexpr std::chrono::milliseconds kLingerTime{2000};
// How long a connection thread that has nothing to serve waits for the next connection before it ends.
constexpr std::chrono::seconds kParkTime{5};
// Retired connection threads the supervisor joins before it looks at the listen queue again.
constexpr size_t kReapBatch = 32;
// How often the supervisor looks for stalled connections while clients wait at the cap.
constexpr int kStallCheckMs = 50;
// Descriptors the rest of the program may hold beside the server's.
constexpr rlim_t kOtherDescriptors = 256;

int Processors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
    return std::max(CPU_COUNT(&allowed), 1);
}

qint64 Now() {
    return SteadyNanoseconds();
}

QString SystemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The system's largest listen backlog: a burst of clients then waits in the kernel's queue for its turn
// instead of being dropped there and trying again a second later.
int ListenBacklog() {
    int backlog = 0;
    if (FILE* limit = std::fopen("/proc/sys/net/core/somaxconn", "re")) {
        if (std::fscanf(limit, "%d", &backlog) != 1) backlog = 0;
        std::fclose(limit);
    }
    return backlog > 0 ? backlog : SOMAXCONN;
}

// Each connection holds its socket and its thread's wait set, and each request read without a thread its socket.
// The soft limit on open descriptors is often far below the hard one (1024 on many systems), so it is raised as
// far as the cap needs and the hard limit allows.
void RaiseDescriptorLimit(int maxConnections) {
    const rlim_t wanted = 3 * static_cast<rlim_t>(std::max(maxConnections, 1)) + kOtherDescriptors;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted) return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

// What the other threads may know of a connection: whether it waits for the client, and since when. It waits
// while the handler waits for the request (counted from the accept) and while an answer waits for the client
// to take it (counted from the first send that had to wait). A connection that has waited past the grace time
// can be evicted while newcomers wait at the cap; the evictor then shuts the socket down, which ends any wait
// for the client, and the connection's thread learns of it before it reads or sends on.
struct TcpConnection::Watch {
    enum State { Busy, Waiting, Evicted };
    std::atomic<int> state{Busy};
    // The socket being served, so that an eviction or the stop can shut it down; its thread closes it only
    // after clearing it here, so no one shuts down a descriptor the system has since given to another socket.
    // Held too while the stall's start changes, so that an evictor holding it judges the stall it closes.
    std::mutex lock;
    int fd = -1;
    std::atomic<qint64> since{0};        // steady clock, nanoseconds
    std::atomic<bool> answering{false};  // waits count from the first send that had to wait
    TcpServer* server = nullptr;

    // Both false once the connection was evicted.
    bool Wait() {
        int current = Busy;
        if (state.compare_exchange_strong(current, Waiting)) {
            server->ThreadWaitsForClient();
            return true;
        }
        return current == Waiting;
    }
    bool Work() {
        int current = Waiting;
        if (state.compare_exchange_strong(current, Busy)) {
            --server->waitingWorkers_;
            return true;
        }
        return current == Busy;
    }
    // A wait for the client that does not count towards eviction still leaves the processor to others.
    void Pause() { server->ThreadWaitsForClient(); }
    void Resume() { --server->waitingWorkers_; }
};

// A connection thread and what the others may know of the connection it serves.
struct TcpServer::Worker {
    std::thread thread;
    bool retired = false;  // guarded by the server's mutex; the thread has ended and waits to be joined
    TcpConnection::Watch watch;
};

TcpConnection::TcpConnection(int fd, const TcpServerLimits& limits, Watch* watch,
                             std::chrono::steady_clock::time_point readDeadline, QByteArray received)
    : fd_(fd),
      limits_(limits),
      watch_(watch),
      readDeadline_(readDeadline),
      buffer_(std::move(received)),
      requestSize_(buffer_.size()) {}

// An answer that fits the socket's buffer goes out at once; only one that has to wait for the client gets
// the write time limit, so the common small answer costs no extra system call.
void TcpConnection::LimitSendTime() {
    if (sendLimited_) return;
    sendLimited_ = true;
    {
        std::lock_guard stall(watch_->lock);
        watch_->since = Now();
        watch_->answering = true;
    }
    const auto limit = std::chrono::duration_cast<std::chrono::microseconds>(limits_.readTimeLimit).count();
    timeval sendLimit{static_cast<time_t>(limit / 1000000), static_cast<suseconds_t>(limit % 1000000)};
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
}

void TcpConnection::Finish() {
    if (finished_) return;
    finished_ = true;
    output_.clear();
    ::shutdown(fd_, SHUT_RDWR);
}

// A request that is already there is read without waiting for it first.
bool TcpConnection::Fill() {
    if (!output_.isEmpty()) {
        try {
            Flush();
        } catch (const Exception&) {
            return false;
        }
    }
    for (;;) {
        const qsizetype wanted = std::min(kReadChunk, limits_.maxRequestSize - requestSize_ + 1);
        char chunk[kReadChunk];
        const ssize_t got = ::recv(fd_, chunk, static_cast<size_t>(wanted), MSG_DONTWAIT);
        if (got > 0) {
            requestSize_ += got;
            if (requestSize_ > limits_.maxRequestSize) return false;
            buffer_.append(chunk, got);
            return true;
        }
        if (got == 0) return false;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (!WaitForInput()) return false;
    }
}

// Waits until the client sends more, within the read time limit; false when the time is up, the connection
// was evicted meanwhile or the socket was shut down.
bool TcpConnection::WaitForInput() {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(readDeadline_ - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (!answering_ && !watch_->Wait()) return false;
    // Once answering, the connection is no longer waiting for its request, and its wait evicts nothing.
    if (answering_) watch_->Pause();
    pollfd waiting{fd_, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(std::min<long long>(left.count(), INT32_MAX)));
    const int error = errno;
    if (answering_) watch_->Resume();
    return ready > 0 || (ready < 0 && error == EINTR);
}

std::optional<QByteArray> TcpConnection::ReadLn() {
    while (!finished_) {
        const qsizetype end = buffer_.indexOf('\n');
        qsizetype lineLength = end >= 0 ? end : buffer_.size();
        // The carriage return of a CR LF end is not part of the line.
        if (lineLength > 0 && buffer_[lineLength - 1] == '\r') --lineLength;
        if (lineLength > limits_.maxLineLength) break;
        if (end >= 0) {
            if (!answering_ && !watch_->Work()) break;
            QByteArray line = buffer_.left(end);
            buffer_.remove(0, end + 1);
            if (line.endsWith('\r')) line.chop(1);
            return line;
        }
        if (!Fill()) break;
    }
    Finish();
    return std::nullopt;
}

void TcpConnection::Write(const QByteArray& bytes) {
    if (!finished_ && !answering_ && !watch_->Work()) Finish();
    if (finished_) throw Exception("The connection is closed.");
    answering_ = true;
    output_ += bytes;
    if (output_.size() >= kFlushSize) Flush();
}

void TcpConnection::Flush() {
    qsizetype sent = 0;
    while (sent < output_.size()) {
        // A send that may block waits for the client, and the connection can be evicted meanwhile.
        const bool waits = sendLimited_;
        if (waits && !watch_->Wait()) {
            Finish();
            throw Exception("The connection was closed to make room for others.");
        }
        const ssize_t done = ::send(fd_, output_.constData() + sent, static_cast<size_t>(output_.size() - sent),
                                    MSG_NOSIGNAL | (waits ? 0 : MSG_DONTWAIT));
        if (waits && !watch_->Work()) {
            Finish();
            throw Exception("The connection was closed to make room for others.");
        }
        if (done < 0 && errno == EINTR) continue;
        if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !sendLimited_) {
            LimitSendTime();
            continue;
        }
        if (done <= 0) {
            const int error = errno;
            Finish();
            throw Exception("Writing to the connection failed: " + SystemError(error));
        }
        sent += done;
    }
    output_.clear();
}

void TcpConnection::WriteLn(const QByteArray& line) {
    Write(line + "\r\n");
}

// Closing a socket that still holds unread request bytes (a body the handler did not read) resets the
// connection and can destroy the answer on its way. Then the answer is ended first and what the client
// still sends is read and dropped until it closes its side.
void TcpConnection::EndGracefully() {
    if (finished_) return;
    finished_ = true;
    int unread = 0;
    if (buffer_.isEmpty() && ::ioctl(fd_, FIONREAD, &unread) == 0 && unread == 0) return;
    ::shutdown(fd_, SHUT_WR);
    // The answer is out: the connection waits for nothing but the client's close.
    watch_->Wait();
    const auto deadline = std::chrono::steady_clock::now() + kLingerTime;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd waiting{fd_, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        char chunk[kReadChunk];
        const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
    }
}

TcpServer::TcpServer() = default;

TcpServer::~TcpServer() {
    Stop();
}

void TcpServer::Start() {
    if (Active()) return;
    Stop();
    in_addr address{};
    const QString text = bindingAddress_.trimmed().isEmpty() ? QString("0.0.0.0") : bindingAddress_.trimmed();
    if (::inet_pton(AF_INET, text.toLatin1().constData(), &address) != 1) {
        throw Exception(QString("\"%1\" is not a local address to listen on.").arg(text));
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) throw Exception("Cannot make a server socket: " + SystemError(errno));
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (firstSpeaker_ == TcpFirstSpeaker::Client) {
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(limits_.readTimeLimit).count();
        const int silence = static_cast<int>(std::clamp<long long>(seconds, 1, 3600));
        ::setsockopt(fd, IPPROTO_TCP, TCP_DEFER_ACCEPT, &silence, sizeof silence);
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = address;
    local.sin_port = htons(defaultPort_);
    socklen_t length = sizeof local;
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(fd, ListenBacklog()) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        const int error = errno;
        ::close(fd);
        if (wake >= 0) ::close(wake);
        throw Exception(QString("Cannot listen on %1:%2: %3").arg(text).arg(defaultPort_).arg(SystemError(error)));
    }
    RaiseDescriptorLimit(limits_.maxConnections);
    listenFd_ = fd;
    wakeFd_ = wake;
    boundPort_ = ntohs(local.sin_port);
    auto run = std::make_shared<const Run>(Run{limits_, firstSpeaker_, handler_, onStopped_, seam_});
    if (firstSpeaker_ == TcpFirstSpeaker::Client) {
        reader_ = std::make_unique<TcpRequestReader>(
            limits_, [this] { ++rejected_; }, [this, run](const QString& reason) { Fail(*run, reason); });
        try {
            reader_->Start();
        } catch (const Exception&) {
            reader_.reset();
            ::close(fd);
            ::close(wake);
            listenFd_ = wakeFd_ = -1;
            boundPort_ = 0;
            throw;
        }
    }
    supervisor_ = std::thread([this, run] { Supervise(run); });
}

void TcpServer::Signal() {
    const std::uint64_t one = 1;
    while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

// Every thread waiting to accept wakes once the listening socket is shut down, and every thread serving a
// connection once its socket is.
void TcpServer::ShutDownConnections() {
    ::shutdown(listenFd_, SHUT_RDWR);
    std::lock_guard lock(mutex_);
    for (const auto& worker : workers_) {
        std::lock_guard served(worker->watch.lock);
        if (worker->watch.fd >= 0) ::shutdown(worker->watch.fd, SHUT_RDWR);
    }
}

void TcpServer::Stop() {
    if (listenFd_ < 0) return;
    stopping_ = true;
    Signal();
    supervisor_.join();
    if (reader_) reader_->Stop();
    ShutDownConnections();
    std::list<std::unique_ptr<Worker>> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (const auto& worker : workers) worker->thread.join();
    // Closes what complete requests no thread took.
    reader_.reset();
    ::close(listenFd_);
    ::close(wakeFd_);
    listenFd_ = wakeFd_ = -1;
    boundPort_ = 0;
    idleWorkers_ = runningWorkers_ = waitingWorkers_ = evicting_ = 0;
    stopping_ = false;
    failed_ = false;
}

// Starts connection threads whenever no thread waits to accept a waiting client, as many as clients wait, up to
// one thread per connection at the cap. Threads that wait for their clients use no processor; of the others no
// more are started than a few per processor the server may run on, as more would only take turns at the
// processors while each kept a connection open: clients then wait in the listen queue, as they would at any
// busy server, until a thread is free. At the cap it makes room for waiting clients by closing stalled
// connections. It never takes a connection itself, except to refuse one that no thread could be started for.
void TcpServer::Supervise(const std::shared_ptr<const Run>& run) {
    QString failure;
    try {
        failure = SuperviseUntilStopped(run);
    } catch (const std::exception& error) {
        failure = QString("the supervisor failed: %1").arg(QString::fromLocal8Bit(error.what()));
    }
    if (!failure.isEmpty()) Fail(*run, failure);
}

// No thread is started or joined and no stalled connection closed without the supervisor, and no request read
// without the reader: rather than seem to serve, the server closes every connection and takes no more, and
// says why, once, for whichever of them failed first.
void TcpServer::Fail(const Run& run, const QString& reason) {
    if (failed_.exchange(true)) return;
    qCWarning(lcTcpServer).noquote() << QString("The TCP server on port %1 stopped: %2").arg(boundPort_).arg(reason);
    stopping_ = true;
    Signal();
    if (reader_) {
        reader_->Interrupt();
        reader_->DropComplete();
    }
    ShutDownConnections();
    if (run.onStopped) run.onStopped(reason);
}

// Empty once the server stops; otherwise why the supervisor cannot go on.
QString TcpServer::SuperviseUntilStopped(const std::shared_ptr<const Run>& run) {
    const int threadCap = std::max(run->limits.maxConnections, 1);
    const int workingCap = kWorkingThreadsPerProcessor * Processors();
    bool backOff = false;  // no thread could be started: try again a little later instead of spinning
    bool reaping = false;  // retired threads wait to be joined
    for (;;) {
        const bool allBusy = idleWorkers_ == 0;
        const bool atCap = runningWorkers_ >= threadCap;
        bool enough = false;
        if (allBusy && !atCap) {
            // Told first, so that a thread that starts waiting for its client after the count wakes the supervisor.
            holdingBack_ = true;
            enough = runningWorkers_ - waitingWorkers_ >= workingCap;
            if (!enough) holdingBack_ = false;
        }
        // The listen queue would wake the supervisor at once for as long as clients wait in it while it cannot
        // start a thread for them, so then it is looked at every little while instead.
        const bool watch = !backOff && allBusy && !atCap && !enough;
        const int timeout = reaping ? 0 : backOff ? 100 : allBusy && (atCap || enough) ? kStallCheckMs : -1;
        pollfd waiting[3] = {{wakeFd_, POLLIN, 0},
                             {watch ? listenFd_ : -1, POLLIN, 0},
                             {watch && reader_ ? reader_->ReadyFd() : -1, POLLIN, 0}};
        const int ready = run->seam ? run->seam->SupervisorPoll(waiting, 3, timeout) : ::poll(waiting, 3, timeout);
        const int error = errno;
        backOff = false;
        holdingBack_ = false;
        if (ready < 0) {
            if (error == EINTR) continue;
            return "waiting for clients failed: " + SystemError(error);
        }
        if (waiting[0].revents != 0) {
            std::uint64_t count = 0;
            while (::read(wakeFd_, &count, sizeof count) < 0 && errno == EINTR) {
            }
            if (stopping_) return {};
            reaping = true;
        }
        if (reaping) reaping = ReapRetired();
        if (idleWorkers_ != 0) continue;
        if (runningWorkers_ >= threadCap) {
            EvictStalled(*run);
            continue;
        }
        const int working = runningWorkers_ - waitingWorkers_;
        if (working >= workingCap) continue;
        // The client may have been taken by a thread that finished meanwhile.
        const int waitingClients = Waiting();
        if (waitingClients == 0) continue;
        // A burst of clients gets its threads at once rather than one at a time, each started only after the
        // one before has taken its client, which on a busy CPU leaves the last of the burst waiting for seconds.
        const int wanted =
            std::clamp(waitingClients, 1, std::min(threadCap - runningWorkers_.load(), workingCap - working));
        int started = 0;
        QString failure;
        while (started < wanted && (failure = Spawn(run)).isEmpty()) ++started;
        if (!failure.isEmpty()) {
            // The client the thread was for is closed rather than left to wait for a thread that may not come.
            qCWarning(lcTcpServer).noquote() << "A connection thread could not be started:" << failure;
            RefuseWaiting();
        }
        backOff = started == 0;
    }
}

void TcpServer::ThreadWaitsForClient() {
    ++waitingWorkers_;
    if (holdingBack_.exchange(false)) Signal();
}

// Clients that wait for a thread: in the listen queue and, where the client speaks first, with their requests
// read. The listen queue's count may lag behind a client that has just come, which it does not miss.
int TcpServer::Waiting() const {
    const int read = reader_ ? reader_->CompleteCount() : 0;
    pollfd listening{listenFd_, POLLIN, 0};
    if (::poll(&listening, 1, 0) != 1) return read;
    return read + std::max(QueuedClients(), 1);
}

// Clients in the listening socket's accept queue, as the system counts them.
int TcpServer::QueuedClients() const {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(listenFd_, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return 1;
    return static_cast<int>(std::min<quint32>(info.tcpi_unacked, INT32_MAX));
}

// Empty when the thread runs; otherwise why it could not be made.
QString TcpServer::Spawn(const std::shared_ptr<const Run>& run) {
    std::lock_guard lock(mutex_);
    ++idleWorkers_;
    ++runningWorkers_;
    try {
        if (run->seam) run->seam->MakingConnectionThread();
        workers_.push_back(std::make_unique<Worker>());
        Worker* worker = workers_.back().get();
        worker->watch.server = this;
        try {
            worker->thread = std::thread([this, worker, run] { Work(worker, run); });
        } catch (...) {
            workers_.pop_back();
            throw;
        }
        return {};
    } catch (const std::exception& error) {
        --idleWorkers_;
        --runningWorkers_;
        return QString::fromLocal8Bit(error.what());
    }
}

// No thread could be started for the waiting client: it is closed rather than left hanging.
void TcpServer::RefuseWaiting() {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0 && reader_) {
        if (std::optional<TcpPendingRequest> request = reader_->TakeComplete()) fd = request->fd;
    }
    if (fd < 0) return;
    ++rejected_;
    ::close(fd);
}

// Joins retired threads a batch at a time: when a crowd's threads all end at once, a client that arrives
// meanwhile gets its thread between two batches. True while more wait to be joined.
bool TcpServer::ReapRetired() {
    std::list<std::unique_ptr<Worker>> retired;
    bool more = false;
    {
        std::lock_guard lock(mutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (!(*it)->retired) {
                ++it;
            } else if (retired.size() < kReapBatch) {
                retired.splice(retired.end(), workers_, it++);
            } else {
                more = true;
                break;
            }
        }
    }
    for (const auto& worker : retired) worker->thread.join();
    // Each of a crowd's threads may have had a heap of its own, which keeps its freed memory: once the last
    // thread has ended, that memory goes back to the system.
    if (!retired.empty() && !more && runningWorkers_ == 0) ::malloc_trim(0);
    return more;
}

void TcpServer::Retire(Worker* self) {
    --runningWorkers_;
    --idleWorkers_;
    {
        std::lock_guard lock(mutex_);
        self->retired = true;
    }
    Signal();
}

// A thread waits to accept in an epoll set of its own that holds the listening socket as exclusive: the system
// then wakes one waiting thread per client, the first of them in the order the threads started, so the few
// threads that the load needs take the clients with warm caches while the rest stay parked and end in time.
// Where the client speaks first, the set holds the queue of complete requests as exclusive too.
void TcpServer::Work(Worker* self, const std::shared_ptr<const Run>& run) {
    const int waitSet = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event listening{};
    listening.events = EPOLLIN | EPOLLEXCLUSIVE;
    listening.data.fd = listenFd_;
    epoll_event complete{};
    complete.events = EPOLLIN | EPOLLEXCLUSIVE;
    complete.data.fd = reader_ ? reader_->ReadyFd() : -1;
    if (waitSet < 0 || ::epoll_ctl(waitSet, EPOLL_CTL_ADD, listenFd_, &listening) != 0 ||
        (reader_ && ::epoll_ctl(waitSet, EPOLL_CTL_ADD, complete.data.fd, &complete) != 0)) {
        if (waitSet >= 0) ::close(waitSet);
        Retire(self);
        return;
    }
    const int parkTime = static_cast<int>(std::chrono::milliseconds(kParkTime).count());
    while (!stopping_) {
        epoll_event ready{};
        const int woken = ::epoll_wait(waitSet, &ready, 1, parkTime);
        if (stopping_) break;
        if (woken == 0) {
            Retire(self);
            break;
        }
        if (woken < 0) continue;
        if (ready.data.fd != listenFd_) {
            TakeReady(self, *run);
            continue;
        }
        const int fd = Admit(self);
        if (fd >= 0) Serve(self, fd, *run);
    }
    ::close(waitSet);
}

// Serves a request the reader has read whole, if another thread has not taken it first.
void TcpServer::TakeReady(Worker* self, const Run& run) {
    std::optional<TcpPendingRequest> request = reader_->TakeComplete();
    if (!request) return;
    if (--idleWorkers_ == 0) Signal();
    {
        std::lock_guard served(self->watch.lock);
        self->watch.since = request->accepted;
        self->watch.answering = false;
        self->watch.fd = request->fd;
    }
    if (!stopping_) Answer(self, request->fd, run, request->accepted, std::move(request->bytes));
    Release(self);
    ::close(request->fd);
}

// Accepts the next client and makes it this thread's connection; -1 when another thread took the client or
// none could be accepted.
int TcpServer::Admit(Worker* self) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        // Out of descriptors: wait a little instead of spinning.
        if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return -1;
    }
    // The last thread waiting to accept has taken a client: the supervisor starts the next one if needed.
    if (--idleWorkers_ == 0) Signal();
    std::lock_guard served(self->watch.lock);
    self->watch.since = Now();
    self->watch.answering = false;
    self->watch.fd = fd;
    return fd;
}

// Where the client speaks first, the request is read as far as it has come: whole, it is answered at once; not
// yet whole, it goes to the reader and the thread is free for the next client. A connection handed over
// without bytes has been silent for the read time limit already and is closed, as is one beyond the caps.
void TcpServer::Serve(Worker* self, int fd, const Run& run) {
    const qint64 accepted = self->watch.since;
    if (!stopping_ && run.firstSpeaker == TcpFirstSpeaker::Client) {
        TcpPendingRequest request{fd, {}, accepted};
        const TcpPendingRequest::Progress progress = request.ReadOn(run.limits);
        if (progress == TcpPendingRequest::Progress::Incomplete && !request.bytes.isEmpty()) {
            Release(self);
            reader_->Add(std::move(request));
            return;
        }
        if (progress == TcpPendingRequest::Progress::Complete) {
            Answer(self, fd, run, accepted, std::move(request.bytes));
        }
    } else if (!stopping_) {
        Answer(self, fd, run, accepted, {});
    }
    Release(self);
    ::close(fd);
}

void TcpServer::Answer(Worker* self, int fd, const Run& run, qint64 accepted, QByteArray received) {
    const std::chrono::steady_clock::time_point acceptedAt{std::chrono::nanoseconds(accepted)};
    TcpConnection connection(fd, run.limits, &self->watch, acceptedAt + run.limits.readTimeLimit, std::move(received));
    try {
        if (run.handler) run.handler(connection);
        connection.Flush();
        connection.EndGracefully();
    } catch (...) {
        // A failing handler ends its own connection only; what it wrote before still goes out.
        try {
            connection.Flush();
        } catch (...) {
        }
    }
}

// The thread lets its connection go, to be closed or read on by the reader. It counts as waiting before the
// connection is closed, so a client that saw the close and connects again finds it there instead of having
// another thread started for it.
void TcpServer::Release(Worker* self) {
    ++idleWorkers_;
    const int state = self->watch.state.exchange(TcpConnection::Watch::Busy);
    if (state == TcpConnection::Watch::Waiting) --waitingWorkers_;
    if (state == TcpConnection::Watch::Evicted) --evicting_;
    std::lock_guard served(self->watch.lock);
    self->watch.fd = -1;
}

// Closes stalled connections, the longest stalled first, one for each client waiting in the listen queue that
// no closing connection already makes room for.
void TcpServer::EvictStalled(const Run& run) {
    const int wanted = Waiting() - evicting_;
    if (wanted <= 0) return;
    const qint64 now = Now();
    const qint64 grace = std::chrono::duration_cast<std::chrono::nanoseconds>(run.limits.stallGraceTime).count();
    std::lock_guard lock(mutex_);
    std::vector<std::pair<qint64, Worker*>> stalled;
    for (const auto& worker : workers_) {
        if (worker->watch.state != TcpConnection::Watch::Waiting) continue;
        const qint64 since = worker->watch.since;
        if (now - since > grace) stalled.emplace_back(since, worker.get());
    }
    std::sort(stalled.begin(), stalled.end());
    int evicted = 0;
    for (const auto& [since, worker] : stalled) {
        if (evicted == wanted) break;
        if (run.seam) run.seam->ClosingStalled();
        TcpConnection::Watch& watch = worker->watch;
        std::lock_guard served(watch.lock);
        if (watch.fd < 0) continue;
        // The survey may be old by now: the thread may have ended that connection and taken a new client since.
        // Under the lock the connection and the start of its stall stay as they are.
        if (Now() - watch.since <= grace) continue;
        // A client whose request bytes wait to be read has not stalled: its thread has yet to run.
        int unread = 0;
        if (!watch.answering && ::ioctl(watch.fd, FIONREAD, &unread) == 0 && unread > 0) continue;
        int waiting = TcpConnection::Watch::Waiting;
        if (!watch.state.compare_exchange_strong(waiting, TcpConnection::Watch::Evicted)) continue;
        --waitingWorkers_;
        ++evicting_;
        ++rejected_;
        ++evicted;
        ::shutdown(watch.fd, SHUT_RDWR);
    }
}

}  // namespace kestrelon::platform
