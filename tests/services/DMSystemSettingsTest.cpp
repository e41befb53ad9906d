/*
 * Tests that TDMSystem restores stored settings of its actions, action list and print engine
 * controller from system.ini in the settings folder when it is built, and writes them back when it
 * is destroyed. The tests cover design values when the file is missing, restoring without
 * executing actions, the last instance destroyed deciding the file, a full-screen check that is
 * never restored, bad values ignored with no dialog, and reloading locale formats after an intl
 * setting change. WriteSettings adds one key per call to the file before the module is built.
 */
#include "services/DMSystem.h"

#include "ServicesTestSupport.h"
#include "platform/core/DialogService.h"
#include "platform/core/IniFile.h"
#include "platform/core/SettingChangeNotifier.h"
#include "platform/widgets/MainForm.h"
#include "platform/widgets/PrintSystem.h"
#include "services/FvDMFolderUtils.h"
#include "services/TImageLists.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QWidget>

using namespace kestrelon;
using kestrelon::platform::ActionList;
using kestrelon::platform::IniFile;
using kestrelon::platform::ScopedDialogAnswerer;
using kestrelon::test::WaitUntil;

namespace {

class DMSystemSettingsTest : public test::SystemServicesTest {
protected:
    void SetUp() override {
        test::SystemServicesTest::SetUp();
        // This is the same path the module stores to, as the StorageName check confirms.
        settingsFile = TDMFolderUtils::GetSettingsFolder() + "/system.ini";
    }

    void WriteSettings(const QString& section, const QString& key, const QString& value) {
        IniFile ini(settingsFile);
        ini.WriteString(section, key, value);
        // A failed ASSERT here returns only from this helper; the calling test goes on.
        ASSERT_TRUE(ini.Save());
    }

