// Shared helpers of the test executables: the temporary home, waiting on the event loop, pty pairs.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <optional>

namespace kestrelon::test {

// The temporary folder that HOME and the XDG folders of this test process point at.
QString TestHome();

// The source tree's schema scripts, for tests that build their own Schema folders.
QString SchemaSourceDir();

// Pumps the Qt event loop until the condition holds or the time is up; returns the condition. The
// limit only bounds how long a failure takes: a busy machine may need many seconds for what is
// normally instant, so pass a shorter one only where the wait is expected to fail.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Pumps the Qt event loop for the given time.
void PumpEvents(std::chrono::milliseconds duration);

// Starts tools/indicator-sim as a TCP server on a port the system chooses, with the given further
// arguments, and returns that port once the simulator listens (throws when it does not start).
quint16 StartIndicatorServer(QProcess& simulator, const QStringList& arguments);

// Root may write where a user may not. A test of what such a user meets calls this first: when the suite
// runs as root the test runs again in a child process as "nobody" and this returns the child's exit code
// and output (the caller checks them and returns); otherwise it returns nothing and the test goes on here.
struct ChildRun {
    int exitCode = -1;
    QString output;
    bool Passed() const { return exitCode == 0 && output.contains(QStringLiteral("[  PASSED  ] 1 test")); }
};
std::optional<ChildRun> RerunAsNobody();

// A folder in which no file can be written, as on a full disk. As root (CI) the folder is a 1 MB tmpfs while the
// object lives (mounted over it, made when missing; what it holds is lost at the end), and Fill() takes all its
// free space, so writes fail with ENOSPC. Without root a test runs itself in a child process first
// (RerunUnlessRoot), and there Fill() lowers the process's file-size limit to 0 bytes, SIGXFSZ ignored, so writes
// fail with EFBIG until the object ends. Write what the folder should hold before Fill().
class FullDisk {
public:
    explicit FullDisk(const QString& folder);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Empty when the folder is ready; otherwise why not.
    QString Problem() const { return problem_; }
    void Fill();
    // The system's text for the failed write: "No space left on device" or "File too large".
    QString Failure() const;

private:
    QString folder_;
    QString problem_;
    bool mounted_ = false;
    bool limited_ = false;
};

// Without root: runs the current test again in a child process and returns the child's run (the caller checks it
// and returns), so that a file-size limit set there reaches no other test. As root, and in that child, nothing.
std::optional<ChildRun> RerunUnlessRoot();

// Runs the named test of this executable in a child process, with the variables set on top of this process's
// (the child test runs only when it finds its own) and Qt's platform argument, "offscreen:configfile=<file>"
// or "xcb" for instance.
ChildRun RunTestInChild(const QString& test, const std::map<QString, QString>& variables, const QString& platform);

// The warnings (and worse) that Qt's message handler receives while it lives; other messages pass on.
class CapturedWarnings {
public:
    CapturedWarnings();
    ~CapturedWarnings();
    CapturedWarnings(const CapturedWarnings&) = delete;
    CapturedWarnings& operator=(const CapturedWarnings&) = delete;
    QStringList Messages() const;
    // How many captured messages contain every one of the texts.
    int Count(const QStringList& texts) const;
};

// Two linked pseudo-terminals made by socat; each end appears as a symbolic link.
// What a command-line tool wrote to its standard output; empty when it could not start, did not finish
// within a minute or failed.
QString ToolOutput(const QString& program, const QStringList& arguments);

class PtyPair {
public:
    // Links are made in folder; both exist when the constructor returns (it throws otherwise).
    PtyPair(const QString& folder, const QString& nameA = "ptyA", const QString& nameB = "ptyB");
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    QString LinkA() const { return linkA_; }
    QString LinkB() const { return linkB_; }

private:
    QProcess socat_;
    QString linkA_;
    QString linkB_;
};

}  // namespace kestrelon::test
