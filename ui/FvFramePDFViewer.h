// The PDF viewer frame: the viewer component below its four tool bars, used to preview attachments.
#pragma once

#include <QActionGroup>
#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

#include "platform/widgets/PdfViewer.h"

class QAction;
class QMenu;
class QPrinter;
class QToolBar;
class QToolButton;

namespace kestrelon {

// Shows the print dialog for the printer; true when confirmed.
using PdfPrintDialog = std::function<bool(QPrinter& printer)>;

class TFramePDFViewer : public QWidget {
    Q_OBJECT

public:
    // An empty viewer.
    explicit TFramePDFViewer(QWidget* owner = nullptr);
    // Loads the file; a file that cannot be loaded throws platform::Exception out of the constructor.
    TFramePDFViewer(QWidget* owner, const QString& fileName);

    // With more than one page, the navigation pane opens on its thumbnails.
    void ShowThumbnailsIfMultiPage();
    // The print command asks this dialog (the system's print dialog unless replaced).
    void SetPrintDialog(PdfPrintDialog dialog) { printDialog_ = std::move(dialog); }
    // Writes a form filled in the viewer back to the document's file; false when nothing had changed.
    // Throws platform::Exception when the file cannot be written.
    bool SaveChanges();
    // Whether the document's edited fields may be dropped: with changes it asks "Save the changes to <file
    // name>?"; Save writes them (false when that fails, after saying why), Discard drops them, Cancel keeps
    // the document as it is (false). True at once without changes.
    bool CloseQuery();

    QWidget* dxBarManager1;
    QToolBar* BarFile;
    QToolBar* BarTools;
    QToolBar* BarNavigation;
    QToolBar* BarZoom;
    platform::PdfViewer* dxPDFViewer1;

    QAction* ActionOpenDocument;
    QAction* ActionCloseDocument;
    QAction* ActionPrint;
    QAction* ActionSelectTool;
    QAction* ActionHandTool;
    QAction* ActionSelectAll;
    QMenu* MenuNavigation;
    QAction* ActionFirstPage;
    QAction* ActionPrevPage;
    QAction* ActionNextPage;
    QAction* ActionLastPage;
    QAction* ActionPrevView;
    QAction* ActionNextView;
    QMenu* MenuRotateView;
    QAction* ActionRotateClockwise;
    QAction* ActionRotateCounterclockwise;
    QAction* ActionZoomOut;
    QAction* ActionZoomIn;
    QMenu* MenuZoom;
    // One per level of platform::PdfViewer::ZoomLevels, in order.
    QList<QAction*> ActionsZoomLevel;
    QAction* ActionActualSize;
    QAction* ActionZoomToPageLevel;
    QAction* ActionFitWidth;

private:
    void BuildForm();
    QToolBar* AddBar(const QString& caption, const QString& name);
    QAction* AddAction(const QString& caption, const QString& name, const QIcon& icon, std::function<void()> handler);
    QToolButton* AddMenuButton(QToolBar* bar, QMenu* menu, const QString& caption, const QString& name);
    void UpdateActions();
    void OpenDocumentExecute();
    void CloseDocumentExecute();
    void PrintExecute();

    PdfPrintDialog printDialog_;
    QActionGroup* toolGroup_;
    QActionGroup* zoomGroup_;
};

}  // namespace kestrelon
