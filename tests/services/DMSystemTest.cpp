/*
 * Tests of TDMSystem apart from its stored settings. They cover the lookup tables, and the
 * province list chosen by the locale named in LC_ALL or LANG. They cover the tool actions that
 * start desktop programs and report a missing or broken one, the folder browse actions, emptying
 * the layout folder, the folder getters and their fallback, and the measurement system by locale.
 * They also cover alert windows, the shared instance, and the folder, file and email button
 * editors. Launches, dialogs and file dialogs are captured by scoped recorders set up before the
 * code under test runs. The fixture clears LC_ALL and sets LANG to U.S. English before each test.
 */
#include "services/DMSystem.h"

#include "ServicesTestSupport.h"
#include "platform/core/DialogService.h"
#include "platform/core/KnownFolders.h"
#include "platform/core/Launcher.h"
#include "services/FvDMFolderUtils.h"
#include "services/MenuImageIndex.h"
#include "services/TImageLists.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace kestrelon;
using kestrelon::platform::ButtonEdit;
using kestrelon::platform::DialogType;
using kestrelon::platform::FileDialogKind;
using kestrelon::platform::FileDialogRequest;
using kestrelon::platform::ScopedDialogAnswerer;
using kestrelon::platform::ScopedFileDialogAnswerer;
using kestrelon::platform::ScopedLaunchRecorder;

namespace {

using kestrelon::test::WriteBytes;

// The system locale is U.S. English unless a test says otherwise.
class DMSystemTest : public test::SystemServicesTest {
protected:
    void SetUp() override {
        test::SystemServicesTest::SetUp();
        qunsetenv("LC_ALL");
        qputenv("LANG", "en_US.UTF-8");
        documents = TDMFolderUtils::GetAppDocumentsFolder();
    }

