/*
 * A proxy style whose options are fixed when it is built. It sizes controls for the touch and
 * compact modes and, in the touch and hybrid scroll bar modes, lays out and paints arrowless
 * scroll bars itself. When a skin is worn, it paints check boxes, radio buttons, button faces and
 * tab pages in the palette's colours. It also wraps icons in an engine that repaints grey glyphs
 * in the text colour when they lack contrast with the window colour of the moment.
 * drawComplexControl places the handle through subControlRect, so the two must agree. Standard
 * icons asked for without an option are cached per kind and layout direction, and their images are
 * only read once they are first drawn or measured.
 */
#include "platform/widgets/SkinStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <algorithm>
#include <utility>

#include "platform/widgets/DeferredIcon.h"
#include "platform/widgets/SkinColours.h"

namespace kestrelon::platform {
namespace {

// A glyph (an icon whose visible pixels are grey) needs this contrast with what is behind it to be seen, as
// WCAG asks of graphics.
constexpr double kGlyphContrast = 3.0;

// The pixmap of a glyph that would vanish against the window's colour (the base style's black glyphs on a
// dark skin), drawn in the text colour instead; any other pixmap as it is.
QPixmap ReadablePixmap(const QPixmap& pixmap, QIcon::Mode mode) {
    // A null pixmap is handed back untouched, so there is nothing to scan.
    if (pixmap.isNull()) return pixmap;
    // Converted to ARGB32 so that each scan line can be read directly as QRgb values.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int visible = 0, grey = 0;
    double weighted = 0, weights = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(line[x]);
            // Pixels more transparent than alpha 64 are left out of both counts, and the luminance
            // of the rest is weighted by alpha, so soft edges count for less.
            if (alpha < 64) continue;
            const QColor colour = QColor::fromRgb(line[x]);
            ++visible;
            if (colour.hsvSaturationF() < 0.25) ++grey;
            weighted += Luminance(colour) * alpha;
            weights += alpha;
        }
    }
    // Only a mostly grey image is treated as a glyph. With 50 visible pixels, 50 * 9 / 10 = 45
    // must be grey. Since visible is nonzero, some alpha of at least 64 was added, so weights is
    // positive for the division below.
    if (visible == 0 || grey < visible * 9 / 10) return pixmap;
    const QPalette palette = QApplication::palette();
    const double glyph = weighted / weights, behind = Luminance(palette.color(QPalette::Active, QPalette::Window));
    // The usual contrast ratio on luminances from 0 to 1. For example, a black glyph (0) on a
    // window of 0.02 gives 0.07 / 0.05 = 1.4, which is below 3, so it is recoloured.
    if ((std::max(glyph, behind) + 0.05) / (std::min(glyph, behind) + 0.05) >= kGlyphContrast) return pixmap;
    QImage recoloured = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&recoloured);
    // SourceIn keeps each pixel's alpha and takes only the colour of the fill, so the glyph's
    // shape and antialiasing survive.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // A disabled icon takes the disabled WindowText, so it still looks disabled after recolouring.
    painter.fillRect(recoloured.rect(), palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active,
                                                      QPalette::WindowText));
    painter.end();
    QPixmap result = QPixmap::fromImage(recoloured);
    // Without the source's ratio, a high-DPI pixmap would be drawn at a multiple of its intended
    // size.
    result.setDevicePixelRatio(pixmap.devicePixelRatio());
    return result;
}

// An icon whose glyphs are drawn readable on the palette of the moment, which a change of palette may change
// under an icon already handed out.
class ReadableIconEngine : public QIconEngine {
public:
    explicit ReadableIconEngine(QIcon base) : base_(std::move(base)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // The device's pixel ratio lets the pixmap match the screen's density; 1.0 is used when
        // the painter has no device.
        const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, ratio));
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return base_.actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return ReadablePixmap(base_.pixmap(size, mode, state), mode);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // Each request recolours against the palette current at that moment, so a palette change
        // shows up in icons already handed out.
        return ReadablePixmap(base_.pixmap(size, scale, mode, state), mode);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return base_.availableSizes(mode, state);
    }
    QString iconName() override { return base_.name(); }
    bool isNull() override { return base_.isNull(); }
    // The clone wraps the same base icon and so recolours in the same way.
    QIconEngine* clone() const override { return new ReadableIconEngine(base_); }

