/*
 * Tests how a DataSource relays its data set's changes. A whole-row change reaches OnDataChange
 * with a null field, a field write carries its field, and state changes reach OnStateChange.
 * Recorder turns those calls into strings in the order they arrive, and the fixture fills a
 * MemTable with three rows before each test. Other tests cover a disabled source and nested
 * DisableControls. They also cover FieldDataLink as an editor that enters Edit through the source
 * and writes pending text before a Post, destruction in either order, and the
 * one-handler-per-event rule.
 */
#include <gtest/gtest.h>

#include "platform/core/Exception.h"
#include "platform/data/DataSource.h"
#include "platform/data/DataTestSupport.h"
#include "platform/data/MemTable.h"

namespace kestrelon::test {
namespace {

using platform::DataSetState;
using platform::DataSource;
using platform::Field;
using platform::FieldDataLink;
using platform::FieldType;
using platform::MemTable;

// Records what a data source reports: "row" for a whole-row change, the field name for a field change,
// "state:<n>" for a state change.
class Recorder {
public:
    explicit Recorder(DataSource& source) {
        // The Recorder takes the source's only slot for each event; a second non-null handler
        // would be refused, so each test builds one Recorder per source.
        source.OnDataChange = [this](DataSource&, Field* field) { reports << (field ? field->FieldName() : "row"); };
        source.OnStateChange = [this](DataSource& s) {
            reports << QString("state:%1").arg(static_cast<int>(s.State()));
        };
    }
    QStringList Take() {
        // Take clears the list, so each expectation sees only the reports made since the previous
        // one.
        QStringList taken = reports;
        reports.clear();
        return taken;
    }
    QStringList reports;
};

// The expected strings are built from the enum, so the tests do not depend on its numeric values.
const QString kBrowse = QString("state:%1").arg(static_cast<int>(DataSetState::Browse));
const QString kEdit = QString("state:%1").arg(static_cast<int>(DataSetState::Edit));
const QString kInsert = QString("state:%1").arg(static_cast<int>(DataSetState::Insert));
const QString kInactive = QString("state:%1").arg(static_cast<int>(DataSetState::Inactive));

class DataSourceReports : public ::testing::Test {
protected:
    void SetUp() override {
        table.AddFieldDef("ID", FieldType::Integer);
        table.AddFieldDef("Description", FieldType::String);
        table.Open();
        for (int id = 0; id < 3; ++id) {
            table.Append();
            // The ID goes in as text and is converted by the integer field, giving ids 0 to 2 and
            // descriptions "item 0" to "item 2".
            table.FieldByIndex(0).SetAsString(QString::number(id));
            table.FieldByIndex(1).SetAsString(QString("item %1").arg(id));
            table.Post();
        }
        table.First();
    }

