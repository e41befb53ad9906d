/*
 * Binds the shared skin controller's settings to a property store that is kept in
 * skin_controller.ini in the Settings folder. On construction it restores that file; when the file
 * is absent it first sets a first-run skin and a light or dark palette. It stores the settings
 * again when destroyed. Two actions switch touch mode and native style. An ImmersiveColorSet
 * setting change moves the program to WXI with a palette that matches dark mode. Changes are made
 * inside UpdateBracket scopes. When the controller reports a re-skinned form, each registered
 * client is notified by a posted message or by executing its action.
 */
#include "ui/FvDMSkinController.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include "platform/core/SettingChangeNotifier.h"
#include "platform/widgets/SkinRegistry.h"
#include "services/FvDMFolderUtils.h"
#include "services/SkinHelpers.h"
#include "ui/Windowsdarkmode.h"

namespace kestrelon {

// Set by the first constructor and cleared only by that same instance's destructor.
TDMSkinController* DMSkinController = nullptr;

namespace {

const QString kFirstRunSkin = QStringLiteral("WXICompact");
const QString kDefaultPalette = QStringLiteral("Default");
const QString kDarkPalette = QStringLiteral("Darkness");

// Brackets the controller's changes so they are applied once.
class UpdateBracket {
public:
    // BeginUpdate runs in the constructor and EndUpdate in the destructor, so every exit path ends
    // the update. Deleting the copy operations keeps one EndUpdate per BeginUpdate.
    explicit UpdateBracket(platform::SkinController& controller) : controller_(controller) {
        controller_.BeginUpdate();
    }
    ~UpdateBracket() { controller_.EndUpdate(); }
    UpdateBracket(const UpdateBracket&) = delete;
    UpdateBracket& operator=(const UpdateBracket&) = delete;

private:
    platform::SkinController& controller_;
};

}  // namespace

void ApplyProjectLookAndFeel() {
    platform::SkinController& root = platform::SkinController::Instance();
    UpdateBracket bracket(root);
    // Native style is switched on while skins are also enabled with WXICompact/Default. Those skin
    // values are the ones in effect once native style is switched off.
    root.SetNativeStyle(true);
    root.SetScrollbarMode(platform::ScrollbarMode::Default);
    root.SetSkinName(kFirstRunSkin);
    root.SetTouchMode(false);
    root.SetFormCorners(platform::FormCorners::Default);
    root.SetSkinPaletteName(kDefaultPalette);
    root.SetUseSkins(true);
    root.SetUseSkinsInPopupMenus(true);
}

void AdjustSkinElements() {
    SetSkinElementContentOffset(QStringLiteral("Common"), QStringLiteral("DropDownButtonRight"), QMargins(0, 0, 0, 0));
    SetSkinElementContentOffsetCompact(QStringLiteral("Common"), QStringLiteral("DropDownButtonRight"),
                                       QMargins(2, 0, 2, 0));
}

TDMSkinController::TDMSkinController(QObject* owner)
    : QObject(owner),
      dxSkinController1(platform::SkinController::Instance()),
      ActionTouchMode(ActionList1.Add(QStringLiteral("ActionTouchMode"))),
      ActionNativeStyle(ActionList1.Add(QStringLiteral("ActionNativeStyle"))) {
    setObjectName(QStringLiteral("DMSkinController"));
    if (DMSkinController == nullptr) DMSkinController = this;
    ActionTouchMode.SetCaption(QStringLiteral("Touch mode"));
    ActionTouchMode.SetOnExecute([this] { ActionTouchModeExecute(); });
    ActionNativeStyle.SetCaption(QStringLiteral("Windows style"));
    ActionNativeStyle.SetOnExecute([this] { ActionNativeStyleExecute(); });
    // Must come before RestoreFrom: the store reads only the properties registered here.
    BuildProperties();

    {
        TDMFolderUtils folders;
        cxPropertiesStore1.SetStorageName(
            QDir(TDMFolderUtils::GetSettingsFolder()).filePath(QStringLiteral("skin_controller.ini")));
    }

    UpdateBracket bracket(dxSkinController1);
    // Checked before RestoreFrom. Without a file, the first-run skin and a palette chosen by dark
    // mode are set inside the outer bracket.
    if (!QFileInfo::exists(cxPropertiesStore1.StorageName())) {
        UpdateBracket firstRun(dxSkinController1);
        ApplySkin(kFirstRunSkin);
        ApplySkinPalette(DarkModeIsEnabled() ? kDarkPalette : kDefaultPalette);
    }
    // Repairs names only after a restore that reports success, since only a restore can bring in
    // names the library may not know.
    if (cxPropertiesStore1.RestoreFrom()) RepairUnknownNames();
    // Runs after the restore and the repair, so the list belongs to the skin actually in effect.
    FillPalettes();
    AdjustSkinElements();
    ActionNativeStyle.SetChecked(dxSkinController1.NativeStyle());
    ActionTouchMode.SetChecked(dxSkinController1.TouchMode());
    // Touch mode can be switched only while native style is off.
    ActionTouchMode.SetEnabled(!ActionNativeStyle.Checked());

    connect(&dxSkinController1, &platform::SkinController::SkinForm, this,
            &TDMSkinController::dxSkinController1SkinForm);
    connect(&platform::SettingChangeNotifier::Instance(), &platform::SettingChangeNotifier::SettingChange, this,
            &TDMSkinController::ApplicationEvents1SettingChange);
}

QString TDMSkinController::SettingsFile() {
    return QDir(TDMFolderUtils::GetSettingsFolder()).filePath(QStringLiteral("skin_controller.ini"));
}

TDMSkinController::~TDMSkinController() {
    // Saves the current controller state before the client list is dropped.
    cxPropertiesStore1.StoreTo();
    SkinClients.clear();
    Palettes.clear();
    if (DMSkinController == this) DMSkinController = nullptr;
}

void TDMSkinController::BuildProperties() {
    using platform::ParsePropertyBool;
    using platform::PropertyBoolText;
    platform::SkinController& c = dxSkinController1;
    const QString component = QStringLiteral("dxSkinController1");
    // Registers a text getter and setter for one bool member of the controller. Text that
    // ParsePropertyBool cannot read leaves the setting unchanged.
    const auto boolProperty = [&](const QString& name, bool (platform::SkinController::*get)() const,
                                  void (platform::SkinController::*set)(bool)) {
        cxPropertiesStore1.AddProperty(
            component, name, [&c, get] { return PropertyBoolText((c.*get)()); },
            [&c, set](const QString& text) {
                if (const auto value = ParsePropertyBool(text)) (c.*set)(*value);
            });
    };
    cxPropertiesStore1.AddProperty(
        component, QStringLiteral("FormCorners"), [&c] { return platform::FormCornersText(c.Corners()); },
        [&c](const QString& text) {
            // Unparsable corner text is ignored, which keeps the current corners; the scrollbar
            // mode below works the same way.
            if (const auto corners = platform::ParseFormCorners(text)) c.SetFormCorners(*corners);
        });
    boolProperty(QStringLiteral("NativeStyle"), &platform::SkinController::NativeStyle,
                 &platform::SkinController::SetNativeStyle);
    cxPropertiesStore1.AddProperty(
        component, QStringLiteral("ScrollbarMode"), [&c] { return platform::ScrollbarModeText(c.Scrollbars()); },
        [&c](const QString& text) {
            if (const auto mode = platform::ParseScrollbarMode(text)) c.SetScrollbarMode(*mode);
        });
    cxPropertiesStore1.AddProperty(
        component, QStringLiteral("SkinName"), [&c] { return c.SkinName(); },
        [&c](const QString& text) { c.SetSkinName(text.trimmed()); });
    cxPropertiesStore1.AddProperty(
        component, QStringLiteral("SkinPaletteName"), [&c] { return c.SkinPaletteName(); },
        [&c](const QString& text) { c.SetSkinPaletteName(text.trimmed()); });
    boolProperty(QStringLiteral("TouchMode"), &platform::SkinController::TouchMode,
                 &platform::SkinController::SetTouchMode);
    boolProperty(QStringLiteral("UseSkins"), &platform::SkinController::UseSkins,
                 &platform::SkinController::SetUseSkins);
    boolProperty(QStringLiteral("UseSkinsInPopupMenus"), &platform::SkinController::UseSkinsInPopupMenus,
                 &platform::SkinController::SetUseSkinsInPopupMenus);
}

void TDMSkinController::RepairUnknownNames() {
    // The registry may return a skin whose Name differs from the stored text; that Name is then
    // written back. An unknown skin resets both skin and palette to the first-run values. A known
    // skin with an unknown palette resets only the palette to Default.
    const platform::SkinDefinition* skin = platform::SkinRegistry::Instance().Find(GetSkinName());
    if (skin == nullptr) {
        dxSkinController1.SetSkinName(kFirstRunSkin);
        dxSkinController1.SetSkinPaletteName(kDefaultPalette);
        return;
    }
    if (skin->Name != GetSkinName()) dxSkinController1.SetSkinName(skin->Name);
    if (skin->FindPalette(GetSkinPaletteName()) == nullptr) dxSkinController1.SetSkinPaletteName(kDefaultPalette);
}

void TDMSkinController::FillPalettes() {
    Palettes.clear();
    const platform::SkinDefinition* skin = platform::SkinRegistry::Instance().Find(GetSkinName());
    // Falls back to the first-run skin's palettes; if neither skin is known, the list stays empty.
    if (skin == nullptr) skin = platform::SkinRegistry::Instance().Find(kFirstRunSkin);
    if (skin != nullptr) Palettes = skin->PaletteNames();
}

void TDMSkinController::ApplySkin(const QString& name) {
    {
        UpdateBracket bracket(dxSkinController1);
        // Choosing a skin forces native style off, skins on and hybrid scrollbars, all inside one
        // bracket.
        if (dxSkinController1.NativeStyle()) dxSkinController1.SetNativeStyle(false);
        dxSkinController1.SetSkinName(name);
        if (!dxSkinController1.UseSkins()) dxSkinController1.SetUseSkins(true);
        dxSkinController1.SetScrollbarMode(platform::ScrollbarMode::Hybrid);
    }
    // Runs after the bracket closes, so palettes and element offsets come from the newly applied
    // skin.
    FillPalettes();
    AdjustSkinElements();
}

void TDMSkinController::ApplySkinPalette(const QString& name) {
    UpdateBracket bracket(dxSkinController1);
    dxSkinController1.SetSkinPaletteName(name);
}

void TDMSkinController::RegisterSkinClient(platform::WindowHandle handle, platform::Action* action) {
    // An entry with neither a window nor an action could never be notified, so it is not stored.
    if (handle == 0 && action == nullptr) return;
    SkinClients.push_back(TSkinClient{handle, QPointer<platform::Action>(action)});
}

void TDMSkinController::UnregisterSkinClient(platform::WindowHandle handle, platform::Action* action) {
    if (handle == 0 && action == nullptr) return;
    // A zero handle or a null action acts as a wildcard. For example, Unregister(h, nullptr)
    // removes every entry for window h, whatever its action.
    std::erase_if(SkinClients, [&](const TSkinClient& client) {
        return (handle == 0 || client.Handle == handle) && (action == nullptr || client.Action == action);
    });
}

void TDMSkinController::ActionTouchModeExecute() {
    UpdateBracket bracket(dxSkinController1);
    dxSkinController1.SetTouchMode(!dxSkinController1.TouchMode());
    // Scrollbars follow the new mode: Touch when touch mode is on, otherwise Hybrid with skins or
    // Default without them.
    if (dxSkinController1.TouchMode())
        dxSkinController1.SetScrollbarMode(platform::ScrollbarMode::Touch);
    else
        dxSkinController1.SetScrollbarMode(dxSkinController1.UseSkins() ? platform::ScrollbarMode::Hybrid
                                                                        : platform::ScrollbarMode::Default);
    ActionTouchMode.SetChecked(dxSkinController1.TouchMode());
}

void TDMSkinController::ActionNativeStyleExecute() {
    // Follows the action's checked state. When checked, skins go off and native style goes on,
    // with scrollbars chosen by the touch check and default corners. When unchecked, the current
    // skin is applied again, and ApplySkin switches native style off.
    if (ActionNativeStyle.Checked()) {
        UpdateBracket bracket(dxSkinController1);
        if (dxSkinController1.UseSkins()) dxSkinController1.SetUseSkins(false);
        if (!dxSkinController1.NativeStyle()) dxSkinController1.SetNativeStyle(true);
        dxSkinController1.SetScrollbarMode(ActionTouchMode.Checked() ? platform::ScrollbarMode::Touch
                                                                     : platform::ScrollbarMode::Default);
        dxSkinController1.SetFormCorners(platform::FormCorners::Default);
    } else {
        ApplySkin(GetSkinName());
    }
    ActionTouchMode.SetEnabled(!ActionNativeStyle.Checked());
}

void TDMSkinController::ApplicationEvents1SettingChange(int, const QString& section) {
    // Reacts only to the desktop colour-set change, and only while skins are in use. It switches
    // to WXI, not the first-run WXICompact, and changes skin or palette only when they differ.
    if (section != QLatin1String("ImmersiveColorSet") || !dxSkinController1.UseSkins()) return;
    UpdateBracket bracket(dxSkinController1);
    if (GetSkinName() != QLatin1String("WXI")) ApplySkin(QStringLiteral("WXI"));
    const QString palette = DarkModeIsEnabled() ? kDarkPalette : kDefaultPalette;
    if (GetSkinPaletteName() != palette) ApplySkinPalette(palette);
}

void TDMSkinController::dxSkinController1SkinForm(QWidget* form) {
    const platform::WindowHandle formHandle = platform::FormHandle(form);
    // A copy: an executed action may register or unregister clients.
    const std::vector<TSkinClient> clients = SkinClients;
    for (const TSkinClient& client : clients) {
        // A client naming this form gets WM_SKIN_CHANGED if its action is null or already
        // destroyed; otherwise its action is executed. A client with no window has its live action
        // run for every re-skinned form. Clients for other windows are skipped.
        if (client.Handle != 0 && client.Handle == formHandle) {
            if (client.Action == nullptr)
                platform::PostMessage(client.Handle, WM_SKIN_CHANGED);
            else
                client.Action->Execute();
        } else if (client.Handle == 0 && client.Action != nullptr) {
            client.Action->Execute();
        }
    }
}

}  // namespace kestrelon
