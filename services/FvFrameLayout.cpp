/*
 * Hosts one layout control in a frame and keeps its arrangement and the open dialog's settings in
 * two files per frame, inside a folder named after the frame. Construction builds the control, the
 * action list and a context menu that mirrors those actions. With a build function, the caller
 * fills the control before FinishConstruction names the files, which loads the layout and restores
 * the stored properties. The first load captures the control's arrangement as the built-in layout;
 * saving compares against it, deleting the file when they match and writing it atomically
 * otherwise. Destruction stores and saves at most once, only for a frame that finished
 * construction, and turns any error into a warning and a deferred alert.
 */
#include "services/FvFrameLayout.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/core/Application.h"
#include "platform/core/AtomicSave.h"
#include "platform/core/BoundedFile.h"
#include "platform/core/DialogService.h"
#include "platform/core/Exception.h"
#include "platform/core/Paths.h"
#include "platform/widgets/LayoutCustomizeForm.h"
#include "platform/widgets/LayoutFontDialog.h"
#include "platform/widgets/MainForm.h"
#include "services/AlertWindowHelpers.h"
#include "services/FvDMAppSettings.h"
#include "services/FvDMFolderUtils.h"
#include "services/LayoutControlHelpers.h"
#include "services/TImageLists.h"

Q_LOGGING_CATEGORY(lcFrameLayout, "kestrelon.services.layout")

