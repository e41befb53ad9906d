// Colour schemes of the gauge styles. Each name gets colours that suggest it; SilverBlue and
// LinearSportCar are the circular and linear kinds' spellings of SilverBlur and SportCar and share their
// schemes.
#include "platform/widgets/GaugeStyles.h"

#include <map>

namespace kestrelon::platform {

namespace {

// The kind codes this file treats apart: 7 gets its own shorter list, 0 and 2 get one name
// respelled, and every other code gets the 22 base names unchanged.
constexpr int kCircular = 0;
constexpr int kLinear = 2;
constexpr int kCircularWide = 7;

// The 22 names in the control's order, built on the first call and shared by every later one;
// GaugeStyleNames copies the list before respelling a name, so the shared list itself never
// changes.
const QStringList& BaseNames() {
    static const QStringList names{
        "AfricaSunset", "Classic",    "CleanWhite",  "Clever",   "Cosmic",     "DarkNight",      "DeepFire", "Disco",
        "Eco",          "Future",     "IceColdZone", "iStyle",   "Mechanical", "Military",       "Red",      "Retro",
        "ShiningDark",  "SilverBlur", "Smart",       "SportCar", "White",      "YellowSubmarine"};
    return names;
}

// The 13 names of the wide kind, all taken from the base list and in the same relative order. It
// has no Classic, which GaugeStyleScheme still falls back to for this kind.
const QStringList& WideNames() {
    static const QStringList names{"AfricaSunset", "CleanWhite", "DarkNight", "DeepFire", "Disco",
                                   "IceColdZone",  "Mechanical", "Military",  "Retro",    "ShiningDark",
                                   "SilverBlur",   "SportCar",   "White"};
    return names;
}

// Turns seven colour strings into a scheme in the struct's field order; a string QColor cannot
// parse gives an invalid colour, not an error.
GaugeColorScheme Scheme(const char* face, const char* rim, const char* ticks, const char* needle, const char* text,
                        const char* on, const char* off) {
    return {QColor(face), QColor(rim), QColor(ticks), QColor(needle), QColor(text), QColor(on), QColor(off)};
}

// Keyed by the base spellings only; every base name has an entry, so any offered name finds one
// once SilverBlue or LinearSportCar is mapped back.
const std::map<QString, GaugeColorScheme>& Schemes() {
    // face, rim, ticks, needle, text, lit segment, unlit segment
    static const std::map<QString, GaugeColorScheme> schemes{
        {"AfricaSunset", Scheme("#f6c453", "#8c3b12", "#5a2409", "#c0392b", "#3d1806", "#7a1f00", "#e9b347")},
        {"Classic", Scheme("#f2f2f2", "#5c5c5c", "#202020", "#d01010", "#202020", "#202020", "#dcdcdc")},
        {"CleanWhite", Scheme("#ffffff", "#c8c8c8", "#4a4a4a", "#1e88e5", "#333333", "#1e1e1e", "#ececec")},
        {"Clever", Scheme("#e8f1f8", "#3b6e8f", "#1d3c52", "#f39c12", "#1d3c52", "#124a6e", "#cddde8")},
        {"Cosmic", Scheme("#1b1036", "#7b4fd6", "#c9b8ff", "#ff4fd8", "#e6ddff", "#d6c6ff", "#2e2152")},
        {"DarkNight", Scheme("#101418", "#3a4450", "#9fb3c8", "#ffb300", "#d8e2ec", "#4fc3f7", "#1d2630")},
        {"DeepFire", Scheme("#2a0a05", "#b3260e", "#ff9e6d", "#ffd000", "#ffd2bf", "#ff5a1f", "#43140b")},
        {"Disco", Scheme("#2d0b3a", "#e91e63", "#ffeb3b", "#00e5ff", "#fff59d", "#ff4081", "#4a1a5c")},
        {"Eco", Scheme("#eef7e4", "#4c8c2b", "#2f5d16", "#7cb342", "#2f5d16", "#2e6b12", "#d3e8c2")},
        {"Future", Scheme("#0d1b2a", "#00bcd4", "#80deea", "#00e676", "#b2ebf2", "#00e5ff", "#12303d")},
        {"IceColdZone", Scheme("#e3f4fc", "#5aa9d6", "#1f5f86", "#0277bd", "#124563", "#0d5c8c", "#c4e3f3")},
        {"iStyle", Scheme("#fafafa", "#9e9e9e", "#424242", "#ff3b30", "#212121", "#007aff", "#e4e4e4")},
        {"Mechanical", Scheme("#d9d4c7", "#6d6555", "#2f2a20", "#3c3c3c", "#2f2a20", "#2a261d", "#c6c0b0")},
        {"Military", Scheme("#3d4a2a", "#8a8f5c", "#d7dbb5", "#e0c341", "#e6e8cc", "#c9e265", "#4c5a36")},
        {"Red", Scheme("#fff1f0", "#c62828", "#8e0000", "#c62828", "#8e0000", "#b71c1c", "#f6d0cd")},
        {"Retro", Scheme("#f3e5c0", "#8d6e47", "#4e3b22", "#a0522d", "#4e3b22", "#6b3e12", "#e3cfa0")},
        {"ShiningDark", Scheme("#1a1a1a", "#b0b0b0", "#f0f0f0", "#ff1744", "#ffffff", "#ff1744", "#2f2f2f")},
        {"SilverBlur", Scheme("#dfe4ea", "#8395a7", "#2f3b48", "#576574", "#222f3e", "#27384a", "#c8d0d9")},
        {"Smart", Scheme("#f5f7fa", "#34495e", "#2c3e50", "#16a085", "#2c3e50", "#16a085", "#dde3e8")},
        {"SportCar", Scheme("#141414", "#d32f2f", "#ffffff", "#ff9100", "#ffffff", "#ff9100", "#2a2a2a")},
        {"White", Scheme("#ffffff", "#e0e0e0", "#616161", "#424242", "#424242", "#303030", "#f0f0f0")},
        {"YellowSubmarine", Scheme("#ffe14d", "#1a4e8a", "#0b2d55", "#1a4e8a", "#0b2d55", "#0b2d55", "#f0cf38")},
    };
    return schemes;
}

}  // namespace

// Works on a copy so the position in the control's order stays: for kind 0, SilverBlur, eighteenth
// in the base list, becomes SilverBlue in that same place, and for kind 2 SportCar becomes
// LinearSportCar.
QStringList GaugeStyleNames(int kindCode) {
    if (kindCode == kCircularWide) return WideNames();
    QStringList names = BaseNames();
    if (kindCode == kCircular) names.replace(names.indexOf("SilverBlur"), "SilverBlue");
    if (kindCode == kLinear) names.replace(names.indexOf("SportCar"), "LinearSportCar");
    return names;
}

// The name is checked against the kind's own list before the spellings are mapped back, so a name
// valid only for another kind falls back: SilverBlur asked for with kind 0 gives Classic, as does
// LinearSportCar with any kind but 2. The returned reference points into the static map and stays
// valid for the rest of the program.
const GaugeColorScheme& GaugeStyleScheme(int kindCode, const QString& styleName) {
    const auto& schemes = Schemes();
    QString name = styleName;
    if (!GaugeStyleNames(kindCode).contains(name)) name = "Classic";
    if (name == "SilverBlue") name = "SilverBlur";
    if (name == "LinearSportCar") name = "SportCar";
    return schemes.at(name);
}

}  // namespace kestrelon::platform
