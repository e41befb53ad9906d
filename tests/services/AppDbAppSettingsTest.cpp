/*
 * Tests the settings store in app-settings.sqlite. TAppSettings loads and saves the named app
 * keys, TDMAppSettings reads and writes rows of app_settings by group and id, and
 * AppSettingsDatabaseFolder chooses which file is used. The fixture gives each case an empty
 * command line and a current folder of its own. Seed and StoredValue open the file directly,
 * before or after a module uses it. Many cases put a module in its own braces, so its destructor
 * saves before the file is read back.
 */
#include "services/FvDMAppSettings.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "platform/core/DialogService.h"

#include "AppDbTestSupport.h"
#include "services/FDHelpers.h"
#include "services/FvDMFolderUtils.h"
#include "services/WinHelpers.h"

using namespace kestrelon;
using namespace kestrelon::test;

namespace {

// Each case runs with no settings-folder switch and in a current folder of its own, so the database is the
// one in the application documents folder unless a case puts one elsewhere.
class AppSettings : public ::testing::Test {
protected:
    // A fresh current folder is needed because an app-settings.sqlite in the current folder is
    // picked over the documents folder, as the folder cases below show.
    void SetUp() override {
        const QString current = TestHome() + "/current";
        QDir().mkpath(current);
        previousCurrent_ = QDir::currentPath();
        QDir::setCurrent(current);
    }
    void TearDown() override { QDir::setCurrent(previousCurrent_); }

    static QString DefaultDatabase() { return AppDocumentsFolder() + "/app-settings.sqlite"; }

    // A database file holding the given rows of app_settings, made before any module opens it.
    static void Seed(const QString& path, const std::vector<std::pair<QString, QString>>& idValues,
                     const QString& group = "App") {
        QDir().mkpath(QFileInfo(path).path());
        auto connection = OpenDatabase(path);
        // The table is made with the shipped script, so seeded files have the same columns as the
        // ones the module makes.
        connection->ExecSQL(QString::fromUtf8(ReadBytes(SchemaSourceDir() + "/app_settings_Create.sql")));
        for (const auto& [id, value] : idValues)
            connection->ExecSQL("INSERT INTO app_settings (\"group\", id, data_type, value) VALUES (:g, :i, 3, :v)",
                                {{"g", group}, {"i", id}, {"v", value}});
    }

    static QString StoredValue(const QString& path, const QString& id) {
        auto connection = OpenDatabase(path);
        const auto rows =
            Rows(*connection, "SELECT value FROM app_settings WHERE id = :id COLLATE NOCASE", {{"id", id}});
        // Ids match without regard to case; when the id does not match exactly one row, the result
        // is "<n rows>", so a missing or duplicated key shows its count in the failure instead of
        // an empty string.
        return rows.size() == 1 ? rows[0][0].toString() : QString("<%1 rows>").arg(rows.size());
    }

    QString previousCurrent_;
    // Replaces the arguments the modules see with an empty list for the fixture's lifetime, so no
    // -settings-folder switch reaches them.
    ScopedCommandLineArguments noSwitch_{QStringList{}};
};

TEST_F(AppSettings, FirstStartWritesTheNineAppKeysInOrderWithTheirDefaults) {
    { TAppSettings settings; }

    // The settings object is already destroyed here, so its first-start writes are in the file.
    auto connection = OpenDatabase(DefaultDatabase());
    const auto rows = Rows(*connection, "SELECT \"group\", id, data_type, value FROM app_settings ORDER BY rowid");
    // The default depends on the locale: "1" for the US measurement system, otherwise "0".
    const QString measurement = IsUSMeasurementSystem() ? "1" : "0";
    // The nine keys are expected in rowid order; only LayoutAllowCustomization has data_type 5,
    // and the rest have 3.
    const std::vector<std::tuple<QString, int, QString>> expected = {
        {"ShowToolTips", 3, "True"},
        {"CurrentScale", 3, "Scale1"},
        {"DefaultCompany", 3, ""},
        {"Version", 3, ""},
        {"Country", 3, GetLocaleLanguageName()},
        {"LCID", 3, "1024"},
        {"MeasurementSystem", 3, measurement},
        {"WindowState", 3, "0"},
        {"LayoutAllowCustomization", 5, "0"},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0].toString(), "App") << i;
        EXPECT_EQ(rows[i][1].toString(), std::get<0>(expected[i])) << i;
        EXPECT_EQ(rows[i][2].toInt(), std::get<1>(expected[i])) << i;
        EXPECT_EQ(rows[i][3].toString(), std::get<2>(expected[i])) << i;
    }
}

