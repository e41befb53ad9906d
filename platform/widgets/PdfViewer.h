// The PDF viewer component: pages of a document shown one below the other, with zoom, rotation of the view,
// a select and a hand tool, page navigation with a history of views, a navigation pane of thumbnails and
// editable form fields. Poppler renders the pages, gives their text for selection and holds the form.
//
// Memory stays bounded whatever the page size and zoom: only the tiles in sight are rendered (a cache of a
// fixed size keeps recent ones), thumbnails are rendered when their row is shown, and a page larger than
// the view can lay out at the zoom is drawn as a notice instead.
//
// Tiles, thumbnails and printed pages are rendered off the main thread (PdfRenderer): what is rendered is
// shown, the rest follows as it arrives, and a page whose rendering takes too long is drawn as a notice that
// says so.
#pragma once

#include <QAbstractListModel>
#include <QAbstractScrollArea>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QSet>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QListView;
class QPrinter;
class QToolButton;

namespace Poppler {
class Document;
class FormField;
}  // namespace Poppler

namespace kestrelon::platform {

enum class PdfZoomMode { Custom, PageLevel, FitWidth };
enum class PdfTool { Select, Hand };

// Selected text of one page, with the boxes of its characters in the page's own points.
struct PdfTextSelection {
    QString Text;
    QList<QRectF> Bounds;
};

class PdfViewer;
class PdfRenderer;

// The thumbnails of the navigation pane; a row is rendered when the list shows it, and shows a blank page
// until its picture arrives.
class PdfThumbnailModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit PdfThumbnailModel(PdfViewer& viewer);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void Reset();
    // The row's page could not be drawn: its thumbnail says so.
    void PageCouldNotBeDrawn(int page);

private:
    QPixmap Placeholder(int page, bool failed) const;
    void Arrived(int page, const QImage& image);

    PdfViewer& viewer_;
    mutable QCache<int, QPixmap> pixmaps_;
    mutable QHash<int, quint64> pending_;  // render ids by page
};