    QString documents;
};

TEST_F(DMSystemTest, LookupTablesHoldTheirChoicesWithTheFirstRowCurrent) {
    TDMSystem system;
    struct Expected {
        platform::MemTable* table;
        QStringList descriptions;
    };
    // Both tables are checked the same way: the ID equals the 0-based row and the descriptions
    // follow in order.
    for (const Expected& expected : {Expected{&system.FDMemTableMeasurementSystem, {"Metric", "Imperial (US)"}},
                                     Expected{&system.FDMemTableEmailVia, {"To", "Cc", "Bcc"}}}) {
        platform::MemTable& table = *expected.table;
        ASSERT_TRUE(table.Active());
        ASSERT_EQ(table.RecordCount(), expected.descriptions.size());
        for (int row = 0; row < table.RecordCount(); ++row) {
            // RecordValue takes a 1-based row and a column index, where column 0 is the ID and
            // column 1 is the description.
            EXPECT_EQ(table.RecordValue(row + 1, 0).toInt(), row);
            EXPECT_EQ(table.RecordValue(row + 1, 1).toString(), expected.descriptions[row]);
        }
        EXPECT_EQ(table.RecNo(), 1);
    }
    EXPECT_EQ(system.DataSourceEmailVia.GetDataSet(), &system.FDMemTableEmailVia);
    EXPECT_EQ(system.cxEditRepositorySystemLookupComboBoxEmailVia.ListSource, &system.DataSourceEmailVia);
    EXPECT_EQ(system.cxEditRepositorySystemLookupComboBoxEmailVia.KeyFieldNames, "ID");
    EXPECT_EQ(system.cxEditRepositorySystemLookupComboBoxEmailVia.ListFieldNames, "Description");
}

TEST_F(DMSystemTest, ProvinceListFollowsTheSystemLocale) {
    // U.S. English reads states.txt, Canadian English or French reads provinces.txt, and every
    // other locale reads the subdivisions file. es_US shows that the language counts as well as
    // the country. CRLF endings and a last line with no newline are read alike.
    WriteBytes(documents + "/states.txt", "Alabama\nAlaska\n");
    WriteBytes(documents + "/provinces.txt", "Alberta\r\nBritish Columbia\r\n");
    WriteBytes(documents + "/country_subdivisions.txt", "England\nScotland\nWales");
    const struct {
        const char* locale;
        QStringList provinces;
    } cases[] = {
        {"en_US.UTF-8", {"Alabama", "Alaska"}},
        {"en_CA.UTF-8", {"Alberta", "British Columbia"}},
        {"fr_CA.UTF-8", {"Alberta", "British Columbia"}},
        {"en_GB.UTF-8", {"England", "Scotland", "Wales"}},
        {"es_US.UTF-8", {"England", "Scotland", "Wales"}},
        {"C", {"England", "Scotland", "Wales"}},
    };
    for (const auto& c : cases) {
        qputenv("LANG", c.locale);
        const TDMSystem system;
        EXPECT_EQ(system.cxEditRepositorySystemComboBoxProvince.Items, c.provinces) << c.locale;
        EXPECT_EQ(system.cxEditRepositorySystemComboBoxProvince.DropDownRows, 16);
    }
    qputenv("LANG", "C");
    // LC_ALL is set while LANG stays C, so only LC_ALL can select the Canadian list.
    qputenv("LC_ALL", "en_CA.UTF-8");
    const TDMSystem overridden;
    EXPECT_EQ(overridden.cxEditRepositorySystemComboBoxProvince.Items, QStringList({"Alberta", "British Columbia"}))
        << "LC_ALL names the locale before LANG";
}

TEST_F(DMSystemTest, MissingProvinceFileGivesAnEmptyListWithoutAMessage) {
    qputenv("LANG", "en_CA.UTF-8");
    // en_CA needs provinces.txt, which is never written; the states file beside it is not used in
    // its place.
    WriteBytes(documents + "/states.txt", "Alabama\n");
    const ScopedDialogAnswerer dialogs;
    const TDMSystem system;
    EXPECT_TRUE(system.cxEditRepositorySystemComboBoxProvince.Items.isEmpty());
    EXPECT_TRUE(dialogs.Dialogs().empty());
}

TEST_F(DMSystemTest, ProvinceFileIsReadAsUtf8OrAsWindows1252) {
    qputenv("LANG", "fr_CA.UTF-8");
    // The first file starts with a UTF-8 byte order mark; the second holds a byte that is invalid
    // as UTF-8. Both give the same list, so a file that fails as UTF-8 is read in the other
    // encoding.
    WriteBytes(documents + "/provinces.txt",
               "\xEF\xBB\xBFQu\xC3\xA9"
               "bec\nOntario\n");
    EXPECT_EQ(TDMSystem().cxEditRepositorySystemComboBoxProvince.Items, QStringList({"Québec", "Ontario"}));
    WriteBytes(documents + "/provinces.txt",
               "Qu\xE9"
               "bec\nOntario\n");
    EXPECT_EQ(TDMSystem().cxEditRepositorySystemComboBoxProvince.Items, QStringList({"Québec", "Ontario"}));
}

TEST_F(DMSystemTest, SystemToolsStartTheirDesktopCommands) {
    // One row per tool action: its caption, its image index (-1 for tools without one) and the
    // program and arguments it must start.
    TDMSystem system;
    const struct {
        platform::Action* action;
        const char* caption;
        int image;
        QString program;
        QStringList arguments;
    } cases[] = {
        {system.ToolsCplDateTime, "Date and Time", 64, "gnome-control-center", {"datetime"}},
        {system.ToolsCplDeviceManager, "Device Manager", 59, "hardinfo", {}},
        {system.ToolsCplODBCAdmin, "ODBC &Data Sources", 51, "iodbcadm-gtk", {}},
        {system.ToolsCplPrinters, "Devices and Printers", 2, "gnome-control-center", {"printers"}},
        {system.ToolsCplRegionalSettings, "Regional Settings", 191, "gnome-control-center", {"region"}},
        {system.ToolsShellAbout, "ToolsShellAbout", -1, "gnome-control-center", {"info-overview"}},
        {system.ToolsCplDesktop, "Desktop", -1, "gnome-control-center", {"background"}},
        {system.ToolsCplScreenSaver, "Screen Saver", -1, "gnome-control-center", {"power"}},
        {system.ToolsCplAppearance, "Appearance", -1, "gnome-control-center", {"background"}},
        {system.ToolsCplSettings, "Settings", -1, "gnome-control-center", {"display"}},
        {system.ToolsCplBackground, "Background", -1, "gnome-control-center", {"background"}},
        {system.ToolsCplThemes, "Themes", -1, "gnome-control-center", {"background"}},
    };
    const ScopedDialogAnswerer dialogs;
    for (const auto& c : cases) {
        // A fresh recorder for each case means each action must start exactly one program.
        const ScopedLaunchRecorder launches;
        EXPECT_EQ(c.action->Caption(), c.caption);
        EXPECT_EQ(c.action->ImageIndex(), c.image) << c.caption;
        EXPECT_EQ(c.action->List(), system.ActionListCpl);
        ASSERT_TRUE(c.action->Execute());
        ASSERT_EQ(launches.Launches().size(), 1u) << c.caption;
        EXPECT_EQ(launches.Launches()[0].Program, c.program) << c.caption;
        EXPECT_EQ(launches.Launches()[0].Arguments, c.arguments) << c.caption;
    }
    // No tool raised a dialog, whether or not its program is installed here, because the recorder
    // takes the launches.
    EXPECT_TRUE(dialogs.Dialogs().empty());
    EXPECT_EQ(system.ActionListCplImages, &MenuImages().MainMenu);
}

// Started for real, with a search path that holds none of the desktop's tools.
TEST_F(DMSystemTest, EveryToolThatIsNotInstalledNamesTheMissingProgram) {
    // PATH is pointed at an empty folder, so none of the tools can be found.
    const QString bin = test::TestHome() + "/empty-bin";
    ASSERT_TRUE(QDir().mkpath(bin));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8());
    TDMSystem system;
    const ScopedDialogAnswerer dialogs;
    const struct {
        platform::Action* action;
        const char* program;
    } cases[] = {
        {system.ToolsCplDateTime, "gnome-control-center"}, {system.ToolsCplDeviceManager, "hardinfo"},
        {system.ToolsCplODBCAdmin, "iodbcadm-gtk"},        {system.ToolsCplPrinters, "gnome-control-center"},
        {system.ToolsShellAbout, "gnome-control-center"},  {system.ToolsCplThemes, "gnome-control-center"},
    };
    for (const auto& c : cases) {
        // The count is taken before each action, so each action must add exactly one error dialog.
        const qsizetype before = dialogs.Dialogs().size();
        c.action->Execute();
        ASSERT_EQ(dialogs.Dialogs().size(), before + 1) << c.program;
        EXPECT_EQ(dialogs.Dialogs().back().Type, DialogType::Error);
        EXPECT_TRUE(
            dialogs.Dialogs().back().Text.contains(QString("The program \"%1\" is not installed.").arg(c.program)))
            << dialogs.Dialogs().back().Text.toStdString();
    }
    qputenv("PATH", path);
}

