// The widget style a skin paints with: a proxy over the skin's base style (Fusion for skins, the desktop's
// style for the Windows style) that sets control sizes for the skin's spacing and touch mode, and draws the
// slim scroll bars of the touch and hybrid modes.
#pragma once

#include <QHash>
#include <QIcon>
#include <QProxyStyle>

namespace kestrelon::platform {

// sbmDefault: the base style's scroll bars with arrows; sbmHybrid: slim, without arrows; sbmTouch: a thin
// handle only, for finger scrolling.
enum class ScrollbarMode { Default, Touch, Hybrid };

struct SkinStyleOptions {
    ScrollbarMode Scrollbars = ScrollbarMode::Default;
    bool TouchMode = false;
    bool Compact = false;
    // A skin is worn: check boxes and radio buttons are drawn in its colours (the accent when checked),
    // where the base style's would fade into a dark palette.
    bool Skinned = false;
    // Rounded corners of the slim scroll bar handles.
    int Radius = 3;

    bool operator==(const SkinStyleOptions&) const = default;
};

class SkinStyle : public QProxyStyle {
    Q_OBJECT

public:
    // Takes ownership of the base style.
    SkinStyle(QStyle* base, SkinStyleOptions options);

    const SkinStyleOptions& Options() const { return options_; }

    // Pixels added to the height of buttons, editors, list items and menu items.
    int ExtraHeight() const;

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    // The base style's icon, one per kind, read from its image files (every size of it) only when it is first
    // drawn or measured: screens ask for icons of buttons that may never show.
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    // The base style's icon, read at once.
    QIcon BaseStandardIcon(StandardPixmap standardIcon) const;

private:
    // With a skin worn, the icon with its glyphs drawn in the text colour where they would vanish.
    QIcon Readable(const QIcon& icon) const;
    void DrawIndicator(PrimitiveElement element, const QStyleOption* option, QPainter* painter) const;
    void DrawButtonPanel(const QStyleOption* option, QPainter* painter) const;
    bool SlimScrollBars() const { return options_.Scrollbars != ScrollbarMode::Default; }

    SkinStyleOptions options_;
    // Icons asked for without a style option, by icon and layout direction (right to left or not).
    mutable QHash<std::pair<int, bool>, QIcon> icons_;
};

}  // namespace kestrelon::platform
