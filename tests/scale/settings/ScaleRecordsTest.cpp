/*
 * Exercises the scale settings data module against a test database, checking that adding, saving,
 * undoing and deleting a scale keep its rows consistent across every scale table. Each test builds
 * a TDMScaleSettings on the fixture's database and drives it through AddScale, DeleteScale,
 * PostPendingChanges, CancelPendingChanges or direct edits on its queries. It then reads the
 * stored rows back through the fixture connection db_ with Stored or RowsOfScale.
 * ScopedDialogAnswerer records the dialogs the module raises, so tests count errors instead of
 * blocking. RefusedApply reruns two scenarios with the database made read-only or held under an
 * exclusive lock by the fixture connection.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <map>

#include "ScaleSettingsTestSupport.h"
#include "platform/core/DialogService.h"
#include "scale/settings/DMScaleSettingsAP.h"
#include "support/TestSupport.h"

namespace kestrelon {
namespace {

using platform::DataSetState;
using platform::DialogButton;
using platform::DialogType;
using platform::ScopedDialogAnswerer;
using test::Rows;
using test::RowsOfScale;
using test::ScaleTables;

using StoredRow = std::map<QString, QString>;

// Fixture that adds helpers reading straight from the database through db_, so a test sees what is
// stored rather than what the module's queries hold in memory.
class ScaleRecords : public test::ScaleSettingsTablesTest {
protected:
    // The scale's row of a table as column -> text, null as "<null>", without the row id.
    StoredRow Stored(const QString& table, const QString& scale) {
        // Uses the fixture connection, not the module's, so values still sitting in the module's
        // edit buffers are not seen and the result reflects stored data only.
        platform::Query query(db_.get());
        // The table name is spliced into the SQL because identifiers cannot be bound as
        // parameters; only the scale name is bound.
        query.SetSQL("SELECT * FROM " + table + " WHERE name = :name");
        query.SetParamValue("name", scale);
        query.Open();
        StoredRow row;
        // A missing or repeated row is reported as a failure, but the method still returns. With
        // no row the map stays empty; otherwise it holds the fields of the record the query is on.
        EXPECT_EQ(query.RecordCount(), 1) << table.toStdString();
        for (int i = 0; i < query.FieldCount(); ++i) {
            const platform::Field& field = query.FieldByIndex(i);
            // row_id gets its value from the database and would differ between runs of the same
            // steps, so it is dropped to let whole rows compare equal.
            if (field.FieldName() == "row_id") continue;
            // NULL and empty text are kept apart: NULL becomes "<null>" while an empty string
            // stays "", as the expected certification_date and ip_address values show.
            row[field.FieldName()] = field.IsNull() ? "<null>" : field.AsString();
        }
        return row;
    }

    // Writes only the name into scale_general, so each scale has no detail rows and takes every
    // other column from the table defaults.
    void InsertScales(const QStringList& names) {
        for (const QString& name : names) db_->ExecSQL("INSERT INTO scale_general (name) VALUES (:n)", {{"n", name}});
    }
};

// From an empty database, AddScale must name the scale Scale1, store one row in each scale table
// and leave nothing pending in any of the module's queries.
TEST_F(ScaleRecords, NewOnAnEmptyDatabaseStoresScale1WithTheDefaultRowOfEveryTable) {
    TDMScaleSettings settings;
    settings.AddScale();
    EXPECT_EQ(settings.GetScaleName(), "Scale1");
    EXPECT_EQ(settings.QueryScaleGeneral.State(), DataSetState::Browse);
    // findChildren walks every Query owned by the module, so a query added later is covered
    // without changing this loop.
    for (platform::Query* query : settings.findChildren<platform::Query*>()) {
        EXPECT_FALSE(query->UpdatesPending()) << query->objectName().toStdString();
    }

    const QFont font = QApplication::font();
    const QColor fontColor = QApplication::palette().color(QPalette::WindowText);
    // Packs the palette's text colour with red in the low byte, green in the next and blue above
    // it. For example, (255, 0, 0) gives 255 and (0, 0, 255) gives 16711680.
    const QString fontColorValue =
        QString::number(fontColor.red() | (fontColor.green() << 8) | (fontColor.blue() << 16));
    // Expected stored text per table. The caption font name, size and colour come from the running
    // application rather than literals, and description equals the new name.
    const std::map<QString, StoredRow> expected{
        {"scale_general",
         {{"name", "Scale1"},
          {"type", "15"},
          {"description", "Scale1"},
          {"measurement_system", "0"},
          {"increment_size", "10"},
          {"certification_date", "<null>"},
          {"certification_id", "<null>"},
          {"certified_by", "<null>"},
          {"inspection_date", "<null>"},
          {"inspection_id", "<null>"},
          {"inspected_by", "<null>"}}},
        {"scale_display",
         {{"name", "Scale1"},
          {"caption_format", "000000"},
          {"background_color", "0"},
          {"pixel_color_on", "65280"},
          {"pixel_color_off", "13056"},
          {"pixel_color_error", "255"},
          {"pixel_color_motion", "16777215"},
          {"height", "38"},
          {"width", "150"},
          {"scale_type", "1"},
          {"style_name", "Classic"},
          {"display_mode", "1"},
          {"background_visible", "1"},
          {"rotation_angle", "2"}}},
        {"scale_port",
         {{"name", "Scale1"},
          {"device_layer", "0"},
          {"port_name", "Not connected"},
          {"ip_address", ""},
          {"tcp_port", ""},
          {"mode", "0"},
          {"baud_rate", "9600"},
          {"parity", "0"},
          {"data_bits", "8"},
          {"stop_bits", "1"},
          {"time_out", "5000"},
          {"delay_after_port_close", "0"}}},
        {"scale_data_packet",
         {{"name", "Scale1"},
          {"start_condition", "1"},
          {"start_string", "^B"},
          {"end_condition", "1"},
          {"end_string", "^J"},
          {"length", "0"}}},
        {"scale_condition",
         {{"name", "Scale1"},
          {"description", "Negative"},
          {"msg", "Negative"},
          {"condition_str", "-"},
          {"pos", "0"},
          {"enabled", "1"},
          {"severity", "0"}}},
        {"scale_server", {{"name", "Scale1"}, {"port", "0"}, {"update_interval", "1000"}}},
        {"scale_udp_client",
         {{"name", "Scale1"},
          {"ip_address", "0.0.0.0"},
          {"port", "0"},
          {"enabled", "0"},
          {"format", "0"},
          {"format_string", ""}}},
        {"scale_remote_display_port",
         {{"name", "Scale1"},
          {"device_layer", "0"},
          {"port_name", "Not connected"},
          {"ip_address", ""},
          {"tcp_port", ""},
          {"mode", "0"},
          {"baud_rate", "9600"},
          {"parity", "0"},
          {"data_bits", "8"},
          {"stop_bits", "1"},
          {"time_out", "5000"},
          {"delay_after_port_close", "0"},
          {"send_raw_string", "1"}}},
        {"scale_display_scale_animation",
         {{"name", "Scale1"},
          {"transition_effect", "1"},
          {"transition_effect_mode", "0"},
          {"interval", "700"},
          {"enabled", "1"}}},
        {"scale_display_scale_caption",
         {{"name", "Scale1"},
          {"pos_factor_x", "0.5"},
          {"pos_factor_y", "0.5"},
          {"font_color", fontColorValue},
          {"font_name", font.family()},
          {"font_size", QString::number(font.pointSize())},
          {"font_style", "0"},
          {"rotation_angle", "0"},
          {"use_own_font", "0"},
          {"visible", "1"}}},
        {"scale_display_scale_layout",
         {{"name", "Scale1"},
          {"pos_factor_x", "0.5"},
          {"pos_factor_y", "0.5"},
          {"pos_type", "0"},
          {"pos_x", "0"},
          {"pos_y", "0"},
          {"height", "0"},
          {"height_factor", "1"},
          {"stretch", "0"},
          {"width", "1"},
          {"width_factor", "1"}}},
    };
    // Compares whole rows, so an extra or missing column in any table fails as well as a wrong
    // value.
    for (const QString& table : ScaleTables()) {
        EXPECT_EQ(Stored(table, "Scale1"), expected.at(table)) << table.toStdString();
    }
}

TEST_F(ScaleRecords, NewTakesTheSmallestFreeNumberAndBecomesCurrent) {
    // scale2 differs from Scale2 only in case and does not take number 2, so with Scale1 and
    // Scale3 present the smallest free number is 2.
    InsertScales({"Scale1", "Scale3", "scale2"});
    TDMScaleSettings settings;
    settings.AddScale();
    EXPECT_EQ(settings.GetScaleName(), "Scale2");
    // The detail queries already follow the new scale, and ConditionNegative comes from its
    // default condition row, whose condition_str is "-".
    EXPECT_EQ(settings.QueryScaleDisplay.FieldByName("name").AsString(), "Scale2");
    EXPECT_EQ(settings.ConditionNegative, "-");
    EXPECT_EQ(RowsOfScale(*db_, "scale_general", "Scale2"), 1);
}

TEST_F(ScaleRecords, NewAfterScale1ToScale9MakesScale10CurrentThoughItSortsBeforeScale9) {
    // Text order puts Scale10 between Scale1 and Scale2, so the new scale is the second record
    // even though it has the highest number.
    InsertScales({"Scale1", "Scale2", "Scale3", "Scale4", "Scale5", "Scale6", "Scale7", "Scale8", "Scale9"});
    // A Negative condition with a different string on Scale9 shows that ConditionNegative and the
    // condition query come from the current scale only.
    db_->ExecSQL("INSERT INTO scale_condition (name, description, condition_str) VALUES ('Scale9', 'Negative', 'N')");
    TDMScaleSettings settings;
    settings.AddScale();
    EXPECT_EQ(settings.GetScaleName(), "Scale10");
    EXPECT_EQ(settings.QueryScaleGeneral.RecNo(), 2);
    EXPECT_EQ(settings.ConditionNegative, "-");
    EXPECT_EQ(settings.QueryScaleCondition.RecordCount(), 1);
}

TEST_F(ScaleRecords, NewUsesTheBareNameOnceNumbersRunOutAndThenRefusesChangingNothing) {
    // Inserts Scale1 to Scale255 in one statement: the recursive CTE counts i up from 1 while i <
    // 255, giving 255 names.
    db_->ExecSQL(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 255) "
        "INSERT INTO scale_general (name) SELECT 'Scale' || i FROM n");
    TDMScaleSettings settings;
    ScopedDialogAnswerer answerer;
    // With every numbered name taken, the bare name Scale is used without any dialog.
    settings.AddScale();
    EXPECT_EQ(settings.GetScaleName(), "Scale");
    EXPECT_TRUE(answerer.Dialogs().empty());

    // Now the bare name is taken too: one error dialog names the numbered range and nothing is
    // written.
    settings.AddScale();
    ASSERT_EQ(answerer.Dialogs().size(), 1u);
    EXPECT_EQ(answerer.Dialogs()[0].Type, DialogType::Error);
    EXPECT_TRUE(answerer.Dialogs()[0].Text.contains("Scale1 to Scale255")) << answerer.Dialogs()[0].Text.toStdString();
    EXPECT_EQ(settings.GetScaleName(), "Scale");
    EXPECT_EQ(settings.QueryScaleGeneral.State(), DataSetState::Browse);
    // 255 numbered rows plus the bare one. Only Scale has a display row, because the numbered ones
    // were inserted without details.
    EXPECT_EQ(db_->ExecSQLScalar("SELECT COUNT(*) FROM scale_general").toInt(), 256);
    EXPECT_EQ(db_->ExecSQLScalar("SELECT COUNT(*) FROM scale_display").toInt(), 1);
}

// AddScale stores the scale at once, so undoing pending changes afterwards finds nothing of it to
// take back.
TEST_F(ScaleRecords, UndoAfterNewKeepsTheNewScale) {
    TDMScaleSettings settings;
    settings.AddScale();
    settings.CancelPendingChanges();
    EXPECT_EQ(settings.GetScaleName(), "Scale1");
    EXPECT_EQ(RowsOfScale(*db_, "scale_general", "Scale1"), 1);
}

// Post and undo across two tables at once. PostPendingChanges writes both edits;
// CancelPendingChanges drops the next pair and puts back the stored values.
TEST_F(ScaleRecords, SaveStoresAnEditedColourAndUndoBringsBackTheStoredOne) {
    TDMScaleSettings settings;
    settings.AddScale();
    settings.QueryScaleDisplay.Edit();
    // 0x0000FF is 255, the text the stored column is expected to hold.
    settings.QueryScaleDisplay.FieldByName("background_color").SetAsInteger(0x0000FF);
    settings.QueryScaleUDPClient.Edit();
    settings.QueryScaleUDPClient.FieldByName("ip_address").SetAsString("10.0.0.9");
    settings.PostPendingChanges();
    EXPECT_EQ(Stored("scale_display", "Scale1").at("background_color"), "255");
    EXPECT_EQ(Stored("scale_udp_client", "Scale1").at("ip_address"), "10.0.0.9");

    settings.QueryScaleDisplay.Edit();
    settings.QueryScaleDisplay.FieldByName("background_color").SetAsInteger(0x00FF00);
    settings.QueryScaleUDPClient.Edit();
    settings.QueryScaleUDPClient.FieldByName("ip_address").SetAsString("10.0.0.10");
    // Both edited queries are undone together, leaving the display query in Browse.
    settings.CancelPendingChanges();
    EXPECT_EQ(settings.GetBackgroundColor(), 255);
    EXPECT_EQ(settings.QueryScaleUDPClient.FieldByName("ip_address").AsString(), "10.0.0.9");
    EXPECT_EQ(settings.QueryScaleDisplay.State(), DataSetState::Browse);
    EXPECT_EQ(Stored("scale_display", "Scale1").at("background_color"), "255");
}

TEST_F(ScaleRecords, EditsInProgressAreStoredWhenTheModuleEnds) {
    {
        TDMScaleSettings settings;
        settings.AddScale();
        settings.QueryScaleDisplay.Edit();
        settings.QueryScaleDisplay.FieldByName("style_name").SetAsString("Modern");
        settings.QueryScaleGeneral.Edit();
        settings.QueryScaleGeneral.FieldByName("description").SetAsString("");
    }
    EXPECT_EQ(Stored("scale_display", "Scale1").at("style_name"), "Modern");
    EXPECT_EQ(Stored("scale_general", "Scale1").at("description"), "Scale1");
}

// Scale1 gets two extra condition rows and open edits in four queries before it is deleted. This
// checks that delete removes stored and pending data without asking anything.
TEST_F(ScaleRecords, DeleteLeavesNoRowOfTheScaleInAnyTableEvenWithEditsInProgress) {
    TDMScaleSettings settings;
    settings.AddScale();
    settings.AddScale();
    // The second AddScale made Scale2 current, so the test moves back to Scale1, the first in text
    // order.
    settings.QueryScaleGeneral.First();
    ASSERT_EQ(settings.GetScaleName(), "Scale1");
    for (const char* text : {"G", "M"}) {
        settings.QueryScaleCondition.Append();
        settings.QueryScaleCondition.FieldByName("description").SetAsString("Gross");
        settings.QueryScaleCondition.FieldByName("condition_str").SetAsString(text);
        settings.QueryScaleCondition.Post();
    }
    // The default Negative row plus the G and M rows.
    ASSERT_EQ(RowsOfScale(*db_, "scale_condition", "Scale1"), 3);
    settings.QueryScaleDisplay.Edit();
    settings.QueryScaleDisplay.FieldByName("style_name").SetAsString("Unsaved");
    settings.QueryScaleDisplayLayout.Edit();
    settings.QueryScaleDisplayLayout.FieldByName("pos_x").SetAsInteger(7);
    settings.QueryScaleCondition.Edit();
    settings.QueryScaleCondition.FieldByName("msg").SetAsString("Unsaved");
    settings.QueryScaleGeneral.Edit();
    settings.QueryScaleGeneral.FieldByName("description").SetAsString("Unsaved");

    ScopedDialogAnswerer answerer;
    settings.DeleteScale();
    // No dialog means the open edits were not offered for saving and no error came up.
    EXPECT_TRUE(answerer.Dialogs().empty());
    for (const QString& table : ScaleTables()) {
        EXPECT_EQ(RowsOfScale(*db_, table, "Scale1"), 0) << table.toStdString();
        EXPECT_EQ(RowsOfScale(*db_, table, "Scale2"), 1) << table.toStdString();
    }
    EXPECT_EQ(settings.GetScaleName(), "Scale2");
    // The condition query now lists Scale2's single default row, which has no Gross condition, so
    // ConditionGross is empty.
    EXPECT_EQ(settings.QueryScaleCondition.RecordCount(), 1);
    EXPECT_EQ(settings.ConditionGross, "");

    // The freed name is reused and gets only one fresh condition row; the two extra rows of the
    // deleted Scale1 stay gone.
    settings.AddScale();
    EXPECT_EQ(settings.GetScaleName(), "Scale1");
    EXPECT_EQ(RowsOfScale(*db_, "scale_condition", "Scale1"), 1);
    EXPECT_EQ(settings.QueryScaleCondition.RecordCount(), 1);
}

TEST_F(ScaleRecords, DeleteWhileANewScaleIsStillInsertedRemovesItsStoredDetailRows) {
    TDMScaleSettings settings;
    settings.AddScale();
    // Append leaves scale_general in insert mode. By then the module already shows Scale2 and has
    // stored its display row, as the assertions check.
    settings.QueryScaleGeneral.Append();
    ASSERT_EQ(settings.GetScaleName(), "Scale2");
    ASSERT_EQ(RowsOfScale(*db_, "scale_display", "Scale2"), 1);
    // Deleting in that state must remove the detail rows already written for Scale2 and end the
    // insert, falling back to Scale1.
    settings.DeleteScale();
    for (const QString& table : ScaleTables()) {
        EXPECT_EQ(RowsOfScale(*db_, table, "Scale2"), 0) << table.toStdString();
        EXPECT_EQ(RowsOfScale(*db_, table, "Scale1"), 1) << table.toStdString();
    }
    EXPECT_EQ(settings.QueryScaleGeneral.State(), DataSetState::Browse);
    EXPECT_EQ(settings.GetScaleName(), "Scale1");
    EXPECT_EQ(settings.ConditionNegative, "-");
}

TEST_F(ScaleRecords, DetailRowsWithoutTheirScaleAreRemovedOnOpeningSoTheNextNewAddsOneSet) {
    // Detail rows for Scale1 and Gone go into every table after the first, with no matching scale
    // in scale_general. Kept has both a scale row and a port row.
    for (const QString& table : ScaleTables().mid(1)) {
        db_->ExecSQL("INSERT INTO " + table + " (name) VALUES ('Scale1')");
        db_->ExecSQL("INSERT INTO " + table + " (name) VALUES ('Gone')");
    }
    InsertScales({"Kept"});
    db_->ExecSQL("INSERT INTO scale_port (name) VALUES ('Kept')");
    // Opening removes detail rows whose scale does not exist, so AddScale writes one fresh set for
    // Scale1 instead of ending up with two.
    TDMScaleSettings settings;
    settings.AddScale();
    ASSERT_EQ(settings.GetScaleName(), "Scale1");
    for (const QString& table : ScaleTables()) {
        EXPECT_EQ(RowsOfScale(*db_, table, "Scale1"), 1) << table.toStdString();
        EXPECT_EQ(RowsOfScale(*db_, table, "Gone"), 0) << table.toStdString();
    }
    // Detail rows that do have their scale are kept.
    EXPECT_EQ(RowsOfScale(*db_, "scale_port", "Kept"), 1);
}

// A table that refuses the write stands for a crash or a full disk in the middle of the steps.
TEST_F(ScaleRecords, NewThatCannotBeStoredWhollyLeavesNoRowOfItAnywhere) {
    // The trigger aborts any insert into the layout table with the message disk full, so AddScale
    // fails part way through its steps.
    db_->ExecSQL(
        "CREATE TRIGGER refuse BEFORE INSERT ON scale_display_scale_layout BEGIN SELECT RAISE(ABORT, 'disk full'); "
        "END");
    TDMScaleSettings settings;
    const ScopedDialogAnswerer dialogs;
    settings.AddScale();
    // One dialog carries the database's message, and none of the rows written before the failure
    // remain, so the steps are all or nothing.
    ASSERT_EQ(dialogs.Dialogs().size(), 1u);
    EXPECT_TRUE(dialogs.Dialogs()[0].Text.contains("disk full")) << dialogs.Dialogs()[0].Text.toStdString();
    for (const QString& table : ScaleTables()) EXPECT_EQ(RowsOfScale(*db_, table, "Scale1"), 0) << table.toStdString();
    EXPECT_TRUE(settings.QueryScaleGeneral.IsEmpty());

    // Once the trigger is gone, the same module adds Scale1 normally.
    db_->ExecSQL("DROP TRIGGER refuse");
    settings.AddScale();
    for (const QString& table : ScaleTables()) EXPECT_EQ(RowsOfScale(*db_, table, "Scale1"), 1) << table.toStdString();
}

TEST_F(ScaleRecords, DeleteThatCannotBeStoredWhollyKeepsEveryRowOfTheScale) {
    {
        TDMScaleSettings settings;
        settings.AddScale();
    }
    // Aborts deletes from scale_general only, so the refusal hits even though the detail tables
    // would accept their deletes.
    db_->ExecSQL("CREATE TRIGGER refuse BEFORE DELETE ON scale_general BEGIN SELECT RAISE(ABORT, 'locked'); END");
    TDMScaleSettings settings;
    const ScopedDialogAnswerer dialogs;
    settings.DeleteScale();
    ASSERT_EQ(dialogs.Dialogs().size(), 1u);
    // Every table still holds Scale1, and the module still shows it with its detail rows.
    for (const QString& table : ScaleTables()) EXPECT_EQ(RowsOfScale(*db_, table, "Scale1"), 1) << table.toStdString();
    EXPECT_EQ(settings.GetScaleName(), "Scale1");
    EXPECT_EQ(settings.QueryScalePort.RecordCount(), 1);
}

// After the only scale is removed, the scale name reads empty and no table has any row left.
TEST_F(ScaleRecords, DeletingTheLastScaleLeavesAnEmptyList) {
    TDMScaleSettings settings;
    settings.AddScale();
    settings.DeleteScale();
    EXPECT_TRUE(settings.QueryScaleGeneral.IsEmpty());
    EXPECT_EQ(settings.GetScaleName(), "");
    for (const QString& table : ScaleTables()) {
        EXPECT_EQ(db_->ExecSQLScalar("SELECT COUNT(*) FROM " + table).toInt(), 0) << table.toStdString();
    }
}

// A database that refuses the write: made read-only, or locked by another connection.
class RefusedApply : public ScaleRecords, public ::testing::WithParamInterface<const char*> {
protected:
    // "read-only" sets query_only on the module's own connection so its writes fail. "locked"
    // gives the module a 100 ms busy timeout while the fixture connection holds an exclusive
    // transaction, so the module's writes wait that long and then fail.
    void Refuse(TDMScaleSettings& settings) {
        if (QString(GetParam()) == "read-only") {
            settings.FDConnection1.ExecSQL("PRAGMA query_only = 1");
        } else {
            settings.FDConnection1.ExecSQL("PRAGMA busy_timeout = 100");
            db_->ExecSQL("BEGIN EXCLUSIVE");
        }
    }
    // Undoes Refuse: clears query_only, or commits the fixture's exclusive transaction to release
    // the lock.
    void Allow(TDMScaleSettings& settings) {
        if (QString(GetParam()) == "read-only") {
            settings.FDConnection1.ExecSQL("PRAGMA query_only = 0");
        } else {
            db_->ExecSQL("COMMIT");
        }
    }
    // The cause each kind of refusal is expected to name in the dialog text.
    QString ExpectedMessage() const {
        return QString(GetParam()) == "read-only" ? "the settings database is read-only"
                                                  : "the settings database is locked by another program";
    }
};

// A refused Post shows one error naming the cause and drops the change rather than keeping it
// pending, so the stored colour shows again.
TEST_P(RefusedApply, IsShownNamingTheCauseAndDroppedSoTheStoredValueShowsUntilAllowed) {
    TDMScaleSettings settings;
    settings.AddScale();
    Refuse(settings);

    ScopedDialogAnswerer answerer(DialogButton::OK);
    settings.QueryScaleDisplay.Edit();
    settings.QueryScaleDisplay.FieldByName("background_color").SetAsInteger(0x0000FF);
    settings.QueryScaleDisplay.Post();
    ASSERT_EQ(answerer.Dialogs().size(), 1u);
    EXPECT_EQ(answerer.Dialogs()[0].Type, DialogType::Error);
    EXPECT_TRUE(answerer.Dialogs()[0].Text.contains(ExpectedMessage())) << answerer.Dialogs()[0].Text.toStdString();
    EXPECT_FALSE(settings.QueryScaleDisplay.UpdatesPending());
    EXPECT_EQ(settings.GetBackgroundColor(), 0);

    // Nothing is pending after the drop, so PostPendingChanges raises no second dialog.
    settings.PostPendingChanges();
    EXPECT_EQ(answerer.Dialogs().size(), 1u);

    Allow(settings);
    // The refused value never reached the file; once writes are allowed, the same edit stores 255
    // without a new dialog.
    EXPECT_EQ(Stored("scale_display", "Scale1").at("background_color"), "0");
    settings.QueryScaleDisplay.Edit();
    settings.QueryScaleDisplay.FieldByName("background_color").SetAsInteger(0x0000FF);
    settings.QueryScaleDisplay.Post();
    EXPECT_EQ(answerer.Dialogs().size(), 1u);
    EXPECT_FALSE(settings.QueryScaleDisplay.UpdatesPending());
    EXPECT_EQ(Stored("scale_display", "Scale1").at("background_color"), "255");
}

// A refused delete gives one dialog, leaves nothing pending and keeps Scale1 with its detail rows,
// in memory and on disk.
TEST_P(RefusedApply, RefusedDeleteIsShownOnceAndKeepsTheScale) {
    TDMScaleSettings settings;
    settings.AddScale();
    Refuse(settings);
    ScopedDialogAnswerer answerer(DialogButton::OK);
    settings.DeleteScale();
    ASSERT_EQ(answerer.Dialogs().size(), 1u);
    EXPECT_TRUE(answerer.Dialogs()[0].Text.contains(ExpectedMessage()));
    EXPECT_FALSE(settings.QueryScaleGeneral.UpdatesPending());
    EXPECT_EQ(settings.GetScaleName(), "Scale1");
    EXPECT_EQ(settings.QueryScalePort.RecordCount(), 1);
    Allow(settings);
    for (const QString& table : ScaleTables()) EXPECT_EQ(RowsOfScale(*db_, table, "Scale1"), 1) << table.toStdString();
}

// The name generator strips the hyphen because GoogleTest parameter names may hold only letters,
// digits and underscores, giving readonly and locked.
INSTANTIATE_TEST_SUITE_P(Database, RefusedApply, ::testing::Values("read-only", "locked"),
                         [](const auto& info) { return QString(info.param).remove('-').toStdString(); });

// ResetScaleDisplay puts the defaults into the display query's edit buffer without storing them,
// so they can be saved or undone like any edit.
TEST_F(ScaleRecords, DisplayResetWritesTheDefaultsInEditForSaveOrUndo) {
    TDMScaleSettings settings;
    settings.AddScale();
    settings.QueryScaleDisplay.Edit();
    // 3 differs from every default of these columns, so each reset value is visible.
    for (const char* column : {"background_color", "pixel_color_on", "pixel_color_off", "pixel_color_error",
                               "pixel_color_motion", "display_mode", "scale_type", "rotation_angle"}) {
        settings.QueryScaleDisplay.FieldByName(column).SetAsInteger(3);
    }
    settings.QueryScaleDisplay.FieldByName("caption_format").SetAsString("0000.0");
    settings.QueryScaleDisplay.Post();
    const StoredRow changed = Stored("scale_display", "Scale1");

    settings.ResetScaleDisplay();
    EXPECT_EQ(settings.QueryScaleDisplay.State(), DataSetState::Edit);
    EXPECT_EQ(settings.GetPixelColorOn(), 65280);
    EXPECT_EQ(settings.GetCaptionFormat(), "000000");
    EXPECT_EQ(settings.QueryScaleDisplay.FieldByName("rotation_angle").AsInteger(), 2);
    // The stored row is still the changed one, so the reset has not yet been written.
    EXPECT_EQ(Stored("scale_display", "Scale1"), changed);
    settings.CancelPendingChanges();
    // Undo drops the reset and brings back the stored 3.
    EXPECT_EQ(settings.GetPixelColorOn(), 3);

    // Reset followed by save writes the defaults to the file.
    settings.ResetScaleDisplay();
    settings.PostPendingChanges();
    const StoredRow stored = Stored("scale_display", "Scale1");
    EXPECT_EQ(stored.at("pixel_color_on"), "65280");
    EXPECT_EQ(stored.at("pixel_color_motion"), "16777215");
    EXPECT_EQ(stored.at("caption_format"), "000000");
    EXPECT_EQ(stored.at("scale_type"), "1");
}

}  // namespace
}  // namespace kestrelon
