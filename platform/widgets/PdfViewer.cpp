/*
 * A PDF viewer widget in three parts that share the viewer's state: PdfThumbnailModel feeds page
 * thumbnails to a list, PdfPageView lays the pages out one under another, paints them from tiles
 * and hosts editors for form fields, and PdfViewer holds the Poppler document, the PdfRenderer,
 * page sizes, zoom, rotation, page history and the text selection. Each image comes from the
 * renderer later: a view asks for it, paints a placeholder, and repaints when the Done callback
 * has put the image in its cache. A form edit goes into document_ at once and into the renderer's
 * copy through EditField, after which the page's tiles are marked stale and drawn again. Zoom,
 * rotation and size changes go through Relayout, which recomputes the page rectangles and drops
 * every tile.
 */
#include "platform/widgets/PdfViewer.h"

#include <poppler/qt6/poppler-form.h>
#include <poppler/qt6/poppler-qt6.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QRadioButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "platform/core/Exception.h"
#include "platform/widgets/PdfRenderer.h"

Q_LOGGING_CATEGORY(lcPdf, "kestrelon.platform.pdf")

namespace kestrelon::platform {

namespace {

constexpr int kMargin = 8;   // around the pages
constexpr int kSpacing = 8;  // between pages
constexpr int kThumbnailSize = 96;
// The thumbnail cache inserts each pixmap at cost 1, so this is a count of pixmaps.
constexpr int kThumbnailsKept = 200;
// Printing renders pages at no more than this resolution, which keeps a page image to a few megabytes.
constexpr int kMaxPrintDpi = 200;
// Pages are rendered in square tiles of this side, only where they are in sight.
constexpr int kTileSide = 512;
// Rendered tiles kept for scrolling back, in kilobytes (the cache's cost unit).
constexpr int kTileCacheKb = 96 * 1024;
// A page side longer than this many pixels at the zoom is not laid out: the renderer's and the view's
// integer coordinates would not hold it.
constexpr qint64 kMaxPageSide = qint64{1} << 20;
// The laid-out content stays well inside the scroll bars' range.
constexpr qint64 kMaxContentHeight = qint64{1} << 30;
// A page that cannot be shown takes the place of a notice card of at most this side.
constexpr int kNoticeSide = 400;
// Shown in place of a page once the renderer reports it as failed.
const char* const kCouldNotDrawNotice =
    "The page could not be drawn: it takes too long to render, or its contents cannot be rendered.";

QSizeF Rotated(QSizeF size, int angle) {
    // A quarter turn swaps the sides: a 612 x 792 point page at 90 degrees is 792 x 612.
    return angle == 90 || angle == 270 ? size.transposed() : size;
}

// From the page's own points to the points of the rotated page (origin at its top left).
QTransform RotationTransform(QSizeF pointSize, int angle) {
    // QTransform applies the rotation first, then the translation. At 90 degrees (x, y) goes to (h
    // - y, x), so the page's top left (0, 0) on a 612 x 792 page lands at (792, 0), the rotated
    // page's top right. At 180 it goes to (w - x, h - y), at 270 to (y, w - x).
    const qreal w = pointSize.width();
    const qreal h = pointSize.height();
    switch (angle) {
        case 90:
            return QTransform().translate(h, 0).rotate(90);
        case 180:
            return QTransform().translate(w, h).rotate(180);
        case 270:
            return QTransform().translate(0, w).rotate(270);
        default:
            return {};
    }
}

// Registered once by the first viewer, for every viewer.
void PopplerMessage(const QString& message, const QVariant&) {
    qCDebug(lcPdf) << message;
}

// Form fields get a tint, so the operator sees what can be filled in.
void StyleEditor(QWidget* editor) {
    QPalette palette = editor->palette();
    // The same colour fills Base (line edits, lists) and Window (check and radio buttons), and the
    // texts are black, so they stay readable on the tint in any theme.
    const QColor tint(221, 230, 255);
    palette.setColor(QPalette::Base, tint);
    palette.setColor(QPalette::Window, tint);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::ButtonText, Qt::black);
    editor->setPalette(palette);
    editor->setAutoFillBackground(true);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// PdfThumbnailModel

PdfThumbnailModel::PdfThumbnailModel(PdfViewer& viewer) : QAbstractListModel(&viewer), viewer_(viewer) {
    // At most this many thumbnails are kept; the cache drops the least recently used.
    pixmaps_.setMaxCost(kThumbnailsKept);
}

int PdfThumbnailModel::rowCount(const QModelIndex& parent) const {
    // A flat list: one row per page, and no rows under a row.
    return parent.isValid() ? 0 : viewer_.PageCount();
}

QVariant PdfThumbnailModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= viewer_.PageCount()) return {};
    const int page = index.row();
    if (role == Qt::DisplayRole) return QString::number(page + 1);
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignHCenter);
    if (role != Qt::DecorationRole) return {};
    // A cached thumbnail is shown even when the renderer has gone.
    if (const QPixmap* cached = pixmaps_.object(page)) return *cached;
    PdfRenderer* renderer = viewer_.renderer_.get();
    // Without a renderer, or for a page that failed, a grey placeholder is shown and nothing is
    // rendered.
    if (renderer == nullptr || renderer->PageFailed(page)) return Placeholder(page, true);
    // data is asked many times while a thumbnail is on its way; pending_ keeps one render per
    // page.
    if (!pending_.contains(page)) {
        const QSizeF points = Rotated(viewer_.PagePointSize(page), viewer_.RotationAngle());
        // The longer side becomes 96 pixels: a 612 x 792 point page gets 96 / 792, about 0.121,
        // giving about 74 x 96 pixels. The 1.0 keeps the divisor above zero.
        const qreal scale = kThumbnailSize / std::max({points.width(), points.height(), 1.0});
        // Qt asks for the picture through a const function; its arrival changes the model.
        auto* model = const_cast<PdfThumbnailModel*>(this);
        // Reset cancels pending renders, so Arrived never runs for a model that has been reset.
        const auto arrived = [model, page](const QImage& image) { model->Arrived(page, image); };
        pending_.insert(page, renderer->Render(page, scale, viewer_.RotationAngle(), {}, arrived));
    }
    return Placeholder(page, false);
}

void PdfThumbnailModel::Arrived(int page, const QImage& rendered) {
    // The page is no longer pending, whatever came back.
    pending_.remove(page);
    // A page that could not be drawn is told by PageCouldNotBeDrawn.
    if (rendered.isNull()) return;
    // Converted to a format a QPainter can draw on before the edge is added.
    QImage image = rendered.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        // White pages on the list's white need an edge.
        QPainter painter(&image);
        painter.setPen(viewer_.palette().color(QPalette::Mid));
        // The rectangle is shrunk by one pixel so its right and bottom lines fall inside the
        // image.
        painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    }
    // The cache takes ownership of the pixmap.
    pixmaps_.insert(page, new QPixmap(QPixmap::fromImage(image)));
    const QModelIndex at = index(page);
    // The list asks for the picture again and gets the cached one.
    emit dataChanged(at, at, {Qt::DecorationRole});
}

