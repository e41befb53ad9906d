/*
 * Keeps the shipped skins, each a name, group, spacing and named palettes, and builds an element
 * table from one of its palettes. A fixed table lists each element's group, name, margins and
 * functions that pick its colours from a palette; CreateElements adds every entry and then colours
 * it through RecolorElements, so recolouring later for another palette changes colours and keeps
 * margins. Registry lookups and replacements compare skin names without regard to case, while
 * palette lookups are exact. Icon paints a small window picture from a skin's first palette.
 */
#include "platform/widgets/SkinRegistry.h"

#include <QPainter>
#include <QPainterPath>

#include "platform/widgets/SkinColours.h"

namespace kestrelon::platform {
namespace {

// The elements every skin carries, with their colours taken from the palette.
struct ElementSpec {
    const char* group;
    const char* element;
    // Captureless lambdas in the table convert to these plain function pointers.
    QColor (*color)(const SkinPalette&);
    QColor (*textColor)(const SkinPalette&);
    QMargins offset;
    QMargins offsetCompact;
};

// Each entry gives normal and compact margins, e.g. Common/Button uses 6,3,6,3 and 4,2,4,2; the
// selected menu item's colour mixes the nav bar colour with 35% of the accent.
const ElementSpec kElements[] = {
    {"Common",
     "GaugeBackground",
     [](const SkinPalette& p) { return p.Base; },
     [](const SkinPalette& p) { return p.Text; },
     {},
     {}},
    {"Common",
     "DropDownButtonRight",
     [](const SkinPalette& p) { return p.Button; },
     [](const SkinPalette& p) { return p.Text; },
     {1, 1, 1, 1},
     {1, 1, 1, 1}},
    {"Common",
     "Button",
     [](const SkinPalette& p) { return p.Button; },
     [](const SkinPalette& p) { return p.Text; },
     {6, 3, 6, 3},
     {4, 2, 4, 2}},
    {"Common",
     "Selection",
     [](const SkinPalette& p) { return p.Accent; },
     [](const SkinPalette& p) { return p.AccentText; },
     {},
     {}},
    {"Form",
     "FormContent",
     [](const SkinPalette& p) { return p.Window; },
     [](const SkinPalette& p) { return p.Text; },
     {},
     {}},
    {"HamburgerMenu",
     "Background",
     [](const SkinPalette& p) { return p.NavBar; },
     [](const SkinPalette& p) { return p.NavBarText; },
     {},
     {}},
    {"HamburgerMenu",
     "Item",
     [](const SkinPalette& p) { return p.NavBar; },
     [](const SkinPalette& p) { return p.NavBarText; },
     {8, 4, 8, 4},
     {6, 2, 6, 2}},
    {"HamburgerMenu",
     "ItemSelected",
     [](const SkinPalette& p) { return Mix(p.NavBar, p.Accent, 0.35); },
     [](const SkinPalette& p) { return p.NavBarText; },
     {8, 4, 8, 4},
     {6, 2, 6, 2}},
};

SkinPalette MakePalette(const char* name, const char* window, const char* text, const char* base, const char* button,
                        const char* accent, const char* accentText, const char* navBar, const char* navBarText) {
    // Aggregate initialisation follows SkinPalette's member order, so the argument order must
    // match the struct's declaration.
    return SkinPalette{
        QString::fromLatin1(name), QColor(window), QColor(text),      QColor(base), QColor(button), QColor(accent),
        QColor(accentText),        QColor(navBar), QColor(navBarText)};
}

SkinDefinition MakeSkin(const char* name, const char* group, SkinSpacing spacing, std::vector<SkinPalette> palettes) {
    SkinDefinition skin;
    skin.Name = QString::fromLatin1(name);
    skin.Group = QString::fromLatin1(group);
    skin.Spacing = spacing;
    skin.Palettes = std::move(palettes);
    return skin;
}

// Each call builds a fresh list, so the two skins that use it hold separate copies.
std::vector<SkinPalette> WxiPalettes() {
    return {
        MakePalette("Default", "#f3f3f3", "#1b1b1b", "#ffffff", "#fbfbfb", "#0067c0", "#ffffff", "#ebebeb", "#1b1b1b"),
        MakePalette("Darkness", "#202020", "#f0f0f0", "#2b2b2b", "#353535", "#4cc2ff", "#000000", "#1a1a1a", "#ffffff"),
        MakePalette("Clearness", "#eef4f9", "#13293d", "#ffffff", "#f7fafc", "#1a73a8", "#ffffff", "#dde9f2",
                    "#13293d"),
        MakePalette("Sharpness", "#26262c", "#ececf0", "#303038", "#3a3a44", "#f0a30a", "#000000", "#1c1c21",
                    "#ececf0"),
        MakePalette("Calmness", "#f2efe9", "#2a2520", "#fffdf9", "#faf7f2", "#6b5b95", "#ffffff", "#e6e0d6", "#2a2520"),
    };
}

// The skins that ship with the program, in the order the gallery offers them.
std::vector<SkinDefinition> ShippedSkins() {
    std::vector<SkinDefinition> skins;
    skins.push_back(MakeSkin("WXI", "Windows 11", SkinSpacing::Regular, WxiPalettes()));
    skins.push_back(MakeSkin("WXICompact", "Windows 11", SkinSpacing::Compact, WxiPalettes()));
    skins.push_back(MakeSkin(
        "Office2019Colorful", "Office", SkinSpacing::Regular,
        {MakePalette("Default", "#f3f3f3", "#262626", "#ffffff", "#fdfdfd", "#2b579a", "#ffffff", "#2b579a", "#ffffff"),
         MakePalette("Teal", "#f3f3f3", "#262626", "#ffffff", "#fdfdfd", "#077568", "#ffffff", "#077568", "#ffffff")}));
    skins.push_back(MakeSkin("Office2019DarkGray", "Office", SkinSpacing::Regular,
                             {MakePalette("Default", "#3b3b3b", "#f3f3f3", "#4a4a4a", "#555555", "#8ab4f8", "#1b1b1b",
                                          "#2e2e2e", "#f3f3f3")}));
    skins.push_back(MakeSkin("Blueprint", "Theme", SkinSpacing::Regular,
                             {MakePalette("Default", "#1e3a5f", "#e8f1fb", "#244770", "#2d5486", "#ffd45c", "#1e3a5f",
                                          "#162d4b", "#e8f1fb")}));
    skins.push_back(MakeSkin("SharpPlus", "Theme", SkinSpacing::Regular,
                             {MakePalette("Default", "#fafafa", "#111111", "#ffffff", "#eeeeee", "#e35a00", "#ffffff",
                                          "#333333", "#ffffff")}));
    skins.push_back(MakeSkin(
        "HighContrast", "Accessibility", SkinSpacing::Regular,
        {MakePalette("Default", "#000000", "#ffffff", "#000000", "#000000", "#ffff00", "#000000", "#000000", "#ffff00"),
         MakePalette("White", "#ffffff", "#000000", "#ffffff", "#ffffff", "#0000c0", "#ffffff", "#ffffff",
                     "#000000")}));
    skins.push_back(MakeSkin(
        "Harbour", "Kestrelon", SkinSpacing::Regular,
        {MakePalette("Default", "#eaf2f5", "#10313f", "#ffffff", "#f4f9fb", "#00838f", "#ffffff", "#0b4f5c", "#e0f4f7"),
         MakePalette("Night", "#0f2a33", "#d8eef2", "#16353f", "#1d4350", "#26c6da", "#00262d", "#0a1f26",
                     "#d8eef2")}));
    skins.push_back(MakeSkin(
        "Meadow", "Kestrelon", SkinSpacing::Compact,
        {MakePalette("Default", "#f1f6ee", "#1f2d1a", "#ffffff", "#f8fbf6", "#3f7d20", "#ffffff", "#e3eedc", "#1f2d1a"),
         MakePalette("Dusk", "#232a20", "#e4ecdf", "#2c3428", "#363f31", "#8bc34a", "#172010", "#1b2118", "#e4ecdf")}));
    skins.push_back(MakeSkin("Graphite", "Kestrelon", SkinSpacing::Regular,
                             {MakePalette("Default", "#2a2c2f", "#e6e6e6", "#34373b", "#3d4045", "#ff8f3f", "#1a1a1a",
                                          "#1f2124", "#e6e6e6")}));
    return skins;
}

}  // namespace

// Names in the order the palettes are stored.
QStringList SkinDefinition::PaletteNames() const {
    QStringList names;
    for (const SkinPalette& palette : Palettes) names << palette.Name;
    return names;
}

// Exact, case-sensitive match; the pointer refers into Palettes and is invalidated if that vector
// reallocates.
const SkinPalette* SkinDefinition::FindPalette(const QString& name) const {
    for (const SkinPalette& palette : Palettes)
        if (palette.Name == name) return &palette;
    return nullptr;
}

QPixmap SkinDefinition::Icon(int size) const {
    QPixmap icon(size, size);
    icon.fill(Qt::transparent);
    // A skin without palettes gets a fully transparent picture.
    if (Palettes.empty()) return icon;
    const SkinPalette& p = Palettes.front();
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    const double edge = size;
    // The half-pixel offset puts the 1-pixel outline on pixel centres; at size 48 the frame starts
    // at y 4.34, is 39.32 high and has 3.84 corner radii.
    const QRectF frame(0.5, 0.5 + edge * 0.08, edge - 1, edge * 0.84 - 1);
    QPainterPath outline;
    outline.addRoundedRect(frame, edge * 0.08, edge * 0.08);
    painter.setClipPath(outline);
    painter.fillRect(frame, p.Window);
    // The title band takes 18% of the frame's height and the nav bar 24% of its width.
    const double title = frame.height() * 0.18;
    painter.fillRect(QRectF(frame.left(), frame.top(), frame.width(), title), p.Accent);
    const QRectF nav(frame.left(), frame.top() + title, frame.width() * 0.24, frame.height() - title);
    painter.fillRect(nav, p.NavBar);
    // The content area is inset by 8% of the edge on each side.
    const QRectF content = QRectF(nav.right(), nav.top(), frame.right() - nav.right(), nav.height())
                               .adjusted(edge * 0.08, edge * 0.08, -edge * 0.08, -edge * 0.08);
    painter.fillRect(content, p.Base);
    // Text lines and nav dots are drawn only at 32 pixels and above; smaller icons show the colour
    // blocks alone.
    if (size >= 32) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Mix(p.Base, p.Text, 0.45));
        for (int line = 0; line < 3; ++line) {
            // Lines sit at 20%, 45% and 70% of the content's height; the third is 40% wide instead
            // of 75%.
            const double y = content.top() + content.height() * (0.2 + 0.25 * line);
            painter.drawRect(QRectF(content.left() + 3, y, content.width() * (line == 2 ? 0.4 : 0.75), 2));
        }
        painter.setBrush(p.NavBarText);
        for (int dot = 0; dot < 3; ++dot)
            painter.drawEllipse(QPointF(nav.center().x(), nav.top() + nav.height() * (0.2 + 0.22 * dot)), 2, 2);
    }
    // Clipping is turned off so the outline's stroke is not cut by its own clip path.
    painter.setClipping(false);
    painter.setPen(QPen(Mix(p.Window, p.Text, 0.4), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    return icon;
}

std::unique_ptr<Skin> SkinDefinition::CreateElements(const SkinPalette& palette) const {
    // A new table named after the definition, owned by the caller.
    auto skin = std::make_unique<Skin>(Name);
    for (const ElementSpec& spec : kElements) {
        SkinElement& element = skin->AddElement(QString::fromLatin1(spec.group), QString::fromLatin1(spec.element));
        element.ContentOffset = spec.offset;
        element.ContentOffsetCompact = spec.offsetCompact;
    }
    // Colours come from the same routine used for later palette changes, so both ways give the
    // same colours.
    RecolorElements(*skin, palette);
    return skin;
}

void RecolorElements(Skin& skin, const SkinPalette& palette) {
    for (const ElementSpec& spec : kElements) {
        SkinElement* element = skin.FindElement(QString::fromLatin1(spec.group), QString::fromLatin1(spec.element));
        // Elements absent from the table are skipped, so a table built elsewhere is recoloured
        // only where names match.
        if (element == nullptr) continue;
        // Alpha is dropped in the packed value.
        element->Color = WindowsFromColor(spec.color(palette));
        element->TextColor = WindowsFromColor(spec.textColor(palette));
    }
}

SkinRegistry& SkinRegistry::Instance() {
    static SkinRegistry registry;
    return registry;
}

SkinRegistry::SkinRegistry() : skins_(ShippedSkins()) {}

void SkinRegistry::Register(SkinDefinition skin) {
    for (SkinDefinition& existing : skins_) {
        // A case-insensitive name match replaces the skin in place, keeping its place in the
        // gallery order; a new name is appended.
        if (existing.Name.compare(skin.Name, Qt::CaseInsensitive) == 0) {
            // Pointers that Find returned for this skin now see the new definition; an append may
            // reallocate and invalidate earlier pointers.
            existing = std::move(skin);
            return;
        }
    }
    skins_.push_back(std::move(skin));
}

const SkinDefinition* SkinRegistry::Find(const QString& name) const {
    for (const SkinDefinition& skin : skins_)
        if (skin.Name.compare(name, Qt::CaseInsensitive) == 0) return &skin;
    return nullptr;
}

}  // namespace kestrelon::platform
