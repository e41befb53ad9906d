// The system services module: what screens need from the desktop and the system as a whole (folders, lookup
// tables, the province or state list, system tools, main-window presets, alerts and shared editors). Its
// state lives in "system.ini", restored at construction and stored at destruction.
#pragma once

#include "platform/core/Action.h"
#include "platform/core/ComputerInfo.h"
#include "platform/core/PropertyStore.h"
#include "platform/data/DataSource.h"
#include "platform/data/MemTable.h"
#include "platform/widgets/AlertWindow.h"
#include "platform/widgets/ButtonEdit.h"
#include "platform/widgets/FileDialogs.h"
#include "platform/widgets/ImageList.h"
#include "platform/widgets/NotificationCenter.h"
#include "platform/widgets/PrintSystem.h"
#include "services/AlertWindowHelpers.h"
#include "services/FvDMFolderUtils.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kestrelon {

// Shared editor definitions that carry settings only; the screens that place such an editor read them.
struct ComboBoxEditProperties {
    QStringList Items;
    int DropDownRows = 8;
};

struct CheckBoxEditProperties {
    QString ValueChecked = QStringLiteral("1");
    QString ValueUnchecked = QStringLiteral("0");
    bool ImmediatePost = true;
};

struct LookupComboBoxEditProperties {
    platform::DataSource* ListSource = nullptr;
    QString KeyFieldNames;
    QString ListFieldNames;
    bool ShowHeader = true;
    bool GridLines = true;
    bool ImmediatePost = false;
};

// The number of simultaneous touch contacts the screen supports; 0 without touch input.
int GetMaximumTouches();

class TDMSystem : public QObject, public BrowseFolderActions {
    Q_OBJECT

public:
    explicit TDMSystem(QObject* owner = nullptr);
    // Stores "system.ini".
    ~TDMSystem() override;

    // The folders of this module; unlike the folder module's, each creates only its last level (its parent
    // must exist) and falls back as noted.
    static QString GetAppDocumentsFolder();  // <Public Documents>/Ferrovane/<product>, else <Public Documents>
    static QString GetAppDataFolder();       // <ProgramData>/Ferrovane/<product>, else <ProgramData>
    static QString GetPersonalAppFolder();   // <Documents>/Ferrovane/<product>, else <Documents>
    static QString GetSettingsFolder();      // application documents folder/Settings, else the data folder
    static QString GetLayoutFolder();        // application documents folder/Layout, else the data folder

    // 0 (Metric) when the user's locale measures in metric units, else 1 (Imperial (US)).
    int GetDefaultMeasurementSystem() const;
    QString GetDefaultMeasurementSystemName() const;

    // The shared alert procedure on this module's own alert window manager and notification centre.
    void ShowAlertMessage(const QString& caption, const QString& text, int imageIndex,
                          AlertChannel channel = AlertChannel::AlertWindow);

    // The caller of SendEmail behind the send-e-mail button; the e-mail subsystem installs it.
    static void SetSendEmailHandler(std::function<void(const QString& address)> handler);

    void ToolsCplDateTimeExecute();
    // The only tool whose failure to start is reported (the system's error message box).
    void ToolsCplDeviceManagerExecute();
    void ToolsCplODBCAdminExecute();
    void ToolsCplPrintersExecute();
    void ToolsCplRegionalSettingsExecute();
    void ToolsShellAboutExecute();
    void ToolsCplDesktopExecute();
    void ToolsCplSettingsExecute();
    void ToolsCplAppearanceExecute();
    void ToolsCplBackgroundExecute();
    void ToolsCplThemesExecute();
    void ToolsCplScreenSaverExecute();
    void ActionBrowseFolderAppDataExecute();
    void ActionBrowseFolderAppDocumentsExecute();
    void ActionBrowseFolderPersonalExecute();
    void ActionView512x384Execute();
    void ActionView1024x768Execute();
    void ActionView1280x1024Execute();
    void ActionView1366x768Execute();
    void ActionView1920x1080Execute();
    void ActionViewFullScreenExecute();
    void ActionViewSizeToWorkAreaExecute();
    void ActionViewStayOnTopExecute();
    void ActionDeleteFolderLayoutExecute();
    // Flag 0 with the section exactly "intl" reloads the locale's formats; anything else is ignored.
    void ApplicationEvents1SettingChange(int flag, const QString& section);
    void cxEditRepositorySystemFolderNamePropertiesButtonClick(platform::ButtonEdit& sender, int buttonIndex);
    void cxEditRepositorySystemFileNamePropertiesButtonClick(platform::ButtonEdit& sender, int buttonIndex);
    void cxEditRepositorySystemButtonEditSendEmailPropertiesButtonClick(platform::ButtonEdit& sender, int buttonIndex);