// A blank page while the thumbnail is rendered; grey for a page that could not be drawn.
QPixmap PdfThumbnailModel::Placeholder(int page, bool failed) const {
    const QSizeF points = Rotated(viewer_.PagePointSize(page), viewer_.RotationAngle());
    // Scaled into the 96-pixel square with the page's proportions; at least 1 x 1, so the pixmap
    // is never empty.
    const QSize size = points.scaled(QSizeF(kThumbnailSize, kThumbnailSize), Qt::KeepAspectRatio).toSize();
    QPixmap pixmap(size.expandedTo(QSize(1, 1)));
    pixmap.fill(failed ? QColor(Qt::lightGray) : QColor(Qt::white));
    QPainter painter(&pixmap);
    painter.setPen(viewer_.palette().color(QPalette::Mid));
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return pixmap;
}

void PdfThumbnailModel::PageCouldNotBeDrawn(int page) {
    // With no cached pixmap, data now returns the grey placeholder through PageFailed.
    pixmaps_.remove(page);
    const QModelIndex at = index(page);
    emit dataChanged(at, at, {Qt::DecorationRole});
}

// Pending renders are cancelled under the old model, so none of their Dones arrive for rows that
// have changed.
void PdfThumbnailModel::Reset() {
    beginResetModel();
    if (PdfRenderer* renderer = viewer_.renderer_.get()) {
        for (const quint64 id : std::as_const(pending_)) renderer->Cancel(id);
    }
    pending_.clear();
    pixmaps_.clear();
    endResetModel();
}

// ---------------------------------------------------------------------------------------------------------------
// PdfPageView

PdfPageView::PdfPageView(PdfViewer& viewer) : QAbstractScrollArea(&viewer), viewer_(viewer) {
    setObjectName(QStringLiteral("PageView"));
    setFrameShape(QFrame::NoFrame);
    // The vertical scroll bar takes its width whether or not the pages overflow, so the viewport's
    // width does not depend on the content's height.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The view takes keyboard focus, so keyPressEvent receives Copy and Select All.
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Mid);
    viewport()->setAutoFillBackground(true);
    // Tile costs are in kilobytes, so the cache holds about 96 MB of tiles.
    tiles_.setMaxCost(kTileCacheKb);
}

PdfPageView::~PdfPageView() = default;

QRect PdfPageView::PageRect(int page) const {
    // Out of range gives a null rectangle, as does a page left out of the layout.
    if (page < 0 || page >= static_cast<int>(pageRects_.size())) return {};
    return pageRects_[static_cast<size_t>(page)];
}

QString PdfPageView::PageNotice(int page) const {
    if (page < 0 || page >= static_cast<int>(notices_.size())) return {};
    const QString& notice = notices_[static_cast<size_t>(page)];
    // A layout notice (too large to show) comes first; otherwise the failure notice appears once
    // the renderer has given up the page.
    if (notice.isEmpty() && viewer_.renderer_ && viewer_.renderer_->PageFailed(page))
        return QString::fromLatin1(kCouldNotDrawNotice);
    return notice;
}

// -1 for a point in a margin or a gap between pages.
int PdfPageView::PageAt(QPoint contentPoint) const {
    for (size_t i = 0; i < pageRects_.size(); ++i) {
        if (pageRects_[i].contains(contentPoint)) return static_cast<int>(i);
    }
    return -1;
}

// The height runs to the last laid-out page plus a margin, and the width is the widest page plus a
// margin on each side; with no pages the height is 0.
QSize PdfPageView::ContentSize() const {
    int width = 0;
    int height = kMargin;
    for (const QRect& rect : pageRects_) {
        if (rect.isEmpty()) continue;
        width = std::max(width, rect.width());
        height = rect.bottom() + 1 + kMargin;
    }
    return {width + 2 * kMargin, pageRects_.empty() ? 0 : height};
}

QPoint PdfPageView::ScrollOffset() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