    QString settingsFile;
};

TEST_F(DMSystemSettingsTest, MissingFileLeavesTheDesignValuesAndDestructionWritesTheFile) {
    ASSERT_FALSE(QFileInfo::exists(settingsFile));
    // The global style is set to Standard first, so reading Advanced afterwards shows that the
    // module applied its own value.
    platform::PrintSystem::SetPreviewDialogStyle("Standard");
    {
        const TDMSystem system;
        EXPECT_FALSE(system.ActionViewFullScreen->Checked());
        EXPECT_FALSE(system.ActionViewStayOnTop->Checked());
        EXPECT_EQ(system.ActionListCpl->Name(), "ActionListCpl");
        EXPECT_EQ(system.ActionListCpl->State(), ActionList::ActionListState::Normal);
        EXPECT_EQ(system.ActionListCpl->Tag(), 0);
        EXPECT_EQ(platform::PrintSystem::PreviewDialogStyle(), "Advanced");
        EXPECT_EQ(system.cxPropertiesStore1.StorageName(), settingsFile);
    }
    // Read after the scope ends, so the file holds what the destructor wrote.
    const IniFile ini(settingsFile);
    EXPECT_EQ(ini.ReadString("ActionListBrowseFolder", "Name"), "ActionListBrowseFolder");
    // The image list is stored as its owner and list name joined by a dot.
    EXPECT_EQ(ini.ReadString("ActionListBrowseFolder", "Images"), "MenuImages.MainMenu");
    EXPECT_EQ(ini.ReadString("ActionListCpl", "State"), "asNormal");
    EXPECT_EQ(ini.ReadString("ActionListCpl", "Tag"), "0");
    EXPECT_EQ(ini.ReadString("ActionViewFullScreen", "Checked"), "False");
    EXPECT_EQ(ini.ReadString("ActionViewStayOnTop", "Checked"), "False");
    EXPECT_EQ(ini.ReadString("dxPSEngineController1", "PreviewDialogStyle"), "Advanced");
    EXPECT_TRUE(ini.ValueExists("dxPSEngineController1", "DialogsLookAndFeel.Kind"));
    EXPECT_TRUE(ini.ValueExists("dxPSEngineController1", "DialogsLookAndFeel.NativeStyle"));
    EXPECT_TRUE(ini.ValueExists("dxPSEngineController1", "DialogsLookAndFeel.SkinName"));
}

TEST_F(DMSystemSettingsTest, StoredValuesAreRestoredWithoutExecutingTheActions) {
    WriteSettings("ActionViewStayOnTop", "Checked", "True");
    WriteSettings("ActionListCpl", "Name", "ActionListTools");
    WriteSettings("ActionListCpl", "State", "asSuspended");
    WriteSettings("ActionListCpl", "Tag", "7");
    WriteSettings("ActionListCpl", "Images", "MenuImages.cxImageListMainMenu");
    WriteSettings("dxPSEngineController1", "DialogsLookAndFeel.Kind", "lfFlat");
    WriteSettings("dxPSEngineController1", "DialogsLookAndFeel.NativeStyle", "False");
    WriteSettings("dxPSEngineController1", "DialogsLookAndFeel.SkinName", "Darkness");
    WriteSettings("dxPSEngineController1", "PreviewDialogStyle", "Standard");
    QWidget window;
    window.show();
    // The shown window is made the main form before construction, so a stay-on-top that was
    // executed would change its flags.
    platform::SetMainForm(&window);

    const TDMSystem system;
    // The main form is cleared right after construction, so nothing later reaches the window
    // through it.
    platform::SetMainForm(nullptr);
    EXPECT_TRUE(system.ActionViewStayOnTop->Checked());
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << "restoring executes nothing";
    EXPECT_EQ(system.ActionListCpl->Name(), "ActionListTools");
    EXPECT_EQ(system.ActionListCpl->State(), ActionList::ActionListState::Suspended);
    EXPECT_EQ(system.ActionListCpl->Tag(), 7);
    // The stored owner.list text is resolved to the matching image list object.
    EXPECT_EQ(system.ActionListCplImages, &MenuImages().cxImageListMainMenu);
    EXPECT_EQ(system.dxPSEngineController1.PreviewDialogStyle, "Standard");
    const platform::PrintDialogsLookAndFeel& look = platform::PrintSystem::DialogsLookAndFeel();
    EXPECT_EQ(look.Kind, "lfFlat");
    EXPECT_FALSE(look.NativeStyle);
    EXPECT_EQ(look.SkinName, "Darkness");
    // The controller takes the stored Standard while the global preview style still reads
    // Advanced.
    EXPECT_EQ(platform::PrintSystem::PreviewDialogStyle(), "Advanced");
}

TEST_F(DMSystemSettingsTest, TheInstanceDestroyedLastDecidesTheFile) {
    // Both destruction orders are run; each time the file must hold the checked state of the
    // instance destroyed last.
    for (const bool checkedLast : {true, false}) {
        QFile::remove(settingsFile);
        auto checked = std::make_unique<TDMSystem>();
        auto unchecked = std::make_unique<TDMSystem>();
        // Executing the action toggles it to checked.
        checked->ActionViewStayOnTop->Execute();
        ASSERT_TRUE(checked->ActionViewStayOnTop->Checked());
        if (checkedLast) {
            unchecked.reset();
            checked.reset();
        } else {
            checked.reset();
            unchecked.reset();
        }
        EXPECT_EQ(IniFile(settingsFile).ReadString("ActionViewStayOnTop", "Checked"), checkedLast ? "True" : "False");
    }
}

// A checked full screen in the file would make the main window refuse to close with no way to reach the
// action; it is stored as before but never restored.
TEST_F(DMSystemSettingsTest, StoredFullScreenCheckIsNotRestored) {
    WriteSettings("ActionViewFullScreen", "Checked", "True");
    QWidget window;
    window.show();
    platform::SetMainForm(&window);
    {
        const TDMSystem system;
        EXPECT_FALSE(system.ActionViewFullScreen->Checked());
        EXPECT_FALSE(window.windowState().testFlag(Qt::WindowFullScreen));
    }
    platform::SetMainForm(nullptr);
    // Because the stored check was never restored, the action stays unchecked and destruction
    // writes False.
    EXPECT_EQ(IniFile(settingsFile).ReadString("ActionViewFullScreen", "Checked"), "False");
}

TEST_F(DMSystemSettingsTest, FullScreenCheckIsStoredAsItStands) {
    {
        TDMSystem system;
        system.ActionViewFullScreen->Execute();
    }
    EXPECT_EQ(IniFile(settingsFile).ReadString("ActionViewFullScreen", "Checked"), "True");
}

TEST_F(DMSystemSettingsTest, BadStoredValuesAreIgnoredAndTheBuiltInValuesKept) {
    // Each case writes one bad value into an otherwise missing file. Bad names include a leading
    // digit, a space, an empty name and names already in use, such as ActionListBrowseFolder and
    // ToolsCplThemes; 99999999999 is larger than the 32-bit limit of 2147483647.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"ActionListCpl", "Name", "1Tools"},
        {"ActionListCpl", "Name", "Tools List"},
        {"ActionListCpl", "Name", ""},
        {"ActionListCpl", "Name", "ActionListBrowseFolder"},
        {"ActionListCpl", "Name", "actionlistview"},
        {"ActionListCpl", "Name", "ToolsCplThemes"},
        {"ActionListCpl", "Name", "DMSystem"},
        {"ActionListCpl", "Name", "OpenDialog1"},
        {"ActionListBrowseFolder", "Name", "ActionFileOpen"},
        {"ActionListCpl", "State", "asBroken"},
        {"ActionListCpl", "State", "2"},
        {"ActionListCpl", "Tag", "seven"},
        {"ActionListCpl", "Tag", "99999999999"},
        {"ActionListCpl", "Images", "Other.List"},
        {"ActionViewStayOnTop", "Checked", "maybe"},
        {"dxPSEngineController1", "DialogsLookAndFeel.Kind", "lfFancy"},
        {"dxPSEngineController1", "DialogsLookAndFeel.NativeStyle", "perhaps"},
        {"dxPSEngineController1", "PreviewDialogStyle", ""},
    };
    for (const auto& c : cases) {
        QFile::remove(settingsFile);
        WriteSettings(c.section, c.key, c.value);
        // The answerer must record no dialog: bad values are dropped silently.
        const ScopedDialogAnswerer dialogs;
        const TDMSystem system;
        const std::string label = std::string(c.section) + "." + c.key + "=" + c.value;
        EXPECT_EQ(system.ActionListCpl->Name(), "ActionListCpl") << label;
        EXPECT_EQ(system.ActionListBrowseFolder->Name(), "ActionListBrowseFolder") << label;
        EXPECT_EQ(system.ActionListCpl->State(), ActionList::ActionListState::Normal) << label;
        EXPECT_EQ(system.ActionListCpl->Tag(), 0) << label;
        EXPECT_EQ(system.ActionListCplImages, &MenuImages().MainMenu) << label;
        EXPECT_FALSE(system.ActionViewStayOnTop->Checked()) << label;
        // lfUltraFlat, native style and Advanced are the built-in values that every case must
        // leave in place.
        EXPECT_EQ(system.dxPSEngineController1.DialogsLookAndFeel.Kind, "lfUltraFlat") << label;
        EXPECT_TRUE(system.dxPSEngineController1.DialogsLookAndFeel.NativeStyle) << label;
        EXPECT_EQ(system.dxPSEngineController1.PreviewDialogStyle, "Advanced") << label;
        EXPECT_TRUE(dialogs.Dialogs().empty()) << label;
    }
}

TEST_F(DMSystemSettingsTest, IntlSettingChangeReloadsTheLocaleFormats) {
    qunsetenv("LC_ALL");
    qputenv("LANG", "fr_CA.UTF-8");
    QLocale::setDefault(QLocale::c());
    TDMSystem system;

    system.ApplicationEvents1SettingChange(0, "Intl");
    system.ApplicationEvents1SettingChange(47, "intl");
    EXPECT_EQ(QLocale().name(), "C") << "only flag 0 with the section exactly \"intl\" counts";

    platform::PrintSystem::SetPreviewDialogStyle("Standard");
    // The broadcast goes through the notifier, and the locale changes after it returns, so the
    // check polls with WaitUntil.
    platform::SettingChangeNotifier::Broadcast(0, "intl");
    EXPECT_TRUE(WaitUntil([] { return QLocale().name() == "fr_CA"; }));
    // The reload through the notifier also sets the global preview style back to Advanced.
    EXPECT_EQ(platform::PrintSystem::PreviewDialogStyle(), "Advanced");
    // The default locale is reset so later tests start from C.
    QLocale::setDefault(QLocale::c());
}

}  // namespace
