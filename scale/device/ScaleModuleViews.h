// What the scale module needs of the gauge scale and of the raw-data control that its page attaches, and
// the views over the real widgets that the pages attach: the pages own the widgets and the views.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/widgets/GaugeControl.h"
#include "platform/widgets/SkinElements.h"
#include "scale/device/GaugeControlHelpers.h"

namespace kestrelon {

// A gauge scale that shows the weight: a digital read-out or a quantitative (linear or circular) scale.
class WeightGaugeScale {
public:
    virtual ~WeightGaugeScale() = default;

    virtual void SetStyleName(const QString& styleName) = 0;
    virtual void SetShowBackground(bool show) = 0;
    virtual bool ShowBackground() const = 0;
};

// The segment read-out, which shows the weight as text.
class DigitalWeightGaugeScale : public WeightGaugeScale {
public:
    virtual void SetValue(const QString& text) = 0;
    virtual void SetDigitCount(int digits) = 0;
    virtual void SetDisplayMode(int mode) = 0;
    virtual void SetSegmentColorOn(platform::WindowsColor colour) = 0;
    virtual void SetSegmentColorOff(platform::WindowsColor colour) = 0;
    // Both segment colours back to the gauge's default, so that the style's own colours apply.
    virtual void ResetSegmentColors() = 0;
    // The gauge control that holds the scale.
    virtual void SetControlColor(platform::WindowsColor colour) = 0;
    virtual void SetControlTransparent(bool transparent) = 0;
};

// A linear or circular scale: a number on a dial and a collection of captions.
class QuantitativeWeightGaugeScale : public WeightGaugeScale {
public:
    virtual void SetValue(float value) = 0;
    virtual int CaptionCount() const = 0;
    virtual void SetCaptionText(int index, const QString& text) = 0;
};

// The control that receives the raw packets: a memo or a list box.
class RawDataLogControl {
public:
    virtual ~RawDataLogControl() = default;

    virtual int Height() const = 0;  // pixels
    virtual void Clear() = 0;
};

class RawDataMemo : public RawDataLogControl {
public:
    // The pixel height of one text line, as the memo's owner sets it.
    virtual int Tag() const = 0;
    virtual int LineCount() const = 0;
    virtual QString Text() const = 0;
    virtual void SetText(const QString& text) = 0;
};

class RawDataListBox : public RawDataLogControl {
public:
    virtual int ItemHeight() const = 0;
    virtual int ItemCount() const = 0;
    virtual QStringList Items() const = 0;
    virtual void AddItem(const QString& item) = 0;
};

// --- Views over the real widgets ---

// A digital scale of a gauge control.
class GaugeDigitalScaleView : public DigitalWeightGaugeScale {
public:
    explicit GaugeDigitalScaleView(platform::GaugeDigitalScale& scale) : scale_(scale) {}

    platform::GaugeDigitalScale& Scale() const { return scale_; }
    void SetStyleName(const QString& styleName) override { scale_.SetStyleName(styleName); }
    void SetShowBackground(bool show) override { scale_.SetShowBackground(show); }
    bool ShowBackground() const override { return scale_.ShowBackground(); }
    void SetValue(const QString& text) override { scale_.SetValue(text); }
    void SetDigitCount(int digits) override { scale_.SetDigitCount(digits); }
    void SetDisplayMode(int mode) override { scale_.SetDisplayMode(mode); }
    void SetSegmentColorOn(platform::WindowsColor colour) override { scale_.SetSegmentColorOn(colour); }
    void SetSegmentColorOff(platform::WindowsColor colour) override { scale_.SetSegmentColorOff(colour); }
    void ResetSegmentColors() override {
        scale_.SetSegmentColorOn(platform::kGaugeDefaultColor);
        scale_.SetSegmentColorOff(platform::kGaugeDefaultColor);
    }
    void SetControlColor(platform::WindowsColor colour) override {
        if (scale_.Control()) scale_.Control()->SetColor(colour);
    }
    void SetControlTransparent(bool transparent) override {
        if (scale_.Control()) scale_.Control()->SetTransparent(transparent);
    }

private:
    platform::GaugeDigitalScale& scale_;
};

// A linear or circular scale of a gauge control.
class GaugeQuantitativeScaleView : public QuantitativeWeightGaugeScale {
public:
    explicit GaugeQuantitativeScaleView(platform::GaugeQuantitativeScale& scale) : scale_(scale) {}

    platform::GaugeQuantitativeScale& Scale() const { return scale_; }
    void SetStyleName(const QString& styleName) override { scale_.SetStyleName(styleName); }
    void SetShowBackground(bool show) override { scale_.SetShowBackground(show); }
    bool ShowBackground() const override { return scale_.ShowBackground(); }
    void SetValue(float value) override { SetScaleValue(scale_, value); }
    int CaptionCount() const override { return GetScaleCaptions(scale_)->Count(); }
    void SetCaptionText(int index, const QString& text) override {
        GetScaleCaptions(scale_)->Item(index)->SetText(text);
    }

private:
    platform::GaugeQuantitativeScale& scale_;
};

}  // namespace kestrelon
