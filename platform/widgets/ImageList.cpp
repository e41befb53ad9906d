#include "platform/widgets/ImageList.h"

namespace kestrelon::platform {

ImageList::ImageList(const QString& name, QSize size) : name_(name), size_(size) {}

void ImageList::Add(const QPixmap& image) {
    Filled();
    if (image.isNull() || image.deviceIndependentSize().toSize() == size_) {
        images_.push_back(image);
        return;
    }
    images_.push_back(image.scaled(size_, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void ImageList::Clear() {
    fill_ = nullptr;
    images_.clear();
}

void ImageList::SetDeferredFill(std::function<void(ImageList&)> fill) {
    images_.clear();
    fill_ = std::move(fill);
}

const std::vector<QPixmap>& ImageList::Filled() const {
    if (fill_) {
        // Taken out first: the fill adds through this list.
        const auto fill = std::move(fill_);
        fill_ = nullptr;
        fill(const_cast<ImageList&>(*this));
    }
    return images_;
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
