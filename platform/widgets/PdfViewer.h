// The PDF viewer component: pages of a document shown one below the other, with zoom, rotation of the view,
// a select and a hand tool, page navigation with a history of views, and a navigation pane of thumbnails.
// Qt PDF renders the pages; everything it lacks as a widget (rotation, the tools, selection) is built here on
// page rendering.
#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPointer>
#include <QWidget>
#include <map>
#include <vector>

class QListWidget;
class QPrinter;
class QToolButton;

namespace kestrelon::platform {

enum class PdfZoomMode { Custom, PageLevel, FitWidth };
enum class PdfTool { Select, Hand };

class PdfViewer;

// The scrolled view of the pages; the viewer owns it and keeps its state.
class PdfPageView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit PdfPageView(PdfViewer& viewer);

    // The rectangle of the page in the laid-out content (before scrolling), in pixels.
    QRect PageRect(int page) const;
    // The page whose rectangle holds the content point, or -1.
    int PageAt(QPoint contentPoint) const;
    QSize ContentSize() const;
    void Relayout();
    void ScrollToPage(int page);
    QPoint ScrollOffset() const;
    void ClearCache() { cache_.clear(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // A point of the content in the unrotated page's own points (1/72 inch).
    QPointF ToPagePoint(int page, QPoint contentPoint) const;
    QImage PageImage(int page, QSize size);

    PdfViewer& viewer_;
    std::vector<QRect> pageRects_;
    QHash<int, QImage> cache_;
    QPoint dragStart_;
    QPoint scrollAtDragStart_;
    int selectPage_ = -1;
    bool dragging_ = false;
};

class PdfViewer : public QWidget {
    Q_OBJECT

public:
    static constexpr int MinZoom = 10;
    static constexpr int MaxZoom = 500;
    // The per-cent levels that zoom in and out step through.
    static const QList<int>& ZoomLevels();

    explicit PdfViewer(QWidget* parent = nullptr);
    ~PdfViewer() override;

    // Throws platform::Exception naming the file and the reason when it cannot be opened as a PDF; the viewer
    // is then empty.
    void LoadFromFile(const QString& fileName);
    void Close();
    bool IsDocumentLoaded() const { return document_->status() == QPdfDocument::Status::Ready; }
    QString FileName() const { return fileName_; }
    QPdfDocument* Document() const { return document_; }
    int PageCount() const;

    // Zero-based; -1 without a document.
    int CurrentPageIndex() const { return currentPage_; }
    void GoToPage(int page);
    void GoToFirstPage() { GoToPage(0); }
    void GoToPrevPage() { GoToPage(currentPage_ - 1); }
    void GoToNextPage() { GoToPage(currentPage_ + 1); }
    void GoToLastPage() { GoToPage(PageCount() - 1); }
    // The history of the pages navigated to.
    bool CanGoToPrevView() const { return viewIndex_ > 0; }
    bool CanGoToNextView() const { return viewIndex_ + 1 < static_cast<int>(views_.size()); }
    void GoToPrevView();
    void GoToNextView();

    // 0, 90, 180 or 270 degrees clockwise.
    int RotationAngle() const { return rotation_; }
    void RotateClockwise();
    void RotateCounterclockwise();

    // Per cent of the page's actual size; in the fit modes it follows the view's size.
    int ZoomFactor() const;
    PdfZoomMode ZoomMode() const { return zoomMode_; }
    void SetZoomFactor(int percent);
    void SetZoomMode(PdfZoomMode mode);
    void ZoomIn();
    void ZoomOut();

    PdfTool Tool() const { return tool_; }
    void SetTool(PdfTool tool);
    void SelectAll();
    void ClearSelection();
    QString SelectedText() const;
    bool HasSelection() const { return !selections_.empty(); }
    // The selection on the page, in the page's own points.
    QList<QPdfSelection> SelectionsOfPage(int page) const;

    // Every page on the printer's pages, each scaled to fit and centred; the view's rotation applies.
    void PrintTo(QPrinter& printer);

    // The navigation pane: a strip with the thumbnails button, and the thumbnails panel when open.
    bool NavigationPaneVisible() const;
    void SetNavigationPaneVisible(bool visible);
    bool ThumbnailsOpen() const;
    void SetThumbnailsOpen(bool open);
    QListWidget* Thumbnails() const { return thumbnails_; }
    PdfPageView* PageView() const { return view_; }

    // Pixels per point at the current zoom.
    qreal Scale() const;

signals:
    // Anything the commands' enabled or checked state depends on changed.
    void StateChanged();

private:
    friend class PdfPageView;

    void Navigate(int page, bool record);
    void SetCurrentPageFromScroll();
    void SetSelection(int page, const QPdfSelection& selection);
    void RebuildThumbnails();
    void Refresh();
    qreal FitScale(PdfZoomMode mode) const;

    QPdfDocument* document_;
    QString fileName_;
    PdfPageView* view_;
    QWidget* navigationPane_;
    QToolButton* thumbnailsButton_;
    QListWidget* thumbnails_;
    int currentPage_ = -1;
    std::vector<int> views_;
    int viewIndex_ = -1;
    int rotation_ = 0;
    qreal zoom_ = 1.0;  // custom zoom, 1 = actual size
    PdfZoomMode zoomMode_ = PdfZoomMode::Custom;
    PdfTool tool_ = PdfTool::Select;
    std::map<int, QPdfSelection> selections_;  // by page
    bool scrollingToPage_ = false;
};

}  // namespace kestrelon::platform
