// Recording axles: what Axle, Reset and each new weight do to the gauges and the axle list.
#include "ui/FvFrameLayoutMainAxles.h"

#include <limits>

namespace kestrelon {

using platform::GaugeDigitalScale;

int GaugeTextToInt(const QString& text, int defaultValue) {
    QString number = text;
    qsizetype start = 0;
    while (start < number.size() && number.at(start) == ' ') ++start;
    number = number.mid(start);
    bool ok = false;
    qlonglong value = 0;
    const bool negative = number.startsWith('-');
    if (negative || number.startsWith('+')) number.remove(0, 1);
    const bool hex = number.startsWith('$');
    if (hex) number.remove(0, 1);
    // Every character a digit: the runtime allows no trailing blanks or other text.
    for (QChar c : number)
        if (!(c.isDigit() || (hex && QStringLiteral("abcdefABCDEF").contains(c))) || c.unicode() > 127)
            return defaultValue;
    if (!number.isEmpty()) value = number.toLongLong(&ok, hex ? 16 : 10);
    if (!ok) return defaultValue;
    if (negative) value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return defaultValue;
    return static_cast<int>(value);
}

AxleWeighing::AxleWeighing(GaugeDigitalScale& scaleWeight, GaugeDigitalScale& totalWeight,
                           GaugeDigitalScale& axleWeight, GaugeDigitalScale& axleCount, QListWidget& axles)
    : scaleWeight_(scaleWeight),
      totalWeight_(totalWeight),
      axleWeight_(axleWeight),
      axleCount_(axleCount),
      axles_(axles) {}

void AxleWeighing::UpdateAxleWeight() {
    if (mode_ == AxleMode::ScaleWeight) {
        axleWeight_.SetValue(scaleWeight_.Value());
    } else {
        axleWeight_.SetValue(
            QString::number(GaugeTextToInt(scaleWeight_.Value(), 0) - GaugeTextToInt(totalWeight_.Value(), 0)));
    }
}

bool AxleWeighing::Axle(const QString& units) {
    const int weight = GaugeTextToInt(axleWeight_.Value(), 0);
    if (weight < 1) return false;
    if (OnScaleSettingsEnabled) OnScaleSettingsEnabled(false);
    axleCount_.SetValue(QString::number(axles_.count() + 1));
    auto* line = new QListWidgetItem(
        QStringLiteral("Axle %1  %2 %3").arg(axleCount_.Value(), 2).arg(QString::number(weight), 5).arg(units));
    line->setData(kWeightRole, weight);
    axles_.addItem(line);
    if (mode_ == AxleMode::ScaleWeight) {
        totalWeight_.SetValue(QString::number(GaugeTextToInt(totalWeight_.Value(), 0) + weight));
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
    axleCount_.SetValue(QString::number(axles_.count()));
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