namespace kestrelon {

namespace {

// A screen's arrangement takes a few kilobytes; a file far beyond that is no layout of ours and is not read.
constexpr qint64 kMaxLayoutFileBytes = 1024 * 1024;

// Hex MD5 of the text's UTF-8 bytes; SaveLayoutIfChanged compares the current and built-in layouts
// through these digests.
QString Md5Hex(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// A menu entry that mirrors a platform action: caption, shortcut text, enabled and checked states.
QAction* MirrorAction(QMenu& menu, platform::Action& action) {
    // The entry starts empty and sync fills it; caption and shortcut are joined by a tab, e.g.
    // "Zoom In" plus its shortcut text, so the shortcut shows in the menu's right column.
    QAction* entry = menu.addAction(QString());
    auto sync = [entry, &action] {
        const QString shortcut = action.Shortcut().toString(QKeySequence::NativeText);
        entry->setText(shortcut.isEmpty() ? action.Caption() : action.Caption() + u'\t' + shortcut);
        entry->setEnabled(action.Enabled());
        entry->setCheckable(action.AutoCheck());
        entry->setChecked(action.Checked());
        entry->setObjectName(action.Name());
    };
    sync();
    // Every Changed signal of the action repeats sync; with the entry as context, the connection
    // ends when the entry is destroyed. Choosing the entry runs the action's own handler.
    QObject::connect(&action, &platform::Action::Changed, entry, sync);
    QObject::connect(entry, &QAction::triggered, &action, [&action] { action.Execute(); });
    return entry;
}

}  // namespace

TFrameLayout::TFrameLayout(QWidget* owner, const QString& name) : QWidget(owner) {
    setObjectName(name);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    dxLayoutControlFrameLayout = new platform::LayoutControl(this, QStringLiteral("dxLayoutControlFrameLayout"));
    box->addWidget(dxLayoutControlFrameLayout);
    // Leaving customization may ask whether to save; see dxLayoutControlFrameLayoutCustomization.
    connect(dxLayoutControlFrameLayout, &platform::LayoutControl::CustomizationChanged, this,
            &TFrameLayout::dxLayoutControlFrameLayoutCustomization);
    // The actions must exist before BuildPopupMenu, which dereferences every action pointer that
    // CreateActions sets.
    CreateActions();
    ActionListFrameLayoutImages = &MenuImages().cxImageListFrameEditorNavBar;
    BuildPopupMenu();
    cxPropertiesStoreFrameLayout.SetActive(true);
    // Registers each open-dialog property under the dialog's Name, with a getter that StoreTo uses
    // and a setter that RestoreFrom uses.
    auto dialogProperty = [this](const QString& property, platform::PropertyStore::Getter get,
                                 platform::PropertyStore::Setter set) {
        cxPropertiesStoreFrameLayout.AddProperty(dxOpenFileDialogLayout.Name, property, std::move(get), std::move(set));
    };
    dialogProperty(
        "DefaultExt", [this] { return dxOpenFileDialogLayout.DefaultExt; },
        [this](const QString& v) { dxOpenFileDialogLayout.DefaultExt = v; });
    dialogProperty(
        "FileName", [this] { return dxOpenFileDialogLayout.FileName; },
        [this](const QString& v) { dxOpenFileDialogLayout.FileName = v; });
    dialogProperty(
        "Filter", [this] { return dxOpenFileDialogLayout.Filter; },
        [this](const QString& v) { dxOpenFileDialogLayout.Filter = v; });
    dialogProperty(
        "FilterIndex", [this] { return QString::number(dxOpenFileDialogLayout.FilterIndex); },
        [this](const QString& v) {
            // A stored value that does not parse as an integer leaves FilterIndex as it was.
            if (auto index = platform::ParsePropertyInteger(v)) dxOpenFileDialogLayout.FilterIndex = *index;
        });
    dialogProperty(
        "InitialDir", [this] { return dxOpenFileDialogLayout.InitialDir; },
        [this](const QString& v) { dxOpenFileDialogLayout.InitialDir = v; });
    // Name is written out but never restored, since its setter does nothing.
    dialogProperty(
        "Name", [this] { return dxOpenFileDialogLayout.Name; }, [](const QString&) {});

    // The layout folder: named after the frame inside the Layout folder, or that folder itself.
    const QString layoutRoot = TDMFolderUtils::GetLayoutFolder();
    QString folder = platform::PathCombine(layoutRoot, name);
    // When the frame's own folder cannot be made, the Layout folder itself is used; frames then
    // share it and differ only by file names that start with their object name.
    if (!QDir().mkpath(folder)) folder = layoutRoot;
    SetLayoutFolder(folder);
}

// The build function fills the control before FinishConstruction, so the first LoadLayout captures
// the built arrangement as the built-in layout.
TFrameLayout::TFrameLayout(QWidget* owner, const QString& name, const BuildFunction& build)
    : TFrameLayout(owner, name) {
    if (build) build(*this);
    FinishConstruction();
}

TFrameLayout::~TFrameLayout() {
    // RunBeforeDestruction returns at once when it has already run.
    RunBeforeDestruction();
}

void TFrameLayout::FinishConstruction() {
    // Setting each name also loads it: the layout file through LoadLayout, the property file
    // through RestoreUiProperties. For a frame named "Orders" these are Orders_layout.ini and
    // Orders_ui.ini in the layout folder.
    SetLayoutFileName(objectName() + QStringLiteral("_layout.ini"));
    SetUiFileName(objectName() + QStringLiteral("_ui.ini"));
    {
        TAppSettings settings;
        // The stored switch becomes the check mark before its handler runs; the handler writes it
        // back and enables or disables the layout actions to match.
        ActionLayoutAllowCustomization->SetChecked(settings.LayoutAllowCustomization);
    }
    ActionLayoutAllowCustomizationExecute();
    // Loads and restores a second time with the switch now set, so Customize and Reset also follow
    // whether the control has any items.
    AfterConstruction();
    // Only from here on does destruction store properties and save the layout.
    constructed_ = true;
}

void TFrameLayout::CreateActions() {
    struct Spec {
        platform::Action** member;
        const char* name;
        const char* caption;
        QKeySequence shortcut;
        bool enabled;
        void (TFrameLayout::*handler)();
    };
    // Each row gives the member to set, the action's name, caption, shortcut, initial enabled
    // state and handler; Print has no handler and starts disabled.
    const Spec specs[] = {
        {&ActionLayoutOpen, "ActionLayoutOpen", "Open...", {}, false, &TFrameLayout::ActionLayoutOpenExecute},
        {&ActionLayoutSave, "ActionLayoutSave", "Save", {}, false, &TFrameLayout::ActionLayoutSaveExecute},
        {&ActionLayoutSaveAs, "ActionLayoutSaveAs", "Save As...", {}, false, &TFrameLayout::ActionLayoutSaveAsExecute},
        {&ActionLayoutCustomize,
         "ActionLayoutCustomize",
         "Customize...",
         {},
         false,
         &TFrameLayout::ActionLayoutCustomizeExecute},
        {&ActionLayoutAllowCustomization,
         "ActionLayoutAllowCustomization",
         "Allow Customization",
         {},
         true,
         &TFrameLayout::ActionLayoutAllowCustomizationExecute},
        {&ActionLayoutReset, "ActionLayoutReset", "Reset", {}, false, &TFrameLayout::ActionLayoutResetExecute},
        {&ActionFontChoose, "ActionFontChoose", "Font...", {}, true, &TFrameLayout::ActionFontChooseExecute},
        {&ActionZoomIn, "ActionZoomIn", "Zoom In",
         QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)), true,
         &TFrameLayout::ActionZoomInExecute},
        {&ActionZoomOut, "ActionZoomOut", "Zoom Out",
         QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)), true,
         &TFrameLayout::ActionZoomOutExecute},
        {&ActionZoomReset, "ActionZoomReset", "Zoom 100%",
         QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_0)), true,
         &TFrameLayout::ActionZoomResetExecute},
        {&ActionFilePrint, "ActionFilePrint", "Print...", QKeySequence(Qt::CTRL | Qt::Key_P), false, nullptr},
        {&ActionFileClose, "ActionFileClose", "OK", {}, true, &TFrameLayout::ActionFileCloseExecute},
    };
    for (const Spec& spec : specs) {
        platform::Action& action = ActionListFrameLayout.Add(QString::fromLatin1(spec.name));
        action.SetCaption(QString::fromLatin1(spec.caption));
        action.SetShortcut(spec.shortcut);
        action.SetEnabled(spec.enabled);
        // The handler is a member-function pointer called on this frame.
        if (spec.handler) action.SetOnExecute([this, handler = spec.handler] { (this->*handler)(); });
        *spec.member = &action;
    }
    // AutoCheck also makes the switch's menu entry checkable (see MirrorAction).
    ActionLayoutAllowCustomization->SetAutoCheck(true);
}