TEST_F(AppSettings, StoredKeysAreFoundInAnyLetterCase) {
    // The group and id are seeded in lower case; the stored value is found, and the total stays at
    // nine rows, so this row was reused and only the other eight keys were added.
    Seed(DefaultDatabase(), {{"showtooltips", "False"}}, "app");

    {
        TAppSettings settings;
        EXPECT_EQ(settings.ShowToolTips, "False");
    }
    auto connection = OpenDatabase(DefaultDatabase());
    EXPECT_EQ(Rows(*connection, "SELECT id FROM app_settings WHERE id = 'ShowToolTips' COLLATE NOCASE").size(), 1u);
    EXPECT_EQ(Rows(*connection, "SELECT id FROM app_settings").size(), 9u);
}

TEST_F(AppSettings, ReadersTakeTheStoredTextAsAnInteger) {
    Seed(DefaultDatabase(),
         {{"True", "True"}, {"Two", "2"}, {"Zero", "0"}, {"Minus", "-7"}, {"Text", "abc"}, {"Empty", ""}});
    TDMAppSettings dm;
    struct Case {
        const char* id;
        bool asBool;
        int asInteger;
    };
    // Both readers take the text as an integer: "True" and "abc" are not integers, so they give 0
    // and false; any non-zero value, such as -7, is true; a missing key gives 0.
    const Case cases[] = {
        {"True", false, 0}, {"Two", true, 2},    {"Zero", false, 0},    {"Minus", true, -7},
        {"Text", false, 0}, {"Empty", false, 0}, {"Missing", false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dm.ReadBool("App", c.id), c.asBool) << c.id;
        EXPECT_EQ(dm.ReadInteger("App", c.id), c.asInteger) << c.id;
    }
    // The group and the id both match without regard to case.
    EXPECT_EQ(dm.ReadString("APP", "two"), "2");
    EXPECT_EQ(dm.ReadString("App", "Missing"), "");
    // ValueExists looks only in the group it is given.
    EXPECT_FALSE(dm.ValueExists("Other", "Two"));
}

TEST_F(AppSettings, WritersEditOnlyWhenTheValueDiffers) {
    Seed(DefaultDatabase(), {{"Count", "abc"}, {"Name", "Scale1"}, {"Flag", "1"}});
    TDMAppSettings dm;
    int edits = 0;
    // Counts each change to the Edit state, that is, each row opened for a change.
    dm.DataSourceAppSettings.OnStateChange = [&](platform::DataSource& source) {
        if (source.State() == platform::DataSetState::Edit) ++edits;
    };

    // "abc" reads as 0, so writing 0 counts as no change and the text "abc" stays; the equal
    // string and the bool matching "1" open no edit either.
    dm.WriteInteger("App", "Count", 0);
    dm.WriteString("App", "Name", "Scale1");
    dm.WriteBool("App", "Flag", true);
    EXPECT_EQ(edits, 0);
    EXPECT_EQ(StoredValue(DefaultDatabase(), "Count"), "abc");

    dm.WriteInteger("App", "Count", 5);
    // The id matches without regard to case, but the value comparison does not, so "scale1"
    // differs from "Scale1" and is written.
    dm.WriteString("App", "name", "scale1");
    dm.WriteBool("App", "Flag", false);
    EXPECT_EQ(edits, 3);
    EXPECT_EQ(StoredValue(DefaultDatabase(), "Count"), "5");
    EXPECT_EQ(StoredValue(DefaultDatabase(), "Name"), "scale1");
    EXPECT_EQ(StoredValue(DefaultDatabase(), "Flag"), "0");
}

