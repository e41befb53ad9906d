/*
 * Tests a Query linked to a master dataset through a DataSource and master fields, where the
 * detail shows only rows whose name equals the master's current name, compared case-sensitively.
 * The fixture builds two tables and wires master, then masterSource, then detail. It also counts
 * whole-row data-change reports and after-scroll events on the detail. Each test moves, edits,
 * closes, disables or refreshes the master and checks which detail rows VisibleRows returns. A
 * last test checks that master fields without a master source filter nothing.
 */
#include <gtest/gtest.h>

#include "platform/data/DataSource.h"
#include "platform/data/DataTestSupport.h"
#include "platform/data/Query.h"

namespace kestrelon::test {
namespace {

using platform::Connection;
using platform::DataSet;
using platform::DataSource;
using platform::Field;
using platform::Query;

class MasterDetail : public ::testing::Test {
protected:
    // The detail is opened before its master, so the tests also cover a detail that must filter
    // again once the master becomes active.
    void SetUp() override {
        db = OpenConnection(DatabasePath());
        // The row ('Scale3', 'COM9') has no master row, because 'scale3' differs in case; it shows
        // only once a master row named Scale3 is written.
        db->ExecSQL(
            "CREATE TABLE scale_general (name TEXT NOT NULL UNIQUE);"
            "CREATE TABLE scale_port (name TEXT NOT NULL, port_name TEXT, baud_rate INTEGER DEFAULT 9600);"
            "INSERT INTO scale_general VALUES ('Scale1'), ('Scale2'), ('scale3');"
            "INSERT INTO scale_port (name, port_name) VALUES ('Scale1', 'COM1'), ('Scale2', 'COM2'), "
            "('scale3', 'COM3'), ('Scale3', 'COM9');");
        master.SetConnection(db.get());
        master.SetSQL("SELECT name FROM scale_general ORDER BY name");
        masterSource.SetDataSet(&master);
        detail.SetConnection(db.get());
        detail.SetSQL("SELECT name, port_name, baud_rate FROM scale_port ORDER BY name");
        detail.SetMasterSource(&masterSource);
        detail.SetMasterFields("name");
        detailSource.SetDataSet(&detail);
        // A null field means the whole row changed; per-field reports are not counted.
        detailSource.OnDataChange = [this](DataSource&, Field* field) {
            if (!field) ++detailWholeRowReports;
        };
        detail.AfterScroll = [this](DataSet&) { ++detailScrolls; };
        detail.Open();
        master.Open();
    }

    // Port names of the detail rows currently visible, in the detail query's order.
    QStringList Ports() const { return VisibleRows(detail, {"port_name"}); }

