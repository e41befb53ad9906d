// A side navigation bar in the hamburger-menu manner: a toggle that collapses the bar to its icons or
// expands it with captions, groups of links, and the active group's links below the group headers. Links
// show their actions' caption, hint, image and enabled state, and execute them when clicked.
#pragma once

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <vector>

#include "platform/core/Action.h"
#include "platform/widgets/ImageList.h"

namespace kestrelon::platform {

class NavBar : public QWidget {
    Q_OBJECT

public:
    explicit NavBar(QWidget* parent = nullptr);

    // Widths of the two states. Expanded, the bar is at least ExpandedWidth and as wide as its widest
    // caption needs at its fonts, unless its window cannot give that room (then captions are elided).
    int CollapsedWidth() const { return collapsedWidth_; }
    void SetCollapsedWidth(int width);
    int ExpandedWidth() const { return expandedWidth_; }
    void SetExpandedWidth(int width);
    bool Expanded() const { return expanded_; }
    void SetExpanded(bool expanded);

    // Returns the group's index.
    int AddGroup(const QString& name, const QString& caption, int imageIndex);
    // A link to the action; an image index of -1 takes the action's own.
    void AddLink(int group, Action* action, int imageIndex = -1);
    int GroupCount() const { return static_cast<int>(groups_.size()); }
    QString GroupName(int group) const { return groups_.at(group).name; }
    int LinkCount(int group) const { return static_cast<int>(groups_.at(group).links.size()); }
    Action* LinkAction(int group, int link) const { return groups_.at(group).links.at(link).action; }
    int LinkImageIndex(int group, int link) const;

    int ActiveGroupIndex() const { return activeGroup_; }
    void SetActiveGroupIndex(int group);

    // Images of the group headers and links; the large list is kept for the expanded headers of other views.
    const ImageList* SmallImages() const { return smallImages_; }
    void SetSmallImages(const ImageList* images);
    const ImageList* LargeImages() const { return largeImages_; }
    void SetLargeImages(const ImageList* images) { largeImages_ = images; }

    // The bar's own style: the font of its group headers (drawn bold).
    void SetStyleFont(const QFont& font);
    QFont StyleFont() const { return styleFont_; }
    // The style of every link, in each of its states (normal, hot, pressed, disabled).
    void SetItemFont(const QFont& font);
    QFont ItemFont() const { return itemFont_; }

    // Called after a group header is clicked and made active.
    void SetOnGroupClick(std::function<void(int group)> handler) { onGroupClick_ = std::move(handler); }

    // Where things are, for tests and accessibility: empty when not shown.
    QRect ToggleRect() const;
    QRect GroupRect(int group) const;
    QRect LinkRect(int group, int link) const;
    // Where a link's caption is drawn while expanded.
    QRect LinkCaptionRect(int group, int link) const;

    QSize sizeHint() const override;

signals:
    void ExpandedChanged(bool expanded);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Link {
        QPointer<Action> action;
        int imageIndex = -1;
    };
    struct Group {
        QString name;
        QString caption;
        int imageIndex = -1;
        std::vector<Link> links;
    };
    // A row of the bar as laid out now.
    struct Row {
        enum Kind { Toggle, GroupHeader, LinkRow } kind;
        int group = -1;
        int link = -1;
        QRect rect;
    };

    std::vector<Row> Rows() const;
    QRect CaptionRect(const Row& row) const;
    QString Caption(const Row& row) const;
    QFont RowFont(const Row& row) const;
    // The expanded width for the captions at the fonts, within the room of the window.
    int ExpandedWidthNow() const;
    void UpdateWidth();
    bool RowEnabled(const Row& row) const;
    void ActivateRow(const Row& row);
    QColor BackgroundColour() const;
    QColor TextColour() const;
    QColor SelectedColour() const;

    std::vector<Group> groups_;
    int activeGroup_ = 0;
    bool expanded_ = false;
    int collapsedWidth_ = 54;
    int expandedWidth_ = 150;
    const ImageList* smallImages_ = nullptr;
    const ImageList* largeImages_ = nullptr;
    QFont styleFont_;
    QFont itemFont_;
    std::function<void(int)> onGroupClick_;
    int pressedRow_ = -1;
    int hoverRow_ = -1;
};

}  // namespace kestrelon::platform
