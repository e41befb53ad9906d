// One prepared SQLite statement, finalised when it goes out of scope (used inside the data layer only).
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include "platform/data/Connection.h"

struct sqlite3_stmt;

namespace kestrelon::platform {

class SqliteStatement {
public:
    // Prepares the statement that starts at *cursor and moves *cursor past it. IsNull() when only blanks or
    // comments were left. Throws Exception with SQLite's message.
    SqliteStatement(sqlite3* db, const char** cursor, const char* end);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool IsNull() const { return stmt_ == nullptr; }
    sqlite3_stmt* Get() const { return stmt_; }

    // Binds every parameter the statement names; one without a value throws.
    void Bind(const SqlParams& params);
    // True while there is a row; false once done. Throws on failure.
    bool Step();
    int ColumnCount() const;
    QString ColumnName(int index) const;
    QVariant Column(int index) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// One command of the connection while it lives: the observer counts it (commands of other connections within
// it are part of it), and the connection refuses a second command until it ends (throws Exception).
class CommandScope {
public:
    explicit CommandScope(Connection& connection);
    ~CommandScope();
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;

    // The engine's progress callback: tells the observer that the command runs on.
    static int Progress(void*);
    // Tells the observer that the command runs on (when it runs on the main thread).
    static void Running();

private:
    Connection& connection_;
    bool counted_;
};

// The SQL text as UTF-8 for SQLite, a leading byte-order mark dropped.
QByteArray SqlBytes(const QString& sql);
// SQLite's last message on the connection.
QString LastError(sqlite3* db);

}  // namespace kestrelon::platform
