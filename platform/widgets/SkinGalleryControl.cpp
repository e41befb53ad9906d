/*
 * Places groups of captioned picture cells on a canvas inside a scroll area, and recomputes that
 * layout from the canvas width on every paint, hit test and rectangle query instead of storing it.
 * Adding, clearing and resizing call Relayout, which sizes the canvas to the viewport's width and
 * the laid-out height; checking an item or changing images only repaints. A left-button release
 * over a cell goes through ClickItem, which checks the item and emits ItemClick. The transparent
 * flag decides whether the viewport and canvas paint the Base colour or let the parent's
 * background show.
 */
#include "platform/widgets/SkinGalleryControl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace kestrelon::platform {
namespace {

constexpr int kCellWidth = 144;
constexpr int kCellHeight = 92;
constexpr int kHeaderHeight = 30;
constexpr int kMargin = 8;

}  // namespace

// The scrolled content: lays the groups out for its width and paints them.
class SkinGalleryControl::Canvas : public QWidget {
public:
    explicit Canvas(SkinGalleryControl& gallery) : QWidget(&gallery), gallery_(gallery) { setMouseTracking(true); }

    struct Placed {
        std::vector<QRect> headers;
        std::vector<QRect> items;
        int height = 0;
    };

    Placed Place(int width) const {
        Placed placed;
        // At least one column even when narrower than a cell; e.g. width 320 gives (320 - 16) /
        // 144 = 2 columns.
        const int columns = std::max(1, (width - 2 * kMargin) / kCellWidth);
        int y = kMargin;
        // Sized to every item so that index i matches the item's index; an item whose group
        // matches no group index keeps an empty rectangle, which ItemAt never hits.
        placed.items.resize(gallery_.items_.size());
        for (int g = 0; g < gallery_.GroupCount(); ++g) {
            placed.headers.push_back(QRect(kMargin, y, width - 2 * kMargin, kHeaderHeight));
            y += kHeaderHeight;
            int column = 0;
            bool any = false;
            for (int i = 0; i < gallery_.ItemCount(); ++i) {
                if (gallery_.items_[i].group != g) continue;
                // The row advances only when another item needs room; the height of the last row
                // is added after the loop.
                if (column == columns) {
                    column = 0;
                    y += kCellHeight;
                }
                placed.items[i] = QRect(kMargin + column * kCellWidth, y, kCellWidth, kCellHeight);
                ++column;
                any = true;
            }
            // A group with no items takes only its header and margin; with two columns, three
            // items take two rows: 30 + 2 × 92 + 8.
            if (any) y += kCellHeight;
            y += kMargin;
        }
        placed.height = y;
        return placed;
    }

