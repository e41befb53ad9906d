#include "platform/net/TcpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/core/Exception.h"

namespace kestrelon::platform {
namespace {

constexpr qsizetype kReadChunk = 4096;
// Written bytes beyond this many are sent before the handler writes more.
constexpr qsizetype kFlushSize = 16 * 1024;
// How long a served connection waits for the client to close its side before it is closed anyway.
constexpr std::chrono::milliseconds kLingerTime{2000};
// How long a connection thread that has nothing to serve waits for the next connection before it ends.
constexpr std::chrono::seconds kParkTime{5};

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

}  // namespace

// What the listener may know of a connection: a newcomer takes the place of one that is waiting for its
// request, and the connection thread learns of that before it reads on. The connection thread reads and
// writes it without the server's mutex; the listener evicts under that mutex, then shuts the socket down,
// which ends a wait the thread may already be in.
struct TcpConnection::Watch {
    std::atomic<bool> waitingForRequest{false};
    std::atomic<bool> evicted{false};
};

struct TcpServer::Session {
    explicit Session(int socket) : fd(socket) {}
    int fd;  // guarded by the server's mutex; closed by the connection thread
    TcpConnection::Watch watch;
};

struct TcpServer::Worker {
    std::thread thread;
    bool retired = false;  // guarded by the server's mutex; the thread has ended and waits to be joined
};

TcpConnection::TcpConnection(int fd, const TcpServerLimits& limits, Watch* watch)
    : fd_(fd), limits_(limits), watch_(watch), readDeadline_(std::chrono::steady_clock::now() + limits.readTimeLimit) {}

// An answer that fits the socket's buffer goes out at once; only one that has to wait for the client gets
// the write time limit, so the common small answer costs no extra system call.
void TcpConnection::LimitSendTime() {
    if (sendLimited_) return;
    sendLimited_ = true;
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

bool TcpConnection::Fill() {
    if (!output_.isEmpty()) {
        try {
            Flush();
        } catch (const Exception&) {
            return false;
        }
    }
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(readDeadline_ - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        watch_->waitingForRequest = !answering_;
        if (watch_->evicted) return false;
        pollfd waiting{fd_, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(std::min<long long>(left.count(), INT32_MAX)));
        watch_->waitingForRequest = false;
        if (watch_->evicted) return false;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const qsizetype wanted = std::min(kReadChunk, limits_.maxRequestSize - requestSize_ + 1);
        char chunk[kReadChunk];
        const ssize_t got = ::recv(fd_, chunk, static_cast<size_t>(wanted), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        requestSize_ += got;
        if (requestSize_ > limits_.maxRequestSize) return false;
        buffer_.append(chunk, got);
        return true;
    }
}

std::optional<QByteArray> TcpConnection::ReadLn() {
    while (!finished_) {
        const qsizetype end = buffer_.indexOf('\n');
        qsizetype lineLength = end >= 0 ? end : buffer_.size();
        // The carriage return of a CR LF end is not part of the line.
        if (lineLength > 0 && buffer_[lineLength - 1] == '\r') --lineLength;
        if (lineLength > limits_.maxLineLength) break;
        if (end >= 0) {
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
    if (finished_) throw Exception("The connection is closed.");
    answering_ = true;
    output_ += bytes;
    if (output_.size() >= kFlushSize) Flush();
}

void TcpConnection::Flush() {
    qsizetype sent = 0;
    while (sent < output_.size()) {
        const ssize_t done = ::send(fd_, output_.constData() + sent, static_cast<size_t>(output_.size() - sent),
                                    MSG_NOSIGNAL | (sendLimited_ ? 0 : MSG_DONTWAIT));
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
    in_addr address{};
    const QString text = bindingAddress_.trimmed().isEmpty() ? QString("0.0.0.0") : bindingAddress_.trimmed();
    if (::inet_pton(AF_INET, text.toLatin1().constData(), &address) != 1) {
        throw Exception(QString("\"%1\" is not a local address to listen on.").arg(text));
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) throw Exception("Cannot make a server socket: " + SystemError(errno));
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = address;
    local.sin_port = htons(defaultPort_);
    socklen_t length = sizeof local;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(fd, ListenBacklog()) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        ::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        throw Exception(QString("Cannot listen on %1:%2: %3").arg(text).arg(defaultPort_).arg(SystemError(error)));
    }
    listenFd_ = fd;
    boundPort_ = ntohs(local.sin_port);
    auto run = std::make_shared<const Run>(Run{limits_, handler_});
    listener_ = std::thread([this, run] { Listen(run); });
}

void TcpServer::Stop() {
    if (!Active()) return;
    const char wake = 1;
    while (::write(wakeFds_[1], &wake, 1) < 0 && errno == EINTR) {
    }
    listener_.join();
    ::close(listenFd_);
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
    listenFd_ = wakeFds_[0] = wakeFds_[1] = -1;
    boundPort_ = 0;

    std::list<std::unique_ptr<Worker>> workers;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (Session* queued : queue_) {
            ::close(queued->fd);
            if (!queued->watch.evicted) --openSessions_;
            sessions_.remove_if([queued](const auto& session) { return session.get() == queued; });
        }
        queue_.clear();
        for (const auto& session : sessions_) ::shutdown(session->fd, SHUT_RDWR);
        workers.swap(workers_);
    }
    work_.notify_all();
    for (const auto& worker : workers) worker->thread.join();
    std::lock_guard lock(mutex_);
    stopping_ = false;
    runningWorkers_ = 0;
}

void TcpServer::ReapRetired() {
    std::list<std::unique_ptr<Worker>> retired;
    {
        std::lock_guard lock(mutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            if ((*it)->retired) {
                retired.splice(retired.end(), workers_, it++);
            } else {
                ++it;
            }
        }
    }
    for (const auto& worker : retired) worker->thread.join();
}

void TcpServer::Listen(const std::shared_ptr<const Run>& run) {
    for (;;) {
        pollfd waiting[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        if (::poll(waiting, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (waiting[1].revents != 0) return;
        if ((waiting[0].revents & POLLIN) == 0) continue;
        ReapRetired();
        // Everything waiting in the backlog is taken before the next poll.
        for (;;) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                Admit(fd, run);
                continue;
            }
            // Out of descriptors: wait a little (or for the stop) instead of spinning.
            if (errno == EMFILE || errno == ENFILE) ::poll(&waiting[1], 1, 100);
            if (errno != EINTR && errno != ECONNABORTED) break;
        }
    }
}

// Hands the accepted connection to a parked thread, or to a new one while there are fewer than the cap.
// At the cap every thread is busy with a connection, and the one given up for this newcomer frees its thread.
void TcpServer::Admit(int fd, const std::shared_ptr<const Run>& run) {
    std::lock_guard lock(mutex_);
    if (openSessions_ >= run->limits.maxConnections && !EvictLongestWaiting()) {
        ++rejected_;
        ::close(fd);
        return;
    }
    sessions_.push_back(std::make_unique<Session>(fd));
    ++openSessions_;
    queue_.push_back(sessions_.back().get());
    if (idleWorkers_ >= static_cast<qsizetype>(queue_.size())) {
        work_.notify_one();
        return;
    }
    const int running = runningWorkers_;
    if (running >= run->limits.maxConnections) return;
    try {
        auto worker = std::make_unique<Worker>();
        Worker* raw = worker.get();
        worker->thread = std::thread([this, raw, run] { Work(raw, run); });
        workers_.push_back(std::move(worker));
        ++runningWorkers_;
    } catch (const std::system_error&) {
        // No thread to be had: when no other thread will take this connection, it is refused.
        if (running > 0) return;
        queue_.pop_back();
        sessions_.pop_back();
        --openSessions_;
        ++rejected_;
        ::close(fd);
    }
}

// Ends the connection that has waited longest for its request (the sessions are in the order accepted).
bool TcpServer::EvictLongestWaiting() {
    for (const auto& session : sessions_) {
        if (session->watch.waitingForRequest && !session->watch.evicted) {
            session->watch.evicted = true;
            --openSessions_;
            ::shutdown(session->fd, SHUT_RDWR);
            ++rejected_;
            return true;
        }
    }
    return false;
}

void TcpServer::Work(Worker* self, const std::shared_ptr<const Run>& run) {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idleWorkers_;
        const bool woken = work_.wait_for(lock, kParkTime, [this] { return stopping_ || !queue_.empty(); });
        --idleWorkers_;
        if (stopping_) return;
        if (!woken) {
            self->retired = true;
            --runningWorkers_;
            return;
        }
        Session* session = queue_.front();
        queue_.pop_front();
        const int fd = session->fd;
        lock.unlock();
        {
            TcpConnection connection(fd, run->limits, &session->watch);
            try {
                if (run->handler) run->handler(connection);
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
        // The connection is closed and the thread parked in one step, so a client that saw the close and
        // connects again finds the thread waiting for it.
        lock.lock();
        ::close(fd);
        if (!session->watch.evicted) --openSessions_;
        sessions_.remove_if([session](const auto& s) { return s.get() == session; });
    }
}

}  // namespace kestrelon::platform
