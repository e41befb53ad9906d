/*
 * Tests MemTable's JSON file format: saving and loading, the errors raised for unreadable or
 * missing files, and persistent tables that load on Open and save on Close or destruction. It also
 * tests export through the text writer. Helpers write and read raw files in the test home and
 * define a log table with one column of each field type. AddEntry appends and posts one row. A
 * failed load or a failed save is expected to leave the table as it was: open, and holding its
 * rows.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "platform/core/Exception.h"
#include "platform/data/DataSetTextWriter.h"
#include "platform/data/DataTestSupport.h"
#include "platform/data/MemTable.h"

namespace kestrelon::test {
namespace {

using platform::DataSet;
using platform::Exception;
using platform::FieldType;
using platform::MemTable;
using platform::StorageFormatException;

// Builds a file path in the test home; the default name is the log file that most tests share.
QString LogPath(const QString& name = "2026-01-02.json") {
    return QDir(TestHome()).filePath(name);
}

void WriteText(const QString& path, const QByteArray& content) {
    QFile file(path);
    // An ASSERT in a void helper returns only from this helper, not from the calling test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray ReadText(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty bytes instead of failing, so tests can still
    // compare against the result.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The columns of the event log, one of each kind besides.
void DefineLog(MemTable& table) {
    table.AddFieldDef("Date", FieldType::String, 20);
    table.AddFieldDef("Message1", FieldType::String, 128);
    table.AddFieldDef("Data", FieldType::Blob);
    table.AddFieldDef("Tag", FieldType::Integer);
    table.AddFieldDef("Weight", FieldType::Float);
    table.AddFieldDef("Sent", FieldType::Boolean);
    table.AddFieldDef("Day", FieldType::Date);
}

void AddEntry(MemTable& table, const QString& date, const QString& message, const QVariant& data, qint64 tag) {
    table.Append();
    table.FieldByName("Date").SetAsString(date);
    table.FieldByName("Message1").SetAsString(message);
    table.FieldByName("Data").SetValue(data);
    table.FieldByName("Tag").SetAsLargeInt(tag);
    table.FieldByName("Weight").SetAsFloat(12.5);
    // Even tags give true and odd tags give false, so the loaded rows can be told apart.
    table.FieldByName("Sent").SetAsBoolean(tag % 2 == 0);
    table.FieldByName("Day").SetValue(QDate(2026, 1, 2));
    table.Post();
}

TEST(MemTable, JsonFileKeepsFieldsAndValuesOfEveryKind) {
    MemTable table;
    DefineLog(table);
    table.Open();
    // The message mixes non-ASCII letters, quotes, a comma and a newline, and the blob holds a
    // zero byte, so any loss in escaping or decoding would show.
    AddEntry(table, "2026-01-02", QString::fromUtf8("Wägung \"1\", Zeile\nzwei"), QByteArray("\0\x01\xff", 3), 0);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so it survives only if the
    // integer is kept whole; the blob here is null.
    AddEntry(table, "2026-01-02", "second", QVariant(), 9007199254740993LL);
    table.SaveToFile(LogPath());

    MemTable loaded;
    loaded.LoadFromFile(LogPath());
    ASSERT_TRUE(loaded.Active());
    ASSERT_EQ(loaded.FieldNames(), table.FieldNames());
    // Field definitions, including size and type, come back from the file along with the values.
    EXPECT_EQ(loaded.FieldByName("Message1").Size(), 128);
    EXPECT_EQ(loaded.FieldByName("Data").DataType(), FieldType::Blob);
    ASSERT_EQ(loaded.RecordCount(), 2);
    EXPECT_EQ(loaded.FieldByName("Message1").AsString(), QString::fromUtf8("Wägung \"1\", Zeile\nzwei"));
    EXPECT_EQ(loaded.FieldByName("Data").AsBytes(), QByteArray("\0\x01\xff", 3));
    // Row 1 has tag 0, so Sent is true; row 2 has an odd tag, so Sent is false.
    EXPECT_TRUE(loaded.FieldByName("Sent").AsBoolean());
    EXPECT_DOUBLE_EQ(loaded.FieldByName("Weight").AsFloat(), 12.5);
    EXPECT_EQ(loaded.FieldByName("Day").Value().toDate(), QDate(2026, 1, 2));
    loaded.Next();
    EXPECT_TRUE(loaded.FieldByName("Data").IsNull());
    EXPECT_EQ(loaded.FieldByName("Tag").AsLargeInt(), 9007199254740993LL);
    EXPECT_FALSE(loaded.FieldByName("Sent").AsBoolean());
}

TEST(MemTable, FilesThatAreNoStoredDataSetGiveAClearStorageFormatError) {
    // Each case gives file content and a phrase the error message must contain; field and row
    // numbers in the messages count from 1.
    const struct {
        const char* name;
        QByteArray content;
        const char* says;
    } cases[] = {
        {"truncated", R"({"format": "Kestrelon data set", "version": 1, "fields": [)", "is not valid JSON"},
        {"empty", "", "is not valid JSON"},
        {"other json", R"({"rows": []})", "does not hold a stored data set"},
        {"array", "[1, 2]", "does not hold a stored data set"},
        {"later version", R"({"format": "Kestrelon data set", "version": 2, "fields": [], "rows": []})",
         "version 2 is not supported"},
        {"bad field type",
         R"({"format": "Kestrelon data set", "version": 1, "fields": [{"name": "Tag", "type": "Money"}], "rows": []})",
         "field 1 cannot be read"},
        {"text in an integer",
         R"({"format": "Kestrelon data set", "version": 1, "fields": [{"name": "Tag", "type": "Integer"}],
             "rows": [{"Tag": "many"}]})",
         "row 1, field \"Tag\" cannot be read"},
        {"unknown column",
         R"({"format": "Kestrelon data set", "version": 1, "fields": [{"name": "Tag", "type": "Integer"}],
             "rows": [{"Tag": 1}, {"Other": 2}]})",
         "row 2, field \"Other\" cannot be read"},
        {"row not an object", R"({"format": "Kestrelon data set", "version": 1, "fields": [], "rows": [3]})",
         "row 1 cannot be read"},
    };
    // Each case starts from an open table holding one row, so the checks after the catch prove
    // that a failed load keeps the earlier fields and rows.
    for (const auto& fileCase : cases) {
        SCOPED_TRACE(fileCase.name);
        WriteText(LogPath(), fileCase.content);
        MemTable table;
        DefineLog(table);
        table.Open();
        AddEntry(table, "kept", "kept", QVariant(), 1);
        try {
            table.LoadFromFile(LogPath());
            // Reaching this line means the bad file was accepted.
            ADD_FAILURE() << "loaded";
        } catch (const StorageFormatException& error) {
            EXPECT_TRUE(error.Message().contains(fileCase.says)) << error.Message().toStdString();
            // Every format error must also name the file it came from.
            EXPECT_TRUE(error.Message().contains(LogPath()));
        }
        ASSERT_TRUE(table.Active());
        EXPECT_EQ(table.RecordCount(), 1);
        EXPECT_EQ(table.FieldByName("Message1").AsString(), "kept");
    }
}

TEST(MemTable, AMissingFileIsAnErrorOfItsOwnKind) {
    MemTable table;
    try {
        // A format error is caught first and fails the test; the test passes only on another
        // Exception that names the file.
        table.LoadFromFile(LogPath("missing.json"));
        FAIL();
    } catch (const StorageFormatException&) {
        FAIL() << "a missing file is not a format error";
    } catch (const Exception& error) {
        EXPECT_TRUE(error.Message().contains("missing.json"));
    }
}

TEST(MemTable, OnlyTheJsonFormatIsWritten) {
    MemTable table;
    DefineLog(table);
    table.Open();
    // A .xml name throws, and the check after it shows that no file is left behind.
    EXPECT_THROW(table.SaveToFile(LogPath("log.xml")), Exception);
    EXPECT_FALSE(QFile::exists(LogPath("log.xml")));
}

TEST(MemTable, APersistentTableLoadsWhenOpenedAndSavesWhenClosed) {
    {
        MemTable table;
        DefineLog(table);
        // A persistent table loads its file on Open and saves on Close; the test expects it to
        // start empty.
        table.GetResourceOptions().persistent = true;
        table.GetResourceOptions().persistentFileName = LogPath();
        table.Open();
        EXPECT_TRUE(table.IsEmpty());
        AddEntry(table, "first run", "one", QVariant(), 1);
        table.Close();
        EXPECT_TRUE(QFile::exists(LogPath()));
        table.Open();
        AddEntry(table, "first run", "two", QVariant(), 2);
    }  // still open: destruction saves
    MemTable again;
    DefineLog(again);
    again.GetResourceOptions().persistent = true;
    again.GetResourceOptions().persistentFileName = LogPath();
    // A new table on the same file shows the rows from both sessions in order, so the save at
    // destruction kept the second row along with the first.
    again.Open();
    EXPECT_EQ(VisibleRows(again, {"Message1", "Tag"}), (QStringList{"one|1", "two|2"}));
}

TEST(MemTable, ACloseThatCannotSaveKeepsTheTableOpen) {
    MemTable table;
    DefineLog(table);
    table.GetResourceOptions().persistent = true;
    // The folder does not exist, so the save on Close fails.
    table.GetResourceOptions().persistentFileName = QDir(TestHome()).filePath("no/such/folder/log.json");
    table.Open();
    AddEntry(table, "d", "unsaved", QVariant(), 1);
    // A failed save throws and leaves the table active with its row.
    EXPECT_THROW(table.Close(), Exception);
    EXPECT_TRUE(table.Active());
    EXPECT_EQ(table.RecordCount(), 1);
    // Turning persistence off lets the destructor close without retrying the failing save.
    table.GetResourceOptions().persistent = false;
}

TEST(MemTable, EmptyDataSetDropsAllRowsWithoutLoggingThem) {
    MemTable table;
    DefineLog(table);
    table.SetCachedUpdates(true);
    table.Open();
    AddEntry(table, "d", "a", QVariant(), 1);
    table.CommitUpdates();
    // EmptyDataSet runs after CommitUpdates and logs no change, and the field definitions stay
    // locked, since AddFieldDef still throws.
    table.EmptyDataSet();
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_EQ(table.ChangeCount(), 0);
    EXPECT_THROW(table.AddFieldDef("More", FieldType::String), Exception);
}

TEST(MemTable, TextWriterExportsHeaderAndRowsWithTextQuoted) {
    MemTable table;
    table.AddFieldDef("Date", FieldType::String, 20);
    table.AddFieldDef("Message1", FieldType::String, 128);
    table.AddFieldDef("Data", FieldType::Blob);
    table.AddFieldDef("Tag", FieldType::Integer);
    table.Open();
    table.Append();
    table.FieldByName("Date").SetAsString("2026-01-02");
    table.FieldByName("Message1").SetAsString("said \"hi\", then left");
    table.FieldByName("Data").SetValue(QByteArray("bin"));
    table.FieldByName("Tag").SetAsInteger(0);
    table.Post();
    table.Append();
    table.FieldByName("Date").SetAsString("2026-01-03");
    // The second row sets only Date, so its other columns are null.
    table.Post();
    table.First();

    const QString path = QDir(TestHome()).filePath("2026-01-02.csv");
    // The old content must be replaced entirely, not kept or appended to.
    WriteText(path, "old content that must go");
    platform::WriteDataSetToTextFile(table, path);
    // The expected CSV has quoted column names, text quoted with inner quotes doubled, and CRLF
    // line ends; the blob gives an empty field, the integer 0 is unquoted, and nulls are nothing
    // between commas.
    EXPECT_EQ(ReadText(path), QByteArray("\"Date\",\"Message1\",\"Data\",\"Tag\"\r\n"
                                         "\"2026-01-02\",\"said \"\"hi\"\", then left\",,0\r\n"
                                         "\"2026-01-03\",,,\r\n"));
    // After the export the cursor is still on row 1, where First put it.
    EXPECT_EQ(table.RecNo(), 1);
}

// A save that was cut off leaves its temporary file beside the target; the next save clears it.
TEST(MemTable, SavingTheJsonAndTextFilesRemovesWhatAnInterruptedSaveLeft) {
    MemTable table;
    table.AddFieldDef("Message1", FieldType::String);
    table.Open();
    table.Append();
    table.FieldByName("Message1").SetAsString("kept");
    table.Post();
    // Each entry pairs a target path with the writer for it, so the JSON save and the CSV export
    // face the same stray files.
    const std::vector<std::pair<QString, std::function<void(const QString&)>>> writers{
        {LogPath("leftover.json"), [&](const QString& path) { table.SaveToFile(path); }},
        {LogPath("leftover.csv"), [&](const QString& path) { platform::WriteDataSetToTextFile(table, path); }}};
    for (const auto& [path, write] : writers) {
        SCOPED_TRACE(path.toStdString());
        // The save must remove the .a1B2c3 file, while the .notes file beside it must survive.
        WriteText(path + ".a1B2c3", "half a save");
        WriteText(path + ".notes", "not a save");
        write(path);
        EXPECT_FALSE(QFileInfo::exists(path + ".a1B2c3"));
        EXPECT_TRUE(QFileInfo::exists(path + ".notes"));
        EXPECT_TRUE(ReadText(path).contains("kept"));
    }
}

TEST(MemTable, TextWriterCanWriteTheAnsiCodePage) {
    MemTable table;
    table.AddFieldDef("Message1", FieldType::String);
    table.Open();
    table.Append();
    table.FieldByName("Message1").SetAsString(QString::fromUtf8("Größe €"));
    table.Post();
    const QString path = QDir(TestHome()).filePath("ansi.csv");
    platform::TextWriterOptions options;
    // Ansi encoding with no header row: the expected bytes differ from the UTF-8 form, and the
    // literal is split so that the hex escape before 'e' does not swallow it.
    options.encoding = platform::TextEncoding::Ansi;
    options.header = platform::TextHeader::None;
    platform::WriteDataSetToTextFile(table, path, options);
    EXPECT_EQ(ReadText(path), QByteArray("\"Gr\xf6\xdf"
                                         "e \x80\"\r\n"));
}

}  // namespace
}  // namespace kestrelon::test
