// Free functions that every database user relies on: table creation from schema scripts, table and
// column tests, applying cached updates and filling choice lists.
#pragma once

#include <QString>
#include <functional>

#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "schema/SchemaNames.h"

namespace kestrelon {

// <application documents folder>/<driver name>/<database file name>/Schema/<table>_Create.sql
QString SchemaScriptPath(const platform::Connection& connection, const QString& table);

// A database file that another program holds locked past the busy wait, with the file it names.
class TDatabaseLocked : public platform::DatabaseLocked {
public:
    explicit TDatabaseLocked(const QString& file);
    const QString& File() const { return file_; }

private:
    QString file_;
};

// Whether another connection holds the file so that it cannot be read at this moment; asked without waiting.
bool DatabaseHeld(const QString& file);

// Connects, waiting for another program's lock to pass (8 s unless the connection sets its own BusyTimeout, which
// then holds for its commands); a file that another program still holds then throws TDatabaseLocked, any other
// failure passes as it is.
void ConnectDatabase(platform::Connection& connection);

// True when the table exists on return. A missing table gets its schema script run (a shipped script is
// put in place first when the user has none); a missing script or one that fails is passed over quietly, and
// why names the script and what kept it from making the table. Errors of the table test itself reach the caller.
bool CreateTableIfMissing(platform::Connection& connection, const QString& table, QString* why = nullptr);

// A settings table that the program cannot go on without: made as CreateTableIfMissing makes it, or, when its
// script cannot make it, a temporary table of its columns on this connection alone, so that the modules open
// it empty and the database file stays as it is. That is told once per table in the process, with the script
// and why it did not make the table.
void CreateTableOrStandIn(platform::Connection& connection, const schema::TableNames& table);

// Only tables count, not views. Query errors reach the caller.
bool TableExists(platform::Connection& connection, const QString& table);

// Reads the column list only, so an empty table answers too. Any error gives false.
bool FieldExists(platform::Connection& connection, const QString& table, const QString& column);

// -1 for a null data set or one without cached updates, and when applying, committing or saving raised;
// the number of refused rows (left pending in the change log) when applying failed for some; 0 on success.
// A persistent data set is saved to its file after the commit. Never raises.
int ApplyCachedUpdates(platform::DataSet* dataSet, int maxErrors);

// Runs the steps in one deferred transaction, so that a database made on a first start (its tables and
// default rows) is written and synced once; a returning start that writes nothing syncs nothing. Inside an
// open transaction the steps just run. A step that throws rolls everything back and the error passes on;
// a commit that fails (locked, read-only) rolls back and throws.
void RunInOneTransaction(platform::Connection& connection, const std::function<void()>& steps);

// Appends and posts one row of a choice list: field 0 gets the ID, field 1 the description (the fields
// convert). Errors reach the caller.
void AppendLookupRow(platform::DataSet& dataSet, const QString& id, const QString& description);

}  // namespace kestrelon
