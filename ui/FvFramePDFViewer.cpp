/*
 * Shows a PDF in a platform PdfViewer under a strip of toolbars whose actions open, close, print,
 * switch tools, navigate, rotate and zoom. BuildForm creates the viewer and the bars, and each
 * action's handler either calls the viewer directly or one of the Execute methods. UpdateActions
 * runs at construction and on every StateChanged from the viewer, enabling and checking actions
 * from the page count, current page, tool and zoom. Opening another document or closing the
 * current one goes through CloseQuery, which offers to save a modified document. Printing goes
 * through the dialog function held in printDialog_.
 */
#include "ui/FvFramePDFViewer.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/core/DialogService.h"
#include "platform/core/Exception.h"
#include "platform/widgets/FileDialogs.h"

namespace kestrelon {

using platform::PdfTool;
using platform::PdfViewer;
using platform::PdfZoomMode;

// printDialog_ defaults to a modal Qt print dialog parented to the frame, true only when accepted.
// BuildForm must run before UpdateActions, which dereferences the viewer and the actions BuildForm
// creates.
TFramePDFViewer::TFramePDFViewer(QWidget* owner)
    : QWidget(owner), printDialog_([this](QPrinter& printer) {
          QPrintDialog dialog(&printer, this);
          return dialog.exec() == QDialog::Accepted;
      }) {
    setObjectName(QStringLiteral("FramePDFViewer"));
    BuildForm();
    UpdateActions();
}

// Delegates to the first constructor, so the viewer and bars exist before the file is loaded.
TFramePDFViewer::TFramePDFViewer(QWidget* owner, const QString& fileName) : TFramePDFViewer(owner) {
    dxPDFViewer1->LoadFromFile(fileName);
    ShowThumbnailsIfMultiPage();
}

// False, with nothing written, when the document is unmodified; otherwise it saves over the file
// it was loaded from. An exception from saving propagates, and CloseQuery catches the
// platform::Exception kind.
bool TFramePDFViewer::SaveChanges() {
    if (!dxPDFViewer1->IsModified()) return false;
    dxPDFViewer1->SaveToFile(dxPDFViewer1->FileName());
    return true;
}

// True means the caller may drop the document. Unmodified: true without asking. Discard: true.
// Save: true once saved, but false after showing the error if saving throws, so the document stays
// open. Cancel, or any other answer the dialog returns, is false.
bool TFramePDFViewer::CloseQuery() {
    if (!dxPDFViewer1->IsModified()) return true;
    using platform::DialogButton;
    const DialogButton answer = platform::MessageDlg(
        QStringLiteral("Save the changes to %1?").arg(QFileInfo(dxPDFViewer1->FileName()).fileName()),
        platform::DialogType::Confirmation, DialogButton::Save | DialogButton::Discard | DialogButton::Cancel,
        DialogButton::Save);
    if (answer == DialogButton::Discard) return true;
    if (answer != DialogButton::Save) return false;
    try {
        SaveChanges();
        return true;
    } catch (const platform::Exception& error) {
        platform::MessageDlg(error.Message(), platform::DialogType::Error, platform::DialogButton::OK);
        return false;
    }
}

// A single-page or empty document leaves the navigation pane as it was. Updates are suspended
// around both changes so the pane and its thumbnails appear in one repaint.
void TFramePDFViewer::ShowThumbnailsIfMultiPage() {
    if (dxPDFViewer1->PageCount() <= 1) return;
    setUpdatesEnabled(false);
    dxPDFViewer1->SetNavigationPaneVisible(true);
    dxPDFViewer1->SetThumbnailsOpen(true);
    setUpdatesEnabled(true);
}

// Bars go into dxBarManager1's horizontal layout in call order, so the order of AddBar calls is
// their order on screen; the layout must already exist when this is called.
QToolBar* TFramePDFViewer::AddBar(const QString& caption, const QString& name) {
    auto* bar = new QToolBar(caption, dxBarManager1);
    bar->setObjectName(name);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    dxBarManager1->layout()->addWidget(bar);
    return bar;
}

// The action is owned by the frame but placed nowhere; callers add it to a bar, a menu or a group.
// The triggered signal's checked argument is ignored by the lambda.
QAction* TFramePDFViewer::AddAction(const QString& caption, const QString& name, const QIcon& icon,
                                    std::function<void()> handler) {
    auto* action = new QAction(icon, caption, this);
    action->setObjectName(name);
    action->setToolTip(caption);
    connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    return action;
}

// InstantPopup makes a click open the menu at once, as the button has no action of its own.
QToolButton* TFramePDFViewer::AddMenuButton(QToolBar* bar, QMenu* menu, const QString& caption, const QString& name) {
    auto* button = new QToolButton(bar);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(caption);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(button);
    return button;
}

// The viewer is created first so the handlers below can capture its pointer, and the bar strip's
// layout is created before the first AddBar adds to it.
void TFramePDFViewer::BuildForm() {
    QStyle* s = style();
    dxPDFViewer1 = new PdfViewer(this);
    dxPDFViewer1->setObjectName(QStringLiteral("dxPDFViewer1"));
    dxPDFViewer1->SetFormFieldsEditable(true);
    // The handlers capture this raw pointer; the viewer and the actions are both children of the
    // frame.
    PdfViewer* viewer = dxPDFViewer1;

    dxBarManager1 = new QWidget(this);
    dxBarManager1->setObjectName(QStringLiteral("dxBarManager1"));
    QFont barFont = dxBarManager1->font();
    barFont.setFamily(QStringLiteral("Segoe UI"));
    dxBarManager1->setFont(barFont);
    auto* bars = new QHBoxLayout(dxBarManager1);
    bars->setContentsMargins(2, 2, 2, 2);
    bars->setSpacing(4);

    BarFile = AddBar(QStringLiteral("File"), QStringLiteral("dxBarManager1BarFile"));
    ActionOpenDocument = AddAction(QStringLiteral("Open"), QStringLiteral("ActionOpenDocument"),
                                   s->standardIcon(QStyle::SP_DialogOpenButton), [this] { OpenDocumentExecute(); });
    ActionCloseDocument = AddAction(QStringLiteral("Close"), QStringLiteral("ActionCloseDocument"),
                                    s->standardIcon(QStyle::SP_DialogCloseButton), [this] { CloseDocumentExecute(); });
    ActionPrint =
        AddAction(QStringLiteral("Print"), QStringLiteral("ActionPrint"), QIcon(), [this] { PrintExecute(); });
    BarFile->addActions({ActionOpenDocument, ActionCloseDocument, ActionPrint});

    BarTools = AddBar(QStringLiteral("Tools"), QStringLiteral("dxBarManager1BarTools"));
    ActionSelectTool = AddAction(QStringLiteral("Select Tool"), QStringLiteral("ActionSelectTool"), QIcon(),
                                 [viewer] { viewer->SetTool(PdfTool::Select); });
    ActionHandTool = AddAction(QStringLiteral("Hand Tool"), QStringLiteral("ActionHandTool"), QIcon(),
                               [viewer] { viewer->SetTool(PdfTool::Hand); });
    ActionSelectAll = AddAction(QStringLiteral("Select All"), QStringLiteral("ActionSelectAll"), QIcon(),
                                [viewer] { viewer->SelectAll(); });
    // Select and Hand exclude each other as checkable actions; Select All stays a plain action.
    toolGroup_ = new QActionGroup(this);
    for (QAction* action : {ActionSelectTool, ActionHandTool}) {
        action->setCheckable(true);
        toolGroup_->addAction(action);
    }
    BarTools->addActions({ActionSelectTool, ActionHandTool, ActionSelectAll});

    BarNavigation = AddBar(QStringLiteral("Navigation"), QStringLiteral("dxBarManager1BarNavigation"));
    MenuNavigation = new QMenu(QStringLiteral("Navigation"), this);
    MenuNavigation->setObjectName(QStringLiteral("MenuNavigation"));
    ActionFirstPage = AddAction(QStringLiteral("First Page"), QStringLiteral("ActionFirstPage"),
                                s->standardIcon(QStyle::SP_MediaSkipBackward), [viewer] { viewer->GoToFirstPage(); });
    ActionPrevPage = AddAction(QStringLiteral("Previous Page"), QStringLiteral("ActionPrevPage"),
                               s->standardIcon(QStyle::SP_ArrowUp), [viewer] { viewer->GoToPrevPage(); });
    ActionNextPage = AddAction(QStringLiteral("Next Page"), QStringLiteral("ActionNextPage"),
                               s->standardIcon(QStyle::SP_ArrowDown), [viewer] { viewer->GoToNextPage(); });
    ActionLastPage = AddAction(QStringLiteral("Last Page"), QStringLiteral("ActionLastPage"),
                               s->standardIcon(QStyle::SP_MediaSkipForward), [viewer] { viewer->GoToLastPage(); });
    ActionPrevView = AddAction(QStringLiteral("Previous View"), QStringLiteral("ActionPrevView"),
                               s->standardIcon(QStyle::SP_ArrowBack), [viewer] { viewer->GoToPrevView(); });
    ActionNextView = AddAction(QStringLiteral("Next View"), QStringLiteral("ActionNextView"),
                               s->standardIcon(QStyle::SP_ArrowForward), [viewer] { viewer->GoToNextView(); });
    MenuNavigation->addActions(
        {ActionFirstPage, ActionPrevPage, ActionNextPage, ActionLastPage, ActionPrevView, ActionNextView});
    AddMenuButton(BarNavigation, MenuNavigation, QStringLiteral("Navigation"), QStringLiteral("ButtonNavigation"));
    MenuRotateView = new QMenu(QStringLiteral("Rotate View"), this);
    MenuRotateView->setObjectName(QStringLiteral("MenuRotateView"));
    ActionRotateClockwise = AddAction(QStringLiteral("Rotate Clockwise"), QStringLiteral("ActionRotateClockwise"),
                                      QIcon(), [viewer] { viewer->RotateClockwise(); });
    ActionRotateCounterclockwise =
        AddAction(QStringLiteral("Rotate Counterclockwise"), QStringLiteral("ActionRotateCounterclockwise"), QIcon(),
                  [viewer] { viewer->RotateCounterclockwise(); });
    MenuRotateView->addActions({ActionRotateClockwise, ActionRotateCounterclockwise});
    AddMenuButton(BarNavigation, MenuRotateView, QStringLiteral("Rotate View"), QStringLiteral("ButtonRotateView"));

    BarZoom = AddBar(QStringLiteral("Zoom"), QStringLiteral("dxBarManager1BarZoom"));
    ActionZoomOut = AddAction(QStringLiteral("Zoom Out"), QStringLiteral("ActionZoomOut"), QIcon(),
                              [viewer] { viewer->ZoomOut(); });
    ActionZoomIn =
        AddAction(QStringLiteral("Zoom In"), QStringLiteral("ActionZoomIn"), QIcon(), [viewer] { viewer->ZoomIn(); });
    BarZoom->addActions({ActionZoomOut, ActionZoomIn});
    MenuZoom = new QMenu(QStringLiteral("Zoom"), this);
    MenuZoom->setObjectName(QStringLiteral("MenuZoom"));
    zoomGroup_ = new QActionGroup(this);
    // A custom factor between the levels leaves none checked.
    zoomGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    // One checkable action per level, e.g. level 150 gives the caption "150%", the name
    // "ActionZoom150" and a handler setting the factor to 150.
    for (int level : PdfViewer::ZoomLevels()) {
        QAction* action = AddAction(QStringLiteral("%1%").arg(level), QStringLiteral("ActionZoom%1").arg(level),
                                    QIcon(), [viewer, level] { viewer->SetZoomFactor(level); });
        ActionsZoomLevel.append(action);
    }
    // Actual Size and the levels only set a factor; whether a level shows checked is decided by
    // UpdateActions from the viewer's mode and factor.
    ActionActualSize = AddAction(QStringLiteral("Actual Size"), QStringLiteral("ActionActualSize"), QIcon(),
                                 [viewer] { viewer->SetZoomFactor(100); });
    ActionZoomToPageLevel = AddAction(QStringLiteral("Zoom to Page Level"), QStringLiteral("ActionZoomToPageLevel"),
                                      QIcon(), [viewer] { viewer->SetZoomMode(PdfZoomMode::PageLevel); });
    ActionFitWidth = AddAction(QStringLiteral("Fit Width"), QStringLiteral("ActionFitWidth"), QIcon(),
                               [viewer] { viewer->SetZoomMode(PdfZoomMode::FitWidth); });
    QList<QAction*> checkable = ActionsZoomLevel;
    checkable << ActionZoomToPageLevel << ActionFitWidth;
    for (QAction* action : checkable) {
        action->setCheckable(true);
        zoomGroup_->addAction(action);
    }
    MenuZoom->addActions(ActionsZoomLevel);
    MenuZoom->addSeparator();
    MenuZoom->addActions({ActionActualSize, ActionZoomToPageLevel, ActionFitWidth});
    AddMenuButton(BarZoom, MenuZoom, QStringLiteral("Zoom"), QStringLiteral("ButtonZoom"));
    // The stretch after the bars keeps them packed at the left.
    bars->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(dxBarManager1);
    // Stretch factor 1 gives the viewer all the height the bar strip does not take.
    layout->addWidget(dxPDFViewer1, 1);

    // Each viewer state change recomputes every action's state, so no handler has to update
    // actions itself.
    connect(dxPDFViewer1, &PdfViewer::StateChanged, this, &TFramePDFViewer::UpdateActions);
}

void TFramePDFViewer::UpdateActions() {
    const PdfViewer& viewer = *dxPDFViewer1;
    // A document counts as loaded when it has at least one page. Example with 3 pages: on page 0,
    // First and Previous are off and Next and Last on; on page 2, 2 + 1 < 3 fails, so Next and
    // Last are off.
    const bool loaded = viewer.PageCount() > 0;
    const int page = viewer.CurrentPageIndex();
    ActionCloseDocument->setEnabled(loaded);
    ActionPrint->setEnabled(loaded);
    ActionSelectAll->setEnabled(loaded);
    ActionFirstPage->setEnabled(loaded && page > 0);
    ActionPrevPage->setEnabled(loaded && page > 0);
    ActionNextPage->setEnabled(loaded && page + 1 < viewer.PageCount());
    ActionLastPage->setEnabled(loaded && page + 1 < viewer.PageCount());
    ActionPrevView->setEnabled(viewer.CanGoToPrevView());
    ActionNextView->setEnabled(viewer.CanGoToNextView());
    ActionRotateClockwise->setEnabled(loaded);
    ActionRotateCounterclockwise->setEnabled(loaded);
    // The checks mirror the viewer's tool, so a tool changed other than through these actions
    // still shows correctly.
    ActionSelectTool->setChecked(viewer.Tool() == PdfTool::Select);
    ActionHandTool->setChecked(viewer.Tool() == PdfTool::Hand);
    ActionZoomIn->setEnabled(loaded && viewer.ZoomFactor() < PdfViewer::MaxZoom);
    ActionZoomOut->setEnabled(loaded && viewer.ZoomFactor() > PdfViewer::MinZoom);
    // ActionsZoomLevel was filled in ZoomLevels() order by BuildForm, so index i pairs each action
    // with its level; a level is checked only in Custom mode at exactly that factor, which can
    // leave none checked.
    for (int i = 0; i < ActionsZoomLevel.size(); ++i) {
        ActionsZoomLevel[i]->setChecked(viewer.ZoomMode() == PdfZoomMode::Custom &&
                                        viewer.ZoomFactor() == PdfViewer::ZoomLevels()[i]);
    }
    ActionZoomToPageLevel->setChecked(viewer.ZoomMode() == PdfZoomMode::PageLevel);
    ActionFitWidth->setChecked(viewer.ZoomMode() == PdfZoomMode::FitWidth);
}

// The file is chosen before CloseQuery runs, so cancelling the choice never prompts to save; if
// CloseQuery refuses, the chosen file is not loaded. The dialog starts in the current file's
// folder, or with no folder when none is loaded.
void TFramePDFViewer::OpenDocumentExecute() {
    platform::FileDialogRequest request;
    request.Kind = platform::FileDialogKind::OpenFile;
    request.Caption = QStringLiteral("Open");
    request.InitialFolder =
        dxPDFViewer1->FileName().isEmpty() ? QString() : QFileInfo(dxPDFViewer1->FileName()).absolutePath();
    request.Filter = QStringLiteral("PDF Documents (*.pdf)|*.pdf");
    const std::optional<QString> chosen = platform::ShowFileDialog(request);
    if (!chosen || !CloseQuery()) return;
    dxPDFViewer1->LoadFromFile(*chosen);
    ShowThumbnailsIfMultiPage();
}

// The viewer is closed only when CloseQuery allows it, so unsaved changes are never dropped
// without the user's answer.
void TFramePDFViewer::CloseDocumentExecute() {
    if (CloseQuery()) dxPDFViewer1->Close();
}

// Repeats ActionPrint's enabled condition. A fresh printer each time means settings chosen in the
// dialog do not carry over to the next print; the document name is the file name without its
// folder, and a cancelled dialog prints nothing.
void TFramePDFViewer::PrintExecute() {
    if (dxPDFViewer1->PageCount() == 0) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QFileInfo(dxPDFViewer1->FileName()).fileName());
    if (!printDialog_(printer)) return;
    dxPDFViewer1->PrintTo(printer);
}

}  // namespace kestrelon
