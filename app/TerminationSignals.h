// The requests to end that reach the program as signals: SIGTERM (the desktop's logout, a service manager,
// kill), SIGHUP (the terminal went away) and SIGINT (Ctrl+C). Each ends the message loop as closing the
// window does, so the teardown writes every store instead of the process dying with them unwritten.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace kestrelon {

class TerminationSignals : public QObject {
public:
    // Needs the application object; while it lives, those signals quit the application's event loop.
    TerminationSignals();
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace kestrelon