void TFrameLayout::BuildPopupMenu() {
    PopupMenuFrameLayout = new QMenu(this);
    PopupMenuFrameLayout->setObjectName(QStringLiteral("PopupMenuFrameLayout"));
    QMenu& menu = *PopupMenuFrameLayout;
    for (platform::Action* action : {ActionLayoutOpen, ActionLayoutSave, ActionLayoutSaveAs, ActionLayoutReset})
        MirrorAction(menu, *action);
    menu.addSeparator();
    MirrorAction(menu, *ActionLayoutCustomize);
    MirrorAction(menu, *ActionLayoutAllowCustomization);
    menu.addSeparator();
    MirrorAction(menu, *ActionFontChoose);
    for (platform::Action* action : {ActionZoomIn, ActionZoomOut, ActionZoomReset}) MirrorAction(menu, *action);
    menu.addSeparator();
    MirrorAction(menu, *ActionFilePrint);
    // A right-click on the control shows the menu at the click point, mapped from control to
    // screen coordinates.
    dxLayoutControlFrameLayout->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dxLayoutControlFrameLayout, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenuFrameLayout->popup(dxLayoutControlFrameLayout->mapToGlobal(pos)); });
}

void TFrameLayout::AfterConstruction() {
    LoadLayout();
    RestoreUiProperties();
}

void TFrameLayout::BeforeDestruction() {
    StoreUiProperties();
    // The layout is saved only while customization is allowed; the properties are stored either
    // way.
    if (AllowCustomization()) ActionLayoutSave->Execute();
}

void TFrameLayout::RunBeforeDestruction() {
    if (destructionRun_) return;
    // Set before any check, so a second call (from the destructor after an earlier one) does
    // nothing.
    destructionRun_ = true;
    // A frame whose construction failed holds half-built state that must not replace what is stored.
    if (!constructed_) return;
    // Runs from destructors: nothing may escape, a failed save leaves the old files and says why.
    try {
        // A customization session still open is ended before saving.
        if (dxLayoutControlFrameLayout->Customization()) dxLayoutControlFrameLayout->SetCustomization(false);
        BeforeDestruction();
    } catch (...) {
        // An exception of any type becomes one message text.
        const QString text = platform::Application::ExceptionMessage(std::current_exception());
        qCWarning(lcFrameLayout).noquote() << text;
        // The operator sees it while the program runs; the alert waits for the event loop, not this destructor.
        if (!platform::Application::Terminated() && QCoreApplication::instance() != nullptr)
            QTimer::singleShot(0, QCoreApplication::instance(),
                               [text] { DMAlertWindowHelpers().ShowErrorAlertMessage(QString(), text); });
    }
}

void TFrameLayout::SetLayoutFolder(const QString& folder) {
    layoutFolder_ = folder;
}

void TFrameLayout::SetLayoutFileName(const QString& fileName) {
    // An empty name clears the path, which SaveLayoutIfChanged then treats as nothing to save.
    layoutFileName_ = fileName.isEmpty() ? QString() : platform::PathCombine(layoutFolder_, fileName);
    LoadLayout();
}

