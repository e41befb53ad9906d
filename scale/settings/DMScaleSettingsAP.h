// The scale settings data module: the scale settings database, its eleven queries, the choice lists, the
// scale records with their defaults, the current scale's condition and command cache, the typed accessors
// and the indicator presets.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSource.h"
#include "platform/data/MemTable.h"
#include "platform/data/Query.h"

namespace kestrelon {

inline const QString ScaleSettingsDatabaseFileName = QStringLiteral("scale-settings.sqlite");

// An indicator type: the ID that scale_general.type stores and the indicator presets are chosen by.
struct ScaleTypeEntry {
    int ID;
    const char* Name;
};

// The indicator types in list order, ending with the terminator (-1, empty name).
inline constexpr std::array<ScaleTypeEntry, 17> ScaleTypeTable{{
    {0, "AD-432x"},
    {1, "Analogic"},
    {2, "Astec"},
    {3, "Cardinal"},
    {4, "Condec"},
    {5, "Varnel-7"},
    {6, "Custom"},
    {7, "GSE"},
    {8, "IQplus"},
    {9, "Mettler-Toledo"},
    {10, "Weigh-tronix"},
    {11, "Western (DF1000)"},
    {12, "Western (DF2000)"},
    {13, "Western (DF2500 Mode 6)"},
    {14, "IQplus (Command)"},
    {15, "User Defined"},
    {-1, ""},
}};

// The folder of "scale-settings.sqlite" for a settings-folder switch value: the value itself when the file
// is there (an empty value tests the bare file name, that is the current folder), else the application
// documents folder.
QString ScaleSettingsDatabaseFolder(const QString& settingsFolderSwitch);

// One per scale module, each with its own connection to the one database file. Every post and delete in
// the eleven queries is applied at once; a change whose apply fails is shown and stays pending.
class TDMScaleSettings : public QObject {
    Q_OBJECT

public:
    // Opens (or creates) the database, makes sure of its tables, fills the choice lists, opens the queries
    // with the first scale in name order current and fills the port-name list. Failures reach the caller.
    explicit TDMScaleSettings(QObject* owner = nullptr);
    // Posts the edits in progress and retries pending changes, then closes the queries and the connection.
    ~TDMScaleSettings() override;

    // Puts this module on the named scale with what the database holds, re-reading only what may differ from
    // it: of the given queries (all eleven without them), each one read before another connection last wrote
    // to the database, and the scale list also when it lacks the name. For a module that only reads (the
    // settings page's test module): its edits in progress and pending changes are dropped first. A query
    // that cannot be read again is logged and keeps its rows.
    void ReReadScale(const QString& name, std::initializer_list<const platform::Query*> queries);
    void ReReadScale(const QString& name);

    // --- Choice lists ---
    // Fills the port-name list again from the serial ports present, those in use included.
    void FillPortNames();

    // --- Scale records ---
    // Adds a scale named "Scale" and the smallest free number from 1 to 255 (or "Scale" alone), with a
    // default row in each table, stores it and makes it the current scale. Refuses with a message and
    // changes nothing when no name is free.
    void AddScale();
    // Posts the data sets that are being edited or inserted and retries the pending changes of the others.
    void PostPendingChanges();
    // Drops the edits in progress and the pending changes of all eleven data sets.
    void CancelPendingChanges();
    // Deletes every row of the current scale in all eleven tables; edits in progress of that scale are
    // dropped first. The next scale in the list becomes current.
    void DeleteScale();
    // Writes the display defaults into the current scale's display row, in edit; nothing is posted.
    void ResetScaleDisplay();
    // Writes the display defaults into the current row of a data set on scale_display.
    void SetDisplayDefaults(platform::DataSet& dataSet);

