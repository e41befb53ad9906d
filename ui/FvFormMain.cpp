/*
 * Builds the program's main window: a navigation bar of actions in a Home group and a Settings
 * group, beside a stack that holds each page inside its own scroll area. The constructor prepares
 * the actions, the tinted icon lists, the layout and the stored-placement properties, then reads
 * the window's placement from its settings file and fits it to the screen. The first show makes
 * only the weighing screen and puts it in front. The other pages are made, and their action lists
 * joined to the shortcut dispatcher, after its first paint, after a one-second timer, or earlier
 * when a key or a page switch needs them. Going to the weighing screen connects its scale, leaving
 * for another page disconnects it, and closing asks first and then stores the placement.
 */
#include "ui/FvFormMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <memory>

#include "platform/core/Application.h"
#include "platform/core/DialogService.h"
#include "platform/widgets/SkinController.h"
#include "platform/widgets/SkinElements.h"
#include "platform/widgets/WindowPlacement.h"
#include "scale/device/ManualWeight.h"
#include "services/DMSystem.h"
#include "services/FDHelpers.h"
#include "services/FvDMAppSettings.h"
#include "services/HelpTopics.h"
#include "services/MenuImageIndex.h"
#include "services/SkinHelpers.h"
#include "services/TImageLists.h"
#include "services/VerHelpers.h"
#include "ui/FvDMSkinController.h"
#include "ui/FvFormSkinGallery.h"
#include "ui/FvFrameAbout.h"
#include "ui/FvFrameLayoutMain.h"
#include "ui/FvFrameSettingsFolders.h"
#include "ui/FvFrameSettingsScaleAP.h"
#include "ui/FvFrameSettingsSystem.h"

