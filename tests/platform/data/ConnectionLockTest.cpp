// Another program's lock on the database file (the sqlite3 shell in BEGIN EXCLUSIVE; KESTRELON_E2E).
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/data/Connection.h"
#include "platform/data/DataTestSupport.h"
#include "support/DatabaseCommandSupport.h"

namespace kestrelon::test {
namespace {

using platform::Connection;

// Counts what the data layer tells of its commands.
class CountingObserver : public platform::CommandObserver {
public:
    CountingObserver() { platform::SetCommandObserver(this); }
    ~CountingObserver() override { platform::SetCommandObserver(nullptr); }
    CountingObserver(const CountingObserver&) = delete;
    CountingObserver& operator=(const CountingObserver&) = delete;

    void CommandStarted() override { ++started; }
    void CommandRunning() override {
        ++running;
        if (onRunning) onRunning();
    }
    void CommandFinished() override { ++finished; }

    int started = 0;
    int running = 0;
    int finished = 0;
    std::function<void()> onRunning;
};

// Another program's lock: the wait is the command running on, told to the observer step by step, until the
// lock goes (the command then ends with the other program's rows) or the busy time-out passes.
TEST(ConnectionLock, AWaitForAnotherProgramsLockIsTheCommandRunningOn) {
    auto opened = OpenConnection(DatabasePath(), "300");
    opened->ExecSQL("CREATE TABLE t (a); INSERT INTO t VALUES (1)");
    DatabaseLock lock(DatabasePath(), "INSERT INTO t VALUES (2);");
    ASSERT_TRUE(lock.Held());
    CountingObserver observer;

    // A lock that outlasts the busy time-out is told apart from a broken file, at Open and at a later command.
    Connection shortWait;
    shortWait.SetParam("Database", DatabasePath());
    shortWait.SetParam("BusyTimeout", "300");
    try {
        shortWait.Open();
        ADD_FAILURE() << "opened a locked file";
    } catch (const platform::DatabaseLocked& error) {
        EXPECT_EQ(error.Message(), QString("Cannot open the database \"%1\": database is locked").arg(DatabasePath()));
    }
    EXPECT_FALSE(shortWait.Connected());
    EXPECT_GT(observer.running, 0);
    EXPECT_EQ(observer.started, observer.finished);
    EXPECT_THROW(opened->ExecSQL("INSERT INTO t VALUES (3)"), platform::DatabaseLocked);

    // Opening reads the schema, so Open itself waits; the lock goes while it waits.
    Connection db;
    db.SetParam("Database", DatabasePath());
    db.SetParam("BusyTimeout", "60000");
    observer.running = 0;
    bool released = false;
    observer.onRunning = [&] {
        if (observer.running == 5) released = lock.Release();
    };
    db.Open();
    EXPECT_TRUE(released);
    EXPECT_GE(observer.running, 5);
    EXPECT_EQ(StoredRows(db, "SELECT a FROM t ORDER BY a"), (QStringList{"1", "2"}));
}

}  // namespace
}  // namespace kestrelon::test
