/*
 * Gathers machine facts from Qt's system and network classes, the password database and files
 * under /proc. Each ComputerInfo method queries afresh. Memory reads the file named at
 * construction and hands its text to ParseMemInfo, which calls ReadMemInfoLine once per field on
 * every line, so a test can point it at a file of its own.
 */
#include "platform/core/ComputerInfo.h"

#include <pwd.h>
#include <unistd.h>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QSysInfo>

#include <vector>

namespace kestrelon::platform {
namespace {

// A line "Name:   1234 kB" gives its number in bytes; lines of another form give nothing.
bool ReadMemInfoLine(const QByteArray& line, const QByteArray& name, std::uint64_t& bytes) {
    // Matching the name and its colon at the line's start keeps "Cached" from taking the
    // "SwapCached" line.
    if (!line.startsWith(name + ':')) return false;
    const QList<QByteArray> fields = line.mid(name.size() + 1).simplified().split(' ');
    bool ok = false;
    const std::uint64_t value = fields.value(0).toULongLong(&ok);
    if (!ok) return false;
    // "MemTotal: 16384 kB" gives 16384 × 1024 = 16777216. A line with no unit gives its number as
    // it stands; any other unit gives nothing.
    const QByteArray unit = fields.value(1).toLower();
    if (unit == "kb") {
        bytes = value * 1024;
    } else if (unit.isEmpty()) {
        bytes = value;
    } else {
        return false;
    }
    return true;
}

struct PasswdEntry {
    QString name;
    QString gecos;
};

PasswdEntry CurrentUserEntry() {
    // sysconf returns -1 when it has no bound, and then a 16 KiB buffer is used.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // On an error, or with no entry for the effective user, both fields are empty, so UserName
    // falls back to $USER.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
    return {QString::fromLocal8Bit(found->pw_name), QString::fromLocal8Bit(found->pw_gecos)};
}

}  // namespace

MemoryStatus ParseMemInfo(const QByteArray& text) {
    std::uint64_t total = 0, available = 0, free = 0, buffers = 0, cached = 0;
    bool haveAvailable = false;
    for (const QByteArray& line : text.split('\n')) {
        ReadMemInfoLine(line, "MemTotal", total);
        if (ReadMemInfoLine(line, "MemAvailable", available)) haveAvailable = true;
        ReadMemInfoLine(line, "MemFree", free);
        ReadMemInfoLine(line, "Buffers", buffers);
        ReadMemInfoLine(line, "Cached", cached);
    }
    MemoryStatus status;
    status.TotalPhysical = total;
    // Kernels before 3.14 do not report MemAvailable; free plus page cache is the old estimate.
    status.FreePhysical = std::min(total, haveAvailable ? available : free + buffers + cached);
    // Free was capped at total above, so this subtraction cannot wrap and the load stays within 0
    // to 100. It rounds to the nearest percent: total 1000 and free 333 give (667 × 100 + 500) /
    // 1000 = 67. Without MemTotal the load stays 0.
    if (total > 0) status.MemoryLoad = static_cast<int>(((total - status.FreePhysical) * 100 + total / 2) / total);
    return status;
}

ComputerInfo::ComputerInfo(QString memInfoPath) : memInfoPath_(std::move(memInfoPath)) {}

QString ComputerInfo::IPAddress() const {
    // Interfaces are taken in the order Qt lists them, and IPv6 addresses are passed over.
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) return address.toString();
        }
    }
    return QHostAddress(QHostAddress::LocalHost).toString();
}

QString ComputerInfo::ComputerName() const {
    return QSysInfo::machineHostName();
}

QString ComputerInfo::UserName() const {
    const QString name = CurrentUserEntry().name;
    return name.isEmpty() ? qEnvironmentVariable("USER") : name;
}

QString ComputerInfo::DomainName() const {
    return QHostInfo::localDomainName();
}

QString ComputerInfo::Workgroup() const {
    char name[256] = {};
    // Passing one byte less than the buffer leaves the zeroed last byte as the terminator, even if
    // the name is cut short.
    if (getdomainname(name, sizeof name - 1) != 0) return {};
    const QString text = QString::fromLocal8Bit(name);
    return text == "(none)" ? QString() : text;
}

QString ComputerInfo::RegisteredOwner() const {
    // Takes the first comma-separated GECOS field, so "Full Name,Room,Phone" gives "Full Name".
    return CurrentUserEntry().gecos.section(',', 0, 0);
}

QString ComputerInfo::RegisteredOrganisation() const {
    return {};
}

QString ComputerInfo::OperatingSystemName() const {
    return QSysInfo::prettyProductName();
}

QString ComputerInfo::OperatingSystemVersion() const {
    return QSysInfo::prettyProductName() + ", " + QSysInfo::kernelType() + " " + QSysInfo::kernelVersion();
}

QString ComputerInfo::ProcessorName() const {
    QFile file("/proc/cpuinfo");
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.startsWith("model name")) continue;
            const int colon = line.indexOf(':');
            if (colon >= 0) return QString::fromLocal8Bit(line.mid(colon + 1).trimmed());
        }
    }
    // Reached when /proc/cpuinfo cannot be read or has no "model name" line.
    return QSysInfo::currentCpuArchitecture();
}

bool ComputerInfo::Is64Bit() const {
    // Architecture names such as "x86_64" and "arm64" contain "64".
    return QSysInfo::currentCpuArchitecture().contains("64");
}

MemoryStatus ComputerInfo::Memory() const {
    QFile file(memInfoPath_);
    // An unreadable file gives 0 for every figure.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return ParseMemInfo(file.readAll());
}

}  // namespace kestrelon::platform
