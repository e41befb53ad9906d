// The skin module: the program's skin, palette, touch mode and Windows style, kept in
// "skin_controller.ini"; it follows the desktop's light or dark mode and tells registered windows when
// a form has been re-skinned.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/core/Action.h"
#include "platform/core/MessageWindow.h"
#include "platform/core/PropertyStore.h"
#include "platform/widgets/SkinController.h"

class QWidget;

namespace kestrelon {

// Posted with zero parameters to a registered window after its form has been re-skinned.
inline constexpr unsigned WM_SKIN_CHANGED = platform::WM_APP + 900;

// An entry of the client registry: a window to notify, an action to execute, or both.
struct TSkinClient {
    platform::WindowHandle Handle = 0;
    // Null once the action is destroyed; such an entry then notifies nothing by its action.
    QPointer<platform::Action> Action;
};

class TDMSkinController : public QObject {
    Q_OBJECT

public:
    // The first instance becomes DMSkinController.
    explicit TDMSkinController(QObject* owner = nullptr);
    // Stores "skin_controller.ini".
    ~TDMSkinController() override;

    // The settings file, "skin_controller.ini" in the Settings folder.
    static QString SettingsFile();

    void ApplySkin(const QString& name);
    void ApplySkinPalette(const QString& name);

    QString GetSkinName() const { return dxSkinController1.SkinName(); }
    QString GetSkinPaletteName() const { return dxSkinController1.SkinPaletteName(); }
    bool GetUseSkins() const { return dxSkinController1.UseSkins(); }
    const QStringList& GetSkinPalettes() const { return Palettes; }

    // Both null: nothing. A duplicate is appended again and notified again.
    void RegisterSkinClient(platform::WindowHandle handle, platform::Action* action);
    // Removes every entry that matches each argument that is not null.
    void UnregisterSkinClient(platform::WindowHandle handle, platform::Action* action);
    const std::vector<TSkinClient>& Clients() const { return SkinClients; }

    void ActionTouchModeExecute();
    void ActionNativeStyleExecute();
    void ApplicationEvents1SettingChange(int flag, const QString& section);
    void dxSkinController1SkinForm(QWidget* form);

    platform::SkinController& dxSkinController1;
    platform::ActionList ActionList1{QStringLiteral("ActionList1")};
    platform::Action& ActionTouchMode;
    platform::Action& ActionNativeStyle;
    platform::PropertyStore cxPropertiesStore1;

    QStringList Palettes;
    std::vector<TSkinClient> SkinClients;

private:
    void BuildProperties();
    void FillPalettes();
    // A skin or palette name the library does not know (a file of another version, a hand edit) would leave
    // the program without its look: it becomes the first-run skin and palette.
    void RepairUnknownNames();
};

// The root look and feel before the skin module restores its settings: the desktop's own look, with
// "WXICompact"/"Default" as the skin to wear once skins are on.
void ApplyProjectLookAndFeel();

// In the current skin: the drop-down button's content offsets 0,0,0,0 and, compact, 2,0,2,0.
void AdjustSkinElements();

// The process-wide skin module; null until start-up makes it and after it is deleted.
extern TDMSkinController* DMSkinController;

}  // namespace kestrelon
