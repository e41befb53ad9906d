// Application-wide settings: the key/value table app_settings of "app-settings.sqlite", and the object
// that loads and saves the keys of the group "App".
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/data/Connection.h"
#include "platform/data/DataSource.h"
#include "platform/data/Query.h"

namespace kestrelon {

// The folder of "app-settings.sqlite" for a settings-folder switch value: the value itself when the file
// is there (an empty value tests the bare file name, that is the current folder), else the application
// documents folder.
QString AppSettingsDatabaseFolder(const QString& settingsFolderSwitch);

// Reads and writes single values by group and id (letter case ignored), stored as text.
class TDMAppSettings : public QObject {
    Q_OBJECT

public:
    // Opens the database (made when missing) and its table. fill runs in the same transaction once the query
    // is open, so that a first start writes the table and its rows at once. A file that cannot be used (no
    // database, damaged, unreadable, a folder) is said once in an error box and left as it is: this module,
    // and every later one of the run for that file, works on a database in memory that holds what the run
    // wrote in its place.
    explicit TDMAppSettings(QObject* owner = nullptr, const std::function<void(TDMAppSettings&)>& fill = {});
    // Posts an unposted edit, closes the query and disconnects.
    ~TDMAppSettings() override;

    // Makes the row found the query's current row.
    bool ValueExists(const QString& group, const QString& id);
    // A stored text reads as true when it is an integer other than 0; false when missing.
    bool ReadBool(const QString& group, const QString& id);
    // 0 when missing or not an integer.
    int ReadInteger(const QString& group, const QString& id);
    QString ReadString(const QString& group, const QString& id);
    // Each writer edits an existing row only when the value differs (see each), else appends a row.
    void WriteBool(const QString& group, const QString& id, bool value);
    // Compares the stored text read as an integer, so 0 over a text that is not one writes nothing.
    void WriteInteger(const QString& group, const QString& id, int value);
    void WriteString(const QString& group, const QString& id, const QString& value);

    // The database engine's version text; empty without a connection or when the query fails.
    QString GetDatabaseVersion();

    platform::Connection FDConnectionAppSettings;
    platform::Query QueryAppSettings;
    platform::DataSource DataSourceAppSettings;

private:
    void OpenFile(const QString& file, const std::function<void(TDMAppSettings&)>& fill);
    void OpenInMemory(const QString& file, const std::function<void(TDMAppSettings&)>& fill);
    // The rows as this module leaves them, for the next module of the run on the same file.
    void KeepRowsInMemory();
    void QueryAppSettingsAfterOpen();
    void QueryAppSettingsAfterClose();
    void QueryAppSettingsAfterPost();
    // On the row that ValueExists just made current.
    void EditValue(const QString& value);
    void AppendValue(const QString& group, const QString& id, int dataType, const QString& value);
    void PostPending();

    platform::Field* fieldGroup_ = nullptr;
    platform::Field* fieldId_ = nullptr;
    platform::Field* fieldDataType_ = nullptr;
    platform::Field* fieldValue_ = nullptr;
    // The file this module stands in for while it works in memory.
    QString inMemoryOf_;
};

// One member per key of the group "App"; loads every key on construction (writing the default of a
// missing one) and saves every key on destruction.
class TAppSettings {
    std::unique_ptr<TDMAppSettings> dmAppSettings_;
    const QString group_ = "App";

public:
    TAppSettings();
    ~TAppSettings();
    TAppSettings(const TAppSettings&) = delete;
    TAppSettings& operator=(const TAppSettings&) = delete;

    void Load(TDMAppSettings& dm);
    void Save();

    // These reach the database at the next Save.
    void SetWindowState(std::uint8_t windowState) { WindowState = windowState; }
    void SetLayoutAllowCustomization(bool allow) { LayoutAllowCustomization = allow; }

    QString ShowToolTips;
    QString CurrentScale;
    QString DefaultCompany;
    QString Version;
    QString Country;
    int LCID;
    // An integer in the form "%i": 0 Metric, 1 Imperial (US).
    QString MeasurementSystem;
    std::uint8_t WindowState;
    bool LayoutAllowCustomization;
};

// The shared instance, made (and so loaded) at the first call; deleted, and so saved, at program end.
TAppSettings& GetAppSettings();

}  // namespace kestrelon