void TFrameLayout::SetUiFileName(const QString& fileName) {
    uiFileName_ = fileName.isEmpty() ? QString() : platform::PathCombine(layoutFolder_, fileName);
    // The property store reads and writes the same file.
    cxPropertiesStoreFrameLayout.SetStorageName(uiFileName_);
    RestoreUiProperties();
}

void TFrameLayout::LoadLayout() {
    platform::LayoutControl& control = *dxLayoutControlFrameLayout;
    HideNewGroupBorders(control);
    // Only the first call captures; later calls would otherwise take a loaded file's arrangement
    // as the built-in one.
    if (!builtInCaptured_) {
        builtInLayout_ = control.SaveToText();
        builtInCaptured_ = true;
    }
    QByteArray text;
    // A missing file changes nothing: the control keeps what it shows and the rejected flag keeps
    // its value.
    if (const platform::FileRead read = platform::ReadBoundedFile(layoutFileName_, kMaxLayoutFileBytes, text);
        read != platform::FileRead::Missing) {
        QString error;
        // A file that is not read has had its warning already.
        if (read != platform::FileRead::Read) badFileReported_ = true;
        const bool loaded = read == platform::FileRead::Read && control.LoadFromText(QString::fromUtf8(text), &error);
        // The built-in arrangement stays; the file is left for the user to inspect.
        if (!loaded && !badFileReported_) {
            badFileReported_ = true;
            qWarning("Layout file \"%s\" not loaded (%s); the built-in layout is used", qPrintable(layoutFileName_),
                     qPrintable(error));
        }
        // A rejected file is never deleted by SaveLayoutIfChanged and is replaced only by a
        // successful save.
        layoutFileRejected_ = !loaded;
        if (loaded) HideNewGroupBorders(control);
    }
    // Before the switch is first read (construction) the check mark is still clear.
    const bool enable = AllowCustomization() && control.ItemCount() > 0;
    ActionLayoutCustomize->SetEnabled(enable);
    ActionLayoutReset->SetEnabled(enable);
}

void TFrameLayout::SaveLayoutIfChanged() {
    // Nothing is saved while customization is off or without a file name.
    if (!AllowCustomization() || layoutFileName_.isEmpty()) return;
    const QString current = dxLayoutControlFrameLayout->SaveToText();
    // For example, after an item is moved and moved back, the digests match and no file is
    // written.
    if (Md5Hex(current) == Md5Hex(builtInLayout_)) {
        // Back to the built-in arrangement: an older file would bring the old one back at the next start.
        if (!layoutFileRejected_ && QFileInfo::exists(layoutFileName_) && !QFile::remove(layoutFileName_))
            qCWarning(lcFrameLayout) << "stale layout file" << layoutFileName_ << "could not be deleted";
        return;
    }
    // The write is atomic, so a failed save leaves the previous file whole; the error names the
    // path with native separators.
    if (QString errorText; !platform::SaveFileAtomically(layoutFileName_, current.toUtf8(), &errorText))
        throw platform::Exception(QStringLiteral("The layout could not be saved to \"%1\": %2")
                                      .arg(QDir::toNativeSeparators(layoutFileName_), errorText));
    // The file now holds a layout this frame wrote, so a later return to the built-in arrangement
    // may delete it.
    layoutFileRejected_ = false;
}

void TFrameLayout::RestoreUiProperties() {
    if (uiFileName_.isEmpty()) return;
    cxPropertiesStoreFrameLayout.RestoreFrom();
    // At 96 logical DPI the frame takes the main form's font; at any other setting it keeps its
    // own.
    if (PixelsPerInch() == 96)
        if (QWidget* mainForm = platform::MainForm()) setFont(mainForm->font());
}

void TFrameLayout::StoreUiProperties() {
    if (uiFileName_.isEmpty()) return;
    cxPropertiesStoreFrameLayout.StoreTo();
}

int TFrameLayout::PixelsPerInch() const {
    QWidget* owner = parentWidget();
    // The frame's own window when its parent is one, else the main form; with neither, the primary
    // screen; with no screen at all, 96.
    QWidget* form = owner && owner->isWindow() ? owner : platform::MainForm();
    QScreen* screen = form ? form->screen() : QGuiApplication::primaryScreen();
    return screen ? qRound(screen->logicalDotsPerInch()) : 96;
}

