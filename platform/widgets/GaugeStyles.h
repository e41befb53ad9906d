// The gauge styles: the names each scale kind offers, and the colour scheme of our own behind each name.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

namespace kestrelon::platform {

// What a style paints with. Every style name maps to one scheme; the schemes differ from one another.
struct GaugeColorScheme {
    QColor Face;        // dial face, or the read-out's panel
    QColor Rim;         // frame around the face
    QColor Ticks;       // ticks and tick labels
    QColor Needle;      // needle, or the linear scale's bar
    QColor Text;        // captions
    QColor SegmentOn;   // lit segments of the read-out
    QColor SegmentOff;  // unlit segments of the read-out
};

// The style names a kind offers, in the control's order (kind codes as GaugeScaleKind; codes above 7 are
// digital). The circular kind spells one SilverBlue, the linear kind one LinearSportCar; the wide kind
// offers 13, every other kind 22.
QStringList GaugeStyleNames(int kindCode);

// The scheme of a style name; a name the kind does not offer gives Classic.
const GaugeColorScheme& GaugeStyleScheme(int kindCode, const QString& styleName);

}  // namespace kestrelon::platform