TEST_F(AppSettings, NewKeysAreAppendedWithTheWritersDataType) {
    // Seeds only the empty table, so the module starts with no rows.
    Seed(DefaultDatabase(), {});
    {
        TDMAppSettings dm;
        dm.WriteBool("Grid", "Lines", true);
        dm.WriteInteger("Grid", "Width", -3);
        dm.WriteString("Grid", "Title", "Axles");
    }
    auto connection = OpenDatabase(DefaultDatabase());
    const auto rows = Rows(*connection, "SELECT \"group\", id, data_type, value FROM app_settings ORDER BY rowid");
    ASSERT_EQ(rows.size(), 3u);
    // Rows are appended in call order; a bool is stored as "1" or "0" with data_type 5, while
    // integers and strings use 3.
    EXPECT_EQ(rows[0], (QVariantList{"Grid", "Lines", 5, "1"}));
    EXPECT_EQ(rows[1], (QVariantList{"Grid", "Width", 3, "-3"}));
    EXPECT_EQ(rows[2], (QVariantList{"Grid", "Title", 3, "Axles"}));
}

TEST_F(AppSettings, DestructionPostsAnEditLeftOpen) {
    Seed(DefaultDatabase(), {{"Name", "before"}});
    {
        TDMAppSettings dm;
        ASSERT_TRUE(dm.ValueExists("App", "Name"));
        // The edit is left unposted; destroying the module posts it.
        dm.QueryAppSettings.Edit();
        dm.QueryAppSettings.FieldByName("value").SetAsString("after");
    }
    EXPECT_EQ(StoredValue(DefaultDatabase(), "Name"), "after");
}

TEST_F(AppSettings, LoadNormalisesMeasurementSystemAndKeepsTheLowByteOfWindowState) {
    // "01" is read as the integer 1 and stored back as "1"; 258 is 0x102, and its low byte gives
    // 2.
    Seed(DefaultDatabase(), {{"MeasurementSystem", "01"}, {"WindowState", "258"}});
    {
        TAppSettings settings;
        EXPECT_EQ(settings.MeasurementSystem, "1");
        EXPECT_EQ(settings.WindowState, 2);
    }
    EXPECT_EQ(StoredValue(DefaultDatabase(), "MeasurementSystem"), "1");
    EXPECT_EQ(StoredValue(DefaultDatabase(), "WindowState"), "2");
}

TEST_F(AppSettings, MeasurementSystemThatIsNoIntegerBecomesTheLocaleDefault) {
    // A value that is not an integer is replaced by the locale default and written back.
    Seed(DefaultDatabase(), {{"MeasurementSystem", "Imperial"}});
    { TAppSettings settings; }
    EXPECT_EQ(StoredValue(DefaultDatabase(), "MeasurementSystem"), IsUSMeasurementSystem() ? "1" : "0");
}

TEST_F(AppSettings, SettersReachTheDatabaseAtTheNextSave) {
    {
        TAppSettings settings;
        // Setters change only the object: the file still holds "0" while it lives, and the new
        // values are saved when it is destroyed.
        settings.SetWindowState(2);
        settings.SetLayoutAllowCustomization(true);
        EXPECT_EQ(StoredValue(DefaultDatabase(), "LayoutAllowCustomization"), "0");
    }
    TAppSettings reloaded;
    EXPECT_EQ(reloaded.WindowState, 2);
    EXPECT_TRUE(reloaded.LayoutAllowCustomization);
}

// The shared instance lives as long as the process, so its database is in the home of whichever test
// made it first; that a new settings object makes its database is tested above.
TEST_F(AppSettings, SharedInstanceIsMadeOnce) {
    TAppSettings& first = GetAppSettings();
    EXPECT_EQ(&GetAppSettings(), &first);
}

TEST_F(AppSettings, DatabaseFolderFollowsSwitchCurrentFolderOrAppDocuments) {
    const QString withFile = TestHome() + "/switch-with-file";
    const QString withoutFile = TestHome() + "/switch-without-file";
    Seed(withFile + "/app-settings.sqlite", {});
    QDir().mkpath(withoutFile);

    // A switch folder that holds the file is used. A folder without the file, or no folder at all,
    // gives the documents folder, unless the current folder holds the file; in that case the
    // result is an empty string.
    EXPECT_EQ(AppSettingsDatabaseFolder(withFile), withFile);
    EXPECT_EQ(AppSettingsDatabaseFolder(withoutFile), AppDocumentsFolder());
    EXPECT_EQ(AppSettingsDatabaseFolder(""), AppDocumentsFolder());
    Seed(QDir::currentPath() + "/app-settings.sqlite", {});
    EXPECT_EQ(AppSettingsDatabaseFolder(""), "");
}

