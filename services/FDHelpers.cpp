#include "services/FDHelpers.h"
#include "services/Logging.h"

#include <sqlite3.h>
#include <QFileInfo>
#include <exception>

#include "platform/core/Paths.h"
#include "platform/data/Query.h"
#include "services/FvDMFolderUtils.h"
#include "services/SchemaScripts.h"

namespace kestrelon {

using platform::PathCombine;

QString SchemaScriptPath(const platform::Connection& connection, const QString& table) {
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

bool CreateTableIfMissing(platform::Connection& connection, const QString& table) {
    if (TableExists(connection, table)) return true;

    const QString scriptPath = SchemaScriptPath(connection, table);
    platform::Query query(&connection);
    if (!DeploySchemaScript(scriptPath)) return false;
    try {
        query.LoadSQLFromFile(scriptPath);
        query.ExecSQL();
    } catch (const std::exception& error) {
        // A script that fails leaves the table missing; the second test below says so.
        qCDebug(lcServices).noquote() << table + ": the create script failed:" << error.what();
    }
    return TableExists(connection, table);
}

bool TableExists(platform::Connection& connection, const QString& table) {
    if (connection.DriverID() != "SQLite") return false;
    // One statement, not a data set: every module's opening asks this of each of its tables.
    const QVariant name = connection.ExecSQLScalar(
        "SELECT tbl_name FROM sqlite_master WHERE type = 'table' AND tbl_name = :table", {{"table", table}});
    return !name.isNull();
}

bool FieldExists(platform::Connection& connection, const QString& table, const QString& column) {
    if (connection.GetServerKind() != platform::ServerKind::SQLite) return false;
    try {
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
        errors = dataSet->ApplyUpdates(maxErrors);
    } catch (const std::exception& error) {
        qCDebug(lcServices).noquote() << dataSet->objectName() + ": the changes were not applied:" << error.what();
        return -1;
    }
    if (errors != 0) {
        try {
            dataSet->Reconcile();
        } catch (const std::exception& error) {
            // The refused rows stay in the change log either way; the count below reports them.
            qCDebug(lcServices).noquote() << dataSet->objectName() + ": reconciling failed:" << error.what();
        }
        return errors;
    }
    try {
        dataSet->CommitUpdates();
        const platform::ResourceOptions& options = dataSet->GetResourceOptions();
        if (options.persistent) dataSet->SaveToFile(options.persistentFileName);
    } catch (const std::exception& error) {
        qCDebug(lcServices).noquote() << dataSet->objectName() + ": the applied changes were not kept:" << error.what();
        return -1;
    }
    return 0;
}

void RunInOneTransaction(platform::Connection& connection, const std::function<void()>& steps) {
    if (sqlite3_get_autocommit(connection.Handle()) == 0) {
        steps();
        return;
    }
    connection.ExecSQL("BEGIN");
    try {
        steps();
        connection.ExecSQL("COMMIT");
    } catch (...) {
        if (sqlite3_get_autocommit(connection.Handle()) == 0) {
            try {
                connection.ExecSQL("ROLLBACK");
            } catch (const std::exception& error) {
                qCDebug(lcServices) << "A rollback failed:" << error.what();
            }
        }
        throw;
    }
}

void AppendLookupRow(platform::DataSet& dataSet, const QString& id, const QString& description) {
    dataSet.Append();
    dataSet.FieldByIndex(0).SetAsString(id);
    dataSet.FieldByIndex(1).SetAsString(description);
    dataSet.Post();
}

}  // namespace kestrelon
