/*
 * Turns a port number into a device path: the COMn link of the ports folder if it exists, else
 * /dev/ttyS<n-1>. A device is probed by opening it without blocking and checking that it is a
 * terminal; a node of the UART driver must also report a UART behind it. The probe then tries the
 * same exclusive flock that open ports hold. FileDescriptor closes the probe descriptor on every
 * return, which also releases any lock taken. SerialPortExists and SerialPortIsFree each run a
 * full probe.
 */
#include "platform/io/SerialPorts.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>

#include <QFile>
#include <QFileInfo>

#include "BuildInfo.h"
#include "platform/core/KnownFolders.h"

namespace kestrelon::platform {
namespace {

// Major number of the kernel's serial UART driver; its ports start at minor 64.
constexpr unsigned kSerialDriverMajor = 4;
constexpr unsigned kSerialDriverFirstMinor = 64;

// Owns one descriptor and closes it on destruction; copying is deleted so it is closed only once.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        // A negative value from a failed open is never closed.
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// A terminal device; a UART driver node also needs a UART behind it (unused ttyS nodes report type unknown).
bool IsSerialTerminal(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return false;
    termios settings{};
    // tcgetattr fails on a character device that is not a terminal.
    if (::tcgetattr(fd, &settings) != 0) return false;
    // For example, ttyS0 is major 4, minor 64; major-4 nodes below minor 64 skip the UART check.
    if (major(info.st_rdev) == kSerialDriverMajor && minor(info.st_rdev) >= kSerialDriverFirstMinor) {
        serial_struct serial{};
        if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return false;
        return serial.type != PORT_UNKNOWN;
    }
    return true;
}

}  // namespace

SerialPortState ProbeSerialPort(int portNumber) {
    const QString device = SerialDeviceForPort(portNumber);
    if (device.isEmpty()) return SerialPortState::Absent;
    // O_NONBLOCK keeps the open from waiting on modem lines; O_NOCTTY keeps the device from
    // becoming the controlling terminal.
    const FileDescriptor fd(::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) {
        // errno is still that of the failed open, since FileDescriptor closes nothing for a
        // negative descriptor.
        if (errno == EBUSY) return SerialPortState::InUse;
        if (errno == EACCES || errno == EPERM) return SerialPortState::NoAccess;
        return SerialPortState::Absent;
    }
    if (!IsSerialTerminal(fd.Get())) return SerialPortState::Absent;
    // Any flock failure counts as in use; a lock taken here is released when fd closes at return.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return SerialPortState::InUse;
    return SerialPortState::Free;
}

QString SerialPortsFolder() {
    // The product name and version are joined in at compile time, so each version has its own
    // ports folder.
    return ProgramDataFolder() + "/Ferrovane/" KESTRELON_PRODUCT_NAME " " KESTRELON_PRODUCT_VERSION "/ports";
}

QString SerialDeviceForPort(int portNumber) {
    // 0 and negative numbers give the empty text, which ProbeSerialPort reports as Absent.
    if (portNumber < 1) return {};
    const QString link = SerialPortsFolder() + "/COM" + QString::number(portNumber);
    // isSymLink holds even for a dangling link, whose open then fails and probes as Absent;
    // without a link, port 3 maps to /dev/ttyS2.
    if (QFileInfo(link).isSymLink()) return link;
    return "/dev/ttyS" + QString::number(portNumber - 1);
}

bool SerialPortExists(int portNumber) {
    // A port held by another program or refused to this user still counts as existing.
    return ProbeSerialPort(portNumber) != SerialPortState::Absent;
}

bool SerialPortIsFree(int portNumber) {
    return ProbeSerialPort(portNumber) == SerialPortState::Free;
}

}  // namespace kestrelon::platform
