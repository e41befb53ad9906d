// Colour arithmetic of the skins: mixing two colours, and WCAG's relative luminance and contrast ratio, by
// which a skin keeps text and glyphs readable on what is behind them.
#pragma once

#include <QColor>

namespace kestrelon::platform {

// a with the part weightOfB (0 to 1) of b.
QColor Mix(const QColor& a, const QColor& b, double weightOfB);
double Luminance(const QColor& colour);
// From 1 (the same) to 21 (black on white).
double Contrast(const QColor& a, const QColor& b);

}  // namespace kestrelon::platform
