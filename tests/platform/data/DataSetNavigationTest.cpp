/*
 * Tests the navigation and editing rules of a data set on a MemTable with an integer ID and a
 * string Description. The fixture defines both fields before each test. Fill opens the table,
 * appends and posts ids 1 to count, then goes back to the first row, and Ids dumps the visible
 * rows by ID. The tests cover the cursor ends and RecNo, and where Insert, Append, Cancel and
 * Delete leave the cursor. They also cover the order of events, unmodified new rows, a failing
 * BeforePost, field conversions and refusals by closed or fieldless tables.
 */
#include <gtest/gtest.h>

#include "platform/core/Exception.h"
#include "platform/data/DataTestSupport.h"
#include "platform/data/MemTable.h"

namespace kestrelon::test {
namespace {

using platform::DataSet;
using platform::DataSetState;
using platform::Exception;
using platform::FieldType;
using platform::MemTable;

class Navigation : public ::testing::Test {
protected:
    // The field definitions must exist before Open; a MemTable without any field refuses to open.
    void SetUp() override {
        table.AddFieldDef("ID", FieldType::Integer);
        table.AddFieldDef("Description", FieldType::String);
    }

    // Each Post leaves the cursor on the row just added, so First is needed to start the tests at
    // row 1.
    void Fill(int count) {
        table.Open();
        for (int id = 1; id <= count; ++id) {
            table.Append();
            table.FieldByName("ID").SetAsInteger(id);
            table.Post();
        }
        table.First();
    }

    QStringList Ids() const { return VisibleRows(table, {"ID"}); }