    void Relayout() {
        const int width = gallery_.viewport()->width();
        // The height never falls below the viewport's, so the canvas covers the visible area; the
        // width follows the viewport because horizontal scrolling is off.
        setFixedSize(width, std::max(Place(width).height, gallery_.viewport()->height()));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // When transparent nothing is filled and the parent's background shows through.
        if (!gallery_.transparent_) painter.fillRect(rect(), palette().color(QPalette::Base));
        const Placed placed = Place(width());
        QFont headerFont = font();
        headerFont.setBold(true);
        // Text over the parent's background uses WindowText; text over the filled Base uses Text.
        const QColor text = palette().color(gallery_.transparent_ ? QPalette::WindowText : QPalette::Text);
        for (int g = 0; g < gallery_.GroupCount(); ++g) {
            const QRect header = placed.headers[g];
            painter.setFont(headerFont);
            painter.setPen(text);
            painter.drawText(header.adjusted(2, 0, 0, -6), Qt::AlignLeft | Qt::AlignBottom, gallery_.groups_[g]);
            QColor line = text;
            line.setAlpha(60);
            painter.setPen(line);
            // A faint separator two pixels above the header's bottom, in the text colour at alpha
            // 60.
            painter.drawLine(header.left(), header.bottom() - 2, header.right(), header.bottom() - 2);
        }
        painter.setFont(font());
        for (int i = 0; i < gallery_.ItemCount(); ++i) {
            // The 3-pixel inset keeps the highlights of neighbouring cells apart.
            const QRect cell = placed.items[i].adjusted(3, 3, -3, -3);
            const bool checked = i == gallery_.checked_;
            if (checked || i == hover_) {
                QColor fill = palette().color(QPalette::Highlight);
                // A checked cell gets a stronger fill and an outline; a hovered one only a faint
                // fill without a pen.
                fill.setAlpha(checked ? 70 : 30);
                painter.setPen(checked ? QPen(palette().color(QPalette::Highlight), 1.5) : Qt::NoPen);
                painter.setBrush(fill);
                painter.drawRoundedRect(QRectF(cell).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            }
            if (gallery_.images_ != nullptr) {
                const QPixmap image = gallery_.images_->Image(gallery_.items_[i].imageIndex);
                const QSize size = gallery_.images_->Size();
                // Centred horizontally, 6 pixels below the cell's top, at the image list's size.
                painter.drawPixmap(QRect(QPoint(cell.center().x() - size.width() / 2, cell.top() + 6), size), image);
            }
            painter.setPen(text);
            // The caption sits in a 24-pixel band ending 4 pixels above the cell's bottom, elided
            // at the right to fit.
            const QRect caption(cell.left() + 2, cell.bottom() - 28, cell.width() - 4, 24);
            painter.drawText(
                caption, Qt::AlignHCenter | Qt::AlignVCenter,
                painter.fontMetrics().elidedText(gallery_.items_[i].caption, Qt::ElideRight, caption.width()));
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        const int item = ItemAt(event->position().toPoint());
        // Repaints only when the hovered cell changes, not on every move.
        if (item != hover_) {
            hover_ = item;
            update();
        }
    }

    void leaveEvent(QEvent*) override {
        hover_ = -1;
        update();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        // The click is judged at the release point, so the cell under the cursor when the button
        // comes up is the one clicked.
        if (event->button() != Qt::LeftButton) return;
        const int item = ItemAt(event->position().toPoint());
        if (item >= 0) gallery_.ClickItem(item);
    }

private:
    int ItemAt(const QPoint& point) const {
        // The first cell containing the point, or -1 over headers, margins and gaps.
        const Placed placed = Place(width());
        for (int i = 0; i < static_cast<int>(placed.items.size()); ++i)
            if (placed.items[i].contains(point)) return i;
        return -1;
    }

    SkinGalleryControl& gallery_;
    int hover_ = -1;
};

SkinGalleryControl::SkinGalleryControl(QWidget* parent) : QScrollArea(parent), canvas_(new Canvas(*this)) {
    setWidget(canvas_);
    // The scroll area makes its widget paint a background; the canvas paints its own when opaque.
    canvas_->setAutoFillBackground(false);
    // The canvas keeps the size Relayout gives it; resizeEvent re-runs Relayout for a new viewport
    // size.
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SetTransparent(true);
}

void SkinGalleryControl::SetImages(const ImageList* images) {
    images_ = images;
    canvas_->update();
}

void SkinGalleryControl::SetTransparent(bool transparent) {
    transparent_ = transparent;
    viewport()->setAutoFillBackground(!transparent);
    // The role is set even when transparent, so turning transparency off fills with Base.
    viewport()->setBackgroundRole(QPalette::Base);
    setAutoFillBackground(!transparent);
    canvas_->update();
}

void SkinGalleryControl::Clear() {
    groups_.clear();
    items_.clear();
    checked_ = -1;
    // Any check is dropped because the old indices no longer exist.
    canvas_->Relayout();
}

int SkinGalleryControl::AddGroup(const QString& caption) {
    groups_.push_back(caption);
    canvas_->Relayout();
    return GroupCount() - 1;
}

int SkinGalleryControl::AddItem(int group, const QString& caption, int imageIndex) {
    items_.push_back(Item{caption, imageIndex, group});
    canvas_->Relayout();
    return ItemCount() - 1;
}

void SkinGalleryControl::SetCheckedItem(int item) {
    // An out-of-range index clears the check instead of failing.
    checked_ = (item >= 0 && item < ItemCount()) ? item : -1;
    canvas_->update();
}

QRect SkinGalleryControl::ItemRect(int item) const {
    // at() throws std::out_of_range for an index outside the items.
    return canvas_->Place(canvas_->width()).items.at(item);
}

void SkinGalleryControl::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // Runs after the base resize so the viewport already has its new width.
    canvas_->Relayout();
}

void SkinGalleryControl::ClickItem(int item) {
    // Out-of-range indices are ignored and raise no signal.
    if (item < 0 || item >= ItemCount()) return;
    SetCheckedItem(item);
    emit ItemClick(item);
}

}  // namespace kestrelon::platform
