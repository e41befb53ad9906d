#include "platform/widgets/PdfViewer.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocumentRenderOptions>
#include <QPrinter>
#include <QScrollBar>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/core/Exception.h"

namespace kestrelon::platform {

namespace {

constexpr int kMargin = 8;   // around the pages
constexpr int kSpacing = 8;  // between pages
constexpr int kThumbnailSize = 96;
// Printing renders pages at no more than this resolution, which keeps a page image to a few megabytes.
constexpr int kMaxPrintDpi = 200;

QPdfDocumentRenderOptions::Rotation RenderRotation(int angle) {
    switch (angle) {
        case 90:
            return QPdfDocumentRenderOptions::Rotation::Clockwise90;
        case 180:
            return QPdfDocumentRenderOptions::Rotation::Clockwise180;
        case 270:
            return QPdfDocumentRenderOptions::Rotation::Clockwise270;
        default:
            return QPdfDocumentRenderOptions::Rotation::None;
    }
}

// The page's size in points as the view shows it.
QSizeF RotatedPointSize(const QPdfDocument& document, int page, int angle) {
    const QSizeF size = document.pagePointSize(page);
    return angle == 90 || angle == 270 ? size.transposed() : size;
}

// From the page's own points to the points of the rotated page (origin at its top left).
QTransform RotationTransform(QSizeF pointSize, int angle) {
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

QImage RenderPage(QPdfDocument& document, int page, QSize size, int angle) {
    QPdfDocumentRenderOptions options;
    options.setRotation(RenderRotation(angle));
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    QImage image = document.render(page, size, options);
    if (image.isNull()) return image;
    // Pages without a background of their own come out transparent; show them on paper.
    QImage paper(image.size(), QImage::Format_ARGB32_Premultiplied);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, image);
    return paper;
}

QString LoadErrorText(QPdfDocument::Error error) {
    switch (error) {
        case QPdfDocument::Error::FileNotFound:
            return QStringLiteral("the file does not exist or cannot be read");
        case QPdfDocument::Error::InvalidFileFormat:
            return QStringLiteral("the file is not a valid PDF document");
        case QPdfDocument::Error::IncorrectPassword:
            return QStringLiteral("the document is protected by a password");
        case QPdfDocument::Error::UnsupportedSecurityScheme:
            return QStringLiteral("the document's security scheme is not supported");
        default:
            return QStringLiteral("the document could not be read");
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// PdfPageView

PdfPageView::PdfPageView(PdfViewer& viewer) : QAbstractScrollArea(&viewer), viewer_(viewer) {
    setObjectName(QStringLiteral("PageView"));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Mid);
    viewport()->setAutoFillBackground(true);
}

QRect PdfPageView::PageRect(int page) const {
    if (page < 0 || page >= static_cast<int>(pageRects_.size())) return {};
    return pageRects_[static_cast<size_t>(page)];
}

int PdfPageView::PageAt(QPoint contentPoint) const {
    for (size_t i = 0; i < pageRects_.size(); ++i) {
        if (pageRects_[i].contains(contentPoint)) return static_cast<int>(i);
    }
    return -1;
}

QSize PdfPageView::ContentSize() const {
    int width = 0;
    int height = kMargin;
    for (const QRect& rect : pageRects_) {
        width = std::max(width, rect.width());
        height = rect.bottom() + 1 + kMargin;
    }
    return {width + 2 * kMargin, pageRects_.empty() ? 0 : height};
}

QPoint PdfPageView::ScrollOffset() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void PdfPageView::Relayout() {
    pageRects_.clear();
    cache_.clear();
    QPdfDocument* document = viewer_.document_;
    const int pages = viewer_.PageCount();
    const qreal scale = viewer_.Scale();
    std::vector<QSize> sizes;
    int widest = 0;
    for (int page = 0; page < pages; ++page) {
        const QSizeF points = RotatedPointSize(*document, page, viewer_.rotation_);
        const QSize size(std::max(1, qRound(points.width() * scale)), std::max(1, qRound(points.height() * scale)));
        sizes.push_back(size);
        widest = std::max(widest, size.width());
    }
    const int contentWidth = std::max(widest + 2 * kMargin, viewport()->width());
    int y = kMargin;
    for (const QSize& size : sizes) {
        pageRects_.emplace_back(QPoint((contentWidth - size.width()) / 2, y), size);
        y += size.height() + kSpacing;
    }
    const QSize content = ContentSize();
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, content.height() - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
    viewport()->update();
}

void PdfPageView::ScrollToPage(int page) {
    const QRect rect = PageRect(page);
    if (rect.isNull()) return;
    verticalScrollBar()->setValue(rect.top() - kMargin);
}

QImage PdfPageView::PageImage(int page, QSize size) {
    auto it = cache_.find(page);
    if (it != cache_.end() && it->size() == size) return *it;
    QImage image = RenderPage(*viewer_.document_, page, size, viewer_.rotation_);
    cache_.insert(page, image);
    return image;
}

void PdfPageView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QPoint offset = ScrollOffset();
    const QRect visible(offset, viewport()->size());
    QList<int> shown;
    for (size_t i = 0; i < pageRects_.size(); ++i) {
        const int page = static_cast<int>(i);
        const QRect rect = pageRects_[i];
        if (!rect.intersects(visible)) continue;
        shown.append(page);
        const QRect target = rect.translated(-offset);
        painter.fillRect(target.translated(2, 2), palette().color(QPalette::Shadow));
        const QImage image = PageImage(page, rect.size());
        if (image.isNull()) {
            painter.fillRect(target, Qt::white);
        } else {
            painter.drawImage(target.topLeft(), image);
        }
        const QList<QPdfSelection> selections = viewer_.SelectionsOfPage(page);
        if (selections.isEmpty()) continue;
        const QTransform toView = RotationTransform(viewer_.document_->pagePointSize(page), viewer_.rotation_) *
                                  QTransform::fromScale(viewer_.Scale(), viewer_.Scale()) *
                                  QTransform::fromTranslate(target.x(), target.y());
        QColor highlight = palette().color(QPalette::Highlight);
        highlight.setAlpha(90);
        for (const QPdfSelection& selection : selections) {
            for (const QPolygonF& polygon : selection.bounds()) {
                QPainterPath path;
                path.addPolygon(toView.map(polygon));
                painter.fillPath(path, highlight);
            }
        }
    }
    // Only the pages in sight stay rendered.
    for (auto it = cache_.begin(); it != cache_.end();) {
        it = shown.contains(it.key()) ? std::next(it) : cache_.erase(it);
    }
}

void PdfPageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const int current = viewer_.currentPage_;
    Relayout();
    if (viewer_.zoomMode_ != PdfZoomMode::Custom && current >= 0) {
        viewer_.scrollingToPage_ = true;
        ScrollToPage(current);
        viewer_.scrollingToPage_ = false;
    }
    // In the fit modes the zoom factor follows the size.
    if (viewer_.zoomMode_ != PdfZoomMode::Custom) emit viewer_.StateChanged();
}

QPointF PdfPageView::ToPagePoint(int page, QPoint contentPoint) const {
    const QRect rect = PageRect(page);
    const QTransform toContent = RotationTransform(viewer_.document_->pagePointSize(page), viewer_.rotation_) *
                                 QTransform::fromScale(viewer_.Scale(), viewer_.Scale()) *
                                 QTransform::fromTranslate(rect.x(), rect.y());
    return toContent.inverted().map(QPointF(contentPoint));
}

void PdfPageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    dragging_ = true;
    dragStart_ = event->position().toPoint();
    scrollAtDragStart_ = ScrollOffset();
    if (viewer_.tool_ == PdfTool::Hand) {
        viewport()->setCursor(Qt::ClosedHandCursor);
        return;
    }
    selectPage_ = PageAt(dragStart_ + scrollAtDragStart_);
    viewer_.ClearSelection();
}

