// The registry of the skins the program can wear: each a name, a group, icons, colour palettes and the
// element table that screens read and adjust while it is current.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/widgets/SkinElements.h"

namespace kestrelon::platform {

// The colours of one palette of a skin; the rest of the window palette is derived from them.
struct SkinPalette {
    QString Name;
    QColor Window;      // form and panel background
    QColor Text;        // text on Window and Base
    QColor Base;        // editors, lists, the gauge face
    QColor Button;      // button faces
    QColor Accent;      // selection, focus, default button, checked items
    QColor AccentText;  // text on Accent
    QColor NavBar;      // the navigation bar's background
    QColor NavBarText;  // its item texts and icons
};

// How tightly a skin packs its controls.
enum class SkinSpacing { Regular, Compact };

// A skin as the registry holds it. Internal skins are registered for the library's own use and never
// offered to the user.
struct SkinDefinition {
    QString Name;
    QString Group;
    SkinSpacing Spacing = SkinSpacing::Regular;
    bool Internal = false;
    // At least one; the first is the skin's default.
    std::vector<SkinPalette> Palettes;

    QStringList PaletteNames() const;
    // The palette of that name (exact), or null.
    const SkinPalette* FindPalette(const QString& name) const;
    // An icon of the given edge length drawn in the colours of the first palette: a small window with its
    // title bar, navigation strip and content.
    QPixmap Icon(int size) const;
    // A fresh element table in the colours of the palette.
    std::unique_ptr<Skin> CreateElements(const SkinPalette& palette) const;
};

// Recolours an element table in place for another palette of the same skin; content offsets, and any
// adjustment made to them, stay.
void RecolorElements(Skin& skin, const SkinPalette& palette);

// The skins of the process in registration order; starts with the skins that ship with the program.
// Main thread only.
class SkinRegistry {
public:
    static SkinRegistry& Instance();

    // The name used where a stored or asked-for name is unknown.
    static QString DefaultSkinName() { return QStringLiteral("WXICompact"); }

    // A skin of a name already registered (without regard to letter case) replaces it in its place.
    void Register(SkinDefinition skin);

    const std::vector<SkinDefinition>& Skins() const { return skins_; }
    // By name without regard to letter case, as skin names are compared; null when unknown.
    const SkinDefinition* Find(const QString& name) const;

private:
    SkinRegistry();

    std::vector<SkinDefinition> skins_;
};

}  // namespace kestrelon::platform