private:
    QIcon base_;
};

}  // namespace

SkinStyle::SkinStyle(QStyle* base, SkinStyleOptions options) : QProxyStyle(base), options_(options) {}

int SkinStyle::ExtraHeight() const {
    // Touch mode wins over Compact: 14 extra pixels whatever the spacing, otherwise 0 when compact
    // and 4 when regular.
    if (options_.TouchMode) return 14;
    return options_.Compact ? 0 : 4;
}

int SkinStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
        case PM_ScrollBarExtent:
            // The Default mode falls through to the base style's extent.
            if (options_.Scrollbars == ScrollbarMode::Touch) return 8;
            if (options_.Scrollbars == ScrollbarMode::Hybrid) return 11;
            break;
        case PM_ScrollBarSliderMin:
            // The minimum handle length, which subControlRect applies when it sizes the slim
            // handle.
            if (SlimScrollBars()) return options_.TouchMode ? 40 : 24;
            break;
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            if (options_.TouchMode) return 22;
            break;
        case PM_SmallIconSize:
            if (options_.TouchMode) return 24;
            break;
        default:
            break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize SkinStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                  const QWidget* widget) const {
    // The base style's size is taken first, and the extra height is added to it.
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    switch (type) {
        case CT_PushButton:
        case CT_ToolButton:
        case CT_LineEdit:
        case CT_ComboBox:
        case CT_SpinBox:
        case CT_ItemViewItem:
        case CT_MenuItem:
        case CT_TabBarTab:
        case CT_CheckBox:
        case CT_RadioButton:
            result.rheight() += ExtraHeight();
            // Touch push buttons also grow 16 pixels wider for the finger.
            if (type == CT_PushButton && options_.TouchMode) result.rwidth() += 16;
            break;
        default:
            break;
    }
    return result;
}

QRect SkinStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                                const QWidget* widget) const {
    if (control != CC_ScrollBar || !SlimScrollBars())
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    // An option that is not a slider option cannot be laid out here, so the base style handles it.
    if (bar == nullptr) return QProxyStyle::subControlRect(control, option, subControl, widget);

    // No arrow buttons: the groove is the whole bar and the handle moves along all of it.
    const QRect groove = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? groove.width() : groove.height();
    // The handle's share of the bar is page / (range + page). For example, length 200, range 900
    // and pageStep 100 give 200 * 100 / 1000 = 20, which is raised to 24 outside touch mode. The
    // product is taken in 64 bits so that large ranges do not overflow.
    const int range = bar->maximum - bar->minimum;
    const int minimumHandle = pixelMetric(PM_ScrollBarSliderMin, option, widget);
    // With a range of 0 or less, nothing can scroll, and the handle fills the whole bar.
    int handle = length;
    if (range > 0) {
        const qint64 page = std::max(bar->pageStep, 1);
        handle = static_cast<int>(static_cast<qint64>(length) * page / (range + page));
        // The lower bound is capped at length, so a bar shorter than the minimum handle still
        // gives a valid clamp range.
        handle = std::clamp(handle, std::min(minimumHandle, length), length);
    }
    // This maps sliderPosition onto the free travel 0..length-handle, reversed for upsideDown
    // bars.
    const int start =
        sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - handle, bar->upsideDown);
    const auto along = [&](int from, int extent) {
        return horizontal ? QRect(groove.left() + from, groove.top(), extent, groove.height())
                          : QRect(groove.left(), groove.top() + from, groove.width(), extent);
    };
    switch (subControl) {
        case SC_ScrollBarGroove:
            return groove;
        case SC_ScrollBarSlider:
            return along(start, handle);
        case SC_ScrollBarSubPage:
            return along(0, start);
        case SC_ScrollBarAddPage:
            return along(start + handle, length - start - handle);
        default:
            // Arrow buttons and any other sub-control get an empty rectangle, so they take no
            // space and cannot be hit.
            return {};
    }
}

void SkinStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                   const QWidget* widget) const {
    if (control != CC_ScrollBar || !SlimScrollBars()) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette& palette = option->palette;
    // No groove is drawn: the whole bar is filled with the window colour, and only the handle
    // shows.
    painter->fillRect(option->rect, palette.color(QPalette::Window));
    // The handle is inset by 2 pixels on every side, leaving a margin around the rounded shape.
    const QRect handle = subControlRect(control, option, SC_ScrollBarSlider, widget).adjusted(2, 2, -2, -2);
    const bool active = (option->state & State_MouseOver) || (option->activeSubControls & SC_ScrollBarSlider);
    QColor colour = active ? palette.color(QPalette::Highlight) : palette.color(QPalette::Mid);
    // A disabled bar uses the disabled Mid colour, even when the pointer is over it.
    if (!(option->state & State_Enabled)) colour = palette.color(QPalette::Disabled, QPalette::Mid);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawRoundedRect(handle, options_.Radius, options_.Radius);
    painter->restore();
}

void SkinStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    // Without a skin, indicators and panels go to the base style.
    if (options_.Skinned && (element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton)) {
        DrawIndicator(element, option, painter);
        return;
    }
    if (options_.Skinned && element == PE_PanelButtonCommand) {
        DrawButtonPanel(option, painter);
        return;
    }
    if (options_.Skinned && element == PE_FrameTabWidget) {
        // The page behind a tab is the window's colour, on which the palette's text is readable, not a lightened
        // button colour.
        painter->save();
        painter->fillRect(option->rect, option->palette.color(QPalette::Window));
        painter->setPen(option->palette.color(QPalette::Mid));
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QIcon SkinStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const {
    // Icons for a given option are wrapped fresh each time and never cached.
    if (option != nullptr) return Readable(QProxyStyle::standardIcon(standardIcon, option, widget));
    // The layout direction is part of the key because the base style may give a different icon for
    // right-to-left layouts.
    const std::pair<int, bool> key(standardIcon, QGuiApplication::isRightToLeft());
    auto cached = icons_.constFind(key);
    if (cached == icons_.constEnd()) {
        // Once this style is gone (another skin), the style of the day gives the icon.
        cached = icons_.insert(key, DeferredIcon([style = QPointer<const SkinStyle>(this), standardIcon] {
                                   // QPointer becomes null once this style is destroyed, so the
                                   // deferred load falls back to the application's current style.
                                   if (style != nullptr) return style->BaseStandardIcon(standardIcon);
                                   QStyle* current = QApplication::style();
                                   return current != nullptr ? current->standardIcon(standardIcon) : QIcon();
                               }));
    }
    // The cached entry is the plain deferred icon. Readable wraps it anew on each call, so a
    // change to Skinned in a later style does not affect what is stored.
    return Readable(*cached);
}

QIcon SkinStyle::Readable(const QIcon& icon) const {
    return options_.Skinned ? QIcon(new ReadableIconEngine(icon)) : icon;
}

QIcon SkinStyle::BaseStandardIcon(StandardPixmap standardIcon) const {
    // A null option and widget, so the base style's own icon is returned without going through
    // this style's cache.
    return QProxyStyle::standardIcon(standardIcon, nullptr, nullptr);
}

// A flat face in the palette's button colour, so that the button text keeps the contrast the palette gives it
// (a base style's gradients and hover tints lighten a dark face under light text); the default button and a
// pressed one are outlined and tinted with the accent.
void SkinStyle::DrawButtonPanel(const QStyleOption* option, QPainter* painter) const {
    const QPalette::ColorGroup group = option->state.testFlag(State_Enabled) ? QPalette::Active : QPalette::Disabled;
    const QPalette& palette = option->palette;
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    const bool isDefault = button != nullptr && button->features.testFlag(QStyleOptionButton::DefaultButton);
    const bool down = option->state.testAnyFlags(State_Sunken | State_On);
    QColor face = palette.color(group, QPalette::Button);
    // A pressed face is mixed with the Mid colour by 0.1.
    if (down) face = Mix(face, palette.color(group, QPalette::Mid), 0.1);
    // Focus gets the same accent outline as the default button, drawn with a 1.5 pixel pen instead
    // of 1.
    const bool accented = isDefault || option->state.testFlag(State_HasFocus);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(palette.color(group, accented ? QPalette::Highlight : QPalette::Mid), accented ? 1.5 : 1.0));
    painter->setBrush(face);
    // The 1 pixel inset keeps the antialiased outline inside the option's rectangle.
    painter->drawRoundedRect(QRectF(option->rect).adjusted(1, 1, -1, -1), options_.Radius, options_.Radius);
    painter->restore();
}

