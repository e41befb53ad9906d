#include "platform/widgets/ImageList.h"

namespace kestrelon::platform {

ImageList::ImageList(const QString& name, QSize size) : name_(name), size_(size) {}

void ImageList::Add(const QPixmap& image) {
    if (image.isNull() || image.deviceIndependentSize().toSize() == size_) {
        images_.push_back(image);
        return;
    }
    images_.push_back(image.scaled(size_, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QPixmap ImageList::Image(int index) const {
    if (index < 0 || index >= Count()) return {};
    return images_[static_cast<size_t>(index)];
}

QIcon ImageList::Icon(int index) const {
    const QPixmap image = Image(index);
    return image.isNull() ? QIcon() : QIcon(image);
}

}  // namespace kestrelon::platform
