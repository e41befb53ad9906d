// The weight on the page's gauge scale and the raw packets in its log control.
#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>

#include "scale/device/DMScaleAP.h"
#include "scale/settings/DMScaleSettingsAP.h"
#include "scale/settings/Packethelpers.h"
#include "services/SkinHelpers.h"

namespace kestrelon {

using platform::DataSource;
using platform::Field;

namespace {

int DigitCount(const QString& captionFormat) {
    return static_cast<int>(captionFormat.size()) - (captionFormat.contains('.') ? 1 : 0);
}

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
    if (GaugeScale == nullptr) return;
    const TDMScaleSettings& settings = *ScaleSettings;
    GaugeScale->SetStyleName(settings.GetStyleName());
    GaugeScale->SetShowBackground(settings.GetBackgroundVisible() != 0);
    if (auto* digital = dynamic_cast<DigitalWeightGaugeScale*>(GaugeScale)) {
        digital->SetDigitCount(DigitCount(settings.GetCaptionFormat()));
        digital->SetDisplayMode(settings.GetDisplayMode());
        ApplyDigitalColours(*digital);
    }
}

// Segment colours and background of a digital scale; a shown background brings the style's own colours.
void TDMScale::ApplyDigitalColours(DigitalWeightGaugeScale& scale) {
    const TDMScaleSettings& settings = *ScaleSettings;
    if (scale.ShowBackground()) {
        scale.ResetSegmentColors();
    } else {
        scale.SetSegmentColorOn(settings.GetPixelColorOn());
        scale.SetSegmentColorOff(settings.GetPixelColorOff());
    }
    const platform::WindowsColor background = settings.GetBackgroundColor();
    SetSkinElementColor(QStringLiteral("Common"), QStringLiteral("GaugeBackground"), background);
    scale.SetControlColor(background);
    scale.SetControlTransparent(scale.ShowBackground());
}

void TDMScale::DataSourceScaleDisplayDataChange(DataSource& sender, Field* field) {
    if (!SettingsApply(sender.State()) || GaugeScale == nullptr) return;
    const TDMScaleSettings& settings = *ScaleSettings;
    const QString column = field ? field->FieldName().toLower() : QString();
    const bool all = field == nullptr;
    namespace columns = schema::scale_display;
    if (all || column == columns::style_name) GaugeScale->SetStyleName(settings.GetStyleName());
    if (all || column == columns::background_visible)
        GaugeScale->SetShowBackground(settings.GetBackgroundVisible() != 0);
    if (auto* digital = dynamic_cast<DigitalWeightGaugeScale*>(GaugeScale)) {
        if (all || column == columns::caption_format) digital->SetDigitCount(DigitCount(settings.GetCaptionFormat()));
        if (all || column == columns::display_mode) digital->SetDisplayMode(settings.GetDisplayMode());
        ApplyDigitalColours(*digital);
    }
}

void TDMScale::ActionSkinFormExecute() {
    if (DataSourceScaleDisplay.GetDataSet() != nullptr)
        DataSourceScaleDisplayDataChange(DataSourceScaleDisplay, nullptr);
}

void TDMScale::UpdateDigitalGauge() {
    auto* digital = dynamic_cast<DigitalWeightGaugeScale*>(GaugeScale);
    if (digital == nullptr) return;
    if (!WeightLocked) digital->SetValue(WeightText);
    if (!digital->ShowBackground()) {
        digital->SetSegmentColorOn((WeightStatus & SCALE_STATUS_MOTION) ? ScaleSettings->GetPixelColorMotion()
                                                                        : ScaleSettings->GetPixelColorOn());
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