namespace kestrelon {

// Set by the first TFormMain constructed, and cleared on destruction only while it still points at
// that window.
TFormMain* FormMain = nullptr;

namespace {

// The size of each tinted list; an index the source list has no image for is drawn as a
// transparent blank.
constexpr int kNavBarImageCount = 80;
// How long the pages after the weighing screen wait for its first paint.
constexpr int kPagesWithoutPaintMs = 1000;
// How often a database that another program holds is looked at again; each look is a moment's read.
constexpr int kDatabaseWaitMs = 500;
// The navigation lists' own entries where they differ from the frame-editor icons.
constexpr int kNavHomeGroupImage = 0;
// The last of the 80 entries. BuildForm gives it to the Settings group's Scale link, and each
// tinted list draws the Scale icon there.
constexpr int kNavScaleLinkImage = 79;

// Application window states as the settings keep them.
constexpr std::uint8_t kStateNormal = 0;
// dxFormClose writes only this or kStateNormal, so a minimized window is recorded as normal.
constexpr std::uint8_t kStateMaximized = 2;

// SourceIn keeps each pixel's alpha and replaces its colour, so the result is the icon's shape
// filled with one flat colour. The premultiplied ARGB conversion gives the painter an alpha
// channel even when the source has none.
QPixmap Tinted(const QPixmap& source, const QColor& colour) {
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    painter.end();
    return QPixmap::fromImage(image);
}

// The colour of a coloured navigation icon: a fixed hue for each index, so an icon keeps its colour.
QColor IconColour(int index) {
    // Indexes 0 to 4 take these listed colours, in order.
    static const QColor kPicked[] = {QColor("#1e88e5"), QColor("#e53935"), QColor("#1e88e5"), QColor("#00897b"),
                                     QColor("#6d4c41")};
    if (index < static_cast<int>(std::size(kPicked))) return kPicked[index];
    // Any later index gets a hue spread by 47 degrees with fixed saturation and value. For
    // example, index 8 gives (8 × 47) mod 360 = 16.
    return QColor::fromHsv((index * 47) % 360, 190, 200);
}

// Uses the window's own screen, or the primary one before the window has one. It is false when
// there is no screen, and the DPI is rounded, so 96.4 still counts as 96.
bool At96Dpi(const QWidget* window) {
    const QScreen* screen = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    return screen != nullptr && qRound(screen->logicalDotsPerInch()) == 96;
}

// Minimized is tested first, so a state that is both minimized and maximized is written as
// wsMinimized. RestorePlacement turns that back into a normal window.
QString WindowStateText(Qt::WindowStates state) {
    if (state & Qt::WindowMinimized) return QStringLiteral("wsMinimized");
    if (state & Qt::WindowMaximized) return QStringLiteral("wsMaximized");
    return QStringLiteral("wsNormal");
}

}  // namespace

// The weighing screen's maker is the only one with a side effect: it fills WeighingScreen. The
// scale editor's maker reads that link, so it depends on the weighing screen's maker having run
// first.
TFormMainPageMakers TFormMainPageMakers::Program() {
    TFormMainPageMakers makers;
    makers.FrameLayoutMain = [](TFormMain& window) -> QWidget* {
        auto* screen = new TFrameLayoutMain(&window);
        // The lambdas hold the raw screen pointer. ShowPage calls them only while FrameLayoutMain
        // is non-null.
        window.WeighingScreen = {[screen] { screen->ConnectScale(); }, [screen] { screen->DisconnectScale(); },
                                 screen->ActionPrint, screen->ActionPrintAndReset, screen->DMScale.get()};
        return screen;
    };
    makers.FrameAbout = [](TFormMain& form) -> QWidget* { return new TFrameAbout(&form); };
    makers.FrameSettingsFolders = [](TFormMain& form) -> QWidget* { return new TFrameSettingsFolders(&form); };
    // The editor works on the weighing screen's scale module, so it exists only with that screen.
    makers.FrameSettingsScale = [](TFormMain& form) -> QWidget* {
        // With no scale module, the maker returns null. MakePage then adds no page, and
        // FinishFirstShow disables ActionSettingsScale.
        if (form.WeighingScreen.DMScale == nullptr) return nullptr;
        return new TFrameSettingsScale(&form, *form.WeighingScreen.DMScale);
    };
    makers.FrameSettingsSystem = [](TFormMain& form) -> QWidget* { return new TFrameSettingsSystem(&form); };
    return makers;
}

// Each action is a reference into ActionList1. ActionList1 is declared before the action
// references, so it is built first.
TFormMain::TFormMain(QWidget* owner, TFormMainPageMakers makers)
    : QWidget(owner, Qt::Window),
      ActionHome(ActionList1.Add(QStringLiteral("ActionHome"))),
      ActionAppearance(ActionList1.Add(QStringLiteral("ActionAppearance"))),
      ActionPrint(ActionList1.Add(QStringLiteral("ActionPrint"))),
      ActionPrintAndReset(ActionList1.Add(QStringLiteral("ActionPrintAndReset"))),
      ActionSettings(ActionList1.Add(QStringLiteral("ActionSettings"))),
      ActionAbout(ActionList1.Add(QStringLiteral("ActionAbout"))),
      ActionSettingsSystem(ActionList1.Add(QStringLiteral("ActionSettingsSystem"))),
      ActionSettingsScale(ActionList1.Add(QStringLiteral("ActionSettingsScale"))),
      ActionSettingsFolders(ActionList1.Add(QStringLiteral("ActionSettingsFolders"))),
      ActionExit(ActionList1.Add(QStringLiteral("ActionExit"))),
      ActionSkinForm(ActionList1.Add(QStringLiteral("ActionSkinForm"))),
      makers_(std::move(makers)) {
    setObjectName(QStringLiteral("FormMain"));
    // Only the first window becomes the global. A second window leaves FormMain as it was.
    if (FormMain == nullptr) FormMain = this;
    // The topics of the windows below this one, which name theirs by keyword.
    RegisterHelpTopic(QString::fromLatin1(TManualWeight::kHelpKeyword),
                      tr("Manual weight: type the weight to use instead of the indicator's and press OK. Untick "
                         "Manual to not record and print that the weight was entered manually. End the manual weight "
                         "on the weighing screen to show the indicator's weight again."));
    // A child, so the pages find the window's own module (the System page's window-size buttons).
    DMSystem = new TDMSystem(this);
    // BuildForm links these actions into the bar, so they are set up first.
    BuildActions();
    BuildNavBarImages();
    BuildForm();
    BuildProperties();
    // The file sits in the settings folder and is named after the object name, for example
    // FormMain_settings.ini. It must be set before RestorePlacement reads it.
    cxPropertiesStore1.SetStorageName(
        QDir(TDMSystem::GetSettingsFolder()).filePath(objectName() + QStringLiteral("_settings.ini")));
    RestorePlacement();
    // The platform helper is handed PlaceOnScreen to run again. Each run centres and fits using
    // the frame the window has at that moment.
    platform::PlaceAgainWhenFramed(*this, [this] { PlaceOnScreen(); });

    setWindowTitle(GetProductNameAndVersion());
    UpdateNavBarImages();
    // Skin-change messages reach WndProc, which runs ActionSkinForm and so picks the icons again.
    platform::FormMessageWindow(this).SetOnMessage([this](platform::Message& message) { WndProc(message); });
    // DMSkinController may be null, and then the window registers for no skin updates.
    if (DMSkinController != nullptr) DMSkinController->RegisterSkinClient(platform::FormHandle(this), nullptr);
    // Until the first show finishes, keys reach only the window's own actions.
    shortcuts_.SetActionLists({&ActionList1});
    // A key pressed before the first show has finished is offered to every page's actions too.
    shortcuts_.SetBeforeDispatch([this] {
        // FinishFirstShow makes the pages and then widens the lists, so the pending key can find a
        // page's action.
        if (pagesPending_) FinishFirstShow();
    });
    shortcuts_.Attach(this);
}

// The scale editor holds a reference to the weighing screen's scale module, so it is deleted
// before the weighing screen. All pages go before DMSystem, which pages look up. Deleting a null
// QPointer target does nothing.
TFormMain::~TFormMain() {
    delete FrameSettingsSystem.data();
    delete FrameSettingsScale.data();
    delete FrameSettingsFolders.data();
    delete FrameLayoutMain.data();
    delete FrameAbout.data();
    delete DMSystem;
    if (FormMain == this) FormMain = nullptr;
}

// Each caption doubles as its hint. Print and Reset gets Ctrl+Alt+P and Exit gets Alt+F4.
// ActionSkinForm is not in the table and has no link in the bar.
void TFormMain::BuildActions() {
    struct Spec {
        platform::Action& action;
        const char* caption;
        int image;
        QKeySequence shortcut;
        void (TFormMain::*execute)();
    };
    namespace Image = FrameEditorNavBarImage;
    const Spec specs[] = {
        {ActionHome, "Home", Image::Home, {}, &TFormMain::ActionHomeExecute},
        {ActionAppearance, "Appearance", Image::Appearance, {}, &TFormMain::ActionAppearanceExecute},
        {ActionPrint, "Print", Image::Print, {}, &TFormMain::ActionPrintExecute},
        {ActionPrintAndReset, "Print and Reset", Image::PrintAndReset, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P),
         &TFormMain::ActionPrintAndResetExecute},
        {ActionSettings, "Settings", Image::Settings, {}, &TFormMain::ActionSettingsExecute},
        {ActionAbout, "About", Image::About, {}, &TFormMain::ActionAboutExecute},
        {ActionSettingsSystem, "System", Image::System, {}, &TFormMain::ActionSettingsSystemExecute},
        {ActionSettingsScale, "Scale", Image::Scale, {}, &TFormMain::ActionSettingsScaleExecute},
        {ActionSettingsFolders, "Folders", Image::Folders, {}, &TFormMain::ActionSettingsFoldersExecute},
        {ActionExit, "Exit", Image::Exit, QKeySequence(Qt::ALT | Qt::Key_F4), nullptr},
    };
    for (const Spec& spec : specs) {
        spec.action.SetCaption(QString::fromLatin1(spec.caption));
        spec.action.SetHint(QString::fromLatin1(spec.caption));
        spec.action.SetImageIndex(spec.image);
        spec.action.SetShortcut(spec.shortcut);
        // The member-function pointer is copied into the lambda, so the table can go out of scope.
        if (spec.execute != nullptr) spec.action.SetOnExecute([this, execute = spec.execute] { (this->*execute)(); });
    }
    // close() goes through closeEvent, so Exit still asks before closing.
    ActionExit.SetOnExecute([this] { close(); });
    ActionSkinForm.SetCaption(QStringLiteral("ActionSkinForm"));
    ActionSkinForm.SetOnExecute([this] { UpdateNavBarImages(); });
}