// The editors are the viewport's only direct children (CreateEditor parents them there), so
// deleting all of them removes every field editor.
void PdfPageView::Reset() {
    CancelTiles([](const TileKey&) { return true; });
    tiles_.clear();
    stale_.clear();
    editors_.clear();
    for (QWidget* editor : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete editor;
}

qint64 PdfPageView::CachedImageBytes() const {
    // Costs are rounded down to kilobytes with a minimum of 1, so this is approximate.
    return qint64{tiles_.totalCost()} * 1024;
}

// Two passes: the first finds each page's size and notice while summing the height in 64 bits, the
// second places the pages.
void PdfPageView::Relayout() {
    pageRects_.clear();
    notices_.clear();
    CancelTiles([](const TileKey&) { return true; });
    tiles_.clear();
    stale_.clear();
    const int pages = viewer_.PageCount();
    const qreal scale = viewer_.Scale();
    std::vector<QSize> sizes;
    int widest = 0;
    qint64 y = kMargin;
    for (int page = 0; page < pages; ++page) {
        const QSizeF points = Rotated(viewer_.PagePointSize(page), viewer_.rotation_);
        // Rounded in 64 bits, so no size overflows before it is checked: a 612 x 792 point page at
        // 96 dpi and 100% (scale 1.333) is 816 x 1056 pixels.
        const qint64 w = std::max<qint64>(1, std::llround(points.width() * scale));
        const qint64 h = std::max<qint64>(1, std::llround(points.height() * scale));
        // Clamped so the cast to int cannot overflow, even for a page that gets a notice.
        QSize size(static_cast<int>(std::min(w, kMaxPageSide)), static_cast<int>(std::min(h, kMaxPageSide)));
        QString notice;
        // A page whose side passes 2^20 pixels (1048576), or that would push the content past 2^30
        // pixels, gets a notice card instead; for example a page 100000 points tall at scale 13.3
        // would be about 1.33 million pixels.
        if (w > kMaxPageSide || h > kMaxPageSide || y + h > kMaxContentHeight) {
            notice = QStringLiteral("This page cannot be shown at %1%: it would be %2 x %3 pixels. Zoom out to see it.")
                         .arg(viewer_.ZoomFactor())
                         .arg(w)
                         .arg(h);
            // The card keeps the page's shape within 400 pixels, and is at least 120 x 120.
            size = points.scaled(QSizeF(kNoticeSide, kNoticeSide), Qt::KeepAspectRatio).toSize().expandedTo({120, 120});
        }
        // A page that still does not fit under the content limit gets an empty size and is left
        // out of the layout.
        if (y + size.height() > kMaxContentHeight) size = {};
        sizes.push_back(size);
        notices_.push_back(notice);
        widest = std::max(widest, size.width());
        // Only laid-out pages take height and a gap.
        if (!size.isEmpty()) y += size.height() + kSpacing;
    }
    // The content is at least as wide as the viewport, so narrow pages are centred in a wide
    // window.
    const int contentWidth = std::max(widest + 2 * kMargin, viewport()->width());
    int top = kMargin;
    for (size_t page = 0; page < sizes.size(); ++page) {
        const QSize size = sizes[page];
        if (size.isEmpty()) {
            pageRects_.emplace_back();
            continue;
        }
        // A notice stays at the left, where the view is when it comes to the page.
        const int left = notices_[page].isEmpty() ? (contentWidth - size.width()) / 2 : kMargin;
        pageRects_.emplace_back(QPoint(left, top), size);
        top += size.height() + kSpacing;
    }
    const QSize content = ContentSize();
    // The ranges are the content less the viewport, never negative.
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, content.height() - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
    // The editors follow the new rectangles.
    SyncEditors();
    viewport()->update();
}

void PdfPageView::ScrollToPage(int page) {
    const QRect rect = PageRect(page);
    // A null rectangle is an out-of-range page, or one left out of the layout.
    if (rect.isNull()) return;
    // The page's top is put a margin below the view's top; the scroll bar clamps the value to its
    // range.
    verticalScrollBar()->setValue(rect.top() - kMargin);
}

// Page points, then rotated points, then pixels at the zoom, then moved to the page's place in the
// content: QTransform products apply from left to right.
QTransform PdfPageView::PageToContent(int page) const {
    const QRect rect = PageRect(page);
    return RotationTransform(viewer_.PagePointSize(page), viewer_.rotation_) *
           QTransform::fromScale(viewer_.Scale(), viewer_.Scale()) * QTransform::fromTranslate(rect.x(), rect.y());
}

QList<int> PdfPageView::VisiblePages() const {
    // The part of the content in sight, in content coordinates.
    const QRect visible(ScrollOffset(), viewport()->size());
    QList<int> pages;
    for (size_t i = 0; i < pageRects_.size(); ++i) {
        if (pageRects_[i].intersects(visible)) pages.append(static_cast<int>(i));
    }
    return pages;
}

const QImage* PdfPageView::Tile(int page, int column, int row) {
    const TileKey key{page, column, row};
    const QImage* cached = tiles_.object(key);
    // A fresh tile, one already on its way, or no renderer: nothing is asked. Otherwise a render
    // is queued, and the stale or missing tile is painted meanwhile.
    if ((cached != nullptr && !stale_.contains(key)) || pending_.contains(key) || !viewer_.renderer_) return cached;
    // Clipped to the page's pixel size, so edge tiles are smaller: on an 816 x 1056 page, column 1
    // and row 2 cover x 512 to 816 and y 1024 to 1056, a 304 x 32 tile.
    const QRect region =
        QRect(column * kTileSide, row * kTileSide, kTileSide, kTileSide) & QRect(QPoint(0, 0), PageRect(page).size());
    const auto arrived = [this, key](const QImage& image) {
        pending_.remove(key);
        stale_.remove(key);
        // A page that could not be drawn is told by PageCouldNotBeDrawn.
        if (image.isNull()) return;
        // The cost in kilobytes is at least 1: a 512 x 512 ARGB32 tile is 1 MiB, a cost of 1024.
        const int cost = static_cast<int>(std::max<qint64>(1, image.sizeInBytes() / 1024));
        // A stale tile is replaced by the fresh one under the same key.
        tiles_.insert(key, new QImage(image), cost);
        const QRect rect = PageRect(key.Page);
        // Only the tile's area on the viewport is repainted.
        viewport()->update(
            QRect(rect.topLeft() + QPoint(key.Column * kTileSide, key.Row * kTileSide), QSize(kTileSide, kTileSide))
                .translated(-ScrollOffset()));
    };
    // The render uses the zoom and rotation as they are now; Relayout cancels every tile when
    // either changes.
    pending_.insert(key, viewer_.renderer_->Render(page, viewer_.Scale(), viewer_.rotation_, region, arrived));
    return cached;
}

// Cancelling in the renderer means that tile's Done never runs.
void PdfPageView::CancelTiles(const std::function<bool(const TileKey&)>& which) {
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (!which(it.key())) {
            ++it;
            continue;
        }
        if (viewer_.renderer_) viewer_.renderer_->Cancel(it.value());
        it = pending_.erase(it);
    }
}

// The old tiles stay in the cache and are painted until their fresh renders arrive, so the page
// does not flash white; marking them stale makes Tile ask again.
void PdfPageView::RedrawPage(int page) {
    CancelTiles([page](const TileKey& key) { return key.Page == page; });
    for (const TileKey& key : tiles_.keys()) {
        if (key.Page == page) stale_.insert(key);
    }
    viewport()->update();
}

// A failed page now has a notice, so SyncEditors removes its editors and the repaint shows the
// notice.
void PdfPageView::PageCouldNotBeDrawn() {
    SyncEditors();
    viewport()->update();
}

void PdfPageView::PaintPage(QPainter& painter, int page, QRect visible) {
    const QRect rect = pageRects_[static_cast<size_t>(page)];
    const QPoint offset = visible.topLeft();
    const QRect target = rect.translated(-offset);
    // A shadow two pixels down and right of the page.
    painter.fillRect(target.translated(2, 2), palette().color(QPalette::Shadow));
    const QString notice = PageNotice(page);
    if (!notice.isEmpty()) {
        painter.fillRect(target, palette().color(QPalette::Window));
        painter.setPen(palette().color(QPalette::WindowText));
        // In the part in sight, which for a page laid out at its size may be a small part of it.
        painter.drawText((target & viewport()->rect()).adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                         notice);
        return;
    }
    // The part in sight in page pixels, and the tiles that cover it.
    const QRect local = (rect & visible).translated(-rect.topLeft());
    for (int row = local.top() / kTileSide; row <= local.bottom() / kTileSide; ++row) {
        for (int column = local.left() / kTileSide; column <= local.right() / kTileSide; ++column) {
            const QPoint at = target.topLeft() + QPoint(column * kTileSide, row * kTileSide);
            if (const QImage* tile = Tile(page, column, row)) {
                painter.drawImage(at, *tile);
            } else {
                // A tile not yet rendered is painted white, clipped to the page.
                painter.fillRect(QRect(at, QSize(kTileSide, kTileSide)) & target, Qt::white);
            }
        }
    }
    // The selection is painted over the tiles; its boxes are in page points, mapped through
    // PageToContent and the scroll offset.
    const PdfTextSelection* selection = viewer_.SelectionOfPage(page);
    if (selection == nullptr) return;
    const QTransform toView = PageToContent(page) * QTransform::fromTranslate(-offset.x(), -offset.y());
    QColor highlight = palette().color(QPalette::Highlight);
    // An alpha of 90 out of 255 lets the text show through the highlight.
    highlight.setAlpha(90);
    for (const QRectF& box : selection->Bounds) {
        QPainterPath path;
        path.addPolygon(toView.map(QPolygonF(box)));
        painter.fillPath(path, highlight);
    }
}

void PdfPageView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    // Before painting, pending tiles that no longer meet the view are cancelled.
    const QRect visible(ScrollOffset(), viewport()->size());
    // Tiles scrolled out of sight before they arrived are no longer wanted.
    CancelTiles([this, visible](const TileKey& key) {
        const QRect tile(PageRect(key.Page).topLeft() + QPoint(key.Column * kTileSide, key.Row * kTileSide),
                         QSize(kTileSide, kTileSide));
        return !tile.intersects(visible);
    });
    for (int page : VisiblePages()) PaintPage(painter, page, visible);
}

void PdfPageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The current page is read before Relayout, whose scroll bar changes can scroll and move
    // currentPage_.
    const int current = viewer_.currentPage_;
    Relayout();
    // In the fit modes the scale has changed with the size, so the view goes back to the current
    // page's top; scrollingToPage_ keeps scrollContentsBy from choosing another page meanwhile.
    if (viewer_.zoomMode_ != PdfZoomMode::Custom && current >= 0) {
        viewer_.scrollingToPage_ = true;
        ScrollToPage(current);
        viewer_.scrollingToPage_ = false;
    }
    // In the fit modes the zoom factor follows the size.
    if (viewer_.zoomMode_ != PdfZoomMode::Custom) emit viewer_.StateChanged();
}

QPointF PdfPageView::ToPagePoint(int page, QPoint contentPoint) const {
    // Maps a content point back to page points for the text selection.
    return PageToContent(page).inverted().map(QPointF(contentPoint));
}

void PdfPageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    dragging_ = true;
    dragStart_ = event->position().toPoint();
    scrollAtDragStart_ = ScrollOffset();
    // With the hand tool a drag scrolls and selects nothing.
    if (viewer_.tool_ == PdfTool::Hand) {
        viewport()->setCursor(Qt::ClosedHandCursor);
        return;
    }
    // Found from the press point in content coordinates; a page with a notice gives no selection.
    selectPage_ = PageAt(dragStart_ + scrollAtDragStart_);
    if (!PageNotice(selectPage_).isEmpty()) selectPage_ = -1;
    viewer_.ClearSelection();
}

void PdfPageView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return QAbstractScrollArea::mouseMoveEvent(event);
    const QPoint position = event->position().toPoint();
    if (viewer_.tool_ == PdfTool::Hand) {
        const QPoint moved = position - dragStart_;
        // The view moves opposite to the mouse, relative to where the drag began.
        horizontalScrollBar()->setValue(scrollAtDragStart_.x() - moved.x());
        verticalScrollBar()->setValue(scrollAtDragStart_.y() - moved.y());
        return;
    }
    if (selectPage_ < 0) return;
    // The start uses the scroll at the press, and the end the scroll now, so a drag across a wheel
    // scroll keeps its starting point.
    const QPointF start = ToPagePoint(selectPage_, dragStart_ + scrollAtDragStart_);
    const QPointF end = ToPagePoint(selectPage_, position + ScrollOffset());
    // The selection stays on the page where the press began.
    viewer_.SetSelection(selectPage_, viewer_.TextBetween(selectPage_, start, end));
}

void PdfPageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
    // The release point is applied as a last move before the drag ends.
    mouseMoveEvent(event);
    dragging_ = false;
    selectPage_ = -1;
    viewport()->setCursor(viewer_.tool_ == PdfTool::Hand ? Qt::OpenHandCursor : Qt::IBeamCursor);
}

void PdfPageView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        if (viewer_.HasSelection()) QGuiApplication::clipboard()->setText(viewer_.SelectedText());
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        viewer_.SelectAll();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void PdfPageView::scrollContentsBy(int, int) {
    SyncEditors();
    viewport()->update();
    // While Navigate scrolls, the page it chose stays current rather than the one the probe would
    // find.
    if (!viewer_.scrollingToPage_) viewer_.SetCurrentPageFromScroll();
}

