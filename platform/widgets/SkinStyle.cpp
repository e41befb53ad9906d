#include "platform/widgets/SkinStyle.h"

#include <QPainter>
#include <QStyleOptionSlider>
#include <algorithm>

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

}  // namespace kestrelon::platform