// The source list is shared through a shared_ptr captured by every lambda, so it lives as long as
// any of the three lists.
void TFormMain::BuildNavBarImages() {
    // Each icon is tinted when first drawn: the bar shows a few of one list, another list only after a change
    // of skin.
    auto source = std::make_shared<platform::ImageList>(QStringLiteral("NavBarSource"), QSize(24, 24));
    LoadManifestImages(*source, QStringLiteral("cxImageListFrameEditorNavBar"));
    const auto tinted = [source](std::function<QColor(int)> colour) {
        return [source, colour](int index) {
            int image = index;
            // Index 0 (the Home group's image) and index 79 (the Scale link) are both drawn from
            // existing icons. The colour is chosen by the mapped index, so index 79 takes the
            // Scale icon's colour.
            if (index == kNavHomeGroupImage) image = FrameEditorNavBarImage::Home;
            if (index == kNavScaleLinkImage) image = FrameEditorNavBarImage::Scale;
            const QPixmap icon = source->Image(image);
            // A source with no image at this index gives a transparent pixmap of the source's
            // size.
            if (!icon.isNull()) return Tinted(icon, colour(image));
            QPixmap blank(source->Size());
            blank.fill(Qt::transparent);
            return blank;
        };
    };
    cxImageListColor.SetImageSource(kNavBarImageCount, tinted(IconColour));
    cxImageListWhite.SetImageSource(kNavBarImageCount, tinted([](int) { return QColor(Qt::white); }));
    cxImageListBlack.SetImageSource(kNavBarImageCount, tinted([](int) { return QColor(0x20, 0x20, 0x20); }));
}

