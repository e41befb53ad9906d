// The event log: one file of entries per day, kept between runs of the same day and exported to CSV.
#pragma once

#include <QObject>
#include <QString>

#include "platform/data/DataSource.h"
#include "platform/data/MemTable.h"

namespace kestrelon {

// One per process (DMLog). Entries carry the caller's category, type and three messages beside the date,
// time, computer name and IP address that the module fills in. Texts longer than their column are cut.
class TDMLog : public QObject {
    Q_OBJECT

public:
    // Opens today's log: <Log folder>/<yyyy-mm-dd>.json, set aside under a GUID extension when it cannot
    // be read as a log. A second failure to open is shown and the table stays closed until the next entry.
    explicit TDMLog(QObject* owner = nullptr);
    // Exports the day's entries to CSV, or deletes the day file when the log is empty; a file that cannot be
    // written is kept whole and named in a warning.
    ~TDMLog() override;

    // Errors (for example a table that cannot be opened) reach the caller.
    void AddLogEntry(const QString& category, const QString& type, const QString& message1, const QString& message2,
                     const QString& message3);
    // Writes the CSV and the day file now. An export or save error is shown; a reopening error is thrown.
    void Flush();

    // The day file and its CSV export, named after the day the module was made.
    QString LogFileName() const { return FDMemTableLog.GetResourceOptions().persistentFileName; }
    QString ExportFileName() const { return exportFileName_; }

    platform::MemTable FDMemTableLog;
    platform::DataSource DataSourceLog;

private:
    void AfterConstruction();
    void BeforeDestruction();
    void DefineFields();
    void SetLogFileNames();
    void RemoveLeftoversOfEveryDay();
    void OpenDayFile();
    void SetDayFileAside();
    void ExportToCSV();
    void FDMemTableLogAfterInsert();

    QString computerName_;
    QString ipAddress_;
    QString logFolder_;
    QString logFileExt_;
    QString exportFileName_;
};

// The process-wide instance while it lives.
extern TDMLog* DMLog;

}  // namespace kestrelon
