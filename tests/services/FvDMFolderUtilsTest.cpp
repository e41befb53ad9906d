/*
 * Tests the folder scheme and file services of TDMFolderUtils. They cover which folder each getter
 * returns and creates, the fallback a getter takes when it cannot create its folder, how the
 * settings-folder switch is read from the command line, how MRU lists are added to, loaded and
 * saved, how the Layout folder is emptied, how folders are passed to xdg-open, and what the folder
 * and file button editors do. Scoped helpers replace the command line and record dialogs, file
 * dialogs and launches while they live. Tests that create scheme folders call RemoveSchemeFolders
 * between cases, so each case starts without them.
 */
#include "services/FvDMFolderUtils.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <functional>
#include <iostream>
#include <vector>

#include "ServicesTestSupport.h"
#include "platform/core/DialogService.h"
#include "platform/core/Exception.h"
#include "platform/core/IniFile.h"
#include "platform/core/Launcher.h"
#include "support/EditorTestSupport.h"
#include "support/TestSupport.h"

using namespace kestrelon;
using kestrelon::platform::ButtonEdit;
using kestrelon::platform::DialogButton;
using kestrelon::platform::DialogButtons;
using kestrelon::platform::DialogType;
using kestrelon::platform::FileDialogKind;
using kestrelon::platform::FileDialogRequest;
using kestrelon::platform::ScopedDialogAnswerer;
using kestrelon::platform::ScopedFileDialogAnswerer;
using kestrelon::platform::ScopedLaunchRecorder;
using kestrelon::test::AppDocumentsFolder;
using kestrelon::test::ReadBytes;
using kestrelon::test::WriteBytes;

namespace {

// The first path segment, "Ferrovane", is the maker folder that RemoveSchemeFolders deletes and
// that the fallback cases block with a file; the whole string is appended under several bases.
const QString kProduct = "Ferrovane/Kestrelon 5.0";

QString PublicDocuments() {
    // The expected bases are read from the same environment variables and standard location the
    // tests compare against, so the expectations follow whatever the test environment sets.
    return qEnvironmentVariable("XDG_DATA_HOME");
}
QString ProgramData() {
    return qEnvironmentVariable("XDG_CONFIG_HOME");
}
QString Documents() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}
QString AppData() {
    // For example, with XDG_CONFIG_HOME at /cfg this gives "/cfg/Ferrovane/Kestrelon 5.0".
    return ProgramData() + "/" + kProduct;
}
QString Layout() {
    return AppDocumentsFolder() + "/Layout";
}

// A file of one byte, its folder made first.
void WriteFile(const QString& path) {
    WriteBytes(path, "x");
}

bool IsFolder(const QString& path) {
    return QFileInfo(path).isDir();
}

// Removes what the getters made, so that the next case starts from an empty home.
void RemoveSchemeFolders() {
    // Both calls are needed: a case may leave a blocker file at "Ferrovane", which only
    // QFile::remove deletes, or a real folder tree, which only removeRecursively deletes.
    for (const QString& base : {PublicDocuments(), ProgramData(), Documents()}) {
        QFile::remove(base + "/Ferrovane");
        QDir(base + "/Ferrovane").removeRecursively();
    }
}

QStringList Entries(const QString& folder) {
    // Hidden and system entries are listed so that a leftover dot file or special entry still
    // counts, and "." and ".." are left out so that an emptied folder gives an empty list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

}  // namespace

// Each getter is checked for its exact path, whether it leaves the folder existing on disk, and
// that it never ends in a slash.
TEST(FolderScheme, GettersGiveTheSchemesFoldersAndMakeThoseTheSchemeMakes) {
    struct Case {
        const char* name;
        std::function<QString()> getter;
        QString expected;
        // made is true only for getters that must create their folder; Log and Personal return a
        // path without creating it.
        bool made;
    } cases[] = {
        {"Log", TDMFolderUtils::GetLogFolder, AppDocumentsFolder() + "/Log", false},
        {"Personal", TDMFolderUtils::GetPersonalFolder, Documents(), false},
        {"AppDocuments", TDMFolderUtils::GetAppDocumentsFolder, AppDocumentsFolder(), true},
        {"Settings", TDMFolderUtils::GetSettingsFolder, AppDocumentsFolder() + "/Settings", true},
        {"Layout", TDMFolderUtils::GetLayoutFolder, AppDocumentsFolder() + "/Layout", true},
        {"AppData", TDMFolderUtils::GetAppDataFolder, AppData(), true},
        {"PersonalApp", TDMFolderUtils::GetPersonalAppFolder, Documents() + "/" + kProduct, true},
    };
    for (const auto& c : cases) {
        const QString folder = c.getter();
        EXPECT_EQ(folder, c.expected) << c.name;
        EXPECT_EQ(IsFolder(folder), c.made) << c.name;
        EXPECT_FALSE(folder.endsWith('/')) << c.name;
    }
    EXPECT_EQ(TDMFolderUtils::GetLogFileExt(), "json");
}