TEST_F(DMSystemTest, ToolThatIsThereButDoesNotStartIsReportedWithItsName) {
    const QString bin = test::TestHome() + "/broken-bin";
    ASSERT_TRUE(QDir().mkpath(bin));
    // The file exists and is executable but is not a program, so it is found on PATH and then
    // fails to start.
    WriteBytes(bin + "/iodbcadm-gtk", "not a program");
    QFile::setPermissions(bin + "/iodbcadm-gtk", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8());
    TDMSystem system;
    const ScopedDialogAnswerer dialogs;
    system.ToolsCplODBCAdmin->Execute();
    // PATH is restored before the assertions, so a failing assertion cannot leave it changed for
    // later tests.
    qputenv("PATH", path);
    ASSERT_EQ(dialogs.Dialogs().size(), 1u);
    EXPECT_TRUE(dialogs.Dialogs()[0].Text.startsWith("iodbcadm-gtk cannot be started: "))
        << dialogs.Dialogs()[0].Text.toStdString();
}

TEST_F(DMSystemTest, BrowseActionsOpenTheirFoldersInTheFileManager) {
    TDMSystem system;
    const struct {
        platform::Action* action;
        QString folder;
    } cases[] = {
        {system.ActionBrowseFolderAppData, TDMSystem::GetAppDataFolder()},
        {system.ActionBrowseFolderAppDocuments, documents},
        {system.ActionBrowseFolderPersonal, platform::DocumentsFolder()},
    };
    for (const auto& c : cases) {
        const ScopedLaunchRecorder launches;
        c.action->Execute();
        ASSERT_EQ(launches.Launches().size(), 1u);
        EXPECT_EQ(launches.Launches()[0].Program, "xdg-open");
        // The folder is passed to xdg-open as its only argument.
        EXPECT_EQ(launches.Launches()[0].Arguments, QStringList{c.folder});
    }
}

