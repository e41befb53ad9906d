// Facts about the machine the program runs on: its network identity, its operating system and its memory.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace kestrelon::platform {

// Physical memory as the system information page shows it.
struct MemoryStatus {
    std::uint64_t TotalPhysical = 0;  // bytes
    std::uint64_t FreePhysical = 0;   // bytes available to programs without swapping
    int MemoryLoad = 0;               // percentage of physical memory in use, 0 to 100
};

// Reads a /proc/meminfo text; missing or malformed lines leave their figures at 0.
MemoryStatus ParseMemInfo(const QByteArray& text);

// The computer-information component: each call reads the system afresh, nothing is cached.
class ComputerInfo {
public:
    explicit ComputerInfo(QString memInfoPath = "/proc/meminfo");

    // The address other machines on the network reach this one at: the first IPv4 address of an
    // interface that is up and not a loopback, else "127.0.0.1".
    QString IPAddress() const;

    // The host name; safe to call from any thread.
    QString ComputerName() const;
    QString UserName() const;
    // The DNS domain of the host; empty when it has none.
    QString DomainName() const;
    // The NIS domain, the nearest Linux counterpart of a Windows workgroup; empty when none is set.
    QString Workgroup() const;
    // The full name of the user account, standing in for the registered owner.
    QString RegisteredOwner() const;
    // Linux keeps no registered organisation: always empty.
    QString RegisteredOrganisation() const;

    QString OperatingSystemName() const;
    // The distribution's name and version followed by the kernel and its version.
    QString OperatingSystemVersion() const;
    QString ProcessorName() const;
    bool Is64Bit() const;

    MemoryStatus Memory() const;

private:
    QString memInfoPath_;
};

}  // namespace kestrelon::platform