// Unchecked: the editor face inside an outline in the text colour, which stands out wherever text does. Checked: filled
// with the accent and marked in the accent's text colour, as the selection is.
void SkinStyle::DrawIndicator(PrimitiveElement element, const QStyleOption* option, QPainter* painter) const {
    const QPalette::ColorGroup group = option->state.testFlag(State_Enabled) ? QPalette::Active : QPalette::Disabled;
    const QPalette& palette = option->palette;
    // The partial state counts as checked, so it gets the accent fill too.
    const bool checked = option->state.testAnyFlags(State_On | State_NoChange);
    const QColor base = palette.color(group, QPalette::Base);
    const QColor text = palette.color(group, QPalette::Text);
    QColor fill = checked ? palette.color(group, QPalette::Highlight) : base;
    if (option->state.testFlag(State_Sunken)) fill = Mix(fill, text, 0.15);
    // A checked box is outlined in its own fill, so only the unchecked box shows an outline in the
    // text colour.
    const QColor outline = checked ? fill : text;
    const QColor mark = palette.color(group, QPalette::HighlightedText);

    // A square of the shorter side is centred in the rectangle. For example, 22 by 18 gives an 18
    // pixel box, inset by 1.
    const int side = std::min(option->rect.width(), option->rect.height());
    const QRectF box = QRectF(QRect(0, 0, side, side).translated(option->rect.center() - QPoint(side / 2, side / 2)))
                           .adjusted(1.0, 1.0, -1.0, -1.0);
    // The pen grows with the box: a side of 24 gives 2, and 12 or less gives 1.
    const double pen = std::max(1.0, side / 12.0);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(outline, pen));
    painter->setBrush(fill);
    // The box is shrunk by half the pen width so the whole stroke falls inside the box.
    const QRectF inner = box.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    if (element == PE_IndicatorRadioButton) {
        painter->drawEllipse(inner);
        if (checked) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(mark);
            // The radio dot's radius is one fifth of the circle's width.
            const double dot = inner.width() * 0.2;
            painter->drawEllipse(inner.center(), dot, dot);
        }
    } else {
        painter->drawRoundedRect(inner, side / 6.0, side / 6.0);
        // The partial state is tested before checked, since both are flagged as checked above; it
        // draws a dash across the middle half instead of a tick.
        if (option->state.testFlag(State_NoChange)) {
            painter->setPen(QPen(mark, pen * 1.6, Qt::SolidLine, Qt::RoundCap));
            painter->drawLine(QPointF(inner.left() + inner.width() * 0.25, inner.center().y()),
                              QPointF(inner.right() - inner.width() * 0.25, inner.center().y()));
        } else if (checked) {
            QPainterPath tick;
            // The tick runs from the left at mid height, down to a low point, then up to the upper
            // right, at fixed fractions of the inner box.
            tick.moveTo(inner.left() + inner.width() * 0.22, inner.top() + inner.height() * 0.52);
            tick.lineTo(inner.left() + inner.width() * 0.42, inner.top() + inner.height() * 0.72);
            tick.lineTo(inner.left() + inner.width() * 0.78, inner.top() + inner.height() * 0.30);
            painter->setPen(QPen(mark, pen * 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(tick);
        }
    }
    painter->restore();
}

}  // namespace kestrelon::platform