void TFormMain::BuildForm() {
    // This size applies only until RestorePlacement sets the stored size, or sets 1024 × 768 at 96
    // DPI.
    resize(1071, 729);
    QFont formFont(QStringLiteral("Segoe UI"));
    formFont.setPixelSize(12);
    setFont(formFont);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    dxNavBar1 = new platform::NavBar(this);
    dxNavBar1->setObjectName(QStringLiteral("dxNavBar1"));
    dxNavBar1->setToolTip(QStringLiteral("Navigation Bar"));
    dxNavBar1->SetCollapsedWidth(54);
    dxNavBar1->SetExpandedWidth(150);
    dxNavBar1->SetSmallImages(&cxImageListColor);
    dxNavBar1->SetLargeImages(&cxImageListColor);
    // The bar keeps its own width and the page stack, with stretch 1, takes the rest.
    layout->addWidget(dxNavBar1, 0, Qt::AlignLeft);
    PageStack = new QStackedWidget(this);
    PageStack->setObjectName(QStringLiteral("PageStack"));
    layout->addWidget(PageStack, 1);

    // Image 0 is the index that the tinted lists draw as the Home icon.
    dxNavBar1GroupHome = dxNavBar1->AddGroup(QStringLiteral("dxNavBar1GroupHome"), QStringLiteral("Home"), 0);
    for (platform::Action* action : {&ActionHome, &ActionAppearance, &ActionPrint, &ActionPrintAndReset, &ActionExit})
        dxNavBar1->AddLink(dxNavBar1GroupHome, action);
    dxNavBar1GroupSettings =
        dxNavBar1->AddGroup(QStringLiteral("dxNavBar1GroupSettings"), QStringLiteral("Settings"), 4);
    dxNavBar1->AddLink(dxNavBar1GroupSettings, &ActionHome);
    // The Scale link overrides the action's image with index 79.
    dxNavBar1->AddLink(dxNavBar1GroupSettings, &ActionSettingsScale, kNavScaleLinkImage);
    for (platform::Action* action : {&ActionSettingsSystem, &ActionSettingsFolders, &ActionAbout, &ActionExit})
        dxNavBar1->AddLink(dxNavBar1GroupSettings, action);
    dxNavBar1->SetActiveGroupIndex(dxNavBar1GroupHome);
    // Clicking a group header opens its first page: Home shows the weighing screen, and any other
    // group runs ActionSettings, which shows the About page.
    dxNavBar1->SetOnGroupClick([this](int group) {
        if (group == dxNavBar1GroupHome)
            ActionHome.Execute();
        else
            ActionSettings.Execute();
    });
}

