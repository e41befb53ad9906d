/*
 * Implements the shared test helpers: waits that pump the Qt event loop, plain sockets, child
 * processes (the simulator, socat, this test run again) and a folder that refuses writes. The
 * rerun helpers start this same executable with a --gtest_filter naming the current test and
 * collect its merged output through Finished. FullDisk picks one of two ways in its constructor, a
 * mounted tmpfs as root or a file-size limit in the flagged child, and Fill and the destructor
 * follow that choice. CapturedWarnings shares file-level state with its handler under one mutex.
 */
#include "TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <stdexcept>

namespace kestrelon::test {

QString TestHome() {
    // The per-test folder set by the listener in TestMain; empty outside a test.
    return qEnvironmentVariable("KESTRELON_TEST_HOME");
}

QString SchemaSourceDir() {
    return QStringLiteral(KESTRELON_TEST_SCHEMA_DIR);
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    // A missing or unreadable file gives the same empty result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const std::vector<SpecialFileKind>& SpecialFileKinds() {
    // Built once, on first use. DevZero is a symbolic link to /dev/zero, so opening it reaches the
    // device.
    static const std::vector<SpecialFileKind> kinds = {
        {"Fifo", "a FIFO", [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }},
        {"DevZero", "a device", [](const QString& p) { return QFile::link("/dev/zero", p); }},
        {"Folder", "a folder", [](const QString& p) { return QDir().mkpath(p); }},
    };
    return kinds;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        // The condition is checked once more at the limit, so a change made during the last pump
        // still counts as success.
        if (clock.elapsed() >= timeout.count()) return condition();
        // Events get up to 10 ms, then a 1 ms sleep keeps the loop from spinning while nothing is
        // pending.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void PumpEvents(std::chrono::milliseconds duration) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < duration.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

int ConnectPlain(quint16 port) {
    // SOCK_CLOEXEC keeps processes that the tests start from inheriting the socket.
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client < 0) return -1;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server.sin_port = htons(port);
    // On a failed connect the socket is closed, so no descriptor is left open.
    if (::connect(client, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0) return client;
    ::close(client);
    return -1;
}

quint16 StartIndicatorServer(QProcess& simulator, const QStringList& arguments) {
    // Port 0 lets the system choose, and the simulator names the port on its first output line.
    simulator.start(QStringLiteral(KESTRELON_TOOLS_DIR) + "/indicator-sim/indicator-sim",
                    QStringList{"--tcp-server", "0"} + arguments);
    if (!simulator.waitForStarted(30000)) throw std::runtime_error("indicator-sim did not start");
    QByteArray said;
    // Output may arrive in pieces, so it accumulates until the first newline.
    const bool listening = WaitUntil([&] { return (said += simulator.readAllStandardOutput()).contains('\n'); });
    const auto match = QRegularExpression(R"(listening \S+:(\d+))").match(QString::fromLatin1(said));
    if (!listening || !match.hasMatch())
        throw std::runtime_error("indicator-sim is not listening: " + said.toStdString());
    return match.captured(1).toUShort();
}

namespace {

// The exit code and output of a started child, killed when it does not end in five minutes.
ChildRun Finished(QProcess& child, const QString& hung) {
    ChildRun run;
    // A hung child is killed, and its output starts with the hung text so the cause is visible.
    if (!child.waitForFinished(300000)) {
        child.kill();
        child.waitForFinished(10000);
        run.output = hung;
    }
    run.output += QString::fromLocal8Bit(child.readAll());
    // A crash or kill gives -1, so Passed() is false.
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return run;
}

}  // namespace

std::optional<ChildRun> RerunAsNobody() {
    if (::geteuid() != 0) return std::nullopt;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name());
    QProcess child;
    // Runs in the child before the test program starts: it drops the supplementary groups, then
    // sets the group before the user, since after setuid the group can no longer be changed. Any
    // failure exits with 3.
    child.setChildProcessModifier([] {
        constexpr uid_t kNobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(3);
    });
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The child makes its own temporary home, one that "nobody" may write.
    child.setWorkingDirectory(QStringLiteral("/"));
    child.start(QCoreApplication::applicationFilePath(), {filter});
    return Finished(child, QStringLiteral("the child as nobody did not finish\n"));
}

namespace {

constexpr const char* kFullDiskChild = "KESTRELON_TEST_FULL_DISK_CHILD";

}  // namespace

std::optional<ChildRun> RerunUnlessRoot() {
    // The variable marks the child, which runs the test itself instead of starting another.
    if (::geteuid() == 0 || qEnvironmentVariableIsSet(kFullDiskChild)) return std::nullopt;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    return RunTestInChild(QStringLiteral("%1.%2").arg(test->test_suite_name(), test->name()), {{kFullDiskChild, "1"}},
                          QStringLiteral("offscreen"));
}

FullDisk::FullDisk(const QString& folder) : folder_(folder) {
    if (!QDir().mkpath(folder)) {
        problem_ = "cannot make " + folder;
        return;
    }
    // Without root the folder stays an ordinary folder, and Fill later limits file sizes instead.
    if (::geteuid() != 0) {
        if (!qEnvironmentVariableIsSet(kFullDiskChild)) problem_ = "without root, only in a child (RerunUnlessRoot)";
        return;
    }
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=1m") != 0) {
        problem_ =
            QStringLiteral("cannot mount a tmpfs on %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    mounted_ = true;
}

FullDisk::~FullDisk() {
    // Raises the soft limit back to the hard one, which a process may do without root, and
    // restores the signal's default.
    if (limited_) {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_DFL);
    }
    // A lazy unmount still detaches the tmpfs while files in it are open.
    if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

void FullDisk::Fill() {
    if (mounted_) {
        const int fd =
            ::open(QFile::encodeName(folder_ + "/.filler").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const QByteArray block(64 * 1024, 'f');
        // Writes 64 KiB blocks until one fails, then single bytes to take what no whole block fits
        // in.
        while (fd >= 0 && ::write(fd, block.constData(), block.size()) > 0) {
        }
        // The last page or so.
        while (fd >= 0 && ::write(fd, block.constData(), 1) > 0) {
        }
        if (fd >= 0) ::close(fd);
        return;
    }
    // When the constructor reported a problem, Fill changes nothing.
    if (!problem_.isEmpty()) return;
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit drops, so the destructor can raise it again.
    limit.rlim_cur = 0;
    limited_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

QString FullDisk::Failure() const {
    // Matches how Fill made writes fail: ENOSPC on the tmpfs, EFBIG under the limit.
    return QString::fromLocal8Bit(std::strerror(mounted_ ? ENOSPC : EFBIG));
}

QString OffscreenScreenPlatform(const QString& file, const QSize& size) {
    // Inside the test home, so the file is removed with it.
    const QString config = QDir(TestHome()).filePath(file);
    QFile out(config);
    if (!out.open(QIODevice::WriteOnly)) return {};
    // One screen at the origin, at 96 dpi.
    const QString screens = QString(R"({"screens": [{"name": "DP-1", "x": 0, "y": 0, "width": %1, "height": %2,
                                        "logicalDpi": 96, "logicalBaseDpi": 96}]})")
                                .arg(size.width())
                                .arg(size.height());
    // Flushed, so the file is complete before a child reads it.
    if (out.write(screens.toUtf8()) < 0 || !out.flush()) return {};
    return "offscreen:configfile=" + config;
}

ChildRun RunTestInChild(const QString& test, const std::map<QString, QString>& variables, const QString& platform) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Given variables replace inherited ones of the same name.
    for (const auto& [name, value] : variables) environment.insert(name, value);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Merged channels put standard error into the output that Passed() searches too.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + test, "-platform", platform});
    return Finished(child, QStringLiteral("the child did not finish\n"));
}

