// Helpers of the port tests: COMn links in the ports folder and a process that holds a device's lock.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <memory>

#include "platform/io/SerialPorts.h"

namespace kestrelon::test {

// Makes COMn of the ports folder a link to target (replacing an earlier link).
inline void LinkPort(int portNumber, const QString& target) {
    QDir().mkpath(platform::SerialPortsFolder());
    const QString link = platform::SerialPortsFolder() + "/COM" + QString::number(portNumber);
    QFile::remove(link);
    if (!QFile::link(target, link)) throw std::runtime_error("cannot make the port link");
}

// Another process that holds an exclusive flock on a device for as long as this object lives.
class LockHolder {
public:
    explicit LockHolder(const QString& device) {
        process_.start("flock", {"--exclusive", "--nonblock", device, "sleep", "60"});
        if (!process_.waitForStarted(5000)) throw std::runtime_error("flock did not start");
    }
    ~LockHolder() {
        process_.kill();
        process_.waitForFinished(2000);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    QProcess process_;
};

}  // namespace kestrelon::test