void TFrameLayout::ActionLayoutSaveExecute() {
    SaveLayoutIfChanged();
}

void TFrameLayout::ActionLayoutCustomizeExecute() {
    dxLayoutControlFrameLayout->SetCustomization(true);
    if (PixelsPerInch() == 96)
        if (auto* form = dxLayoutControlFrameLayout->CustomizeForm()) form->setFont(QApplication::font());
}

void TFrameLayout::ActionLayoutAllowCustomizationExecute() {
    const bool allow = ActionLayoutAllowCustomization->Checked();
    {
        TAppSettings settings;
        settings.SetLayoutAllowCustomization(allow);
    }
    for (platform::Action* action : {ActionLayoutOpen, ActionLayoutSave, ActionLayoutSaveAs, ActionLayoutCustomize,
                                     ActionLayoutReset, ActionFontChoose})
        action->SetEnabled(allow);
}

void TFrameLayout::ActionLayoutResetExecute() {
    platform::LayoutControl& control = *dxLayoutControlFrameLayout;
    // With undo history, Reset only undoes every step of it within one update and leaves the file
    // alone; a second Reset then goes back to the built-in layout.
    if (control.UndoCount() > 0) {
        control.BeginUpdate();
        while (control.Undo()) {
        }
        control.ClearUndoHistory();
        control.EndUpdate();
        return;
    }
    // Without history the stored file is removed and the built-in text reloaded; a failed reload
    // is only logged, and the control keeps what it showed.
    if (!layoutFileName_.isEmpty()) QFile::remove(layoutFileName_);
    layoutFileRejected_ = false;
    control.BeginUpdate();
    QString error;
    if (!control.LoadFromText(builtInLayout_, &error))
        qCDebug(lcFrameLayout) << "built-in layout not reloaded:" << error;
    if (PixelsPerInch() == 96) setFont(QApplication::font());
    control.EndUpdate();
    HideNewGroupBorders(control);
}

void TFrameLayout::SetFrameFontSize(int pointSize) {
    QFont f = font();
    f.setPointSize(pointSize);
    // As in every font action here, the change sits between the control's BeginUpdate and
    // EndUpdate.
    dxLayoutControlFrameLayout->BeginUpdate();
    setFont(f);
    dxLayoutControlFrameLayout->EndUpdate();
}

void TFrameLayout::ActionZoomInExecute() {
    SetFrameFontSize(font().pointSize() + 1);
}

void TFrameLayout::ActionZoomOutExecute() {
    // Zoom Out stops at 1 point: from 2 points one step gives 1, and the next step does nothing.
    if (font().pointSize() > 1) SetFrameFontSize(font().pointSize() - 1);
}

void TFrameLayout::ActionZoomResetExecute() {
    // Zoom 100% acts only at 96 logical DPI, where it takes the application font.
    if (PixelsPerInch() != 96) return;
    dxLayoutControlFrameLayout->BeginUpdate();
    setFont(QApplication::font());
    dxLayoutControlFrameLayout->EndUpdate();
}

void TFrameLayout::ActionFontChooseExecute() {
    const auto chosen = platform::ShowFontDialog(font(), this);
    // A cancelled dialog changes nothing.
    if (!chosen) return;
    dxLayoutControlFrameLayout->BeginUpdate();
    setFont(*chosen);
    dxLayoutControlFrameLayout->EndUpdate();
}

void TFrameLayout::ActionFileCloseExecute() {
    QWidget* owner = parentWidget();
    // Embedded in another widget, the frame closes nothing; a dialog is accepted, and any other
    // window is closed.
    if (!owner || !owner->isWindow()) return;
    if (auto* dialog = qobject_cast<QDialog*>(owner))
        dialog->accept();
    else
        owner->close();
}

void TFrameLayout::dxLayoutControlFrameLayoutCustomization() {
    platform::LayoutControl& control = *dxLayoutControlFrameLayout;
    // Asks only when customization has just ended and left undo steps; starting a session, or
    // ending one without changes, asks nothing.
    if (control.Customization() || control.UndoCount() == 0) return;
    const platform::DialogButton answer = platform::MessageDlg(
        QStringLiteral("Would you like to save the new layout?"), platform::DialogType::Information,
        platform::DialogButton::Yes | platform::DialogButton::No);
    if (answer != platform::DialogButton::Yes) return;
    ActionLayoutSave->Execute();
    // Borders are hidden again after saving, as after each load.
    HideNewGroupBorders(control);
}

}  // namespace kestrelon
