/*
 * Checks how the scale settings module sets up and finds its SQLite file: the tables, columns and
 * column defaults it creates, the choice lists it fills, how it handles older or broken schemas,
 * and which folder the file is taken from. Most tests let a TDMScaleSettings start, often ending
 * it at once so the file exists, then inspect the file through a separate connection from
 * OpenDatabase. Some tests prepare an older file or a broken schema script first, because the
 * module acts on what it finds when it opens. Log output and dialogs are captured so messages can
 * be counted.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <optional>

#include <QLoggingCategory>

#include "ScaleSettingsTestSupport.h"
#include "platform/core/DialogService.h"
#include "platform/core/Exception.h"
#include "scale/settings/DMScaleSettingsAP.h"
#include "support/TestSupport.h"

namespace kestrelon {
namespace {

using test::AppDocumentsFolder;
using test::OpenDatabase;
using test::Rows;
using test::ScaleDatabasePath;
using test::ScaleTables;
using test::TestHome;

// Empty fixture so these tests share the ScaleSettingsTest setup under their own suite name.
class ScaleSettingsDatabase : public test::ScaleSettingsTest {};

// "id:description" of every row of a choice list, in list order.
QStringList ChoiceRows(platform::DataSet& list) {
    // Records are numbered from 1. Column 0 is read as the id and column 1 as the description,
    // each turned to text with fieldvalue::ToString.
    QStringList rows;
    for (int recNo = 1; recNo <= list.RecordCount(); ++recNo) {
        rows << platform::fieldvalue::ToString(list.RecordValue(recNo, 0)) + ":" +
                    platform::fieldvalue::ToString(list.RecordValue(recNo, 1));
    }
    return rows;
}

// Column names per table in declaration (cid) order; only scale_condition has row_id, placed
// before name.
const std::map<QString, QStringList> ExpectedColumns{
    {"scale_general",
     {"name", "type", "description", "measurement_system", "increment_size", "certification_date", "certification_id",
      "certified_by", "inspection_date", "inspection_id", "inspected_by"}},
    {"scale_display",
     {"name", "caption_format", "background_color", "pixel_color_on", "pixel_color_off", "pixel_color_error",
      "pixel_color_motion", "height", "width", "scale_type", "style_name", "display_mode", "background_visible",
      "rotation_angle"}},
    {"scale_port",
     {"name", "device_layer", "port_name", "ip_address", "tcp_port", "mode", "baud_rate", "parity", "data_bits",
      "stop_bits", "time_out", "delay_after_port_close"}},
    {"scale_remote_display_port",
     {"name", "device_layer", "port_name", "ip_address", "tcp_port", "mode", "baud_rate", "parity", "data_bits",
      "stop_bits", "time_out", "delay_after_port_close", "send_raw_string"}},
    {"scale_data_packet", {"name", "start_condition", "start_string", "end_condition", "end_string", "length"}},
    {"scale_condition", {"row_id", "name", "description", "msg", "condition_str", "pos", "enabled", "severity"}},
    {"scale_server", {"name", "port", "update_interval"}},
    {"scale_udp_client", {"name", "ip_address", "port", "enabled", "format", "format_string"}},
    {"scale_display_scale_animation", {"name", "transition_effect", "transition_effect_mode", "interval", "enabled"}},
    {"scale_display_scale_caption",
     {"name", "pos_factor_x", "pos_factor_y", "font_color", "font_name", "font_size", "font_style", "rotation_angle",
      "use_own_font", "visible"}},
    {"scale_display_scale_layout",
     {"name", "pos_factor_x", "pos_factor_y", "pos_type", "pos_x", "pos_y", "height", "height_factor", "stretch",
      "width", "width_factor"}},
};

TEST_F(ScaleSettingsDatabase, FirstStartCreatesTheFileWithTheElevenTablesAndNoScale) {
    {
        TDMScaleSettings settings;
        EXPECT_TRUE(settings.QueryScaleGeneral.Active());
        EXPECT_TRUE(settings.QueryScaleGeneral.IsEmpty());
        EXPECT_EQ(settings.GetScaleName(), "");
        // The connection's Database parameter points at the path the support code expects, and no
        // file is left in the current folder.
        EXPECT_EQ(settings.FDConnection1.Param("Database"), ScaleDatabasePath());
    }
    ASSERT_TRUE(QFileInfo::exists(ScaleDatabasePath()));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("scale-settings.sqlite")));
    auto db = OpenDatabase();
    for (const QString& table : ScaleTables()) {
        QStringList columns;
        for (const QVariantList& row : Rows(*db, "SELECT name FROM pragma_table_info(:t) ORDER BY cid", {{"t", table}}))
            columns << row[0].toString();
        EXPECT_EQ(columns, ExpectedColumns.at(table)) << table.toStdString();
        // Each table's create script is also written out as <table>_Create.sql under the Schema
        // folder.
        EXPECT_TRUE(
            QFileInfo::exists(AppDocumentsFolder() + "/SQLite/scale-settings.sqlite/Schema/" + table + "_Create.sql"));
    }
}

// The values a row gets from the table itself when only its name is written, by storage class.
TEST_F(ScaleSettingsDatabase, RowsWrittenWithOnlyANameTakeTheDefaultsOfNewScales) {
    { TDMScaleSettings settings; }
    // Starting the module once creates the empty tables. The test then inserts a row with only a
    // name and reads each column back through this connection.
    auto db = OpenDatabase();
    // Each entry lists the columns in ExpectedColumns order as storage class and value, with X for
    // the name. Reals print with one decimal and NULL leaves nothing after the colon, so
    // increment_size 10 reads real:10.0 and certification_date reads null:. These defaults leave
    // description and the caption font empty, which AddScale fills itself.
    const std::map<QString, QString> expected{
        {"scale_general", "X|integer:15|text:|integer:0|real:10.0|null:|null:|null:|null:|null:|null:"},
        {"scale_display",
         "X|text:000000|integer:0|integer:65280|integer:13056|integer:255|integer:16777215|integer:38|integer:150|"
         "integer:1|text:Classic|integer:1|integer:1|integer:2"},
        {"scale_port",
         "X|integer:0|text:Not connected|text:|text:|integer:0|integer:9600|integer:0|integer:8|integer:1|"
         "integer:5000|integer:0"},
        {"scale_remote_display_port",
         "X|integer:0|text:Not connected|text:|text:|integer:0|integer:9600|integer:0|integer:8|integer:1|"
         "integer:5000|integer:0|integer:1"},
        {"scale_data_packet", "X|integer:1|text:^B|integer:1|text:^J|integer:0"},
        {"scale_condition", "integer:1|X|text:|text:|text:|integer:0|integer:1|integer:0"},
        {"scale_server", "X|integer:0|integer:1000"},
        {"scale_udp_client", "X|text:0.0.0.0|integer:0|integer:0|integer:0|text:"},
        {"scale_display_scale_animation", "X|integer:1|integer:0|integer:700|integer:1"},
        {"scale_display_scale_caption",
         "X|real:0.5|real:0.5|integer:0|text:|integer:10|integer:0|real:0.0|integer:0|integer:1"},
        {"scale_display_scale_layout",
         "X|real:0.5|real:0.5|integer:0|integer:0|integer:0|integer:0|real:1.0|integer:0|integer:1|real:1.0"},
    };
    for (const QString& table : ScaleTables()) {
        // The SELECTs below have no WHERE clause and rely on this being the table's only row.
        db->ExecSQL("INSERT INTO " + table + " (name) VALUES ('X')");
        QStringList parts;
        for (const QString& column : ExpectedColumns.at(table)) {
            if (column == "name") {
                parts << "X";
                continue;
            }
            // typeof gives the storage class, CASE formats reals with one decimal, and COALESCE
            // turns a NULL into an empty string so NULL columns still yield null:.
            const QString sql = QString(
                                    "SELECT typeof(%1) || ':' || COALESCE(CASE typeof(%1) WHEN 'real' THEN "
                                    "printf('%.1f', %1) ELSE %1 END, '') FROM %2")
                                    .arg(column, table);
            parts << db->ExecSQLScalar(sql).toString();
        }
        EXPECT_EQ(parts.join('|'), expected.at(table)) << table.toStdString();
    }
}

TEST_F(ScaleSettingsDatabase, ScaleNamesAreUniqueAndConditionRowsGetTheirIdFromTheDatabase) {
    { TDMScaleSettings settings; }
    auto db = OpenDatabase();
    db->ExecSQL("INSERT INTO scale_general (name) VALUES ('Scale1')");
    // name is unique in scale_general, so a second Scale1 is rejected with a platform::Exception.
    EXPECT_THROW(db->ExecSQL("INSERT INTO scale_general (name) VALUES ('Scale1')"), platform::Exception);
    // Condition rows may share a scale name, and the two rows inserted without row_id still get
    // two distinct ids.
    db->ExecSQL("INSERT INTO scale_condition (name) VALUES ('Scale1'), ('Scale1')");
    EXPECT_EQ(db->ExecSQLScalar("SELECT COUNT(DISTINCT row_id) FROM scale_condition").toInt(), 2);
}

TEST_F(ScaleSettingsDatabase, ScalesStandInTextOrderAndTheFirstIsCurrentWithItsDetailRows) {
    { TDMScaleSettings settings; }
    auto db = OpenDatabase();
    // Scale10 sorts before Scale2 as text, so it becomes the first and current scale even though
    // it was inserted second.
    db->ExecSQL("INSERT INTO scale_general (name) VALUES ('Scale2'), ('Scale10')");
    db->ExecSQL("INSERT INTO scale_display (name, style_name) VALUES ('Scale2', 'Two'), ('Scale10', 'Ten')");
    db->ExecSQL("INSERT INTO scale_port (name) VALUES ('Scale2')");

    TDMScaleSettings settings;
    EXPECT_EQ(settings.GetScaleName(), "Scale10");
    // Detail queries hold only the current scale's rows: Scale10's display row, and no port row,
    // since only Scale2 has one.
    EXPECT_EQ(settings.QueryScaleDisplay.RecordCount(), 1);
    EXPECT_EQ(settings.GetStyleName(), "Ten");
    EXPECT_TRUE(settings.QueryScalePort.IsEmpty());
    // Moving the master record reloads the details for Scale2.
    settings.QueryScaleGeneral.Next();
    EXPECT_EQ(settings.GetScaleName(), "Scale2");
    EXPECT_EQ(settings.GetStyleName(), "Two");
    EXPECT_EQ(settings.QueryScalePort.RecordCount(), 1);
}

TEST_F(ScaleSettingsDatabase, ChoiceListsHoldTheirRowsInOrder) {
    TDMScaleSettings settings;
    // Holds a reference to the module's list so the check reads its live rows.
    struct Case {
        platform::MemTable& list;
        QStringList rows;
    };
    const Case cases[] = {
        {settings.FDMemTableMeasurementSystem, {"0:Metric", "1:Imperial (US)"}},
        {settings.FDMemTableScaleType,
         {"0:AD-432x", "1:Analogic", "2:Astec", "3:Cardinal", "4:Condec", "5:Varnel-7", "6:Custom", "7:GSE", "8:IQplus",
          "9:Mettler-Toledo", "10:Weigh-tronix", "11:Western (DF1000)", "12:Western (DF2000)",
          "13:Western (DF2500 Mode 6)", "14:IQplus (Command)", "15:User Defined"}},
        {settings.FDMemTableScaleConditionSeverity, {"0:Information", "1:Warning", "2:Error", "3:Command"}},
        {settings.FDMemTablePortParity, {"0:None", "1:Odd", "2:Even", "3:Mark", "4:Space"}},
        {settings.FDMemTablePortDataBits, {"4:4", "5:5", "6:6", "7:7", "8:8"}},
        {settings.FDMemTablePortStopBits, {"0:1.5", "1:1", "2:2"}},
        {settings.FDMemTablePortBaudRate,
         {"110:110", "300:300", "600:600", "1200:1200", "2400:2400", "4800:4800", "9600:9600", "14400:14400",
          "19200:19200", "38400:38400", "57600:57600", "115200:115200", "128000:128000", "256000:256000"}},
        {settings.FDMemTableDisplayMode,
         {"0:14 Segment", "1:7 Segment", "2:5x8 Matrix (Dots)", "3:5x8 Matrix (Squares)", "4:8x14 Matrix (Dots)",
          "5:8x14 Matrix (Squares)"}},
        {settings.FDMemTableDeviceLayer, {"0:Serial", "1:TCP", "2:UDP"}},
        {settings.FDMemTableGaugeScaleType,
         {"0:Circular", "1:Digital", "2:Linear", "3:Circular 1/2", "4:Circular 1/4 Left", "5:Circular 1/4 Right",
          "6:Circular 3/4", "7:Circular Wide"}},
        {settings.FDMemTableTransitionEffect,
         {"0:Linear", "1:Accelerate/Decelerate", "2:Cubic", "3:Tanh", "4:Back", "5:Bounce", "6:Circle", "7:Elastic",
          "8:Exponential", "9:Sine", "10:Quadratic", "11:Quartic"}},
        {settings.FDMemTableTransitionEffectMode, {"0:In", "1:Out", "2:In/Out"}},
        {settings.FDMemTableRotationAngle, {"0:0", "1:Plus 90", "2:Minus 90", "3:180"}},
        {settings.FDMemTablePositionType, {"0:Factor", "1:Pixels"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ChoiceRows(c.list), c.rows) << c.list.objectName().toStdString();

    // The ID field types differ between lists: text for measurement system, integer for scale
    // type.
    EXPECT_EQ(settings.FDMemTableMeasurementSystem.FieldByName("ID").DataType(), platform::FieldType::String);
    EXPECT_EQ(settings.FDMemTableScaleType.FieldByName("ID").DataType(), platform::FieldType::Integer);
    // The scale type list is left on its first record after filling.
    EXPECT_EQ(settings.FDMemTableScaleType.RecNo(), 1);
    // The data source found by object name must be bound to the gauge scale type list.
    EXPECT_EQ(settings.findChild<platform::DataSource*>("DataSourceGaugeScaleType")->GetDataSet(),
              &settings.FDMemTableGaugeScaleType);
}

TEST_F(ScaleSettingsDatabase, DatabaseWithoutDeviceLayerOffersOnlySerialAndReadsAsSerial) {
    // The folder is made first so OpenDatabase can create a file with an old scale_port lacking
    // device_layer and a scale_general holding one scale, before the module ever runs.
    QDir().mkpath(AppDocumentsFolder());
    {
        auto db = OpenDatabase();
        db->ExecSQL(
            "CREATE TABLE scale_port (name TEXT, port_name TEXT, baud_rate INTEGER, parity INTEGER, data_bits INTEGER, "
            "stop_bits INTEGER, time_out INTEGER, delay_after_port_close INTEGER)");
        db->ExecSQL(
            "CREATE TABLE scale_general (name TEXT UNIQUE, type INTEGER, description TEXT, measurement_system "
            "INTEGER, increment_size REAL, certification_date DATE, certification_id TEXT, certified_by TEXT, "
            "inspection_date DATE, inspection_id TEXT, inspected_by TEXT)");
        db->ExecSQL("INSERT INTO scale_general (name) VALUES ('Old')");
        db->ExecSQL("INSERT INTO scale_port (name, port_name) VALUES ('Old', 'COM2')");
    }
    // Without device_layer, the device layer list offers only Serial and the port reads as layer
    // 0, while existing values such as port_name COM2 are kept.
    TDMScaleSettings settings;
    EXPECT_EQ(ChoiceRows(settings.FDMemTableDeviceLayer), QStringList{"0:Serial"});
    EXPECT_EQ(settings.GetScaleName(), "Old");
    EXPECT_EQ(settings.GetDeviceLayer(), 0);
    EXPECT_EQ(settings.QueryScalePort.FieldByName("port_name").AsString(), "COM2");
}

// Kept in a function-local static because qInstallMessageHandler takes a plain function pointer,
// so the handler lambda cannot capture and reaches the list this way.
QStringList& CapturedLog() {
    static QStringList lines;
    return lines;
}

// An older version made scale_display without the gauge kind and rotation; opening adds both with the
// defaults of the current script, says so in the log, and the rows read as gauges of the default kind.
TEST_F(ScaleSettingsDatabase, OlderDisplayTableGetsItsMissingColumnsWithTheirDefaultsAndALogLine) {
    QDir().mkpath(AppDocumentsFolder());
    {
        auto db = OpenDatabase();
        // The old display table lacks scale_type and rotation_angle. Its one row has width 210, so
        // the test can see that existing values survive the added columns.
        db->ExecSQL(
            "CREATE TABLE IF NOT EXISTS scale_display (name TEXT NOT NULL, caption_format TEXT DEFAULT '000000', "
            "background_color INTEGER DEFAULT 0, pixel_color_on INTEGER DEFAULT 65280, pixel_color_off INTEGER "
            "DEFAULT 13056, pixel_color_error INTEGER DEFAULT 255, pixel_color_motion INTEGER DEFAULT 16777215, "
            "height INTEGER DEFAULT 38, width INTEGER DEFAULT 150, style_name TEXT DEFAULT 'Classic', display_mode "
            "INTEGER DEFAULT 1, background_visible INTEGER DEFAULT 1)");
        db->ExecSQL(
            "CREATE TABLE scale_general (name TEXT UNIQUE, type INTEGER, description TEXT, measurement_system "
            "INTEGER, increment_size REAL, certification_date DATE, certification_id TEXT, certified_by TEXT, "
            "inspection_date DATE, inspection_id TEXT, inspected_by TEXT)");
        db->ExecSQL("INSERT INTO scale_general (name) VALUES ('Old')");
        db->ExecSQL("INSERT INTO scale_display (name, width) VALUES ('Old', 210)");
    }
    CapturedLog().clear();
    // Turns on info messages of the module's log category and routes every message into
    // CapturedLog while the module opens.
    QLoggingCategory::setFilterRules("kestrelon.scale.settings.info=true");
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { CapturedLog() << text; });
    // Held in an optional so construction can sit inside EXPECT_NO_THROW and the module can still
    // be used afterwards.
    std::optional<TDMScaleSettings> settings;
    EXPECT_NO_THROW(settings.emplace());
    // The handler and filter rules are restored before any assertion, so later output goes to the
    // normal log.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules({});
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->GetScaleName(), "Old");
    EXPECT_EQ(settings->QueryScaleDisplay.FieldByName("width").AsInteger(), 210);
    EXPECT_EQ(settings->QueryScaleDisplay.FieldByName("scale_type").AsInteger(), 1);
    EXPECT_EQ(settings->QueryScaleDisplay.FieldByName("rotation_angle").AsInteger(), 2);
    // Each added column must appear in exactly one captured line naming table.column.
    for (const char* column : {"scale_type", "rotation_angle"}) {
        EXPECT_TRUE(CapturedLog().filter("scale_display." + QString(column)).size() == 1)
            << column << " not logged in:\n"
            << CapturedLog().join('\n').toStdString();
    }
    // Ending the module first lets the fixture connection read the changed table: the old row now
    // has scale_type 1 and rotation_angle 2.
    settings.reset();
    auto db = OpenDatabase();
    EXPECT_EQ(Rows(*db, "SELECT scale_type, rotation_angle FROM scale_display"), (std::vector<QVariantList>{{1, 2}}));
    // A second opening finds both columns present and must log nothing about scale_display.
    CapturedLog().clear();
    { TDMScaleSettings again; }
    EXPECT_TRUE(CapturedLog().filter("scale_display").isEmpty()) << "added once";
}

// Two modules on the same file: writes by one are seen by the other only after it reads again.
TEST_F(ScaleSettingsDatabase, TwoModulesShareTheFileAndSeeEachOthersWritesAfterARead) {
    TDMScaleSettings first;
    TDMScaleSettings second;
    first.AddScale();
    ASSERT_EQ(first.GetScaleName(), "Scale1");
    EXPECT_TRUE(second.QueryScaleGeneral.IsEmpty());
    // Refreshing the scale list shows Scale1, but its display details stay empty until the list is
    // closed and opened again.
    second.QueryScaleGeneral.Refresh();
    EXPECT_EQ(second.GetScaleName(), "Scale1");
    EXPECT_TRUE(second.QueryScaleDisplay.IsEmpty());
    second.QueryScaleGeneral.Close();
    second.QueryScaleGeneral.Open();
    ASSERT_EQ(second.QueryScaleDisplay.RecordCount(), 1);

    // An edit in progress in one module holds no lock on the file: the other one writes meanwhile.
    first.QueryScaleDisplay.Edit();
    // first holds an unposted edit, and second still posts its colour without waiting.
    first.QueryScaleDisplay.FieldByName("style_name").SetAsString("Unposted");
    second.QueryScaleDisplay.Edit();
    second.QueryScaleDisplay.FieldByName("background_color").SetAsInteger(0x123456);
    second.QueryScaleDisplay.Post();
    EXPECT_FALSE(second.QueryScaleDisplay.UpdatesPending());
    // Cancelling first's edit shows its own loaded value 0 until a Refresh picks up second's
    // 0x123456.
    first.QueryScaleDisplay.Cancel();
    EXPECT_EQ(first.GetBackgroundColor(), 0);
    first.QueryScaleDisplay.Refresh();
    EXPECT_EQ(first.GetBackgroundColor(), 0x123456);

    // first's list is closed while second adds a scale, and reopening it shows both scales.
    first.QueryScaleGeneral.Close();
    second.AddScale();
    first.QueryScaleGeneral.Open();
    EXPECT_EQ(first.QueryScaleGeneral.RecordCount(), 2);
}

TEST_F(ScaleSettingsDatabase, DatabaseIsTakenFromTheSwitchFolderOnlyWhenTheFileIsThere) {
    // ScaleSettingsDatabaseFolder returns the given folder only if scale-settings.sqlite exists
    // there, otherwise the documents folder. An empty argument also gives the documents folder
    // when the current folder has no such file.
    const QString withFile = TestHome() + "/with-file";
    const QString withoutFile = TestHome() + "/without-file";
    QDir().mkpath(withFile);
    QDir().mkpath(withoutFile);
    // The QFile temporary creates an empty file and is closed when the statement ends.
    QFile(withFile + "/scale-settings.sqlite").open(QIODevice::WriteOnly);
    EXPECT_EQ(ScaleSettingsDatabaseFolder(withFile), withFile);
    EXPECT_EQ(ScaleSettingsDatabaseFolder(withoutFile), AppDocumentsFolder());
    EXPECT_EQ(ScaleSettingsDatabaseFolder(""), AppDocumentsFolder());
}

TEST_F(ScaleSettingsDatabase, FileInTheCurrentFolderIsUsedWithoutASwitch) {
    // With scale-settings.sqlite in the current folder and no folder given, the function returns
    // an empty folder, meaning the current one.
    QFile(QDir::current().filePath("scale-settings.sqlite")).open(QIODevice::WriteOnly);
    EXPECT_EQ(ScaleSettingsDatabaseFolder(""), "");
    {
        TDMScaleSettings settings;
        settings.AddScale();
    }
    // The data goes to the current folder's file and nothing appears at the default path, yet the
    // schema scripts are still written under the documents folder.
    EXPECT_FALSE(QFileInfo::exists(ScaleDatabasePath()));
    auto db = OpenDatabase(QDir::current().filePath("scale-settings.sqlite"));
    EXPECT_EQ(db->ExecSQLScalar("SELECT name FROM scale_general").toString(), "Scale1");
    EXPECT_TRUE(
        QFileInfo::exists(AppDocumentsFolder() + "/SQLite/scale-settings.sqlite/Schema/scale_general_Create.sql"));
}

// A table that its script cannot make leaves the module working on an empty table of this connection alone: the
// weighing screen is made, the file gets no such table, and one message names the script and why.
TEST_F(ScaleSettingsDatabase, TableWhoseScriptFailsIsToldOnceAndTheModuleWorksWithoutIt) {
    // The script is written before the module starts and is cut off after the first column, so
    // SQLite cannot run it.
    const QString schema = AppDocumentsFolder() + "/SQLite/scale-settings.sqlite/Schema";
    QDir().mkpath(schema);
    const QString scriptPath = schema + "/scale_server_Create.sql";
    QFile script(scriptPath);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("CREATE TABLE scale_server (name TEXT,");
    script.close();
    // Records dialogs from both modules together, so the count below covers the whole block.
    const platform::ScopedDialogAnswerer answerer;
    {
        TDMScaleSettings settings;
        // The table's query is still active with no rows, and a second module opens the same way.
        EXPECT_TRUE(settings.QueryScaleServer.Active());
        EXPECT_EQ(settings.QueryScaleServer.RecordCount(), 0);
        TDMScaleSettings second;
        EXPECT_TRUE(second.QueryScaleServer.Active());
        // Processes pending events while both modules exist, so a message delivered through the
        // event loop is recorded before the count.
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(answerer.Dialogs().size(), 1u);
    const QString text = answerer.Dialogs()[0].Text;
    // The single message quotes the table name, gives the script path and carries SQLite's error,
    // whose wording may be either syntax error or incomplete input.
    EXPECT_TRUE(text.contains("\"scale_server\"")) << text.toStdString();
    EXPECT_TRUE(text.contains(scriptPath)) << text.toStdString();
    EXPECT_TRUE(text.contains("syntax error") || text.contains("incomplete input")) << text.toStdString();
    // The file itself must not contain a scale_server table.
    EXPECT_FALSE(OpenDatabase(ScaleDatabasePath())
                     ->ExecSQLScalar("SELECT count(*) FROM sqlite_master WHERE name = 'scale_server'")
                     .toBool());
}

}  // namespace
}  // namespace kestrelon
