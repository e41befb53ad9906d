#include "app/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <csignal>

namespace kestrelon {
namespace {

Q_LOGGING_CATEGORY(lcSignals, "kestrelon.app")

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The handler may only write: the main thread reads the signal number from the other end.
int wakePipe[2] = {-1, -1};

void OnSignal(int number) {
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(wakePipe[1], &byte, 1);
}

}  // namespace

TerminationSignals::TerminationSignals() {
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcSignals) << "no pipe for the end signals; SIGTERM ends the program without writing its files";
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(wakePipe[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [] {
        unsigned char byte = 0;
        while (::read(wakePipe[0], &byte, 1) == 1)
            qCInfo(lcSignals) << "signal" << byte << "received; ending as a close does";
        // exit(), not quit(): quit() asks each window to close, and the main window asks the user first.
        QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals) ::sigaction(number, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    for (int number : kSignals) std::signal(number, SIG_DFL);
    notifier_.reset();
    for (int& fd : wakePipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

}  // namespace kestrelon
