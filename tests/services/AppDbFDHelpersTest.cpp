/*
 * Tests the FDHelpers functions on a fresh SQLite file for each case, under
 * TestHome()/db/helpers.sqlite. CreateTableIfMissing runs a table's _Create.sql script from the
 * place SchemaScriptPath gives. TableExists and FieldExists look tables and columns up in the
 * catalogue. ApplyCachedUpdates writes out the logged changes of a dataset, and AppendLookupRow
 * adds a converted row to one. Cases write scripts to ScriptPath before the call and inspect the
 * result with SchemaObjects and Rows.
 */
#include "services/FDHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "AppDbTestSupport.h"
#include "platform/data/MemTable.h"
#include "platform/data/Query.h"

using namespace kestrelon;
using namespace kestrelon::test;
using kestrelon::platform::FieldType;
using kestrelon::platform::MemTable;
using kestrelon::platform::Query;

namespace {

class FDHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        databasePath_ = TestHome() + "/db/helpers.sqlite";
        QDir().mkpath(QFileInfo(databasePath_).path());
        connection_ = OpenDatabase(databasePath_);
    }

    QString ScriptPath(const QString& table) const {
        // For example, scale_port gives
        // <documents>/SQLite/helpers.sqlite/Schema/scale_port_Create.sql, where the folder is
        // named after the database file.
        return AppDocumentsFolder() + "/SQLite/helpers.sqlite/Schema/" + table + "_Create.sql";
    }

    QString databasePath_;
    std::unique_ptr<platform::Connection> connection_;
};

TEST_F(FDHelpers, ScriptPathIsMadeOfDriverDatabaseFileNameAndTable) {
    EXPECT_EQ(SchemaScriptPath(*connection_, "scale_port"), ScriptPath("scale_port"));
}

TEST_F(FDHelpers, ExistingTableIsReportedWithoutRunningItsScript) {
    connection_->ExecSQL("CREATE TABLE kept (a)");
    // The script would create marker, so finding only kept afterwards shows that the script was
    // not run.
    WriteBytes(ScriptPath("kept"), "CREATE TABLE marker (a);");

    EXPECT_TRUE(CreateTableIfMissing(*connection_, "kept"));
    EXPECT_EQ(SchemaObjects(*connection_), QStringList{"table kept"});
}

TEST_F(FDHelpers, MissingTableWithoutScriptGivesFalseAndLeavesTheDatabaseAlone) {
    connection_->ExecSQL("CREATE TABLE other (a)");

    EXPECT_FALSE(CreateTableIfMissing(*connection_, "nowhere_shipped"));
    EXPECT_EQ(SchemaObjects(*connection_), QStringList{"table other"});
    // No script file is created for the missing table.
    EXPECT_FALSE(QFileInfo::exists(ScriptPath("nowhere_shipped")));
}

TEST_F(FDHelpers, ScriptWithAnSqlErrorGivesFalseWithoutRaising) {
    // A truncated statement: no exception escapes, the result is false and nothing is created.
    WriteBytes(ScriptPath("broken"), "CREATE TABLE broken (a,");

    bool created = true;
    EXPECT_NO_THROW(created = CreateTableIfMissing(*connection_, "broken"));
    EXPECT_FALSE(created);
    EXPECT_TRUE(SchemaObjects(*connection_).isEmpty());
}

TEST_F(FDHelpers, ScriptWithSeveralStatementsByteOrderMarkAndCrLfRunsWhole) {
    // A byte order mark, a comment line, CRLF line ends and three statements; the semicolon inside
    // the string literal must not split a statement.
    WriteBytes(ScriptPath("multi"),
               "\xEF\xBB\xBF-- made by hand\r\n"
               "CREATE TABLE multi (name TEXT NOT NULL, value TEXT);\r\n"
               "CREATE INDEX multi_name ON multi (name);\r\n"
               "INSERT INTO multi (name, value) VALUES ('first', 'x;y');\r\n");

    EXPECT_TRUE(CreateTableIfMissing(*connection_, "multi"));
    EXPECT_EQ(SchemaObjects(*connection_), (QStringList{"table multi", "index multi_name"}));
    const auto rows = Rows(*connection_, "SELECT name, value FROM multi");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1].toString(), "x;y");
}

TEST_F(FDHelpers, ScriptThatMakesAnotherTableGivesFalse) {
    WriteBytes(ScriptPath("wanted"), "CREATE TABLE unwanted (a);");

    // The result is true only when the script makes the table it was asked for.
    EXPECT_FALSE(CreateTableIfMissing(*connection_, "wanted"));
}

TEST_F(FDHelpers, TableExistsCountsTablesNotViews) {
    // The view exists in the catalogue but is not a table.
    connection_->ExecSQL("CREATE TABLE real_table (a); CREATE VIEW a_view AS SELECT a FROM real_table;");

    EXPECT_TRUE(TableExists(*connection_, "real_table"));
    EXPECT_FALSE(TableExists(*connection_, "a_view"));
    EXPECT_FALSE(TableExists(*connection_, "absent"));
}

TEST_F(FDHelpers, TableNameIsBoundNotSpliced) {
    connection_->ExecSQL("CREATE TABLE victim (a)");

    // The name is bound as a parameter, so quote-laden names match nothing and victim survives.
    EXPECT_FALSE(TableExists(*connection_, "x' OR '1'='1"));
    EXPECT_FALSE(TableExists(*connection_, "victim'; DROP TABLE victim; --"));
    EXPECT_TRUE(TableExists(*connection_, "victim"));
}

TEST_F(FDHelpers, TableExistsOnAClosedConnectionRaises) {
    connection_->Close();
    // A closed connection raises instead of returning false.
    EXPECT_THROW(TableExists(*connection_, "any"), std::exception);
}