// Deleting the whole documents tree after the first call, then calling again, shows that the
// getter creates the folder on every call instead of only once.
TEST(FolderScheme, AFolderDeletedWhileRunningIsMadeAgainByTheNextCall) {
    const QString settings = TDMFolderUtils::GetSettingsFolder();
    ASSERT_TRUE(QDir(AppDocumentsFolder()).removeRecursively());
    EXPECT_FALSE(IsFolder(settings));
    EXPECT_EQ(TDMFolderUtils::GetSettingsFolder(), settings);
    EXPECT_TRUE(IsFolder(settings));
}

// A file written where a folder must go makes creating that folder fail, so the getter has to
// return its fallback.
TEST(FolderScheme, AGetterThatCannotMakeItsFolderGivesItsFallback) {
    struct Case {
        const char* name;
        // Writing the files in this order means every blocker exists before the getter runs.
        QStringList blockers;  // files standing where folders should be
        std::function<QString()> getter;
        std::function<QString()> expected;
    } cases[] = {
        {"AppDocuments", {PublicDocuments() + "/Ferrovane"}, TDMFolderUtils::GetAppDocumentsFolder, PublicDocuments},
        {"Settings", {AppDocumentsFolder() + "/Settings"}, TDMFolderUtils::GetSettingsFolder, AppData},
        {"Layout", {AppDocumentsFolder() + "/Layout"}, TDMFolderUtils::GetLayoutFolder, AppData},
        {"AppData", {ProgramData() + "/Ferrovane"}, TDMFolderUtils::GetAppDataFolder, ProgramData},
        {"PersonalApp", {Documents() + "/Ferrovane"}, TDMFolderUtils::GetPersonalAppFolder, Documents},
        {"Settings, its fallback failing too",
         {AppDocumentsFolder() + "/Settings", ProgramData() + "/Ferrovane"},
         TDMFolderUtils::GetSettingsFolder,
         ProgramData},
        {"Store", {AppDocumentsFolder() + "/Settings"}, TDMFolderUtils::GetStoreFolder, AppDocumentsFolder},
    };
    // With no switch on the command line, GetStoreFolder follows the Settings folder and its
    // fallback, not a switch folder.
    const ScopedCommandLineArguments noSwitch({});
    for (const auto& c : cases) {
        // In the two-blocker case Settings cannot be made, and its fallback under
        // ProgramData/Ferrovane cannot be made either, so the getter falls back again to
        // ProgramData itself.
        for (const QString& blocker : c.blockers) WriteFile(blocker);
        EXPECT_EQ(c.getter(), c.expected()) << c.name;
        // The getter falls back instead of clearing the way: each blocker must still be a file
        // afterwards.
        for (const QString& blocker : c.blockers) EXPECT_TRUE(QFileInfo(blocker).isFile()) << c.name;
        // Clean up before the next case, so one case's blocker cannot decide another case's
        // result.
        RemoveSchemeFolders();
    }
}

// Starting from no scheme folders lets the check on the next lines prove that constructing
// TDMFolderUtils is what creates the Settings folder.
TEST(StoreFolder, WithoutTheSwitchIsTheSettingsFolderAndIsMadeByConstruction) {
    RemoveSchemeFolders();
    const ScopedCommandLineArguments arguments({});
    const QString expected = AppDocumentsFolder() + "/Settings";
    EXPECT_FALSE(IsFolder(expected));
    const TDMFolderUtils folderUtils;
    EXPECT_TRUE(IsFolder(expected));
    EXPECT_EQ(TDMFolderUtils::GetStoreFolder(), expected);
    EXPECT_EQ(TDMFolderUtils::GetStoreFolder(), TDMFolderUtils::GetSettingsFolder());
    // The properties store keeps its INI file, TDMFolderUtils_settings.ini, in the store folder.
    EXPECT_EQ(folderUtils.cxPropertiesStore1.StorageName(), expected + "/TDMFolderUtils_settings.ini");
    // Checks that the product path is not nested a second time below the documents folder.
    EXPECT_FALSE(QFileInfo::exists(AppDocumentsFolder() + "/Ferrovane"));
}

// With the switch, the product path and "Settings" are appended to the switch folder, for example
// "<home>/switch/Ferrovane/Kestrelon 5.0/Settings", and that folder is created.
TEST(StoreFolder, WithTheSwitchLiesBelowTheSwitchFolder) {
    const QString switchFolder = kestrelon::test::TestHome() + "/switch";
    const ScopedCommandLineArguments arguments({"-settings-folder", switchFolder});
    const QString expected = switchFolder + "/" + kProduct + "/Settings";
    EXPECT_EQ(TDMFolderUtils::GetStoreFolder(), expected);
    EXPECT_TRUE(IsFolder(expected));
}

