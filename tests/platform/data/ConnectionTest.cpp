/*
 * Exercises Connection against SQLite files in the test home. The cases are multi-statement
 * scripts, scalar queries, the messages of failed opens and commands, closing with a query open,
 * waits on another connection's lock, and commands begun inside a running one. OpenConnection
 * supplies open connections with the SQLite driver and normal locking. StoredRows reads the
 * results back through a fresh query, so each check sees what is stored rather than what some data
 * set holds.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/core/Exception.h"
#include "platform/data/Connection.h"
#include "platform/data/DataTestSupport.h"
#include "platform/data/Query.h"
#include "support/DatabaseCommandSupport.h"

namespace kestrelon::test {
namespace {

using platform::Connection;
using platform::Exception;
using platform::Query;

TEST(Connection, ScriptWithByteOrderMarkCrLfAndSeveralStatementsRunsWhole) {
    auto db = OpenConnection(DatabasePath());
    // The byte order mark, the leading comment, CRLF line ends and trailing blank lines all pass
    // through ExecSQL; the two rows read back show that every statement ran, not just the first.
    const QString script = QString(QChar(0xFEFF)) +
                           "-- settings table\r\nCREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT);\r\n"
                           "INSERT INTO t (name) VALUES ('a');\r\nINSERT INTO t (name) VALUES ('b');\r\n\r\n";
    db->ExecSQL(script);
    EXPECT_EQ(StoredRows(*db, "SELECT name FROM t ORDER BY id"), (QStringList{"a", "b"}));
}

TEST(Connection, ScalarQueryGivesFirstValueOrNull) {
    auto db = OpenConnection(DatabasePath());
    db->ExecSQL("CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (4); INSERT INTO t VALUES (9)");
    // The named parameter :min is bound from the map; of 4 and 9 only 9 is above 5, so the first
    // value is 9.
    EXPECT_EQ(db->ExecSQLScalar("SELECT n FROM t WHERE n > :min ORDER BY n", {{"min", 5}}).toInt(), 9);
    // No row matches, so the result is a null value rather than an error.
    EXPECT_TRUE(platform::fieldvalue::IsNull(db->ExecSQLScalar("SELECT n FROM t WHERE n > 100")));
    EXPECT_FALSE(db->ExecSQLScalar("SELECT sqlite_version()").toString().isEmpty());
}

TEST(Connection, FailuresCarrySqliteMessageOrNameTheMissingParameter) {
    auto db = OpenConnection(DatabasePath());
    EXPECT_EQ(MessageOf([&] { db->ExecSQL("SELECT * FROM nosuch"); }), "no such table: nosuch");
    // A named parameter left without a value is reported by its name, without the colon.
    EXPECT_EQ(MessageOf([&] { db->ExecSQL("CREATE TABLE t (a); INSERT INTO t VALUES (:value)"); }),
              "The SQL parameter \"value\" has no value");
    // A positional ? is refused; the message asks for named parameters.
    EXPECT_TRUE(MessageOf([&] { db->ExecSQL("INSERT INTO t VALUES (?)", {}); }).contains("name them"));
}

TEST(Connection, OpeningAFileThatIsNoDatabaseFailsAtOpen) {
    const QString path = DatabasePath("garbage.sqlite");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Bytes without a database header make the file unreadable, and the failure must come at Open
    // rather than at a later command.
    file.write(QByteArray(4096, 'x'));
    file.close();

    Connection db;
    db.SetParam("Database", path);
    const QString message = MessageOf([&] { db.Open(); });
    EXPECT_TRUE(message.contains("file is not a database")) << message.toStdString();
    // The second Open checks the kind of the failure: a broken file must raise a general
    // Exception, never DatabaseLocked.
    try {
        db.Open();
    } catch (const platform::DatabaseLocked&) {
        ADD_FAILURE() << "a file that is no database is not a locked one";
    } catch (const Exception&) {
    }
    EXPECT_TRUE(message.contains(path));
    EXPECT_FALSE(db.Connected());
}

TEST(Connection, OpeningInAMissingFolderOrWithAnotherDriverFails) {
    Connection missingFolder;
    missingFolder.SetParam("Database", QDir(TestHome()).filePath("no/such/folder/x.sqlite"));
    EXPECT_FALSE(MessageOf([&] { missingFolder.Open(); }).isEmpty());
    EXPECT_FALSE(missingFolder.Connected());

    Connection otherDriver;
    // Another DriverID still sets the server kind, but Open fails with a message that names the
    // driver.
    otherDriver.SetParam("DriverID", "MSSQL");
    otherDriver.SetParam("Database", DatabasePath());
    EXPECT_EQ(otherDriver.GetServerKind(), platform::ServerKind::MSSQL);
    EXPECT_TRUE(MessageOf([&] { otherDriver.Open(); }).contains("MSSQL"));
}

TEST(Connection, DriverIdentifierAndServerKindAreSqlite) {
    auto db = OpenConnection(DatabasePath());
    EXPECT_EQ(db->DriverID(), "SQLite");
    EXPECT_EQ(db->GetServerKind(), platform::ServerKind::SQLite);
    // Param finds the setting whatever the case of its name: it was set as "Database" and is read
    // as "database".
    EXPECT_EQ(db->Param("database"), DatabasePath());
}

TEST(Connection, ClosingTheConnectionClosesItsQueries) {
    auto db = OpenConnection(DatabasePath());
    db->ExecSQL("CREATE TABLE t (a)");
    Query query(db.get());
    query.SetSQL("SELECT a FROM t");
    query.Open();
    int closed = 0;
    // The handler is attached after the query opened, so it counts only the close caused by the
    // connection.
    query.AfterClose = [&](platform::DataSet&) { ++closed; };
    db->Close();
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(closed, 1);
    // The query stays tied to the closed connection, so opening it again fails.
    EXPECT_FALSE(MessageOf([&] { query.Open(); }).isEmpty());
}

TEST(Connection, AWriteWaitsForAnotherConnectionsLockOnlyUntilTheBusyTimeout) {
    auto holder = OpenConnection(DatabasePath());
    // A 150 ms busy timeout keeps the failed wait short.
    auto writer = OpenConnection(DatabasePath(), "150");
    holder->ExecSQL("CREATE TABLE t (a)");
    // BEGIN IMMEDIATE takes the write lock and holds it until COMMIT, so the writer's insert waits
    // out its 150 ms and fails; after the commit the same insert goes through.
    holder->ExecSQL("BEGIN IMMEDIATE; INSERT INTO t VALUES (1)");
    EXPECT_EQ(MessageOf([&] { writer->ExecSQL("INSERT INTO t VALUES (2)"); }), "database is locked");
    holder->ExecSQL("COMMIT");
    writer->ExecSQL("INSERT INTO t VALUES (2)");
    EXPECT_EQ(StoredRows(*holder, "SELECT a FROM t ORDER BY a"), (QStringList{"1", "2"}));
}

// A command and a close begun on the connection from inside one of its own commands (here from an SQL
// function, as nothing else of the program may run there) are refused; the running command goes on whole.
TEST(Connection, ACommandOrACloseBegunInsideOneOfItsCommandsIsRefused) {
    auto db = OpenConnection(DatabasePath());
    db->ExecSQL("CREATE TABLE t (a)");
    for (int a = 1; a <= 6; ++a) db->ExecSQL("INSERT INTO t VALUES (:a)", {{"a", a}});
    std::function<int()> probe;
    // The outer query calls probe() once per row, so each row gives one chance to start a command
    // from inside the running one.
    AddProbe(*db, &probe);
    QStringList refused;
    const std::vector<std::function<void()>> nested = {
        [&] { db->ExecSQL("INSERT INTO t VALUES (4)"); },
        [&] { db->ExecSQLScalar("SELECT count(*) FROM t"); },
        [&] {
            Query inner(db.get());
            inner.SetSQL("SELECT a FROM t");
            inner.Open();
        },
        [&] { db->ColumnNames("SELECT a FROM t"); },
        [&] { db->Close(); },
    };
    // next steps through nested one action per row; six rows and five actions mean the sixth call
    // records nothing.
    size_t next = 0;
    probe = [&] {
        // MessageOf returns an empty string if an action succeeds, so a nested command that was
        // let through would show up as an empty entry.
        if (next < nested.size()) refused << MessageOf(nested[next++]);
        return 1;
    };
    Query outer(db.get());
    outer.SetSQL("SELECT a, probe() AS p FROM t ORDER BY a");
    outer.Open();

    const QString path = DatabasePath();
    const QString commandRefused =
        QString("A command is already running on the database \"%1\"; another cannot start inside it").arg(path);
    // The refusals arrive in the order of nested: four command refusals, then the refused close.
    EXPECT_EQ(refused,
              (QStringList{commandRefused, commandRefused, commandRefused, commandRefused,
                           QString("The database \"%1\" cannot be closed while a command runs on it").arg(path)}));
    // The outer query still reads all six rows, and the connection stays open after the refused
    // Close.
    EXPECT_EQ(outer.RecordCount(), 6);
    EXPECT_TRUE(db->Connected());
    // Only one 4 is stored, so the refused INSERT added nothing.
    EXPECT_EQ(StoredRows(*db, "SELECT a FROM t ORDER BY a"), (QStringList{"1", "2", "3", "4", "5", "6"}));
    db->Close();
    EXPECT_FALSE(db->Connected());
}

}  // namespace
}  // namespace kestrelon::test
