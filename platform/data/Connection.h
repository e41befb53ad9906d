// One connection to an SQLite database file, owned for the life of a data module.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

#include "platform/core/Exception.h"

struct sqlite3;

namespace kestrelon::platform {

class Query;

// A value bound to the parameter :name (also @name, $name) of an SQL text. Values are always bound,
// never spliced: null QVariant is NULL, bool an integer 0/1, QDate "yyyy-MM-dd", QDateTime ISO text.
struct SqlParam {
    QString name;
    QVariant value;
};
using SqlParams = std::vector<SqlParam>;

enum class ServerKind { SQLite, MSSQL, SQLAnywhere, MySQL, PostgreSQL, Other };

// Told of the commands the data layer runs on the main thread (a statement or script, a query's fetch): when
// one starts, again and again while it runs, and when it ends; a command run inside another counts as part
// of it. The process's data-layer set-up hangs its wait cursor and long-command dialog on this.
class CommandObserver {
public:
    virtual ~CommandObserver() = default;
    virtual void CommandStarted() = 0;
    // Every few thousand steps of the engine, and every few milliseconds while the command waits for
    // another connection's lock. It is called from inside the engine: it must not run other work of the
    // program (no turn of the event loop) nor use the connection.
    virtual void CommandRunning() = 0;
    virtual void CommandFinished() = 0;
};

// The one observer (null: none).
void SetCommandObserver(CommandObserver* observer);

// Another connection's lock outlasted the busy time-out (SQLite's "database is locked"): a passing state of
// the file, unlike a file that is no database or cannot be read, which throw a plain Exception.
class DatabaseLocked : public Exception {
public:
    using Exception::Exception;
};

// An identifier in double quotes with inner quotes doubled, for table and column names the program
// itself supplies (they cannot be bound).
QString QuoteIdentifier(const QString& name);

// Parameters (names case-insensitive): "Database" file path (created when missing), "DriverID" ("SQLite",
// the only driver), "LockingMode" (Normal, the default, lets several connections share the file, or
// Exclusive), "BusyTimeout" in ms (default 5000: a command, Open's first read included, waits this long for
// another connection's lock, and the wait is reported to the command observer as the command running on).
// Every statement is stepped to its end and finalised before the call returns, so no connection keeps a
// lock that another one waits for. One command at a time: a command, or a Close, begun on the connection
// while one of its commands runs (from an SQL function, say) throws. Failures throw Exception with
// SQLite's message; a lock that outlasts the busy time-out throws DatabaseLocked.
class Connection : public QObject {
    Q_OBJECT
public:
    explicit Connection(QObject* parent = nullptr);
    ~Connection() override;

    void SetParam(const QString& name, const QString& value);
    QString Param(const QString& name) const;
    bool HasParam(const QString& name) const;

    void Open();
    // Closes the queries of this connection first.
    void Close();
    bool Connected() const { return db_ != nullptr; }
    void SetConnected(bool connected) { connected ? Open() : Close(); }

    QString DriverID() const;
    ServerKind GetServerKind() const;

    // Runs every statement of the text in turn (a script: a UTF-8 byte-order mark and CR LF are fine), each
    // with the parameters it names. Returns the rows changed by the last statement.
    int ExecSQL(const QString& sql, const SqlParams& params = {});
    // The first column of the first row of a single query; null when it gives no row.
    QVariant ExecSQLScalar(const QString& sql, const SqlParams& params = {});
    // The names of a single query's result columns; the query is prepared, not run.
    QStringList ColumnNames(const QString& sql);

    sqlite3* Handle() const { return db_; }

private:
    friend class Query;
    friend class CommandScope;
    void CheckConnected() const;
    // The engine's busy handler: waits in short sleeps until the busy time-out has passed.
    static int BusyWait(void* connection, int attempt);
    void Attach(Query* query);
    void Detach(Query* query);

    std::vector<std::pair<QString, QString>> params_;
    sqlite3* db_ = nullptr;
    std::vector<Query*> queries_;
    bool commandRunning_ = false;
    int busyTimeoutMs_ = 0;
    QElapsedTimer busySince_;
};

}  // namespace kestrelon::platform
