// The names header against the scripts it names: a table or column that is misspelt, missing or left over
// on either side fails here, not at the first click of an editor bound to it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <map>

#include "schema/SchemaNames.h"
#include "support/TestSupport.h"

namespace kestrelon {
namespace {

// Table -> columns in script order, read from every <table>_Create.sql.
std::map<QString, QStringList> ScriptTables() {
    std::map<QString, QStringList> tables;
    const QDir folder(test::SchemaSourceDir());
    static const QRegularExpression create(R"(CREATE\s+TABLE\s+IF\s+NOT\s+EXISTS\s+(\w+)\s*\((.*)\)\s*;)",
                                           QRegularExpression::DotMatchesEverythingOption);
    for (const QString& file : folder.entryList({"*_Create.sql"}, QDir::Files, QDir::Name)) {
        QFile script(folder.filePath(file));
        EXPECT_TRUE(script.open(QIODevice::ReadOnly)) << file.toStdString();
        const QRegularExpressionMatch match = create.match(QString::fromUtf8(script.readAll()));
        EXPECT_TRUE(match.hasMatch()) << file.toStdString();
        if (!match.hasMatch()) continue;
        QStringList columns;
        for (const QString& line : match.captured(2).split('\n', Qt::SkipEmptyParts)) {
            const QString definition = line.trimmed();
            if (definition.isEmpty()) continue;
            QString column = definition.section(QRegularExpression(R"(\s+)"), 0, 0);
            column.remove('"');
            columns << column;
        }
        tables[match.captured(1)] = columns;
        EXPECT_EQ(file, match.captured(1) + "_Create.sql");
    }
    return tables;
}

TEST(SchemaNames, EveryTableAndColumnOfTheHeaderIsInTheScriptsAndEveryScriptColumnInTheHeader) {
    const std::map<QString, QStringList> scripts = ScriptTables();
    ASSERT_FALSE(scripts.empty());
    std::map<QString, QStringList> header;
    for (const schema::TableNames& table : schema::Tables) {
        QStringList columns;
        for (const char* column : table.Columns) columns << QString::fromLatin1(column);
        EXPECT_FALSE(header.count(table.Table)) << table.Table << " is named twice";
        header[QString::fromLatin1(table.Table)] = columns;
    }
    for (const auto& [table, columns] : header) {
        ASSERT_TRUE(scripts.count(table)) << table.toStdString() << " has no script";
        EXPECT_EQ(columns, scripts.at(table)) << table.toStdString();
    }
    for (const auto& [table, columns] : scripts) EXPECT_TRUE(header.count(table)) << table.toStdString();
}

TEST(SchemaNames, DetailTablesAreTheScaleTablesBesidesScaleGeneralAndEachHasAName) {
    QStringList details;
    for (const char* table : schema::ScaleDetailTables) details << table;
    QStringList scaleTables;
    for (const schema::TableNames& table : schema::Tables) {
        const QString name = QString::fromLatin1(table.Table);
        if (name.startsWith("scale_") && name != "scale_general") scaleTables << name;
    }
    EXPECT_EQ(details, scaleTables);
    for (const schema::TableNames& table : schema::Tables) {
        QStringList columns;
        for (const char* column : table.Columns) columns << column;
        if (QString(table.Table).startsWith("scale_")) {
            EXPECT_TRUE(columns.contains("name")) << table.Table;
        }
    }
}

}  // namespace
}  // namespace kestrelon