    // --- The current scale: accessors (a missing row or an empty column reads as "" or 0) ---
    QString GetScaleName() const;  // "" while the scale list is closed
    QString GetCaptionFormat() const;
    int GetDisplayMode() const;
    int GetBackgroundVisible() const;
    QString GetStyleName() const;
    int GetBackgroundColor() const;
    int GetPixelColorOn() const;
    int GetPixelColorOff() const;
    int GetPixelColorMotion() const;
    // 0 serial, 1 TCP, 2 UDP; 0 for a database whose scale_port has no device_layer column.
    int GetDeviceLayer() const;
    // Raw characters; throw platform::Exception on malformed stored notation. "" while closed.
    QString GetStartString() const;
    QString GetEndString() const;
    int GetPacketLength() const;  // 0 while closed
    int GetServerPort() const;
    int GetSendRawString() const;

    // The column of the data set's current row as a whole number (null and a missing row read as 0). A value
    // that is not one gives nothing: it is logged, and shown once per scale, table and column in the error
    // alert, after the caller's step, so that what needs it can stay off while the rest goes on.
    std::optional<int> StoredInteger(const platform::DataSet& dataSet, const QString& column) const;
    // The same for a column that holds any number.
    std::optional<double> StoredReal(const platform::DataSet& dataSet, const QString& column) const;

    // Setters into the current rows, which the caller has put in edit.
    void SetPortParity(int parityId);  // an ID of the parity list; another one throws
    void SetStartString(const QString& raw);
    void SetEndString(const QString& raw);
    void SetPacketLength(int length);

    // --- Indicator presets ---
    // Asks whether to use the port and data-packet presets of the indicator type that the type list stands
    // on; on any answer but No writes them into the current port and data-packet rows, left in edit.
    void ApplyIndicatorDefaults();

    // --- The current scale's condition and command texts, raw characters; "" when not configured ---
    QString ConditionGross;
    QString ConditionMotion;
    QString ConditionNegative;
    QString ConditionUnits;  // "kg", or "lb" under a locale that does not measure in metric, when no row gives one
    QString CommandRead;
    QString CommandZero;
    QString CommandGrossNet;
    QString CommandTare;
    QString CommandUnits;

    // --- Components, found by these object names ---
    platform::Connection FDConnection1;
    // In table order; the nine detail queries follow DataSourceGeneral by name, QueryScaleCondition is
    // filtered to the current scale.
    platform::Query QueryScaleGeneral;
    platform::Query QueryScaleDisplay;
    platform::Query QueryScalePort;
    platform::Query QueryScaleDataPacket;
    platform::Query QueryScaleCondition;
    platform::Query QueryScaleServer;
    platform::Query QueryScaleUDPClient;
    platform::Query QueryScaleRemoteDisplayPort;
    platform::Query QueryScaleDisplayAnimation;
    platform::Query QueryScaleDisplayCaption;
    platform::Query QueryScaleDisplayLayout;
    platform::DataSource DataSourceGeneral;
    // The eleven queries above, in table order.
    std::array<platform::Query*, 11> Queries();

