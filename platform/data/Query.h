// The SQLite data set: a SELECT with bound parameters, fetched whole into memory, written back to one table.
#pragma once

#include <QString>
#include <vector>

#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"

namespace kestrelon::platform {

// The largest SQL script that is read: a table's create script takes a few kilobytes.
inline constexpr qint64 kMaxSqlFileSize = 1024 * 1024;

// Writes go to the update table, the one table of the SELECT, and touch only the columns fetched from it: an insert
// names the columns that were assigned, so the table's defaults fill the rest, and afterwards the row shows what was
// stored; an update sets the changed columns. Rows are found again by their rowid, fetched behind the scenes for a
// plain single-table SELECT; a query without it (a join, DISTINCT, GROUP BY, a view) can be read and refreshed but not
// written.
class Query : public DataSet {
    Q_OBJECT
public:
    explicit Query(QObject* parent = nullptr);
    explicit Query(Connection* connection, QObject* parent = nullptr);
    ~Query() override;

    Connection* GetConnection() const { return connection_; }
    void SetConnection(Connection* connection);

    // Changing the text closes the query.
    const QString& SQL() const { return sql_; }
    void SetSQL(const QString& sql);
    // Reads the SQL text from a UTF-8 file (a byte-order mark is dropped); throws when it cannot be read, is not
    // a regular file or is above kMaxSqlFileSize (the last two with a warning, see ReadBoundedFile).
    void LoadSQLFromFile(const QString& fileName);

    void SetParamValue(const QString& name, const QVariant& value);
    QVariant ParamValue(const QString& name) const;
    void ClearParams() { params_.clear(); }
    const SqlParams& Params() const { return params_; }

    // Runs the text (one or several statements) with the parameters instead of opening it.
    int ExecSQL();

    // The table that posts and deletes write to; empty when the query cannot be written (or is closed).
    QString UpdateTableName() const { return hasRowIdColumn_ ? originTable_ : QString(); }

protected:
    Content LoadContent() override;
    Content ReloadContent() override;
    void ApplyChange(Row& row, UpdateKind kind) override;
    void ContentClosed() override;

private:
    friend class Connection;
    struct Origin {
        QString table;
        QString column;
    };

    Content Fetch();
    void ConnectionGone();
    Connection& Db() const;
    QString WritableTable() const;
    bool Writable(int fieldIndex, const QString& table) const;
    void ApplyInsert(Row& row, const QString& table);
    void ApplyModify(Row& row, const QString& table);
    void ApplyDelete(Row& row, const QString& table);

    Connection* connection_ = nullptr;
    QString sql_;
    SqlParams params_;
    QString originTable_;
    bool hasRowIdColumn_ = false;
    std::vector<Origin> origins_;
};

}  // namespace kestrelon::platform
