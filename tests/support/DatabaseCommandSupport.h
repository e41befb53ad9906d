// Helpers of the tests of database commands: an SQL function that runs the test's code inside a command, and
// another program holding a database file locked.
#pragma once

#include <sqlite3.h>

#include <QProcess>
#include <QString>
#include <functional>

#include "platform/data/Connection.h"

namespace kestrelon::test {

// probe() in SQL: runs the test's function at each call, on the thread of the command, and gives its answer.
inline void AddProbe(platform::Connection& connection, std::function<int()>* probe) {
    sqlite3_create_function(
        connection.Handle(), "probe", 0, SQLITE_UTF8, probe,
        [](sqlite3_context* context, int, sqlite3_value**) {
            sqlite3_result_int(context, (*static_cast<std::function<int()>*>(sqlite3_user_data(context)))());
        },
        nullptr, nullptr);
}

// The sqlite3 shell inside BEGIN EXCLUSIVE on a database file, so that no other connection can read or write
// the file until the lock is released.
class DatabaseLock {
public:
    // Starts the shell on the file, begins the exclusive transaction and runs the statements inside it
    // (each ending with ";"); Held() tells whether the lock was taken within a generous limit.
    explicit DatabaseLock(const QString& path, const QString& statements = {}) {
        shell_.start("sqlite3", {path});
        if (!shell_.waitForStarted(30000)) return;
        shell_.write(("BEGIN EXCLUSIVE;\n" + statements + "\nSELECT 'held';\n").toUtf8());
        QByteArray said;
        while (!said.contains("held\n") && shell_.waitForReadyRead(30000)) said += shell_.readAllStandardOutput();
        held_ = said.contains("held\n");
    }

    ~DatabaseLock() {
        if (shell_.state() == QProcess::NotRunning) return;
        shell_.kill();
        shell_.waitForFinished(30000);
    }

    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;

    bool Held() const { return held_; }

    // Commits and ends the shell; it blocks without a turn of the event loop, so it may be called from inside
    // a command that waits for the lock. True when the shell ended cleanly.
    bool Release() {
        if (shell_.state() == QProcess::NotRunning) return false;
        shell_.write("COMMIT;\n");
        shell_.closeWriteChannel();
        held_ = false;
        return shell_.waitForFinished(30000) && shell_.exitStatus() == QProcess::NormalExit && shell_.exitCode() == 0;
    }

private:
    QProcess shell_;
    bool held_ = false;
};

}  // namespace kestrelon::test
