// The weighing screen's vehicle: the axle list, count and total kept as integers and shown on the screen's
// gauges and list, in either axle mode.
#pragma once

#include <QListWidget>
#include <QString>
#include <functional>
#include <vector>

#include "platform/widgets/GaugeControl.h"
#include "scale/device/DMScaleAP.h"

namespace kestrelon {

enum class AxleMode {
    ScaleWeight = 1,            // "Axle Weight = Scale Weight"
    ScaleWeightMinusTotal = 2,  // "Axle Weight = Scale Weight - Total"
};

// The line of one recorded axle: its number, its weight and the units.
inline constexpr auto kAxleLinePattern = "Axle %2s  %5s %s";

// The total and the Axle Weight about to be recorded are held here as integers; each recorded axle's weight
// is kept with its line of the list (the item's kWeightRole data), beside the text that shows it. The
// gauges only show these values, and no weight is read back from a text.
class AxleWeighing {
public:
    AxleWeighing(platform::GaugeDigitalScale& totalWeight, platform::GaugeDigitalScale& axleWeight,
                 platform::GaugeDigitalScale& axleCount, QListWidget& axles);

    AxleMode Mode() const { return mode_; }
    void SetMode(AxleMode mode) { mode_ = mode; }
    // Called with false from the first axle on (mode and scale must not change while axles are listed),
    // with true at reset.
    std::function<void(bool enabled)> OnScaleSettingsEnabled;

    // On each new scale weight: the weight Axle would record, blank while the scale weight is blank.
    void UpdateAxleWeight(const TScaleWeight& weight);
    // The scale has no live weight (silence, a lost link, not connected): the Axle Weight is blank and
    // Axle records nothing until the next weight arrives.
    void ScaleLost();
    // Whether a weight was decoded since the scale was connected or last lost.
    bool Live() const { return live_; }
    // Called whenever Live changes, so the screen can show why Axle records nothing.
    std::function<void(bool live)> OnLiveChanged;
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
    void SetLive(bool live);

    platform::GaugeDigitalScale& totalGauge_;
    platform::GaugeDigitalScale& axleGauge_;
    platform::GaugeDigitalScale& countGauge_;
    QListWidget& axles_;
    AxleMode mode_ = AxleMode::ScaleWeight;
    // No weight has arrived before the scale is connected.
    bool live_ = false;
    TScaleWeight scaleWeight_;
    int axleWeight_ = 0;
    int totalWeight_ = 0;
};

}  // namespace kestrelon