// The cases give the parsing rules. The name is matched in any letter case after one or two
// dashes. The value is attached directly, after ':' or '=', or is the next argument. Only the
// first separator is removed, so "::/a" gives ":/a". A next argument that begins with '-' or is
// empty gives an empty value. The first switch wins even when its value is empty. %NAME% is
// expanded from the environment.
TEST(SettingsFolderSwitch, ReadsTheValueTheCommandLineGives) {
    qputenv("KESTRELON_SWITCH_TEST", "/tmp/expanded");
    struct Case {
        QStringList arguments;
        QString expected;
    } cases[] = {
        {{"-SETTINGS-FOLDER", "/data/k"}, "/data/k"},
        {{"-settings-folder", "-x"}, ""},
        {{"-settings-folder:%KESTRELON_SWITCH_TEST%/k"}, "/tmp/expanded/k"},
        {{"-settings-folder", "%KESTRELON_SWITCH_TEST%"}, "/tmp/expanded"},
        {{"-settings-folder:/a"}, "/a"},
        {{"-settings-folder/a"}, "/a"},
        {{"-settings-folder::/a"}, ":/a"},
        {{"-Settings-Folder", "relative/dir"}, "relative/dir"},
        {{"--settings-folder", "/a"}, "/a"},
        {{"--settings-folder:/a"}, "/a"},
        {{"-settings-folder=/a"}, "/a"},
        {{"--settings-folder=relative/dir"}, "relative/dir"},
        {{"--settings-folder==/a"}, "=/a"},
        {{"-settings-folder", "--other"}, ""},
        {{"-settings-folder"}, ""},
        {{"-settings-folder", ""}, ""},
        {{"-settings-folder:/first", "-settings-folder:/second"}, "/first"},
        {{"-settings-folder", "-settings-folder:/second"}, ""},
        {{"other", "-x", "-settings-folder", "/data"}, "/data"},
        // "/" begins a path here, never a switch.
        {{"/settings-folder", "/a"}, ""},
        {{"/settings-folder:/a"}, ""},
        {{"/settings-folder", "-settings-folder:/b"}, "/b"},
        {{"settings-folder", "/a"}, ""},
        {{"-x", "/settings-folder"}, ""},
        {{}, ""},
    };
    // The joined arguments label each failing case in the test output.
    for (const auto& c : cases)
        EXPECT_EQ(GetSettingsFolderSwitch(c.arguments), c.expected) << c.arguments.join(' ').toStdString();
}

// Without an override, the arguments are the process's own, minus the program name; nested
// overrides hide the outer one and restore it in reverse order as they go out of scope.
TEST(SettingsFolderSwitch, ReadsTheProcesssCommandLineUnlessATestSetsOne) {
    EXPECT_EQ(CommandLineArguments(), QCoreApplication::arguments().mid(1));
    {
        const ScopedCommandLineArguments outer({"-settings-folder:/outer"});
        {
            const ScopedCommandLineArguments inner({"-settings-folder:/inner"});
            EXPECT_EQ(GetSettingsFolderSwitch(), "/inner");
        }
        EXPECT_EQ(GetSettingsFolderSwitch(), "/outer");
    }
    EXPECT_EQ(CommandLineArguments(), QCoreApplication::arguments().mid(1));
}

// With NotAllowed, "abc" matches "ABC" and is skipped; empty text is skipped even with Allowed;
// surrounding spaces are kept as they are, so " def " is a new entry.
TEST(MRULists, AddSkipsEmptyTextAndDuplicatesInAnyLetterCaseUnlessAllowed) {
    MRURepositoryItem item{"cxEditRepository1MRUOperator", {"ABC"}};
    TDMFolderUtils::AddMRUItem(item, "abc", MRUDuplicates::NotAllowed);
    TDMFolderUtils::AddMRUItem(item, "", MRUDuplicates::Allowed);
    EXPECT_EQ(item.LookupItems, QStringList({"ABC"}));
    TDMFolderUtils::AddMRUItem(item, "abc", MRUDuplicates::Allowed);
    TDMFolderUtils::AddMRUItem(item, " def ", MRUDuplicates::NotAllowed);
    EXPECT_EQ(item.LookupItems, QStringList({"ABC", "abc", " def "}));
}

// Each entry is saved as one UTF-8 line ending in "\n", an empty entry as an empty line, and the
// order is kept.
TEST(MRULists, SavedEntriesLoadBackInOrderFromTheItemsFileInTheSettingsFolder) {
    MRURepositoryItem saved{"cxEditRepositorySendEmailMRUTo", {"b@example.com", " padded ", "Zoë", "", "A"}};
    TDMFolderUtils::SaveMRUItems(saved);
    const QString fileName = TDMFolderUtils::GetSettingsFolder() + "/cxEditRepositorySendEmailMRUTo.txt";
    EXPECT_EQ(TDMFolderUtils::GetMRUFileName(saved), fileName);
    EXPECT_EQ(ReadBytes(fileName), QString("b@example.com\n padded \nZoë\n\nA\n").toUtf8());

    MRURepositoryItem loaded{"cxEditRepositorySendEmailMRUTo", {"stale"}};
    // Loading replaces the list, so "stale" does not survive.
    TDMFolderUtils::LoadMRUItems(loaded);
    EXPECT_EQ(loaded.LookupItems, saved.LookupItems);

    saved.LookupItems = {"only"};
    // A second save overwrites the file rather than appending to it, so only "only" loads back.
    TDMFolderUtils::SaveMRUItems(saved);
    TDMFolderUtils::LoadMRUItems(loaded);
    EXPECT_EQ(loaded.LookupItems, QStringList({"only"}));
}