    QString DialogCaption() const { return dialogCaption_; }

    platform::PropertyStore cxPropertiesStore1;
    platform::PrintEngineController dxPSEngineController1;

    // ID (integer) and Description: 0 "Metric", 1 "Imperial (US)".
    platform::MemTable FDMemTableMeasurementSystem;
    platform::DataSource DataSourceMeasurementSystem;
    // 0 "To", 1 "Cc", 2 "Bcc".
    platform::MemTable FDMemTableEmailVia;
    platform::DataSource DataSourceEmailVia;

    // The province or state names of the system locale, 16 rows in the drop-down.
    ComboBoxEditProperties cxEditRepositorySystemComboBoxProvince;
    // "Select Folder" (default), "View", "Clear".
    platform::ButtonEditProperties cxEditRepositorySystemFolderName;
    // "Open" (default), "Clear".
    platform::ButtonEditProperties cxEditRepositorySystemFileName;
    CheckBoxEditProperties cxEditRepositorySystemCheckBoxEmailTicket;
    LookupComboBoxEditProperties cxEditRepositorySystemLookupComboBoxEmailVia;
    // One default button; a click sends a message to the address in the editor.
    platform::ButtonEditProperties cxEditRepositorySystemButtonEditSendEmail;

    // The system tools, images from MainMenu.
    platform::ActionList* ActionListCpl;
    platform::Action* ToolsCplDateTime;
    platform::Action* ToolsCplDeviceManager;
    platform::Action* ToolsCplODBCAdmin;
    platform::Action* ToolsCplPrinters;
    platform::Action* ToolsCplRegionalSettings;
    platform::Action* ToolsShellAbout;
    platform::Action* ToolsCplDesktop;
    platform::Action* ToolsCplScreenSaver;
    platform::Action* ToolsCplAppearance;
    platform::Action* ToolsCplSettings;
    platform::Action* ToolsCplBackground;
    platform::Action* ToolsCplThemes;
    // The main-window presets.
    platform::ActionList* ActionListView;
    platform::Action* ActionView512x384;
    platform::Action* ActionView1024x768;
    platform::Action* ActionView1280x1024;
    platform::Action* ActionView1366x768;
    platform::Action* ActionView1920x1080;
    platform::Action* ActionViewFullScreen;
    platform::Action* ActionViewSizeToWorkArea;
    platform::Action* ActionViewStayOnTop;
    // The image lists of the two stored action lists (their "Images" property).
    const platform::ImageList* ActionListBrowseFolderImages;
    const platform::ImageList* ActionListCplImages;

    platform::OpenFileDialog OpenDialog1;
    platform::ComputerInfo JvComputerInfoEx1;
    platform::AlertWindowManager dxAlertWindowManager1;
    platform::NotificationCenter NotificationCenter1;

private:
    // The main window as it was when full screen was switched on.
    struct FullScreenMemory {
        bool frameless = false;
        Qt::WindowStates state = Qt::WindowNoState;
        QRect bounds;  // outer rectangle
    };

    void BuildActions();
    void BuildEditors();
    void BuildPropertiesStore();
    void FillLookupTables();
    void LoadProvinceList();
    void ShowWindowSize(int width, int height);
    void LeaveFullScreen();

    std::optional<FullScreenMemory> fullScreenMemory_;
    QString dialogCaption_;
    // Made once the actions exist.
    std::optional<BrowseFolderButtons> browseButtons_;
};

// The process-wide instance, made on the first call with the application as owner; it lives (and stores
// "system.ini") until the application ends.
TDMSystem& GetDMSystem();

// The recipient kinds "To", "Cc" and "Bcc" (IDs 0 to 2) as a choice list, opened and on its first row; the
// system services module and the e-mail settings module each keep one.
void FillRecipientKinds(platform::MemTable& table);

}  // namespace kestrelon
