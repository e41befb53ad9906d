/*
 * Reads partial requests on one thread. Add queues a connection in the inbox and signals wakeFd_.
 * The thread's epoll loop admits the connection into reading_ and byAge_, reads it with ReadOn
 * whenever it is readable, and closes it when it is refused, too old or pushed out at the cap. A
 * complete request goes to complete_ and is posted on the readyFd_ semaphore, where connection
 * threads take it with TakeComplete. Start must run before Add.
 */
#include "platform/net/TcpRequestReader.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "platform/core/Exception.h"

namespace kestrelon::platform {
namespace {

constexpr qsizetype kReadChunk = 4096;
// Events taken from the system at a time.
constexpr int kEventBatch = 256;

qint64 Nanoseconds(std::chrono::milliseconds time) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time).count();
}

}  // namespace

qint64 SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TcpPendingRequest::Progress TcpPendingRequest::ReadOn(const TcpServerLimits& limits) {
    for (;;) {
        char chunk[kReadChunk];
        // At most one byte past maxRequestSize is asked for, enough to see an oversized request:
        // with a limit of 8192 and 8000 bytes held, wanted is min(4096, 193) = 193, and if all of
        // them arrive, 8193 is refused.
        const qsizetype wanted = std::min(kReadChunk, limits.maxRequestSize - bytes.size() + 1);
        const ssize_t got = ::recv(fd, chunk, static_cast<size_t>(wanted), MSG_DONTWAIT);
        if (got == 0) return Progress::Complete;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? Progress::Incomplete : Progress::Refused;
        }
        const qsizetype from = bytes.size();
        bytes.append(chunk, got);
        if (bytes.size() > limits.maxRequestSize) return Progress::Refused;
        // Only the new bytes are scanned, and lineStart carries the open line over from earlier
        // calls; bytes[i - 1] may lie in an earlier chunk, so a CR LF split between reads still
        // ends a line.
        for (qsizetype i = from; i < bytes.size(); ++i) {
            if (bytes[i] != '\n') continue;
            qsizetype length = i - lineStart;
            // The carriage return of a CR LF end is not part of the line.
            if (length > 0 && bytes[i - 1] == '\r') --length;
            if (length > limits.maxLineLength) return Progress::Refused;
            lineStart = i + 1;
            // An empty line ends the request; any bytes after it stay in bytes and go along with
            // it.
            if (length == 0) return Progress::Complete;
        }
        // The unfinished line is measured too, so an endless line is refused without waiting for
        // its newline; a trailing CR is not counted, since its LF may follow: with maxLineLength
        // 100, 101 bytes ending in CR pass.
        qsizetype open = bytes.size() - lineStart;
        if (open > 0 && bytes.back() == '\r') --open;
        if (open > limits.maxLineLength) return Progress::Refused;
    }
}

TcpRequestReader::TcpRequestReader(const TcpServerLimits& limits, std::function<void()> closedToMakeRoom,
                                   FailedHandler failed)
    : limits_(limits), closedToMakeRoom_(std::move(closedToMakeRoom)), failed_(std::move(failed)) {}

TcpRequestReader::~TcpRequestReader() {
    Stop();
    DropComplete();
    for (const int fd : {pollFd_, wakeFd_, readyFd_}) {
        if (fd >= 0) ::close(fd);
    }
}

void TcpRequestReader::Start() {
    pollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    // wakeFd_ acts as a plain counter, so one read takes many Wakes; readyFd_ is a semaphore, so
    // each read takes exactly one count, one per complete request.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    readyFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE);
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.fd = wakeFd_;
    if (pollFd_ < 0 || wakeFd_ < 0 || readyFd_ < 0 || ::epoll_ctl(pollFd_, EPOLL_CTL_ADD, wakeFd_, &wake) != 0) {
        throw Exception("Cannot wait for the clients' requests: " + QString::fromLocal8Bit(std::strerror(errno)));
    }
    thread_ = std::thread([this] {
        QString failure;
        try {
            failure = Run();
        } catch (const std::exception& error) {
            failure = QString("reading requests failed: %1").arg(QString::fromLocal8Bit(error.what()));
        }
        // Once this is set, Add and Hand close what they would queue, so nothing comes back after
        // CloseAll and DropComplete; failed_ runs only when Run gave a reason.
        stopping_ = true;
        CloseAll();
        DropComplete();
        if (!failure.isEmpty() && failed_) failed_(failure);
    });
}

void TcpRequestReader::Add(TcpPendingRequest&& request) {
    {
        std::lock_guard lock(inboxLock_);
        if (!stopping_) {
            inbox_.push_back(std::move(request));
            // Moving leaves the int behind, so fd is set to -1 to mark the descriptor as handed
            // over; one refused while stopping is closed below.
            request.fd = -1;
        }
    }
    if (request.fd >= 0) {
        ::close(request.fd);
        return;
    }
    Wake();
}

