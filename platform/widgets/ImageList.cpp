/*
 * Keeps images of one size, filled directly by Add, all at once by a deferred fill run on first
 * read, or one by one by a source called the first time each index is asked for. Count and Image
 * pass through Filled, so a pending fill runs before anything is read. Add runs any fill and makes
 * every image the source still owes before appending, then drops the source.
 */
#include "platform/widgets/ImageList.h"

#include <algorithm>

namespace kestrelon::platform {

ImageList::ImageList(const QString& name, QSize size) : name_(name), size_(size) {}

QPixmap ImageList::Fitted(const QPixmap& image) const {
    // Images already at the list's size, and null ones, are kept as they are; others keep their
    // aspect ratio, so a 32x16 image in a 16x16 list becomes 16x8.
    if (image.isNull() || image.deviceIndependentSize().toSize() == size_) return image;
    return image.scaled(size_, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void ImageList::Add(const QPixmap& image) {
    Filled();
    MakeAll();
    images_.push_back(Fitted(image));
}

void ImageList::Clear() {
    fill_ = nullptr;
    make_ = nullptr;
    made_.clear();
    images_.clear();
}

void ImageList::SetDeferredFill(std::function<void(ImageList&)> fill) {
    Clear();
    fill_ = std::move(fill);
}

void ImageList::SetImageSource(int count, std::function<QPixmap(int)> make) {
    Clear();
    images_.resize(static_cast<size_t>(std::max(count, 0)));
    made_.assign(images_.size(), false);
    make_ = std::move(make);
}

void ImageList::MakeAll() {
    for (int index = 0; index < static_cast<int>(made_.size()); ++index) Image(index);
    make_ = nullptr;
    made_.clear();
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
    const auto at = static_cast<size_t>(index);
    if (at < made_.size() && !made_[at]) {
        made_[at] = true;
        images_[at] = Fitted(make_(index));
    }
    return images_[at];
}

QIcon ImageList::Icon(int index) const {
    const QPixmap image = Image(index);
    return image.isNull() ? QIcon() : QIcon(image);
}

}  // namespace kestrelon::platform
