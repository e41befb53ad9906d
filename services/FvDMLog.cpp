#include "services/FvDMLog.h"
#include "services/Logging.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTime>
#include <QUuid>
#include <array>
#include <exception>

#include "platform/core/AtomicSave.h"
#include "platform/core/ComputerInfo.h"
#include "platform/core/DialogService.h"
#include "platform/core/ErrorText.h"
#include "platform/core/Exception.h"
#include "platform/core/Paths.h"
#include "platform/data/DataSetTextWriter.h"
#include "services/FvDMFolderUtils.h"

namespace kestrelon {

TDMLog* DMLog = nullptr;

namespace {

using platform::FieldType;

struct LogColumn {
    const char* name;
    FieldType type;
    int width;  // characters of a text column
};

const std::array<LogColumn, 12> LogColumns{{
    {"Date", FieldType::String, 20},
    {"Time", FieldType::String, 20},
    {"ComputerName", FieldType::String, 20},
    {"MachineID", FieldType::String, 8},
    {"IPAddress", FieldType::String, 20},
    {"Category", FieldType::String, 64},
    {"Type", FieldType::String, 64},
    {"Message1", FieldType::String, 128},
    {"Message2", FieldType::String, 128},
    {"Message3", FieldType::String, 128},
    {"Data", FieldType::Blob, 0},
    {"Tag", FieldType::Integer, 0},
}};

// Writes a text cut to its column's width (never splitting a surrogate pair), so a long text is never an error.
void SetText(platform::DataSet& table, const QString& column, const QString& text) {
    int width = 0;
    for (const LogColumn& c : LogColumns)
        if (column == QLatin1String(c.name)) width = c.width;
    QString fitted = text.left(width);
    if (!fitted.isEmpty() && fitted.back().isHighSurrogate()) fitted.chop(1);
    table.FieldByName(column).SetAsString(fitted);
}

// The locale's separator between hours and minutes; ":" when its time format shows none.
QString TimeSeparator() {
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    int i = 0;
    while (i < format.size() && format[i] != 'h' && format[i] != 'H') ++i;
    while (i < format.size() && (format[i] == 'h' || format[i] == 'H')) ++i;
    if (i < format.size() && !format[i].isLetter() && format[i] != '\'') return QString(format[i]);
    return ":";
}

void ShowError(const std::exception& error) {
    platform::MessageDlg(platform::ErrorText(error), platform::DialogType::Error, platform::DialogButton::Close);
}

}  // namespace

TDMLog::TDMLog(QObject* owner) : QObject(owner), FDMemTableLog(this), DataSourceLog(&FDMemTableLog, this) {
    setObjectName("DMLog");
    FDMemTableLog.setObjectName("FDMemTableLog");
    DataSourceLog.setObjectName("DataSourceLog");
    DefineFields();
    FDMemTableLog.AfterInsert = [this](platform::DataSet&) { FDMemTableLogAfterInsert(); };
    if (DMLog == nullptr) DMLog = this;
    AfterConstruction();
}

TDMLog::~TDMLog() {
    BeforeDestruction();
    if (DMLog == this) DMLog = nullptr;
}

void TDMLog::AfterConstruction() {
    const platform::ComputerInfo computerInfo;
    computerName_ = computerInfo.ComputerName();
    ipAddress_ = computerInfo.IPAddress();

    {
        const TDMFolderUtils folderUtils;
        logFolder_ = TDMFolderUtils::GetLogFolder();
        logFileExt_ = TDMFolderUtils::GetLogFileExt();
    }
    QDir().mkpath(logFolder_);
    SetLogFileNames();
    RemoveLeftoversOfEveryDay();

    platform::ResourceOptions& options = FDMemTableLog.GetResourceOptions();
    options.persistent = true;
    try {
        OpenDayFile();
    } catch (const platform::StorageFormatException&) {
        SetDayFileAside();
    } catch (const std::exception& error) {
        // Anything else gets the second attempt below, which shows its error.
        qCDebug(lcServices) << "Log: the day file did not open at the first attempt:" << error.what();
    }
    if (!FDMemTableLog.Active()) {
        try {
            DefineFields();
            FDMemTableLog.Open();
        } catch (const std::exception& error) {
            ShowError(error);
        }
    }
}

// A day file replaces the definitions with its own fields when it is read, so they are set again before
// the table is opened without it.
void TDMLog::DefineFields() {
    FDMemTableLog.ClearFieldDefs();
    for (const LogColumn& column : LogColumns) FDMemTableLog.AddFieldDef(column.name, column.type, column.width);
}

void TDMLog::SetLogFileNames() {
    const QString base = platform::PathCombine(logFolder_, QDate::currentDate().toString("yyyy-MM-dd"));
    FDMemTableLog.GetResourceOptions().persistentFileName = platform::ChangeFileExt(base, logFileExt_);
    exportFileName_ = platform::ChangeFileExt(base, "csv");
}

// A file that the storage layer reads but that lacks the log's columns counts as unreadable too: it is
// closed without being written back, so that it can be set aside whole.
void TDMLog::OpenDayFile() {
    FDMemTableLog.Open();
    for (const LogColumn& column : LogColumns) {
        if (FDMemTableLog.FindField(column.name) != nullptr) continue;
        platform::ResourceOptions& options = FDMemTableLog.GetResourceOptions();
        options.persistent = false;
        FDMemTableLog.Close();
        options.persistent = true;
        throw platform::StorageFormatException(
            QString("The log file %1 has no column %2").arg(LogFileName(), column.name));
    }
}

// A save of today's files removes their own leftovers; a save interrupted on an earlier day left its temporary
// file beside that day's files, which no later save names.
void TDMLog::RemoveLeftoversOfEveryDay() {
    const QRegularExpression leftover(QRegularExpression::anchoredPattern(
        QString(R"(\d{4}-\d{2}-\d{2}\.(%1|csv)\.[A-Za-z0-9]{6})").arg(QRegularExpression::escape(logFileExt_))));
    QSet<QString> dayFiles;
    for (const QFileInfo& entry : QDir(logFolder_).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
        if (leftover.match(entry.fileName()).hasMatch()) dayFiles.insert(entry.absoluteFilePath().chopped(7));
    for (const QString& dayFile : dayFiles) platform::RemoveLeftoverSaveFiles(dayFile);
}

void TDMLog::SetDayFileAside() {
    const QString guid = QUuid::createUuid().toString(QUuid::Id128).toUpper();
    QFile::rename(LogFileName(), platform::ChangeFileExt(LogFileName(), guid));
}

void TDMLog::ExportToCSV() {
    platform::TextWriterOptions options;
    options.separator = ',';
    options.quote = '"';
    options.header = platform::TextHeader::ColumnNames;
    platform::WriteDataSetToTextFile(FDMemTableLog, exportFileName_, options);
}

void TDMLog::FDMemTableLogAfterInsert() {
    const QString separator = TimeSeparator();
    SetText(FDMemTableLog, "Date", QDate::currentDate().toString("yyyy-MM-dd"));
    SetText(FDMemTableLog, "Time", QTime::currentTime().toString(QString("hh'%1'mm'%1'ss").arg(separator)));
    SetText(FDMemTableLog, "ComputerName", computerName_);
    SetText(FDMemTableLog, "IPAddress", ipAddress_);
    SetText(FDMemTableLog, "MachineID", QString(""));
    FDMemTableLog.FieldByName("Data").Clear();
    FDMemTableLog.FieldByName("Tag").SetAsInteger(0);
}

void TDMLog::AddLogEntry(const QString& category, const QString& type, const QString& message1, const QString& message2,
                         const QString& message3) {
    if (!FDMemTableLog.Active()) FDMemTableLog.Open();
    FDMemTableLog.Append();
    SetText(FDMemTableLog, "Category", category);
    SetText(FDMemTableLog, "Type", type);
    SetText(FDMemTableLog, "Message1", message1);
    SetText(FDMemTableLog, "Message2", message2);
    SetText(FDMemTableLog, "Message3", message3);
    FDMemTableLog.Post();
    FDMemTableLog.Refresh();
}

void TDMLog::Flush() {
    try {
        if (FDMemTableLog.RecordCount() > 0) ExportToCSV();
        FDMemTableLog.Close();
    } catch (const std::exception& error) {
        ShowError(error);
        return;
    }
    FDMemTableLog.Open();
}

// A log that never opened is left alone: its day file may hold entries that could not be read this time.
void TDMLog::BeforeDestruction() {
    try {
        if (FDMemTableLog.RecordCount() > 0) {
            ExportToCSV();
        } else if (FDMemTableLog.Active()) {
            // A day without entries leaves no file: the empty table is not written only to be deleted.
            platform::ResourceOptions& options = FDMemTableLog.GetResourceOptions();
            options.persistent = false;
            FDMemTableLog.Close();
            options.persistent = true;
            QFile::remove(LogFileName());
        }
    } catch (const std::exception& error) {
        // The process is ending: no box can be shown, the warning names the file and why.
        qCWarning(lcServices).noquote() << "Log: not saved at the end:" << error.what();
    }
    try {
        FDMemTableLog.Close();
    } catch (const std::exception& error) {
        qCWarning(lcServices).noquote() << "Log: not saved at the end:" << error.what();
    }
}

}  // namespace kestrelon
