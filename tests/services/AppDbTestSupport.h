// Helpers of the database, settings and log tests: the files of the services tests and direct SQLite access.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include "ServicesTestSupport.h"
#include "platform/data/Connection.h"
#include "support/DatabaseTestSupport.h"

namespace kestrelon::test {

// "type name" of every object of the schema, in name order.
inline QStringList SchemaObjects(platform::Connection& connection) {
    QStringList names;
    for (const QVariantList& row : Rows(connection, "SELECT type || ' ' || name FROM sqlite_master ORDER BY name"))
        names << row[0].toString();
    return names;
}

}  // namespace kestrelon::test
