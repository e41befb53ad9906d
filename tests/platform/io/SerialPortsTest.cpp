/*
 * Tests that turn COM port numbers into device paths and probe the devices behind them. A port
 * with a symbolic link named COMn in the ports folder resolves to that link, and any other
 * positive number resolves to /dev/ttyS with one less. The probe reports whether the device is
 * absent, free, in use or out of the caller's reach. Most tests link a device they build
 * themselves, such as a pseudo-terminal pair, a plain file or a device node, through LinkPort.
 * They then check ProbeSerialPort, SerialPortExists and SerialPortIsFree against it, sometimes
 * from a forked child running as another user.
 */
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/io/CommPort.h"
#include "platform/io/SerialPorts.h"
#include "support/SerialTestSupport.h"
#include "support/TestSupport.h"

namespace kestrelon::platform {
namespace {

using test::LinkPort;
using test::LockHolder;
using test::PtyPair;
using test::TestHome;
using test::WaitUntil;

TEST(SerialPorts, PortsFolderIsInTheApplicationDataFolder) {
    EXPECT_EQ(SerialPortsFolder(), TestHome() + "/config/Ferrovane/Kestrelon 5.0/ports");
}

TEST(SerialPorts, PortNumberMapsToItsLinkOrElseToTheMatchingTtyS) {
    // The link's target does not exist, yet port 3 still resolves to the link, so resolving a port
    // never checks its device.
    LinkPort(3, "/nonexistent/device");
    EXPECT_EQ(SerialDeviceForPort(3), SerialPortsFolder() + "/COM3");
    // Without a link, COM n maps to ttyS n minus one, so COM4 gives ttyS3 and COM1 gives ttyS0;
    // zero and negative numbers give an empty string.
    EXPECT_EQ(SerialDeviceForPort(4), "/dev/ttyS3");
    EXPECT_EQ(SerialDeviceForPort(1), "/dev/ttyS0");
    EXPECT_EQ(SerialDeviceForPort(0), "");
    EXPECT_EQ(SerialDeviceForPort(-2), "");
}

TEST(SerialPorts, FileNamedLikeAPortThatIsNoLinkIsIgnored) {
    QDir().mkpath(SerialPortsFolder());
    QFile file(SerialPortsFolder() + "/COM9");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A regular file named COM9 is no symbolic link, so port 9 falls back to ttyS8.
    EXPECT_EQ(SerialDeviceForPort(9), "/dev/ttyS8");
}

TEST(SerialPorts, PtyBehindALinkExistsAndIsFree) {
    PtyPair pty(TestHome());
    LinkPort(5, pty.LinkA());
    EXPECT_EQ(ProbeSerialPort(5), SerialPortState::Free);
    EXPECT_TRUE(SerialPortExists(5));
    EXPECT_TRUE(SerialPortIsFree(5));
}

// What another user sees of a port: a forked child that has become "nobody" probes it and tries to open it,
// and writes what it found into a pipe.
struct SeenByNobody {
    // These defaults stand until ProbeAsNobody fills the fields from the child's report.
    SerialPortState state = SerialPortState::Absent;
    bool exists = false;
    // Message of the PortException thrown by the child's open; empty when the open succeeded.
    QString openFailure;
};

// Gives nullopt when the pipe cannot be made, when the child cannot drop its privileges (exit code
// 3) or ends abnormally, or when its report has fewer than three lines.
std::optional<SeenByNobody> ProbeAsNobody(int portNumber) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        // Supplementary groups and the group id go before the user id, because after setuid the
        // process may no longer change them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        // The report holds the state as an integer and then 1 or 0 for existence, each on its own
        // line, followed by the open failure's message.
        QString report = QString::number(static_cast<int>(ProbeSerialPort(portNumber))) + "\n" +
                         (SerialPortExists(portNumber) ? "1" : "0") + "\n";
        try {
            CommPort port;
            port.SetComNumber(portNumber);
            port.Open();
        } catch (const PortException& failure) {
            report += failure.Message();
        }
        const QByteArray bytes = report.toUtf8();
        [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], bytes.constData(), bytes.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    // The parent has closed its write end, so read returns zero once the child exits and the loop
    // below ends.
    QByteArray bytes;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
    ::close(pipeFds[0]);
    // The wait reaps the child; any exit status but zero, such as 3 from a failed privilege drop,
    // yields nullopt.
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    const QStringList lines = QString::fromUtf8(bytes).split('\n');
    if (lines.size() < 3) return std::nullopt;
    // Everything from the third line on is joined back, so a failure message that holds newlines
    // survives the split.
    return SeenByNobody{static_cast<SerialPortState>(lines[0].toInt()), lines[1] == "1", lines.mid(2).join('\n')};
}

TEST(SerialPorts, RootOnlyPtyIsListedForAnotherUserWhoIsToldToJoinDialout) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a device that another user may not open";
    PtyPair pty(TestHome(), "com7A", "com7B");
    const QString device = QFileInfo(pty.LinkA()).canonicalFilePath();
    // Owned by root with mode 0600, the pty can be opened by root but not by the unprivileged
    // child.
    ASSERT_EQ(::chown(QFile::encodeName(device).constData(), 0, 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(device).constData(), 0600), 0);
    // The test home may be out of another user's reach: the child's ports folder is one it can read.
    QTemporaryDir shared("/var/tmp/kestrelon-ports-XXXXXX");
    ASSERT_TRUE(shared.isValid());
    QFile::setPermissions(shared.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    // The variable is switched only while linking and probing, and it is restored before any
    // assertion can end the test early.
    const QByteArray home = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", shared.path().toUtf8());
    LinkPort(7, device);
    const std::optional<SeenByNobody> seen = ProbeAsNobody(7);
    // Root probes the same link and finds it free, so the child's NoAccess comes from the device's
    // permissions alone.
    const SerialPortState ownState = ProbeSerialPort(7);
    qputenv("XDG_CONFIG_HOME", home);

    ASSERT_TRUE(seen) << "the child could not become nobody";
    EXPECT_EQ(seen->state, SerialPortState::NoAccess);
    EXPECT_TRUE(seen->exists);
    // The message names the link under the shared folder, which is where the child looked.
    EXPECT_EQ(seen->openFailure, "COM7 (" + shared.path() +
                                     "/Ferrovane/Kestrelon 5.0/ports/COM7): permission denied; add the user to the "
                                     "dialout group");
    EXPECT_EQ(ownState, SerialPortState::Free);
}

TEST(SerialPorts, PortLockedByAnotherProcessExistsButIsNotFree) {
    PtyPair pty(TestHome());
    LinkPort(5, pty.LinkA());
    LockHolder holder(pty.LinkA());
    // The lock holder may take a moment to lock, so the test polls until the port reads as busy.
    ASSERT_TRUE(WaitUntil([] { return !SerialPortIsFree(5); }));
    EXPECT_EQ(ProbeSerialPort(5), SerialPortState::InUse);
    EXPECT_TRUE(SerialPortExists(5));
}

TEST(SerialPorts, PortOpenInOurOwnPortComponentIsNotFree) {
    PtyPair pty(TestHome());
    LinkPort(5, pty.LinkA());
    CommPort port;
    port.SetComNumber(5);
    port.Open();
    EXPECT_TRUE(SerialPortExists(5));
    // A port held open by a CommPort in this same process also counts as not free, and closing it
    // frees it again.
    EXPECT_FALSE(SerialPortIsFree(5));
    port.Close();
    EXPECT_TRUE(SerialPortIsFree(5));
}

TEST(SerialPorts, LinksToNothingOrToNoTerminalDoNotCount) {
    const QString plainFile = TestHome() + "/not-a-tty";
    QFile file(plainFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    LinkPort(6, plainFile);
    LinkPort(7, TestHome() + "/missing-device");
    // /dev/null is a character device but no terminal, so it counts as absent, just like the plain
    // file and the missing target.
    LinkPort(8, "/dev/null");
    for (int port : {6, 7, 8}) {
        EXPECT_EQ(ProbeSerialPort(port), SerialPortState::Absent) << "COM" << port;
        EXPECT_FALSE(SerialPortExists(port));
        EXPECT_FALSE(SerialPortIsFree(port));
    }
}

// ttyS31 (major 4, minor 95) has no UART on an ordinary machine: the node alone must not make a port.
TEST(SerialPorts, SerialDriverNodeWithoutAUartDoesNotCount) {
    const QString node = TestHome() + "/ttyS31";
    if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0600, makedev(4, 95)) != 0) {
        GTEST_SKIP() << "cannot make a device node here";
    }
    LinkPort(2, node);
    EXPECT_FALSE(SerialPortExists(2));
    EXPECT_FALSE(SerialPortIsFree(2));
}

TEST(SerialPorts, ProbeLeavesTheLineSettingsAlone) {
    PtyPair pty(TestHome());
    LinkPort(5, pty.LinkA());
    const int fd = ::open(QFile::encodeName(pty.LinkA()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(fd, &before), 0);
    // Settings unlike the usual ones (1200 baud, seven bits, parity) make any reset done by the
    // probe visible.
    cfsetspeed(&before, B1200);
    before.c_cflag = (before.c_cflag & ~CSIZE) | CS7 | PARENB;
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &before), 0);
    // Reading the settings back records what the pty actually kept, which is what the probe must
    // leave unchanged.
    ASSERT_EQ(::tcgetattr(fd, &before), 0);

    // The probe opens the same pty while this descriptor still holds it open.
    EXPECT_TRUE(SerialPortIsFree(5));

    termios after{};
    ASSERT_EQ(::tcgetattr(fd, &after), 0);
    ::close(fd);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

}  // namespace
}  // namespace kestrelon::platform
