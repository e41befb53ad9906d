/*
 * Keeps a scale's settings in an SQLite database and gives the pages the data sets, lookup lists
 * and defaults they edit. The constructor names and hooks up eleven cached-update queries, points
 * the connection at the database, and in one transaction creates the scale_ tables, adds display
 * columns that older databases lack and removes orphaned detail rows. It then fills the lookup
 * lists and opens QueryScaleGeneral, which opens the ten others; all but QueryScaleCondition
 * follow the current scale as master-detail. Every post or delete is applied at once, and refusals
 * are gathered into one dialog per outermost FailureReport. The current scale's condition and
 * command texts are cached in members whenever the condition filter is rebuilt.
 */
#include "scale/settings/DMScaleSettingsAP.h"

#include <sqlite3.h>
#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QPalette>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

#include "platform/core/BoundedFile.h"
#include "platform/core/DialogService.h"
#include "platform/core/ErrorText.h"
#include "platform/core/Exception.h"
#include "platform/core/Paths.h"
#include "platform/core/WaitCursor.h"
#include "platform/data/Query.h"
#include "platform/widgets/SkinElements.h"
#include "scale/settings/Logging.h"
#include "scale/settings/Packethelpers.h"
#include "scale/settings/PortHelpers.h"
#include "scale/settings/ScaleSettingsRows.h"
#include "schema/SchemaNames.h"
#include "services/AlertWindowHelpers.h"
#include "services/FDHelpers.h"
#include "services/FvDMFolderUtils.h"
#include "services/SchemaScripts.h"
#include "services/WinHelpers.h"

