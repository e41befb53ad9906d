#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <stdexcept>

namespace kestrelon::test {

QString TestHome() { return qEnvironmentVariable("KESTRELON_TEST_HOME"); }

QString SchemaSourceDir() { return QStringLiteral(KESTRELON_TEST_SCHEMA_DIR); }

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() >= timeout.count()) return condition();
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

PtyPair::PtyPair(const QString& folder, const QString& nameA, const QString& nameB)
    : linkA_(folder + "/" + nameA), linkB_(folder + "/" + nameB) {
    socat_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    socat_.start("socat", {"pty,raw,echo=0,link=" + linkA_, "pty,raw,echo=0,link=" + linkB_});
    if (!socat_.waitForStarted(30000)) throw std::runtime_error("socat did not start");
    const bool ready = WaitUntil([&] { return QFileInfo::exists(linkA_) && QFileInfo::exists(linkB_); });
    if (!ready) throw std::runtime_error("socat made no pty pair");
}

PtyPair::~PtyPair() {
    socat_.terminate();
    if (!socat_.waitForFinished(2000)) socat_.kill();
    socat_.waitForFinished(1000);
}

}  // namespace kestrelon::test
