/*
 * Opens a fresh query on the connection and dumps all its columns, in query order, with
 * VisibleRows.
 */
#include "platform/data/DataTestSupport.h"

#include "platform/data/Query.h"

namespace kestrelon::test {

QStringList StoredRows(platform::Connection& connection, const QString& sql) {
    platform::Query query(&connection);
    query.SetSQL(sql);
    query.Open();
    return VisibleRows(query, query.FieldNames());
}

}  // namespace kestrelon::test
