/*
 * Builds the process-wide system module: action lists that start desktop tools, open the program's
 * folders and size the main window, button editors and lookup tables for forms, and a properties
 * store kept in system.ini. The constructor registers every stored property before restoring the
 * file, then hands the restored print dialog look to the print system. The destructor copies that
 * look back before writing, so changes made through the print system are saved. GetDMSystem
 * creates one instance owned by the application and deletes it through a post routine.
 */
#include "services/DMSystem.h"

#include "platform/core/AnsiText.h"
#include "platform/core/BoundedFile.h"
#include "platform/core/DialogService.h"
#include "platform/core/KnownFolders.h"
#include "platform/core/Launcher.h"
#include "platform/core/Paths.h"
#include "platform/core/SettingChangeNotifier.h"
#include "platform/core/TextLines.h"
#include "platform/widgets/MainForm.h"
#include "services/FDHelpers.h"
#include "services/FolderScheme.h"
#include "services/FvDMFolderUtils.h"
#include "services/MenuImageIndex.h"
#include "services/TImageLists.h"
#include "services/WinHelpers.h"

#include <QCoreApplication>
#include <QInputDevice>
#include <QLocale>
#include <QPointer>
#include <QPointingDevice>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <system_error>

namespace kestrelon {
namespace {

// Joined to GetSettingsFolder in the constructor. The same path is read at start and written at
// destruction.
const QString kSettingsFile = QStringLiteral("system.ini");

// The desktop's counterparts of the Windows tools: GNOME Settings panels, a hardware viewer and the ODBC
// administrator, each started with an argument list.
struct ToolCommand {
    // Searched for on the PATH when the launch fails, to tell a missing program from one that
    // would not start.
    QString program;
    QStringList arguments;
};

// Each Tools action starts one of these. The Settings action starts kDisplaySettings.
const ToolCommand kDateTime{"gnome-control-center", {"datetime"}};
const ToolCommand kDeviceManager{"hardinfo", {}};
const ToolCommand kOdbcAdmin{"iodbcadm-gtk", {}};
const ToolCommand kPrinters{"gnome-control-center", {"printers"}};
const ToolCommand kRegionalSettings{"gnome-control-center", {"region"}};
const ToolCommand kShellAbout{"gnome-control-center", {"info-overview"}};
const ToolCommand kDesktop{"gnome-control-center", {"background"}};
const ToolCommand kScreenSaver{"gnome-control-center", {"power"}};
const ToolCommand kAppearance{"gnome-control-center", {"background"}};
const ToolCommand kDisplaySettings{"gnome-control-center", {"display"}};
const ToolCommand kBackground{"gnome-control-center", {"background"}};
const ToolCommand kThemes{"gnome-control-center", {"background"}};

// The system's message for the failure, and the program that did not start: a desktop without it gets
// told what to install.
void Start(const ToolCommand& command) {
    // Nothing more is done after a successful launch; what the tool does afterwards is not
    // checked.
    if (platform::StartDetached(command.program, command.arguments)) return;
    const bool installed = !QStandardPaths::findExecutable(command.program).isEmpty();
    // The launch returns no error code, so one is picked: EACCES when the program is on the PATH,
    // ENOENT when it is not. The system's text for that code is shown.
    const QString reason = QString::fromStdString(std::system_category().message(installed ? EACCES : ENOENT));
    // E.g. a missing hardinfo gives "hardinfo: <text for ENOENT>. The program "hardinfo" is not
    // installed."
    const QString text =
        installed
            ? QString("%1 cannot be started: %2.").arg(command.program, reason)
            : QString("%1: %2. The program \"%3\" is not installed.").arg(command.program, reason, command.program);
    platform::MessageDlg(text, platform::DialogType::Error, platform::DialogButton::OK);
}

// A function-local static, so one handler serves the whole process. It is empty until
// SetSendEmailHandler is called, and the send button does nothing while it is empty.
std::function<void(const QString&)>& SendEmailHandler() {
    static std::function<void(const QString&)> handler;
    return handler;
}

// Set only by GetDMSystem. Being a QPointer, it reads null once the module is destroyed, and a
// later call then builds a new one.
QPointer<TDMSystem> processInstance;

// Its alert windows must go before the application object does.
void DeleteProcessInstance() {
    delete processInstance.data();
}

// The locale the process runs in (LC_ALL, else LANG), stripped of its encoding and modifier.
QString SystemLocaleName() {
    // E.g. LC_ALL unset and LANG=de_DE.UTF-8@euro gives "de_DE". The same name picks the province
    // file and resets the default locale on a regional setting change.
    QString name = qEnvironmentVariable("LC_ALL");
    if (name.isEmpty()) name = qEnvironmentVariable("LANG");
    return name.section('.', 0, 0).section('@', 0, 0);
}

// states.txt for English (United States), provinces.txt for English or French (Canada), else
// country_subdivisions.txt.
QString ProvinceFileName() {
    // E.g. "en_US" picks states.txt and "fr_CA" picks provinces.txt, while "en_GB" or "fr_FR"
    // falls through to country_subdivisions.txt.
    const QLocale locale(SystemLocaleName());
    const QLocale::Language language = locale.language();
    if (language == QLocale::English && locale.territory() == QLocale::UnitedStates) return "states.txt";
    if ((language == QLocale::English || language == QLocale::French) && locale.territory() == QLocale::Canada)
        return "provinces.txt";
    return "country_subdivisions.txt";
}

// The world's subdivisions take a few hundred kilobytes; a larger file is no list of ours.
constexpr qint64 kMaxProvinceFileSize = 1024 * 1024;

// UTF-8 (with or without a byte-order mark), or Windows-1252 when the bytes are not UTF-8.
QString DecodeListFile(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    // hasError is set by any byte sequence that is not valid UTF-8, so a single bad byte sends the
    // whole file to the Windows-1252 decoding.
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? platform::AnsiToString(bytes) : text;
}

bool IsComponentName(const QString& name) {
    // Static, so the pattern is built once. E.g. "ActionList_2" matches, while "2List", "Action
    // List" and an empty name do not.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return identifier.match(name).hasMatch();
}

QString StateText(platform::ActionList::ActionListState state) {
    // Any state other than Suspended is written as asNormal.
    return state == platform::ActionList::ActionListState::Suspended ? QStringLiteral("asSuspended")
                                                                     : QStringLiteral("asNormal");
}

std::optional<platform::ActionList::ActionListState> ParseState(const QString& text) {
    // Surrounding spaces are ignored. Any other word gives no value, and the setter keeps the
    // current state.
    const QString state = text.trimmed();
    if (state == QLatin1String("asNormal")) return platform::ActionList::ActionListState::Normal;
    if (state == QLatin1String("asSuspended")) return platform::ActionList::ActionListState::Suspended;
    return std::nullopt;
}

// Image lists are stored by reference: the owning module's name and the list's name.
QString ImageListReference(const platform::ImageList* list) {
    // No list is written as an empty string, which ParseImageListReference reads back as no list.
    return list != nullptr ? QStringLiteral("MenuImages.") + list->Name() : QString();
}

std::optional<const platform::ImageList*> ParseImageListReference(const QString& text) {
    const QString reference = text.trimmed();
    // An empty value is a valid choice of no list. An unknown reference gives nullopt instead, so
    // the stored pointer is left as it is.
    if (reference.isEmpty()) return nullptr;
    TMenuImages& images = MenuImages();
    // Only these four lists of MenuImages can be named. They are compared by the same reference
    // text that is written.
    for (const platform::ImageList* list : {&images.MainMenu, &images.cxImageListMainMenu,
                                            &images.cxImageListFrameEditorNavBar, &images.cxImageListDBNavigator})
        if (reference == ImageListReference(list)) return list;
    return std::nullopt;
}

// Qt places and sizes a window by its client area; the platform's presets give the outer size.
QSize FrameExtra(const QWidget* window) {
    // E.g. an outer 1030 x 798 around a client of 1024 x 768 gives 6 x 30, which SetOuterSize
    // subtracts from the size asked for, resizing the client to 1018 x 738 for an outer 1024 x
    // 768.
    return window->frameGeometry().size() - window->geometry().size();
}

void SetOuterSize(QWidget* window, QSize outer) {
    window->resize(outer - FrameExtra(window));
}

void SetOuterBounds(QWidget* window, const QRect& outer) {
    // Moved first, then sized, both as outer measures. For a window, move takes a position that
    // includes the frame.
    window->move(outer.topLeft());
    SetOuterSize(window, outer.size());
}

// Changing a window's flags hides it; it is shown again in the state asked for.
void ApplyWindowStyle(QWidget* window, bool frameless, Qt::WindowStates state) {
    // Read before the flag is touched, because changing window flags can hide the window.
    const bool visible = window->isVisible();
    // The flag is set only when it differs from the current one, so a window already in the asked
    // style is not put through a flag change.
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint) != frameless)
        window->setWindowFlag(Qt::FramelessWindowHint, frameless);
    window->setWindowState(state);
    if (visible && !window->isVisible()) window->show();
}

