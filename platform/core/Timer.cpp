#include "platform/core/Timer.h"

namespace kestrelon::platform {

Timer::Timer(QObject* parent) : QObject(parent) {
    connect(&timer_, &QTimer::timeout, this, [this] {
        // A copy, so that a handler that replaces the handler does not destroy itself while it runs.
        const std::function<void()> handler = onTimer_;
        if (handler) handler();
    });
}

void Timer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Update();
}

void Timer::SetInterval(int milliseconds) {
    if (milliseconds == interval_) return;
    interval_ = milliseconds;
    Update();
}

void Timer::SetOnTimer(std::function<void()> handler) {
    onTimer_ = std::move(handler);
    Update();
}

void Timer::Update() {
    timer_.stop();
    if (enabled_ && interval_ > 0 && onTimer_) timer_.start(interval_);
}

}  // namespace kestrelon::platform
