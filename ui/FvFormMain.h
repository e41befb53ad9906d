// The main window: a collapsible navigation bar on the left and one of five pages beside it (the weighing
// screen, the About, Folders and system information pages, the scale settings editor). The weighing
// screen's scale is connected only while that screen is shown.
#pragma once

#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "platform/core/Action.h"
#include "platform/core/MessageWindow.h"
#include "platform/core/PropertyStore.h"
#include "platform/widgets/ImageList.h"
#include "platform/widgets/NavBar.h"

namespace kestrelon {

class TDMScale;
class TDMSystem;
class TFormMain;

// What the main window needs of the weighing screen beyond the page itself.
struct WeighingScreenLink {
    std::function<void()> ConnectScale;
    std::function<void()> DisconnectScale;
    QPointer<platform::Action> ActionPrint;
    QPointer<platform::Action> ActionPrintAndReset;
    // The screen's scale module, owned by the screen; the scale settings editor edits its settings.
    TDMScale* DMScale = nullptr;
};

// Makers of the five pages, in the order the first show creates them. Each makes its page with the window
// as owner (the weighing screen's maker also fills the window's WeighingScreen). A page without a maker is
// left out and its navigation action disabled.
struct TFormMainPageMakers {
    std::function<QWidget*(TFormMain&)> FrameLayoutMain;
    std::function<QWidget*(TFormMain&)> FrameAbout;
    std::function<QWidget*(TFormMain&)> FrameSettingsFolders;
    std::function<QWidget*(TFormMain&)> FrameSettingsScale;
    std::function<QWidget*(TFormMain&)> FrameSettingsSystem;

    // The program's own pages.
    static TFormMainPageMakers Program();
};

class TFormMain : public QWidget {
    Q_OBJECT

public:
    explicit TFormMain(QWidget* owner = nullptr, TFormMainPageMakers makers = TFormMainPageMakers::Program());
    ~TFormMain() override;

    TDMSystem* DMSystem = nullptr;

    // Null until the first show (the weighing screen) or the end of it (the others); then each lives in the
    // window's page stack, which shows one at a time.
    QPointer<QWidget> FrameLayoutMain;
    QPointer<QWidget> FrameAbout;
    QPointer<QWidget> FrameSettingsFolders;
    QPointer<QWidget> FrameSettingsScale;
    QPointer<QWidget> FrameSettingsSystem;
    WeighingScreenLink WeighingScreen;

    platform::NavBar* dxNavBar1 = nullptr;
    // Holds the pages beside the navigation bar; its current page is the one shown.
    QStackedWidget* PageStack = nullptr;
    int dxNavBar1GroupHome = 0;
    int dxNavBar1GroupSettings = 1;

    platform::ActionList ActionList1{QStringLiteral("ActionList1")};
    platform::Action& ActionHome;
    platform::Action& ActionAppearance;
    platform::Action& ActionPrint;
    platform::Action& ActionPrintAndReset;
    platform::Action& ActionSettings;
    platform::Action& ActionAbout;
    platform::Action& ActionSettingsSystem;
    platform::Action& ActionSettingsScale;
    platform::Action& ActionSettingsFolders;
    platform::Action& ActionExit;
    platform::Action& ActionSkinForm;

    // The navigation icons, 24 x 24, 80 each in the same order: coloured, and single-colour for dark and
    // light skins.
    platform::ImageList cxImageListColor{QStringLiteral("cxImageListColor"), {24, 24}};
    platform::ImageList cxImageListWhite{QStringLiteral("cxImageListWhite"), {24, 24}};
    platform::ImageList cxImageListBlack{QStringLiteral("cxImageListBlack"), {24, 24}};

    platform::PropertyStore cxPropertiesStore1;

    // Chooses the bar's icons for the current look.
    void UpdateNavBarImages();
    void ApplyNavBarFonts();

    void ActionHomeExecute();
    void ActionAppearanceExecute();
    void ActionPrintExecute();
    void ActionPrintAndResetExecute();
    void ActionSettingsExecute();
    void ActionAboutExecute();
    void ActionSettingsSystemExecute();
    void ActionSettingsScaleExecute();
    void ActionSettingsFoldersExecute();

    // Whether the window may close: refuses in full screen, else asks.
    bool dxFormCloseQuery();
    // Hands the window state to the application settings and stores the placement.
    void dxFormClose();
    // True once dxFormClose has run.
    bool ClosedByUser() const { return closed_; }

    // The shown page, or null.
    QWidget* ShownPage() const;
    platform::ShortcutDispatcher& Shortcuts() { return shortcuts_; }

signals:
    // Every page is made and the weighing screen's scale connected: the end of the first show.
    void FirstShowFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildForm();
    void BuildActions();
    void BuildNavBarImages();
    void BuildProperties();
    void RestorePlacement();
    void dxFormShow();
    // The first show in two steps: the weighing screen is made and put in front, so that it is painted at
    // once; the other pages, in their order, and the scale's connection follow its first paint (or anything
    // that needs them sooner).
    void CreateWeighingScreen();
    // Another program holds the scale settings: said once, and the weighing screen is made (and so the scale
    // connected) as soon as the file can be read.
    void WaitForDatabase(const QString& file);
    void FinishFirstShow();
    void MakePage(QPointer<QWidget>& member, const std::function<QWidget*(TFormMain&)>& maker);
    bool eventFilter(QObject* watched, QEvent* event) override;
    enum class ScaleStep { None, DisconnectFirst, ConnectAfter };
    void ShowPage(const QPointer<QWidget>& page, ScaleStep step);
    void WndProc(platform::Message& message);
    // Centres (when no stored place is kept) and fits the window with the frame it has now.
    void PlaceOnScreen();

    TFormMainPageMakers makers_;
    platform::ShortcutDispatcher shortcuts_;
    bool shown_ = false;
    // Set from the first show until the pages after the weighing screen are made.
    bool pagesPending_ = false;
    QTimer databaseWait_;
    bool closed_ = false;
    bool centreOnShow_ = true;
    // The place and size read from the settings file, applied together once all are read.
    struct StoredPlace {
        std::optional<int> left, top, width, height;
    } storedPlace_;
    QString position_ = QStringLiteral("poScreenCenter");
    QString defaultMonitor_ = QStringLiteral("dmActiveForm");
};

// The main window, once start-up has made it.
extern TFormMain* FormMain;

}  // namespace kestrelon