TEST(MRULists, LoadTakesLinesWithWindowsLineEndingsAndALastLineWithoutOne) {
    MRURepositoryItem item{"cxEditRepository1MRUEnforcementEntity", {}};
    // "\r\n" endings are stripped, and a last line without any ending is still taken.
    WriteBytes(TDMFolderUtils::GetMRUFileName(item), "first\r\nsecond\r\nthird");
    TDMFolderUtils::LoadMRUItems(item);
    EXPECT_EQ(item.LookupItems, QStringList({"first", "second", "third"}));
}

TEST(MRULists, AMissingOrUnreadableFileGivesAnEmptyList) {
    MRURepositoryItem item{"cxEditRepository1MRUOperator", {"old"}};
    // No file yet: the list is cleared rather than kept.
    TDMFolderUtils::LoadMRUItems(item);
    EXPECT_TRUE(item.LookupItems.isEmpty());

    item.LookupItems = {"old"};
    // A folder standing at the file's path cannot be read as a file, and the list is cleared as
    // well.
    QDir().mkpath(TDMFolderUtils::GetMRUFileName(item));  // a folder where the file should be
    TDMFolderUtils::LoadMRUItems(item);
    EXPECT_TRUE(item.LookupItems.isEmpty());
}

TEST(MRULists, SaveThatCannotWriteTheFileThrows) {
    MRURepositoryItem item{"cxEditRepository1MRUOperator", {"entry"}};
    // With a folder at the file's path, a save fails with platform::Exception instead of returning
    // quietly.
    QDir().mkpath(TDMFolderUtils::GetMRUFileName(item));
    EXPECT_THROW(TDMFolderUtils::SaveMRUItems(item), platform::Exception);
}

// Collects the texts of the warnings logged while it lives.
class WarningCapture {
public:
    // qInstallMessageHandler returns the handler it replaces, and the destructor installs it
    // again.
    explicit WarningCapture(std::vector<QString>& warnings) : previous_(qInstallMessageHandler(&Handle)) {
        Target() = &warnings;
    }
    ~WarningCapture() {
        qInstallMessageHandler(previous_);
        // The target is cleared after the handler is restored, so a message logged after this
        // point cannot write into a vector that no longer exists.
        Target() = nullptr;
    }

private:
    static std::vector<QString>*& Target() {
        static std::vector<QString>* target = nullptr;
        return target;
    }
    // Only warning messages are kept. Nothing is passed to the previous handler, so captured
    // messages are not printed while the capture lives.
    static void Handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg && Target() != nullptr) Target()->push_back(text);
    }
    QtMessageHandler previous_;
};

// Entries are appended at the end, so a long file's newest entries are its last lines.
TEST(MRULists, EachListKeepsItsNewestEntriesUpToItsItemLimit) {
    MRURepositoryItem item{"cxEditRepository1MRUOperator", {}};
    QByteArray lines;
    // The file holds "Officer 0" to "Officer 199", so the newest entries are at the end.
    for (int n = 0; n < 200; ++n) lines += "Officer " + QByteArray::number(n) + "\n";
    WriteBytes(TDMFolderUtils::GetMRUFileName(item), lines);
    TDMFolderUtils::LoadMRUItems(item);
    ASSERT_EQ(item.LookupItems.size(), kMRUMaxItemCount);
    // A load keeps the last kMRUMaxItemCount lines, so the first kept entry is number 200 minus
    // the limit.
    EXPECT_EQ(item.LookupItems.front(), QString("Officer %1").arg(200 - kMRUMaxItemCount));
    EXPECT_EQ(item.LookupItems.back(), "Officer 199");

    // A full list drops its front entry and appends the new one at the back, so its size stays at
    // the limit.
    TDMFolderUtils::AddMRUItem(item, "Officer Dale", MRUDuplicates::NotAllowed);
    ASSERT_EQ(item.LookupItems.size(), kMRUMaxItemCount);
    EXPECT_EQ(item.LookupItems.front(), QString("Officer %1").arg(200 - kMRUMaxItemCount + 1))
        << "the oldest entry makes room";
    EXPECT_EQ(item.LookupItems.back(), "Officer Dale");
    TDMFolderUtils::SaveMRUItems(item);
    TDMFolderUtils::LoadMRUItems(item);
    EXPECT_EQ(item.LookupItems.size(), kMRUMaxItemCount);
    EXPECT_EQ(item.LookupItems.back(), "Officer Dale") << "what was added last is there at the next load";
}

