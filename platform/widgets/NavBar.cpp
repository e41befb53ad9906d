/*
 * Draws a navigation bar whose rows Rows() recomputes from the current state whenever they are
 * needed: the toggle, every group header, and under the active group only its visible links.
 * Painting, hit tests, hover, tooltips and the rectangle queries all use that list, so hoverRow_
 * and pressedRow_ are positions in it as laid out when they were stored. The width follows
 * expanded_ through UpdateWidth, which the width, font, group and link setters call, and follows
 * parent resizes through the event filter. Colours come from the current skin's HamburgerMenu
 * elements, or from the palette when there are none.
 */
#include "platform/widgets/NavBar.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "platform/widgets/SkinElements.h"

namespace kestrelon::platform {
namespace {

// Row heights in pixels, from the top: toggle, then group headers and the active group's link
// rows; kIconSize is the side of the square icons.
constexpr int kToggleHeight = 44;
constexpr int kGroupHeight = 40;
constexpr int kLinkHeight = 36;
constexpr int kIconSize = 24;
// A caption starts this far left of the collapsed width and keeps as much room on its right.
constexpr int kCaptionInset = 6;

// Looks up a HamburgerMenu element of the current skin; with no current skin it returns null and
// the callers fall back to the palette.
const SkinElement* MenuElement(const char* name) {
    Skin* skin = SkinElementRegistry::Instance().CurrentSkin();
    return skin != nullptr ? skin->FindElement(QStringLiteral("HamburgerMenu"), QString::fromLatin1(name)) : nullptr;
}

}  // namespace

NavBar::NavBar(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    // The bar starts collapsed, at the default width of 54.
    setFixedWidth(collapsedWidth_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Both fonts start as the widget's own font until SetStyleFont or SetItemFont replace them.
    styleFont_ = font();
    itemFont_ = font();
    // The window's width bounds the expanded bar.
    if (parent != nullptr) parent->installEventFilter(this);
}

void NavBar::SetCollapsedWidth(int width) {
    collapsedWidth_ = width;
    UpdateWidth();
}

void NavBar::SetExpandedWidth(int width) {
    expandedWidth_ = width;
    UpdateWidth();
}

void NavBar::SetExpanded(bool expanded) {
    // Setting the same state again emits nothing.
    if (expanded_ == expanded) return;
    expanded_ = expanded;
    UpdateWidth();
    emit ExpandedChanged(expanded);
}

int NavBar::ExpandedWidthNow() const {
    // Every group's captions, so that the bar keeps its width whichever group is open.
    int widest = 0;
    // Every header is measured at its bold style font and every link at the item font, including
    // links of closed groups and links whose actions are hidden.
    for (int g = 0; g < GroupCount(); ++g) {
        widest = std::max(widest, QFontMetrics(RowFont(Row{Row::GroupHeader, g, -1, {}}))
                                      .horizontalAdvance(Caption(Row{Row::GroupHeader, g, -1, {}})));
        for (int l = 0; l < LinkCount(g); ++l)
            widest = std::max(widest, QFontMetrics(itemFont_).horizontalAdvance(Caption(Row{Row::LinkRow, g, l, {}})));
    }
    // The caption starts a little left of the collapsed width and keeps that much room on its right.
    const int needed = std::max(expandedWidth_, collapsedWidth_ + widest + kCaptionInset);
    // With collapsed 54, ExpandedWidth 150 and a widest caption of 120, needed is max(150, 54 +
    // 120 + 6) = 180; in a 200-wide window it becomes min(180, 200 - 54) = 146 and captions are
    // elided, and in an 80-wide window it is held at 54.
    const QWidget* window = parentWidget();
    // Without a parent, or before the parent has a width, the width is not capped.
    if (window == nullptr || window->width() <= 0) return needed;
    return std::max(collapsedWidth_, std::min(needed, window->width() - collapsedWidth_));
}

void NavBar::UpdateWidth() {
    const int width = expanded_ ? ExpandedWidthNow() : collapsedWidth_;
    // setFixedWidth is called only when the width or one of its bounds differs; the repaint
    // happens every time, because a caption or font may have changed at the same width.
    if (width != this->width() || minimumWidth() != width || maximumWidth() != width) setFixedWidth(width);
    update();
}

int NavBar::AddGroup(const QString& name, const QString& caption, int imageIndex) {
    groups_.push_back(Group{name, caption, imageIndex, {}});
    UpdateWidth();
    // The index is the position in groups_, and it stays valid because groups are never removed.
    return GroupCount() - 1;
}

void NavBar::AddLink(int group, Action* action, int imageIndex) {
    // at() throws std::out_of_range for a group index that does not exist.
    groups_.at(group).links.push_back(Link{action, imageIndex});
    // A new caption may need a wider bar.
    connect(action, &Action::Changed, this, &NavBar::UpdateWidth);
    UpdateWidth();
}

int NavBar::LinkImageIndex(int group, int link) const {
    const Link& entry = groups_.at(group).links.at(link);
    // An explicit index wins; otherwise the action's own index is used, and -1 is returned once
    // the action is gone.
    if (entry.imageIndex >= 0 || entry.action.isNull()) return entry.imageIndex;
    return entry.action->ImageIndex();
}

void NavBar::SetActiveGroupIndex(int group) {
    // Out-of-range or unchanged indices change nothing and cause no repaint.
    if (group < 0 || group >= GroupCount() || group == activeGroup_) return;
    activeGroup_ = group;
    update();
}

void NavBar::SetSmallImages(const ImageList* images) {
    smallImages_ = images;
    update();
}

void NavBar::SetStyleFont(const QFont& font) {
    styleFont_ = font;
    UpdateWidth();
}

void NavBar::SetItemFont(const QFont& font) {
    itemFont_ = font;
    UpdateWidth();
}

std::vector<NavBar::Row> NavBar::Rows() const {
    std::vector<Row> rows;
    int y = 0;
    // Rows are stacked by y: toggle at 0 to 44, the first header at 44 to 84, two links of an
    // active first group at 84 to 120 and 120 to 156, and the next header from 156.
    rows.push_back(Row{Row::Toggle, -1, -1, QRect(0, y, width(), kToggleHeight)});
    y += kToggleHeight;
    for (int g = 0; g < GroupCount(); ++g) {
        rows.push_back(Row{Row::GroupHeader, g, -1, QRect(0, y, width(), kGroupHeight)});
        y += kGroupHeight;
        if (g != activeGroup_) continue;
        for (int l = 0; l < LinkCount(g); ++l) {
            const Action* action = groups_[g].links[l].action;
            // Deleted or hidden actions take no row, so the links after them move up and the
            // rectangle queries return empty for them.
            if (action == nullptr || !action->Visible()) continue;
            rows.push_back(Row{Row::LinkRow, g, l, QRect(0, y, width(), kLinkHeight)});
            y += kLinkHeight;
        }
    }
    return rows;
}

bool NavBar::RowEnabled(const Row& row) const {
    // The toggle and the group headers are always enabled.
    if (row.kind != Row::LinkRow) return true;
    const Action* action = groups_[row.group].links[row.link].action;
    return action != nullptr && action->Enabled();
}

QRect NavBar::ToggleRect() const {
    // The toggle is always the first row.
    return Rows().front().rect;
}

QRect NavBar::GroupRect(int group) const {
    for (const Row& row : Rows())
        if (row.kind == Row::GroupHeader && row.group == group) return row.rect;
    // An empty rectangle means the header is not laid out, as happens for any index with no group.
    return {};
}

QRect NavBar::LinkRect(int group, int link) const {
    for (const Row& row : Rows())
        if (row.kind == Row::LinkRow && row.group == group && row.link == link) return row.rect;
    return {};
}

QRect NavBar::CaptionRect(const Row& row) const {
    // With collapsed 54 and a bar 180 wide, the caption starts at x 48 and is 126 wide, so it ends
    // at 174 and leaves 6 on the right.
    return {collapsedWidth_ - kCaptionInset, row.rect.top(), row.rect.width() - collapsedWidth_, row.rect.height()};
}

QString NavBar::Caption(const Row& row) const {
    if (row.kind == Row::GroupHeader) return groups_[row.group].caption;
    if (row.kind == Row::LinkRow) {
        const Action* action = groups_[row.group].links[row.link].action;
        return action != nullptr ? action->Caption() : QString();
    }
    return {};
}

QFont NavBar::RowFont(const Row& row) const {
    // The toggle and link rows use the item font; only headers are bold.
    if (row.kind != Row::GroupHeader) return itemFont_;
    QFont header = styleFont_;
    header.setBold(true);
    return header;
}

QRect NavBar::LinkCaptionRect(int group, int link) const {
    for (const Row& row : Rows())
        if (row.kind == Row::LinkRow && row.group == group && row.link == link) return CaptionRect(row);
    return {};
}

QSize NavBar::sizeHint() const {
    int height = 0;
    // The last row's bottom plus one gives the total height; the width is the set width of the
    // state, not the measured one.
    for (const Row& row : Rows()) height = row.rect.bottom() + 1;
    return {expanded_ ? expandedWidth_ : collapsedWidth_, height};
}

QColor NavBar::BackgroundColour() const {
    // A skin colour goes through ColorFromWindows; with no skin element, a palette role is used
    // instead.
    if (const SkinElement* element = MenuElement("Background")) return ColorFromWindows(element->Color);
    return palette().color(QPalette::Button);
}

QColor NavBar::TextColour() const {
    if (const SkinElement* element = MenuElement("Item")) return ColorFromWindows(element->TextColor);
    return palette().color(QPalette::ButtonText);
}

QColor NavBar::SelectedColour() const {
    if (const SkinElement* element = MenuElement("ItemSelected")) return ColorFromWindows(element->Color);
    return palette().color(QPalette::Midlight);
}

void NavBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor background = BackgroundColour();
    painter.fillRect(rect(), background);
    const QColor text = TextColour();
    const QColor accent = palette().color(QPalette::Highlight);
    const std::vector<Row> rows = Rows();
    // Icons are centred in the collapsed column: (54 - 24) / 2 puts them 15 from the left.
    const int iconLeft = (collapsedWidth_ - kIconSize) / 2;
    for (int index = 0; index < static_cast<int>(rows.size()); ++index) {
        const Row& row = rows[index];
        const bool enabled = RowEnabled(row);
        // Only enabled rows show the hover tint, which is the text colour at alpha 28.
        if (index == hoverRow_ && enabled) {
            QColor hover = text;
            hover.setAlpha(28);
            painter.fillRect(row.rect, hover);
        }
        // The icon is centred vertically in its row.
        const QRect iconRect(iconLeft, row.rect.top() + (row.rect.height() - kIconSize) / 2, kIconSize, kIconSize);
        QColor rowText = text;
        if (!enabled) rowText.setAlpha(110);
        if (row.kind == Row::Toggle) {
            painter.setPen(QPen(text, 2, Qt::SolidLine, Qt::RoundCap));
            for (int line = 0; line < 3; ++line) {
                // The hamburger lines lie 6, 12 and 18 pixels below the icon's top and are inset 3
                // from each side.
                const int y = iconRect.top() + 6 + line * 6;
                painter.drawLine(iconRect.left() + 3, y, iconRect.right() - 3, y);
            }
            continue;
        }
        int imageIndex = -1;
        if (row.kind == Row::GroupHeader) {
            imageIndex = groups_[row.group].imageIndex;
            // The active header is filled with the selected colour and gets a 3-pixel accent
            // strip, inset 8 from its top and bottom.
            if (row.group == activeGroup_) {
                painter.fillRect(row.rect, SelectedColour());
                painter.fillRect(QRect(row.rect.left(), row.rect.top() + 8, 3, row.rect.height() - 16), accent);
            }
        } else {
            imageIndex = LinkImageIndex(row.group, row.link);
        }
        if (smallImages_ != nullptr) {
            // Rows whose image index yields a null pixmap draw no icon.
            const QPixmap image = smallImages_->Image(imageIndex);
            if (!image.isNull()) {
                // The opacity is reset so that the rows after a disabled one draw at full
                // strength.
                if (!enabled) painter.setOpacity(0.45);
                painter.drawPixmap(iconRect, image);
                painter.setOpacity(1.0);
            }
        }
        // While collapsed, only icons are drawn; expanded captions are elided at the right to fit
        // CaptionRect.
        if (expanded_) {
            painter.setFont(RowFont(row));
            painter.setPen(rowText);
            const QRect textRect = CaptionRect(row);
            painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                             painter.fontMetrics().elidedText(Caption(row), Qt::ElideRight, textRect.width()));
        }
    }
    // A hairline between the bar and the page: the text colour at 40/255 over the background, mixed here,
    // because Qt blends a translucent line of the bar's height on a pool of threads it starts for it.
    const auto mixed = [&](int (QColor::*channel)() const) {
        // With a black text colour and a background channel of 255, this gives (0 * 40 + 255 *
        // 215) / 255 = 215.
        return ((text.*channel)() * 40 + (background.*channel)() * 215) / 255;
    };
    painter.fillRect(QRect(width() - 1, 0, 1, height()),
                     QColor(mixed(&QColor::red), mixed(&QColor::green), mixed(&QColor::blue)));
}