TEST_F(AppSettings, SwitchFolderHoldingTheFileIsUsed) {
    const QString folder = TestHome() + "/settings here";
    Seed(folder + "/app-settings.sqlite", {});
    // The folder name contains a space; the file there is used, and none is created in the
    // documents folder.
    ScopedCommandLineArguments arguments({"-settings-folder", folder});
    { TAppSettings settings; }
    EXPECT_EQ(StoredValue(folder + "/app-settings.sqlite", "CurrentScale"), "Scale1");
    EXPECT_FALSE(QFileInfo::exists(DefaultDatabase()));
}

TEST_F(AppSettings, FileInTheCurrentFolderIsUsedWithoutTheSwitch) {
    Seed(QDir::currentPath() + "/app-settings.sqlite", {});
    TDMAppSettings dm;
    // The connection's Database parameter resolves to the file in the current folder.
    EXPECT_EQ(QFileInfo(dm.FDConnectionAppSettings.Param("Database")).absoluteFilePath(),
              QDir::current().absoluteFilePath("app-settings.sqlite"));
}

// A file that is no database: every module of the run works in memory, the first one says so.
TEST_F(AppSettings, AnUnusableFileIsSaidOnceLeftAsItIsAndTheRunKeepsItsKeysInMemory) {
    // 8192 copies of one byte are not a valid SQLite file, so opening it fails.
    const QByteArray noDatabase(8192, '\x5a');
    WriteBytes(DefaultDatabase(), noDatabase);
    // Records dialogs instead of showing them.
    platform::ScopedDialogAnswerer dialogs;
    {
        TAppSettings settings;
        EXPECT_EQ(settings.CurrentScale, "Scale1");
        EXPECT_FALSE(settings.LayoutAllowCustomization);
        settings.SetLayoutAllowCustomization(true);
    }
    // A later module of the same run still sees the value set in memory, and GetDatabaseVersion
    // still gives the engine version, so a connection is open.
    EXPECT_TRUE(TAppSettings().LayoutAllowCustomization);
    EXPECT_EQ(TDMAppSettings().GetDatabaseVersion(), QString::fromUtf8(sqlite3_libversion()));
    // The message waits for the event loop.
    EXPECT_TRUE(dialogs.Dialogs().empty());
    QCoreApplication::processEvents();
    // Three modules met the file, but only one dialog was raised.
    ASSERT_EQ(dialogs.Dialogs().size(), 1u);
    EXPECT_EQ(dialogs.Dialogs()[0].Type, platform::DialogType::Error);
    EXPECT_TRUE(dialogs.Dialogs()[0].Text.contains("\"" + DefaultDatabase() + "\" cannot be used"))
        << dialogs.Dialogs()[0].Text.toStdString();
    EXPECT_TRUE(dialogs.Dialogs()[0].Text.contains("file is not a database"))
        << dialogs.Dialogs()[0].Text.toStdString();
    // The file is left byte for byte as it was, and no side files are made beside it.
    EXPECT_EQ(ReadBytes(DefaultDatabase()), noDatabase);
    EXPECT_EQ(QDir(AppDocumentsFolder()).entryList({"app-settings.sqlite*"}), QStringList{"app-settings.sqlite"});
}

TEST_F(AppSettings, DatabaseVersionIsTheEnginesAndEmptyWithoutConnection) {
    TDMAppSettings dm;
    EXPECT_EQ(dm.GetDatabaseVersion(), QString::fromUtf8(sqlite3_libversion()));
    // Once the connection is closed, the version is an empty string.
    dm.FDConnectionAppSettings.Close();
    EXPECT_EQ(dm.GetDatabaseVersion(), "");
}

}  // namespace