void PdfPageView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return QAbstractScrollArea::mouseMoveEvent(event);
    const QPoint position = event->position().toPoint();
    if (viewer_.tool_ == PdfTool::Hand) {
        const QPoint moved = position - dragStart_;
        horizontalScrollBar()->setValue(scrollAtDragStart_.x() - moved.x());
        verticalScrollBar()->setValue(scrollAtDragStart_.y() - moved.y());
        return;
    }
    if (selectPage_ < 0) return;
    const QPointF start = ToPagePoint(selectPage_, dragStart_ + scrollAtDragStart_);
    const QPointF end = ToPagePoint(selectPage_, position + ScrollOffset());
    viewer_.SetSelection(selectPage_, viewer_.document_->getSelection(selectPage_, start, end));
}

void PdfPageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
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
    viewport()->update();
    if (!viewer_.scrollingToPage_) viewer_.SetCurrentPageFromScroll();
}

// ---------------------------------------------------------------------------------------------------------------
// PdfViewer

const QList<int>& PdfViewer::ZoomLevels() {
    static const QList<int> levels{10, 25, 50, 75, 100, 125, 150, 200, 400, 500};
    return levels;
}

PdfViewer::PdfViewer(QWidget* parent) : QWidget(parent), document_(new QPdfDocument(this)) {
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

    thumbnails_ = new QListWidget(this);
    thumbnails_->setObjectName(QStringLiteral("Thumbnails"));
    thumbnails_->setViewMode(QListView::IconMode);
    thumbnails_->setFlow(QListView::TopToBottom);
    thumbnails_->setWrapping(false);
    thumbnails_->setMovement(QListView::Static);
    thumbnails_->setIconSize(QSize(kThumbnailSize, kThumbnailSize));
    thumbnails_->setSpacing(6);
    thumbnails_->setFixedWidth(kThumbnailSize + 48);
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
    connect(thumbnails_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { GoToPage(thumbnails_->row(item)); });
}