// Editors exist for the fields of the pages in sight; a page that leaves the view takes its editors along.
void PdfPageView::SyncEditors() {
    // Editors are made only for pages in sight that have no notice, and only when the form is
    // editable and a document is open.
    QList<int> pages;
    if (viewer_.formFieldsEditable_ && viewer_.document_) {
        for (int page : VisiblePages()) {
            if (PageNotice(page).isEmpty()) pages.append(page);
        }
    }
    for (auto it = editors_.begin(); it != editors_.end();) {
        if (pages.contains(it->first)) {
            ++it;
            continue;
        }
        // The page's editor widgets are deleted, and erasing the entry releases its fields.
        for (const auto& [field, editor] : it->second.Editors) delete editor;
        it = editors_.erase(it);
    }
    bool created = false;
    for (int page : pages) {
        if (editors_.contains(page)) continue;
        CreateEditors(page, editors_[page]);
        created = true;
    }
    PlaceEditors();
    // The tab order is rebuilt only when editors were created.
    if (!created) return;
    // The form's tab order: pages in order, fields in the order the page lists them.
    const QList<QWidget*> chain = FieldEditors();
    for (qsizetype i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

QList<QWidget*> PdfPageView::FieldEditors() const {
    QList<QWidget*> chain;
    for (const auto& [page, editors] : editors_) {
        for (const auto& [field, editor] : editors.Editors) chain.append(editor);
    }
    return chain;
}

// The page's fields are kept in editors.Fields, so the FormField objects live as long as the
// editors that refer to them.
void PdfPageView::CreateEditors(int page, PageEditors& editors) {
    std::unique_ptr<Poppler::Page> popplerPage = viewer_.document_->page(page);
    if (!popplerPage) return;
    editors.Fields = popplerPage->formFields();
    for (const std::unique_ptr<Poppler::FormField>& field : editors.Fields) {
        // Read-only, hidden and rectless fields get no editor.
        if (field->isReadOnly() || !field->isVisible() || !field->rect().isValid()) continue;
        if (QWidget* editor = CreateEditor(page, *field)) {
            editor->setObjectName(field->fullyQualifiedName());
            editor->setToolTip(field->uiName());
            StyleEditor(editor);
            editor->show();
            // Each editor is paired with its field, which PlaceEditors and RefreshEditors use.
            editors.Editors.emplace_back(field.get(), editor);
        }
    }
}

QWidget* PdfPageView::CreateEditor(int page, Poppler::FormField& field) {
    // A change goes into the document at once, and into the renderer's copy, so the page is drawn anew.
    const auto changed = [this, page, id = field.id(),
                          type = static_cast<int>(field.type())](PdfRenderer::FieldEdit edit) {
        // The renderer's copy has its own field objects, so the change goes as a function it
        // replays on the field of that page, id and type.
        if (viewer_.renderer_) viewer_.renderer_->EditField(page, id, type, std::move(edit));
        RedrawPage(page);
        viewer_.MarkModified();
    };
    switch (field.type()) {
        case Poppler::FormField::FormText: {
            auto& text = static_cast<Poppler::FormFieldText&>(field);
            if (text.textType() == Poppler::FormFieldText::Multiline) {
                auto* editor = new QPlainTextEdit(text.text(), viewport());
                editor->setFrameShape(QFrame::NoFrame);
                // The editor is the receiver, so the connection ends with the editor.
                connect(editor, &QPlainTextEdit::textChanged, editor, [&text, editor, changed] {
                    const QString value = editor->toPlainText();
                    // document_'s field takes the value first, and the same value then goes to the
                    // renderer's copy.
                    text.setText(value);
                    changed([value](Poppler::FormField& f) { static_cast<Poppler::FormFieldText&>(f).setText(value); });
                });
                return editor;
            }
            auto* editor = new QLineEdit(text.text(), viewport());
            editor->setFrame(false);
            editor->setAlignment(text.textAlignment() | Qt::AlignVCenter);
            if (text.isPassword()) editor->setEchoMode(QLineEdit::Password);
            // A maximum length of 0 or less sets no limit.
            if (text.maximumLength() > 0) editor->setMaxLength(text.maximumLength());
            // textEdited fires only for the user's typing, not when the text is set from the form.
            connect(editor, &QLineEdit::textEdited, editor, [&text, changed](const QString& value) {
                text.setText(value);
                changed([value](Poppler::FormField& f) { static_cast<Poppler::FormFieldText&>(f).setText(value); });
            });
            return editor;
        }
        case Poppler::FormField::FormButton: {
            auto& button = static_cast<Poppler::FormFieldButton&>(field);
            QAbstractButton* editor = nullptr;
            if (button.buttonType() == Poppler::FormFieldButton::CheckBox) {
                editor = new QCheckBox(viewport());
            } else if (button.buttonType() == Poppler::FormFieldButton::Radio) {
                editor = new QRadioButton(viewport());
                // Poppler keeps the group; the buttons only show its state.
                editor->setAutoExclusive(false);
            } else {
                return nullptr;
            }
            editor->setChecked(button.state());
            connect(editor, &QAbstractButton::clicked, editor, [this, &button, editor, changed](bool checked) {
                // A radio click always sets the button on: clicking a checked one (which turns it
                // off in Qt) still keeps it on in the form, and RefreshEditors checks it again.
                const bool state = button.buttonType() == Poppler::FormFieldButton::Radio ? true : checked;
                button.setState(state);
                changed([state](Poppler::FormField& f) { static_cast<Poppler::FormFieldButton&>(f).setState(state); });
                // Other buttons of the group, also on other pages in sight, show the form's new
                // state.
                RefreshEditors();
                editor->setFocus();
            });
            return editor;
        }
        case Poppler::FormField::FormChoice: {
            auto& choice = static_cast<Poppler::FormFieldChoice&>(field);
            const QStringList choices = choice.choices();
            const QList<int> current = choice.currentChoices();
            if (choice.choiceType() == Poppler::FormFieldChoice::ComboBox) {
                auto* editor = new QComboBox(viewport());
                editor->addItems(choices);
                // The first picked entry is shown, or none (-1) when nothing is picked.
                editor->setCurrentIndex(current.isEmpty() ? -1 : current.first());
                if (choice.isEditable()) {
                    editor->setEditable(true);
                    // Typed text is shown over the list's entries.
                    if (!choice.editChoice().isEmpty()) editor->setEditText(choice.editChoice());
                    connect(editor->lineEdit(), &QLineEdit::textEdited, editor, [&choice, changed](const QString& v) {
                        choice.setEditChoice(v);
                        changed(
                            [v](Poppler::FormField& f) { static_cast<Poppler::FormFieldChoice&>(f).setEditChoice(v); });
                    });
                }
                // activated fires only for the user's choice.
                connect(editor, &QComboBox::activated, editor, [&choice, changed](int index) {
                    choice.setCurrentChoices({index});
                    changed([index](Poppler::FormField& f) {
                        static_cast<Poppler::FormFieldChoice&>(f).setCurrentChoices({index});
                    });
                });
                return editor;
            }
            auto* editor = new QListWidget(viewport());
            editor->addItems(choices);
            // A list follows the field's multi-select setting.
            editor->setSelectionMode(choice.multiSelect() ? QAbstractItemView::MultiSelection
                                                          : QAbstractItemView::SingleSelection);
            // An index with no row is skipped.
            for (int row : current) {
                if (QListWidgetItem* item = editor->item(row)) item->setSelected(true);
            }
            // Connected after the initial selection is set, so it is not reported as an edit.
            connect(editor, &QListWidget::itemSelectionChanged, editor, [&choice, editor, changed] {
                QList<int> rows;
                for (const QModelIndex& index : editor->selectionModel()->selectedRows()) rows.append(index.row());
                // Sorted, so the form gets the same indices in ascending order however they were
                // clicked.
                std::sort(rows.begin(), rows.end());
                choice.setCurrentChoices(rows);
                changed([rows](Poppler::FormField& f) {
                    static_cast<Poppler::FormFieldChoice&>(f).setCurrentChoices(rows);
                });
            });
            return editor;
        }
        default:
            return nullptr;
    }
}

// Buttons of one group may sit on several pages: every shown button takes its state from the form again.
void PdfPageView::RefreshEditors() {
    for (auto& [page, editors] : editors_) {
        for (auto& [field, editor] : editors.Editors) {
            if (field->type() != Poppler::FormField::FormButton) continue;
            auto* button = static_cast<QAbstractButton*>(editor);
            // The button's signals are blocked while its state is taken from the form.
            const QSignalBlocker blocker(button);
            button->setChecked(static_cast<Poppler::FormFieldButton*>(field)->state());
        }
    }
}

void PdfPageView::PlaceEditors() {
    const QPoint offset = ScrollOffset();
    for (auto& [page, editors] : editors_) {
        const QSizeF size = viewer_.PagePointSize(page);
        const QTransform toView = PageToContent(page) * QTransform::fromTranslate(-offset.x(), -offset.y());
        for (auto& [field, editor] : editors.Editors) {
            // The field's rectangle is a fraction of the unrotated page, so it is scaled by the
            // page's point size: x 0.1 on a 612-point wide page is 61.2 points.
            const QRectF normal = field->rect();
            const QRectF points(normal.x() * size.width(), normal.y() * size.height(), normal.width() * size.width(),
                                normal.height() * size.height());
            // toAlignedRect rounds outward to whole pixels.
            const QRect rect = toView.mapRect(points).toAlignedRect();
            editor->setGeometry(rect);
            QFont font = editor->font();
            qreal fontPoints = 0;
            if (field->type() == Poppler::FormField::FormText)
                fontPoints = static_cast<Poppler::FormFieldText*>(field)->getFontSize();
            // A text field's font size is scaled by the zoom; without one (size 0) the text takes
            // 60% of the editor's smaller side, 12 pixels for a 20-pixel tall editor. Either is
            // clamped to 6 to 200 pixels.
            const int pixels = fontPoints > 0 ? qRound(fontPoints * viewer_.Scale())
                                              : qRound(std::min(rect.width(), rect.height()) * 0.6);
            font.setPixelSize(std::clamp(pixels, 6, 200));
            editor->setFont(font);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// PdfViewer

const QList<int>& PdfViewer::ZoomLevels() {
    // The steps ZoomIn and ZoomOut move between.
    static const QList<int> levels{10, 25, 50, 75, 100, 125, 150, 200, 400, 500};
    return levels;
}

PdfViewer::PdfViewer(QWidget* parent) : QWidget(parent) {
    // Once: renderers on their workers report through it.
    static std::once_flag messages;
    // Runs once per process, however many viewers there are.
    std::call_once(messages, [] { Poppler::setDebugErrorFunction(PopplerMessage, QVariant()); });
    navigationPane_ = new QWidget(this);
    navigationPane_->setObjectName(QStringLiteral("NavigationPane"));
    thumbnailsButton_ = new QToolButton(navigationPane_);
    thumbnailsButton_->setObjectName(QStringLiteral("NavigationPaneThumbnails"));
    thumbnailsButton_->setText(QStringLiteral("Thumbnails"));
    thumbnailsButton_->setToolTip(QStringLiteral("Thumbnails"));
    thumbnailsButton_->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    thumbnailsButton_->setCheckable(true);
    thumbnailsButton_->setAutoRaise(true);
    auto* strip = new QVBoxLayout(navigationPane_);
    strip->setContentsMargins(2, 2, 2, 2);
    strip->addWidget(thumbnailsButton_);
    strip->addStretch();

    // The thumbnail list is hidden until opened.
    thumbnailModel_ = new PdfThumbnailModel(*this);
    thumbnails_ = new QListView(this);
    thumbnails_->setObjectName(QStringLiteral("Thumbnails"));
    thumbnails_->setViewMode(QListView::IconMode);
    thumbnails_->setFlow(QListView::TopToBottom);
    thumbnails_->setWrapping(false);
    thumbnails_->setMovement(QListView::Static);
    // Rows of one size: the list asks only the rows it shows for their pictures.
    thumbnails_->setUniformItemSizes(true);
    // One cell per thumbnail, with room for the page number under it.
    thumbnails_->setGridSize(QSize(kThumbnailSize + 12, kThumbnailSize + 28));
    thumbnails_->setIconSize(QSize(kThumbnailSize, kThumbnailSize));
    thumbnails_->setSpacing(6);
    thumbnails_->setFixedWidth(kThumbnailSize + 48);
    thumbnails_->setModel(thumbnailModel_);
    thumbnails_->setVisible(false);

    view_ = new PdfPageView(*this);
    view_->viewport()->setCursor(Qt::IBeamCursor);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(navigationPane_);
    layout->addWidget(thumbnails_);
    layout->addWidget(view_, 1);

    connect(thumbnailsButton_, &QToolButton::toggled, this, &PdfViewer::SetThumbnailsOpen);
    connect(thumbnails_, &QListView::clicked, this, [this](const QModelIndex& index) { GoToPage(index.row()); });
}

// Runs before the members go, while document_ still holds the fields the editors point to.
PdfViewer::~PdfViewer() {
    // The editors refer to the document's fields.
    view_->Reset();
}

QSizeF PdfViewer::PagePointSize(int page) const {
    // Out of range gives an empty size.
    if (page < 0 || page >= PageCount()) return {};
    return pageSizes_[static_cast<size_t>(page)];
}

void PdfViewer::LoadFromFile(const QString& fileName) {
    // Closed first, so a load that fails leaves an empty viewer.
    Close();
    // Each check throws, so the steps after it run only when it passes.
    const auto fail = [&fileName](const QString& reason) {
        throw Exception(QStringLiteral("Cannot open the PDF file \"%1\": %2.").arg(fileName, reason));
    };
    const QFileInfo info(fileName);
    if (!info.isFile() || !info.isReadable()) fail(QStringLiteral("the file does not exist or cannot be read"));
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(fileName);
    if (!document) fail(QStringLiteral("the file is not a valid PDF document"));
    if (document->isLocked()) fail(QStringLiteral("the document is protected by a password"));
    if (document->numPages() < 1) fail(QStringLiteral("the document has no pages"));
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    // The renderer's own copy, which takes the form's edits for its render processes; this one stays free for
    // the text, the form and saving.
    std::unique_ptr<Poppler::Document> copy = Poppler::Document::load(fileName);
    // A copy that does not load leaves the renderer without one; every page then fails.
    if (copy) {
        copy->setRenderHint(Poppler::Document::Antialiasing);
        copy->setRenderHint(Poppler::Document::TextAntialiasing);
    }
    std::vector<QSizeF> sizes;
    sizes.reserve(static_cast<size_t>(document->numPages()));
    for (int page = 0; page < document->numPages(); ++page) {
        const std::unique_ptr<Poppler::Page> p = document->page(page);
        const QSizeF size = p ? p->pageSizeF() : QSizeF();
        // A page without a usable size counts as 1 x 1 point, so layout and fit divisions never
        // see zero.
        sizes.push_back(size.isValid() && !size.isEmpty() ? size : QSizeF(1, 1));
    }
    // The viewer takes the document only after every check has passed.
    document_ = std::move(document);
    renderer_ = std::make_unique<PdfRenderer>(std::move(copy), fileName);
    // A failed page is told to the page view and the thumbnails.
    connect(renderer_.get(), &PdfRenderer::PageCouldNotBeDrawn, this, [this](int page) {
        view_->PageCouldNotBeDrawn();
        thumbnailModel_->PageCouldNotBeDrawn(page);
    });
    pageSizes_ = std::move(sizes);
    fileName_ = fileName;
    thumbnailModel_->Reset();
    Refresh();
    // The history starts at page 0.
    Navigate(0, true);
}

void PdfViewer::Close() {
    // The view goes first, as its editors refer to document_'s fields, and its pending tiles are
    // cancelled while the renderer still exists.
    view_->Reset();
    document_.reset();
    pageSizes_.clear();
    fileName_.clear();
    currentPage_ = -1;
    views_.clear();
    viewIndex_ = -1;
    selections_.clear();
    charsPage_ = -1;
    chars_.clear();
    modified_ = false;
    // Also reset before the renderer goes, so its pending thumbnails are cancelled there.
    thumbnailModel_->Reset();
    // Returns at once: the render process is ended, wherever its render is.
    renderer_.reset();
    Refresh();
}

void PdfViewer::SetFormFieldsEditable(bool editable) {
    formFieldsEditable_ = editable;
    // Relayout runs SyncEditors, which creates or removes the editors.
    view_->Relayout();
}

void PdfViewer::MarkModified() {
    modified_ = true;
    emit StateChanged();
}

void PdfViewer::SaveToFile(const QString& fileName) {
    if (!document_) return;
    const auto fail = [&fileName](const QString& reason) {
        throw Exception(QStringLiteral("Cannot save the PDF file \"%1\": %2.").arg(fileName, reason));
    };
    // QSaveFile writes to a temporary file and replaces the named file only at commit, so a
    // failure leaves the old file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) fail(file.errorString());
    std::unique_ptr<Poppler::PDFConverter> converter = document_->pdfConverter();
    converter->setOutputDevice(&file);
    // The form's edits are written with the document.
    converter->setPDFOptions(Poppler::PDFConverter::WithChanges);
    if (!converter->convert()) {
        // The temporary file is dropped before fail throws.
        file.cancelWriting();
        fail(QStringLiteral("the document could not be written"));
    }
    if (!file.flush() || !file.commit()) fail(file.errorString());
    // The document counts as saved only after the commit has succeeded.
    modified_ = false;
    emit StateChanged();
}

bool PdfViewer::IsRendering() const {
    return renderer_ && renderer_->IsRendering();
}

void PdfViewer::Refresh() {
    view_->Relayout();
    emit StateChanged();
}

void PdfViewer::GoToPage(int page) {
    Navigate(page, true);
}

void PdfViewer::Navigate(int page, bool record) {
    if (page < 0 || page >= PageCount()) return;
    currentPage_ = page;
    // A new page is appended after the current entry, dropping any forward entries: [0, 3, 7] at
    // index 1, going to 5, gives [0, 3, 5] at index 2. The page already at the current entry is
    // not added again.
    if (record && (viewIndex_ < 0 || views_[static_cast<size_t>(viewIndex_)] != page)) {
        views_.resize(static_cast<size_t>(viewIndex_ + 1));
        views_.push_back(page);
        viewIndex_ = static_cast<int>(views_.size()) - 1;
    }
    // The page-level zoom fits the current page, so the layout changes with the page.
    if (zoomMode_ == PdfZoomMode::PageLevel) view_->Relayout();
    scrollingToPage_ = true;
    view_->ScrollToPage(page);
    scrollingToPage_ = false;
    thumbnails_->setCurrentIndex(thumbnailModel_->index(page));
    emit StateChanged();
}

void PdfViewer::GoToPrevView() {
    if (!CanGoToPrevView()) return;
    --viewIndex_;
    Navigate(views_[static_cast<size_t>(viewIndex_)], false);
}

void PdfViewer::GoToNextView() {
    if (!CanGoToNextView()) return;
    ++viewIndex_;
    Navigate(views_[static_cast<size_t>(viewIndex_)], false);
}

void PdfViewer::SetCurrentPageFromScroll() {
    const QPoint offset = view_->ScrollOffset();
    // The probe sits a quarter of the viewport below its top: scrolled to 1000 with an 800-pixel
    // viewport, it is at 1200. The first page whose bottom plus the gap reaches it becomes
    // current, and a page left out of the layout stops the search at itself.
    const int probe = offset.y() + view_->viewport()->height() / 4;
    for (int page = 0; page < PageCount(); ++page) {
        const QRect rect = view_->PageRect(page);
        if (rect.isEmpty() || probe <= rect.bottom() + kSpacing) {
            if (page != currentPage_) {
                currentPage_ = page;
                thumbnails_->setCurrentIndex(thumbnailModel_->index(page));
                emit StateChanged();
            }
            return;
        }
    }
}

void PdfViewer::RotateClockwise() {
    // Stays within 0, 90, 180 and 270; counterclockwise adds 270, so 0 becomes 270.
    rotation_ = (rotation_ + 90) % 360;
    // The thumbnails change with the rotation; the current page is kept across the relayout,
    // without a history entry.
    thumbnailModel_->Reset();
    const int page = currentPage_;
    Refresh();
    Navigate(page, false);
}

void PdfViewer::RotateCounterclockwise() {
    rotation_ = (rotation_ + 270) % 360;
    thumbnailModel_->Reset();
    const int page = currentPage_;
    Refresh();
    Navigate(page, false);
}

qreal PdfViewer::FitScale(PdfZoomMode mode) const {
    const int page = std::max(0, currentPage_);
    // With no pages, 100% at the screen's resolution.
    if (PageCount() == 0) return logicalDpiX() / 72.0;
    const QSizeF points = Rotated(PagePointSize(page), rotation_);
    // The viewport less its margins, at least 1 pixel.
    const qreal width = std::max(1, view_->viewport()->width() - 2 * kMargin);
    const qreal height = std::max(1, view_->viewport()->height() - 2 * kMargin);
    if (mode == PdfZoomMode::FitWidth) {
        qreal widest = points.width();
        // The widest page in the current rotation, so every page fits: an 816-pixel viewport and
        // 612-point pages give 800 / 612, about 1.307.
        for (int i = 0; i < PageCount(); ++i) widest = std::max(widest, Rotated(PagePointSize(i), rotation_).width());
        return width / widest;
    }
    // The whole current page fits in both directions.
    return std::min(width / points.width(), height / points.height());
}

qreal PdfViewer::Scale() const {
    // Pixels per point at 100%: 1.333 at 96 dpi.
    const qreal actual = logicalDpiX() / 72.0;
    qreal scale = zoomMode_ == PdfZoomMode::Custom ? zoom_ * actual : FitScale(zoomMode_);
    // Kept between MinZoom and MaxZoom percent, in the fit modes too.
    return std::clamp(scale, actual * MinZoom / 100.0, actual * MaxZoom / 100.0);
}

int PdfViewer::ZoomFactor() const {
    // Back to a percentage: scale 1.307 at 96 dpi is 98%.
    return qRound(Scale() * 72.0 / logicalDpiX() * 100.0);
}

void PdfViewer::SetZoomFactor(int percent) {
    zoom_ = std::clamp(percent, MinZoom, MaxZoom) / 100.0;
    SetZoomMode(PdfZoomMode::Custom);
}

void PdfViewer::SetZoomMode(PdfZoomMode mode) {
    zoomMode_ = mode;
    const int page = currentPage_;
    Refresh();
    // The view returns to the page it was on, without a history entry.
    if (page >= 0) Navigate(page, false);
}

void PdfViewer::ZoomIn() {
    const int current = ZoomFactor();
    for (int level : ZoomLevels()) {
        // The first level above the current one: 98% goes to 100%.
        if (level > current) return SetZoomFactor(level);
    }
    SetZoomFactor(MaxZoom);
}

void PdfViewer::ZoomOut() {
    const int current = ZoomFactor();
    for (auto it = ZoomLevels().rbegin(); it != ZoomLevels().rend(); ++it) {
        // The first level below the current one, searched from the top.
        if (*it < current) return SetZoomFactor(*it);
    }
    SetZoomFactor(MinZoom);
}

void PdfViewer::SetTool(PdfTool tool) {
    tool_ = tool;
    view_->viewport()->setCursor(tool == PdfTool::Hand ? Qt::OpenHandCursor : Qt::IBeamCursor);
    emit StateChanged();
}

const std::vector<PdfViewer::PageChar>& PdfViewer::PageChars(int page) const {
    // Only one page's characters are kept: a call for another page rebuilds chars_, so a reference
    // returned earlier then holds that page's characters.
    if (page == charsPage_) return chars_;
    chars_.clear();
    charsPage_ = page;
    // No document or no page leaves an empty list cached for the page.
    const std::unique_ptr<Poppler::Page> p = document_ ? document_->page(page) : nullptr;
    if (!p) return chars_;
    const std::vector<std::unique_ptr<Poppler::TextBox>> words = p->textList();
    for (size_t w = 0; w < words.size(); ++w) {
        const Poppler::TextBox& word = *words[w];
        const QString text = word.text();
        // After is filled below, only for each word's last character.
        for (int i = 0; i < text.size(); ++i) chars_.push_back({text[i], word.charBoundingBox(i), QString()});
        if (chars_.empty() || text.isEmpty()) continue;
        // The page's last word gets no separator.
        if (w + 1 < words.size()) {
            // A next word whose middle is outside this word's height starts a new line.
            const qreal middle = words[w + 1]->boundingBox().center().y();
            const QRectF box = word.boundingBox();
            // For example, a next word centred at y 120 after a word spanning y 100 to 110 starts
            // a new line.
            if (middle < box.top() || middle > box.bottom()) {
                chars_.back().After = QStringLiteral("\n");
            } else if (word.hasSpaceAfter()) {
                chars_.back().After = QStringLiteral(" ");
            }
        }
    }
    return chars_;
}

PdfTextSelection PdfViewer::TextOf(const std::vector<PageChar>& chars, size_t first, size_t last) {
    PdfTextSelection selection;
    // first to last inclusive, clamped to the list's end; each character but the last adds its
    // separator, and every box goes to the highlight.
    for (size_t i = first; i <= last && i < chars.size(); ++i) {
        selection.Text += chars[i].Char;
        if (i < last) selection.Text += chars[i].After;
        selection.Bounds.append(chars[i].Box);
    }
    return selection;
}

PdfTextSelection PdfViewer::TextBetween(int page, QPointF start, QPointF end) const {
    const std::vector<PageChar>& chars = PageChars(page);
    if (chars.empty()) return {};
    // The character under a point, or else the nearest one.
    const auto nearest = [&chars](QPointF point) {
        // Distance to a box is 0 inside it and grows outside it; squared distances are compared,
        // and on a tie the earlier character is kept.
        size_t best = 0;
        qreal bestDistance = std::numeric_limits<qreal>::max();
        for (size_t i = 0; i < chars.size(); ++i) {
            const QRectF& box = chars[i].Box;
            if (box.contains(point)) return i;
            const qreal dx = std::max({box.left() - point.x(), 0.0, point.x() - box.right()});
            const qreal dy = std::max({box.top() - point.y(), 0.0, point.y() - box.bottom()});
            const qreal distance = dx * dx + dy * dy;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        return best;
    };
    const size_t a = nearest(start);
    const size_t b = nearest(end);
    // Ordered, so a drag backwards selects the same text as a drag forwards.
    return TextOf(chars, std::min(a, b), std::max(a, b));
}

void PdfViewer::SelectAll() {
    selections_.clear();
    for (int page = 0; page < PageCount(); ++page) {
        const std::vector<PageChar>& chars = PageChars(page);
        // Pages without text get no entry; each page's PageChars call replaces the one before it.
        if (!chars.empty()) selections_.insert_or_assign(page, TextOf(chars, 0, chars.size() - 1));
    }
    view_->viewport()->update();
    emit StateChanged();
}

void PdfViewer::ClearSelection() {
    if (selections_.empty()) return;
    selections_.clear();
    view_->viewport()->update();
    emit StateChanged();
}

void PdfViewer::SetSelection(int page, const PdfTextSelection& selection) {
    selections_.clear();
    // An empty text leaves nothing selected.
    if (!selection.Text.isEmpty()) selections_.insert_or_assign(page, selection);
    view_->viewport()->update();
    emit StateChanged();
}

QString PdfViewer::SelectedText() const {
    QStringList texts;
    for (const auto& [page, selection] : selections_) texts.append(selection.Text);
    // Each page's text is joined to the next with a newline.
    return texts.join(u'\n');
}

const PdfTextSelection* PdfViewer::SelectionOfPage(int page) const {
    const auto it = selections_.find(page);
    return it == selections_.end() ? nullptr : &it->second;
}

// Printing waits for each page in an event loop of its own, so the program goes on meanwhile; the user's
// input waits until the print is done.
QImage PdfViewer::RenderForPrinting(int page, qreal scale) {
    // A failed page is printed white without asking the renderer again.
    if (!renderer_ || renderer_->PageFailed(page)) return {};
    QEventLoop loop;
    QImage image;
    bool arrived = false;
    // The Done gives a null image when the page could not be drawn.
    renderer_->Render(page, scale, rotation_, {}, [&](const QImage& rendered) {
        image = rendered;
        arrived = true;
        loop.quit();
    });
    // Closing the document meanwhile ends the render without an answer.
    connect(renderer_.get(), &QObject::destroyed, &loop, &QEventLoop::quit);
    // Input from the user waits; timers, the renderer's output and repaints go on.
    if (!arrived) loop.exec(QEventLoop::ExcludeUserInputEvents);
    return image;
}

void PdfViewer::PrintTo(QPrinter& printer) {
    if (PageCount() == 0) return;
    // The nested event loops may change the viewer or delete it, so the sizes and rotation are
    // copied and alive is checked before each render.
    const QPointer<PdfViewer> alive(this);
    const std::vector<QSizeF> sizes = pageSizes_;
    const int rotation = rotation_;
    QPainter painter;
    if (!painter.begin(&printer)) throw Exception(QStringLiteral("The printer could not be started."));
    const QRect area = painter.viewport();
    // The image is rendered at no more than 200 dpi and stretched to the printer's resolution.
    const qreal dpi = std::min(printer.resolution(), kMaxPrintDpi);
    for (size_t page = 0; page < sizes.size(); ++page) {
        if (page > 0) printer.newPage();
        const QSizeF points = Rotated(sizes[page], rotation);
        const QSizeF fitted = points.scaled(QSizeF(area.size()), Qt::KeepAspectRatio);
        // The fitted width in printer pixels, converted to pixels at dpi, then per point: at 600
        // dpi, a 4800-pixel wide fit of a 612-point page gives 4800 * 200 / 600 / 612, about 2.61,
        // an image about 1600 pixels wide.
        const qreal scale = fitted.width() * dpi / printer.resolution() / points.width();
        const QImage image = alive ? RenderForPrinting(static_cast<int>(page), scale) : QImage();
        // Centred on the printable area.
        const QRectF target(area.x() + (area.width() - fitted.width()) / 2,
                            area.y() + (area.height() - fitted.height()) / 2, fitted.width(), fitted.height());
        if (image.isNull()) {
            painter.fillRect(target, Qt::white);
        } else {
            painter.drawImage(target, image);
        }
    }
    painter.end();
}

bool PdfViewer::NavigationPaneVisible() const {
    // isHidden does not depend on whether the viewer itself is shown, as isVisible would.
    return !navigationPane_->isHidden();
}

void PdfViewer::SetNavigationPaneVisible(bool visible) {
    navigationPane_->setVisible(visible);
    // Thumbnails cannot stay open without their pane.
    if (!visible) SetThumbnailsOpen(false);
}

bool PdfViewer::ThumbnailsOpen() const {
    return !thumbnails_->isHidden();
}

void PdfViewer::SetThumbnailsOpen(bool open) {
    // Open only while the pane is shown; signals are blocked so setChecked does not reach
    // SetThumbnailsOpen again through toggled.
    thumbnails_->setVisible(open && NavigationPaneVisible());
    const QSignalBlocker blocker(thumbnailsButton_);
    thumbnailsButton_->setChecked(ThumbnailsOpen());
}

}  // namespace kestrelon::platform
