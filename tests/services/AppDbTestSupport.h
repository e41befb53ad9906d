// Helpers of the database, settings and log tests: files in the temporary home and direct SQLite access.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "support/TestSupport.h"

namespace kestrelon::test {

inline QString AppDocumentsFolder() {
    return qEnvironmentVariable("XDG_DATA_HOME") + "/Ferrovane/Kestrelon 5.0";
}

inline void WriteBytes(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
}

inline QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
    for (query.First(); !query.Eof(); query.Next()) {
        QVariantList row;
        for (int i = 0; i < query.FieldCount(); ++i) row << query.FieldByIndex(i).Value();
        rows.push_back(row);
    }
    return rows;
}

inline QStringList SchemaObjects(platform::Connection& connection) {
    QStringList names;
    for (const QVariantList& row : Rows(connection, "SELECT type || ' ' || name FROM sqlite_master ORDER BY name"))
        names << row[0].toString();
    return names;
}

}  // namespace kestrelon::test
