// A list of images of one size that actions, buttons and alert windows pick by index.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

namespace kestrelon::platform {

class ImageList {
public:
    ImageList(const QString& name, QSize size);

    QString Name() const { return name_; }
    QSize Size() const { return size_; }
    int Count() const { return static_cast<int>(Filled().size()); }

    // Appends the image, scaled to the list's size when it has another one.
    void Add(const QPixmap& image);
    void Clear();
    // Replaces the images with what fill adds, run on the list's first use: a list few screens show costs
    // nothing until one does.
    void SetDeferredFill(std::function<void(ImageList&)> fill);
    // Replaces the images with count images that make draws, each the first time it is asked for: a screen
    // that shows a few of a long list makes only those.
    void SetImageSource(int count, std::function<QPixmap(int index)> make);

    // A null pixmap (or icon) for an index out of range, so a wrong index shows no image rather than failing.
    QPixmap Image(int index) const;
    QIcon Icon(int index) const;

private:
    const std::vector<QPixmap>& Filled() const;
    QPixmap Fitted(const QPixmap& image) const;
    // Makes the images the source has not made yet, before the list changes.
    void MakeAll();

    QString name_;
    QSize size_;
    mutable std::vector<QPixmap> images_;
    mutable std::function<void(ImageList&)> fill_;
    std::function<QPixmap(int)> make_;
    mutable std::vector<bool> made_;
};

}  // namespace kestrelon::platform