TEST_F(DMSystemTest, DeleteLayoutFolderEmptiesItAndSaysSo) {
    // The file sits in a subfolder, so emptying must remove nested folders too.
    WriteBytes(TDMSystem::GetLayoutFolder() + "/FrameLayoutMain/FrameLayoutMain_layout.ini", "[x]\n");
    TDMSystem system;
    const ScopedDialogAnswerer dialogs;
    system.ActionDeleteFolderLayout->Execute();
    EXPECT_TRUE(QDir(TDMSystem::GetLayoutFolder()).isEmpty());
    ASSERT_EQ(dialogs.Dialogs().size(), 1u);
    EXPECT_EQ(dialogs.Dialogs()[0].Text, "The contents of the Layout folder have been deleted.");
}

TEST_F(DMSystemTest, FolderGettersGiveTheApplicationFolders) {
    TDMFolderUtils::GetAppDataFolder();
    EXPECT_EQ(TDMSystem::GetAppDocumentsFolder(), platform::PublicDocumentsFolder() + "/Ferrovane/Kestrelon 5.0");
    EXPECT_EQ(TDMSystem::GetSettingsFolder(), documents + "/Settings");
    EXPECT_EQ(TDMSystem::GetLayoutFolder(), documents + "/Layout");
    // Asking for the layout folder also creates it.
    EXPECT_TRUE(QFileInfo(documents + "/Layout").isDir());
    EXPECT_EQ(TDMSystem::GetAppDataFolder(), platform::ProgramDataFolder() + "/Ferrovane/Kestrelon 5.0");
}

// Each folder is made as its last level only: with no maker folder yet, the known folder itself serves.
TEST(DMSystemFoldersTest, FolderGettersFallBackWhenTheParentIsMissing) {
    QDir().mkpath(platform::PublicDocumentsFolder());
    QDir().mkpath(platform::ProgramDataFolder());
    EXPECT_EQ(TDMSystem::GetAppDocumentsFolder(), platform::PublicDocumentsFolder());
    EXPECT_EQ(TDMSystem::GetAppDataFolder(), platform::ProgramDataFolder());
    EXPECT_EQ(TDMSystem::GetSettingsFolder(), platform::PublicDocumentsFolder() + "/Settings");

    QDir().mkpath(platform::PublicDocumentsFolder() + "/Ferrovane");
    EXPECT_EQ(TDMSystem::GetAppDocumentsFolder(), platform::PublicDocumentsFolder() + "/Ferrovane/Kestrelon 5.0");
    // Once the maker folder exists, the next call makes the application folder under it and
    // returns that.
    EXPECT_TRUE(QFileInfo(TDMSystem::GetAppDocumentsFolder()).isDir());
}

TEST_F(DMSystemTest, MeasurementSystemFollowsTheUserLocale) {
    TDMSystem system;
    qputenv("LC_ALL", "C");
    // The same instance gives different answers after LC_ALL changes, so the locale is read on
    // each call: C gives 0, Metric.
    EXPECT_EQ(system.GetDefaultMeasurementSystem(), 0);
    EXPECT_EQ(system.GetDefaultMeasurementSystemName(), "Metric");
    // en_US measures in U.S. units; a locale the system cannot load counts as U.S. as well.
    qputenv("LC_ALL", "en_US.UTF-8");
    EXPECT_EQ(system.GetDefaultMeasurementSystem(), 1);
    EXPECT_EQ(system.GetDefaultMeasurementSystemName(), "Imperial (US)");
}

TEST_F(DMSystemTest, AlertsUseTheModulesOwnWindowWithTheFlattenedMenuImages) {
    TDMSystem system;
    system.ShowAlertMessage("", "This application will not close when it is in Full Screen mode.",
                            MainMenuImage::Information);
    // Two alerts with empty captions share one window: one window holding two messages.
    system.ShowAlertMessage("", "Second", MainMenuImage::Information);
    ASSERT_EQ(system.dxAlertWindowManager1.Count(), 1);
    EXPECT_EQ(system.dxAlertWindowManager1.Items(0)->MessageCount(), 2);
    EXPECT_EQ(system.dxAlertWindowManager1.Images(), &MenuImages().cxImageListMainMenu);
    // Each alert window shows for 2000 ms at 300 by 150.
    EXPECT_EQ(system.dxAlertWindowManager1.DisplayTime(), 2000);
    EXPECT_EQ(system.dxAlertWindowManager1.WindowSize(), QSize(300, 150));
}