TEST_F(FDHelpers, FieldExistsReadsTheColumnListOfAnEmptyTable) {
    connection_->ExecSQL(
        "CREATE TABLE scale_port (name TEXT, device_layer INTEGER);"
        "CREATE TABLE \"odd \"\"name\"\"\" (\"my column\" TEXT);");
    struct Case {
        const char* table;
        const char* column;
        bool exists;
    };
    // Columns match without regard to case; quoted names with embedded quotes and spaces are
    // found; a name with a trailing quote and a comment marker matches no table. Both tables are
    // empty, so columns are found without any rows.
    const Case cases[] = {
        {"scale_port", "device_layer", true}, {"scale_port", "DEVICE_LAYER", true}, {"scale_port", "baud_rate", false},
        {"missing_table", "name", false},     {"odd \"name\"", "my column", true},  {"scale_port\" --", "name", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FieldExists(*connection_, c.table, c.column), c.exists) << c.table << "." << c.column;
}

TEST_F(FDHelpers, ApplyCachedUpdatesWithoutCachedUpdatesGivesMinusOne) {
    connection_->ExecSQL("CREATE TABLE t (a TEXT)");
    Query query(connection_.get());
    query.SetSQL("SELECT a FROM t");
    query.Open();

    // A null dataset, or one without cached updates, gives -1.
    EXPECT_EQ(ApplyCachedUpdates(nullptr, 0), -1);
    EXPECT_EQ(ApplyCachedUpdates(&query, 0), -1);
}

TEST_F(FDHelpers, ApplyCachedUpdatesWritesPendingRowsAndClearsTheLog) {
    connection_->ExecSQL("CREATE TABLE t (a TEXT)");
    Query query(connection_.get());
    query.SetCachedUpdates(true);
    query.SetSQL("SELECT a FROM t");
    query.Open();
    for (const char* value : {"one", "two"}) {
        query.Append();
        query.FieldByName("a").SetAsString(value);
        query.Post();
    }
    EXPECT_TRUE(Rows(*connection_, "SELECT a FROM t").empty());

    // The result is the count of refused rows, here 0; rows reach the table only now, and the log
    // is cleared.
    EXPECT_EQ(ApplyCachedUpdates(&query, 0), 0);
    EXPECT_FALSE(query.UpdatesPending());
    EXPECT_EQ(Rows(*connection_, "SELECT a FROM t").size(), 2u);
}

TEST_F(FDHelpers, ApplyCachedUpdatesReportsRefusedRowsAndKeepsThemPending) {
    connection_->ExecSQL("CREATE TABLE t (a TEXT NOT NULL)");
    Query query(connection_.get());
    query.SetCachedUpdates(true);
    query.SetSQL("SELECT a FROM t");
    query.Open();
    int reconciled = 0;
    query.OnReconcileError = [&](platform::DataSet&, const platform::UpdateError&) { ++reconciled; };
    query.Append();
    query.FieldByName("a").Clear();
    query.Post();

    // The NOT NULL column refuses the row: the count is 1, OnReconcileError runs once and the row
    // stays pending.
    EXPECT_EQ(ApplyCachedUpdates(&query, 0), 1);
    EXPECT_EQ(reconciled, 1);
    EXPECT_TRUE(query.UpdatesPending());
}

TEST_F(FDHelpers, ApplyCachedUpdatesSavesAPersistentDataSetAndReportsAFailedSave) {
    const auto apply = [](const QString& fileName) {
        MemTable table;
        table.AddFieldDef("ID", FieldType::Integer);
        table.AddFieldDef("Description", FieldType::String, 20);
        table.SetCachedUpdates(true);
        table.Open();
        AppendLookupRow(table, "1", "one");
        // A persistent dataset is also saved to its file when it is applied.
        table.GetResourceOptions().persistent = true;
        table.GetResourceOptions().persistentFileName = fileName;
        const int result = ApplyCachedUpdates(&table, 0);
        table.GetResourceOptions().persistent = false;
        return result;
    };
    const QString saved = TestHome() + "/lookup.json";
    EXPECT_EQ(apply(saved), 0);
    EXPECT_TRUE(QFileInfo(saved).isFile());

    // A plain file stands where a folder is needed, so the save fails and the result is -1.
    WriteBytes(TestHome() + "/not-a-folder", "x");
    EXPECT_EQ(apply(TestHome() + "/not-a-folder/lookup.json"), -1);
}

TEST_F(FDHelpers, AppendLookupRowFillsByPositionWithConversion) {
    MemTable table;
    table.AddFieldDef("Key", FieldType::Integer);
    table.AddFieldDef("Text", FieldType::String, 32);
    table.Open();

    AppendLookupRow(table, "0", "Metric");
    AppendLookupRow(table, "1", "Imperial (US)");

    ASSERT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.State(), platform::DataSetState::Browse);
    table.Last();
    // "1" is converted to the integer field's type, not kept as text; each row is posted, so the
    // state is back to Browse.
    EXPECT_NE(table.FieldByIndex(0).Value().typeId(), QMetaType::QString);
    EXPECT_EQ(table.FieldByIndex(0).AsInteger(), 1);
    EXPECT_EQ(table.FieldByIndex(1).AsString(), "Imperial (US)");
    // Text that does not convert to the integer field raises.
    EXPECT_THROW(AppendLookupRow(table, "two", "not a number"), std::exception);
}

TEST_F(FDHelpers, AppendLookupRowOnAClosedDataSetRaises) {
    MemTable table;
    table.AddFieldDef("ID", FieldType::Integer);
    table.AddFieldDef("Description", FieldType::String, 32);
    // The table was never opened, so appending raises.
    EXPECT_THROW(AppendLookupRow(table, "0", "Metric"), std::exception);
}

}  // namespace
