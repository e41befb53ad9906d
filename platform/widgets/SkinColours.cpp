/*
 * Mixes colours channel by channel on their sRGB values, and measures WCAG contrast from
 * linearised channels.
 */
#include "platform/widgets/SkinColours.h"

#include <algorithm>
#include <cmath>

namespace kestrelon::platform {

QColor Mix(const QColor& a, const QColor& b, double weightOfB) {
    // Each channel moves linearly: weight 0.25 takes red 0 toward 1 to 0.25. The result is always
    // opaque, since no alpha is passed.
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * weightOfB,
                            a.greenF() + (b.greenF() - a.greenF()) * weightOfB,
                            a.blueF() + (b.blueF() - a.blueF()) * weightOfB);
}

double Luminance(const QColor& colour) {
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    // Black on white gives (1 + 0.05) / (0 + 0.05) = 21, and swapping a and b gives the same
    // ratio.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace kestrelon::platform