TEST_F(DMSystemTest, ProcessWideModuleIsMadeOnceWithTheApplicationAsOwner) {
    TDMSystem& shared = GetDMSystem();
    // Repeated calls return the same object, owned by the application object.
    EXPECT_EQ(&GetDMSystem(), &shared);
    EXPECT_EQ(shared.parent(), QCoreApplication::instance());
}

TEST_F(DMSystemTest, FolderEditorSelectsViewsAsWrittenAndClears) {
    TDMSystem system;
    ButtonEdit editor(system.cxEditRepositorySystemFolderName);
    // Button 0 is the default, so a plain activation selects a folder; button 1 opens the text in
    // the file manager and button 2 clears it.
    ASSERT_EQ(editor.ButtonCount(), 3);
    EXPECT_EQ(editor.DefaultButtonIndex(), 0);
    editor.SetText("/srv/start");

    const ScopedFileDialogAnswerer answers([](const FileDialogRequest&) { return QString("/srv/chosen"); });
    editor.ClickButton(0);
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Kind, FileDialogKind::SelectFolder);
    EXPECT_EQ(answers.Requests()[0].Caption, "Select Folder");
    // The dialog starts at the folder in the editor's text, and the answer replaces that text.
    EXPECT_EQ(answers.Requests()[0].InitialFolder, "/srv/start");
    EXPECT_EQ(editor.Text(), "/srv/chosen");

    editor.SetText("%HOME%/tickets");
    const ScopedLaunchRecorder launches;
    editor.ClickButton(1);
    ASSERT_EQ(launches.Launches().size(), 1u);
    EXPECT_EQ(launches.Launches()[0].Program, "xdg-open");
    EXPECT_EQ(launches.Launches()[0].Arguments, QStringList{"%HOME%/tickets"}) << "no environment expansion";

    editor.ClickButton(2);
    EXPECT_EQ(editor.Text(), "");
}

TEST_F(DMSystemTest, FileEditorStartsInTheFolderOfItsTextOrInThePersonalFolder) {
    TDMSystem system;
    ButtonEdit editor(system.cxEditRepositorySystemFileName);
    ASSERT_EQ(editor.ButtonCount(), 2);
    std::vector<FileDialogRequest> requests;
    const ScopedFileDialogAnswerer answers([&](const FileDialogRequest& request) {
        requests.push_back(request);
        return QString("/data/new.pdf");
    });

    editor.SetText("/data/tickets/ticket.pdf");
    editor.ClickButton(0);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Kind, FileDialogKind::OpenFile);
    EXPECT_EQ(requests[0].Caption, "Select Folder");
    // A full path is split into its folder, used to start the dialog, and its file name, used as
    // the preselected file.
    EXPECT_EQ(requests[0].InitialFolder, "/data/tickets");
    EXPECT_EQ(requests[0].FileName, "ticket.pdf");
    EXPECT_EQ(editor.Text(), "/data/new.pdf");

    editor.SetText("ticket.pdf");
    editor.ClickButton(0);
    ASSERT_EQ(requests.size(), 2u);
    // A bare file name has no folder, so the dialog starts in the personal application folder.
    EXPECT_EQ(requests[1].InitialFolder, TDMSystem::GetPersonalAppFolder());

    editor.ClickButton(1);
    EXPECT_EQ(editor.Text(), "");
}

TEST_F(DMSystemTest, SendEmailButtonHandsTheAddressToTheInstalledHandler) {
    TDMSystem system;
    QStringList sent;
    // The handler is set for the class, not for this instance, so it is cleared again before the
    // test ends.
    TDMSystem::SetSendEmailHandler([&](const QString& address) { sent << address; });
    ButtonEdit editor(system.cxEditRepositorySystemButtonEditSendEmail);
    ASSERT_EQ(editor.ButtonCount(), 1);
    editor.SetText("office@example.com");
    editor.ClickButton(0);
    TDMSystem::SetSendEmailHandler({});
    editor.ClickButton(0);
    // Only the first click sends, because the second comes after the handler was cleared.
    EXPECT_EQ(sent, QStringList{"office@example.com"});
}

}  // namespace