void TcpRequestReader::Wake() {
    const std::uint64_t one = 1;
    while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void TcpRequestReader::Interrupt() {
    stopping_ = true;
    Wake();
}

void TcpRequestReader::Stop() {
    if (!thread_.joinable()) return;
    Interrupt();
    thread_.join();
}

// Empty once stopped; otherwise why the reader cannot go on.
QString TcpRequestReader::Run() {
    const qint64 timeLimit = Nanoseconds(limits_.readTimeLimit);
    epoll_event events[kEventBatch];
    while (!stopping_) {
        int timeout = -1;
        if (!byAge_.empty()) {
            const qint64 left = byAge_.begin()->first + timeLimit - SteadyNanoseconds();
            // The wait ends when the oldest request runs out of time, rounded up to whole
            // milliseconds so it does not wake just early: 1,200,000 ns left gives 2 ms, an
            // overdue one gives 0, and with none it waits until woken.
            timeout = static_cast<int>(std::clamp<qint64>((left + 999999) / 1000000, 0, INT32_MAX));
        }
        const int ready = ::epoll_wait(pollFd_, events, kEventBatch, timeout);
        if (ready < 0 && errno != EINTR) {
            return "waiting for requests failed: " + QString::fromLocal8Bit(std::strerror(errno));
        }
        for (int i = 0; i < ready; ++i) {
            if (events[i].data.fd != wakeFd_) {
                Progress(events[i].data.fd);
                continue;
            }
            std::uint64_t count = 0;
            while (::read(wakeFd_, &count, sizeof count) < 0 && errno == EINTR) {
            }
            TakeInbox();
        }
        const qint64 now = SteadyNanoseconds();
        while (!byAge_.empty() && byAge_.begin()->first + timeLimit <= now) Close(byAge_.begin()->second);
    }
    return {};
}

void TcpRequestReader::TakeInbox() {
    std::vector<TcpPendingRequest> added;
    {
        std::lock_guard lock(inboxLock_);
        added.swap(inbox_);
    }
    for (TcpPendingRequest& request : added) Admit(std::move(request));
}

void TcpRequestReader::Admit(TcpPendingRequest&& request) {
    if (stopping_) {
        ::close(request.fd);
        return;
    }
    // The cap is at least 1. At the cap, the oldest request is closed if it has been read longer
    // than the stall grace time, and the newcomer otherwise: with a grace of 5 s, one accepted 7 s
    // ago makes room. Either close is counted.
    if (std::cmp_greater_equal(reading_.size(), std::max(limits_.maxConnections, 1))) {
        const auto [oldest, oldestFd] = *byAge_.begin();
        if (SteadyNanoseconds() - oldest > Nanoseconds(limits_.stallGraceTime)) {
            Close(oldestFd);
        } else {
            ::close(request.fd);
            request.fd = -1;
        }
        closedToMakeRoom_();
        if (request.fd < 0) return;
    }
    epoll_event readable{};
    // Bytes that came before the socket was added are reported at once.
    readable.events = EPOLLIN | EPOLLRDHUP;
    readable.data.fd = request.fd;
    if (::epoll_ctl(pollFd_, EPOLL_CTL_ADD, request.fd, &readable) != 0) {
        ::close(request.fd);
        return;
    }
    byAge_.emplace(request.accepted, request.fd);
    reading_.emplace(request.fd, std::move(request));
}

void TcpRequestReader::Progress(int fd) {
    const auto request = reading_.find(fd);
    // A descriptor closed earlier in the same batch finds no request.
    if (request == reading_.end()) return;
    switch (request->second.ReadOn(limits_)) {
        case TcpPendingRequest::Progress::Incomplete:
            return;
        case TcpPendingRequest::Progress::Refused:
            Close(fd);
            return;
        case TcpPendingRequest::Progress::Complete: {
            ::epoll_ctl(pollFd_, EPOLL_CTL_DEL, fd, nullptr);
            // Moved before Forget erases the entry; the moved-from entry keeps fd and accepted,
            // which Forget needs to find it in byAge_.
            TcpPendingRequest complete = std::move(request->second);
            Forget(request);
            Hand(std::move(complete));
            return;
        }
    }
}

void TcpRequestReader::Hand(TcpPendingRequest&& request) {
    {
        std::lock_guard lock(completeLock_);
        if (!stopping_) {
            complete_.push_back(std::move(request));
            ++completeCount_;
            request.fd = -1;
        }
    }
    if (request.fd >= 0) {
        ::close(request.fd);
        return;
    }
    const std::uint64_t one = 1;
    while (::write(readyFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

std::optional<TcpPendingRequest> TcpRequestReader::TakeComplete() {
    std::uint64_t one = 0;
    // The non-blocking read takes one count, or fails when none is left because another thread
    // took it.
    if (::read(readyFd_, &one, sizeof one) != sizeof one) return std::nullopt;
    std::lock_guard lock(completeLock_);
    // Dropped meanwhile.
    if (complete_.empty()) return std::nullopt;
    TcpPendingRequest request = std::move(complete_.front());
    complete_.pop_front();
    --completeCount_;
    return request;
}

void TcpRequestReader::DropComplete() {
    std::lock_guard lock(completeLock_);
    for (const TcpPendingRequest& request : complete_) ::close(request.fd);
    complete_.clear();
    completeCount_ = 0;
    std::uint64_t one = 0;
    // Draining the semaphore stops ReadyFd from being readable; readyFd_ is -1 when Start never
    // made it.
    while (readyFd_ >= 0 && ::read(readyFd_, &one, sizeof one) == sizeof one) {
    }
}

void TcpRequestReader::Forget(std::map<int, TcpPendingRequest>::iterator request) {
    byAge_.erase({request->second.accepted, request->first});
    reading_.erase(request);
}

// Closing the descriptor takes it out of the wait set too.
void TcpRequestReader::Close(int fd) {
    const auto request = reading_.find(fd);
    if (request == reading_.end()) return;
    Forget(request);
    ::close(fd);
}

void TcpRequestReader::CloseAll() {
    // Runs on the reader's thread after stopping_ is set, so the inbox emptied below gets no new
    // entries.
    for (const auto& [fd, request] : reading_) ::close(fd);
    reading_.clear();
    byAge_.clear();
    std::lock_guard lock(inboxLock_);
    for (TcpPendingRequest& request : inbox_) ::close(request.fd);
    inbox_.clear();
}

}  // namespace kestrelon::platform
