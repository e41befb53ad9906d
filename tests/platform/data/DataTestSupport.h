// Shared helpers of the data-layer tests: database files in the test home and row dumps.
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/core/Exception.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "support/TestSupport.h"

namespace kestrelon::test {

inline QString DatabasePath(const QString& name = "test.sqlite") {
    return QDir(TestHome()).filePath(name);
}

inline std::unique_ptr<platform::Connection> OpenConnection(const QString& path, const QString& busyTimeoutMs = {}) {
    auto connection = std::make_unique<platform::Connection>();
    connection->SetParam("DriverID", "SQLite");
    connection->SetParam("Database", path);
    connection->SetParam("LockingMode", "Normal");
    if (!busyTimeoutMs.isEmpty()) connection->SetParam("BusyTimeout", busyTimeoutMs);
    connection->Open();
    return connection;
}

// The message of the Exception the action throws; empty when it throws none.
inline QString MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const platform::Exception& error) {
        return error.Message();
    }
    return QString();
}

// The visible rows of a data set, each as its fields' texts joined by "|".
inline QStringList VisibleRows(const platform::DataSet& dataSet, const QStringList& fields) {
    QStringList rows;
    for (int recNo = 1; recNo <= dataSet.RecordCount(); ++recNo) {
        QStringList cells;
        for (const QString& name : fields) {
            const QVariant value = dataSet.RecordValue(recNo, dataSet.FieldByName(name).Index());
            cells << (platform::fieldvalue::IsNull(value) ? QString("<null>") : platform::fieldvalue::ToString(value));
        }
        rows << cells.join('|');
    }
    return rows;
}

// The stored rows of a query text, read through a fresh query on the connection.
QStringList StoredRows(platform::Connection& connection, const QString& sql);

}  // namespace kestrelon::test
