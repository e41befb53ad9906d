/*
 * Wraps one SQLite database handle opened through the sqlite3 C API. It keeps a list of name/value
 * parameters, which must be set before Open reads them. It runs SQL text through SqliteStatement,
 * each call spanned by a CommandScope. It keeps the Query objects attached to it, closing them
 * before the handle on Close and calling their ConnectionGone from the destructor. Open installs a
 * busy handler that waits in short sleeps and a progress handler, then checks the file by reading
 * its schema; every Exec call needs the handle to be open first.
 */
#include "platform/data/Connection.h"

#include <sqlite3.h>

#include <QThread>
#include <algorithm>

#include "platform/core/Exception.h"
#include "platform/data/Query.h"
#include "platform/data/SqliteStatement.h"

namespace kestrelon::platform {

namespace {

// Used when "BusyTimeout" is missing, is not an integer or is negative.
const int kDefaultBusyTimeoutMs = 5000;
// How many engine steps pass between two reports to the command observer.
const int kProgressSteps = 10000;
// How long the busy handler sleeps between two attempts at another connection's lock.
const int kBusyStepMs = 10;

}  // namespace

// Doubles each inner quote and wraps the result in quotes, so a"b becomes "a""b".
QString QuoteIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

Connection::Connection(QObject* parent) : QObject(parent) {}

Connection::~Connection() {
    // Loops over a copy so the loop is not disturbed if a query leaves queries_ during the call.
    const auto queries = queries_;
    for (Query* query : queries) query->ConnectionGone();
    if (db_) sqlite3_close_v2(db_);
}

void Connection::SetParam(const QString& name, const QString& value) {
    // Names match case-insensitively: the first match keeps its original spelling and only its
    // value is replaced; an unknown name is appended.
    for (auto& [key, current] : params_) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            current = value;
            return;
        }
    }
    params_.emplace_back(name, value);
}

QString Connection::Param(const QString& name) const {
    for (const auto& [key, value] : params_) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    // Absent gives a null QString; HasParam is what tells absent apart from set-but-empty.
    return QString();
}

bool Connection::HasParam(const QString& name) const {
    return std::any_of(params_.begin(), params_.end(),
                       [&](const auto& param) { return param.first.compare(name, Qt::CaseInsensitive) == 0; });
}

QString Connection::DriverID() const {
    // The default applies only when the parameter is absent; a "DriverID" set to an empty string
    // yields an empty ID, which GetServerKind maps to Other.
    return HasParam("DriverID") ? Param("DriverID") : QString("SQLite");
}

ServerKind Connection::GetServerKind() const {
    const QString driver = DriverID();
    // Case-insensitive, so "pg" gives PostgreSQL; any unlisted ID gives Other.
    if (driver.compare("SQLite", Qt::CaseInsensitive) == 0) return ServerKind::SQLite;
    if (driver.compare("MSSQL", Qt::CaseInsensitive) == 0) return ServerKind::MSSQL;
    if (driver.compare("ASA", Qt::CaseInsensitive) == 0) return ServerKind::SQLAnywhere;
    if (driver.compare("MySQL", Qt::CaseInsensitive) == 0) return ServerKind::MySQL;
    if (driver.compare("PG", Qt::CaseInsensitive) == 0) return ServerKind::PostgreSQL;
    return ServerKind::Other;
}

void Connection::Open() {
    // Already open is a no-op, so the parameters are read only on the first Open after a Close.
    if (db_) return;
    if (GetServerKind() != ServerKind::SQLite) {
        throw Exception(QString("The database driver \"%1\" is not available").arg(DriverID()));
    }
    const QString path = Param("Database");
    if (path.isEmpty()) throw Exception("The connection has no \"Database\" parameter");

    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even on failure; its message then comes from that
        // handle, otherwise from the result code. sqlite3_close_v2 is called either way and
        // accepts null.
        const QString message = db ? LastError(db) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw Exception(QString("Cannot open the database \"%1\": %2").arg(path, message));
    }
    bool ok = false;
    // "abc" or "-1" gives 5000; "0" makes BusyWait give up on its first call.
    int busyTimeout = Param("BusyTimeout").toInt(&ok);
    if (!ok || busyTimeout < 0) busyTimeout = kDefaultBusyTimeoutMs;
    busyTimeoutMs_ = busyTimeout;
    // The handler receives this connection as its context and reads busyTimeoutMs_ and busySince_
    // from it.
    sqlite3_busy_handler(db, &Connection::BusyWait, this);
    sqlite3_progress_handler(db, kProgressSteps, &CommandScope::Progress, nullptr);
    db_ = db;
    try {
        const bool exclusive = Param("LockingMode").compare("Exclusive", Qt::CaseInsensitive) == 0;
        ExecSQL(exclusive ? "PRAGMA locking_mode = EXCLUSIVE" : "PRAGMA locking_mode = NORMAL");
        // Reading the schema here makes a file that is no database fail at Open, not at a later query.
        ExecSQLScalar("SELECT count(*) FROM sqlite_master");
    } catch (const Exception& error) {
        // Resets db_ so Connected() reports false after a failed Open.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        const QString message = QString("Cannot open the database \"%1\": %2").arg(path, error.Message());
        // Keeps the locked case as DatabaseLocked so callers can tell a passing lock from a bad
        // file.
        if (dynamic_cast<const DatabaseLocked*>(&error) != nullptr) throw DatabaseLocked(message);
        throw Exception(message);
    }
}