void MakeNormal(QWidget* window) {
    // Clears only the minimised, maximised and full-screen bits; any other bit, such as
    // Qt::WindowActive, stays.
    window->setWindowState(window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

}  // namespace

int GetMaximumTouches() {
    // Stays 0 when no touch screen is present. Otherwise it is the highest point count among all
    // touch screens, e.g. screens of 2 and 10 points give 10.
    int maximum = 0;
    for (const QInputDevice* device : QInputDevice::devices())
        if (device->type() == QInputDevice::DeviceType::TouchScreen)
            maximum = std::max(maximum, static_cast<const QPointingDevice*>(device)->maximumPoints());
    return maximum;
}

TDMSystem::TDMSystem(QObject* owner) : QObject(owner), BrowseFolderActions(this) {
    setObjectName(QStringLiteral("DMSystem"));
    // The three builders run before RestoreFrom. The store restores only properties already
    // registered, and their setters use the actions and lists built here.
    BuildActions();
    BuildEditors();
    BuildPropertiesStore();

    cxPropertiesStore1.SetStorageName(platform::PathCombine(GetSettingsFolder(), kSettingsFile));
    cxPropertiesStore1.RestoreFrom();

    platform::PrintDialogsLookAndFeel& look = platform::PrintSystem::DialogsLookAndFeel();
    // Runs after RestoreFrom, so the print system starts with the look read from system.ini.
    look.NativeStyle = dxPSEngineController1.DialogsLookAndFeel.NativeStyle;
    look.Kind = dxPSEngineController1.DialogsLookAndFeel.Kind;
    look.SkinName = dxPSEngineController1.DialogsLookAndFeel.SkinName;
    platform::PrintSystem::SetPreviewDialogStyle(QStringLiteral("Advanced"));

    FillLookupTables();
    LoadProvinceList();
    // Kept for the file-name editor, whose button click passes it to the browse buttons.
    dialogCaption_ = ActionBrowseForFolder->Caption();

    dxAlertWindowManager1.setObjectName(QStringLiteral("dxAlertWindowManager1"));
    dxAlertWindowManager1.SetDisplayTime(2000);
    dxAlertWindowManager1.SetWindowSize({300, 150});
    dxAlertWindowManager1.SetImages(&MenuImages().cxImageListMainMenu);
    // Only a change of the regional section acts on this signal; see
    // ApplicationEvents1SettingChange.
    connect(&platform::SettingChangeNotifier::Instance(), &platform::SettingChangeNotifier::SettingChange, this,
            &TDMSystem::ApplicationEvents1SettingChange);
}

TDMSystem::~TDMSystem() {
    const platform::PrintDialogsLookAndFeel& look = platform::PrintSystem::DialogsLookAndFeel();
    // Copied back before StoreTo, so a look changed through the print system is what gets written.
    dxPSEngineController1.DialogsLookAndFeel.NativeStyle = look.NativeStyle;
    dxPSEngineController1.DialogsLookAndFeel.Kind = look.Kind;
    dxPSEngineController1.DialogsLookAndFeel.SkinName = look.SkinName;
    cxPropertiesStore1.StoreTo();
}

void TDMSystem::BuildActions() {
    using platform::Action;
    using platform::ActionList;
    // Returns the action held by the list, so the members below point into the lists. An empty
    // handler leaves the action without an execute handler.
    const auto add = [](ActionList* list, const QString& name, const QString& caption, int image,
                        std::function<void()> handler) {
        Action& action = list->Add(name);
        action.SetCaption(caption);
        action.SetImageIndex(image);
        if (handler) action.SetOnExecute(std::move(handler));
        return &action;
    };

    // The browse and folder actions are captioned with their names; their images come from MainMenu.
    for (Action* action : {ActionBrowseFolderAppData, ActionBrowseFolderAppDocuments, ActionBrowseFolderPersonal,
                           ActionDeleteFolderLayout})
        action->SetCaption(action->Name());
    // Each handler captures this, so the actions must not run after the module is destroyed.
    ActionBrowseFolderAppData->SetOnExecute([this] { ActionBrowseFolderAppDataExecute(); });
    ActionBrowseFolderAppDocuments->SetOnExecute([this] { ActionBrowseFolderAppDocumentsExecute(); });
    ActionBrowseFolderPersonal->SetOnExecute([this] { ActionBrowseFolderPersonalExecute(); });
    ActionDeleteFolderLayout->SetOnExecute([this] { ActionDeleteFolderLayoutExecute(); });
    // Unlike the folder module's editor, the choice starts at the editor's text only, "View" takes the text
    // as written, and no store is read or written around it.
    browseButtons_.emplace(*ActionBrowseForFolder, ActionBrowseForFolderBrowser, OpenDialog1,
                           BrowseFolderButtons::Options{.StartEmptyAtDialogFolder = false,
                                                        .View = &ShowFolder,
                                                        .FallbackFolder = &TDMSystem::GetPersonalAppFolder});

    ActionListCpl = new ActionList(QStringLiteral("ActionListCpl"), this);
    ToolsCplDateTime = add(ActionListCpl, "ToolsCplDateTime", "Date and Time", MainMenuImage::DateAndTime,
                           [this] { ToolsCplDateTimeExecute(); });
    ToolsCplDeviceManager = add(ActionListCpl, "ToolsCplDeviceManager", "Device Manager", MainMenuImage::DeviceManager,
                                [this] { ToolsCplDeviceManagerExecute(); });
    ToolsCplODBCAdmin = add(ActionListCpl, "ToolsCplODBCAdmin", "ODBC &Data Sources", MainMenuImage::OdbcDataSources,
                            [this] { ToolsCplODBCAdminExecute(); });
    ToolsCplPrinters = add(ActionListCpl, "ToolsCplPrinters", "Devices and Printers", MainMenuImage::Printers,
                           [this] { ToolsCplPrintersExecute(); });
    ToolsCplRegionalSettings = add(ActionListCpl, "ToolsCplRegionalSettings", "Regional Settings",
                                   MainMenuImage::RegionalSettings, [this] { ToolsCplRegionalSettingsExecute(); });
    ToolsShellAbout =
        add(ActionListCpl, "ToolsShellAbout", "ToolsShellAbout", -1, [this] { ToolsShellAboutExecute(); });
    ToolsCplDesktop = add(ActionListCpl, "ToolsCplDesktop", "Desktop", -1, [this] { ToolsCplDesktopExecute(); });
    ToolsCplScreenSaver =
        add(ActionListCpl, "ToolsCplScreenSaver", "Screen Saver", -1, [this] { ToolsCplScreenSaverExecute(); });
    ToolsCplAppearance =
        add(ActionListCpl, "ToolsCplAppearance", "Appearance", -1, [this] { ToolsCplAppearanceExecute(); });
    ToolsCplSettings = add(ActionListCpl, "ToolsCplSettings", "Settings", -1, [this] { ToolsCplSettingsExecute(); });
    ToolsCplBackground =
        add(ActionListCpl, "ToolsCplBackground", "Background", -1, [this] { ToolsCplBackgroundExecute(); });
    ToolsCplThemes = add(ActionListCpl, "ToolsCplThemes", "Themes", -1, [this] { ToolsCplThemesExecute(); });

    ActionListView = new ActionList(QStringLiteral("ActionListView"), this);
    ActionView512x384 = add(ActionListView, "ActionView512x384", "512x384", -1, [this] { ActionView512x384Execute(); });
    ActionView1024x768 =
        add(ActionListView, "ActionView1024x768", "1024x768", -1, [this] { ActionView1024x768Execute(); });
    ActionView1280x1024 =
        add(ActionListView, "ActionView1280x1024", "1280x1024", -1, [this] { ActionView1280x1024Execute(); });
    ActionView1366x768 =
        add(ActionListView, "ActionView1366x768", "1366x768", -1, [this] { ActionView1366x768Execute(); });
    ActionView1920x1080 =
        add(ActionListView, "ActionView1920x1080", "1920x1080", -1, [this] { ActionView1920x1080Execute(); });
    ActionViewFullScreen =
        add(ActionListView, "ActionViewFullScreen", "Full Screen", -1, [this] { ActionViewFullScreenExecute(); });
    // ActionViewFullScreenExecute treats Checked as the state asked for: checked enters full
    // screen, unchecked restores the remembered window.
    ActionViewFullScreen->SetAutoCheck(true);
    ActionViewFullScreen->SetShortcut(QKeySequence(Qt::Key_F11));
    ActionViewSizeToWorkArea = add(ActionListView, "ActionViewSizeToWorkArea", "Size to Work Area", -1,
                                   [this] { ActionViewSizeToWorkAreaExecute(); });
    ActionViewStayOnTop =
        add(ActionListView, "ActionViewStayOnTop", "Stay On Top", -1, [this] { ActionViewStayOnTopExecute(); });
    // ActionViewStayOnTopExecute applies the checked value as the window's stay-on-top flag.
    ActionViewStayOnTop->SetAutoCheck(true);

    // These pointers are what the Images properties of the two stored lists read and replace.
    ActionListBrowseFolderImages = &MenuImages().MainMenu;
    ActionListCplImages = &MenuImages().MainMenu;
}

void TDMSystem::BuildEditors() {
    const platform::ImageList& images = MenuImages().MainMenu;
    cxEditRepositorySystemComboBoxProvince.DropDownRows = 16;

    // The button order is the index the click handler receives: 0 Select Folder, 1 View, 2 Clear
    // here, and 0 Open, 1 Clear for the file editor.
    cxEditRepositorySystemFolderName.Buttons = {
        {"Select Folder", images.Icon(MainMenuImage::SelectFolder), platform::EditButtonRole::Default},
        {"View", images.Icon(MainMenuImage::ViewFolder), platform::EditButtonRole::Normal},
        {"Clear", images.Icon(MainMenuImage::Clear), platform::EditButtonRole::Normal},
    };
    cxEditRepositorySystemFolderName.OnButtonClick = [this](platform::ButtonEdit& sender, int index) {
        cxEditRepositorySystemFolderNamePropertiesButtonClick(sender, index);
    };
    cxEditRepositorySystemFileName.Buttons = {
        {"Open", images.Icon(MainMenuImage::Open), platform::EditButtonRole::Default},
        {"Clear", images.Icon(MainMenuImage::Clear), platform::EditButtonRole::Normal},
    };
    cxEditRepositorySystemFileName.OnButtonClick = [this](platform::ButtonEdit& sender, int index) {
        cxEditRepositorySystemFileNamePropertiesButtonClick(sender, index);
    };
    // A single button; its click passes the editor's text to the send-email handler.
    cxEditRepositorySystemButtonEditSendEmail.Buttons = {
        {QString(), images.Icon(MainMenuImage::SendEmail), platform::EditButtonRole::Default},
    };
    cxEditRepositorySystemButtonEditSendEmail.OnButtonClick = [this](platform::ButtonEdit& sender, int index) {
        cxEditRepositorySystemButtonEditSendEmailPropertiesButtonClick(sender, index);
    };

    DataSourceMeasurementSystem.SetDataSet(&FDMemTableMeasurementSystem);
    DataSourceEmailVia.SetDataSet(&FDMemTableEmailVia);
    // The list shows Description and keeps ID, e.g. choosing "Cc" gives 1.
    cxEditRepositorySystemLookupComboBoxEmailVia.ListSource = &DataSourceEmailVia;
    cxEditRepositorySystemLookupComboBoxEmailVia.KeyFieldNames = QStringLiteral("ID");
    cxEditRepositorySystemLookupComboBoxEmailVia.ListFieldNames = QStringLiteral("Description");
    cxEditRepositorySystemLookupComboBoxEmailVia.ShowHeader = false;
    cxEditRepositorySystemLookupComboBoxEmailVia.GridLines = false;
    cxEditRepositorySystemLookupComboBoxEmailVia.ImmediatePost = true;
    OpenDialog1.Filter = QStringLiteral("All files (*.*)|*.*");
}

// "system.ini" is outside input: a value the module cannot take is passed over and the built-in value stays.
void TDMSystem::BuildPropertiesStore() {
    using platform::ActionList;
    // True when the name matches, ignoring case, another list's name, or an action in any of the
    // three lists, or one of this module's component names. Only the list being renamed is skipped
    // in the first test, so it may keep its own name. E.g. renaming ActionListCpl to
    // "actionlistview" is refused.
    const auto nameTaken = [this](const ActionList* renamed, const QString& name) {
        for (const ActionList* list : {ActionListBrowseFolder, ActionListCpl, ActionListView}) {
            if (list != renamed && list->Name().compare(name, Qt::CaseInsensitive) == 0) return true;
            if (list->Find(name) != nullptr) return true;
        }
        static const QStringList others{"DMSystem",
                                        "cxPropertiesStore1",
                                        "dxPSEngineController1",
                                        "FDMemTableMeasurementSystem",
                                        "DataSourceMeasurementSystem",
                                        "FDMemTableEmailVia",
                                        "DataSourceEmailVia",
                                        "cxEditRepositorySystemComboBoxProvince",
                                        "cxEditRepositorySystemFolderName",
                                        "cxEditRepositorySystemFileName",
                                        "cxEditRepositorySystemCheckBoxEmailTicket",
                                        "cxEditRepositorySystemLookupComboBoxEmailVia",
                                        "cxEditRepositorySystemButtonEditSendEmail",
                                        "OpenDialog1",
                                        "JvComputerInfoEx1",
                                        "dxAlertWindowManager1",
                                        "NotificationCenter1",
                                        "ApplicationEvents1"};
        return others.contains(name, Qt::CaseInsensitive);
    };
    // Registers four properties of one action list under its name at registration. That section
    // name is kept even after a restored Name renames the list.
    const auto addList = [&](ActionList* list, const platform::ImageList** images) {
        const QString component = list->Name();
        cxPropertiesStore1.AddProperty(
            component, "Images", [images] { return ImageListReference(*images); },
            [images](const QString& value) {
                // nullopt, from an unknown reference, keeps the current list; an empty value sets
                // no list.
                if (const auto list = ParseImageListReference(value)) *images = *list;
            });
        cxPropertiesStore1.AddProperty(
            component, "Name", [list] { return list->Name(); },
            [list, nameTaken](const QString& value) {
                const QString name = value.trimmed();
                // The value is trimmed first. An invalid identifier or a taken name leaves the
                // list's name unchanged.
                if (IsComponentName(name) && !nameTaken(list, name)) list->SetName(name);
            });
        cxPropertiesStore1.AddProperty(
            component, "State", [list] { return StateText(list->State()); },
            [list](const QString& value) {
                if (const auto state = ParseState(value)) list->SetState(*state);
            });
        cxPropertiesStore1.AddProperty(
            component, "Tag", [list] { return QString::number(list->Tag()); },
            [list](const QString& value) {
                // A value that does not parse as an integer keeps the current tag.
                if (const auto tag = platform::ParsePropertyInteger(value)) list->SetTag(*tag);
            });
    };
    // Only these two lists get stored properties. ActionListView's name, state and tag are not
    // kept.
    addList(ActionListBrowseFolder, &ActionListBrowseFolderImages);
    addList(ActionListCpl, &ActionListCplImages);

    // A checked full screen is stored but never restored: restoring it would leave a normal window whose
    // close is refused, with no key or button to reach the action, so the program could not be closed.
    cxPropertiesStore1.AddProperty("ActionViewFullScreen", "Checked",
                                   [this] { return platform::PropertyBoolText(ActionViewFullScreen->Checked()); }, {});
    // A value ParsePropertyBool cannot read keeps the current check.
    cxPropertiesStore1.AddProperty(
        "ActionViewStayOnTop", "Checked", [this] { return platform::PropertyBoolText(ActionViewStayOnTop->Checked()); },
        [this](const QString& value) {
            if (const auto checked = platform::ParsePropertyBool(value)) ActionViewStayOnTop->SetChecked(*checked);
        });

    // The getters and setters capture this reference, so they reach the member directly and hold
    // only while this module lives.
    platform::PrintEngineController& controller = dxPSEngineController1;
    cxPropertiesStore1.AddProperty(
        "dxPSEngineController1", "DialogsLookAndFeel.Kind",
        [&controller] { return controller.DialogsLookAndFeel.Kind; },
        [&controller](const QString& value) {
            // Only a kind that IsLookAndFeelKind accepts is taken, and it is stored trimmed.
            if (platform::IsLookAndFeelKind(value.trimmed())) controller.DialogsLookAndFeel.Kind = value.trimmed();
        });
    cxPropertiesStore1.AddProperty(
        "dxPSEngineController1", "DialogsLookAndFeel.NativeStyle",
        [&controller] { return platform::PropertyBoolText(controller.DialogsLookAndFeel.NativeStyle); },
        [&controller](const QString& value) {
            if (const auto native = platform::ParsePropertyBool(value))
                controller.DialogsLookAndFeel.NativeStyle = *native;
        });
    // Taken as written, with no check and no trimming, an empty value included.
    cxPropertiesStore1.AddProperty(
        "dxPSEngineController1", "DialogsLookAndFeel.SkinName",
        [&controller] { return controller.DialogsLookAndFeel.SkinName; },
        [&controller](const QString& value) { controller.DialogsLookAndFeel.SkinName = value; });
    cxPropertiesStore1.AddProperty(
        "dxPSEngineController1", "PreviewDialogStyle", [&controller] { return controller.PreviewDialogStyle; },
        [&controller](const QString& value) {
            // A blank value keeps the current style; anything else is stored trimmed.
            if (!value.trimmed().isEmpty()) controller.PreviewDialogStyle = value.trimmed();
        });
}

void TDMSystem::FillLookupTables() {
    FDMemTableMeasurementSystem.setObjectName(QStringLiteral("FDMemTableMeasurementSystem"));
    FDMemTableMeasurementSystem.AddFieldDef(QStringLiteral("ID"), platform::FieldType::Integer);
    FDMemTableMeasurementSystem.AddFieldDef(QStringLiteral("Description"), platform::FieldType::String, 64);
    FDMemTableMeasurementSystem.Open();
    // IDs 0 and 1 match GetDefaultMeasurementSystem, which returns 1 under the US measurement
    // system.
    AppendLookupRow(FDMemTableMeasurementSystem, QString::asprintf("%i", 0), QStringLiteral("Metric"));
    AppendLookupRow(FDMemTableMeasurementSystem, QString::asprintf("%i", 1), QStringLiteral("Imperial (US)"));
    FDMemTableMeasurementSystem.First();

    FDMemTableEmailVia.setObjectName(QStringLiteral("FDMemTableEmailVia"));
    // FillRecipientKinds does the whole setup on the table it is given, field definitions
    // included.
    FillRecipientKinds(FDMemTableEmailVia);
}

// Defines ID and a 64-character Description, opens the table, appends To, Cc and Bcc as 0, 1 and
// 2, then moves to the first row.
void FillRecipientKinds(platform::MemTable& table) {
    table.AddFieldDef(QStringLiteral("ID"), platform::FieldType::Integer);
    table.AddFieldDef(QStringLiteral("Description"), platform::FieldType::String, 64);
    table.Open();
    AppendLookupRow(table, QString::asprintf("%i", 0), QStringLiteral("To"));
    AppendLookupRow(table, QString::asprintf("%i", 1), QStringLiteral("Cc"));
    AppendLookupRow(table, QString::asprintf("%i", 2), QStringLiteral("Bcc"));
    table.First();
}

void TDMSystem::LoadProvinceList() {
    QStringList provinces;
    QByteArray content;
    // Any result other than Read leaves the list empty, e.g. a missing file or one larger than
    // kMaxProvinceFileSize (1 MiB).
    if (platform::ReadBoundedFile(platform::PathCombine(GetAppDocumentsFolder(), ProvinceFileName()),
                                  kMaxProvinceFileSize, content) == platform::FileRead::Read)
        provinces = platform::TextLines(DecodeListFile(content));
    // Replaces the items outright, so an unreadable file empties the combo box's list.
    cxEditRepositorySystemComboBoxProvince.Items = provinces;
}

QString TDMSystem::GetAppDocumentsFolder() {
    const QString publicDocuments = platform::PublicDocumentsFolder();
    // The first function gives the program's subfolder of the base folder, and the second gives
    // the base folder that FolderOrFallback returns in its place. The two folder getters below
    // follow the same pattern.
    return FolderOrFallback([&] { return MakerProductFolder(publicDocuments); }, FolderCreation::LastLevelOnly,
                            [&] { return publicDocuments; });
}

QString TDMSystem::GetAppDataFolder() {
    const QString programData = platform::ProgramDataFolder();
    return FolderOrFallback([&] { return MakerProductFolder(programData); }, FolderCreation::LastLevelOnly,
                            [&] { return programData; });
}

QString TDMSystem::GetPersonalAppFolder() {
    const QString documents = platform::DocumentsFolder();
    return FolderOrFallback([&] { return MakerProductFolder(documents); }, FolderCreation::LastLevelOnly,
                            [&] { return documents; });
}

QString TDMSystem::GetSettingsFolder() {
    // Settings under the application's documents folder, with the application's data folder as the
    // fallback. system.ini is kept here.
    return FolderOrFallback([] { return platform::PathCombine(GetAppDocumentsFolder(), "Settings"); },
                            FolderCreation::LastLevelOnly, [] { return GetAppDataFolder(); });
}

QString TDMSystem::GetLayoutFolder() {
    // Layout under the same documents folder, with the same fallback as the settings folder.
    return FolderOrFallback([] { return platform::PathCombine(GetAppDocumentsFolder(), "Layout"); },
                            FolderCreation::LastLevelOnly, [] { return GetAppDataFolder(); });
}

int TDMSystem::GetDefaultMeasurementSystem() const {
    return IsUSMeasurementSystem() ? 1 : 0;
}

QString TDMSystem::GetDefaultMeasurementSystemName() const {
    // E.g. under the US system the ID is 1, and the lookup returns "Imperial (US)".
    return FDMemTableMeasurementSystem
        .Lookup(QStringLiteral("ID"), {GetDefaultMeasurementSystem()}, QStringLiteral("Description"))
        .toString();
}

void TDMSystem::ShowAlertMessage(const QString& caption, const QString& text, int imageIndex, AlertChannel channel) {
    kestrelon::ShowAlertMessage(dxAlertWindowManager1, NotificationCenter1, caption, text, imageIndex, channel);
}

void TDMSystem::SetSendEmailHandler(std::function<void(const QString& address)> handler) {
    // Replaces the one handler shared by the send buttons of every TDMSystem. An empty function
    // makes the button do nothing.
    SendEmailHandler() = std::move(handler);
}

void TDMSystem::ToolsCplDateTimeExecute() {
    Start(kDateTime);
}

void TDMSystem::ToolsCplDeviceManagerExecute() {
    Start(kDeviceManager);
}

void TDMSystem::ToolsCplODBCAdminExecute() {
    Start(kOdbcAdmin);
}

void TDMSystem::ToolsCplPrintersExecute() {
    Start(kPrinters);
}

void TDMSystem::ToolsCplRegionalSettingsExecute() {
    Start(kRegionalSettings);
}

void TDMSystem::ToolsShellAboutExecute() {
    Start(kShellAbout);
}

void TDMSystem::ToolsCplDesktopExecute() {
    Start(kDesktop);
}

void TDMSystem::ToolsCplSettingsExecute() {
    Start(kDisplaySettings);
}

void TDMSystem::ToolsCplAppearanceExecute() {
    Start(kAppearance);
}

void TDMSystem::ToolsCplBackgroundExecute() {
    Start(kBackground);
}

void TDMSystem::ToolsCplThemesExecute() {
    Start(kThemes);
}

void TDMSystem::ToolsCplScreenSaverExecute() {
    Start(kScreenSaver);
}

void TDMSystem::ActionBrowseFolderAppDataExecute() {
    TDMFolderUtils::OpenFolderInExplorer(GetAppDataFolder());
}

void TDMSystem::ActionBrowseFolderAppDocumentsExecute() {
    TDMFolderUtils::OpenFolderInExplorer(GetAppDocumentsFolder());
}

void TDMSystem::ActionBrowseFolderPersonalExecute() {
    // Opens the documents folder itself, not the program's subfolder that GetPersonalAppFolder
    // gives.
    TDMFolderUtils::OpenFolderInExplorer(platform::DocumentsFolder());
}

// The folder module's procedure, on the same Layout folder.
void TDMSystem::ActionDeleteFolderLayoutExecute() {
    TDMFolderUtils folderUtils;
    folderUtils.ActionDeleteFolderLayoutExecute();
}

void TDMSystem::LeaveFullScreen() {
    // Acts only while checked, so a window that is not in full screen is left alone.
    if (ActionViewFullScreen->Checked()) ActionViewFullScreen->Execute();
}

void TDMSystem::ShowWindowSize(int width, int height) {
    QWidget* window = platform::MainForm();
    if (window == nullptr) return;
    // Full screen is left first because leaving it restores the remembered bounds, which would
    // otherwise replace the size set below.
    LeaveFullScreen();
    MakeNormal(window);
    SetOuterSize(window, {width, height});
}

void TDMSystem::ActionView512x384Execute() {
    ShowWindowSize(512, 384);
}

void TDMSystem::ActionView1024x768Execute() {
    ShowWindowSize(1024, 768);
}

void TDMSystem::ActionView1280x1024Execute() {
    ShowWindowSize(1280, 1024);
}

void TDMSystem::ActionView1366x768Execute() {
    ShowWindowSize(1366, 768);
}

void TDMSystem::ActionView1920x1080Execute() {
    ShowWindowSize(1920, 1080);
}

// Full screen is the borderless window in the full-screen state, the Linux form of a borderless maximised window.
void TDMSystem::ActionViewFullScreenExecute() {
    QWidget* window = platform::MainForm();
    if (window == nullptr) return;
    // On first use it holds the current outer bounds, no frameless flag and no state. A first run
    // with the action unchecked therefore gives a framed window in no state at its current bounds.
    if (!fullScreenMemory_) fullScreenMemory_ = FullScreenMemory{false, Qt::WindowNoState, window->frameGeometry()};
    if (ActionViewFullScreen->Checked()) {
        // Remembered just before entering, so leaving returns to the look of that moment, e.g. a
        // framed window with no state comes back framed at its old outer bounds.
        fullScreenMemory_->frameless = window->windowFlags().testFlag(Qt::FramelessWindowHint);
        fullScreenMemory_->state = window->windowState();
        fullScreenMemory_->bounds = window->frameGeometry();
        // Cleared first, so the full-screen state replaces any maximised or minimised state
        // instead of adding to it.
        MakeNormal(window);
        ApplyWindowStyle(window, true, Qt::WindowFullScreen);
    } else {
        ApplyWindowStyle(window, fullScreenMemory_->frameless, fullScreenMemory_->state);
        SetOuterBounds(window, fullScreenMemory_->bounds);
    }
}

void TDMSystem::ActionViewSizeToWorkAreaExecute() {
    QWidget* window = platform::MainForm();
    if (window == nullptr) return;
    LeaveFullScreen();
    MakeNormal(window);
    const QScreen* screen = window->screen();
    // With no screen, nothing changes beyond leaving full screen and returning to the normal
    // state.
    if (screen == nullptr) return;
    window->move(screen->geometry().topLeft());
    // Placed at the screen's top-left with the outer size of the area the panels leave, e.g. a
    // 1920 x 1080 screen with a 40-pixel panel gives 1920 x 1040.
    SetOuterSize(window, screen->availableGeometry().size());
}

void TDMSystem::ActionViewStayOnTopExecute() {
    QWidget* window = platform::MainForm();
    if (window == nullptr) return;
    const bool visible = window->isVisible();
    // Changing this flag can hide the window, hence the saved visibility and the re-show.
    window->setWindowFlag(Qt::WindowStaysOnTopHint, ActionViewStayOnTop->Checked());
    if (visible && !window->isVisible()) window->show();
}

void TDMSystem::ApplicationEvents1SettingChange(int flag, const QString& section) {
    // Only flag 0 with the "intl" section acts; every other change is ignored.
    if (flag != 0 || section != QLatin1String("intl")) return;
    // Rebuilt from the environment, as at start, not from the section's contents.
    QLocale::setDefault(QLocale(SystemLocaleName()));
    platform::PrintSystem::SetPreviewDialogStyle(QStringLiteral("Advanced"));
}

void TDMSystem::cxEditRepositorySystemFolderNamePropertiesButtonClick(platform::ButtonEdit& sender, int buttonIndex) {
    // browseButtons_ is emplaced in BuildActions, so it holds a value from construction on.
    browseButtons_->FolderNameButtonClick(sender, buttonIndex);
}

void TDMSystem::cxEditRepositorySystemFileNamePropertiesButtonClick(platform::ButtonEdit& sender, int buttonIndex) {
    browseButtons_->FileNameButtonClick(sender, buttonIndex, dialogCaption_);
}

void TDMSystem::cxEditRepositorySystemButtonEditSendEmailPropertiesButtonClick(platform::ButtonEdit& sender, int) {
    // The editor's text goes to the handler as the address.
    if (SendEmailHandler()) SendEmailHandler()(sender.Text());
}

TDMSystem& GetDMSystem() {
    if (processInstance.isNull()) {
        // The application object is the parent, and the post routine registered below also deletes
        // the module.
        processInstance = new TDMSystem(QCoreApplication::instance());
        // Registered once per instance created. A new instance built after a deletion adds another
        // routine, which deletes whatever processInstance points at then.
        qAddPostRoutine(DeleteProcessInstance);
    }
    return *processInstance;
}

}  // namespace kestrelon