TEST(MRULists, AHugeListFileIsSkippedWithOneWarningAndLeftAsItIs) {
    MRURepositoryItem item{"cxEditRepositorySendEmailMRUTo", {"old"}};
    const QString fileName = TDMFolderUtils::GetMRUFileName(item);
    {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each block is 17 bytes times 65536, that is 1,114,112 bytes; the loop stops after the
        // 95th block, at 105,840,640 bytes, the first size of at least 100 MiB.
        const QByteArray block = QByteArray("driver@haul.test\n").repeated(64 * 1024);
        while (file.size() < 100LL * 1024 * 1024) ASSERT_EQ(file.write(block), block.size());
    }
    const qint64 size = QFileInfo(fileName).size();
    std::vector<QString> warnings;
    {
        const WarningCapture capture(warnings);
        QElapsedTimer elapsed;
        elapsed.start();
        TDMFolderUtils::LoadMRUItems(item);
        // The time is only printed for information; nothing is asserted on it.
        std::cout << "100 MB list file: " << elapsed.elapsed() << " ms to skip" << std::endl;
    }
    // The old entry is dropped as well, so a skipped file gives an empty list.
    EXPECT_TRUE(item.LookupItems.isEmpty());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].contains(fileName));
    // An unchanged size shows that the load did not truncate or rewrite the file.
    EXPECT_EQ(QFileInfo(fileName).size(), size);
}

TEST(MRULists, SaveRemovesTheTemporaryFilesAnInterruptedSaveLeft) {
    MRURepositoryItem item{"cxEditRepository1MRUEnforcementEntity", {"County Roads"}};
    const QString fileName = TDMFolderUtils::GetMRUFileName(item);
    // Files named "<list file>.<six letters or digits>" are removed by a save. A five-letter
    // suffix (".notes"), a seven-character suffix, or a different base name ("...x.aB3dE9") is
    // kept.
    const QStringList left{fileName + ".aB3dE9", fileName + ".Zz0000"};
    const QStringList kept{fileName + ".notes", fileName + ".aB3dE9x", fileName + "x.aB3dE9"};
    for (const QString& path : left + kept) WriteBytes(path, "partial");
    TDMFolderUtils::SaveMRUItems(item);
    for (const QString& path : left) EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : kept) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_EQ(ReadBytes(fileName), "County Roads\n");
}

// Nested, deeper and hidden entries are all deleted, the Layout folder itself stays, and Settings
// outside it is untouched.
TEST(DeleteLayoutFolder, LeavesAnEmptyLayoutFolderAndShowsTheMessage) {
    WriteFile(Layout() + "/FrameLayoutMain/FrameLayoutMain_ui.ini");
    WriteFile(Layout() + "/FrameLayoutMain/deeper/still/file.ini");
    WriteFile(Layout() + "/.hidden");
    WriteFile(AppDocumentsFolder() + "/Settings/system.ini");

    const ScopedDialogAnswerer answerer;
    TDMFolderUtils folderUtils;
    // Execute reports true, and the single dialog is an information message with only an OK
    // button.
    EXPECT_TRUE(folderUtils.ActionDeleteFolderLayout->Execute());

    EXPECT_TRUE(IsFolder(Layout()));
    EXPECT_TRUE(Entries(Layout()).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(AppDocumentsFolder() + "/Settings/system.ini"));
    ASSERT_EQ(answerer.Dialogs().size(), 1u);
    EXPECT_EQ(answerer.Dialogs()[0].Type, DialogType::Information);
    EXPECT_EQ(answerer.Dialogs()[0].Text, "The contents of the Layout folder have been deleted.");
    EXPECT_EQ(answerer.Dialogs()[0].Buttons, DialogButtons(DialogButton::OK));
}

TEST(DeleteLayoutFolder, RemovesLinksInsideButNotWhatTheyPointTo) {
    const QString outside = kestrelon::test::TestHome() + "/outside";
    WriteFile(outside + "/keep/precious.txt");
    WriteFile(outside + "/single.txt");
    QDir().mkpath(Layout() + "/Screen");
    ASSERT_TRUE(QFile::link(outside, Layout() + "/Screen/folderLink"));
    ASSERT_TRUE(QFile::link(outside + "/single.txt", Layout() + "/fileLink"));
    // A link to a path that does not exist is included, so the empty-listing check also covers
    // dangling links.
    ASSERT_TRUE(QFile::link(outside + "/gone", Layout() + "/brokenLink"));

    const ScopedDialogAnswerer answerer;
    TDMFolderUtils folderUtils;
    folderUtils.ActionDeleteFolderLayoutExecute();

    EXPECT_TRUE(Entries(Layout()).isEmpty());
    // The targets of the folder link and the file link must survive: links are removed as links
    // and never followed.
    EXPECT_TRUE(QFileInfo(outside + "/keep/precious.txt").isFile());
    EXPECT_TRUE(QFileInfo(outside + "/single.txt").isFile());
    EXPECT_EQ(answerer.Dialogs().size(), 1u);
}

