// The weighing screen's vehicle: the axle list, count and total kept as text on the screen's gauges and
// list, in either axle mode.
#pragma once

#include <QListWidget>
#include <QString>
#include <functional>
#include <vector>

#include "platform/widgets/GaugeControl.h"

namespace kestrelon {

enum class AxleMode {
    ScaleWeight = 1,            // "Axle Weight = Scale Weight"
    ScaleWeightMinusTotal = 2,  // "Axle Weight = Scale Weight - Total"
};

// The screen's state lives in its widgets; this works on them.
class AxleWeighing {
public:
    AxleWeighing(platform::GaugeDigitalScale& scaleWeight, platform::GaugeDigitalScale& totalWeight,
                 platform::GaugeDigitalScale& axleWeight, platform::GaugeDigitalScale& axleCount, QListWidget& axles);

    AxleMode Mode() const { return mode_; }
    void SetMode(AxleMode mode) { mode_ = mode; }
    // Called with false from the first axle on (mode and scale must not change while axles are listed),
    // with true at reset.
    std::function<void(bool enabled)> OnScaleSettingsEnabled;

    // On each new scale weight: the weight Axle would record, blank while the Scale Weight is blank.
    void UpdateAxleWeight();
    // The scale has no live weight (silence, a lost link, not connected): the Axle Weight is blank and
    // Axle records nothing until the next weight arrives.
    void ScaleLost();
    // Records the Axle Weight as the next axle when the scale weight is live and the Axle Weight is at
    // least 1; false when nothing was recorded.
    bool Axle(const QString& units);
    // Starts the next vehicle: the list cleared, Total and Axle Count "0".
    void Reset();

    // The weight attached to each listed line.
    std::vector<int> AxleWeights() const;
    QStringList AxleLines() const;

    // The item role that carries a line's weight.
    static constexpr int kWeightRole = Qt::UserRole;

private:
    platform::GaugeDigitalScale& scaleWeight_;
    platform::GaugeDigitalScale& totalWeight_;
    platform::GaugeDigitalScale& axleWeight_;
    platform::GaugeDigitalScale& axleCount_;
    QListWidget& axles_;
    AxleMode mode_ = AxleMode::ScaleWeight;
    // No weight has arrived before the scale is connected.
    bool live_ = false;
};

}  // namespace kestrelon
