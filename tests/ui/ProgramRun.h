// The program itself in a home of its own for the start-up tests: started, stopped by SIGTERM, its standard
// error kept and searched.
#pragma once

#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <functional>

#include "support/TestSupport.h"

namespace kestrelon::test {

// What a start may take at most on a busy machine: a hang never ends.
inline constexpr auto kStartLimit = std::chrono::seconds(30);
inline constexpr auto kCloseLimit = std::chrono::seconds(5);

class ProgramRun {
public:
    explicit ProgramRun(const QString& name) : root_(TestHome() + "/" + name) {
        QDir().mkpath(root_ + "/runtime");
        QFile::setPermissions(root_ + "/runtime",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ~ProgramRun() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    QString Documents() const { return root_ + "/data/Ferrovane/Kestrelon 5.0"; }
    QString Settings() const { return Documents() + "/Settings"; }

    // inChild runs in the child between fork and exec (a limit to set, say); Qt's own rules apply to it.
    void Start(const std::function<void()>& inChild = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", root_);
        env.insert("XDG_DATA_HOME", root_ + "/data");
        env.insert("XDG_CONFIG_HOME", root_ + "/config");
        env.insert("XDG_CACHE_HOME", root_ + "/cache");
        env.insert("XDG_RUNTIME_DIR", root_ + "/runtime");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_LOGGING_RULES", "kestrelon.app.info=true");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(root_);
        process_.setChildProcessModifier(inChild ? inChild : [] {});
        errors_.clear();
        process_.start(KESTRELON_PROGRAM, {});
    }
    bool Shown() {
        return WaitUntil([&] { return Errors().contains("first show finished"); }, kStartLimit);
    }
    // The window is up, whether or not every page could be made.
    bool Painted() {
        return WaitUntil([&] { return Errors().contains("first paint of"); }, kStartLimit);
    }
    // The largest resident size so far, in kB.
    qint64 PeakMemoryKb() const {
        QFile status(QString("/proc/%1/status").arg(process_.processId()));
        if (!status.open(QIODevice::ReadOnly)) return -1;
        const auto match = QRegularExpression(R"(VmHWM:\s*(\d+))").match(QString::fromLatin1(status.readAll()));
        return match.hasMatch() ? match.captured(1).toLongLong() : -1;
    }
    // SIGTERM ends the program as a close does; false when it is still running after kCloseLimit.
    bool Terminate() {
        ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
        return WaitUntil([&] { return process_.state() == QProcess::NotRunning; }, kCloseLimit);
    }
    bool Running() const { return process_.state() != QProcess::NotRunning; }
    int ExitCode() const { return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1; }
    QString Errors() {
        errors_ += QString::fromUtf8(process_.readAllStandardError());
        return errors_;
    }
    // The lines of the standard error that hold every one of the texts.
    int Count(const QStringList& texts) {
        int count = 0;
        for (const QString& line : Errors().split('\n'))
            if (std::all_of(texts.begin(), texts.end(), [&](const QString& text) { return line.contains(text); }))
                ++count;
        return count;
    }

private:
    QString root_;
    QProcess process_;
    QString errors_;
};

}  // namespace kestrelon::test
