// Recording axles: what Axle, Reset and each new weight do to the vehicle's weights and their display.
#include "ui/FvFrameLayoutMainAxles.h"

#include "platform/core/TextFormat.h"

namespace kestrelon {

using platform::GaugeDigitalScale;

namespace {

QString IntText(int value) {
    return platform::Format("%i", {value});
}

}  // namespace

AxleWeighing::AxleWeighing(GaugeDigitalScale& totalWeight, GaugeDigitalScale& axleWeight, GaugeDigitalScale& axleCount,
                           QListWidget& axles)
    : totalGauge_(totalWeight), axleGauge_(axleWeight), countGauge_(axleCount), axles_(axles) {}

void AxleWeighing::UpdateAxleWeight(const TScaleWeight& weight) {
    // A weight message that decoded nothing (the scale module's empty weight has no time) is not live.
    SetLive(weight.Time.isValid());
    scaleWeight_ = weight;
    if (mode_ == AxleMode::ScaleWeight || platform::Trim(weight.Text).isEmpty()) {
        axleWeight_ = weight.Number;
        axleGauge_.SetValue(weight.Text);
    } else {
        axleWeight_ = weight.Number - totalWeight_;
        axleGauge_.SetValue(IntText(axleWeight_));
    }
}

void AxleWeighing::ScaleLost() {
    SetLive(false);
    axleWeight_ = 0;
    axleGauge_.SetValue(QString());
}

void AxleWeighing::SetLive(bool live) {
    if (live == live_) return;
    live_ = live;
    if (OnLiveChanged) OnLiveChanged(live_);
}

bool AxleWeighing::Axle(const QString& units) {
    if (!live_) return false;
    const int weight = axleWeight_;
    if (weight < 1) return false;
    if (OnScaleSettingsEnabled) OnScaleSettingsEnabled(false);
    const QString number = IntText(axles_.count() + 1);
    countGauge_.SetValue(number);
    auto* line = new QListWidgetItem(platform::Format(kAxleLinePattern, {number, IntText(weight), units}));
    line->setData(kWeightRole, weight);
    axles_.addItem(line);
    totalWeight_ = mode_ == AxleMode::ScaleWeight ? totalWeight_ + weight : scaleWeight_.Number;
    totalGauge_.SetValue(IntText(totalWeight_));
    // At once, not at the next weight: a slowly polled or locked indicator would otherwise let a second
    // Axle record the same axle again.
    if (mode_ == AxleMode::ScaleWeightMinusTotal) UpdateAxleWeight(scaleWeight_);
    return true;
}

void AxleWeighing::Reset() {
    if (OnScaleSettingsEnabled) OnScaleSettingsEnabled(true);
    axles_.clear();
    totalWeight_ = 0;
    totalGauge_.SetValue(IntText(totalWeight_));
    countGauge_.SetValue(IntText(axles_.count()));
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
