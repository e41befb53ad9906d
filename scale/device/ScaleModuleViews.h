// What the scale module needs of the gauge scale and of the raw-data control that its page attaches:
// the pages own the widgets and implement these, so the module stays free of widget code.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/widgets/SkinElements.h"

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

}  // namespace kestrelon
