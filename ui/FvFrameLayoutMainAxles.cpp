// Recording axles: what Axle, Reset and each new weight do to the gauges and the axle list.
#include "ui/FvFrameLayoutMainAxles.h"

#include "platform/core/TextFormat.h"

namespace kestrelon {

using platform::GaugeDigitalScale;

AxleWeighing::AxleWeighing(GaugeDigitalScale& scaleWeight, GaugeDigitalScale& totalWeight,
                           GaugeDigitalScale& axleWeight, GaugeDigitalScale& axleCount, QListWidget& axles)
    : scaleWeight_(scaleWeight),
      totalWeight_(totalWeight),
      axleWeight_(axleWeight),
      axleCount_(axleCount),
      axles_(axles) {}

void AxleWeighing::UpdateAxleWeight() {
    live_ = true;
    if (mode_ == AxleMode::ScaleWeight || platform::Trim(scaleWeight_.Value()).isEmpty()) {
        axleWeight_.SetValue(scaleWeight_.Value());
    } else {
        axleWeight_.SetValue(platform::Format(
            "%i", {platform::StrToIntDef(scaleWeight_.Value(), 0) - platform::StrToIntDef(totalWeight_.Value(), 0)}));
    }
}

void AxleWeighing::ScaleLost() {
    live_ = false;
    axleWeight_.SetValue(QString());
}

bool AxleWeighing::Axle(const QString& units) {
    if (!live_) return false;
    const int weight = platform::StrToIntDef(axleWeight_.Value(), 0);
    if (weight < 1) return false;
    if (OnScaleSettingsEnabled) OnScaleSettingsEnabled(false);
    axleCount_.SetValue(platform::Format("%i", {axles_.count() + 1}));
    auto* line = new QListWidgetItem(
        platform::Format("Axle %2s  %5s %s", {axleCount_.Value(), platform::Format("%i", {weight}), units}));
    line->setData(kWeightRole, weight);
    axles_.addItem(line);
    if (mode_ == AxleMode::ScaleWeight) {
        totalWeight_.SetValue(platform::Format("%i", {platform::StrToIntDef(totalWeight_.Value(), 0) + weight}));
    } else {
        totalWeight_.SetValue(scaleWeight_.Value());
        // At once, not at the next weight: a slowly polled or locked indicator would otherwise let a
        // second Axle record the same axle again.
        UpdateAxleWeight();
    }
    return true;
}

void AxleWeighing::Reset() {
    if (OnScaleSettingsEnabled) OnScaleSettingsEnabled(true);
    axles_.clear();
    totalWeight_.SetValue(QStringLiteral("0"));
    axleCount_.SetValue(platform::Format("%i", {axles_.count()}));
}

std::vector<int> AxleWeighing::AxleWeights() const {
    std::vector<int> weights;
    for (int i = 0; i < axles_.count(); ++i) weights.push_back(axles_.item(i)->data(kWeightRole).toInt());
    return weights;
}

QStringList AxleWeighing::AxleLines() const {
    QStringList lines;
    for (int i = 0; i < axles_.count(); ++i) lines << axles_.item(i)->text();
    return lines;
}

}  // namespace kestrelon