TEST(DeleteLayoutFolder, ALayoutFolderThatIsALinkLosesTheLinkNotItsTarget) {
    const QString elsewhere = kestrelon::test::TestHome() + "/elsewhere";
    WriteFile(elsewhere + "/Screen/Screen_ui.ini");
    QDir().mkpath(AppDocumentsFolder());
    // Layout itself is made a link to a folder elsewhere.
    ASSERT_TRUE(QFile::link(elsewhere, Layout()));

    const ScopedDialogAnswerer answerer;
    TDMFolderUtils folderUtils;
    folderUtils.ActionDeleteFolderLayoutExecute();

    EXPECT_TRUE(QFileInfo(elsewhere + "/Screen/Screen_ui.ini").isFile());
    // After the run Layout is a real, empty folder rather than the link, and the files in the
    // link's target are still there.
    EXPECT_FALSE(QFileInfo(Layout()).isSymLink());
    EXPECT_TRUE(IsFolder(Layout()));
    EXPECT_TRUE(Entries(Layout()).isEmpty());
}

// Each case blocks the Layout folder in a different way; the run must throw and must delete
// nothing, including the files in the folders the getters would fall back to.
TEST(DeleteLayoutFolder, DeletesNothingWhenTheLayoutFolderCannotBeMade) {
    struct Case {
        const char* name;
        QString blocker;
    } cases[] = {
        // The getters would fall back to the application data folder.
        {"Layout is a file", Layout()},
        // The getters would fall back to <Public Documents> and take its Layout folder.
        {"the maker folder is a file", PublicDocuments() + "/Ferrovane"},
    };
    for (const auto& c : cases) {
        WriteBytes(c.blocker, "blocker");
        // These files sit in the fallback folders, so any deletion done after falling back would
        // show up as their loss.
        WriteFile(AppData() + "/data.txt");
        WriteFile(PublicDocuments() + "/Layout/other.txt");

        const ScopedDialogAnswerer answerer;
        TDMFolderUtils folderUtils;
        EXPECT_THROW(folderUtils.ActionDeleteFolderLayoutExecute(), platform::Exception) << c.name;

        EXPECT_EQ(ReadBytes(c.blocker), "blocker") << c.name;
        EXPECT_TRUE(QFileInfo(AppData() + "/data.txt").isFile()) << c.name;
        EXPECT_TRUE(QFileInfo(PublicDocuments() + "/Layout/other.txt").isFile()) << c.name;
        // No dialog is shown when the action throws.
        EXPECT_TRUE(answerer.Dialogs().empty()) << c.name;
        RemoveSchemeFolders();
    }
}

