// Database helpers shared by the test executables of the subsystems: where the settings databases live and
// direct access to a database file, as another program would have it.
#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

#include "platform/data/Connection.h"
#include "platform/data/Query.h"

namespace kestrelon::test {

// <Public Documents>/Ferrovane/Kestrelon 5.0, written out so that the tests do not take it from the code.
inline QString AppDocumentsFolder() {
    return qEnvironmentVariable("XDG_DATA_HOME") + "/Ferrovane/Kestrelon 5.0";
}

// A connection of its own to a database file (made when missing).
inline std::unique_ptr<platform::Connection> OpenDatabase(const QString& path) {
    auto connection = std::make_unique<platform::Connection>();
    connection->SetParam("DriverID", "SQLite");
    connection->SetParam("Database", path);
    connection->Open();
    return connection;
}

// Every row of a SELECT, each as its column values in order.
inline std::vector<QVariantList> Rows(platform::Connection& connection, const QString& sql,
                                      const platform::SqlParams& params = {}) {
    platform::Query query(&connection);
    query.SetSQL(sql);
    for (const platform::SqlParam& param : params) query.SetParamValue(param.name, param.value);
    query.Open();
    std::vector<QVariantList> rows;
    for (int recNo = 1; recNo <= query.RecordCount(); ++recNo) {
        QVariantList row;
        for (int i = 0; i < query.FieldCount(); ++i) row << query.RecordValue(recNo, i);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace kestrelon::test