// Each property pairs a getter, used when storing, with a setter, used when restoring. The place
// and size setters only record their values in storedPlace_. RestorePlacement applies them
// together once all have been read.
void TFormMain::BuildProperties() {
    using platform::ParsePropertyInteger;
    const QString component = objectName();
    cxPropertiesStore1.AddProperty(
        component, QStringLiteral("DefaultMonitor"), [this] { return defaultMonitor_; },
        [this](const QString& text) { defaultMonitor_ = text.trimmed(); });
    // The place is that of the window's frame; what is read is applied once, fitted to the screen.
    const auto frameCorner = [this] {
        const QMargins frame = platform::FrameMarginsOf(*this);
        // Stores the frame's corner, not the client's. For example, a normal geometry at (108,
        // 131) with frame margins of 8 left and 31 top is stored as (100, 100).
        return normalGeometry().topLeft() - QPoint(frame.left(), frame.top());
    };
    // normalGeometry keeps the restored size, so a maximized window stores the size it returns to.
    cxPropertiesStore1.AddProperty(
        component, QStringLiteral("Height"), [this] { return QString::number(normalGeometry().height()); },
        [this](const QString& text) {
            // Text that is unreadable, zero or negative, such as "0" or "-5", is ignored and keeps
            // the current height.
            if (const auto value = ParsePropertyInteger(text); value && *value > 0) storedPlace_.height = *value;
        });
    cxPropertiesStore1.AddProperty(
        component, QStringLiteral("Left"), [frameCorner] { return QString::number(frameCorner().x()); },
        [this](const QString& text) {
            if (const auto value = ParsePropertyInteger(text)) storedPlace_.left = *value;
        });
    cxPropertiesStore1.AddProperty(
        component, QStringLiteral("Position"), [this] { return position_; },
        [this](const QString& text) {
            position_ = text.trimmed();
            // The match ignores case. Any other text turns centring off.
            centreOnShow_ = position_.compare(QStringLiteral("poScreenCenter"), Qt::CaseInsensitive) == 0;
        });
    cxPropertiesStore1.AddProperty(
        component, QStringLiteral("Top"), [frameCorner] { return QString::number(frameCorner().y()); },
        [this](const QString& text) {
            if (const auto value = ParsePropertyInteger(text)) storedPlace_.top = *value;
        });
    cxPropertiesStore1.AddProperty(
        component, QStringLiteral("Width"), [this] { return QString::number(normalGeometry().width()); },
        [this](const QString& text) {
            if (const auto value = ParsePropertyInteger(text); value && *value > 0) storedPlace_.width = *value;
        });
    cxPropertiesStore1.AddProperty(
        component, QStringLiteral("WindowState"), [this] { return WindowStateText(windowState()); },
        [this](const QString& text) {
            const QString state = text.trimmed();
            // This setter applies the state at once, unlike the place and size setters. Unknown
            // text means a normal window.
            if (state.compare(QStringLiteral("wsMaximized"), Qt::CaseInsensitive) == 0)
                setWindowState(Qt::WindowMaximized);
            else if (state.compare(QStringLiteral("wsMinimized"), Qt::CaseInsensitive) == 0)
                setWindowState(Qt::WindowMinimized);
            else
                setWindowState(Qt::WindowNoState);
        });
}

