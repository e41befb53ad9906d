// A timer with the platform's rules, which the scale link's poll and silence logic depend on.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace kestrelon::platform {

// Runs exactly while Enabled, Interval > 0 and an OnTimer handler is set. Any change of one of these
// (Enabled false -> true, a different Interval, a new handler) starts the interval anew; setting a value
// it already has changes nothing, so Enabled = true on a running timer does not restart it. A one-shot
// timer is one whose handler sets Enabled to false. Design values, as on the platform: Interval 1000, Enabled.
class Timer : public QObject {
    Q_OBJECT

public:
    explicit Timer(QObject* parent = nullptr);

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    int Interval() const { return interval_; }
    void SetInterval(int milliseconds);

    void SetOnTimer(std::function<void()> handler);

    // True while the underlying timer is counting.
    bool IsRunning() const { return timer_.isActive(); }

    // Milliseconds until the next tick; -1 while not running.
    int RemainingTime() const { return timer_.remainingTime(); }

private:
    void Update();

    QTimer timer_;
    bool enabled_ = true;
    int interval_ = 1000;
    std::function<void()> onTimer_;
};

}  // namespace kestrelon::platform
