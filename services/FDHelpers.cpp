/*
 * Shared database helpers for the modules. A connection is opened through ConnectDatabase, which
 * bounds the wait for another program's lock and turns a lasting lock into TDatabaseLocked. Each
 * table is then checked with TableExists and, when missing, made by running its create script from
 * a folder derived from the driver and the database file name. A settings table whose script fails
 * gets an empty temporary table instead, so callers can open it anyway. ApplyCachedUpdates and
 * RunInOneTransaction report failures as return values or rethrown errors without leaving
 * half-applied work behind.
 */
#include "services/FDHelpers.h"
#include "services/Logging.h"

#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <exception>

#include "platform/core/Application.h"
#include "platform/core/BoundedFile.h"
#include "platform/core/ErrorText.h"
#include "platform/core/Paths.h"
#include "platform/data/Query.h"
#include "services/FvDMFolderUtils.h"
#include "services/SchemaScripts.h"

namespace kestrelon {

using platform::PathCombine;

// Example: driver "SQLite", Database "/data/app.sqlite", table "Foo" gives
// <documents>/SQLite/app.sqlite/Schema/Foo_Create.sql.
QString SchemaScriptPath(const platform::Connection& connection, const QString& table) {
    // Only the file name is kept, so databases with the same file name in different folders share
    // one script folder.
    const QString databaseFile =
        connection.HasParam("Database") ? QFileInfo(connection.Param("Database")).fileName() : QString();
    // Taken through a folder module like every user of the folder scheme: its construction makes sure of
    // the store folder.
    const TDMFolderUtils folderUtils;
    QString path = PathCombine(TDMFolderUtils::GetAppDocumentsFolder(), connection.DriverID());
    path = PathCombine(path, databaseFile);
    path = PathCombine(path, "Schema");
    return PathCombine(path, table + "_Create.sql");
}

TDatabaseLocked::TDatabaseLocked(const QString& file)
    : platform::DatabaseLocked(
          QString("Another program holds the database \"%1\": database is locked").arg(QDir::toNativeSeparators(file))),
      file_(file) {}

bool DatabaseHeld(const QString& file) {
    sqlite3* db = nullptr;
    bool held = false;
    // The read-only open sets no busy handler, so a lock that blocks reading makes the count fail
    // at once with SQLITE_BUSY. Any other failure, such as a missing file or one that is not a
    // database, answers false.
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        held = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_BUSY;
    // A failed open can still allocate a handle, so it is closed on every path; closing a null
    // handle does nothing.
    sqlite3_close(db);
    return held;
}

void ConnectDatabase(platform::Connection& connection) {
    // Long enough for the Working... dialog to show past its delay while a lock that another program holds
    // at start passes; bounded, so that the program then says which file is held.
    constexpr int kLockWaitMs = 8000;
    // A BusyTimeout already set by the caller is left as it is.
    if (!connection.HasParam("BusyTimeout")) connection.SetParam("BusyTimeout", QString::number(kLockWaitMs));
    try {
        connection.Open();
    } catch (const platform::DatabaseLocked&) {
        // Only a lock error is translated, carrying the Database path so callers can name the
        // file. Every other exception passes through unchanged.
        throw TDatabaseLocked(connection.Param("Database"));
    }
}

bool CreateTableIfMissing(platform::Connection& connection, const QString& table, QString* why) {
    // An existing table returns at once, so its script never runs again.
    if (TableExists(connection, table)) return true;

    const QString scriptPath = SchemaScriptPath(connection, table);
    const auto missing = [&](const QString& reason) {
        if (why != nullptr) *why = reason;
        return false;
    };
    platform::Query query(&connection);
    // False here means no script could be put at the path, and the script is never run.
    if (!DeploySchemaScript(scriptPath))
        return missing(QString("there is no script \"%1\"").arg(QDir::toNativeSeparators(scriptPath)));
    QString failure;
    try {
        // A load or execution error is kept as text instead of thrown, so the table test below
        // decides the result.
        query.LoadSQLFromFile(scriptPath);
        query.ExecSQL();
    } catch (const std::exception& error) {
        // A script that fails leaves the table missing; the second test below says so.
        failure = platform::ErrorText(error);
        qCDebug(lcServices).noquote() << table + ": the create script failed:" << failure;
    }
    // The result comes from the table test, not from whether the script threw: a script that made
    // the table and then failed still counts as success.
    if (TableExists(connection, table)) return true;
    // A script that cannot be read says so with its name; one that ran is named here.
    if (failure.isEmpty()) failure = "it does not make the table";
    // Example: "cannot open /p/Foo_Create.sql" already names the script and is kept; "no such
    // column: x" becomes "the script \"/p/Foo_Create.sql\": no such column: x".
    if (!failure.contains(QDir::toNativeSeparators(scriptPath)))
        failure = QString("the script \"%1\": %2").arg(QDir::toNativeSeparators(scriptPath), failure);
    return missing(failure);
}

void CreateTableOrStandIn(platform::Connection& connection, const schema::TableNames& table) {
    const QString name = QString::fromLatin1(table.Table);
    QString why;
    if (CreateTableIfMissing(connection, name, &why)) return;
    QStringList columns;
    // Columns are quoted and given no types, so the temporary table takes values of any kind.
    for (const char* column : table.Columns) columns << platform::QuoteIdentifier(QString::fromLatin1(column));
    // A TEMP table exists on this connection only and disappears when it closes; unqualified names
    // find it first, so modules open it like the real table.
    connection.ExecSQL(QString("CREATE TEMP TABLE %1 (%2)").arg(platform::QuoteIdentifier(name), columns.join(", ")));
    const QString text =
        QString(
            "The table \"%1\" cannot be made in \"%2\": %3.\n\nThe program goes on without the table: what is "
            "entered for it is not kept.")
            .arg(name, QDir::toNativeSeparators(connection.Param("Database")), why);
    // The message is shown only when FirstReport accepts this text, so later openings of the same
    // table stay quiet.
    if (platform::FirstReport(text)) platform::Application::ShowErrorWhenRunning(text);
}

bool TableExists(platform::Connection& connection, const QString& table) {
    // Any other driver answers false, so CreateTableIfMissing always tries the script there.
    if (connection.DriverID() != "SQLite") return false;
    // One statement, not a data set: every module's opening asks this of each of its tables.
    const QVariant name = connection.ExecSQLScalar(
        "SELECT tbl_name FROM sqlite_master WHERE type = 'table' AND tbl_name = :table", {{"table", table}});
    // With no matching row the scalar is null.
    return !name.isNull();
}

bool FieldExists(platform::Connection& connection, const QString& table, const QString& column) {
    if (connection.GetServerKind() != platform::ServerKind::SQLite) return false;
    try {
        // LIMIT 0 fetches no rows, only the column names. The comparison ignores case, as SQLite
        // identifiers do.
        return connection.ColumnNames("SELECT * FROM " + platform::QuoteIdentifier(table) + " LIMIT 0")
            .contains(column, Qt::CaseInsensitive);
    } catch (const std::exception& error) {
        qCDebug(lcServices) << "A column could not be looked for:" << error.what();
        return false;
    }
}

int ApplyCachedUpdates(platform::DataSet* dataSet, int maxErrors) {
    if (dataSet == nullptr || !dataSet->CachedUpdates()) return -1;

    int errors = 0;
    try {
        // The result is the number of rows the database refused.
        errors = dataSet->ApplyUpdates(maxErrors);
    } catch (const std::exception& error) {
        qCDebug(lcServices).noquote() << dataSet->objectName() + ": the changes were not applied:" << error.what();
        return -1;
    }
    if (errors != 0) {
        try {
            // Reconciling runs only after refusals; the function returns without a commit, so the
            // refused rows stay pending.
            dataSet->Reconcile();
        } catch (const std::exception& error) {
            // The refused rows stay in the change log either way; the count below reports them.
            qCDebug(lcServices).noquote() << dataSet->objectName() + ": reconciling failed:" << error.what();
        }
        return errors;
    }
    try {
        // The change log is cleared only after every row was accepted. The persistent file is
        // written afterwards, so it holds the committed state.
        dataSet->CommitUpdates();
        const platform::ResourceOptions& options = dataSet->GetResourceOptions();
        if (options.persistent) dataSet->SaveToFile(options.persistentFileName);
    } catch (const std::exception& error) {
        qCDebug(lcServices).noquote() << dataSet->objectName() + ": the applied changes were not kept:" << error.what();
        // A save failure still returns -1 even though the database has already taken the changes.
        return -1;
    }
    return 0;
}

void RunInOneTransaction(platform::Connection& connection, const std::function<void()>& steps) {
    // SQLite rejects a nested BEGIN, so inside an open transaction the steps join it, and whoever
    // opened that transaction commits or rolls it back.
    if (sqlite3_get_autocommit(connection.Handle()) == 0) {
        steps();
        return;
    }
    // A plain BEGIN is deferred: no lock is taken until the first read or write.
    connection.ExecSQL("BEGIN");
    try {
        steps();
        connection.ExecSQL("COMMIT");
    } catch (...) {
        // SQLite ends the transaction by itself after some errors, and ROLLBACK without an open
        // transaction would throw. The check keeps that second error from hiding the first.
        if (sqlite3_get_autocommit(connection.Handle()) == 0) {
            try {
                connection.ExecSQL("ROLLBACK");
            } catch (const std::exception& error) {
                // A failed rollback is only logged, so the original exception is the one rethrown.
                qCDebug(lcServices) << "A rollback failed:" << error.what();
            }
        }
        throw;
    }
}

void AppendLookupRow(platform::DataSet& dataSet, const QString& id, const QString& description) {
    // Both fields are set in the appended row before Post, so a conversion error leaves the row
    // unposted.
    dataSet.Append();
    dataSet.FieldByIndex(0).SetAsString(id);
    dataSet.FieldByIndex(1).SetAsString(description);
    dataSet.Post();
}

}  // namespace kestrelon
