#include "platform/data/SqliteStatement.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QThread>

#include "platform/core/Exception.h"
#include "platform/data/Field.h"

namespace kestrelon::platform {

namespace {

CommandObserver* observer = nullptr;
int commandDepth = 0;  // main thread only

// SQLite's failure as the exception it makes.
[[noreturn]] void ThrowFailure(int rc, const QString& message) {
    if ((rc & 0xff) == SQLITE_BUSY) throw DatabaseLocked(message);
    throw Exception(message);
}

bool OnMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace

void SetCommandObserver(CommandObserver* commandObserver) {
    observer = commandObserver;
}

CommandScope::CommandScope(Connection& connection) : connection_(connection), counted_(OnMainThread()) {
    // SQLite forbids a statement to be prepared or stepped on a connection from inside one of its own.
    if (connection_.commandRunning_)
        throw Exception(QString("A command is already running on the database \"%1\"; another cannot start inside it")
                            .arg(connection_.Param("Database")));
    connection_.commandRunning_ = true;
    if (!counted_) return;
    if (commandDepth++ == 0 && observer != nullptr) observer->CommandStarted();
}

CommandScope::~CommandScope() {
    connection_.commandRunning_ = false;
    if (!counted_) return;
    if (--commandDepth == 0 && observer != nullptr) observer->CommandFinished();
}

int CommandScope::Progress(void*) {
    Running();
    return 0;
}

void CommandScope::Running() {
    if (observer != nullptr && commandDepth > 0 && OnMainThread()) observer->CommandRunning();
}

QByteArray SqlBytes(const QString& sql) {
    QString text = sql;
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text.toUtf8();
}

QString LastError(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

SqliteStatement::SqliteStatement(sqlite3* db, const char** cursor, const char* end) : db_(db) {
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db_, *cursor, static_cast<int>(end - *cursor), &stmt_, &tail);
    if (rc != SQLITE_OK) {
        const QString message = LastError(db_);
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        ThrowFailure(rc, message);
    }
    *cursor = tail && tail > *cursor ? tail : end;
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

void SqliteStatement::Bind(const SqlParams& params) {
    const int count = sqlite3_bind_parameter_count(stmt_);
    for (int i = 1; i <= count; ++i) {
        const char* rawName = sqlite3_bind_parameter_name(stmt_, i);
        if (!rawName || rawName[0] == '?')
            throw Exception("Unnamed SQL parameters are not supported; name them (:name)");
        const QString name = QString::fromUtf8(rawName + 1);
        const SqlParam* param = nullptr;
        for (const SqlParam& candidate : params) {
            if (candidate.name.compare(name, Qt::CaseInsensitive) == 0) param = &candidate;
        }
        if (!param) throw Exception(QString("The SQL parameter \"%1\" has no value").arg(name));
        const QVariant& value = param->value;
        int rc = SQLITE_OK;
        if (fieldvalue::IsNull(value)) {
            rc = sqlite3_bind_null(stmt_, i);
        } else if (value.typeId() == QMetaType::Bool) {
            rc = sqlite3_bind_int64(stmt_, i, value.toBool() ? 1 : 0);
        } else if (fieldvalue::IsIntegral(value)) {
            rc = sqlite3_bind_int64(stmt_, i, value.toLongLong());
        } else if (fieldvalue::IsNumber(value)) {
            rc = sqlite3_bind_double(stmt_, i, value.toDouble());
        } else if (value.typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = value.toByteArray();
            rc = sqlite3_bind_blob64(stmt_, i, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                                     SQLITE_TRANSIENT);
        } else {
            const QByteArray text = fieldvalue::ToString(value).toUtf8();
            rc = sqlite3_bind_text64(stmt_, i, text.constData(), static_cast<sqlite3_uint64>(text.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        if (rc != SQLITE_OK) throw Exception(LastError(db_));
    }
}

bool SqliteStatement::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    ThrowFailure(rc, LastError(db_));
}

int SqliteStatement::ColumnCount() const {
    return sqlite3_column_count(stmt_);
}

QString SqliteStatement::ColumnName(int index) const {
    return QString::fromUtf8(sqlite3_column_name(stmt_, index));
}

QVariant SqliteStatement::Column(int index) const {
    switch (sqlite3_column_type(stmt_, index)) {
        case SQLITE_INTEGER:
            return QVariant(static_cast<qint64>(sqlite3_column_int64(stmt_, index)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(stmt_, index));
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
            return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(stmt_, index)));
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, index));
            return QVariant(QByteArray(data, sqlite3_column_bytes(stmt_, index)));
        }
        default:
            return QVariant();
    }
}

}  // namespace kestrelon::platform