    // Choice lists: fields ID (integer; text in the measurement-system list) and Description.
    platform::MemTable FDMemTableMeasurementSystem;
    platform::MemTable FDMemTableScaleType;
    platform::MemTable FDMemTableScaleConditionSeverity;
    platform::MemTable FDMemTablePortParity;
    platform::MemTable FDMemTablePortDataBits;
    platform::MemTable FDMemTablePortStopBits;
    platform::MemTable FDMemTablePortBaudRate;
    platform::MemTable FDMemTableDisplayMode;
    platform::MemTable FDMemTableDeviceLayer;
    platform::MemTable FDMemTableGaugeScaleType;
    platform::MemTable FDMemTableTransitionEffect;
    platform::MemTable FDMemTableTransitionEffectMode;
    platform::MemTable FDMemTableRotationAngle;
    platform::MemTable FDMemTablePositionType;
    // "Not connected" (0), then one row per serial port present; port_name columns store the Description.
    platform::MemTable FDMemTablePortNames;
    platform::DataSource DataSourceMeasurementSystem;
    platform::DataSource DataSourceScaleType;
    platform::DataSource DataSourceScaleConditionSeverity;
    platform::DataSource DataSourcePortParity;
    platform::DataSource DataSourcePortDataBits;
    platform::DataSource DataSourcePortStopBits;
    platform::DataSource DataSourcePortBaudRate;
    platform::DataSource DataSourceDisplayMode;
    platform::DataSource DataSourceDeviceLayer;
    platform::DataSource DataSourceGaugeScaleType;
    platform::DataSource DataSourceTransitionEffect;
    platform::DataSource DataSourceTransitionEffectMode;
    platform::DataSource DataSourceRotationAngle;
    platform::DataSource DataSourcePositionType;
    platform::DataSource DataSourcePortNames;

private:
    // Collects apply failures while an operation runs and shows them in one error box when the outermost
    // operation ends, so that a multi-table operation reports once.
    class FailureReport {
    public:
        explicit FailureReport(TDMScaleSettings& module);
        ~FailureReport();
        FailureReport(const FailureReport&) = delete;
        FailureReport& operator=(const FailureReport&) = delete;

    private:
        TDMScaleSettings& module_;
    };

    class Transaction;

    void AfterConstruction();
    void BeforeDestruction();
    void RemoveOrphanedDetailRows();
    void AddMissingDisplayColumns();
    bool EndTransaction(Transaction& transaction, qsizetype failuresBefore);

    void SetUpComponents();
    void FillChoiceLists();
    std::optional<QString> FindFreeScaleName();
    void DeleteScaleRows(platform::DataSet& dataSet);
    void ApplyPendingChanges(platform::DataSet& dataSet, bool reReadWhenApplied);
    void AddFailure(const QString& message);
    QString RefusalCause(const QString& databaseMessage) const;
    void ShowFailures();
    void ReportBadNumber(const platform::DataSet& dataSet, const platform::Field& field,
                         const platform::Exception& error, const char* kind) const;
    // Clears the cache and filters the condition rows to the scale, which fills the cache from them.
    void FilterConditions(const QString& scaleName);
    void ReportNotationErrors();
    QString* CacheMember(const QString& keyword);

    void QueryScaleGeneralBeforeOpen();
    void QueryScaleGeneralAfterClose();
    void QueryScaleGeneralAfterInsert();
    void QueryScaleGeneralBeforePost();
    void QueryScaleGeneralAfterScroll();
    void QueryScaleDisplayAfterInsert();
    void QueryScalePortAfterInsert(platform::DataSet& dataSet);
    void QueryScaleDataPacketAfterInsert();
    void QueryScaleConditionAfterInsert();
    void QueryScaleServerAfterInsert();
    void QueryScaleUDPClientAfterInsert();
    void QueryScaleDisplayAnimationAfterInsert();
    void QueryScaleDisplayCaptionAfterInsert();
    void QueryScaleDisplayLayoutAfterInsert();
    void QueryAfterPost(platform::DataSet& dataSet);
    void QueryAfterDelete(platform::DataSet& dataSet);
    void ReconcileError(platform::DataSet& dataSet, const platform::UpdateError& error);
    bool QueryScaleConditionFilterRecord(platform::DataSet& dataSet);

    // The database's data version (it moves with every commit of another connection) when each query of
    // Queries() was last read.
    qint64 DataVersion();
    void ReReadQueries(const QString& name, std::span<const platform::Query* const> wanted);
    void MarkAllRead(qint64 dataVersion);
    std::array<qint64, 11> readVersions_{};

    // The scale whose condition rows the cache and the condition filter were last built from.
    QString conditionScale_;
    int reportDepth_ = 0;
    QStringList failures_;
    // Malformed condition texts found by the filter, shown once each (by scale and text) after it ran.
    QStringList pendingNotationErrors_;
    QSet<QString> reportedNotationErrors_;
    mutable QSet<QString> reportedBadNumbers_;
};

}  // namespace kestrelon
