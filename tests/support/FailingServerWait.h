// A TCP server seam whose supervisor's wait fails, as the system's poll seldom does, while told to.
#pragma once

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/net/TcpServer.h"

namespace kestrelon::test {

class FailingServerWait : public platform::TcpServerSeam {
public:
    int SupervisorPoll(pollfd* fds, nfds_t count, int timeoutMs) override {
        if (failing) {
            errno = ENOMEM;
            return -1;
        }
        // Never long, so that the wait sees the change soon.
        return ::poll(fds, count, timeoutMs < 0 ? 50 : std::min(timeoutMs, 50));
    }
    std::atomic<bool> failing{false};
};

}  // namespace kestrelon::test