PdfViewer::~PdfViewer() = default;

int PdfViewer::PageCount() const {
    return IsDocumentLoaded() ? document_->pageCount() : 0;
}

void PdfViewer::LoadFromFile(const QString& fileName) {
    Close();
    const QPdfDocument::Error error = document_->load(fileName);
    if (error != QPdfDocument::Error::None || document_->pageCount() < 1) {
        const QString reason =
            error == QPdfDocument::Error::None ? QStringLiteral("the document has no pages") : LoadErrorText(error);
        document_->close();
        throw Exception(QStringLiteral("Cannot open the PDF file \"%1\": %2.").arg(fileName, reason));
    }
    fileName_ = fileName;
    Refresh();
    Navigate(0, true);
    RebuildThumbnails();
}

void PdfViewer::Close() {
    document_->close();
    fileName_.clear();
    currentPage_ = -1;
    views_.clear();
    viewIndex_ = -1;
    selections_.clear();
    thumbnails_->clear();
    Refresh();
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
    if (record && (viewIndex_ < 0 || views_[static_cast<size_t>(viewIndex_)] != page)) {
        views_.resize(static_cast<size_t>(viewIndex_ + 1));
        views_.push_back(page);
        viewIndex_ = static_cast<int>(views_.size()) - 1;
    }
    if (zoomMode_ == PdfZoomMode::PageLevel) view_->Relayout();
    scrollingToPage_ = true;
    view_->ScrollToPage(page);
    scrollingToPage_ = false;
    if (thumbnails_->count() > page) thumbnails_->setCurrentRow(page);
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
    const int probe = offset.y() + view_->viewport()->height() / 4;
    for (int page = 0; page < PageCount(); ++page) {
        const QRect rect = view_->PageRect(page);
        if (probe <= rect.bottom() + kSpacing) {
            if (page != currentPage_) {
                currentPage_ = page;
                if (thumbnails_->count() > page) thumbnails_->setCurrentRow(page);
                emit StateChanged();
            }
            return;
        }
    }
}

void PdfViewer::RotateClockwise() {
    rotation_ = (rotation_ + 90) % 360;
    RebuildThumbnails();
    const int page = currentPage_;
    Refresh();
    Navigate(page, false);
}

void PdfViewer::RotateCounterclockwise() {
    rotation_ = (rotation_ + 270) % 360;
    RebuildThumbnails();
    const int page = currentPage_;
    Refresh();
    Navigate(page, false);
}

qreal PdfViewer::FitScale(PdfZoomMode mode) const {
    const int page = std::max(0, currentPage_);
    if (PageCount() == 0) return logicalDpiX() / 72.0;
    const QSizeF points = RotatedPointSize(*document_, page, rotation_);
    const qreal width = std::max(1, view_->viewport()->width() - 2 * kMargin);
    const qreal height = std::max(1, view_->viewport()->height() - 2 * kMargin);
    qreal widest = points.width();
    for (int i = 0; i < PageCount(); ++i) widest = std::max(widest, RotatedPointSize(*document_, i, rotation_).width());
    if (mode == PdfZoomMode::FitWidth) return width / widest;
    return std::min(width / points.width(), height / points.height());
}

qreal PdfViewer::Scale() const {
    const qreal actual = logicalDpiX() / 72.0;
    qreal scale = zoomMode_ == PdfZoomMode::Custom ? zoom_ * actual : FitScale(zoomMode_);
    return std::clamp(scale, actual * MinZoom / 100.0, actual * MaxZoom / 100.0);
}

