// Small functions that turn a stored scale kind code into a gauge scale, give a new scale its caption,
// list a kind's styles and reach a scale's value, captions and rectangular layout.
#pragma once

#include <QStringList>
#include <QtGlobal>

#include "platform/widgets/GaugeControl.h"

namespace kestrelon {

// Adds one scale of the kind (codes above 7 make a digital scale) inside an update bracket of the control.
platform::GaugeCustomScale* AddGaugeScale(quint8 kindCode, platform::GaugeControl& control);

// Adds a caption, then places the scale's first caption as suits its kind and enlarges its font by a
// quarter (whole points, rounded down). A digital scale gets none: the result is null.
platform::GaugeCaption* AddGaugeScaleCaption(platform::GaugeCustomScale& scale);

// Clears the list and fills it with the style names the kind offers, in the control's order.
void GetGaugeStyleNames(quint8 kindCode, QStringList& names);

void SetScaleValue(platform::GaugeQuantitativeScale& scale, float value);

// Null for a digital scale, which has no captions.
platform::GaugeCaptionCollection* GetScaleCaptions(platform::GaugeCustomScale& scale);

// The scale's layout options when they are rectangular (a linear scale's), otherwise null.
platform::GaugeRectangularLayout* GetRectangularLayout(platform::GaugeCustomScale& scale);

}  // namespace kestrelon