void NavBar::ActivateRow(const Row& row) {
    switch (row.kind) {
        case Row::Toggle:
            SetExpanded(!expanded_);
            break;
        case Row::GroupHeader:
            // The group-click handler runs even when the group was already active and
            // SetActiveGroupIndex changed nothing.
            SetActiveGroupIndex(row.group);
            if (onGroupClick_) onGroupClick_(row.group);
            break;
        case Row::LinkRow:
            if (Action* action = groups_[row.group].links[row.link].action) action->Execute();
            break;
    }
}

void NavBar::mousePressEvent(QMouseEvent* event) {
    // Every press clears the pressed row, so a right-button press or a press outside all rows
    // leaves nothing to activate.
    pressedRow_ = -1;
    if (event->button() != Qt::LeftButton) return;
    const std::vector<Row> rows = Rows();
    for (int index = 0; index < static_cast<int>(rows.size()); ++index)
        if (rows[index].rect.contains(event->position().toPoint())) pressedRow_ = index;
}

void NavBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || pressedRow_ < 0) return;
    const std::vector<Row> rows = Rows();
    const int pressed = pressedRow_;
    pressedRow_ = -1;
    // The rows may have changed between press and release, for instance when an action was hidden,
    // so the stored index is checked against the new list.
    if (pressed >= static_cast<int>(rows.size())) return;
    const Row row = rows[pressed];
    // A click counts only when the release is inside the pressed row and that row is enabled.
    if (!row.rect.contains(event->position().toPoint()) || !RowEnabled(row)) return;
    ActivateRow(row);
}

