#include "platform/widgets/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdint>

namespace kestrelon::platform {
namespace {

// Edges in 64 bits: stored values may be anywhere in the int range, and so may their sums.
struct Span {
    std::int64_t from;
    std::int64_t to;  // one past the end
};

std::int64_t Overlap(Span a, Span b) {
    return std::max<std::int64_t>(0, std::min(a.to, b.to) - std::max(a.from, b.from));
}

// Start of a run of length inside [from, to): moved in by the least amount, the start winning when it
// does not fit.
std::int64_t MovedInside(std::int64_t start, std::int64_t length, std::int64_t from, std::int64_t to) {
    if (start + length > to) start = to - length;
    return std::max(start, from);
}

// Watches a shown window until its frame is known, then places it once more and goes away.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget& window, std::function<void()> place)
        : QObject(&window), window_(window), place_(std::move(place)) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == &window_ && window_.isVisible() &&
            (type == QEvent::Paint || type == QEvent::Move || type == QEvent::Resize ||
             type == QEvent::WindowActivate) &&
            window_.frameGeometry() != window_.geometry()) {
            window_.removeEventFilter(this);
            // Not from inside a paint: the move and resize wait for the event loop. A window whose frame
            // already fits (placed with another window's frame) is left where it is.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    const QRect frame = window_.frameGeometry();
                    if (!AvailableGeometryFor(frame.topLeft(), frame.size()).contains(frame)) place_();
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget& window_;
    std::function<void()> place_;
};

}  // namespace

QRect AvailableGeometryFor(const QPoint& position, const QSize& size) {
    const Span horizontal{position.x(), std::int64_t{position.x()} + std::max(size.width(), 1)};
    const Span vertical{position.y(), std::int64_t{position.y()} + std::max(size.height(), 1)};
    QScreen* best = nullptr;
    std::int64_t bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        const std::int64_t area = Overlap(horizontal, {g.left(), std::int64_t{g.right()} + 1}) *
                                  Overlap(vertical, {g.top(), std::int64_t{g.bottom()} + 1});
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    if (best == nullptr) best = QGuiApplication::primaryScreen();
    return best != nullptr ? best->availableGeometry() : QRect();
}

QRect FitInside(const QPoint& framePosition, const QSize& size, const QMargins& frame, const QRect& available) {
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    const int width = std::clamp(size.width(), 1, std::max(1, available.width() - frameWidth));
    const int height = std::clamp(size.height(), 1, std::max(1, available.height() - frameHeight));
    const std::int64_t left =
        MovedInside(framePosition.x(), width + frameWidth, available.left(), std::int64_t{available.right()} + 1);
    const std::int64_t top =
        MovedInside(framePosition.y(), height + frameHeight, available.top(), std::int64_t{available.bottom()} + 1);
    return {static_cast<int>(left + frame.left()), static_cast<int>(top + frame.top()), width, height};
}

QMargins FrameMarginsOf(const QWidget& window) {
    const auto margins = [](const QWidget& shown) {
        const QRect outer = shown.frameGeometry();
        const QRect inner = shown.geometry();
        return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                        outer.bottom() - inner.bottom());
    };
    if (window.isVisible() && window.frameGeometry() != window.geometry()) return margins(window);
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != &window && other->isVisible() && other->isWindow() && other->frameGeometry() != other->geometry())
            return margins(*other);
    return {};
}

void PlaceWindow(QWidget& window, const QPoint& framePosition, const QSize& size) {
    const QMargins frame = FrameMarginsOf(window);
    const QPoint toClient(frame.left(), frame.top());
    const QRect available = AvailableGeometryFor(framePosition, size);
    if (available.isEmpty()) return;
    const QRect fitted = FitInside(framePosition, size, frame, available);
    if (fitted.size() != window.size()) window.resize(fitted.size());
    if (fitted.topLeft() - toClient != window.pos()) window.move(fitted.topLeft() - toClient);
}

void FitWindowToScreen(QWidget& window) {
    PlaceWindow(window, window.pos(), window.size());
}

void PlaceAgainWhenFramed(QWidget& window, std::function<void()> place) {
    new FrameWatch(window, std::move(place));
}

}  // namespace kestrelon::platform
