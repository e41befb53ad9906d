#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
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

quint16 StartIndicatorServer(QProcess& simulator, const QStringList& arguments) {
    simulator.start(QStringLiteral(KESTRELON_TOOLS_DIR) + "/indicator-sim/indicator-sim",
                    QStringList{"--tcp-server", "0"} + arguments);
    if (!simulator.waitForStarted(30000)) throw std::runtime_error("indicator-sim did not start");
    QByteArray said;
    const bool listening = WaitUntil([&] { return (said += simulator.readAllStandardOutput()).contains('\n'); });
    const auto match = QRegularExpression(R"(listening \S+:(\d+))").match(QString::fromLatin1(said));
    if (!listening || !match.hasMatch()) throw std::runtime_error("indicator-sim is not listening: " + said.toStdString());
    return match.captured(1).toUShort();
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
