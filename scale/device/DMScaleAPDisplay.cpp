// The weight on the page's gauge scale and the raw packets in its log control.
#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <optional>
#include <utility>

#include "scale/device/DMScaleAP.h"
#include "scale/settings/DMScaleSettingsAP.h"
#include "scale/settings/Packethelpers.h"
#include "scale/settings/ScaleSettingsRows.h"
#include "scale/settings/SettingsApply.h"
#include "services/SkinHelpers.h"

namespace kestrelon {

using platform::DataSource;
using platform::Field;

namespace {

// Indicators write their numbers with "." whatever the user's locale, so they are read in the C locale
// (a comma-decimal locale would read every decimal weight as no number and freeze the dial).
float PacketNumber(const QString& text, bool* ok) {
    QLocale packetLocale = QLocale::c();
    packetLocale.setNumberOptions(QLocale::RejectGroupSeparator);
    return packetLocale.toFloat(text.trimmed(), ok);
}

// The dial takes the weight in thousands, the first caption the text itself; a text that is no number
// leaves both as they were.
void ShowOnQuantitativeGauge(QuantitativeWeightGaugeScale& gauge, const QString& text) {
    bool ok = false;
    const float value = PacketNumber(text, &ok);
    if (!ok) return;
    gauge.SetValue(value / 1000.0f);
    if (gauge.CaptionCount() > 0) gauge.SetCaptionText(0, text);
}

}  // namespace

void TDMScale::SetGaugeScale(WeightGaugeScale* gaugeScale) {
    GaugeScale = gaugeScale;
    if (GaugeScale == nullptr) {
        displayRow_.reset();
        return;
    }
    displayRow_ = ReadDisplayRow(*ScaleSettings);
    ApplyDisplayRow(*displayRow_, nullptr);
}

// The settings of the row that differ from the previous one go to the gauge scale, all of them without one.
void TDMScale::ApplyDisplayRow(const TDisplayRow& row, const TDisplayRow* previous) {
    const RowChanges changed(row, previous);
    if (changed(&TDisplayRow::StyleName)) GaugeScale->SetStyleName(row.StyleName);
    if (changed(&TDisplayRow::BackgroundVisible)) GaugeScale->SetShowBackground(row.BackgroundVisible);
    auto* digital = dynamic_cast<DigitalWeightGaugeScale*>(GaugeScale);
    if (digital == nullptr) return;
    if (changed(&TDisplayRow::CaptionFormat)) digital->SetDigitCount(row.DigitCount());
    if (changed(&TDisplayRow::DisplayMode)) digital->SetDisplayMode(row.DisplayMode);
    if (changed(&TDisplayRow::BackgroundVisible) || changed(&TDisplayRow::PixelColorOn) ||
        changed(&TDisplayRow::PixelColorOff) || changed(&TDisplayRow::BackgroundColor))
        ApplyDigitalColours(*digital, row);
}

// Segment colours and background of a digital scale; a shown background brings the style's own colours.
void TDMScale::ApplyDigitalColours(DigitalWeightGaugeScale& scale, const TDisplayRow& row) {
    if (scale.ShowBackground()) {
        scale.ResetSegmentColors();
    } else {
        scale.SetSegmentColorOn(row.PixelColorOn);
        scale.SetSegmentColorOff(row.PixelColorOff);
    }
    SetSkinElementColor(QStringLiteral("Common"), QStringLiteral("GaugeBackground"), row.BackgroundColor);
    scale.SetControlColor(row.BackgroundColor);
    scale.SetControlTransparent(scale.ShowBackground());
}

// A field or the whole row: what differs from the row last applied to this gauge scale, so that a post, which
// reports the row several times, applies each setting once.
void TDMScale::DataSourceScaleDisplayDataChange(DataSource& sender, Field* /*field*/) {
    if (!SettingsApply(sender.State()) || GaugeScale == nullptr) return;
    const std::optional<TDisplayRow> previous = std::exchange(displayRow_, ReadDisplayRow(*ScaleSettings));
    ApplyDisplayRow(*displayRow_, previous ? &*previous : nullptr);
}

// A new skin drew over the gauge scale: the whole row again.
void TDMScale::ActionSkinFormExecute() {
    const DataSource& display = DataSourceScaleDisplay;
    if (display.GetDataSet() == nullptr || !SettingsApply(display.State()) || GaugeScale == nullptr) return;
    displayRow_ = ReadDisplayRow(*ScaleSettings);
    ApplyDisplayRow(*displayRow_, nullptr);
}

void TDMScale::UpdateDigitalGauge() {
    auto* digital = dynamic_cast<DigitalWeightGaugeScale*>(GaugeScale);
    if (digital == nullptr) return;
    if (!WeightLocked) digital->SetValue(WeightText);
    if (!digital->ShowBackground()) {
        // A gauge scale attached with the module has the row once the display source reports it.
        const TDisplayRow row = displayRow_ ? *displayRow_ : ReadDisplayRow(*ScaleSettings);
        digital->SetSegmentColorOn((WeightStatus & SCALE_STATUS_MOTION) ? row.PixelColorMotion : row.PixelColorOn);
    }
}

void TDMScale::UpdateQuantitativeGauge() {
    auto* quantitative = dynamic_cast<QuantitativeWeightGaugeScale*>(GaugeScale);
    if (quantitative != nullptr && !WeightLocked) ShowOnQuantitativeGauge(*quantitative, WeightText);
}

// The not-connected text on the gauge.
void TDMScale::ShowWeightOnGauge(const QString& text) {
    if (auto* digital = dynamic_cast<DigitalWeightGaugeScale*>(GaugeScale)) {
        digital->SetValue(text);
    } else if (auto* quantitative = dynamic_cast<QuantitativeWeightGaugeScale*>(GaugeScale)) {
        ShowOnQuantitativeGauge(*quantitative, text);
    }
}

// The log is cleared rather than scrolled when the next line would not fit, so it never outgrows its control.
void TDMScale::AddToLogControl(const QString& packet) {
    if (auto* memo = dynamic_cast<RawDataMemo*>(LogControl)) {
        if (memo->Height() < (memo->LineCount() + 1) * memo->Tag()) memo->Clear();
        memo->SetText(memo->Text() + (ShowControlChars ? StrToCtrlStr(packet) + "\r\n" : packet));
    } else if (auto* listBox = dynamic_cast<RawDataListBox*>(LogControl)) {
        if (listBox->Height() < listBox->ItemHeight() * (listBox->ItemCount() + 1)) listBox->Clear();
        listBox->AddItem(ShowControlChars ? StrToCtrlStr(packet) : packet);
    }
}

void TDMScale::LogControlClearExecute() {
    if (LogControl != nullptr) LogControl->Clear();
}

void TDMScale::LogControlCopyToClipboardExecute() {
    if (auto* memo = dynamic_cast<RawDataMemo*>(LogControl)) {
        QGuiApplication::clipboard()->setText(memo->Text());
    } else if (auto* listBox = dynamic_cast<RawDataListBox*>(LogControl)) {
        QGuiApplication::clipboard()->setText(listBox->Items().join("\r\n"));
    }
}

}  // namespace kestrelon