// Clearing storedPlace_ first means only values read by this call are applied.
void TFormMain::RestorePlacement() {
    storedPlace_ = {};
    if (cxPropertiesStore1.RestoreFrom()) {
        // Whatever was stored (huge, negative, off every edge, on a monitor that is gone), the window fits
        // the screen; a stored place that fits is kept and not centred over.
        const QPoint place(storedPlace_.left.value_or(pos().x()), storedPlace_.top.value_or(pos().y()));
        // A value missing from the file falls back to the current one. For example, a file with
        // only Width=900 keeps the current position and height.
        const QSize size(storedPlace_.width.value_or(width()), storedPlace_.height.value_or(height()));
        platform::PlaceWindow(*this, place, size);
        // Stored coordinates win over centring, even when Position says poScreenCenter.
        if (storedPlace_.left || storedPlace_.top) centreOnShow_ = false;
        // A window stored as minimized starts as a normal window.
        if (windowState() & Qt::WindowMinimized) setWindowState(Qt::WindowNoState);
        return;
    }
    // When the store restores nothing, the window starts normal, and at 96 DPI with 1024 × 768.
    setWindowState(Qt::WindowNoState);
    if (At96Dpi(this)) resize(1024, 768);
}

void TFormMain::UpdateNavBarImages() {
    // The native style always uses the coloured icons.
    if (DMSkinController != nullptr && DMSkinController->ActionNativeStyle.Checked()) {
        dxNavBar1->SetSmallImages(&cxImageListColor);
        return;
    }
    // With no current skin, the icons already set are kept.
    if (platform::SkinElementRegistry::Instance().CurrentSkin() == nullptr) return;
    const platform::SkinElement* item = FindSkinElement(QStringLiteral("HamburgerMenu"), QStringLiteral("Item"));
    // The icons follow the skin's menu-item text colour: black icons when that text is dark, white
    // otherwise, and white when the skin lacks the element.
    if (item == nullptr)
        dxNavBar1->SetSmallImages(&cxImageListWhite);
    else
        dxNavBar1->SetSmallImages(IsDarkColor(item->TextColor) ? &cxImageListBlack : &cxImageListWhite);
}

void TFormMain::ApplyNavBarFonts() {
    dxNavBar1->SetStyleFont(font());
    dxNavBar1->SetItemFont(font());
}

void TFormMain::WndProc(platform::Message& message) {
    // All other messages are ignored.
    if (message.Msg == WM_SKIN_CHANGED) ActionSkinForm.Execute();
}

void TFormMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show places the window and builds pages. Later shows, such as after a
    // restore, do nothing more.
    if (shown_) return;
    shown_ = true;
    PlaceOnScreen();
    dxFormShow();
}

void TFormMain::PlaceOnScreen() {
    // Centres the whole frame, title bar included, on the screen's available area, not the full
    // screen.
    if (centreOnShow_ && screen() != nullptr) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen()->availableGeometry().center());
        move(frame.topLeft());
    }
    // The frame, title bar included, goes inside the screen.
    platform::FitWindowToScreen(*this);
}

void TFormMain::dxFormShow() {
    // At 96 DPI, the application font replaces the fixed 12-pixel font from BuildForm, and the bar
    // follows it.
    if (At96Dpi(this)) {
        setFont(QApplication::font());
        ApplyNavBarFonts();
    }
    CreateWeighingScreen();
}