    MemTable table;
    DataSource source;
};

TEST_F(DataSourceReports, WholeRowChangesComeWithoutAFieldAndFieldWritesWithTheirField) {
    Recorder recorder(source);
    source.SetDataSet(&table);
    // Attaching to an already open table reports the Browse state, then the whole row.
    EXPECT_EQ(recorder.Take(), (QStringList{kBrowse, "row"}));  // becoming active
    table.Next();
    EXPECT_EQ(recorder.Take(), (QStringList{"row"}));
    table.Edit();
    EXPECT_EQ(recorder.Take(), (QStringList{kEdit, "row"}));
    table.FieldByName("Description").SetAsString("changed");
    // A field write reports only that field, with no state change or whole-row report.
    EXPECT_EQ(recorder.Take(), (QStringList{"Description"}));
    table.Post();
    EXPECT_EQ(recorder.Take(), (QStringList{kBrowse, "row"}));
    table.Append();
    EXPECT_EQ(recorder.Take(), (QStringList{kInsert, "row"}));
    table.Cancel();
    EXPECT_EQ(recorder.Take(), (QStringList{kBrowse, "row"}));
    table.Refresh();
    // Refresh redraws the row without a state change.
    EXPECT_EQ(recorder.Take(), (QStringList{"row"}));
    table.Close();
    // Close reports only the new state; there is no row left to report.
    EXPECT_EQ(recorder.Take(), (QStringList{kInactive}));
}

TEST_F(DataSourceReports, ADisabledSourceHearsNothingAndReportsTheWholeRowWhenEnabled) {
    source.SetEnabled(false);
    Recorder recorder(source);
    source.SetDataSet(&table);
    table.Next();
    table.Edit();
    table.FieldByIndex(1).SetAsString("x");
    table.Post();
    EXPECT_TRUE(recorder.Take().isEmpty());
    // A disabled source stays Inactive even though its table is open; enabling it reports the
    // state and the whole row.
    EXPECT_EQ(source.State(), DataSetState::Inactive);
    source.SetEnabled(true);
    EXPECT_EQ(recorder.Take(), (QStringList{kBrowse, "row"}));
}

TEST_F(DataSourceReports, DisabledControlsGetOneWholeRowReportWhenEnabledAgain) {
    source.SetDataSet(&table);
    Recorder recorder(source);
    // Disabling twice needs two EnableControls. The first reports nothing, and the second gives
    // one whole-row report however many moves and edits happened in between.
    table.DisableControls();
    table.DisableControls();
    EXPECT_TRUE(table.ControlsDisabled());
    table.Last();
    table.Edit();
    table.FieldByIndex(1).SetAsString("x");
    table.Post();
    table.First();
    table.EnableControls();
    EXPECT_TRUE(recorder.Take().isEmpty());
    table.EnableControls();
    EXPECT_FALSE(table.ControlsDisabled());
    // The table ends in Browse, its state at the time of disabling, so the Edit and Post in
    // between report no state change.
    EXPECT_EQ(recorder.Take(), (QStringList{"row"}));
}

TEST_F(DataSourceReports, AStateChangeWhileControlsAreDisabledIsReportedAtEnable) {
    source.SetDataSet(&table);
    Recorder recorder(source);
    table.DisableControls();
    table.Edit();
    table.EnableControls();
    // The table changed from Browse to Edit while controls were off, so enabling reports that
    // state before the row.
    EXPECT_EQ(recorder.Take(), (QStringList{kEdit, "row"}));
    table.Cancel();
    recorder.Take();
    table.DisableControls();
    table.Close();
    table.Open();
    table.EnableControls();
    // Closing and reopening ends in Browse again, so only the row is reported.
    EXPECT_EQ(recorder.Take(), (QStringList{"row"}));
}

TEST_F(DataSourceReports, AnEditorLinkFindsItsFieldAndEntersEditThroughTheSource) {
    source.SetDataSet(&table);
    FieldDataLink link;
    QStringList seen;
    link.OnDataChange = [&](Field* field) { seen << (field ? field->FieldName() : "row"); };
    // The field name is matched without regard to case.
    link.SetFieldName("description");
    link.SetDataSource(&source);
    ASSERT_NE(link.GetField(), nullptr);
    EXPECT_EQ(link.Value().toString(), "item 0");
    // With auto-edit on, SetValue in Browse puts the table into Edit through the source and writes
    // the value.
    EXPECT_TRUE(link.SetValue("typed"));
    EXPECT_EQ(table.State(), DataSetState::Edit);
    EXPECT_TRUE(link.Editing());
    table.Post();
    EXPECT_EQ(table.FieldByName("Description").AsString(), "typed");
    // The reports in order: the row when the link is attached, the row on entering Edit, the field
    // write, then the row after Post.
    EXPECT_EQ(seen, (QStringList{"row", "row", "Description", "row"}));

    source.SetAutoEdit(false);
    // With auto-edit off, SetValue in Browse is refused and leaves the table in Browse.
    EXPECT_FALSE(link.SetValue("refused"));
    EXPECT_EQ(table.State(), DataSetState::Browse);
    link.SetFieldName("nosuch");
    EXPECT_EQ(link.GetField(), nullptr);
    // A link whose field name matches no field has no field and refuses every write.
    EXPECT_FALSE(link.SetValue(1));
}

TEST_F(DataSourceReports, EditorsWriteTheirPendingTextBeforeAPost) {
    source.SetDataSet(&table);
    FieldDataLink link;
    link.SetFieldName("Description");
    link.SetDataSource(&source);
    QString pendingText = "from the editor";
    // OnUpdateData runs during Post before the row is stored, so the editor's pending text is what
    // gets posted; clearing it keeps a later call from writing it again.
    link.OnUpdateData = [&] {
        if (!pendingText.isEmpty()) link.GetField()->SetAsString(pendingText);
        pendingText.clear();
    };
    table.Edit();
    table.Post();
    EXPECT_EQ(table.FieldByName("Description").AsString(), "from the editor");
}

TEST_F(DataSourceReports, ADataSetDestroyedBeforeItsSourceLeavesTheSourceInactive) {
    auto shortLived = std::make_unique<MemTable>();
    shortLived->AddFieldDef("ID", FieldType::Integer);
    shortLived->Open();
    DataSource follower(shortLived.get());
    FieldDataLink link;
    int activeChanges = 0;
    link.OnActiveChange = [&] { ++activeChanges; };
    link.SetDataSource(&follower);
    // Attaching the link to a source with an open table counts as one change of activity.
    EXPECT_EQ(activeChanges, 1);
    bool ownHandlerCalled = false;
    follower.OnStateChange = [&](DataSource&) { ownHandlerCalled = true; };
    // Destroying the table detaches the source. It turns Inactive and its links are told, but its
    // own OnStateChange handler is not called.
    shortLived.reset();
    EXPECT_EQ(follower.GetDataSet(), nullptr);
    EXPECT_EQ(follower.State(), DataSetState::Inactive);
    EXPECT_EQ(activeChanges, 2);
    EXPECT_FALSE(ownHandlerCalled);
}

TEST_F(DataSourceReports, ASourceDestroyedBeforeItsDataSetIsForgotten) {
    auto shortLived = std::make_unique<DataSource>(&table);
    int reports = 0;
    shortLived->OnDataChange = [&](DataSource&, Field*) { ++reports; };
    shortLived.reset();
    table.Next();
    // A destroyed source no longer hears its table, so moving the cursor calls nothing.
    EXPECT_EQ(reports, 0);
}

TEST_F(DataSourceReports, SecondHandlerIsRefusedAndASecondListenerUsesAFieldLink) {
    DataSource follower(&table);
    QStringList heard;
    follower.OnDataChange = [&](DataSource&, Field*) { heard << "module"; };
    // A second non-null handler is refused and the first one stays in place.
    EXPECT_THROW(
        follower.OnDataChange = [&](DataSource&, Field*) { heard << "editor"; }, platform::Exception);
    follower.OnStateChange = [&](DataSource&) { heard << "state"; };
    EXPECT_THROW(
        follower.OnStateChange = [](DataSource&) {}, platform::Exception);
    FieldDataLink editor;
    editor.SetFieldName("Description");
    editor.OnDataChange = [&](Field*) { heard << "editor"; };
    editor.SetDataSource(&follower);
    heard.clear();

    table.Next();
    // Links are told before the source's own handler, and Next changes no state, so "state" does
    // not appear.
    EXPECT_EQ(heard, (QStringList{"editor", "module"}));

    // Setting the handler to nullptr frees the slot, so a replacement is accepted.
    follower.OnDataChange = nullptr;
    follower.OnDataChange = [&](DataSource&, Field*) { heard << "replacement"; };
    heard.clear();
    table.Next();
    EXPECT_EQ(heard, (QStringList{"editor", "replacement"}));
}

}  // namespace
}  // namespace kestrelon::test