void NavBar::mouseMoveEvent(QMouseEvent* event) {
    int hover = -1;
    const std::vector<Row> rows = Rows();
    for (int index = 0; index < static_cast<int>(rows.size()); ++index)
        if (rows[index].rect.contains(event->position().toPoint())) hover = index;
    // The bar is repainted only when the hovered row changes.
    if (hover != hoverRow_) {
        hoverRow_ = hover;
        update();
    }
}

void NavBar::leaveEvent(QEvent*) {
    hoverRow_ = -1;
    update();
}

bool NavBar::eventFilter(QObject* watched, QEvent* event) {
    // Only the expanded width depends on the window, so resizes are ignored while collapsed.
    if (watched == parentWidget() && event->type() == QEvent::Resize && expanded_) UpdateWidth();
    return QWidget::eventFilter(watched, event);
}

bool NavBar::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Outside every row the widget's own tooltip is used; a link shows its action's hint and a
        // header its caption.
        QString tip = toolTip();
        for (const Row& row : Rows()) {
            if (!row.rect.contains(help->pos())) continue;
            if (row.kind == Row::LinkRow)
                tip = groups_[row.group].links[row.link].action->Hint();
            else if (row.kind == Row::GroupHeader)
                tip = groups_[row.group].caption;
        }
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        // Returning true marks the tooltip event as handled, so the base class does not show one
        // as well.
        return true;
    }
    return QWidget::event(event);
}

}  // namespace kestrelon::platform
