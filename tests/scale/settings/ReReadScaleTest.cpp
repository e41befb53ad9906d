// A module that follows the scale another module edits (the settings page's test module) reads again only the
// tables another connection may have changed since it read them, seen through SQLite's own statement trace.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <QRegularExpression>
#include <QStringList>
#include <string>
#include <utility>

#include "ScaleSettingsTestSupport.h"
#include "scale/settings/DMScaleSettingsAP.h"
#include "scale/settings/ScaleSettingsRows.h"

namespace kestrelon {
namespace {

// The tables that the statements of one connection read from, in the order they were read.
class TableReads {
public:
    // The trace callback is registered on the follower's own connection handle, so statements run
    // by the editor's connection are never recorded.
    explicit TableReads(platform::Connection& connection) : db_(connection.Handle()) {
        sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &TableReads::Trace, this);
    }
    // Tracing is switched off before the connection closes, which is why TearDown resets reads_
    // before follower_.
    ~TableReads() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
    TableReads(const TableReads&) = delete;
    TableReads& operator=(const TableReads&) = delete;

    // "table,table,...", and no more since.
    std::string Take() { return std::exchange(tables_, {}).join(',').toStdString(); }

private:
    // Only the first table after FROM in a SELECT is recorded; other statements are ignored.
    // Returning 0 is what SQLite expects from a trace callback.
    static int Trace(unsigned, void* context, void*, void* sql) {
        static const QRegularExpression from(
            QStringLiteral("^\\s*SELECT\\b.*\\bFROM\\s+(\\w+)"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch match = from.match(QString::fromUtf8(static_cast<const char*>(sql)));
        if (match.hasMatch()) static_cast<TableReads*>(context)->tables_ << match.captured(1);
        return 0;
    }

    sqlite3* db_;
    QStringList tables_;
};

class ReReadScale : public test::ScaleSettingsTest {
protected:
    // The editor creates Scale1 and Scale2 and returns to the first. The follower is built
    // afterwards, on Scale1, and tracing starts only after that, so the reads made while it was
    // being built are not counted.
    void SetUp() override {
        ScaleSettingsTest::SetUp();
        editor_ = std::make_unique<TDMScaleSettings>();
        editor_->AddScale();
        editor_->AddScale();
        editor_->QueryScaleGeneral.First();
        follower_ = std::make_unique<TDMScaleSettings>();
        ASSERT_EQ(follower_->GetScaleName(), "Scale1");
        reads_ = std::make_unique<TableReads>(follower_->FDConnection1);
    }

    void TearDown() override {
        reads_.reset();
        follower_.reset();
        editor_.reset();
    }

    // Posting through the editor writes with the editor's connection, the other connection whose
    // changes the follower must pick up.
    void PostInEditor(platform::Query& query, const char* column, const QVariant& value) {
        query.Edit();
        query.FieldByName(column).SetValue(value);
        query.Post();
    }

    std::unique_ptr<TDMScaleSettings> editor_;
    std::unique_ptr<TDMScaleSettings> follower_;
    std::unique_ptr<TableReads> reads_;
};

// Nothing has been written since the follower read its tables, so moving to Scale2 reads nothing.
TEST_F(ReReadScale, AnotherScaleWithNothingWrittenIsShownWithoutReadingATable) {
    follower_->ReReadScale("Scale2");
    EXPECT_EQ(follower_->GetScaleName(), "Scale2");
    EXPECT_EQ(reads_->Take(), "");
}

TEST_F(ReReadScale, PostedDisplayRowIsReadAgainAloneAndOnce) {
    PostInEditor(editor_->QueryScaleDisplay, schema::scale_display::style_name, "Retro");
    follower_->ReReadScale("Scale1", {&follower_->QueryScaleDisplay});
    EXPECT_EQ(reads_->Take(), schema::scale_display::Table);
    EXPECT_EQ(ReadDisplayRow(*follower_).StyleName, "Retro");

    // The second reread of the same table finds no write since the last read, so it reads nothing.
    follower_->ReReadScale("Scale1", {&follower_->QueryScaleDisplay});
    EXPECT_EQ(reads_->Take(), "") << "read since the last write";

    // Before connecting every table is needed: all but the one read since the write.
    follower_->ReReadScale("Scale1");
    QStringList expected = test::ScaleTables();
    expected.removeAll(schema::scale_display::Table);
    EXPECT_EQ(reads_->Take(), expected.join(',').toStdString());
}

// Scale3 is not in the follower's scale list, so scale_general is read again after the listed
// display table.
TEST_F(ReReadScale, ScaleAddedThroughTheEditorIsFoundByReadingTheScaleListAgain) {
    editor_->AddScale();
    ASSERT_EQ(editor_->GetScaleName(), "Scale3");
    follower_->ReReadScale("Scale3", {&follower_->QueryScaleDisplay});
    EXPECT_EQ(follower_->GetScaleName(), "Scale3");
    EXPECT_EQ(reads_->Take(), "scale_display,scale_general");
    EXPECT_EQ(follower_->QueryScaleDisplay.RecordCount(), 1) << "the new scale's display row";
}

// "'R'^M" decodes to "R\r". Each of the two rereads reads scale_condition once, and deleting the
// row empties CommandRead.
TEST_F(ReReadScale, ConditionChangedOrRemovedThroughTheEditorChangesTheFollowersTexts) {
    platform::Query& conditions = editor_->QueryScaleCondition;
    conditions.Append();
    conditions.FieldByName(schema::scale_condition::description).SetAsString("CmdRead");
    conditions.FieldByName(schema::scale_condition::condition_str).SetAsString("'R'^M");
    conditions.Post();
    follower_->ReReadScale("Scale1", {&follower_->QueryScaleCondition});
    EXPECT_EQ(follower_->CommandRead, "R\r");

    ASSERT_TRUE(conditions.Locate(schema::scale_condition::description, "CmdRead"));
    conditions.Delete();
    follower_->ReReadScale("Scale1", {&follower_->QueryScaleCondition});
    EXPECT_EQ(follower_->CommandRead, "");
    EXPECT_EQ(follower_->ConditionNegative, "-") << "the rows still there keep their texts";
    EXPECT_EQ(reads_->Take(), "scale_condition,scale_condition");
}

// The follower's unposted port 1 is discarded, and the row shows 8081 as posted by the editor.
TEST_F(ReReadScale, EditLeftInTheFollowerIsDroppedForWhatTheDatabaseHolds) {
    PostInEditor(editor_->QueryScaleServer, schema::scale_server::port, 8081);
    follower_->QueryScaleServer.Edit();
    follower_->QueryScaleServer.FieldByName(schema::scale_server::port).SetAsInteger(1);
    follower_->ReReadScale("Scale1", {&follower_->QueryScaleServer});
    EXPECT_EQ(ReadServerRow(*follower_).Port, 8081);
}

}  // namespace
}  // namespace kestrelon