    std::unique_ptr<Connection> db;
    Query master;
    DataSource masterSource;
    Query detail;
    DataSource detailSource;
    int detailWholeRowReports = 0;
    int detailScrolls = 0;
};

TEST_F(MasterDetail, DetailShowsTheRowsOfTheMastersCurrentRowWithCaseIncluded) {
    EXPECT_EQ(Ports(), (QStringList{"COM1"}));
    master.Next();
    EXPECT_EQ(Ports(), (QStringList{"COM2"}));
    // Last lands on 'scale3' because SQLite's default binary ordering puts uppercase before
    // lowercase; its only detail is COM3, not Scale3's COM9.
    master.Last();
    EXPECT_EQ(master.FieldByName("name").AsString(), "scale3");
    EXPECT_EQ(Ports(), (QStringList{"COM3"}));
}

TEST_F(MasterDetail, EachMasterMoveReportsTheWholeDetailRowAndScrollsTheDetail) {
    // The counters are reset because the opens in SetUp already fired events.
    detailWholeRowReports = 0;
    detailScrolls = 0;
    master.Next();
    EXPECT_EQ(detailWholeRowReports, 1);
    EXPECT_EQ(detailScrolls, 1);
    master.Edit();  // same master value: the detail stays where it is
    master.Cancel();
    EXPECT_EQ(detailScrolls, 1);
}

TEST_F(MasterDetail, ANewDetailRowTakesTheMasterValueAndStaysVisibleAfterPost) {
    master.Next();
    // Append copies the master's current name into the linked field, yet the test expects Modified
    // to stay false right after.
    detail.Append();
    EXPECT_EQ(detail.FieldByName("name").AsString(), "Scale2");
    EXPECT_FALSE(detail.Modified());
    detail.FieldByName("port_name").SetAsString("COM7");
    detail.Post();
    EXPECT_EQ(Ports(), (QStringList{"COM2", "COM7"}));
    // baud_rate was not set by the insert, so both rows carry the table default.
    EXPECT_EQ(StoredRows(*db, "SELECT port_name, baud_rate FROM scale_port WHERE name = 'Scale2' ORDER BY rowid"),
              (QStringList{"COM2|9600", "COM7|9600"}));
}

TEST_F(MasterDetail, AModifiedDetailRowIsPostedWhenTheMasterMoves) {
    detail.Edit();
    detail.FieldByName("port_name").SetAsString("COM4");
    // Moving the master first posts the pending detail edit, so the change reaches the table and
    // the detail is back in Browse.
    master.Next();
    EXPECT_EQ(detail.State(), platform::DataSetState::Browse);
    EXPECT_EQ(db->ExecSQLScalar("SELECT port_name FROM scale_port WHERE name = 'Scale1'").toString(), "COM4");
}

TEST_F(MasterDetail, ANewMasterRowShowsNoDetailUntilItsKeyIsWritten) {
    // The new master row has no name yet, so no detail row matches.
    master.Append();
    EXPECT_TRUE(Ports().isEmpty());
    // Writing the key filters the detail at once, before any Post; Cancel then discards the master
    // row.
    master.FieldByName("name").SetAsString("Scale3");
    EXPECT_EQ(Ports(), (QStringList{"COM9"}));
    master.Cancel();
}

TEST_F(MasterDetail, DetailWithoutAnActiveMasterShowsNothing) {
    master.Close();
    EXPECT_TRUE(Ports().isEmpty());
    master.Open();
    EXPECT_EQ(Ports(), (QStringList{"COM1"}));
    // Disabling the master source empties the detail, just as closing the master did.
    masterSource.SetEnabled(false);
    EXPECT_TRUE(Ports().isEmpty());
}

TEST_F(MasterDetail, WhileTheMastersControlsAreDisabledTheDetailFollowsOnlyAtEnable) {
    // While controls are disabled the detail keeps its old rows; EnableControls brings it up to
    // the master's current row.
    master.DisableControls();
    master.Next();
    EXPECT_EQ(Ports(), (QStringList{"COM1"}));
    master.EnableControls();
    EXPECT_EQ(Ports(), (QStringList{"COM2"}));
}

TEST_F(MasterDetail, DetailRefreshKeepsFollowingTheMaster) {
    master.Next();
    // A row added straight to the table appears only after Refresh, which still applies the master
    // filter.
    db->ExecSQL("INSERT INTO scale_port (name, port_name) VALUES ('Scale2', 'COM8')");
    detail.Refresh();
    EXPECT_EQ(Ports(), (QStringList{"COM2", "COM8"}));
}

TEST(MasterFieldsWithoutMaster, AnOpenDataSetGivenMasterFieldsButNoMasterSourceKeepsAllItsRows) {
    auto db = OpenConnection(DatabasePath());
    db->ExecSQL("CREATE TABLE scale_port (name TEXT); INSERT INTO scale_port VALUES ('Scale1'), ('Scale2');");
    Query ports(db.get());
    ports.SetSQL("SELECT name FROM scale_port ORDER BY name");
    ports.Open();
    // Master fields are set after Open and there is no master source, so both rows stay and Append
    // leaves name null with no master value to copy.
    ports.SetMasterFields("name");
    EXPECT_EQ(VisibleRows(ports, {"name"}), (QStringList{"Scale1", "Scale2"}));
    ports.Append();
    EXPECT_TRUE(ports.FieldByName("name").IsNull());
}

}  // namespace
}  // namespace kestrelon::test