void Connection::Close() {
    if (!db_) return;
    // commandRunning_ is checked so the handle is never closed under a command that is still
    // running on it.
    if (commandRunning_)
        throw Exception(
            QString("The database \"%1\" cannot be closed while a command runs on it").arg(Param("Database")));
    // Closes the queries from a copy of the list, before the handle they depend on.
    const auto queries = queries_;
    for (Query* query : queries) query->Close();
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void Connection::CheckConnected() const {
    if (!db_) throw Exception("The database connection is not open");
}

// SQLite's own busy time-out sleeps in one call the observer never sees: the command would hold the thread
// without a sign. Sleeping in short steps lets each step count as the command running on.
int Connection::BusyWait(void* connection, int attempt) {
    // SQLite passes 0 on the first call for each wait, which restarts the timer. With a 5000 ms
    // time-out and 4995 ms elapsed it sleeps 5 ms; after 5001 ms it returns 0, and SQLite then
    // gives up with a busy error.
    auto* self = static_cast<Connection*>(connection);
    if (attempt == 0) self->busySince_.start();
    const qint64 left = self->busyTimeoutMs_ - self->busySince_.elapsed();
    if (left <= 0) return 0;
    QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, kBusyStepMs)));
    CommandScope::Running();
    return 1;
}

int Connection::ExecSQL(const QString& sql, const SqlParams& params) {
    CheckConnected();
    const CommandScope command(*this);
    const QByteArray text = SqlBytes(sql);
    const char* cursor = text.constData();
    const char* end = cursor + text.size();
    int changes = 0;
    // Relies on SqliteStatement moving cursor past the text it consumed; a null statement (blank
    // text or a bare ";") is skipped.
    while (cursor < end) {
        SqliteStatement statement(db_, &cursor, end);
        if (statement.IsNull()) continue;
        statement.Bind(params);
        // Each statement is stepped to its end and discarded before the next one is prepared.
        while (statement.Step()) {
        }
        // sqlite3_changes counts the most recent completed INSERT, UPDATE or DELETE. For "UPDATE
        // ...; SELECT 1" the UPDATE's count is returned; text with no statement returns 0.
        changes = sqlite3_changes(db_);
    }
    return changes;
}

QVariant Connection::ExecSQLScalar(const QString& sql, const SqlParams& params) {
    CheckConnected();
    const CommandScope command(*this);
    const QByteArray text = SqlBytes(sql);
    const char* cursor = text.constData();
    const char* end = cursor + text.size();
    // Only the first statement of the text is prepared; any text after it is ignored.
    SqliteStatement statement(db_, &cursor, end);
    if (statement.IsNull()) throw Exception("The SQL text holds no statement");
    statement.Bind(params);
    QVariant value;
    bool first = true;
    // Steps through every row so the statement finishes, but keeps only column 0 of the first row;
    // a statement with no result columns yields null.
    while (statement.Step()) {
        if (first && statement.ColumnCount() > 0) value = statement.Column(0);
        first = false;
    }
    return value;
}

QStringList Connection::ColumnNames(const QString& sql) {
    CheckConnected();
    // Preparing reads the schema, which may wait for another connection's lock.
    const CommandScope command(*this);
    const QByteArray text = SqlBytes(sql);
    const char* cursor = text.constData();
    SqliteStatement statement(db_, &cursor, cursor + text.size());
    if (statement.IsNull()) throw Exception("The SQL text holds no statement");
    QStringList names;
    // The statement is never stepped: the names come from preparing alone.
    for (int index = 0; index < statement.ColumnCount(); ++index) names << statement.ColumnName(index);
    return names;
}

void Connection::Attach(Query* query) {
    // Ignores a query that is already attached; Detach removes every occurrence.
    if (std::find(queries_.begin(), queries_.end(), query) == queries_.end()) queries_.push_back(query);
}

void Connection::Detach(Query* query) {
    queries_.erase(std::remove(queries_.begin(), queries_.end(), query), queries_.end());
}

}  // namespace kestrelon::platform