    MemTable table;
};

TEST_F(Navigation, AWhileNotEofLoopVisitsEveryRowOnce) {
    Fill(3);
    QStringList visited;
    // The loop stops when a Next from the last row sets Eof; RecNo then stays 3, the last row, not
    // 4.
    for (table.First(); !table.Eof(); table.Next()) visited << table.FieldByName("ID").AsString();
    EXPECT_EQ(visited, (QStringList{"1", "2", "3"}));
    EXPECT_EQ(table.RecNo(), 3);
    table.Prior();
    table.Prior();
    EXPECT_FALSE(table.Bof());
    table.Prior();
    // Bof is set only by a Prior that cannot move: two Priors from row 3 reach row 1 with Bof
    // still false, and the third sets it while RecNo stays 1.
    EXPECT_TRUE(table.Bof());
    EXPECT_EQ(table.RecNo(), 1);
}

TEST_F(Navigation, AnEmptyDataSetIsAtBothEndsAndReadsNull) {
    table.Open();
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_TRUE(table.Bof());
    EXPECT_TRUE(table.Eof());
    // RecNo 0 means there is no current row: fields read as null, 0 and an empty string instead of
    // throwing, but Delete has nothing to remove and throws.
    EXPECT_EQ(table.RecNo(), 0);
    EXPECT_TRUE(table.FieldByName("ID").IsNull());
    EXPECT_EQ(table.FieldByName("ID").AsInteger(), 0);
    EXPECT_EQ(table.FieldByName("Description").AsString(), "");
    EXPECT_THROW(table.Delete(), Exception);
}

TEST_F(Navigation, InsertPlacesTheRowBeforeTheCurrentOneAndAppendAtTheEnd) {
    Fill(3);
    table.Next();
    // Inserting at row 2 (ID 2) puts the new row at position 2 and pushes ID 2 down. Posting 9
    // gives 1, 9, 2, 3, and Append then adds 10 as row 5.
    table.Insert();
    EXPECT_EQ(table.RecNo(), 2);
    table.FieldByName("ID").SetAsInteger(9);
    table.Post();
    table.Append();
    table.FieldByName("ID").SetAsInteger(10);
    table.Post();
    EXPECT_EQ(Ids(), (QStringList{"1", "9", "2", "3", "10"}));
    EXPECT_EQ(table.RecNo(), 5);
}

TEST_F(Navigation, CancellingAnInsertReturnsToThePreviousRow) {
    Fill(3);
    table.Next();
    table.Append();
    // Cancel drops the unposted row and returns to ID 2, the row that was current before Append.
    table.Cancel();
    EXPECT_EQ(table.FieldByName("ID").AsInteger(), 2);
    EXPECT_EQ(table.RecordCount(), 3);
}

TEST_F(Navigation, EditOnAnEmptyDataSetAppendsARow) {
    table.Open();
    // With no row to edit, Edit starts an insert instead.
    table.Edit();
    EXPECT_EQ(table.State(), DataSetState::Insert);
    table.FieldByName("ID").SetAsInteger(1);
    table.Post();
    EXPECT_EQ(table.RecordCount(), 1);
}

TEST_F(Navigation, DeletingMovesToTheNextRowOrTheLast) {
    Fill(3);
    table.Next();
    // Deleting ID 2 moves to the next row, ID 3. Deleting ID 3, the last row, falls back to the
    // new last row, ID 1, and the third delete empties the table.
    table.Delete();
    EXPECT_EQ(table.FieldByName("ID").AsInteger(), 3);
    table.Delete();
    EXPECT_EQ(table.FieldByName("ID").AsInteger(), 1);
    table.Delete();
    EXPECT_TRUE(table.IsEmpty());
}

TEST_F(Navigation, EventsRunInTheOrderOfTheOperation) {
    QStringList events;
    // Each handler keeps its own name and adds it to the shared list, so the list shows the order
    // in which the events fired.
    auto note = [&](const char* name) { return [&events, name](DataSet&) { events << name; }; };
    table.BeforeOpen = note("BeforeOpen");
    table.AfterOpen = note("AfterOpen");
    table.BeforeInsert = note("BeforeInsert");
    table.OnNewRecord = note("OnNewRecord");
    table.AfterInsert = note("AfterInsert");
    table.BeforePost = note("BeforePost");
    table.AfterPost = note("AfterPost");
    table.BeforeDelete = note("BeforeDelete");
    table.AfterDelete = note("AfterDelete");
    table.AfterScroll = note("AfterScroll");
    table.BeforeClose = note("BeforeClose");
    table.AfterClose = note("AfterClose");
    table.Open();
    table.Append();
    table.Post();
    table.Delete();
    table.Close();
    // Open on an empty table fires no AfterScroll. Append fires one once the new row is placed,
    // posting fires none, and Delete fires one after moving to another row.
    EXPECT_EQ(events, (QStringList{"BeforeOpen", "AfterOpen", "BeforeInsert", "OnNewRecord", "AfterInsert",
                                   "AfterScroll", "BeforePost", "AfterPost", "BeforeDelete", "AfterDelete",
                                   "AfterScroll", "BeforeClose", "AfterClose"}));
}

TEST_F(Navigation, AnUntouchedNewRowCountsAsUnmodifiedEvenWithDefaultsFromOnNewRecord) {
    // Values written by OnNewRecord set up the row without marking it as modified.
    table.OnNewRecord = [](DataSet& dataSet) { dataSet.FieldByName("Description").SetAsString("default"); };
    Fill(1);
    table.Append();
    EXPECT_EQ(table.FieldByName("Description").AsString(), "default");
    EXPECT_FALSE(table.Modified());
    // Leaving an unmodified new row drops it rather than posting it.
    table.First();  // dropped, not posted
    EXPECT_EQ(table.RecordCount(), 1);
}

TEST_F(Navigation, AFailingBeforePostKeepsTheEdit) {
    Fill(1);
    table.BeforePost = [](DataSet&) { throw Exception("refused"); };
    table.Edit();
    table.FieldByName("Description").SetAsString("x");
    // An exception from BeforePost reaches the caller and leaves the table in Edit with the typed
    // value, so Cancel can still restore the null.
    EXPECT_THROW(table.Post(), Exception);
    EXPECT_EQ(table.State(), DataSetState::Edit);
    table.BeforePost = nullptr;
    table.Cancel();
    EXPECT_TRUE(table.FieldByName("Description").IsNull());
}

TEST_F(Navigation, FieldsConvertWhatIsWrittenToTheirKind) {
    table.AddFieldDef("Flag", FieldType::Boolean);
    table.AddFieldDef("Factor", FieldType::Float);
    table.Open();
    table.Append();
    // Text is trimmed and parsed for an integer field and stored as a 64-bit integer. An integer
    // written to a string field becomes its text, and "True" and "0.5" parse into a boolean and a
    // float.
    table.FieldByName("ID").SetAsString(" 42 ");
    table.FieldByName("Description").SetAsInteger(7);
    table.FieldByName("Flag").SetAsString("True");
    table.FieldByName("Factor").SetAsString("0.5");
    table.Post();
    EXPECT_EQ(table.FieldByName("ID").Value(), QVariant(qint64(42)));
    EXPECT_EQ(table.FieldByName("Description").Value(), QVariant(QString("7")));
    EXPECT_TRUE(table.FieldByName("Flag").AsBoolean());
    EXPECT_EQ(table.FieldByName("Flag").AsString(), "True");
    EXPECT_EQ(table.FieldByName("Factor").AsString(), "0.5");
    EXPECT_EQ(table.FieldByName("Description").AsInteger(), 7);
    table.Edit();
    // Text that does not fully convert is refused with an exception rather than truncated or
    // zeroed.
    EXPECT_THROW(table.FieldByName("ID").SetAsString("4x"), Exception);
    EXPECT_THROW(table.FieldByName("Flag").SetAsString("maybe"), Exception);
    EXPECT_THROW(table.FieldByName("Factor").SetAsString("half"), Exception);
    table.FieldByName("Description").SetAsString("abc");
    // Reading a non-numeric string as an integer throws as well.
    EXPECT_THROW(table.FieldByName("Description").AsInteger(), Exception);
    // FieldByName throws for an unknown name, while FindField returns nullptr; both match names
    // without regard to case.
    EXPECT_THROW(table.FieldByName("nosuch"), Exception);
    EXPECT_EQ(table.FindField("NOSUCH"), nullptr);
    EXPECT_NE(table.FindField("description"), nullptr);
}

TEST_F(Navigation, ClosedDataSetsRefuseOperations) {
    // A closed table refuses navigation and editing.
    EXPECT_THROW(table.Append(), Exception);
    EXPECT_THROW(table.Edit(), Exception);
    EXPECT_THROW(table.First(), Exception);
    MemTable noFields;
    EXPECT_THROW(noFields.Open(), Exception);
    EXPECT_FALSE(noFields.Active());
}

}  // namespace
}  // namespace kestrelon::test
