// Shared helpers of the test executables: the temporary home, reading a file, special files where a regular one
// should be, waiting on the event loop, pty pairs.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kestrelon::test {

// The temporary folder that HOME and the XDG folders of this test process point at.
QString TestHome();

// The source tree's schema scripts, for tests that build their own Schema folders.
QString SchemaSourceDir();

// The file's bytes; empty when it cannot be read.
QByteArray ReadBytes(const QString& path);

// A kind of special file that stands where a regular file should be.
struct SpecialFileKind {
    // The kind in test names: "Fifo", "DevZero", "Folder".
    const char* name;
    // The words the program's warning uses for it: "a FIFO", "a device", "a folder".
    const char* said;
    // Makes one at the path; false when it could not.
    std::function<bool(const QString& path)> make;
};

// A FIFO, a link to /dev/zero and a folder.
const std::vector<SpecialFileKind>& SpecialFileKinds();

// A file that a test names (by a member `name`) with a special file of one kind in its place.
template <typename File>
struct SpecialFileCase {
    File file;
    SpecialFileKind special;
};

// Every file with every special kind.
template <typename File, std::size_t N>
std::vector<SpecialFileCase<File>> SpecialFileCases(const File (&files)[N]) {
    std::vector<SpecialFileCase<File>> cases;
    for (const File& file : files)
        for (const SpecialFileKind& special : SpecialFileKinds()) cases.push_back({file, special});
    return cases;
}

// The case in test output: "SystemIni as a FIFO".
template <typename File>
void PrintTo(const SpecialFileCase<File>& c, std::ostream* os) {
    *os << c.file.name << " as " << c.special.said;
}

// The case as a test name: "SystemIniAsFifo".
template <typename File>
std::string SpecialFileCaseName(const testing::TestParamInfo<SpecialFileCase<File>>& info) {
    return std::string(info.param.file.name) + "As" + info.param.special.name;
}

// Pumps the Qt event loop until the condition holds or the time is up; returns the condition. The
// limit only bounds how long a failure takes: a busy machine may need many seconds for what is
// normally instant, so pass a shorter one only where the wait is expected to fail.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Pumps the Qt event loop for the given time.
void PumpEvents(std::chrono::milliseconds duration);

// A plain socket connected to the port on 127.0.0.1, for clients that must not read (as a QTcpSocket would) or
// come by the hundred; -1 when it could not connect. The caller closes it.
int ConnectPlain(quint16 port);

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

// Writes an offscreen platform configuration of one screen of the size into the temporary home, named file,
// and returns Qt's platform argument for it ("offscreen:configfile=<path>"); empty when it cannot be written.
QString OffscreenScreenPlatform(const QString& file, const QSize& size);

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
