// A real SQLite file with a table of items, a query and a data source over it, and a choice list, for the
// tests of the data-aware editors, the navigator, the card view and the table grid.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <memory>

#include "platform/data/Connection.h"
#include "platform/data/DataSource.h"
#include "platform/data/MemTable.h"
#include "platform/data/Query.h"
#include "support/DatabaseTestSupport.h"
#include "support/QStringPrinter.h"
#include "support/TestSupport.h"

namespace kestrelon::test {

class DbFixture : public ::testing::Test {
protected:
    void SetUp() override {
        path = QDir(TestHome()).filePath(QString("items-%1.sqlite").arg(++counter_));
        QFile::remove(path);
        connection = OpenDatabase(path);
        connection->ExecSQL(
            "CREATE TABLE item (name TEXT NOT NULL, kind INTEGER DEFAULT 0, flag INTEGER DEFAULT 0, "
            "amount INTEGER DEFAULT 0, ratio REAL DEFAULT 0, colour INTEGER, day DATE, note TEXT DEFAULT '', "
            "font TEXT DEFAULT '', style INTEGER DEFAULT 0, port TEXT DEFAULT 'Not connected')");
        connection->ExecSQL(
            "INSERT INTO item (name, kind, flag, amount, ratio, colour, day, note, port) VALUES "
            "('B', 1, 1, 100, 0.5, 255, '2024-03-01', 'second', 'COM1'), "
            "('A', 2, 0, 200, 1.0, NULL, NULL, 'first', 'COM5'), "
            "('C', 0, 0, 300, 1.5, 65280, '2025-12-31', 'third', 'Not connected')");
        query = std::make_unique<platform::Query>(connection.get());
        query->SetSQL("SELECT * FROM item");
        query->Open();
        source = std::make_unique<platform::DataSource>(query.get());

        kinds = std::make_unique<platform::MemTable>();
        kinds->AddFieldDef("ID", platform::FieldType::Integer);
        kinds->AddFieldDef("Description", platform::FieldType::String, 40);
        kinds->Open();
        const char* names[] = {"Zero", "One", "Two"};
        for (int id = 0; id < 3; ++id) {
            kinds->Append();
            kinds->FieldByName("ID").SetValue(id);
            kinds->FieldByName("Description").SetValue(QString(names[id]));
            kinds->Post();
        }
        kinds->First();
        kindSource = std::make_unique<platform::DataSource>(kinds.get());
    }

    // The stored value of a column of the item of that name, read through a connection of its own.
    QVariant Stored(const QString& name, const QString& column) {
        auto other = OpenDatabase(path);
        const auto rows = Rows(*other, QString("SELECT %1 FROM item WHERE name = :n").arg(column), {{"n", name}});
        return rows.empty() ? QVariant() : rows.front().front();
    }

    QString path;
    std::unique_ptr<platform::Connection> connection;
    std::unique_ptr<platform::Query> query;
    std::unique_ptr<platform::DataSource> source;
    std::unique_ptr<platform::MemTable> kinds;
    std::unique_ptr<platform::DataSource> kindSource;

private:
    static inline int counter_ = 0;
};

}  // namespace kestrelon::test