namespace {

// One capture's list and the handler it replaced, shared by CaptureMessage and CapturedWarnings.
QMutex capturedLock;
QStringList* captured = nullptr;
QtMessageHandler previousHandler = nullptr;

void CaptureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
        QMutexLocker lock(&capturedLock);
        // Debug and info messages are not kept. The lock covers messages logged from other
        // threads.
        if (captured != nullptr && type != QtDebugMsg && type != QtInfoMsg) captured->append(message);
    }
    // Every message still reaches the handler that was replaced, so it is printed as before.
    if (previousHandler != nullptr) previousHandler(type, context, message);
}

}  // namespace

CapturedWarnings::CapturedWarnings() {
    QMutexLocker lock(&capturedLock);
    // The list exists before the handler is installed, so the first message has a place to go.
    captured = new QStringList;
    previousHandler = qInstallMessageHandler(CaptureMessage);
}

CapturedWarnings::~CapturedWarnings() {
    // The earlier handler goes back before the list is freed.
    qInstallMessageHandler(previousHandler);
    QMutexLocker lock(&capturedLock);
    delete captured;
    captured = nullptr;
}

QStringList CapturedWarnings::Messages() const {
    QMutexLocker lock(&capturedLock);
    // A copy taken under the lock.
    return *captured;
}

int CapturedWarnings::Count(const QStringList& texts) const {
    int count = 0;
    // A message counts when it holds all the texts, so an empty list counts every message.
    for (const QString& message : Messages())
        if (std::all_of(texts.begin(), texts.end(), [&](const QString& text) { return message.contains(text); }))
            ++count;
    return count;
}

PtyPair::PtyPair(const QString& folder, const QString& nameA, const QString& nameB)
    : linkA_(folder + "/" + nameA), linkB_(folder + "/" + nameB) {
    // socat's errors reach the test's own standard error.
    socat_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    socat_.start("socat", {"pty,raw,echo=0,link=" + linkA_, "pty,raw,echo=0,link=" + linkB_});
    if (!socat_.waitForStarted(30000)) throw std::runtime_error("socat did not start");
    // socat makes the links after it starts, so the wait lasts until both exist.
    const bool ready = WaitUntil([&] { return QFileInfo::exists(linkA_) && QFileInfo::exists(linkB_); });
    if (!ready) throw std::runtime_error("socat made no pty pair");
}

PtyPair::~PtyPair() {
    socat_.terminate();
    // Killed when it has not ended within two seconds of being asked.
    if (!socat_.waitForFinished(2000)) socat_.kill();
    socat_.waitForFinished(1000);
}

QString ToolOutput(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // Any failure gives an empty result, the same as a tool that printed nothing.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace kestrelon::test
