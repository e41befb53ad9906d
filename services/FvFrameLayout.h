// The base frame of the screens the user may rearrange: one layout control whose arrangement is kept in
// <Name>_layout.ini, UI state in <Name>_ui.ini, zoom, font, customisation with a save prompt, and reset.
//
// A derived frame builds its groups and items into dxLayoutControlFrameLayout in its constructor, adds
// the properties it wants kept to cxPropertiesStoreFrameLayout, and then calls FinishConstruction(),
// which loads the layout (capturing the built-in arrangement first), restores the UI state, reads the
// customisation switch and runs AfterConstruction(); it is the last step of the derived constructor, and a
// frame whose construction did not get through it stores nothing when destroyed. A frame that overrides
// BeforeDestruction() calls RunBeforeDestruction() at the start of its own destructor; otherwise the base
// destructor runs the base one. A screen without a derived class uses the constructor that takes a build
// function.
#pragma once

#include <QFont>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "platform/core/Action.h"
#include "platform/core/PropertyStore.h"
#include "platform/widgets/FileDialogs.h"
#include "platform/widgets/ImageList.h"
#include "platform/widgets/LayoutControl.h"

namespace kestrelon {

// The layout open dialog and the properties of it that the frame keeps.
struct TLayoutOpenFileDialog : platform::OpenFileDialog {
    QString Name = QStringLiteral("dxOpenFileDialogLayout");
    QString DefaultExt;
    int FilterIndex = 1;
};

class TFrameLayout : public QWidget {
    Q_OBJECT

public:
    using BuildFunction = std::function<void(TFrameLayout& frame)>;

    // A complete frame: build puts the groups and items into the layout control.
    TFrameLayout(QWidget* owner, const QString& name, const BuildFunction& build);
    ~TFrameLayout() override;

    // Load the layout and restore the UI state.
    virtual void AfterConstruction();
    // Store the UI state and, when customisation is allowed, save the layout if changed.
    virtual void BeforeDestruction();
    // Runs BeforeDestruction once; later calls (and the base destructor) do nothing. A failure is reported
    // (warning and error alert) and goes no further.
    void RunBeforeDestruction();

    QString LayoutFolder() const { return layoutFolder_; }
    void SetLayoutFolder(const QString& folder);
    // Joined to the layout folder; empty gives no file. Setting it loads the layout.
    QString LayoutFileName() const { return layoutFileName_; }
    void SetLayoutFileName(const QString& fileName);
    // Joined to the layout folder and made the store's storage name; empty gives no file. Restores the UI state.
    QString UiFileName() const { return uiFileName_; }
    void SetUiFileName(const QString& fileName);

    void LoadLayout();
    void SaveLayoutIfChanged();
    void RestoreUiProperties();
    void StoreUiProperties();

    // The built-in arrangement as captured before any layout file was applied.
    QString BuiltInLayout() const { return builtInLayout_; }

    platform::LayoutControl* dxLayoutControlFrameLayout;
    platform::PropertyStore cxPropertiesStoreFrameLayout;
    TLayoutOpenFileDialog dxOpenFileDialogLayout;

    // A child of the frame, so that the main window's shortcut dispatch finds it among the page's lists.
    platform::ActionList ActionListFrameLayout{QStringLiteral("ActionListFrameLayout"), this};
    // The images the actions' indices refer to: the shared navigation image list.
    const platform::ImageList* ActionListFrameLayoutImages = nullptr;
    platform::Action* ActionLayoutOpen;
    platform::Action* ActionLayoutSave;
    platform::Action* ActionLayoutSaveAs;
    platform::Action* ActionLayoutCustomize;
    platform::Action* ActionLayoutAllowCustomization;
    platform::Action* ActionLayoutReset;
    platform::Action* ActionFontChoose;
    platform::Action* ActionZoomIn;
    platform::Action* ActionZoomOut;
    platform::Action* ActionZoomReset;
    platform::Action* ActionFilePrint;
    platform::Action* ActionFileClose;
    QMenu* PopupMenuFrameLayout;

protected:
    // Steps 1 to 3 of construction; the derived constructor builds its form, then calls FinishConstruction.
    TFrameLayout(QWidget* owner, const QString& name);
    void FinishConstruction();

    void ActionLayoutOpenExecute() {}
    void ActionLayoutSaveExecute();
    void ActionLayoutSaveAsExecute() {}
    void ActionLayoutCustomizeExecute();
    void ActionLayoutAllowCustomizationExecute();
    void ActionLayoutResetExecute();
    void ActionFontChooseExecute();
    void ActionZoomInExecute();
    void ActionZoomOutExecute();
    void ActionZoomResetExecute();
    void ActionFileCloseExecute();
    void dxLayoutControlFrameLayoutCustomization();

private:
    void CreateActions();
    void BuildPopupMenu();
    bool AllowCustomization() const { return ActionLayoutAllowCustomization->Checked(); }
    // The density of the owner form's screen, or of the main form's.
    int PixelsPerInch() const;
    void SetFrameFontSize(int pointSize);

    QString layoutFolder_;
    QString layoutFileName_;
    QString uiFileName_;
    QString builtInLayout_;
    bool builtInCaptured_ = false;
    bool destructionRun_ = false;
    // Set when FinishConstruction has completed: only a whole frame stores its state.
    bool constructed_ = false;
    bool badFileReported_ = false;
    // The layout file on disk could not be loaded: it is kept for the user rather than deleted as stale.
    bool layoutFileRejected_ = false;
};

}  // namespace kestrelon
