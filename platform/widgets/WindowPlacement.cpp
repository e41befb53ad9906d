#include "platform/widgets/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <chrono>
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

// The window manager's frame of a shown window, asked of the platform window: the widget's own frame
// geometry is refreshed only by a later move, and a manager that frames the window after its last move
// sends none.
QMargins ManagerFrameOf(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return window.isVisible() && handle != nullptr ? handle->frameMargins() : QMargins();
}

// The shown window's frame, as its manager frames it, does not lie inside the screen that holds most of it.
bool FrameOffScreen(const QWidget& window) {
    const QRect frame = window.geometry().marginsAdded(ManagerFrameOf(window));
    return !AvailableGeometryFor(frame.topLeft(), frame.size()).contains(frame);
}

// Watches a window's own events and, since the manager's steps may come with none, a timer, and places
// the window again through place from the event loop.
class WindowWatch : public QObject {
protected:
    WindowWatch(QWidget& window, std::function<void()> place)
        : QObject(&window), window_(window), place_(std::move(place)) {
        window.installEventFilter(this);
        poll_.setInterval(kPollInterval);
    }

    static constexpr std::chrono::milliseconds kPollInterval{100};

    QWidget& window_;
    std::function<void()> place_;
    QTimer poll_;
    int polls_ = 0;
    bool placing_ = false;
};

// Watches a shown window until its frame is known, then places it once more and goes away. The frame
// is looked for at the window's own events and, since a late frame may come with none, on a timer.
class FrameWatch : public WindowWatch {
public:
    FrameWatch(QWidget& window, std::function<void()> place) : WindowWatch(window, std::move(place)) {
        connect(&poll_, &QTimer::timeout, this, [this] {
            if (++polls_ * kPollInterval >= kGiveUpAfter) Stop();
            Check();
        });
        poll_.start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == &window_ &&
            (type == QEvent::Paint || type == QEvent::Move || type == QEvent::Resize || type == QEvent::WindowActivate))
            Check();
        return false;
    }

private:
    static constexpr std::chrono::milliseconds kGiveUpAfter{30000};

    void Stop() {
        window_.removeEventFilter(this);
        poll_.stop();
    }

    void Check() {
        if (placing_ || ManagerFrameOf(window_).isNull()) return;
        placing_ = true;
        Stop();
        // Not from inside a paint: the move and resize wait for the event loop. A window whose frame
        // already fits (placed with another window's frame) is left where it is.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (FrameOffScreen(window_)) place_();
                deleteLater();
            },
            Qt::QueuedConnection);
    }
};

// Places a window again whenever it leaves the maximised or full-screen state with its frame off the screen.
// A window shown maximised returns to the place asked for before the show, when no frame was known, and
// comes back with its title bar above the screen. The manager restores in steps (the state, the place, the
// frame), each late on a busy machine: each step is looked at until the restore has settled.
class RestoreWatch : public WindowWatch {
public:
    RestoreWatch(QWidget& window, std::function<void()> place) : WindowWatch(window, std::move(place)) {
        connect(&poll_, &QTimer::timeout, this, [this] {
            if (++polls_ >= kSettlePolls) poll_.stop();
            Check();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &window_) return false;
        if (event->type() == QEvent::WindowStateChange) {
            const auto* change = static_cast<QWindowStateChangeEvent*>(event);
            if ((change->oldState() & kFilled) && !Filled()) {
                polls_ = 0;
                poll_.start();
            }
        }
        if (poll_.isActive() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) Check();
        return false;
    }

private:
    static constexpr int kSettlePolls = 50;
    static constexpr Qt::WindowStates kFilled = Qt::WindowMaximized | Qt::WindowFullScreen;

    bool Filled() const { return (window_.windowState() & kFilled) != 0; }

    void Check() {
        if (placing_ || Filled() || ManagerFrameOf(window_).isNull()) return;
        placing_ = true;
        // From the event loop: the move and resize do not run inside the event that showed the step.
        QMetaObject::invokeMethod(
            this,
            [this] {
                placing_ = false;
                if (!Filled() && FrameOffScreen(window_)) place_();
            },
            Qt::QueuedConnection);
    }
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
    if (const QMargins own = ManagerFrameOf(window); !own.isNull()) return own;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == &window || !other->isWindow()) continue;
        if (const QMargins borrowed = ManagerFrameOf(*other); !borrowed.isNull()) return borrowed;
    }
    return {};
}

void PlaceWindow(QWidget& window, const QPoint& framePosition, const QSize& size) {
    const QMargins frame = FrameMarginsOf(window);
    const QRect available = AvailableGeometryFor(framePosition, size);
    if (available.isEmpty()) return;
    const QRect fitted = FitInside(framePosition, size, frame, available);
    if (!ManagerFrameOf(window).isNull()) {
        // Framed: placed by its client rectangle, since a move by the frame's corner goes through the
        // widget's own idea of its frame, which may still be the one before the manager framed it.
        if (fitted != window.geometry()) window.setGeometry(fitted);
        return;
    }
    // Not framed yet: the corner given is where the frame will be.
    if (fitted.size() != window.size()) window.resize(fitted.size());
    const QPoint corner = fitted.topLeft() - QPoint(frame.left(), frame.top());
    if (corner != window.pos()) window.move(corner);
}

void FitWindowToScreen(QWidget& window) {
    // Once framed, the corner comes from the manager's frame; before that the position is the corner.
    const QMargins frame = ManagerFrameOf(window);
    const QPoint corner =
        frame.isNull() ? window.pos() : window.geometry().topLeft() - QPoint(frame.left(), frame.top());
    PlaceWindow(window, corner, window.size());
}

void PlaceAgainWhenFramed(QWidget& window, std::function<void()> place) {
    new FrameWatch(window, place);
    new RestoreWatch(window, std::move(place));
}

}  // namespace kestrelon::platform
