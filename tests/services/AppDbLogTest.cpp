/*
 * Tests for TDMLog, which keeps the day's events in an in-memory table. The table is saved as a
 * JSON day file named after the current date in the Log folder under the documents folder,
 * together with a CSV export of the same name. The tests cover reloading entries on reopen, CSV
 * columns and quoting, and setting aside unreadable, foreign or special files under the date plus
 * 32 hexadecimal digits. They also cover the error shown when opening fails twice, cutting texts
 * to their column width, replacing the day file whole on each save, and removing the temporary
 * leftovers of cut-short saves at start. The helper paths are recomputed from the current date on
 * each call.
 */
#include "services/FvDMLog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "AppDbTestSupport.h"
#include "platform/core/ComputerInfo.h"
#include "platform/core/DialogService.h"
#include "platform/data/MemTable.h"

using namespace kestrelon;
using namespace kestrelon::test;
using kestrelon::platform::DialogButton;
using kestrelon::platform::DialogType;
using kestrelon::platform::ScopedDialogAnswerer;

namespace {

QString LogFolder() {
    return AppDocumentsFolder() + "/Log";
}
QString Today() {
    return QDate::currentDate().toString("yyyy-MM-dd");
}
QString DayFile() {
    return LogFolder() + "/" + Today() + ".json";
}
QString CsvFile() {
    return LogFolder() + "/" + Today() + ".csv";
}

QStringList CsvLines() {
    // Lines end in CRLF, and the final CRLF leaves an empty last element that is dropped:
    // "h\r\nr\r\n" splits into three parts and gives two lines.
    QStringList lines = QString::fromUtf8(ReadBytes(CsvFile())).split("\r\n");
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

QStringList LogFolderEntries() {
    // Folders are listed as well as files, so a set-aside folder or a stray subfolder shows up in
    // the comparisons.
    return QDir(LogFolder()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

ino_t Inode(const QString& path) {
    struct stat info {};
    // Returns 0 when stat fails, so a missing file compares as inode 0.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

TEST(EventLog, FilesAreNamedAfterTheDayInTheLogFolder) {
    TDMLog log;
    EXPECT_EQ(log.LogFileName(), DayFile());
    EXPECT_EQ(log.ExportFileName(), CsvFile());
    EXPECT_TRUE(QFileInfo(LogFolder()).isDir());
    EXPECT_EQ(DMLog, &log);
}

TEST(EventLog, EntriesSurviveACloseAndReopenOnTheSameDay) {
    {
        TDMLog log;
        log.AddLogEntry("Email", "Send", "to@example.com", "Ticket", "");
    }
    // No Flush is called in the scope above, so these files can only come from the log's
    // destruction.
    ASSERT_TRUE(QFileInfo::exists(DayFile()));
    // Two lines: the header and the one entry.
    ASSERT_EQ(CsvLines().size(), 2);

    TDMLog log;
    ASSERT_EQ(log.FDMemTableLog.RecordCount(), 1);
    log.FDMemTableLog.First();
    EXPECT_EQ(log.FDMemTableLog.FieldByName("Message1").AsString(), "to@example.com");
    log.AddLogEntry("Email", "Send", "second@example.com", "Ticket 2", "");
    // Flush writes both files now instead of waiting for destruction.
    log.Flush();

    const QStringList lines = CsvLines();
    // The CSV holds the header, the entry reloaded from the day file and the new one, so it is
    // written from the whole table and not only from this run's entries.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].contains("\"to@example.com\""));
    EXPECT_TRUE(lines[2].contains("\"second@example.com\""));
    EXPECT_EQ(log.FDMemTableLog.RecordCount(), 2);
}

TEST(EventLog, CsvHasTheColumnNamesAndOneQuotedLinePerEntry) {
    const platform::ComputerInfo computer;
    {
        TDMLog log;
        // Message1 carries embedded quotes and Message2 carries a comma, to test CSV quoting.
        log.AddLogEntry("Email", "Send", "a \"quoted\" word", "b,c", "");
        log.Flush();
    }
    const QStringList lines = CsvLines();
    ASSERT_EQ(lines.size(), 2);
    // Removing the quotes and turning commas into bars compares the column names whether or not
    // each one is quoted.
    EXPECT_EQ(lines[0].split(',').join('|').remove('"'),
              "Date|Time|ComputerName|MachineID|IPAddress|Category|Type|Message1|Message2|Message3|Data|Tag");
    // The pattern expects the date, a time of three two-digit groups with any separator, the
    // computer name cut to 20 characters, an empty MachineID, the IP address, doubled inner
    // quotes, the comma kept inside quotes, an empty Message3, an unquoted empty Data and Tag 0.
    // The names are escaped because they may hold regex characters.
    const QString expected = QString(
                                 "\"%1\",\"\\d\\d.\\d\\d.\\d\\d\",\"%2\",\"\",\"%3\",\"Email\",\"Send\","
                                 "\"a \"\"quoted\"\" word\",\"b,c\",\"\",,0")
                                 .arg(Today(), QRegularExpression::escape(computer.ComputerName().left(20)),
                                      QRegularExpression::escape(computer.IPAddress()));
    EXPECT_TRUE(QRegularExpression("^" + expected + "$").match(lines[1]).hasMatch()) << lines[1].toStdString();
}

TEST(EventLog, DayWithoutEntriesLeavesNoDayFileAndKeepsAnEarlierCsv) {
    // With no entries, the log writes no day file and must leave an earlier CSV of the same day as
    // it was.
    WriteBytes(CsvFile(), "earlier run\r\n");
    { TDMLog log; }
    EXPECT_FALSE(QFileInfo::exists(DayFile()));
    EXPECT_EQ(ReadBytes(CsvFile()), "earlier run\r\n");
}

TEST(EventLog, UnreadableDayFileIsSetAsideAndANewOneWorks) {
    const QByteArray damaged = "{ this is not json";
    WriteBytes(DayFile(), damaged);
    {
        TDMLog log;
        EXPECT_EQ(log.FDMemTableLog.RecordCount(), 0);
        log.AddLogEntry("Email", "Send", "after", "", "");
    }
    // A set-aside name is today's date, a dot and 32 uppercase hexadecimal digits.
    const QRegularExpression setAside("^" + Today() + "\\.[0-9A-F]{32}$");
    QStringList asideFiles = LogFolderEntries().filter(setAside);
    ASSERT_EQ(asideFiles.size(), 1) << LogFolderEntries().join(' ').toStdString();
    // The damaged bytes are moved unchanged, not rewritten.
    EXPECT_EQ(ReadBytes(LogFolder() + "/" + asideFiles[0]), damaged);

    TDMLog reopened;
    // The reopened log reads the fresh day file written after the set-aside, holding only the one
    // new entry.
    ASSERT_EQ(reopened.FDMemTableLog.RecordCount(), 1);
    EXPECT_EQ(reopened.FDMemTableLog.FieldByName("Message1").AsString(), "after");
}

TEST(EventLog, DayFileOfAnotherTableIsSetAsideUnchanged) {
    {
        // A table with a different field set is saved at the day file's name; the log must treat
        // it as no log of its own.
        platform::MemTable other;
        other.AddFieldDef("ID", platform::FieldType::Integer);
        other.Open();
        other.Append();
        other.FieldByName("ID").SetAsInteger(7);
        other.Post();
        QDir().mkpath(LogFolder());
        other.SaveToFile(DayFile());
    }
    const QByteArray foreign = ReadBytes(DayFile());

    TDMLog log;
    // The entry is taken without a throw, so the log went on with a fresh table after setting the
    // file aside.
    EXPECT_NO_THROW(log.AddLogEntry("Email", "Send", "", "", ""));
    const QStringList asideFiles = LogFolderEntries().filter(QRegularExpression("\\.[0-9A-F]{32}$"));
    ASSERT_EQ(asideFiles.size(), 1);
    EXPECT_EQ(ReadBytes(LogFolder() + "/" + asideFiles[0]), foreign);
}

// A day file the user may not read fails both openings (a file that is there but no log is set aside instead).
TEST(EventLog, SecondFailureToOpenIsShownAndTheNextEntryRaises) {
    // When this call returns a child, this run only checks that child's result; the checks below
    // run in the run where nothing is returned.
    if (const auto child = RerunAsNobody()) {
        EXPECT_TRUE(child->Passed()) << child->output.toStdString();
        return;
    }
    QDir().mkpath(LogFolder());
    WriteBytes(DayFile(), "{}");
    // An empty permission set leaves the file unreadable for a user that file permissions apply
    // to.
    ASSERT_TRUE(QFile::setPermissions(DayFile(), QFile::Permissions()));
    ScopedDialogAnswerer answerer;
    {
        TDMLog log;
        ASSERT_EQ(answerer.Dialogs().size(), 1u);
        EXPECT_EQ(answerer.Dialogs()[0].Type, DialogType::Error);
        EXPECT_EQ(answerer.Dialogs()[0].Buttons, DialogButton::Close);
        EXPECT_FALSE(answerer.Dialogs()[0].Text.isEmpty());
        // After both openings fail, the table stays inactive, which is why the next entry throws.
        EXPECT_FALSE(log.FDMemTableLog.Active());
        EXPECT_THROW(log.AddLogEntry("Email", "Send", "", "", ""), std::exception);
    }
    // Unlike an unparsable file, the unreadable file stays where it is and nothing is set aside.
    EXPECT_TRUE(QFileInfo(DayFile()).isFile());
    EXPECT_TRUE(LogFolderEntries().filter(QRegularExpression("\\.[0-9A-F]{32}$")).isEmpty());
}

// What lies at the day file's name is no log: it is set aside whole, without blocking, and said once.
TEST(EventLog, AFifoADeviceOrAFolderInPlaceOfTheDayFileIsSetAsideWithOneWarningAndLoggingGoesOn) {
    for (const SpecialFileKind& kind : SpecialFileKinds()) {
        SCOPED_TRACE(kind.said);
        // Each kind starts from an empty Log folder, so the set-aside count of one belongs to this
        // kind alone.
        QDir(LogFolder()).removeRecursively();
        QDir().mkpath(LogFolder());
        ASSERT_TRUE(kind.make(DayFile()));
        const CapturedWarnings warnings;
        ScopedDialogAnswerer answerer;
        {
            TDMLog log;
            EXPECT_NO_THROW(log.AddLogEntry("Email", "Send", "after", "", ""));
        }
        EXPECT_TRUE(answerer.Dialogs().empty());
        // Exactly one warning names both the day file's path and the kind of thing found there.
        EXPECT_EQ(warnings.Count({DayFile(), kind.said}), 1) << warnings.Messages().join('\n').toStdString();
        // The System flag is needed for FIFOs and device nodes to be listed.
        const QStringList entries = QDir(LogFolder()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        EXPECT_EQ(entries.filter(QRegularExpression("\\.[0-9A-F]{32}$")).size(), 1) << entries.join(' ').toStdString();
        // After the set-aside, a regular day file holding the new entry takes the name.
        EXPECT_TRUE(ReadBytes(DayFile()).contains("after"));
    }
}

TEST(EventLog, LongTextsAreCutToTheirColumnWidth) {
    const QString longText(300, 'x');
    {
        TDMLog log;
        // Message3 is 127 characters plus one character that takes two UTF-16 units; cutting at
        // 128 units would split it, so the whole character is dropped and 127 remain.
        EXPECT_NO_THROW(log.AddLogEntry(longText, longText, longText, longText, QString(127, 'y') + "\U0001F600"));
        // The cut is already applied in the table, before any save.
        EXPECT_EQ(log.FDMemTableLog.FieldByName("Category").AsString().size(), 64);
    }
    TDMLog reopened;
    ASSERT_EQ(reopened.FDMemTableLog.RecordCount(), 1);
    const auto text = [&](const char* column) { return reopened.FDMemTableLog.FieldByName(column).AsString(); };
    EXPECT_EQ(text("Category"), longText.left(64));
    EXPECT_EQ(text("Type"), longText.left(64));
    EXPECT_EQ(text("Message1"), longText.left(128));
    EXPECT_EQ(text("Message2"), longText.left(128));
    EXPECT_EQ(text("Message3"), QString(127, 'y'));
    // Columns that AddLogEntry does not fill keep an empty MachineID, a Tag of 0 and a null Data.
    EXPECT_EQ(text("MachineID"), "");
    EXPECT_EQ(reopened.FDMemTableLog.FieldByName("Tag").AsInteger(), 0);
    EXPECT_TRUE(reopened.FDMemTableLog.FieldByName("Data").IsNull());
}

TEST(EventLog, DayFileIsReplacedWholeNeverRewrittenInPlace) {
    TDMLog log;
    log.AddLogEntry("Email", "Send", "first", "", "");
    log.Flush();
    const QByteArray firstContent = ReadBytes(DayFile());
    const QString earlierName = LogFolder() + "/earlier-link";
    // A hard link keeps the first file reachable; if the save rewrote the file in place, the
    // linked name would show the new content too.
    ASSERT_EQ(::link(QFile::encodeName(DayFile()).constData(), QFile::encodeName(earlierName).constData()), 0);
    const ino_t firstInode = Inode(DayFile());

    log.AddLogEntry("Email", "Send", "second", "", "");
    log.Flush();

    // A new inode under the same name shows that the day file was replaced by another file.
    EXPECT_NE(Inode(DayFile()), firstInode);
    EXPECT_EQ(ReadBytes(earlierName), firstContent);
    EXPECT_TRUE(ReadBytes(DayFile()).contains("second"));
    QFile::remove(earlierName);
    // With the link removed, only the day's two files remain, so the save left no temporary file
    // behind.
    EXPECT_EQ(LogFolderEntries(), (QStringList{Today() + ".csv", Today() + ".json"}));
}

}  // namespace

// A save cut short leaves its temporary file beside the day's file; those of earlier days are named by no
// later save, so the log clears the leftovers of every day when it starts. Nothing else is touched.
TEST(EventLog, LeftoversOfAnInterruptedSaveOfAnyDayAreRemovedAtStart) {
    // Each leftover is a date-named .json or .csv file followed by a dot and six letters or
    // digits.
    const QStringList leftovers{"2026-01-01.json.Ab12Cd", "2026-01-01.csv.Zz9Yy8", "2025-12-31.json.000000",
                                Today() + ".json.q1W2e3", Today() + ".csv.R4t5Y6"};
    // These show what does not match: plain day files, a set-aside file, a stem that is no date,
    // and a suffix of seven characters.
    const QStringList kept{"2026-01-01.json", "2026-01-01.csv", "2026-01-01.0123456789ABCDEF0123456789ABCDEF",
                           "notes.json.Ab12Cd", "2026-01-01.json.Ab12Cd7"};
    for (const QString& name : leftovers + kept) WriteBytes(LogFolder() + "/" + name, "content\n");

    { TDMLog log; }

    QStringList expected = kept;
    // Sorted to compare with the folder's name-ordered listing.
    expected.sort();
    EXPECT_EQ(LogFolderEntries(), expected);
}