int PdfViewer::ZoomFactor() const {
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
    if (page >= 0) Navigate(page, false);
}

void PdfViewer::ZoomIn() {
    const int current = ZoomFactor();
    for (int level : ZoomLevels()) {
        if (level > current) return SetZoomFactor(level);
    }
    SetZoomFactor(MaxZoom);
}

void PdfViewer::ZoomOut() {
    const int current = ZoomFactor();
    for (auto it = ZoomLevels().rbegin(); it != ZoomLevels().rend(); ++it) {
        if (*it < current) return SetZoomFactor(*it);
    }
    SetZoomFactor(MinZoom);
}

void PdfViewer::SetTool(PdfTool tool) {
    tool_ = tool;
    view_->viewport()->setCursor(tool == PdfTool::Hand ? Qt::OpenHandCursor : Qt::IBeamCursor);
    emit StateChanged();
}

void PdfViewer::SelectAll() {
    selections_.clear();
    for (int page = 0; page < PageCount(); ++page) {
        const QPdfSelection selection = document_->getAllText(page);
        if (selection.isValid() && !selection.text().isEmpty()) selections_.insert_or_assign(page, selection);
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

void PdfViewer::SetSelection(int page, const QPdfSelection& selection) {
    selections_.clear();
    if (selection.isValid() && !selection.text().isEmpty()) selections_.insert_or_assign(page, selection);
    view_->viewport()->update();
    emit StateChanged();
}

QString PdfViewer::SelectedText() const {
    QStringList texts;
    for (const auto& [page, selection] : selections_) texts.append(selection.text());
    return texts.join(u'\n');
}

QList<QPdfSelection> PdfViewer::SelectionsOfPage(int page) const {
    const auto it = selections_.find(page);
    if (it == selections_.end()) return {};
    return {it->second};
}

void PdfViewer::PrintTo(QPrinter& printer) {
    if (PageCount() == 0) return;
    QPainter painter;
    if (!painter.begin(&printer)) throw Exception(QStringLiteral("The printer could not be started."));
    const QRect area = painter.viewport();
    const qreal dpi = std::min(printer.resolution(), kMaxPrintDpi);
    for (int page = 0; page < PageCount(); ++page) {
        if (page > 0) printer.newPage();
        const QSizeF points = RotatedPointSize(*document_, page, rotation_);
        const QSizeF fitted = points.scaled(QSizeF(area.size()), Qt::KeepAspectRatio);
        const QSize pixels(qRound(fitted.width() * dpi / printer.resolution()),
                           qRound(fitted.height() * dpi / printer.resolution()));
        const QImage image = RenderPage(*document_, page, pixels.expandedTo(QSize(1, 1)), rotation_);
        const QRectF target(area.x() + (area.width() - fitted.width()) / 2,
                            area.y() + (area.height() - fitted.height()) / 2, fitted.width(), fitted.height());
        painter.drawImage(target, image);
    }
    painter.end();
}

bool PdfViewer::NavigationPaneVisible() const {
    return !navigationPane_->isHidden();
}

void PdfViewer::SetNavigationPaneVisible(bool visible) {
    navigationPane_->setVisible(visible);
    if (!visible) SetThumbnailsOpen(false);
}

bool PdfViewer::ThumbnailsOpen() const {
    return !thumbnails_->isHidden();
}

void PdfViewer::SetThumbnailsOpen(bool open) {
    thumbnails_->setVisible(open && NavigationPaneVisible());
    const QSignalBlocker blocker(thumbnailsButton_);
    thumbnailsButton_->setChecked(ThumbnailsOpen());
}

void PdfViewer::RebuildThumbnails() {
    thumbnails_->clear();
    for (int page = 0; page < PageCount(); ++page) {
        const QSizeF points = RotatedPointSize(*document_, page, rotation_);
        const QSize size = points.scaled(QSizeF(kThumbnailSize, kThumbnailSize), Qt::KeepAspectRatio).toSize();
        QImage image = RenderPage(*document_, page, size, rotation_);
        if (!image.isNull()) {
            // White pages on the list's white need an edge.
            QPainter painter(&image);
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
        }
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(image)), QString::number(page + 1), thumbnails_);
        item->setTextAlignment(Qt::AlignHCenter);
    }
    if (currentPage_ >= 0 && currentPage_ < thumbnails_->count()) thumbnails_->setCurrentRow(currentPage_);
}

}  // namespace kestrelon::platform
