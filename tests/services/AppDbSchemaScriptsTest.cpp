/*
 * Tests for placing schema scripts. CreateTableIfMissing puts the table's create script into the
 * per-database Schema folder under the documents folder when it is missing, and the table is then
 * built from that script. DeploySchemaScript copies a script from the first source folder in its
 * list that holds it. A script the user already has is kept and used, an empty one is replaced,
 * and with no source nothing is created, not even the target's folders. ShippedSchemaFolders ends
 * with the source tree's schema folder.
 */
#include "services/SchemaScripts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "AppDbTestSupport.h"
#include "services/FDHelpers.h"

using namespace kestrelon;
using namespace kestrelon::test;

namespace {

TEST(SchemaScripts, FreshHomeGetsTheShippedScriptAndItsTable) {
    const QString databasePath = TestHome() + "/fresh/app-settings.sqlite";
    QDir().mkpath(QFileInfo(databasePath).path());
    auto connection = OpenDatabase(databasePath);
    // The path runs through SQLite, the database file's name and Schema, and ends with the table
    // name plus _Create.sql.
    const QString script = AppDocumentsFolder() + "/SQLite/app-settings.sqlite/Schema/app_settings_Create.sql";
    ASSERT_FALSE(QFileInfo::exists(script));

    EXPECT_TRUE(CreateTableIfMissing(*connection, "app_settings"));
    EXPECT_EQ(ReadBytes(script), ReadBytes(SchemaSourceDir() + "/app_settings_Create.sql"));
    // The group column shows that the table was built from the shipped script.
    EXPECT_TRUE(FieldExists(*connection, "app_settings", "group"));
}

TEST(SchemaScripts, ScriptOfTheUserIsNeverReplaced) {
    const QString databasePath = TestHome() + "/own/app-settings.sqlite";
    QDir().mkpath(QFileInfo(databasePath).path());
    auto connection = OpenDatabase(databasePath);
    const QString script = AppDocumentsFolder() + "/SQLite/app-settings.sqlite/Schema/app_settings_Create.sql";
    const QByteArray own =
        "CREATE TABLE app_settings (\"group\" TEXT, id TEXT, data_type INTEGER, value TEXT, note TEXT);";
    WriteBytes(script, own);

    EXPECT_TRUE(CreateTableIfMissing(*connection, "app_settings"));
    EXPECT_EQ(ReadBytes(script), own);
    // Only the user's own script has a note column, so its presence shows which script built the
    // table.
    EXPECT_TRUE(FieldExists(*connection, "app_settings", "note"));
}

TEST(SchemaScripts, FirstSourceFolderHoldingTheScriptIsCopied) {
    const QString first = TestHome() + "/first";
    const QString second = TestHome() + "/second";
    // The first folder exists but holds no script, so the second is used ahead of the third.
    QDir().mkpath(first);
    WriteBytes(second + "/t_Create.sql", "second");
    WriteBytes(TestHome() + "/third/t_Create.sql", "third");
    const QString target = TestHome() + "/target/deep/Schema/t_Create.sql";

    EXPECT_TRUE(DeploySchemaScript(target, {first, second, TestHome() + "/third"}));
    EXPECT_EQ(ReadBytes(target), "second");
    // Only the script is left in the target folder, with no temporary file beside it.
    EXPECT_EQ(QDir(QFileInfo(target).path()).entryList(QDir::Files), QStringList{"t_Create.sql"});
}

// Scripts are placed without a sync; a power loss can leave one empty, and it is placed again.
TEST(SchemaScripts, AnEmptyScriptIsPlacedAgainFromTheSource) {
    WriteBytes(TestHome() + "/source/t_Create.sql", "CREATE TABLE t (a TEXT);");
    const QString target = TestHome() + "/emptied/Schema/t_Create.sql";
    WriteBytes(target, "");

    EXPECT_TRUE(DeploySchemaScript(target, {TestHome() + "/source"}));
    EXPECT_EQ(ReadBytes(target), "CREATE TABLE t (a TEXT);");
    EXPECT_EQ(QDir(QFileInfo(target).path()).entryList(QDir::Files), QStringList{"t_Create.sql"});
}

TEST(SchemaScripts, NoSourceLeavesTheTargetMissingAndMakesNoFolder) {
    const QString target = TestHome() + "/nothing/Schema/t_Create.sql";

    EXPECT_FALSE(DeploySchemaScript(target, {TestHome() + "/empty"}));
    // Not even the topmost missing folder of the target is made.
    EXPECT_FALSE(QFileInfo::exists(TestHome() + "/nothing"));
}

TEST(SchemaScripts, RunFromTheBuildTreeSearchesTheSourceSchemaFolderLast) {
    const QStringList folders = ShippedSchemaFolders();
    ASSERT_FALSE(folders.isEmpty());
    // Canonical paths are compared so that links or relative parts in either path do not matter.
    EXPECT_EQ(QFileInfo(folders.last()).canonicalFilePath(), QFileInfo(SchemaSourceDir()).canonicalFilePath());
}

}  // namespace
