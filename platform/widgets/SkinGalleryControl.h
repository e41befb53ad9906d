// A gallery of captioned pictures in groups, one item checked at a time: the skin gallery's control.
// Items sit in rows that wrap with the control's width, with the text below each image.
#pragma once

#include <QScrollArea>
#include <QString>
#include <vector>

#include "platform/widgets/ImageList.h"

namespace kestrelon::platform {

class SkinGalleryControl : public QScrollArea {
    Q_OBJECT

public:
    explicit SkinGalleryControl(QWidget* parent = nullptr);

    void SetImages(const ImageList* images);
    // Without a background of its own the control shows its parent's.
    void SetTransparent(bool transparent);
    bool Transparent() const { return transparent_; }

    void Clear();
    // Return the new group's or item's index.
    int AddGroup(const QString& caption);
    int AddItem(int group, const QString& caption, int imageIndex);

    int GroupCount() const { return static_cast<int>(groups_.size()); }
    QString GroupCaption(int group) const { return groups_.at(group); }
    int ItemCount() const { return static_cast<int>(items_.size()); }
    QString ItemCaption(int item) const { return items_.at(item).caption; }
    int ItemGroup(int item) const { return items_.at(item).group; }

    // -1 when none is checked.
    int CheckedItem() const { return checked_; }
    void SetCheckedItem(int item);

    // Where an item is drawn, in the coordinates of the scrolled content.
    QRect ItemRect(int item) const;
    // Clicks the item as the user would: checks it and raises ItemClick.
    void ClickItem(int item);

signals:
    void ItemClick(int item);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Canvas;
    struct Item {
        QString caption;
        int imageIndex = -1;
        int group = 0;
    };

    std::vector<QString> groups_;
    std::vector<Item> items_;
    const ImageList* images_ = nullptr;
    int checked_ = -1;
    bool transparent_ = true;
    Canvas* canvas_;
};

}  // namespace kestrelon::platform