TEST(DeleteLayoutFolder, ShowsNoMessageWhenSomethingStays) {
    // Root can delete entries from a folder without write permission, so the locked folder would
    // not block deletion there.
    if (geteuid() == 0) GTEST_SKIP() << "root may delete inside a read-only folder";
    WriteFile(Layout() + "/Locked/file.ini");
    // With owner read and execute only, entries in Locked cannot be removed, so at least one file
    // stays.
    QFile::setPermissions(Layout() + "/Locked", QFile::ReadOwner | QFile::ExeOwner);

    const ScopedDialogAnswerer answerer;
    TDMFolderUtils folderUtils;
    folderUtils.ActionDeleteFolderLayoutExecute();

    EXPECT_TRUE(QFileInfo(Layout() + "/Locked/file.ini").isFile());
    EXPECT_TRUE(answerer.Dialogs().empty());
    // Write permission is restored so that the locked folder and its file can be removed after the
    // test.
    QFile::setPermissions(Layout() + "/Locked", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(OpenFolderInExplorer, StartsXdgOpenWithTheExpandedPathAsOneArgument) {
    qputenv("KESTRELON_OPEN_TEST", "/tmp/a folder");
    const ScopedLaunchRecorder recorder;
    // The %NAME% variable is expanded, and the result, shell characters included, is passed as a
    // single argument with no shell in between.
    TDMFolderUtils::OpenFolderInExplorer("%KESTRELON_OPEN_TEST%/sub; rm -rf ~");
    TDMFolderUtils::OpenFolderInExplorer("-not-an-option");
    ASSERT_EQ(recorder.Launches().size(), 2u);
    EXPECT_EQ(recorder.Launches()[0].Program, "xdg-open");
    EXPECT_EQ(recorder.Launches()[0].Arguments, QStringList({"/tmp/a folder/sub; rm -rf ~"}));
    // A path beginning with '-' is given a "./" prefix so that xdg-open cannot read it as an
    // option.
    EXPECT_EQ(recorder.Launches()[1].Arguments, QStringList({"./-not-an-option"}));
}

// Each browse action launches xdg-open once, with its folder as the single argument.
TEST(FolderActions, OpenTheirFoldersInTheFileManager) {
    TDMFolderUtils folderUtils;
    struct Case {
        platform::Action* action;
        QString folder;
    } cases[] = {
        {folderUtils.ActionBrowseFolderAppData, AppData()},
        {folderUtils.ActionBrowseFolderAppDocuments, AppDocumentsFolder()},
        {folderUtils.ActionBrowseFolderPersonal, Documents()},
    };
    for (const auto& c : cases) {
        const ScopedLaunchRecorder recorder;
        c.action->Execute();
        ASSERT_EQ(recorder.Launches().size(), 1u) << c.action->Name().toStdString();
        EXPECT_EQ(recorder.Launches()[0].Program, "xdg-open");
        EXPECT_EQ(recorder.Launches()[0].Arguments, QStringList({c.folder}));
    }
}

// Each test gets a fresh TDMFolderUtils; fieldLog receives "Edit" and then "Post:<value>" whenever
// an editor writes its value to its binding.
class FolderEditors : public ::testing::Test {
protected:
    // Binds the editor to a recorder of its field operations.
    void Bind(ButtonEdit& editor) { editor.SetDataBinding(std::make_unique<test::RecordingBinding>(fieldLog)); }

    TDMFolderUtils folderUtils;
    QStringList fieldLog;
};

TEST_F(FolderEditors, CarryTheirButtonsInOrderWithTheFirstAsDefault) {
    ButtonEdit folderName(folderUtils.cxEditRepositoryFolderUtilsFolderName);
    ButtonEdit fileName(folderUtils.cxEditRepositoryFolderUtilsFileName);
    ASSERT_EQ(folderName.ButtonCount(), 3);
    EXPECT_EQ(folderName.Button(0)->toolTip(), "Select Folder");
    EXPECT_EQ(folderName.Button(1)->toolTip(), "View Folder");
    EXPECT_EQ(folderName.Button(2)->toolTip(), "Clear");
    EXPECT_EQ(folderName.DefaultButtonIndex(), 0);
    ASSERT_EQ(fileName.ButtonCount(), 2);
    EXPECT_EQ(fileName.Button(0)->toolTip(), "Open");
    EXPECT_EQ(fileName.Button(1)->toolTip(), "Clear");
    EXPECT_EQ(fileName.DefaultButtonIndex(), 0);

    // Icons are compared as 16x16 images, because two QIcon objects for the same picture are not
    // compared by their content.
    const auto image = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
    const std::pair<QToolButton*, QStyle::StandardPixmap> glyphs[] = {
        {folderName.Button(0), QStyle::SP_DirClosedIcon},
        {folderName.Button(1), QStyle::SP_DirOpenIcon},
        {folderName.Button(2), QStyle::SP_LineEditClearButton},
        {fileName.Button(0), QStyle::SP_DialogOpenButton},
        {fileName.Button(1), QStyle::SP_LineEditClearButton}};
    for (const auto& [button, pixmap] : glyphs) {
        ASSERT_FALSE(button->icon().isNull()) << button->toolTip().toStdString();
        EXPECT_EQ(image(button->icon()), image(QApplication::style()->standardIcon(pixmap)))
            << button->toolTip().toStdString();
    }
}

// The dialog starts at the editor's current text. The choice becomes the text, is posted, and
// becomes the dialog's InitialDir, which is also written to the store's INI file in section
// dxOpenFileDialog1.
TEST_F(FolderEditors, SelectFolderStartsAtTheEditorsFolderAndPostsTheChoice) {
    ButtonEdit editor(folderUtils.cxEditRepositoryFolderUtilsFolderName);
    Bind(editor);
    editor.SetText("/start");
    const ScopedFileDialogAnswerer answerer([](const FileDialogRequest&) { return QString("/chosen"); });
    editor.ClickButton(0);

    ASSERT_EQ(answerer.Requests().size(), 1u);
    EXPECT_EQ(answerer.Requests()[0].Kind, FileDialogKind::SelectFolder);
    EXPECT_EQ(answerer.Requests()[0].Caption, "Select Folder");
    EXPECT_EQ(answerer.Requests()[0].InitialFolder, "/start");
    EXPECT_EQ(editor.Text(), "/chosen");
    EXPECT_EQ(fieldLog, QStringList({"Edit", "Post:/chosen"}));
    EXPECT_EQ(folderUtils.dxOpenFileDialog1.InitialDir, "/chosen");

    const platform::IniFile stored(folderUtils.cxPropertiesStore1.StorageName());
    EXPECT_EQ(stored.ReadString("dxOpenFileDialog1", "InitialDir"), "/chosen");
}

// The first dialog is cancelled, yet its starting folder "/remembered" still reaches the store. A
// second instance does not load it at construction, but reads it when its empty editor opens the
// dialog.
TEST_F(FolderEditors, SelectFolderOnAnEmptyEditorStartsAtTheFolderRememberedInTheStore) {
    {
        ButtonEdit editor(folderUtils.cxEditRepositoryFolderUtilsFolderName);
        editor.SetText("/remembered");
        const ScopedFileDialogAnswerer cancel([](const FileDialogRequest&) { return std::nullopt; });
        editor.ClickButton(0);
    }
    TDMFolderUtils another;
    EXPECT_EQ(another.dxOpenFileDialog1.InitialDir, "") << "the store is not restored at construction";
    ButtonEdit editor(another.cxEditRepositoryFolderUtilsFolderName);
    const ScopedFileDialogAnswerer answerer([](const FileDialogRequest&) { return std::nullopt; });
    editor.ClickButton(0);
    ASSERT_EQ(answerer.Requests().size(), 1u);
    EXPECT_EQ(answerer.Requests()[0].InitialFolder, "/remembered");
}

// Neither a cancel nor choosing the current value edits or posts anything, so fieldLog stays
// empty.
TEST_F(FolderEditors, SelectFolderCancelledOrUnchangedLeavesTheValueAlone) {
    ButtonEdit editor(folderUtils.cxEditRepositoryFolderUtilsFolderName);
    Bind(editor);
    editor.SetText("/same");
    {
        const ScopedFileDialogAnswerer cancel([](const FileDialogRequest&) { return std::nullopt; });
        editor.ClickButton(0);
    }
    {
        const ScopedFileDialogAnswerer same([](const FileDialogRequest&) { return QString("/same"); });
        editor.ClickButton(0);
    }
    EXPECT_EQ(editor.Text(), "/same");
    EXPECT_TRUE(fieldLog.isEmpty());
}

// View only launches the folder and posts nothing; Clear empties the text and posts the empty
// value.
TEST_F(FolderEditors, ViewFolderOpensTheEditorsFolderAndClearEmptiesAndPosts) {
    ButtonEdit editor(folderUtils.cxEditRepositoryFolderUtilsFolderName);
    Bind(editor);
    editor.SetText("/some/folder");
    const ScopedLaunchRecorder recorder;
    editor.ClickButton(1);
    ASSERT_EQ(recorder.Launches().size(), 1u);
    EXPECT_EQ(recorder.Launches()[0].Arguments, QStringList({"/some/folder"}));
    EXPECT_TRUE(fieldLog.isEmpty());

    editor.ClickButton(2);
    EXPECT_EQ(editor.Text(), "");
    EXPECT_EQ(fieldLog, QStringList({"Edit", "Post:"}));
}

// The dialog starts in the text's folder with the text's file name filled in, uses the caption
// "Select Folder" and the all-files filter, and the chosen path is posted.
TEST_F(FolderEditors, OpenStartsInTheTextsFolderWithItsFileNameAndPostsTheChoice) {
    ButtonEdit editor(folderUtils.cxEditRepositoryFolderUtilsFileName);
    Bind(editor);
    editor.SetText("/docs/a/ticket.pdf");
    const ScopedFileDialogAnswerer answerer([](const FileDialogRequest&) { return QString("/docs/b/other.pdf"); });
    editor.ClickButton(0);

    ASSERT_EQ(answerer.Requests().size(), 1u);
    const FileDialogRequest& request = answerer.Requests()[0];
    EXPECT_EQ(request.Kind, FileDialogKind::OpenFile);
    EXPECT_EQ(request.Caption, "Select Folder");
    EXPECT_EQ(request.InitialFolder, "/docs/a");
    EXPECT_EQ(request.FileName, "ticket.pdf");
    EXPECT_EQ(request.Filter, "All files (*.*)|*.*");
    EXPECT_EQ(editor.Text(), "/docs/b/other.pdf");
    EXPECT_EQ(fieldLog, QStringList({"Edit", "Post:/docs/b/other.pdf"}));
}

// Text with no folder part starts the dialog in the personal application folder,
// "<Documents>/Ferrovane/Kestrelon 5.0".
TEST_F(FolderEditors, OpenStartsInThePersonalAppFolderWhenTheTextHasNoFolder) {
    ButtonEdit editor(folderUtils.cxEditRepositoryFolderUtilsFileName);
    Bind(editor);
    editor.SetText("ticket.pdf");
    const ScopedFileDialogAnswerer answerer([](const FileDialogRequest&) { return QString("ticket.pdf"); });
    editor.ClickButton(0);
    ASSERT_EQ(answerer.Requests().size(), 1u);
    EXPECT_EQ(answerer.Requests()[0].InitialFolder, Documents() + "/" + kProduct);
    EXPECT_EQ(answerer.Requests()[0].FileName, "ticket.pdf");
    EXPECT_TRUE(fieldLog.isEmpty()) << "the same file name changes nothing";

    // On the file editor the second button is Clear.
    editor.ClickButton(1);
    EXPECT_EQ(editor.Text(), "");
    EXPECT_EQ(fieldLog, QStringList({"Edit", "Post:"}));
}
