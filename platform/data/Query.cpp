#include "platform/data/Query.h"
#include "platform/data/Logging.h"

#include <sqlite3.h>

#include <QRegularExpression>
#include <QSet>

#include "platform/core/BoundedFile.h"
#include "platform/core/Exception.h"
#include "platform/data/SqliteStatement.h"

namespace kestrelon::platform {

namespace {

const char* const kRowIdColumn = "__kestrelon_rowid";

const QRegularExpression& SelectStart() {
    static const QRegularExpression start("^\\s*SELECT\\s", QRegularExpression::CaseInsensitiveOption);
    return start;
}

// A plain single-table SELECT can carry the table's rowid as an extra first column; SQLite itself then
// confirms that the column comes from a table (a join makes "rowid" ambiguous, a view has none).
bool CanCarryRowId(const QString& sql) {
    static const QRegularExpression excluded(
        "^\\s*SELECT\\s+(DISTINCT|ALL)\\b|\\b(UNION|INTERSECT|EXCEPT|DISTINCT)\\b|\\bGROUP\\s+BY\\b"
        // An aggregate folds many rows into one, so its result has no row to write back to.
        "|\\b(COUNT|SUM|TOTAL|AVG|MIN|MAX|GROUP_CONCAT)\\s*\\(",
        QRegularExpression::CaseInsensitiveOption);
    return SelectStart().match(sql).hasMatch() && !excluded.match(sql).hasMatch();
}

QString WithRowId(const QString& sql) {
    const QRegularExpressionMatch match = SelectStart().match(sql);
    return "SELECT rowid AS " + QuoteIdentifier(kRowIdColumn) + ", " + sql.mid(match.capturedEnd());
}

FieldDef DefinitionOf(const QString& name, const char* declared) {
    FieldDef def;
    def.name = name;
    def.type = FieldType::Unknown;
    if (!declared) return def;
    const QString type = QString::fromUtf8(declared).trimmed().toUpper();
    static const QRegularExpression width("\\(\\s*(\\d+)");
    const QRegularExpressionMatch size = width.match(type);
    if (size.hasMatch()) def.size = size.captured(1).toInt();
    if (type.startsWith("BOOL") || type == "BIT") {
        def.type = FieldType::Boolean;
    } else if (type.startsWith("DATETIME") || type.startsWith("TIMESTAMP")) {
        def.type = FieldType::DateTime;
    } else if (type.startsWith("DATE")) {
        def.type = FieldType::Date;
    } else if (type.contains("INT")) {
        def.type = FieldType::Integer;
    } else if (type.contains("CHAR") || type.contains("CLOB") || type.contains("TEXT")) {
        def.type = FieldType::String;
    } else if (type.contains("BLOB")) {
        def.type = FieldType::Blob;
    } else if (type.contains("REAL") || type.contains("FLOA") || type.contains("DOUB") || type.contains("NUMERIC") ||
               type.contains("DECIMAL")) {
        def.type = FieldType::Float;
    }
    return def;
}

// Whether a written value differs from the stored one (a needless write is harmless, a missed one is not).
bool Differs(const QVariant& now, const QVariant& stored) {
    const bool nowNull = fieldvalue::IsNull(now);
    const bool storedNull = fieldvalue::IsNull(stored);
    if (nowNull || storedNull) return nowNull != storedNull;
    if (now.typeId() == stored.typeId()) return now != stored;
    return true;
}

void SkipBlankStatements(sqlite3* db, const char* cursor, const char* end) {
    while (cursor < end) {
        SqliteStatement next(db, &cursor, end);
        if (!next.IsNull()) throw Exception("A query opens a single statement; use ExecSQL for several");
    }
}

}  // namespace

Query::Query(QObject* parent) : DataSet(parent) {}

Query::Query(Connection* connection, QObject* parent) : DataSet(parent) {
    SetConnection(connection);
}

Query::~Query() {
    if (connection_) connection_->Detach(this);
}

void Query::SetConnection(Connection* connection) {
    if (connection == connection_) return;
    Close();
    if (connection_) connection_->Detach(this);
    connection_ = connection;
    if (connection_) connection_->Attach(this);
}

void Query::ConnectionGone() {
    connection_ = nullptr;
}

void Query::SetSQL(const QString& sql) {
    if (sql == sql_) return;
    Close();
    sql_ = sql;
}

void Query::LoadSQLFromFile(const QString& fileName) {
    QByteArray content;
    QString reason = QStringLiteral("No such file or directory");
    if (ReadBoundedFile(fileName, kMaxSqlFileSize, content, &reason) != FileRead::Read)
        throw Exception(QString("Cannot read \"%1\": %2").arg(fileName, reason));
    QString text = QString::fromUtf8(content);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    SetSQL(text);
}

void Query::SetParamValue(const QString& name, const QVariant& value) {
    const QString bare = name.startsWith(':') ? name.mid(1) : name;
    for (SqlParam& param : params_) {
        if (param.name.compare(bare, Qt::CaseInsensitive) == 0) {
            param.value = value;
            return;
        }
    }
    params_.push_back({bare, value});
}

QVariant Query::ParamValue(const QString& name) const {
    const QString bare = name.startsWith(':') ? name.mid(1) : name;
    for (const SqlParam& param : params_) {
        if (param.name.compare(bare, Qt::CaseInsensitive) == 0) return param.value;
    }
    return QVariant();
}

int Query::ExecSQL() {
    return Db().ExecSQL(sql_, params_);
}

Connection& Query::Db() const {
    if (!connection_) throw Exception(QString("The query \"%1\" has no connection").arg(objectName()));
    connection_->CheckConnected();
    return *connection_;
}

DataSet::Content Query::LoadContent() {
    return Fetch();
}

DataSet::Content Query::ReloadContent() {
    return Fetch();
}

void Query::ContentClosed() {
    hasRowIdColumn_ = false;
    originTable_.clear();
    origins_.clear();
}

DataSet::Content Query::Fetch() {
    Connection& connection = Db();
    sqlite3* db = connection.Handle();
    if (sql_.trimmed().isEmpty()) throw Exception(QString("The query \"%1\" has no SQL text").arg(objectName()));
    const CommandScope command(connection);

    std::unique_ptr<SqliteStatement> statement;
    bool carriesRowId = false;
    if (CanCarryRowId(sql_)) {
        const QByteArray text = SqlBytes(WithRowId(sql_));
        const char* cursor = text.constData();
        const char* end = cursor + text.size();
        try {
            auto candidate = std::make_unique<SqliteStatement>(db, &cursor, end);
            SkipBlankStatements(db, cursor, end);
            if (!candidate->IsNull() && sqlite3_column_table_name(candidate->Get(), 0)) {
                statement = std::move(candidate);
                carriesRowId = true;
            }
        } catch (const Exception& error) {
            // Not a plain single-table SELECT: read it as written, without a key.
            qCDebug(lcPlatformData).noquote() << objectName() + ": read without a key:" << error.Message();
        }
    }
    if (!statement) {
        const QByteArray text = SqlBytes(sql_);
        const char* cursor = text.constData();
        const char* end = cursor + text.size();
        statement = std::make_unique<SqliteStatement>(db, &cursor, end);
        if (statement->IsNull()) throw Exception("The SQL text holds no statement");
        SkipBlankStatements(db, cursor, end);
    }
    statement->Bind(params_);

    sqlite3_stmt* stmt = statement->Get();
    const int first = carriesRowId ? 1 : 0;
    std::vector<Origin> origins;
    Content content;
    QSet<QString> names;
    for (int i = first; i < statement->ColumnCount(); ++i) {
        QString name = QString::fromUtf8(sqlite3_column_name(stmt, i));
        for (int n = 1; names.contains(name.toLower()); ++n)
            name = QString::fromUtf8(sqlite3_column_name(stmt, i)) + QString("_%1").arg(n);
        names.insert(name.toLower());
        content.fields.push_back(DefinitionOf(name, sqlite3_column_decltype(stmt, i)));
        const char* table = sqlite3_column_table_name(stmt, i);
        const char* column = sqlite3_column_origin_name(stmt, i);
        origins.push_back(
            {table ? QString::fromUtf8(table) : QString(), column ? QString::fromUtf8(column) : QString()});
    }
    const QString originTable = carriesRowId ? QString::fromUtf8(sqlite3_column_table_name(stmt, 0)) : QString();
    while (statement->Step()) {
        auto row = std::make_unique<Row>();
        for (int i = first; i < statement->ColumnCount(); ++i) row->values.push_back(statement->Column(i));
        if (carriesRowId) {
            row->rowId = statement->Column(0).toLongLong();
            row->hasRowId = true;
        }
        content.rows.push_back(std::move(row));
    }
    origins_ = std::move(origins);
    originTable_ = originTable;
    hasRowIdColumn_ = carriesRowId;
    return content;
}

bool Query::Writable(int fieldIndex, const QString& table) const {
    const Origin& origin = origins_[static_cast<size_t>(fieldIndex)];
    return !origin.column.isEmpty() && origin.table.compare(table, Qt::CaseInsensitive) == 0;
}

QString Query::WritableTable() const {
    const QString table = UpdateTableName();
    if (table.isEmpty()) {
        throw Exception(QString("The query \"%1\" cannot be written: it does not read one table").arg(objectName()));
    }
    return table;
}

void Query::ApplyChange(Row& row, UpdateKind kind) {
    const QString table = WritableTable();
    switch (kind) {
        case UpdateKind::Insert:
            ApplyInsert(row, table);
            break;
        case UpdateKind::Modify:
            ApplyModify(row, table);
            break;
        case UpdateKind::Delete:
            ApplyDelete(row, table);
            break;
    }
}

void Query::ApplyInsert(Row& row, const QString& table) {
    Connection& db = Db();
    QStringList columns;
    QStringList placeholders;
    SqlParams params;
    QSet<QString> named;
    std::vector<std::pair<int, QString>> readBack;
    for (int i = 0; i < FieldCount(); ++i) {
        if (!Writable(i, table)) continue;
        const QString column = origins_[static_cast<size_t>(i)].column;
        readBack.emplace_back(i, column);
        if (!row.assigned[static_cast<size_t>(i)] || named.contains(column.toLower())) continue;
        named.insert(column.toLower());
        const QString param = QString("p%1").arg(params.size());
        columns << QuoteIdentifier(column);
        placeholders << ":" + param;
        params.push_back({param, row.values[static_cast<size_t>(i)]});
    }
    const QString sql = columns.isEmpty()
                            ? QString("INSERT INTO %1 DEFAULT VALUES").arg(QuoteIdentifier(table))
                            : QString("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(QuoteIdentifier(table), columns.join(", "), placeholders.join(", "));
    db.ExecSQL(sql, params);
    const qint64 rowId = sqlite3_last_insert_rowid(db.Handle());
    row.rowId = rowId;
    row.hasRowId = true;
    if (readBack.empty()) return;

    QStringList selected;
    for (const auto& [index, column] : readBack) selected << QuoteIdentifier(column);
    const CommandScope command(db);
    const QByteArray text =
        SqlBytes(QString("SELECT %1 FROM %2 WHERE rowid = :rowid").arg(selected.join(", "), QuoteIdentifier(table)));
    const char* cursor = text.constData();
    SqliteStatement statement(db.Handle(), &cursor, text.constData() + text.size());
    statement.Bind({{"rowid", rowId}});
    if (!statement.Step()) return;
    for (size_t k = 0; k < readBack.size(); ++k) {
        row.values[static_cast<size_t>(readBack[k].first)] = statement.Column(static_cast<int>(k));
    }
    while (statement.Step()) {
    }
}

void Query::ApplyModify(Row& row, const QString& table) {
    if (!row.hasRowId) throw Exception(QString("The row has no key in \"%1\"").arg(table));
    QStringList assignments;
    SqlParams params;
    QSet<QString> named;
    for (int i = 0; i < FieldCount(); ++i) {
        const auto index = static_cast<size_t>(i);
        if (!Writable(i, table) || !Differs(row.values[index], row.original[index])) continue;
        const QString column = origins_[index].column;
        if (named.contains(column.toLower())) continue;
        named.insert(column.toLower());
        const QString param = QString("p%1").arg(params.size());
        assignments << QuoteIdentifier(column) + " = :" + param;
        params.push_back({param, row.values[index]});
    }
    if (assignments.isEmpty()) return;
    params.push_back({"rowid", row.rowId});
    const int changed = Db().ExecSQL(
        QString("UPDATE %1 SET %2 WHERE rowid = :rowid").arg(QuoteIdentifier(table), assignments.join(", ")), params);
    if (changed == 0) throw Exception(QString("The row to update is no longer in \"%1\"").arg(table));
}

void Query::ApplyDelete(Row& row, const QString& table) {
    if (!row.hasRowId) throw Exception(QString("The row has no key in \"%1\"").arg(table));
    Db().ExecSQL(QString("DELETE FROM %1 WHERE rowid = :rowid").arg(QuoteIdentifier(table)), {{"rowid", row.rowId}});
}

}  // namespace kestrelon::platform
