// Serial-port helpers shared by the test executables whose library reaches platform/io: COMn links in the
// ports folder and another process that holds a device's lock.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <stdexcept>

#include "platform/io/SerialPorts.h"
#include "support/TestSupport.h"

namespace kestrelon::test {

// Makes COMn of the ports folder a link to target (replacing an earlier link); throws when it cannot.
inline void LinkPort(int portNumber, const QString& target) {
    QDir().mkpath(platform::SerialPortsFolder());
    const QString link = platform::SerialPortsFolder() + "/COM" + QString::number(portNumber);
    QFile::remove(link);
    if (!QFile::link(target, link)) throw std::runtime_error("cannot make the port link");
}

// Another process that holds an exclusive flock on a device for as long as this object lives; the lock is
// taken when the constructor returns (it throws otherwise). One process and no child, so killing it frees
// the lock at once.
class LockHolder {
public:
    explicit LockHolder(const QString& device) {
        // Opened the way a terminal program would open it, then locked like every port of ours locks.
        const QString script =
            "import fcntl, os, sys, time\n"
            "fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)\n"
            "fcntl.flock(fd, fcntl.LOCK_EX)\n"
            "print('locked', flush=True)\n"
            "time.sleep(600)\n";
        process_.start("python3", {"-c", script, device});
        QByteArray said;
        const bool locked = process_.waitForStarted(30000) && WaitUntil([&] {
                                said += process_.readAllStandardOutput();
                                return said.contains("locked");
                            });
        if (!locked) throw std::runtime_error("the lock holder did not take the lock");
    }
    ~LockHolder() {
        process_.kill();
        process_.waitForFinished(30000);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    QProcess process_;
};

}  // namespace kestrelon::test