void TFormMain::MakePage(QPointer<QWidget>& member, const std::function<QWidget*(TFormMain&)>& maker) {
    // Any earlier page in the member is deleted first, so making a page again replaces it.
    delete member.data();
    // With no maker, or a maker that returns null, the member stays null and no scroll area is
    // added.
    member = maker ? maker(*this) : nullptr;
    if (member == nullptr) return;
    // A page with more than fits scrolls inside the window instead of growing it past the screen.
    auto* area = new QScrollArea;
    area->setObjectName(member->objectName() + QStringLiteral("ScrollArea"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // The area takes the page when it is first shown: taking it sizes and lays out the whole page.
    member->setParent(area->viewport());
    PageStack->addWidget(area);
}

void TFormMain::CreateWeighingScreen() {
    // A locked database aborts the whole first show. pagesPending_ stays false, so keys and page
    // switches do not start the rest.
    try {
        MakePage(FrameLayoutMain, makers_.FrameLayoutMain);
    } catch (const TDatabaseLocked& locked) {
        WaitForDatabase(locked.File());
        return;
    }
    pagesPending_ = true;
    // Without a weighing screen, the other pages are made at once.
    if (FrameLayoutMain == nullptr) {
        FinishFirstShow();
        return;
    }
    // None neither connects the scale nor finishes the first show. The connection waits for
    // FinishFirstShow's ActionHome.
    ShowPage(FrameLayoutMain, ScaleStep::None);
    FrameLayoutMain->installEventFilter(this);
    // A window that is never exposed (another desktop, a manager that holds it back) still gets its pages
    // and connects its scale.
    QTimer::singleShot(kPagesWithoutPaintMs, this, [this] { FinishFirstShow(); });
}

void TFormMain::WaitForDatabase(const QString& file) {
    // A running poll means the message was already shown, so nothing is repeated.
    if (databaseWait_.isActive()) return;
    platform::Application::ShowErrorWhenRunning(
        QString("Another program holds the scale settings database \"%1\".\n\nThe weighing screen is made and "
                "the scale connected as soon as the file can be read.")
            .arg(QDir::toNativeSeparators(file)));
    // Drops every earlier timeout handler, so exactly one handler polls, and for the current file.
    databaseWait_.disconnect();
    connect(&databaseWait_, &QTimer::timeout, this, [this, file] {
        if (DatabaseHeld(file)) return;
        databaseWait_.stop();
        // A retry that meets the lock again comes back here with the timer stopped. The message is
        // then shown again and polling restarts.
        CreateWeighingScreen();
    });
    databaseWait_.start(kDatabaseWaitMs);
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    // Only the weighing screen's paint counts. The filter is removed at once, so only its first
    // paint triggers this.
    if (event->type() == QEvent::Paint && watched == FrameLayoutMain.data()) {
        watched->removeEventFilter(this);
        // After the paint has reached the screen, not inside it.
        QMetaObject::invokeMethod(this, &TFormMain::FinishFirstShow, Qt::QueuedConnection);
    }
    // The paint is passed on unchanged, so the screen still draws.
    return QWidget::eventFilter(watched, event);
}

void TFormMain::FinishFirstShow() {
    if (!pagesPending_) return;
    // Cleared before anything else. ActionHome below calls ShowPage with a step, and would
    // otherwise start this again.
    pagesPending_ = false;
    if (FrameLayoutMain != nullptr) FrameLayoutMain->removeEventFilter(this);
    MakePage(FrameAbout, makers_.FrameAbout);
    MakePage(FrameSettingsFolders, makers_.FrameSettingsFolders);
    // Made after the weighing screen, whose maker has filled the scale module this maker needs.
    MakePage(FrameSettingsScale, makers_.FrameSettingsScale);
    MakePage(FrameSettingsSystem, makers_.FrameSettingsSystem);
    ActionHome.SetEnabled(FrameLayoutMain != nullptr);
    // Settings opens the About page, so it depends on that page.
    ActionSettings.SetEnabled(FrameAbout != nullptr);
    ActionAbout.SetEnabled(FrameAbout != nullptr);
    ActionSettingsFolders.SetEnabled(FrameSettingsFolders != nullptr);
    ActionSettingsScale.SetEnabled(FrameSettingsScale != nullptr);
    ActionSettingsSystem.SetEnabled(FrameSettingsSystem != nullptr);

    // Keys reach the window's own actions first, then the pages' lists in the order the pages were made.
    std::vector<platform::ActionList*> lists{&ActionList1};
    for (QWidget* page : {FrameLayoutMain.data(), FrameAbout.data(), FrameSettingsFolders.data(),
                          FrameSettingsScale.data(), FrameSettingsSystem.data()}) {
        if (page == nullptr) continue;
        for (platform::ActionList* list : page->findChildren<platform::ActionList*>()) lists.push_back(list);
    }
    shortcuts_.SetActionLists(lists);
    // Shows the weighing screen and connects its scale.
    ActionHome.Execute();
    emit FirstShowFinished();
}

QWidget* TFormMain::ShownPage() const {
    const auto* area = qobject_cast<QScrollArea*>(PageStack->currentWidget());
    // The current area always holds its page, because ShowPage sets the area's widget before
    // making it current.
    return area != nullptr ? area->widget() : nullptr;
}

// The scale steps run even when the page is null and the stack does not change.
void TFormMain::ShowPage(const QPointer<QWidget>& page, ScaleStep step) {
    // A switch asked for before the first show has finished finds every page made and the scale connected.
    if (pagesPending_ && step != ScaleStep::None) FinishFirstShow();
    if (step == ScaleStep::DisconnectFirst && FrameLayoutMain != nullptr && WeighingScreen.DisconnectScale)
        WeighingScreen.DisconnectScale();
    for (int index = 0; page != nullptr && index < PageStack->count(); ++index) {
        auto* area = qobject_cast<QScrollArea*>(PageStack->widget(index));
        if (page->parentWidget() != area->viewport()) continue;
        // The first show of a page moves it into its scroll area.
        if (area->widget() != page) area->setWidget(page);
        PageStack->setCurrentIndex(index);
    }
    if (step == ScaleStep::ConnectAfter && FrameLayoutMain != nullptr && WeighingScreen.ConnectScale)
        WeighingScreen.ConnectScale();
}

void TFormMain::ActionHomeExecute() {
    dxNavBar1->SetActiveGroupIndex(dxNavBar1GroupHome);
    ShowPage(FrameLayoutMain, ScaleStep::ConnectAfter);
}

// The gallery is modal, and is deleted once it closes.
void TFormMain::ActionAppearanceExecute() {
    auto* gallery = new TFormSkinGallery(this);
    gallery->exec();
    delete gallery;
}

void TFormMain::ActionPrintExecute() {
    // Printing works only while the weighing screen is the shown page. Ctrl+Alt+P pressed on any
    // other page does nothing.
    if (FrameLayoutMain != nullptr && ShownPage() == FrameLayoutMain && WeighingScreen.ActionPrint != nullptr)
        WeighingScreen.ActionPrint->Execute();
}

void TFormMain::ActionPrintAndResetExecute() {
    if (FrameLayoutMain != nullptr && ShownPage() == FrameLayoutMain && WeighingScreen.ActionPrintAndReset != nullptr)
        WeighingScreen.ActionPrintAndReset->Execute();
}

void TFormMain::ActionSettingsExecute() {
    // The About page is the Settings group's first page.
    dxNavBar1->SetActiveGroupIndex(dxNavBar1GroupSettings);
    ShowPage(FrameAbout, ScaleStep::DisconnectFirst);
}

void TFormMain::ActionAboutExecute() {
    ShowPage(FrameAbout, ScaleStep::DisconnectFirst);
}

void TFormMain::ActionSettingsSystemExecute() {
    ShowPage(FrameSettingsSystem, ScaleStep::DisconnectFirst);
}

void TFormMain::ActionSettingsScaleExecute() {
    ShowPage(FrameSettingsScale, ScaleStep::DisconnectFirst);
}

void TFormMain::ActionSettingsFoldersExecute() {
    ShowPage(FrameSettingsFolders, ScaleStep::DisconnectFirst);
}

bool TFormMain::dxFormCloseQuery() {
    // While the full-screen action is checked, closing is refused with an alert, and no question
    // is asked.
    if (DMSystem->ActionViewFullScreen->Checked()) {
        DMSystem->ShowAlertMessage(QString(),
                                   QStringLiteral("This application will not close when it is in Full Screen mode."),
                                   MainMenuImage::Information, AlertChannel::AlertWindow);
        return false;
    }
    return platform::MessageDlg(QStringLiteral("Are you sure you want to exit?"), platform::DialogType::Confirmation,
                                platform::DialogButton::Yes | platform::DialogButton::No) ==
           platform::DialogButton::Yes;
}

void TFormMain::dxFormClose() {
    // Minimized and normal are both recorded as normal. StoreTo then writes every property through
    // its getter.
    GetAppSettings().SetWindowState((windowState() & Qt::WindowMaximized) ? kStateMaximized : kStateNormal);
    cxPropertiesStore1.StoreTo();
    closed_ = true;
}

void TFormMain::closeEvent(QCloseEvent* event) {
    // A refusal ignores the event, so the window stays open and nothing is stored.
    if (!dxFormCloseQuery()) {
        event->ignore();
        return;
    }
    dxFormClose();
    event->accept();
}

}  // namespace kestrelon
