#include "platform/widgets/SkinStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <algorithm>

#include "platform/widgets/DeferredIcon.h"

namespace kestrelon::platform {

SkinStyle::SkinStyle(QStyle* base, SkinStyleOptions options) : QProxyStyle(base), options_(options) {}

int SkinStyle::ExtraHeight() const {
    if (options_.TouchMode) return 14;
    return options_.Compact ? 0 : 4;
}

int SkinStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
        case PM_ScrollBarExtent:
            if (options_.Scrollbars == ScrollbarMode::Touch) return 8;
            if (options_.Scrollbars == ScrollbarMode::Hybrid) return 11;
            break;
        case PM_ScrollBarSliderMin:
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
    if (bar == nullptr) return QProxyStyle::subControlRect(control, option, subControl, widget);

    // No arrow buttons: the groove is the whole bar and the handle moves along all of it.
    const QRect groove = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? groove.width() : groove.height();
    const int range = bar->maximum - bar->minimum;
    const int minimumHandle = pixelMetric(PM_ScrollBarSliderMin, option, widget);
    int handle = length;
    if (range > 0) {
        const qint64 page = std::max(bar->pageStep, 1);
        handle = static_cast<int>(static_cast<qint64>(length) * page / (range + page));
        handle = std::clamp(handle, std::min(minimumHandle, length), length);
    }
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
    painter->fillRect(option->rect, palette.color(QPalette::Window));
    const QRect handle = subControlRect(control, option, SC_ScrollBarSlider, widget).adjusted(2, 2, -2, -2);
    const bool active = (option->state & State_MouseOver) || (option->activeSubControls & SC_ScrollBarSlider);
    QColor colour = active ? palette.color(QPalette::Highlight) : palette.color(QPalette::Mid);
    if (!(option->state & State_Enabled)) colour = palette.color(QPalette::Disabled, QPalette::Mid);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawRoundedRect(handle, options_.Radius, options_.Radius);
    painter->restore();
}

void SkinStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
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
    if (option != nullptr) return QProxyStyle::standardIcon(standardIcon, option, widget);
    const std::pair<int, bool> key(standardIcon, QGuiApplication::isRightToLeft());
    auto cached = icons_.constFind(key);
    if (cached == icons_.constEnd()) {
        // Once this style is gone (another skin), the style of the day gives the icon.
        cached = icons_.insert(key, DeferredIcon([style = QPointer<const SkinStyle>(this), standardIcon] {
                                   if (style != nullptr) return style->BaseStandardIcon(standardIcon);
                                   QStyle* current = QApplication::style();
                                   return current != nullptr ? current->standardIcon(standardIcon) : QIcon();
                               }));
    }
    return *cached;
}

QIcon SkinStyle::BaseStandardIcon(StandardPixmap standardIcon) const {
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
    if (down)
        face = QColor::fromRgbF((face.redF() * 9 + palette.color(group, QPalette::Mid).redF()) / 10,
                                (face.greenF() * 9 + palette.color(group, QPalette::Mid).greenF()) / 10,
                                (face.blueF() * 9 + palette.color(group, QPalette::Mid).blueF()) / 10);
    const bool accented = isDefault || option->state.testFlag(State_HasFocus);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(palette.color(group, accented ? QPalette::Highlight : QPalette::Mid), accented ? 1.5 : 1.0));
    painter->setBrush(face);
    painter->drawRoundedRect(QRectF(option->rect).adjusted(1, 1, -1, -1), options_.Radius, options_.Radius);
    painter->restore();
}

// Unchecked: the editor face inside an outline in the text colour, which stands out wherever text does. Checked: filled
// with the accent and marked in the accent's text colour, as the selection is.
void SkinStyle::DrawIndicator(PrimitiveElement element, const QStyleOption* option, QPainter* painter) const {
    const QPalette::ColorGroup group = option->state.testFlag(State_Enabled) ? QPalette::Active : QPalette::Disabled;
    const QPalette& palette = option->palette;
    const bool checked = option->state.testAnyFlags(State_On | State_NoChange);
    const auto mix = [](const QColor& a, const QColor& b, double weightOfB) {
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * weightOfB,
                                a.greenF() + (b.greenF() - a.greenF()) * weightOfB,
                                a.blueF() + (b.blueF() - a.blueF()) * weightOfB);
    };
    const QColor base = palette.color(group, QPalette::Base);
    const QColor text = palette.color(group, QPalette::Text);
    QColor fill = checked ? palette.color(group, QPalette::Highlight) : base;
    if (option->state.testFlag(State_Sunken)) fill = mix(fill, text, 0.15);
    const QColor outline = checked ? fill : text;
    const QColor mark = palette.color(group, QPalette::HighlightedText);

    const int side = std::min(option->rect.width(), option->rect.height());
    const QRectF box = QRectF(QRect(0, 0, side, side).translated(option->rect.center() - QPoint(side / 2, side / 2)))
                           .adjusted(1.0, 1.0, -1.0, -1.0);
    const double pen = std::max(1.0, side / 12.0);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(outline, pen));
    painter->setBrush(fill);
    const QRectF inner = box.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    if (element == PE_IndicatorRadioButton) {
        painter->drawEllipse(inner);
        if (checked) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(mark);
            const double dot = inner.width() * 0.2;
            painter->drawEllipse(inner.center(), dot, dot);
        }
    } else {
        painter->drawRoundedRect(inner, side / 6.0, side / 6.0);
        if (option->state.testFlag(State_NoChange)) {
            painter->setPen(QPen(mark, pen * 1.6, Qt::SolidLine, Qt::RoundCap));
            painter->drawLine(QPointF(inner.left() + inner.width() * 0.25, inner.center().y()),
                              QPointF(inner.right() - inner.width() * 0.25, inner.center().y()));
        } else if (checked) {
            QPainterPath tick;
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