namespace kestrelon {

using platform::DataSet;
using platform::DataSetState;
using platform::ErrorText;
using platform::FieldType;

namespace {

// Text of the port lookup row with ID 0 and the port_name that a new port row takes, so a new row
// matches the list's first entry.
const QString NotConnected = QStringLiteral("Not connected");
// Shown by AddScale before it inserts anything, and thrown by the insert hook when
// FindFreeScaleName finds no free name by the time the row is built.
const QString NoFreeScaleName = QStringLiteral(
    "No scale can be added: the names Scale1 to Scale255 and Scale are all in use. Delete a scale first.");
// FindFreeScaleName tries Scale1 to Scale255 in order and then the bare "Scale", so at most 256
// names can be generated.
constexpr int MaxNumberedScales = 255;

// One row of a lookup list: ID is the value stored in the settings tables, Description is the text
// shown. FillChoiceList writes the ID as decimal text.
struct ChoiceRow {
    int ID;
    const char* Description;
};

// Each list is filled in vector order, and that order is the order shown. IDs come from the schema
// constants, so a stored value always finds its row.
const std::vector<ChoiceRow> ConditionSeverityRows{{schema::ConditionSeverity::Information, "Information"},
                                                   {schema::ConditionSeverity::Warning, "Warning"},
                                                   {schema::ConditionSeverity::Error, "Error"},
                                                   {schema::ConditionSeverity::Command, "Command"}};
const std::vector<ChoiceRow> ParityRows{{schema::Parity::None, "None"},
                                        {schema::Parity::Odd, "Odd"},
                                        {schema::Parity::Even, "Even"},
                                        {schema::Parity::Mark, "Mark"},
                                        {schema::Parity::Space, "Space"}};
// Here the ID is the data-bit count itself, so the stored value and the shown text agree.
const std::vector<ChoiceRow> DataBitsRows{{4, "4"}, {5, "5"}, {6, "6"}, {7, "7"}, {8, "8"}};
// The order here, 1.5 before 1, is only the display order; the stored values are the schema IDs.
const std::vector<ChoiceRow> StopBitsRows{
    {schema::StopBits::OneAndHalf, "1.5"}, {schema::StopBits::One, "1"}, {schema::StopBits::Two, "2"}};
// Not a ChoiceRow list: FillChoiceLists writes each rate both as ID and as description.
const std::vector<int> BaudRates{110,   300,   600,   1200,  2400,   4800,   9600,
                                 14400, 19200, 38400, 57600, 115200, 128000, 256000};
const std::vector<ChoiceRow> DisplayModeRows{{schema::DisplayMode::Segment14, "14 Segment"},
                                             {schema::DisplayMode::Segment7, "7 Segment"},
                                             {schema::DisplayMode::Matrix5x8Dots, "5x8 Matrix (Dots)"},
                                             {schema::DisplayMode::Matrix5x8Squares, "5x8 Matrix (Squares)"},
                                             {schema::DisplayMode::Matrix8x14Dots, "8x14 Matrix (Dots)"},
                                             {schema::DisplayMode::Matrix8x14Squares, "8x14 Matrix (Squares)"}};
const std::vector<ChoiceRow> GaugeScaleTypeRows{{schema::GaugeKind::Circular, "Circular"},
                                                {schema::GaugeKind::Digital, "Digital"},
                                                {schema::GaugeKind::Linear, "Linear"},
                                                {schema::GaugeKind::CircularHalf, "Circular 1/2"},
                                                {schema::GaugeKind::CircularQuarterLeft, "Circular 1/4 Left"},
                                                {schema::GaugeKind::CircularQuarterRight, "Circular 1/4 Right"},
                                                {schema::GaugeKind::CircularThreeQuarter, "Circular 3/4"},
                                                {schema::GaugeKind::CircularWide, "Circular Wide"}};
// Plain IDs 0 to 11. A new animation row stores 1, so it shows as "Accelerate/Decelerate".
const std::vector<ChoiceRow> TransitionEffectRows{{0, "Linear"},      {1, "Accelerate/Decelerate"},
                                                  {2, "Cubic"},       {3, "Tanh"},
                                                  {4, "Back"},        {5, "Bounce"},
                                                  {6, "Circle"},      {7, "Elastic"},
                                                  {8, "Exponential"}, {9, "Sine"},
                                                  {10, "Quadratic"},  {11, "Quartic"}};
const std::vector<ChoiceRow> TransitionEffectModeRows{{schema::TransitionEffectMode::In, "In"},
                                                      {schema::TransitionEffectMode::Out, "Out"},
                                                      {schema::TransitionEffectMode::InOut, "In/Out"}};
const std::vector<ChoiceRow> RotationAngleRows{{schema::RotationAngle::Angle0, "0"},
                                               {schema::RotationAngle::Plus90, "Plus 90"},
                                               {schema::RotationAngle::Minus90, "Minus 90"},
                                               {schema::RotationAngle::Angle180, "180"}};
const std::vector<ChoiceRow> PositionTypeRows{{schema::PositionType::Factor, "Factor"},
                                              {schema::PositionType::Pixels, "Pixels"}};

// Port settings and framing of one indicator type; start and end strings in stored notation.
struct IndicatorPreset {
    // Written straight into scale_port.baud_rate.
    int BaudRate;
    // An ID of ParityRows. SetPortParity looks it up in the parity list and throws when the list
    // has no such ID.
    int Parity;
    int DataBits;
    // Stored as it stands in scale_port.stop_bits, so it must be one of the schema StopBits IDs.
    int StopBits;
    // In the stored notation. ApplyIndicatorDefaults decodes it with CtrlStrToStr, and
    // SetStartString encodes it again before storing.
    const char* StartString;
    const char* EndString;
    // The start and end conditions are written only when one of them differs from 1, which both
    // are set to first.
    int StartCondition;
    int EndCondition;
};

// By indicator type ID 0 to 11; the last row serves every other ID.
constexpr std::array<IndicatorPreset, 13> IndicatorPresets{{
    {2400, 1, 7, 1, "^B", "^J", 1, 1},   // AD-432x
    {9600, 2, 7, 2, "^B", "^J", 1, 1},   // Analogic
    {9600, 0, 8, 1, "^B", "^J", 1, 1},   // Astec
    {1200, 4, 7, 2, "^M", "^C", 1, 1},   // Cardinal
    {9600, 2, 7, 1, "^B", "^J", 1, 1},   // Condec
    {2400, 0, 7, 2, "^B", "^J", 1, 1},   // Varnel-7
    {9600, 0, 8, 1, "^B", "^J", 1, 1},   // Custom
    {9600, 0, 8, 1, "^B", "^J", 1, 1},   // GSE
    {9600, 0, 8, 1, "^B", "^J", 1, 1},   // IQplus
    {9600, 1, 7, 1, "^B", "^M", 5, 10},  // Mettler-Toledo
    {9600, 0, 8, 1, "G", "^J", 1, 1},    // Weigh-tronix
    {9600, 0, 8, 1, "^B", "^J", 1, 1},   // Western (DF1000)
    {9600, 0, 8, 1, "^B", "^J", 1, 1},   // every other type
}};

// Types 0 to 11 are listed: size 13 minus 1 gives 12 as the bound. So type 9 takes row 9, while
// 12, 40 or -1 all take row 12, the shared last row.
const IndicatorPreset& PresetFor(int scaleTypeId) {
    const bool listed = scaleTypeId >= 0 && scaleTypeId < static_cast<int>(IndicatorPresets.size()) - 1;
    return IndicatorPresets[listed ? static_cast<size_t>(scaleTypeId) : IndicatorPresets.size() - 1];
}

// What a new display row holds; a display value that cannot be read gives the same.
const TDisplayRow& NewDisplayRow() {
    // Built once on first use and never changed. SetDisplayDefaults writes its values, and each
    // display getter's value_or falls back to them.
    static const TDisplayRow row;
    return row;
}

// Names a data set in failure messages. A query with an update table gives that table; any other
// data set gives its object name, such as "QueryScaleGeneral".
QString TableOf(const DataSet& dataSet) {
    if (const auto* query = qobject_cast<const platform::Query*>(&dataSet)) {
        const QString table = query->UpdateTableName();
        if (!table.isEmpty()) return table;
    }
    return dataSet.objectName();
}

// Only A to Z are lowered, so keyword matching in CacheMember ignores case for ASCII alone:
// "Gross" and "GROSS" both become "gross", while other letters keep their case.
QString AsciiLower(const QString& text) {
    QString lower = text;
    for (QChar& c : lower) {
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return lower;
}

// 0 metric, 1 imperial: the system services module's answer, taken from the locale directly rather than
// through a module made for the question, whose construction and destruction read and rewrite system.ini.
int DefaultMeasurementSystem() {
    // A new scale's measurement_system, its increment size (10 or 20) and DefaultUnits all follow
    // this one answer.
    return IsUSMeasurementSystem() ? schema::MeasurementSystem::ImperialUS : schema::MeasurementSystem::Metric;
}

// Used only when the current scale has no units condition, in QueryScaleGeneralAfterScroll.
QString DefaultUnits() {
    return DefaultMeasurementSystem() == schema::MeasurementSystem::ImperialUS ? QStringLiteral("lb")
                                                                               : QStringLiteral("kg");
}

// Definitions are cleared first, so that calling it again does not add the fields twice.
void DefineChoiceList(platform::MemTable& table, FieldType idType) {
    table.ClearFieldDefs();
    table.AddFieldDef("ID", idType);
    table.AddFieldDef("Description", FieldType::String, 50);
}

// Opens the table and appends the rows in vector order, each ID written as decimal text.
void FillChoiceList(platform::MemTable& table, const std::vector<ChoiceRow>& rows) {
    table.Open();
    for (const ChoiceRow& row : rows) AppendLookupRow(table, QString::number(row.ID), row.Description);
}

// The eleven queries in table order, with their object names and SQL texts.
struct QueryDesign {
    // A member pointer, so one static table serves every module instance. Queries() and
    // SetUpComponents both resolve it against this.
    platform::Query TDMScaleSettings::*query;
    const char* name;
    const char* sql;
};

// The order here is the order Queries() returns and the index into readVersions_.
// QueryScaleGeneral must stay first, because ReReadQueries re-reads it as index 0.
constexpr QueryDesign kQueryDesigns[] = {
    {&TDMScaleSettings::QueryScaleGeneral, "QueryScaleGeneral",
     "SELECT name, type, description, measurement_system, increment_size, certification_date, certification_id, "
     "certified_by, inspection_date, inspection_id, inspected_by FROM scale_general ORDER BY name"},
    {&TDMScaleSettings::QueryScaleDisplay, "QueryScaleDisplay",
     "SELECT name, caption_format, background_color, pixel_color_on, pixel_color_off, pixel_color_error, "
     "pixel_color_motion, height, width, scale_type, style_name, display_mode, background_visible, "
     "rotation_angle FROM scale_display ORDER BY name"},
    {&TDMScaleSettings::QueryScalePort, "QueryScalePort", "SELECT * FROM scale_port ORDER BY name"},
    {&TDMScaleSettings::QueryScaleDataPacket, "QueryScaleDataPacket",
     "SELECT name, start_condition, start_string, end_condition, end_string, length FROM scale_data_packet "
     "ORDER BY name"},
    // Rows of one scale in the order they were added, so that the last of several with one keyword decides.
    {&TDMScaleSettings::QueryScaleCondition, "QueryScaleCondition",
     "SELECT row_id, name, description, msg, condition_str, pos, enabled, severity FROM scale_condition "
     "ORDER BY name, row_id"},
    {&TDMScaleSettings::QueryScaleServer, "QueryScaleServer",
     "SELECT name, port, update_interval FROM scale_server ORDER BY name"},
    {&TDMScaleSettings::QueryScaleUDPClient, "QueryScaleUDPClient",
     "SELECT name, ip_address, port, enabled, format, format_string FROM scale_udp_client"},
    {&TDMScaleSettings::QueryScaleRemoteDisplayPort, "QueryScaleRemoteDisplayPort",
     "SELECT name, device_layer, port_name, ip_address, tcp_port, mode, baud_rate, parity, data_bits, stop_bits, "
     "time_out, delay_after_port_close, send_raw_string FROM scale_remote_display_port ORDER BY name"},
    {&TDMScaleSettings::QueryScaleDisplayAnimation, "QueryScaleDisplayAnimation",
     "SELECT * FROM scale_display_scale_animation ORDER BY name"},
    {&TDMScaleSettings::QueryScaleDisplayCaption, "QueryScaleDisplayCaption",
     "SELECT * FROM scale_display_scale_caption ORDER BY name"},
    {&TDMScaleSettings::QueryScaleDisplayLayout, "QueryScaleDisplayLayout",
     "SELECT * FROM scale_display_scale_layout ORDER BY name"},
};

}  // namespace

// The switch folder is used only when a settings database already exists there; otherwise the
// application documents folder is used, even when the switch names a folder.
QString ScaleSettingsDatabaseFolder(const QString& settingsFolderSwitch) {
    if (QFileInfo::exists(platform::PathCombine(settingsFolderSwitch, ScaleSettingsDatabaseFileName))) {
        return settingsFolderSwitch;
    }
    // Taken through a folder module like every user of the folder scheme; its construction makes its store folder.
    const TDMFolderUtils folderUtils;
    return TDMFolderUtils::GetAppDocumentsFolder();
}

// One transaction around a multi-table change, so that a crash in between leaves all of it or none. Rolled
// back unless committed; inside an open transaction it adds nothing.
class TDMScaleSettings::Transaction {
public:
    // A database that takes no write (read-only, locked) refuses the transaction; the steps then go on
    // without one, and each refusal stays pending and is shown as the steps report it.
    explicit Transaction(platform::Connection& connection) : connection_(connection) {
        // A zero result means a transaction is already open on the connection. owner_ then stays
        // false, so Commit and Rollback do nothing and the enclosing transaction decides.
        if (sqlite3_get_autocommit(connection_.Handle()) == 0) return;
        try {
            // IMMEDIATE takes SQLite's write lock at the start, so a busy or read-only database
            // fails here rather than partway through the steps.
            connection_.ExecSQL("BEGIN IMMEDIATE");
            owner_ = true;
        } catch (const std::exception& error) {
            qCDebug(lcScaleSettings) << "Going on without a transaction:" << error.what();
        }
    }
    // Leaving scope without Commit, by a return or an exception, undoes every step taken since
    // BEGIN.
    ~Transaction() { Rollback(); }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool Owner() const { return owner_; }
    // owner_ is cleared only after COMMIT succeeds. When COMMIT throws, a later Rollback or the
    // destructor still rolls back.
    void Commit() {
        if (!owner_) return;
        connection_.ExecSQL("COMMIT");
        owner_ = false;
    }
    void Rollback() {
        // owner_ is cleared before ROLLBACK is sent, so a failed rollback is not tried again by
        // the destructor and a second call does nothing.
        if (!std::exchange(owner_, false)) return;
        try {
            connection_.ExecSQL("ROLLBACK");
        } catch (const std::exception& error) {
            qCWarning(lcScaleSettings) << "A rollback failed:" << error.what();
        }
    }

private:
    platform::Connection& connection_;
    bool owner_ = false;
};

// --- Failure report ----------------------------------------------------------------------------------------

TDMScaleSettings::FailureReport::FailureReport(TDMScaleSettings& module) : module_(module) {
    // Reports nest: AddScale holds one, and so do the hooks and ApplyPendingChanges it reaches.
    // Only the outermost one shows the failures.
    ++module_.reportDepth_;
}

TDMScaleSettings::FailureReport::~FailureReport() {
    // Inner reports just step the depth down. The outermost shows every failure gathered below it
    // in one dialog; its errors are logged because a destructor must not throw.
    if (--module_.reportDepth_ > 0) return;
    try {
        module_.ShowFailures();
    } catch (const std::exception& error) {
        qCWarning(lcScaleSettings) << "A save failure could not be shown:" << error.what();
    }
}

// Only collected. Nothing is shown until the outermost FailureReport ends, and EndTransaction
// compares the list's size to tell whether a step failed.
void TDMScaleSettings::AddFailure(const QString& message) {
    failures_ << message;
}

// The list is swapped out before the dialog opens, so failures added while it shows start a new
// list. Duplicates collapse to one line, as when several queries report the same read-only file.
void TDMScaleSettings::ShowFailures() {
    if (failures_.isEmpty()) return;
    QStringList messages;
    messages.swap(failures_);
    messages.removeDuplicates();
    platform::MessageDlg("A change to the scale settings could not be saved:\n\n" + messages.join('\n'),
                         platform::DialogType::Error, platform::DialogButton::OK);
}

// --- Construction and destruction --------------------------------------------------------------------------

TDMScaleSettings::TDMScaleSettings(QObject* owner)
    : QObject(owner),
      FDConnection1(this),
      QueryScaleGeneral(&FDConnection1, this),
      QueryScaleDisplay(&FDConnection1, this),
      QueryScalePort(&FDConnection1, this),
      QueryScaleDataPacket(&FDConnection1, this),
      QueryScaleCondition(&FDConnection1, this),
      QueryScaleServer(&FDConnection1, this),
      QueryScaleUDPClient(&FDConnection1, this),
      QueryScaleRemoteDisplayPort(&FDConnection1, this),
      QueryScaleDisplayAnimation(&FDConnection1, this),
      QueryScaleDisplayCaption(&FDConnection1, this),
      QueryScaleDisplayLayout(&FDConnection1, this),
      DataSourceGeneral(&QueryScaleGeneral, this),
      FDMemTableMeasurementSystem(this),
      FDMemTableScaleType(this),
      FDMemTableScaleConditionSeverity(this),
      FDMemTablePortParity(this),
      FDMemTablePortDataBits(this),
      FDMemTablePortStopBits(this),
      FDMemTablePortBaudRate(this),
      FDMemTableDisplayMode(this),
      FDMemTableDeviceLayer(this),
      FDMemTableGaugeScaleType(this),
      FDMemTableTransitionEffect(this),
      FDMemTableTransitionEffectMode(this),
      FDMemTableRotationAngle(this),
      FDMemTablePositionType(this),
      FDMemTablePortNames(this),
      DataSourceMeasurementSystem(&FDMemTableMeasurementSystem, this),
      DataSourceScaleType(&FDMemTableScaleType, this),
      DataSourceScaleConditionSeverity(&FDMemTableScaleConditionSeverity, this),
      DataSourcePortParity(&FDMemTablePortParity, this),
      DataSourcePortDataBits(&FDMemTablePortDataBits, this),
      DataSourcePortStopBits(&FDMemTablePortStopBits, this),
      DataSourcePortBaudRate(&FDMemTablePortBaudRate, this),
      DataSourceDisplayMode(&FDMemTableDisplayMode, this),
      DataSourceDeviceLayer(&FDMemTableDeviceLayer, this),
      DataSourceGaugeScaleType(&FDMemTableGaugeScaleType, this),
      DataSourceTransitionEffect(&FDMemTableTransitionEffect, this),
      DataSourceTransitionEffectMode(&FDMemTableTransitionEffectMode, this),
      DataSourceRotationAngle(&FDMemTableRotationAngle, this),
      DataSourcePositionType(&FDMemTablePositionType, this),
      DataSourcePortNames(&FDMemTablePortNames, this) {
    // Names, SQL and hooks must be in place before any query opens or the connection is used.
    SetUpComponents();

    const QString folder = ScaleSettingsDatabaseFolder(GetSettingsFolderSwitch());
    FDConnection1.SetParam("Database", platform::PathCombine(folder, ScaleSettingsDatabaseFileName));
    // Table creation, the column upgrade and the orphan clean-up share one transaction, so an
    // interrupted start leaves none or all of them.
    ConnectDatabase(FDConnection1);
    RunInOneTransaction(FDConnection1, [this] {
        for (const schema::TableNames& table : schema::Tables) {
            // Only tables whose name starts with scale_ are created here.
            if (QLatin1String(table.Table).startsWith(QLatin1String("scale_")))
                CreateTableOrStandIn(FDConnection1, table);
        }
        AddMissingDisplayColumns();
        RemoveOrphanedDetailRows();
    });
    // Runs after the tables exist, so the device_layer check in FillChoiceLists sees the created
    // scale_port table.
    FillChoiceLists();
    // Opens QueryScaleGeneral last, which opens the ten other queries through its BeforeOpen hook.
    AfterConstruction();
}

TDMScaleSettings::~TDMScaleSettings() {
    try {
        // A destructor must not throw: a failure to post or close is logged, and the connection is
        // closed even when that step fails.
        BeforeDestruction();
    } catch (const std::exception& error) {
        qCWarning(lcScaleSettings) << "Closing failed:" << error.what();
    }
    try {
        FDConnection1.Close();
    } catch (const std::exception& error) {
        qCWarning(lcScaleSettings) << "The connection did not close:" << error.what();
    }
}

void TDMScaleSettings::SetUpComponents() {
    setObjectName("DMScaleSettings");
    FDConnection1.setObjectName("FDConnection1");
    FDConnection1.SetParam("DriverID", "SQLite");
    FDConnection1.SetParam("LockingMode", "Normal");

    // Each query caches its updates, so Post alone only records the change. The AfterPost and
    // AfterDelete hooks apply it at once, which makes each edit reach the database immediately.
    for (const QueryDesign& design : kQueryDesigns) {
        platform::Query& query = this->*design.query;
        query.setObjectName(QString::fromLatin1(design.name));
        query.SetSQL(QString::fromLatin1(design.sql));
        query.SetCachedUpdates(true);
        query.AfterPost = [this](DataSet& dataSet) { QueryAfterPost(dataSet); };
        query.AfterDelete = [this](DataSet& dataSet) { QueryAfterDelete(dataSet); };
        query.OnReconcileError = [this](DataSet& dataSet, const platform::UpdateError& error) {
            ReconcileError(dataSet, error);
        };
        // Nine queries follow the current scale row by name. QueryScaleCondition holds the rows of
        // every scale and is narrowed by FilterConditions instead.
        if (&query != &QueryScaleGeneral && &query != &QueryScaleCondition) {
            query.SetMasterSource(&DataSourceGeneral);
            query.SetMasterFields(schema::scale_general::name);
        }
    }
    DataSourceGeneral.setObjectName("DataSourceGeneral");

    // Opening QueryScaleGeneral opens the others first, and closing it closes them, so the eleven
    // are always open or closed together.
    QueryScaleGeneral.BeforeOpen = [this](DataSet&) { QueryScaleGeneralBeforeOpen(); };
    QueryScaleGeneral.AfterClose = [this](DataSet&) { QueryScaleGeneralAfterClose(); };
    QueryScaleGeneral.AfterInsert = [this](DataSet&) { QueryScaleGeneralAfterInsert(); };
    QueryScaleGeneral.BeforePost = [this](DataSet&) { QueryScaleGeneralBeforePost(); };
    QueryScaleGeneral.AfterScroll = [this](DataSet&) { QueryScaleGeneralAfterScroll(); };
    QueryScaleDisplay.AfterInsert = [this](DataSet&) { QueryScaleDisplayAfterInsert(); };
    // One hook serves both port tables. It looks up the columns the two tables do not share with
    // FindField.
    QueryScalePort.AfterInsert = [this](DataSet& dataSet) { QueryScalePortAfterInsert(dataSet); };
    QueryScaleRemoteDisplayPort.AfterInsert = [this](DataSet& dataSet) { QueryScalePortAfterInsert(dataSet); };
    QueryScaleDataPacket.AfterInsert = [this](DataSet&) { QueryScaleDataPacketAfterInsert(); };
    QueryScaleCondition.AfterInsert = [this](DataSet&) { QueryScaleConditionAfterInsert(); };
    // The filter callback is where the condition and command cache is filled.
    QueryScaleCondition.OnFilterRecord = [this](DataSet& dataSet) { return QueryScaleConditionFilterRecord(dataSet); };
    QueryScaleServer.AfterInsert = [this](DataSet&) { QueryScaleServerAfterInsert(); };
    QueryScaleUDPClient.AfterInsert = [this](DataSet&) { QueryScaleUDPClientAfterInsert(); };
    QueryScaleDisplayAnimation.AfterInsert = [this](DataSet&) { QueryScaleDisplayAnimationAfterInsert(); };
    QueryScaleDisplayCaption.AfterInsert = [this](DataSet&) { QueryScaleDisplayCaptionAfterInsert(); };
    QueryScaleDisplayLayout.AfterInsert = [this](DataSet&) { QueryScaleDisplayLayoutAfterInsert(); };

    struct ChoiceSetup {
        platform::MemTable& table;
        const char* tableName;
        platform::DataSource& source;
        const char* sourceName;
    };
    const ChoiceSetup choices[] = {
        {FDMemTableMeasurementSystem, "FDMemTableMeasurementSystem", DataSourceMeasurementSystem,
         "DataSourceMeasurementSystem"},
        {FDMemTableScaleType, "FDMemTableScaleType", DataSourceScaleType, "DataSourceScaleType"},
        {FDMemTableScaleConditionSeverity, "FDMemTableScaleConditionSeverity", DataSourceScaleConditionSeverity,
         "DataSourceScaleConditionSeverity"},
        {FDMemTablePortParity, "FDMemTablePortParity", DataSourcePortParity, "DataSourcePortParity"},
        {FDMemTablePortDataBits, "FDMemTablePortDataBits", DataSourcePortDataBits, "DataSourcePortDataBits"},
        {FDMemTablePortStopBits, "FDMemTablePortStopBits", DataSourcePortStopBits, "DataSourcePortStopBits"},
        {FDMemTablePortBaudRate, "FDMemTablePortBaudRate", DataSourcePortBaudRate, "DataSourcePortBaudRate"},
        {FDMemTableDisplayMode, "FDMemTableDisplayMode", DataSourceDisplayMode, "DataSourceDisplayMode"},
        {FDMemTableDeviceLayer, "FDMemTableDeviceLayer", DataSourceDeviceLayer, "DataSourceDeviceLayer"},
        {FDMemTableGaugeScaleType, "FDMemTableGaugeScaleType", DataSourceGaugeScaleType, "DataSourceGaugeScaleType"},
        {FDMemTableTransitionEffect, "FDMemTableTransitionEffect", DataSourceTransitionEffect,
         "DataSourceTransitionEffect"},
        {FDMemTableTransitionEffectMode, "FDMemTableTransitionEffectMode", DataSourceTransitionEffectMode,
         "DataSourceTransitionEffectMode"},
        {FDMemTableRotationAngle, "FDMemTableRotationAngle", DataSourceRotationAngle, "DataSourceRotationAngle"},
        {FDMemTablePositionType, "FDMemTablePositionType", DataSourcePositionType, "DataSourcePositionType"},
        {FDMemTablePortNames, "FDMemTablePortNames", DataSourcePortNames, "DataSourcePortNames"},
    };
    // The measurement system list stores its IDs as text ("0", "1"); every other list stores
    // integers.
    for (const ChoiceSetup& choice : choices) {
        choice.table.setObjectName(choice.tableName);
        choice.source.setObjectName(choice.sourceName);
        DefineChoiceList(choice.table,
                         &choice.table == &FDMemTableMeasurementSystem ? FieldType::String : FieldType::Integer);
    }
}

void TDMScaleSettings::FillChoiceLists() {
    FDMemTableMeasurementSystem.Open();
    AppendLookupRow(FDMemTableMeasurementSystem, "0", "Metric");
    AppendLookupRow(FDMemTableMeasurementSystem, "1", "Imperial (US)");

    FDMemTableScaleType.Open();
    // ScaleTypeTable ends at the first entry with an empty name; entries after it are not listed.
    for (const ScaleTypeEntry& entry : ScaleTypeTable) {
        if (QString(entry.Name).isEmpty()) break;
        AppendLookupRow(FDMemTableScaleType, QString::number(entry.ID), entry.Name);
    }
    // Leaves the list on its first row, so that ApplyIndicatorDefaults reads a real row's ID and
    // description.
    FDMemTableScaleType.First();

    FillChoiceList(FDMemTableScaleConditionSeverity, ConditionSeverityRows);
    FillChoiceList(FDMemTablePortParity, ParityRows);
    FillChoiceList(FDMemTablePortDataBits, DataBitsRows);
    FillChoiceList(FDMemTablePortStopBits, StopBitsRows);
    FDMemTablePortBaudRate.Open();
    for (int rate : BaudRates) AppendLookupRow(FDMemTablePortBaudRate, QString::number(rate), QString::number(rate));
    FillChoiceList(FDMemTableDisplayMode, DisplayModeRows);

    FDMemTableDeviceLayer.Open();
    AppendLookupRow(FDMemTableDeviceLayer, QString::number(schema::DeviceLayer::Serial), "Serial");
    // TCP and UDP are offered only when scale_port has a device_layer column; a database without
    // it lists Serial alone.
    if (FieldExists(FDConnection1, schema::scale_port::Table, schema::scale_port::device_layer)) {
        AppendLookupRow(FDMemTableDeviceLayer, QString::number(schema::DeviceLayer::Tcp), "TCP");
        AppendLookupRow(FDMemTableDeviceLayer, QString::number(schema::DeviceLayer::Udp), "UDP");
    }

    FillChoiceList(FDMemTableGaugeScaleType, GaugeScaleTypeRows);
    FillChoiceList(FDMemTableTransitionEffect, TransitionEffectRows);
    FillChoiceList(FDMemTableTransitionEffectMode, TransitionEffectModeRows);
    FillChoiceList(FDMemTableRotationAngle, RotationAngleRows);
    FillChoiceList(FDMemTablePositionType, PositionTypeRows);
}

// Databases of earlier versions have no gauge kind or rotation in scale_display, which its query names: they
// are added as the table's create script defines them, so every row takes the script's default.
void TDMScaleSettings::AddMissingDisplayColumns() {
    // Only scale_type and rotation_angle are checked. A missing table is skipped, and so is a
    // column that already exists.
    const QString table = schema::scale_display::Table;
    for (const QString column : {schema::scale_display::scale_type, schema::scale_display::rotation_angle}) {
        if (!TableExists(FDConnection1, table) || FieldExists(FDConnection1, table, column)) continue;
        const QString scriptPath = SchemaScriptPath(FDConnection1, table);
        QByteArray script;
        // When the script cannot be deployed or read within the size bound, the exception aborts
        // the constructor's transaction, so no column is added.
        if (!DeploySchemaScript(scriptPath) ||
            platform::ReadBoundedFile(scriptPath, platform::kMaxSqlFileSize, script) != platform::FileRead::Read)
            throw platform::Exception(QString("%1 has no column %2, and its create script %3 cannot be read.")
                                          .arg(table, column, scriptPath));
        // Finds a line that starts with the column name and captures its type and constraints up
        // to the comma: "  col INTEGER DEFAULT 1," gives "INTEGER DEFAULT 1".
        const QRegularExpression line("^\\s*" + column + "\\s+([^,\\n]*[^,\\s])", QRegularExpression::MultilineOption);
        const QRegularExpressionMatch definition = line.match(QString::fromUtf8(script).replace("\r\n", "\n"));
        if (!definition.hasMatch())
            throw platform::Exception(QString("%1 has no column %2, and its create script %3 does not define it.")
                                          .arg(table, column, scriptPath));
        // SQLite's ADD COLUMN fills every existing row with the column's default, so nothing else
        // has to be updated.
        FDConnection1.ExecSQL("ALTER TABLE " + table + " ADD COLUMN " + column + " " + definition.captured(1));
        qCInfo(lcScaleSettings).noquote() << "The settings database had no column" << table + "." + column
                                          << "(an earlier version's); added as" << definition.captured(1);
    }
}

// Detail rows of a scale that does not exist are what an interrupted New or Delete of an earlier version
// left; the next New of that name would otherwise find them and add a second set.
void TDMScaleSettings::RemoveOrphanedDetailRows() {
    // Each table is counted first, so the log states how many rows went and a table without
    // orphans is not written. A failure on one table is logged and the next one is still tried.
    for (const QString table : schema::ScaleDetailTables) {
        const QString orphans = "FROM " + table + " WHERE name NOT IN (SELECT name FROM scale_general)";
        try {
            const int count = FDConnection1.ExecSQLScalar("SELECT count(*) " + orphans).toInt();
            if (count == 0) continue;
            FDConnection1.ExecSQL("DELETE " + orphans);
            qCWarning(lcScaleSettings).noquote()
                << QString("Removed %1 row(s) of %2 whose scale does not exist.").arg(count).arg(table);
        } catch (const std::exception& error) {
            // A read-only database keeps them; the scales themselves are still shown.
            qCWarning(lcScaleSettings).noquote()
                << table + ": rows without a scale could not be removed:" << error.what();
        }
    }
}

void TDMScaleSettings::AfterConstruction() {
    // Every slot is marked with the current data_version before any query reads, so a write by
    // another connection after this point is re-read later.
    MarkAllRead(DataVersion());
    QueryScaleGeneral.Open();
    FillPortNames();
}

void TDMScaleSettings::BeforeDestruction() {
    // Unposted edits are written before the close, so that closing the queries does not lose them.
    PostPendingChanges();
    QueryScaleGeneral.Close();
}

// The eleven queries in kQueryDesigns order; the static_assert keeps this array and that table the
// same size.
std::array<platform::Query*, 11> TDMScaleSettings::Queries() {
    std::array<platform::Query*, 11> queries{};
    static_assert(std::size(kQueryDesigns) == queries.size());
    for (size_t i = 0; i < queries.size(); ++i) queries[i] = &(this->*kQueryDesigns[i].query);
    return queries;
}

// --- Following another module's writes ---------------------------------------------------------------------

qint64 TDMScaleSettings::DataVersion() {
    // SQLite changes this value when another connection commits to the file; this connection's own
    // commits leave it as it is.
    return FDConnection1.ExecSQLScalar("PRAGMA data_version").toLongLong();
}

// Taken before the queries read, so that a write that lands meanwhile counts as not read yet.
void TDMScaleSettings::MarkAllRead(qint64 dataVersion) {
    // All eleven slots get the same version, meaning every query has read the database as of that
    // version.
    readVersions_.fill(dataVersion);
}

// Re-reads all eleven queries, each only when its data version has changed.
void TDMScaleSettings::ReReadScale(const QString& name) {
    const auto queries = Queries();
    const std::vector<const platform::Query*> all(queries.begin(), queries.end());
    ReReadQueries(name, std::span<const platform::Query* const>(all));
}

void TDMScaleSettings::ReReadScale(const QString& name, std::initializer_list<const platform::Query*> queries) {
    ReReadQueries(name, std::span<const platform::Query* const>(queries.begin(), queries.size()));
}

// Pending edits are dropped first, so what is shown after the re-read is what the database holds.
void TDMScaleSettings::ReReadQueries(const QString& name, std::span<const platform::Query* const> wanted) {
    CancelPendingChanges();
    const qint64 version = DataVersion();
    const auto queries = Queries();
    const auto reRead = [&](size_t index) {
        platform::Query& query = *queries[index];
        // A query is refreshed only when it is open and last read at another version. If slot 3
        // holds 7 and the version is 9, it is refreshed and set to 9; a second call with no other
        // write sees 9 and skips it.
        if (!query.Active() || readVersions_[index] == version) return false;
        try {
            query.Refresh();
            readVersions_[index] = version;
            return true;
        } catch (const platform::Exception& error) {
            // A failed refresh keeps the old version in the slot, so the next call tries again.
            qCWarning(lcScaleSettings).noquote() << query.objectName() + " not read again:" << error.Message();
            return false;
        }
    };
    const auto isWanted = [&](size_t index) {
        return std::find(wanted.begin(), wanted.end(), queries[index]) != wanted.end();
    };
    bool conditionsReRead = false;
    for (size_t index = 0; index < queries.size(); ++index) {
        if (!isWanted(index)) continue;
        const bool read = reRead(index);
        // Remembers whether the condition rows changed, because only then is the cache rebuilt
        // below.
        if (queries[index] == &QueryScaleCondition) conditionsReRead = read;
    }
    if (!QueryScaleGeneral.Active()) return;
    // Compared before any Locate, which can move the cursor and rebuild the cache for another
    // scale.
    const bool sameScale = conditionScale_ == name;
    // A name that is not among the loaded rows makes QueryScaleGeneral re-read, even when it was
    // not asked for, so a scale added by another module can be found. When its version has not
    // changed, reRead returns false and no second Locate runs.
    if (!QueryScaleGeneral.Locate(schema::scale_general::name, name) && reRead(0))
        QueryScaleGeneral.Locate(schema::scale_general::name, name);
    // Moving to another scale built the cache from the rows just read; on the same scale a row that is gone
    // would otherwise keep its text.
    if (conditionsReRead && sameScale) QueryScaleGeneralAfterScroll();
}

// --- Choice lists ------------------------------------------------------------------------------------------

void TDMScaleSettings::FillPortNames() {
    // The guard moves the list to its first row on every exit, including an exception from the
    // enumeration.
    const platform::WaitCursor hourglass;
    struct MoveToFirst {
        platform::MemTable& table;
        ~MoveToFirst() {
            if (table.Active()) table.First();
        }
    } moveToFirst{FDMemTablePortNames};

    std::vector<SerialPortEntry> ports;
    // Ports already in use are listed too, so a port held by a running scale stays selectable.
    EnumerateSerialPorts(ports, PortsInUse::Include);
    FDMemTablePortNames.Open();
    // Emptied first, so that calling this again does not list the ports twice.
    FDMemTablePortNames.EmptyDataSet();
    // The "Not connected" row comes first, with ID 0, ahead of the detected ports.
    AppendLookupRow(FDMemTablePortNames, "0", NotConnected);
    for (const SerialPortEntry& port : ports) {
        AppendLookupRow(FDMemTablePortNames, QString::number(port.Number), port.Name);
    }
}

// --- Opening and closing -----------------------------------------------------------------------------------

void TDMScaleSettings::QueryScaleGeneralBeforeOpen() {
    // Each detail query is opened before QueryScaleGeneral itself, while its BeforeOpen hook runs.
    for (platform::Query* query : Queries()) {
        if (query != &QueryScaleGeneral) query->Open();
    }
}

void TDMScaleSettings::QueryScaleGeneralAfterClose() {
    for (platform::Query* query : Queries()) {
        if (query != &QueryScaleGeneral) query->Close();
    }
}

// --- Scale records -----------------------------------------------------------------------------------------

std::optional<QString> TDMScaleSettings::FindFreeScaleName() {
    // Reads the stored names through its own query rather than the cached rows. With Scale1 and
    // Scale2 taken the answer is "Scale3"; with Scale1 to Scale255 and "Scale" taken there is
    // none.
    platform::Query query(&FDConnection1);
    query.SetSQL("SELECT name FROM scale_general");
    query.Open();
    QSet<QString> taken;
    // Record numbers run from 1 to RecordCount.
    for (int recNo = 1; recNo <= query.RecordCount(); ++recNo) {
        taken.insert(platform::fieldvalue::ToString(query.RecordValue(recNo, 0)));
    }
    for (int number = 1; number <= MaxNumberedScales; ++number) {
        const QString name = QString::asprintf("Scale%i", number);
        if (!taken.contains(name)) return name;
    }
    if (!taken.contains("Scale")) return QString("Scale");
    return std::nullopt;
}

void TDMScaleSettings::AddScale() {
    const FailureReport report(*this);
    // Checked before Append, so that a full set of names gives a message rather than an exception
    // from the insert hook.
    if (!FindFreeScaleName()) {
        platform::MessageDlg(NoFreeScaleName, platform::DialogType::Error, platform::DialogButton::OK);
        return;
    }
    // The failure count before this change. EndTransaction compares against it to tell whether any
    // step of this change failed.
    const qsizetype failuresBefore = failures_.size();
    Transaction transaction(FDConnection1);
    // Append runs QueryScaleGeneralAfterInsert, which names the scale and stores its detail rows
    // within this transaction.
    QueryScaleGeneral.Append();
    // Read after Append, because the insert hook sets the name.
    const QString name = QueryScaleGeneral.FieldByName(schema::scale_general::name).AsString();
    QueryScaleGeneral.Post();
    if (!EndTransaction(transaction, failuresBefore)) return;
    // Names sort as text (Scale10 before Scale9), so the new scale is found by its name, not by its place.
    if (!QueryScaleGeneral.Locate(schema::scale_general::name, name)) QueryScaleGeneral.Last();
    // Rebuilds the condition cache only when Locate left the list on a scale the cache was not
    // built for.
    if (conditionScale_ != GetScaleName()) QueryScaleGeneralAfterScroll();
}

void TDMScaleSettings::QueryScaleGeneralAfterInsert() {
    const FailureReport report(*this);
    const std::optional<QString> name = FindFreeScaleName();
    // AddScale checks first, but another module may take the last name in between; the exception
    // then stops the insert.
    if (!name) throw platform::Exception(NoFreeScaleName);
    DataSet& general = QueryScaleGeneral;
    general.FieldByName(schema::scale_general::name).SetAsString(*name);
    // A new scale is user-defined when the type list has that entry, and -1 otherwise.
    const bool userDefined = FDMemTableScaleType.Locate("ID", schema::ScaleType::UserDefined);
    general.FieldByName(schema::scale_general::type).SetAsInteger(userDefined ? schema::ScaleType::UserDefined : -1);
    general.FieldByName(schema::scale_general::description).SetAsString(*name);
    const int measurementSystem = DefaultMeasurementSystem();
    general.FieldByName(schema::scale_general::measurement_system).SetAsInteger(measurementSystem);
    // The default increment is 10 for metric and 20 for imperial.
    general.FieldByName(schema::scale_general::increment_size)
        .SetAsFloat(measurementSystem == schema::MeasurementSystem::Metric ? 10.0 : 20.0);

    // Each detail row is appended and posted before the scale row itself, and each post is applied
    // at once. A failing table is recorded and the others are still tried.
    for (platform::Query* detail : Queries()) {
        if (detail == &QueryScaleGeneral) continue;
        try {
            detail->Append();
            detail->FieldByName(schema::scale_general::name).SetAsString(*name);
            // Every new scale starts with one condition row whose description, lower-cased, is the
            // negative keyword of CacheMember and whose stored text is "-".
            if (detail == &QueryScaleCondition) {
                detail->FieldByName(schema::scale_condition::description).SetAsString("Negative");
                detail->FieldByName(schema::scale_condition::msg).SetAsString("Negative");
                detail->FieldByName(schema::scale_condition::condition_str).SetAsString("-");
            }
            detail->Post();
        } catch (const std::exception& error) {
            AddFailure(TableOf(*detail) + ": " + ErrorText(error));
        }
    }
}

void TDMScaleSettings::QueryScaleGeneralBeforePost() {
    // An empty description takes the scale's name, so no row is stored without one.
    platform::Field& description = QueryScaleGeneral.FieldByName(schema::scale_general::description);
    if (description.AsString().isEmpty())
        description.SetAsString(QueryScaleGeneral.FieldByName(schema::scale_general::name).AsString());
}

void TDMScaleSettings::PostPendingChanges() {
    const FailureReport report(*this);
    // Each open query is handled on its own: an edit or insert is posted, and cached changes in
    // browse state are applied and re-read. A failure is recorded and the remaining queries are
    // still tried.
    for (platform::Query* query : Queries()) {
        try {
            if (!query->Active()) continue;
            if (query->State() != DataSetState::Browse) {
                query->Post();
            } else if (query->UpdatesPending()) {
                ApplyPendingChanges(*query, true);
            }
        } catch (const std::exception& error) {
            AddFailure(TableOf(*query) + ": " + ErrorText(error));
        }
    }
}

void TDMScaleSettings::CancelPendingChanges() {
    for (platform::Query* query : Queries()) {
        // Drops cached changes and any insert or edit in progress. This reports nothing, because
        // no write is attempted.
        if (query->Active() && (query->UpdatesPending() || query->State() != DataSetState::Browse)) {
            query->CancelUpdates();
        }
    }
    // Undoing a scale that was never stored moves the list to another scale.
    if (QueryScaleGeneral.Active() && conditionScale_ != GetScaleName()) QueryScaleGeneralAfterScroll();
}

void TDMScaleSettings::DeleteScaleRows(DataSet& dataSet) {
    if (!dataSet.Active()) return;
    if (dataSet.State() != DataSetState::Browse) dataSet.Cancel();
    // Deletes from the first row until the set is empty. If a delete is refused, its change is
    // dropped and the row comes back, so the count does not fall and the loop stops rather than
    // repeating forever. Three rows go 3, 2, 1, 0.
    while (!dataSet.IsEmpty()) {
        const int before = dataSet.RecordCount();
        dataSet.First();
        dataSet.Delete();
        if (dataSet.RecordCount() >= before) break;
    }
}

void TDMScaleSettings::DeleteScale() {
    const FailureReport report(*this);
    if (!QueryScaleGeneral.Active()) return;
    // A scale still being inserted already has its detail rows stored; its own row goes with the insert.
    const bool inserting = QueryScaleGeneral.State() == DataSetState::Insert;
    if (QueryScaleGeneral.State() == DataSetState::Edit) QueryScaleGeneral.Cancel();
    if (QueryScaleGeneral.IsEmpty()) return;

    // Points the condition filter at this scale, so that DeleteScaleRows removes only its
    // condition rows.
    if (conditionScale_ != GetScaleName()) FilterConditions(GetScaleName());
    const qsizetype failuresBefore = failures_.size();
    Transaction transaction(FDConnection1);
    // The detail tables are emptied before the scale row is removed; the display's caption,
    // animation and layout go before the display row.
    platform::Query* const order[] = {
        &QueryScaleDisplayLayout, &QueryScaleDisplayCaption, &QueryScaleDisplayAnimation, &QueryScaleRemoteDisplayPort,
        &QueryScaleUDPClient,     &QueryScaleServer,         &QueryScaleDisplay,          &QueryScalePort,
        &QueryScaleDataPacket,    &QueryScaleCondition};
    for (platform::Query* query : order) {
        try {
            DeleteScaleRows(*query);
        } catch (const std::exception& error) {
            AddFailure(TableOf(*query) + ": " + ErrorText(error));
        }
    }
    try {
        if (inserting) {
            // An unposted scale row is cancelled rather than deleted; its detail rows, stored by
            // the insert hook, were deleted above.
            QueryScaleGeneral.Cancel();
        } else {
            QueryScaleGeneral.Delete();
        }
    } catch (const std::exception& error) {
        AddFailure(TableOf(QueryScaleGeneral) + ": " + ErrorText(error));
    }
    EndTransaction(transaction, failuresBefore);
}

// Commits when every step was stored; otherwise rolls back and reads the tables again, so that what is
// shown is what the database holds.
bool TDMScaleSettings::EndTransaction(Transaction& transaction, qsizetype failuresBefore) {
    // Without its own transaction, because it is nested or was refused, this only reports whether
    // this change failed. With failuresBefore 2 and still 2 failures, the answer is true.
    if (!transaction.Owner()) return failures_.size() == failuresBefore;
    if (failures_.size() == failuresBefore) {
        try {
            transaction.Commit();
            return true;
        } catch (const std::exception& error) {
            // A failed COMMIT is recorded and falls through to the rollback below.
            AddFailure(QString(schema::scale_general::Table) + ": " + ErrorText(error));
        }
    }
    transaction.Rollback();
    try {
        // After a rollback the cached rows may show writes that were undone, so every slot is
        // re-marked and the queries are reopened, which re-reads all eleven.
        MarkAllRead(DataVersion());
        QueryScaleGeneral.Close();
        QueryScaleGeneral.Open();
    } catch (const std::exception& error) {
        AddFailure(QString(schema::scale_general::Table) + ": " + ErrorText(error));
    }
    return false;
}

void TDMScaleSettings::ResetScaleDisplay() {
    // Browse state is turned into an edit; an insert or edit in progress is kept. The values stay
    // unposted until the row is posted.
    if (QueryScaleDisplay.State() == DataSetState::Browse) QueryScaleDisplay.Edit();
    SetDisplayDefaults(QueryScaleDisplay);
}

void TDMScaleSettings::SetDisplayDefaults(DataSet& dataSet) {
    namespace display = schema::scale_display;
    const TDisplayRow& defaults = NewDisplayRow();
    dataSet.FieldByName(display::caption_format).SetAsString(defaults.CaptionFormat);
    dataSet.FieldByName(display::background_color).SetAsInteger(defaults.BackgroundColor);
    dataSet.FieldByName(display::pixel_color_on).SetAsInteger(defaults.PixelColorOn);
    dataSet.FieldByName(display::pixel_color_off).SetAsInteger(defaults.PixelColorOff);
    dataSet.FieldByName(display::pixel_color_error).SetAsInteger(defaults.PixelColorError);
    dataSet.FieldByName(display::pixel_color_motion).SetAsInteger(defaults.PixelColorMotion);
    dataSet.FieldByName(display::height).SetAsInteger(defaults.Height);
    dataSet.FieldByName(display::width).SetAsInteger(defaults.Width);
    // scale_type and rotation_angle are set only when the data set has those columns.
    if (platform::Field* scaleType = dataSet.FindField(display::scale_type))
        scaleType->SetAsInteger(defaults.ScaleType);
    dataSet.FieldByName(display::style_name).SetAsString(defaults.StyleName);
    dataSet.FieldByName(display::display_mode).SetAsInteger(defaults.DisplayMode);
    dataSet.FieldByName(display::background_visible).SetAsInteger(defaults.BackgroundVisible ? 1 : 0);
    if (platform::Field* rotation = dataSet.FindField(display::rotation_angle))
        rotation->SetAsInteger(defaults.RotationAngle);
}

void TDMScaleSettings::QueryScaleDisplayAfterInsert() {
    SetDisplayDefaults(QueryScaleDisplay);
}

void TDMScaleSettings::QueryScalePortAfterInsert(DataSet& dataSet) {
    // device_layer exists only in a scale_port that has it, and send_raw_string only in the remote
    // display table. FindField lets the same hook serve both.
    if (platform::Field* deviceLayer = dataSet.FindField(schema::scale_port::device_layer))
        deviceLayer->SetAsInteger(schema::DeviceLayer::Serial);
    // Defaults to the "Not connected" lookup row, 9600 baud, 8 data bits, no parity, one stop bit
    // and a 5000 time-out.
    dataSet.FieldByName(schema::scale_port::port_name).SetAsString(NotConnected);
    dataSet.FieldByName(schema::scale_port::baud_rate).SetAsInteger(9600);
    dataSet.FieldByName(schema::scale_port::parity).SetAsInteger(schema::Parity::None);
    dataSet.FieldByName(schema::scale_port::data_bits).SetAsInteger(8);
    dataSet.FieldByName(schema::scale_port::stop_bits).SetAsInteger(schema::StopBits::One);
    dataSet.FieldByName(schema::scale_port::time_out).SetAsInteger(5000);
    dataSet.FieldByName(schema::scale_port::delay_after_port_close).SetAsInteger(0);
    if (platform::Field* sendRaw = dataSet.FindField(schema::scale_remote_display_port::send_raw_string))
        sendRaw->SetAsInteger(1);
}

void TDMScaleSettings::QueryScaleDataPacketAfterInsert() {
    DataSet& packet = QueryScaleDataPacket;
    // The same framing as the presets' shared last row, with a length of 0.
    packet.FieldByName(schema::scale_data_packet::start_condition).SetAsInteger(1);
    packet.FieldByName(schema::scale_data_packet::start_string).SetAsString("^B");
    packet.FieldByName(schema::scale_data_packet::end_condition).SetAsInteger(1);
    packet.FieldByName(schema::scale_data_packet::end_string).SetAsString("^J");
    packet.FieldByName(schema::scale_data_packet::length).SetAsInteger(0);
}

void TDMScaleSettings::QueryScaleConditionAfterInsert() {
    DataSet& condition = QueryScaleCondition;
    // The name is copied from the current scale row, because the condition query does not follow
    // that row as a detail.
    condition.FieldByName(schema::scale_condition::name)
        .SetAsString(QueryScaleGeneral.FieldByName(schema::scale_general::name).AsString());
    condition.FieldByName(schema::scale_condition::pos).SetAsInteger(0);
    condition.FieldByName(schema::scale_condition::enabled).SetAsInteger(1);
    condition.FieldByName(schema::scale_condition::severity).SetAsInteger(schema::ConditionSeverity::Information);
}

void TDMScaleSettings::QueryScaleServerAfterInsert() {
    QueryScaleServer.FieldByName(schema::scale_server::port).SetAsInteger(0);
    // Port 0 and a 1000 update interval.
    QueryScaleServer.FieldByName(schema::scale_server::update_interval).SetAsInteger(1000);
}

void TDMScaleSettings::QueryScaleUDPClientAfterInsert() {
    // A new UDP client starts disabled, with the all-zero address and port 0.
    QueryScaleUDPClient.FieldByName(schema::scale_udp_client::ip_address).SetAsString("0.0.0.0");
    QueryScaleUDPClient.FieldByName(schema::scale_udp_client::port).SetAsInteger(0);
    QueryScaleUDPClient.FieldByName(schema::scale_udp_client::enabled).SetAsInteger(0);
}

void TDMScaleSettings::QueryScaleDisplayAnimationAfterInsert() {
    DataSet& animation = QueryScaleDisplayAnimation;
    // Effect 1 is the "Accelerate/Decelerate" row of the effect list, and the mode is In.
    animation.FieldByName(schema::scale_display_scale_animation::transition_effect).SetAsInteger(1);
    animation.FieldByName(schema::scale_display_scale_animation::transition_effect_mode)
        .SetAsInteger(schema::TransitionEffectMode::In);
    animation.FieldByName(schema::scale_display_scale_animation::interval).SetAsInteger(700);
    animation.FieldByName(schema::scale_display_scale_animation::enabled).SetAsInteger(1);
}

void TDMScaleSettings::QueryScaleDisplayCaptionAfterInsert() {
    DataSet& caption = QueryScaleDisplayCaption;
    // The caption takes the application's default font and its window-text colour, converted to
    // the stored Windows colour form, and is centred with factors 0.5.
    const QFont font = QApplication::font();
    caption.FieldByName(schema::scale_display_scale_caption::pos_factor_x).SetAsFloat(0.5);
    caption.FieldByName(schema::scale_display_scale_caption::pos_factor_y).SetAsFloat(0.5);
    caption.FieldByName(schema::scale_display_scale_caption::font_color)
        .SetAsInteger(platform::WindowsFromColor(QApplication::palette().color(QPalette::WindowText)));
    caption.FieldByName(schema::scale_display_scale_caption::font_name).SetAsString(font.family());
    caption.FieldByName(schema::scale_display_scale_caption::font_size).SetAsInteger(font.pointSize());
    caption.FieldByName(schema::scale_display_scale_caption::rotation_angle).SetAsFloat(0.0);
    caption.FieldByName(schema::scale_display_scale_caption::use_own_font).SetAsInteger(0);
    caption.FieldByName(schema::scale_display_scale_caption::visible).SetAsInteger(1);
}

void TDMScaleSettings::QueryScaleDisplayLayoutAfterInsert() {
    DataSet& layout = QueryScaleDisplayLayout;
    // Placed by factor at the centre, with height and width factors of 1.0.
    layout.FieldByName(schema::scale_display_scale_layout::pos_factor_x).SetAsFloat(0.5);
    layout.FieldByName(schema::scale_display_scale_layout::pos_factor_y).SetAsFloat(0.5);
    layout.FieldByName(schema::scale_display_scale_layout::pos_type).SetAsInteger(schema::PositionType::Factor);
    layout.FieldByName(schema::scale_display_scale_layout::pos_x).SetAsInteger(0);
    layout.FieldByName(schema::scale_display_scale_layout::pos_y).SetAsInteger(0);
    layout.FieldByName(schema::scale_display_scale_layout::height).SetAsInteger(0);
    layout.FieldByName(schema::scale_display_scale_layout::height_factor).SetAsFloat(1.0);
    layout.FieldByName(schema::scale_display_scale_layout::stretch).SetAsInteger(0);
    layout.FieldByName(schema::scale_display_scale_layout::width).SetAsInteger(1);
    layout.FieldByName(schema::scale_display_scale_layout::width_factor).SetAsFloat(1.0);
}

// --- Write-through -----------------------------------------------------------------------------------------

void TDMScaleSettings::ApplyPendingChanges(DataSet& dataSet, bool reReadWhenApplied) {
    const FailureReport report(*this);
    const qsizetype failuresBefore = failures_.size();
    // The change counts as applied only when the call returns 0 and nothing is left pending. An
    // applied post is re-read; a delete is not re-read.
    const int result = ApplyCachedUpdates(&dataSet, 0);
    if (result == 0 && !dataSet.UpdatesPending()) {
        if (reReadWhenApplied) dataSet.Refresh();
        return;
    }
    // When ReconcileError has already named the cause, no second, general message is added.
    if (failures_.size() == failuresBefore)
        AddFailure(TableOf(dataSet) + ": " + RefusalCause("the change was not applied"));
    // A refused change is dropped, so that the editors show what the database holds.
    dataSet.CancelUpdates();
}

// Names why the database refused a write: the file's own state says more than SQLite's message (a removed
// file is reported as "attempt to write a readonly database").
QString TDMScaleSettings::RefusalCause(const QString& databaseMessage) const {
    // The checks run in order. A missing file is named before anything else; a writable file whose
    // message contains "locked" gives the locked text; any other message is returned unchanged.
    const QString path = FDConnection1.Param("Database");
    if (!QFileInfo::exists(path)) return "the settings database was removed (" + path + ")";
    if (!QFileInfo(path).isWritable() || databaseMessage.contains("readonly"))
        return "the settings database is read-only (" + path + ")";
    if (databaseMessage.contains("locked") || databaseMessage.contains("busy"))
        return "the settings database is locked by another program (" + path + ")";
    return databaseMessage;
}

void TDMScaleSettings::QueryAfterPost(DataSet& dataSet) {
    // Alerts queued while the condition rows were evaluated are shown after the write.
    ApplyPendingChanges(dataSet, true);
    ReportNotationErrors();
}

void TDMScaleSettings::QueryAfterDelete(DataSet& dataSet) {
    // Applied without a re-read.
    ApplyPendingChanges(dataSet, false);
}

void TDMScaleSettings::ReconcileError(DataSet& dataSet, const platform::UpdateError& error) {
    // The cause is recorded here, so ApplyPendingChanges sees the failure count rise and adds no
    // message of its own.
    AddFailure(TableOf(dataSet) + ": " + RefusalCause(error.message));
}

// --- The current scale's condition and command cache -------------------------------------------------------

QString* TDMScaleSettings::CacheMember(const QString& keyword) {
    // Expects a lower-case keyword; QueryScaleConditionFilterRecord passes the description through
    // AsciiLower. An unknown keyword gives null and leaves the cache as it is.
    if (keyword == "gross") return &ConditionGross;
    if (keyword == "motion") return &ConditionMotion;
    if (keyword == "negative") return &ConditionNegative;
    if (keyword == "units") return &ConditionUnits;
    if (keyword == "cmdread") return &CommandRead;
    if (keyword == "cmdzero") return &CommandZero;
    if (keyword == "cmdgrossnet") return &CommandGrossNet;
    if (keyword == "cmdtare") return &CommandTare;
    if (keyword == "cmdunits") return &CommandUnits;
    return nullptr;
}

void TDMScaleSettings::QueryScaleGeneralAfterScroll() {
    // Skipped during an insert or edit, and while controls are disabled, so the cache is rebuilt
    // only once the cursor settles on a stored row.
    if (QueryScaleGeneral.State() != DataSetState::Browse || QueryScaleGeneral.ControlsDisabled()) return;
    FilterConditions(GetScaleName());
    // A scale without a units condition gets "kg" or "lb" according to the locale.
    if (ConditionUnits.isEmpty()) ConditionUnits = DefaultUnits();
    QueryScaleCondition.NotifyDataSetChanged();
    ReportNotationErrors();
}

void TDMScaleSettings::FilterConditions(const QString& scaleName) {
    // All nine members are cleared first, so that a keyword the new scale lacks does not keep the
    // previous scale's text.
    for (QString* member : {&ConditionGross, &ConditionMotion, &ConditionNegative, &ConditionUnits, &CommandRead,
                            &CommandZero, &CommandGrossNet, &CommandTare, &CommandUnits}) {
        member->clear();
    }
    conditionScale_ = scaleName;
    QString quoted = scaleName;
    // Single quotes are doubled for the filter text: a scale named Bay 'A' becomes 'Bay ''A'''.
    quoted.replace('\'', "''");
    // The filter is switched off and on again, so the new text takes effect and the rows are
    // checked again.
    QueryScaleCondition.SetFiltered(false);
    QueryScaleCondition.SetFilter("name = '" + quoted + "'");
    QueryScaleCondition.SetFiltered(true);
}

// Always returns true: the filter text alone decides which rows pass. The callback only fills the
// cache, and rows arrive in row_id order, so the last enabled row with a keyword wins.
bool TDMScaleSettings::QueryScaleConditionFilterRecord(DataSet& dataSet) {
    const TConditionRow row = ReadConditionRow(*this, dataSet);
    QString* member = CacheMember(AsciiLower(row.Description));
    if (member == nullptr) return true;
    QString value;
    // A disabled row clears its member, so it overrides an earlier enabled row with the same
    // keyword.
    if (row.Enabled) {
        try {
            value = CtrlStrToStr(row.ConditionStr);
        } catch (const platform::Exception& error) {
            // The QChar(0) separator keeps name "ab" with text "c" apart from name "a" with text
            // "bc". Each unreadable text is announced once per session.
            const QString key = row.Name + QChar(0) + row.ConditionStr;
            if (!reportedNotationErrors_.contains(key)) {
                reportedNotationErrors_.insert(key);
                // Queued rather than shown here; ReportNotationErrors shows the queued alerts
                // after the filter has run.
                pendingNotationErrors_ << QString(
                                              "Scale \"%1\": the %2 text \"%3\" cannot be read (%4); it counts as "
                                              "empty until it is corrected.")
                                              .arg(row.Name, row.Description, row.ConditionStr, error.Message());
            }
        }
    }
    *member = value;
    return true;
}

void TDMScaleSettings::ReportNotationErrors() {
    QStringList messages;
    // Swapped out first, so that alerts added while these are shown wait for the next call.
    messages.swap(pendingNotationErrors_);
    for (const QString& message : messages) DMAlertWindowHelpers().ShowErrorAlertMessage(QString(), message);
}

// --- Accessors and setters ---------------------------------------------------------------------------------

QString TDMScaleSettings::GetScaleName() const {
    // Empty while the queries are closed.
    if (!QueryScaleGeneral.Active()) return {};
    return QueryScaleGeneral.FieldByName(schema::scale_general::name).AsString();
}

std::optional<int> TDMScaleSettings::StoredInteger(const DataSet& dataSet, const QString& column) const {
    const platform::Field& field = dataSet.FieldByName(column);
    try {
        // Read as 64 bits, so a stored 3000000000 is caught as out of range instead of wrapping.
        // The caller then gets no value and uses its own default.
        const qint64 value = field.AsLargeInt();
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
            throw platform::Exception(QString("%1 is out of range").arg(value));
        return static_cast<int>(value);
    } catch (const platform::Exception& error) {
        ReportBadNumber(dataSet, field, error, "a whole number");
        return std::nullopt;
    }
}

std::optional<double> TDMScaleSettings::StoredReal(const DataSet& dataSet, const QString& column) const {
    const platform::Field& field = dataSet.FieldByName(column);
    try {
        // A value that cannot be read as a number is reported, and the caller gets no value.
        return field.AsFloat();
    } catch (const platform::Exception& error) {
        ReportBadNumber(dataSet, field, error, "a number");
        return std::nullopt;
    }
}

void TDMScaleSettings::ReportBadNumber(const DataSet& dataSet, const platform::Field& field,
                                       const platform::Exception& error, const char* kind) const {
    const QString scale = GetScaleName();
    const QString where = TableOf(dataSet) + "." + field.FieldName();
    // Logged every time, but shown as an alert only once for each scale and table.field.
    qCWarning(lcScaleSettings).noquote() << scale + ": " + where + ":" << error.Message();
    if (reportedBadNumbers_.contains(scale + QChar(0) + where)) return;
    reportedBadNumbers_.insert(scale + QChar(0) + where);
    const QString message =
        QString("%1: the value \"%2\" of %3 is not %4; what needs it stays off until it is corrected.")
            .arg(scale, field.AsString(), where, QLatin1String(kind));
    // The alert is queued on the event loop, so the getter returns before any window opens. Qt
    // drops the call if the module is destroyed first.
    QTimer::singleShot(0, const_cast<TDMScaleSettings*>(this),
                       [message] { DMAlertWindowHelpers().ShowErrorAlertMessage(QString(), message); });
}

QString TDMScaleSettings::GetCaptionFormat() const {
    // Read as stored, with no fallback.
    return QueryScaleDisplay.FieldByName(schema::scale_display::caption_format).AsString();
}

int TDMScaleSettings::GetDisplayMode() const {
    // A display mode that cannot be read falls back to a new display row's mode.
    return StoredInteger(QueryScaleDisplay, schema::scale_display::display_mode).value_or(NewDisplayRow().DisplayMode);
}

int TDMScaleSettings::GetBackgroundVisible() const {
    return StoredInteger(QueryScaleDisplay, schema::scale_display::background_visible)
        .value_or(NewDisplayRow().BackgroundVisible ? 1 : 0);
}

QString TDMScaleSettings::GetStyleName() const {
    return QueryScaleDisplay.FieldByName(schema::scale_display::style_name).AsString();
}

int TDMScaleSettings::GetBackgroundColor() const {
    return StoredInteger(QueryScaleDisplay, schema::scale_display::background_color)
        .value_or(NewDisplayRow().BackgroundColor);
}

int TDMScaleSettings::GetPixelColorOn() const {
    return StoredInteger(QueryScaleDisplay, schema::scale_display::pixel_color_on)
        .value_or(NewDisplayRow().PixelColorOn);
}

int TDMScaleSettings::GetPixelColorOff() const {
    return StoredInteger(QueryScaleDisplay, schema::scale_display::pixel_color_off)
        .value_or(NewDisplayRow().PixelColorOff);
}

int TDMScaleSettings::GetPixelColorMotion() const {
    return StoredInteger(QueryScaleDisplay, schema::scale_display::pixel_color_motion)
        .value_or(NewDisplayRow().PixelColorMotion);
}

int TDMScaleSettings::GetDeviceLayer() const {
    // A database without device_layer has serial ports only.
    if (QueryScalePort.FindField(schema::scale_port::device_layer) == nullptr) return schema::DeviceLayer::Serial;
    return StoredInteger(QueryScalePort, schema::scale_port::device_layer).value_or(schema::DeviceLayer::Serial);
}

QString TDMScaleSettings::GetStartString() const {
    if (!QueryScaleDataPacket.Active()) return {};
    // Decoded from the stored notation; a text that cannot be read passes CtrlStrToStr's exception
    // to the caller. The result is empty while the packet query is closed.
    return CtrlStrToStr(QueryScaleDataPacket.FieldByName(schema::scale_data_packet::start_string).AsString());
}

QString TDMScaleSettings::GetEndString() const {
    if (!QueryScaleDataPacket.Active()) return {};
    return CtrlStrToStr(QueryScaleDataPacket.FieldByName(schema::scale_data_packet::end_string).AsString());
}

int TDMScaleSettings::GetPacketLength() const {
    if (!QueryScaleDataPacket.Active()) return 0;
    // 0 while the query is closed or when the stored length cannot be read.
    return StoredInteger(QueryScaleDataPacket, schema::scale_data_packet::length).value_or(0);
}

int TDMScaleSettings::GetServerPort() const {
    return StoredInteger(QueryScaleServer, schema::scale_server::port).value_or(0);
}

int TDMScaleSettings::GetSendRawString() const {
    // Falls back to 1, the value a new remote display row stores.
    return StoredInteger(QueryScaleRemoteDisplayPort, schema::scale_remote_display_port::send_raw_string).value_or(1);
}

void TDMScaleSettings::SetPortParity(int parityId) {
    // The ID must be on the parity list. The stored value is then read back from the list's own ID
    // field.
    if (!FDMemTablePortParity.Locate("ID", parityId)) {
        throw platform::Exception(QString("%1 is not a parity of the parity list").arg(parityId));
    }
    QueryScalePort.FieldByName(schema::scale_port::parity)
        .SetAsInteger(FDMemTablePortParity.FieldByName("ID").AsInteger());
}

void TDMScaleSettings::SetStartString(const QString& raw) {
    // Raw characters are encoded into the stored notation before they are stored.
    QueryScaleDataPacket.FieldByName(schema::scale_data_packet::start_string).SetAsString(StrToCtrlStr(raw));
}

void TDMScaleSettings::SetEndString(const QString& raw) {
    QueryScaleDataPacket.FieldByName(schema::scale_data_packet::end_string).SetAsString(StrToCtrlStr(raw));
}

void TDMScaleSettings::SetPacketLength(int length) {
    // Written as decimal text.
    QueryScaleDataPacket.FieldByName(schema::scale_data_packet::length).SetAsString(QString::asprintf("%i", length));
}

// --- Indicator presets -------------------------------------------------------------------------------------

void TDMScaleSettings::ApplyIndicatorDefaults() {
    const QString description = FDMemTableScaleType.FieldByName("Description").AsString();
    const platform::DialogButton answer = platform::MessageDlg(
        QString("Do you want to use the default Port and Data Packet settings for the %1 indicator?").arg(description),
        platform::DialogType::Confirmation, platform::DialogButton::Yes | platform::DialogButton::No);
    // Every answer other than No goes on to overwrite the port and packet fields.
    if (answer == platform::DialogButton::No) return;

    if (QueryScalePort.State() == DataSetState::Browse) QueryScalePort.Edit();
    // The preset follows the type list's current row, so row 9 of the presets is used only when
    // that row's ID is 9.
    const IndicatorPreset& preset = PresetFor(FDMemTableScaleType.FieldByName("ID").AsInteger());
    QueryScalePort.FieldByName(schema::scale_port::baud_rate).SetAsInteger(preset.BaudRate);
    SetPortParity(preset.Parity);
    QueryScalePort.FieldByName(schema::scale_port::data_bits).SetAsInteger(preset.DataBits);
    QueryScalePort.FieldByName(schema::scale_port::stop_bits).SetAsInteger(preset.StopBits);

    if (QueryScaleDataPacket.State() == DataSetState::Browse) QueryScaleDataPacket.Edit();
    // Length and both conditions are reset first; a preset whose conditions differ from 1, such as
    // row 9 with 5 and 10, then writes its own.
    SetPacketLength(0);
    QueryScaleDataPacket.FieldByName(schema::scale_data_packet::start_condition).SetAsInteger(1);
    QueryScaleDataPacket.FieldByName(schema::scale_data_packet::end_condition).SetAsInteger(1);
    // The preset's stored notation is decoded here and encoded again by the setter.
    SetStartString(CtrlStrToStr(preset.StartString));
    SetEndString(CtrlStrToStr(preset.EndString));
    if (preset.StartCondition != 1 || preset.EndCondition != 1) {
        QueryScaleDataPacket.FieldByName(schema::scale_data_packet::start_condition)
            .SetAsInteger(preset.StartCondition);
        QueryScaleDataPacket.FieldByName(schema::scale_data_packet::end_condition).SetAsInteger(preset.EndCondition);
    }
}

}  // namespace kestrelon