// The scrolled view of the pages; the viewer owns it and keeps its state.
class PdfPageView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit PdfPageView(PdfViewer& viewer);
    ~PdfPageView() override;

    // The rectangle of the page in the laid-out content (before scrolling), in pixels.
    QRect PageRect(int page) const;
    // Empty when the page is shown; otherwise why it is not (too large at this zoom, or too costly to draw).
    QString PageNotice(int page) const;
    // The page whose rectangle holds the content point, or -1.
    int PageAt(QPoint contentPoint) const;
    QSize ContentSize() const;
    void Relayout();
    void ScrollToPage(int page);
    QPoint ScrollOffset() const;
    // Drops rendered tiles, the renders still to come and the editors, e.g. after the document changed.
    void Reset();
    // Tiles asked for whose rendering has not arrived yet.
    int PendingTiles() const { return static_cast<int>(pending_.size()); }
    // The editors of the form fields on the pages in sight, in the form's tab order.
    QList<QWidget*> FieldEditors() const;
    // Bytes of page images held at the moment.
    qint64 CachedImageBytes() const;
    // The renderer gave a page up: it is drawn as a notice, without editors.
    void PageCouldNotBeDrawn();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct TileKey {
        int Page;
        int Column;
        int Row;
        bool operator==(const TileKey&) const = default;
        friend size_t qHash(const TileKey& key, size_t seed = 0) {
            return qHashMulti(seed, key.Page, key.Column, key.Row);
        }
    };
    struct PageEditors {
        std::vector<std::unique_ptr<Poppler::FormField>> Fields;
        std::vector<std::pair<Poppler::FormField*, QWidget*>> Editors;
    };

    // From the page's own points to content pixels.
    QTransform PageToContent(int page) const;
    // A point of the content in the unrotated page's own points (1/72 inch).
    QPointF ToPagePoint(int page, QPoint contentPoint) const;
    QList<int> VisiblePages() const;
    void PaintPage(QPainter& painter, int page, QRect visible);
    // The tile if it is rendered; otherwise asks for it and gives null.
    const QImage* Tile(int page, int column, int row);
    void CancelTiles(const std::function<bool(const TileKey&)>& which);
    // Renders the page's tiles again after its form changed.
    void RedrawPage(int page);
    void SyncEditors();
    void PlaceEditors();
    void CreateEditors(int page, PageEditors& editors);
    QWidget* CreateEditor(int page, Poppler::FormField& field);
    void RefreshEditors();

    PdfViewer& viewer_;
    std::vector<QRect> pageRects_;
    std::vector<QString> notices_;
    QCache<TileKey, QImage> tiles_;
    QHash<TileKey, quint64> pending_;  // render ids of the tiles asked for
    // Tiles of a page whose form changed: shown until their new rendering arrives.
    QSet<TileKey> stale_;
    std::map<int, PageEditors> editors_;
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
    bool IsDocumentLoaded() const { return document_ != nullptr; }
    QString FileName() const { return fileName_; }
    Poppler::Document* Document() const { return document_.get(); }
    int PageCount() const { return static_cast<int>(pageSizes_.size()); }
    // The page's size in its own points, as it is rendered without a view rotation.
    QSizeF PagePointSize(int page) const;

    // Form fields on the pages take typed text, clicks and choices while this is on.
    bool FormFieldsEditable() const { return formFieldsEditable_; }
    void SetFormFieldsEditable(bool editable);
    // A form field changed since the document was loaded or saved.
    bool IsModified() const { return modified_; }
    // Writes the document with its filled form to the file (through a temporary file and a rename).
    // Throws platform::Exception naming the file when it cannot be written.
    void SaveToFile(const QString& fileName);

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
    const PdfTextSelection* SelectionOfPage(int page) const;
    // The text between two points of the page (its own points), in reading order.
    PdfTextSelection TextBetween(int page, QPointF start, QPointF end) const;

    // Every page on the printer's pages, each scaled to fit and centred; the view's rotation applies. The
    // pages are rendered on the renderer's worker while events go on; a page that cannot be drawn, or that of
    // a document closed meanwhile, is left blank.
    void PrintTo(QPrinter& printer);

    // The navigation pane: a strip with the thumbnails button, and the thumbnails panel when open.
    bool NavigationPaneVisible() const;
    void SetNavigationPaneVisible(bool visible);
    bool ThumbnailsOpen() const;
    void SetThumbnailsOpen(bool open);
    QListView* Thumbnails() const { return thumbnails_; }
    PdfPageView* PageView() const { return view_; }

    // Pixels per point at the current zoom.
    qreal Scale() const;

    // Renders of the view or the thumbnails are still to come.
    bool IsRendering() const;

signals:
    // Anything the commands' enabled or checked state depends on changed.
    void StateChanged();

private:
    friend class PdfPageView;
    friend class PdfThumbnailModel;

    void Navigate(int page, bool record);
    void SetCurrentPageFromScroll();
    void SetSelection(int page, const PdfTextSelection& selection);
    void Refresh();
    qreal FitScale(PdfZoomMode mode) const;
    void MarkModified();
    QImage RenderForPrinting(int page, qreal scale);
    // The characters of the page in reading order, each with what follows it (a blank, a line break or
    // nothing); kept for the page last asked.
    struct PageChar {
        QChar Char;
        QRectF Box;
        QString After;
    };
    const std::vector<PageChar>& PageChars(int page) const;
    static PdfTextSelection TextOf(const std::vector<PageChar>& chars, size_t first, size_t last);

    std::unique_ptr<Poppler::Document> document_;
    // Renders from its own copy of the document; null without a document.
    std::unique_ptr<PdfRenderer> renderer_;
    std::vector<QSizeF> pageSizes_;
    QString fileName_;
    PdfPageView* view_;
    QWidget* navigationPane_;
    QToolButton* thumbnailsButton_;
    QListView* thumbnails_;
    PdfThumbnailModel* thumbnailModel_;
    int currentPage_ = -1;
    std::vector<int> views_;
    int viewIndex_ = -1;
    int rotation_ = 0;
    qreal zoom_ = 1.0;  // custom zoom, 1 = actual size
    PdfZoomMode zoomMode_ = PdfZoomMode::Custom;
    PdfTool tool_ = PdfTool::Select;
    std::map<int, PdfTextSelection> selections_;  // by page
    bool scrollingToPage_ = false;
    bool formFieldsEditable_ = false;
    bool modified_ = false;
    mutable int charsPage_ = -1;
    mutable std::vector<PageChar> chars_;
};

}  // namespace kestrelon::platform
