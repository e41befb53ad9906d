/*
 * Application-wide settings, stored as group, id, data type and value rows in app-settings.sqlite.
 * TDMAppSettings opens that file and runs the table creation and the caller's fill in one
 * transaction. When the file is held or unusable, it opens an in-memory database seeded with rows
 * an earlier instance kept for that file, and it keeps its own rows there on destruction; two
 * process-wide tables track these rows and the held files. Every Write posts at once, and
 * AfterPost applies the cached change. TAppSettings holds typed defaults: loading reads each
 * stored value or writes the default, and its destructor saves every value back through the single
 * instance returned by GetAppSettings.
 */
#include "services/FvDMAppSettings.h"
#include "services/Logging.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QSet>
#include <exception>
#include <map>
#include <vector>

#include "platform/core/Application.h"
#include "platform/core/DialogService.h"
#include "platform/core/ErrorText.h"
#include "platform/core/Paths.h"
#include "schema/SchemaNames.h"
#include "services/FDHelpers.h"
#include "services/FvDMFolderUtils.h"
#include "services/WinHelpers.h"

namespace kestrelon {

namespace {

namespace columns = schema::app_settings;

// The folder comes from AppSettingsDatabaseFolder.
const QString DatabaseFileName = "app-settings.sqlite";

// data_type of new rows; nothing reads the column back.
constexpr int DataTypeBoolean = 5;
constexpr int DataTypeInteger = 3;
constexpr int DataTypeText = 3;

// Windows' LOCALE_USER_DEFAULT: Linux has no locale identifiers, and this one names the user's locale.
constexpr int LocaleUserDefaultId = 0x0400;

// A stored text as the settings read it: a text that is not an integer counts as 0.
int TextToInt(const QString& text, bool* ok = nullptr) {
    bool converted = false;
    // Examples: "12" gives 12 with ok true; "abc", "" or "1.5" give 0 with ok false.
    const int value = text.toInt(&converted);
    if (ok != nullptr) *ok = converted;
    return converted ? value : 0;
}

QString DefaultMeasurementSystem() {
    // These values match the measurement system IDs, 0 Metric and 1 Imperial (US).
    return IsUSMeasurementSystem() ? "1" : "0";
}

struct StoredRow {
    QVariant group;
    QVariant id;
    QVariant dataType;
    QVariant value;
};

// The rows this run wrote in place of each settings file that could not be used, by the file's path. A file
// found here is not opened again in the run, unless another program held it.
std::map<QString, std::vector<StoredRow>>& RowsInMemory() {
    // A function-local static is built on first use and shared by every TDMAppSettings instance.
    static std::map<QString, std::vector<StoredRow>> rows;
    return rows;
}

// The files that another program held when they were last opened; their rows in memory stand in until the file
// can be read again.
QSet<QString>& HeldFiles() {
    static QSet<QString> files;
    return files;
}

void ReportHeldFile(const QString& file) {
    platform::Application::ShowErrorWhenRunning(
        QString("Another program holds the application settings file \"%1\".\n\nThe program uses the default "
                "application settings until it can read the file, and leaves the file as it is.")
            .arg(file));
}

void ReportUnusableFile(const QString& file, const QString& reason) {
    platform::Application::ShowErrorWhenRunning(
        QString("The application settings file \"%1\" cannot be used: %2\n\nThe program runs on the default "
                "application settings and leaves the file as it is.")
            .arg(file, reason));
}

}  // namespace

QString AppSettingsDatabaseFolder(const QString& settingsFolderSwitch) {
    // The switch folder is used only when it already holds the file; otherwise the documents
    // folder is used.
    if (QFileInfo::exists(platform::PathCombine(settingsFolderSwitch, DatabaseFileName))) return settingsFolderSwitch;
    return TDMFolderUtils::GetAppDocumentsFolder();
}

TDMAppSettings::TDMAppSettings(QObject* owner, const std::function<void(TDMAppSettings&)>& fill)
    : QObject(owner),
      FDConnectionAppSettings(this),
      QueryAppSettings(&FDConnectionAppSettings, this),
      DataSourceAppSettings(&QueryAppSettings, this) {
    setObjectName("DMAppSettings");
    FDConnectionAppSettings.setObjectName("FDConnectionAppSettings");
    QueryAppSettings.setObjectName("QueryAppSettings");
    DataSourceAppSettings.setObjectName("DataSourceAppSettings");

    FDConnectionAppSettings.SetParam("LockingMode", "Normal");
    FDConnectionAppSettings.SetParam("DriverID", "SQLite");
    // "group" is an SQL keyword and is quoted.
    QueryAppSettings.SetSQL(QString("SELECT rowid, \"%1\", %2, %3, %4 FROM %5")
                                .arg(columns::group, columns::id, columns::data_type, columns::value, columns::Table));
    // The open and close hooks keep the cached field pointers valid only while the query is open;
    // the post hook applies each change.
    QueryAppSettings.AfterOpen = [this](platform::DataSet&) { QueryAppSettingsAfterOpen(); };
    QueryAppSettings.AfterClose = [this](platform::DataSet&) { QueryAppSettingsAfterClose(); };
    QueryAppSettings.AfterPost = [this](platform::DataSet&) { QueryAppSettingsAfterPost(); };

    // The absolute path is the key for both tables, so different spellings of one file share their
    // state.
    const QString file =
        QFileInfo(platform::PathCombine(AppSettingsDatabaseFolder(GetSettingsFolderSwitch()), DatabaseFileName))
            .absoluteFilePath();
    // A file that another program holds is tried again by each later module, without waiting while it is held.
    const bool held = HeldFiles().contains(file);
    // The file is tried when no module has tried it yet, or when it was held and a check without
    // waiting finds it free. Example: a first module finds it locked, so it is reported and marked
    // held, and the run uses memory; a second module finds it still held and goes straight to
    // memory with the first module's rows.
    if (RowsInMemory().count(file) == 0 || (held && !DatabaseHeld(file))) {
        try {
            OpenFile(file, fill);
            HeldFiles().remove(file);
            // Once the file opens, the rows kept while it was held are dropped and the file's rows
            // stand.
            RowsInMemory().erase(file);
            return;
        } catch (const TDatabaseLocked&) {
            // Both are closed so that the same connection can open the in-memory database.
            QueryAppSettings.Close();
            FDConnectionAppSettings.Close();
            // Indexing creates an empty entry when there is none and keeps existing rows, so later
            // modules skip the file.
            RowsInMemory()[file];
            // Only the first time a file is found held is reported; later retries that find it
            // held stay quiet.
            if (!held) ReportHeldFile(file);
            HeldFiles().insert(file);
        } catch (const std::exception& error) {
            QueryAppSettings.Close();
            FDConnectionAppSettings.Close();
            RowsInMemory()[file];
            // An unusable file is not marked held, so nothing in this run opens it again.
            HeldFiles().remove(file);
            ReportUnusableFile(file, platform::ErrorText(error));
        }
    }
    OpenInMemory(file, fill);
}

void TDMAppSettings::OpenFile(const QString& file, const std::function<void(TDMAppSettings&)>& fill) {
    FDConnectionAppSettings.SetParam("Database", file);
    ConnectDatabase(FDConnectionAppSettings);
    // Table creation, opening and the defaults written by fill are committed together in one
    // transaction.
    RunInOneTransaction(FDConnectionAppSettings, [&] {
        // The result is ignored: if the table is missing, the Open below throws and the
        // constructor falls back to memory.
        CreateTableIfMissing(FDConnectionAppSettings, columns::Table);
        QueryAppSettings.Open();
        if (fill) fill(*this);
    });
}

void TDMAppSettings::OpenInMemory(const QString& file, const std::function<void(TDMAppSettings&)>& fill) {
    // A non-empty value marks the instance as memory-backed, so the destructor knows to keep its
    // rows.
    inMemoryOf_ = file;
    FDConnectionAppSettings.SetParam("Database", ":memory:");
    FDConnectionAppSettings.Open();
    // The parameter names the file again: the table is made by that file's schema script.
    FDConnectionAppSettings.SetParam("Database", file);
    CreateTableIfMissing(FDConnectionAppSettings, columns::Table);
    // Kept rows go in by direct inserts before the query opens, so they are not pending changes
    // and the query sees them.
    for (const StoredRow& row : RowsInMemory()[file])
        FDConnectionAppSettings.ExecSQL(
            QString("INSERT INTO %1 (\"%2\", %3, %4, %5) VALUES (:group, :id, :dataType, :value)")
                .arg(columns::Table, columns::group, columns::id, columns::data_type, columns::value),
            {{"group", row.group}, {"id", row.id}, {"dataType", row.dataType}, {"value", row.value}});
    QueryAppSettings.Open();
    if (fill) fill(*this);
}

TDMAppSettings::~TDMAppSettings() {
    try {
        // A pending edit is posted first, so it is part of the rows kept.
        PostPending();
        // A query that never opened has no rows to keep.
        if (!inMemoryOf_.isEmpty() && QueryAppSettings.Active()) KeepRowsInMemory();
    } catch (const std::exception& error) {
        qWarning() << "Application settings: an edit could not be posted:" << error.what();
    }
    QueryAppSettings.Close();
    FDConnectionAppSettings.Close();
}

void TDMAppSettings::KeepRowsInMemory() {
    std::vector<StoredRow> rows;
    for (QueryAppSettings.First(); !QueryAppSettings.Eof(); QueryAppSettings.Next())
        rows.push_back({fieldGroup_->Value(), fieldId_->Value(), fieldDataType_->Value(), fieldValue_->Value()});
    // The whole list is replaced, so the next instance for this file starts from this instance's
    // final rows.
    RowsInMemory()[inMemoryOf_] = std::move(rows);
}

void TDMAppSettings::QueryAppSettingsAfterOpen() {
    // The Read and Write methods dereference these pointers, so they need an open query.
    fieldGroup_ = &QueryAppSettings.FieldByName(columns::group);
    fieldId_ = &QueryAppSettings.FieldByName(columns::id);
    fieldDataType_ = &QueryAppSettings.FieldByName(columns::data_type);
    fieldValue_ = &QueryAppSettings.FieldByName(columns::value);
}

void TDMAppSettings::QueryAppSettingsAfterClose() {
    fieldGroup_ = nullptr;
    fieldId_ = nullptr;
    fieldDataType_ = nullptr;
    fieldValue_ = nullptr;
}

void TDMAppSettings::QueryAppSettingsAfterPost() {
    // The result is ignored; refused rows stay pending in the change log.
    if (QueryAppSettings.UpdatesPending()) ApplyCachedUpdates(&QueryAppSettings, 0);
}

bool TDMAppSettings::ValueExists(const QString& group, const QString& id) {
    // Locate makes the match the current record, which is why the callers read fieldValue_ right
    // after. Group and id ignore case, so "lcid" finds "LCID".
    return QueryAppSettings.Locate(QString("%1;%2").arg(columns::group, columns::id), {group, id},
                                   platform::LocateOption::CaseInsensitive);
}

bool TDMAppSettings::ReadBool(const QString& group, const QString& id) {
    // A missing row or a text such as "abc" gives false; "2" gives true.
    return ValueExists(group, id) && TextToInt(fieldValue_->AsString()) != 0;
}

int TDMAppSettings::ReadInteger(const QString& group, const QString& id) {
    return ValueExists(group, id) ? TextToInt(fieldValue_->AsString()) : 0;
}

QString TDMAppSettings::ReadString(const QString& group, const QString& id) {
    return ValueExists(group, id) ? fieldValue_->AsString() : QString();
}

void TDMAppSettings::WriteBool(const QString& group, const QString& id, bool value) {
    const QString text = QString::number(value ? 1 : 0);
    // Only a changed value is edited, so rewriting the same value posts nothing.
    if (!ValueExists(group, id))
        AppendValue(group, id, DataTypeBoolean, text);
    else if (fieldValue_->AsString() != text)
        EditValue(text);
    // Posting right away fires AfterPost, which applies the change.
    PostPending();
}

void TDMAppSettings::WriteInteger(const QString& group, const QString& id, int value) {
    if (!ValueExists(group, id))
        AppendValue(group, id, DataTypeInteger, QString::number(value));
    else if (TextToInt(fieldValue_->AsString()) != value)
        EditValue(QString::number(value));
    PostPending();
}

void TDMAppSettings::WriteString(const QString& group, const QString& id, const QString& value) {
    if (!ValueExists(group, id))
        AppendValue(group, id, DataTypeText, value);
    else if (fieldValue_->AsString() != value)
        EditValue(value);
    PostPending();
}

void TDMAppSettings::EditValue(const QString& value) {
    // This acts on the record ValueExists just located.
    QueryAppSettings.Edit();
    fieldValue_->SetAsString(value);
}

void TDMAppSettings::AppendValue(const QString& group, const QString& id, int dataType, const QString& value) {
    QueryAppSettings.Append();
    fieldGroup_->SetAsString(group);
    fieldId_->SetAsString(id);
    fieldDataType_->SetAsInteger(dataType);
    fieldValue_->SetAsString(value);
}

void TDMAppSettings::PostPending() {
    const platform::DataSetState state = QueryAppSettings.State();
    // A dataset in Browse state has nothing to post.
    if (state == platform::DataSetState::Edit || state == platform::DataSetState::Insert) QueryAppSettings.Post();
}

QString TDMAppSettings::GetDatabaseVersion() {
    if (!FDConnectionAppSettings.Connected()) return QString();
    QString sql;
    // Each server kind has its own version query; Other returns a fixed message.
    switch (FDConnectionAppSettings.GetServerKind()) {
        case platform::ServerKind::MSSQL:
        case platform::ServerKind::SQLAnywhere:
            sql = "SELECT @@version";
            break;
        case platform::ServerKind::MySQL:
        case platform::ServerKind::PostgreSQL:
            sql = "SELECT version()";
            break;
        case platform::ServerKind::SQLite:
            sql = "SELECT sqlite_version()";
            break;
        case platform::ServerKind::Other:
            sql = "SELECT 'Cannot determine database version'";
            break;
    }
    try {
        return FDConnectionAppSettings.ExecSQLScalar(sql).toString();
    } catch (const std::exception& error) {
        qCDebug(lcServices) << "Application settings: a value was not read:" << error.what();
        return QString();
    }
}

TAppSettings::TAppSettings()
    : ShowToolTips("True"),
      CurrentScale("Scale1"),
      Country(GetLocaleLanguageName()),
      LCID(LocaleUserDefaultId),
      MeasurementSystem(DefaultMeasurementSystem()),
      WindowState(0),
      LayoutAllowCustomization(false) {
    // fill runs while TDMAppSettings is being built, after the members above have their defaults,
    // so Load can write those defaults.
    dmAppSettings_ = std::make_unique<TDMAppSettings>(nullptr, [this](TDMAppSettings& dm) {
        try {
            Load(dm);
        } catch (const std::exception& error) {
            // A database that takes no write keeps the defaults in force in memory only.
            qWarning() << "Application settings: the defaults were not stored:" << error.what();
        }
    });
}

TAppSettings::~TAppSettings() {
    try {
        // Errors are only logged, since a destructor must not throw.
        Save();
    } catch (const std::exception& error) {
        qWarning() << "Application settings could not be saved:" << error.what();
    }
}

void TAppSettings::Load(TDMAppSettings& dm) {
    // A stored value overrides the member; a missing one gets the member's default written.
    // Example: on a first run with no ShowToolTips row, "True" is stored.
    const auto text = [&](const QString& id, QString& member) {
        if (dm.ValueExists(group_, id))
            member = dm.ReadString(group_, id);
        else
            dm.WriteString(group_, id, member);
    };
    text("ShowToolTips", ShowToolTips);
    text("CurrentScale", CurrentScale);
    text("DefaultCompany", DefaultCompany);
    text("Version", Version);
    text("Country", Country);
    if (dm.ValueExists(group_, "LCID"))
        LCID = dm.ReadInteger(group_, "LCID");
    else
        dm.WriteInteger(group_, "LCID", LCID);
    if (dm.ValueExists(group_, "MeasurementSystem")) {
        bool isInteger = false;
        const int value = TextToInt(dm.ReadString(group_, "MeasurementSystem"), &isInteger);
        // Examples: "1" stays "1", "01" becomes "1", and "Imperial" is replaced by the locale
        // default.
        MeasurementSystem = isInteger ? QString::number(value) : DefaultMeasurementSystem();
    } else {
        dm.WriteString(group_, "MeasurementSystem", MeasurementSystem);
    }
    if (dm.ValueExists(group_, "WindowState"))
        WindowState = static_cast<std::uint8_t>(dm.ReadInteger(group_, "WindowState") & 0xFF);
    else
        dm.WriteInteger(group_, "WindowState", WindowState);
    if (dm.ValueExists(group_, "LayoutAllowCustomization"))
        LayoutAllowCustomization = dm.ReadBool(group_, "LayoutAllowCustomization");
    else
        dm.WriteBool(group_, "LayoutAllowCustomization", LayoutAllowCustomization);
}

void TAppSettings::Save() {
    TDMAppSettings& dm = *dmAppSettings_;
    dm.WriteString(group_, "ShowToolTips", ShowToolTips);
    dm.WriteString(group_, "CurrentScale", CurrentScale);
    dm.WriteString(group_, "DefaultCompany", DefaultCompany);
    dm.WriteString(group_, "Version", Version);
    dm.WriteString(group_, "Country", Country);
    dm.WriteInteger(group_, "LCID", LCID);
    bool isInteger = false;
    const int measurementSystem = TextToInt(MeasurementSystem, &isInteger);
    // Save normalises the value exactly as Load does.
    dm.WriteString(group_, "MeasurementSystem",
                   isInteger ? QString::number(measurementSystem) : DefaultMeasurementSystem());
    dm.WriteInteger(group_, "WindowState", WindowState);
    dm.WriteBool(group_, "LayoutAllowCustomization", LayoutAllowCustomization);
}

TAppSettings& GetAppSettings() {
    // The instance is built on the first call and destroyed at program exit, and its destructor
    // saves the settings.
    static const std::unique_ptr<TAppSettings> shared = std::make_unique<TAppSettings>();
    return *shared;
}

}  // namespace kestrelon
