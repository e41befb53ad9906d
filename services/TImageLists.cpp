#include "services/TImageLists.h"

#include <QApplication>
#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QResource>
#include <QtEndian>
#include <cstring>
#include <memory>
#include <vector>

// The resource is compiled into this static library; its registration has to be pulled in by name.
static void InitMenuImageResources() {
    Q_INIT_RESOURCE(MenuImages);
}

namespace kestrelon {
namespace {

QPointer<TMenuImages> instance;

quint32 Number(const uchar* at) {
    return qFromLittleEndian<quint32>(at);
}

}  // namespace

void LoadManifestImages(platform::ImageList& list, const QString& manifestList) {
    [[maybe_unused]] static const bool registered = (InitMenuImageResources(), true);
    list.Clear();
    const QResource baked(QStringLiteral(":/menu-images/%1-%2x%3.icons")
                              .arg(manifestList)
                              .arg(list.Size().width())
                              .arg(list.Size().height()));
    if (!baked.isValid()) return;
    // An uncompressed resource is read where it lies in the program; a compressed one from a copy the
    // images share.
    const auto copy = std::make_shared<const QByteArray>(
        baked.compressionAlgorithm() == QResource::NoCompression ? QByteArray() : baked.uncompressedData());
    const uchar* data = copy->isNull() ? baked.data() : reinterpret_cast<const uchar*>(copy->constData());
    const qint64 size = copy->isNull() ? baked.size() : copy->size();
    if (size < 8 || std::memcmp(data, "KIC1", 4) != 0) return;
    // Where each image's pixels lie; an image is made only when it is first drawn.
    struct Entry {
        int width, height;
        qint64 at;
    };
    std::vector<Entry> entries;
    const quint32 count = Number(data + 4);
    qint64 at = 8;
    for (quint32 index = 0; index < count && at + 8 <= size; ++index) {
        const int width = static_cast<int>(Number(data + at));
        const int height = static_cast<int>(Number(data + at + 4));
        at += 8;
        const qint64 bytes = qint64(width) * height * 4;
        if (width <= 0 || height <= 0 || at + bytes > size) break;
        entries.push_back({width, height, at});
        at += bytes;
    }
    list.SetImageSource(static_cast<int>(entries.size()), [copy, data, entries](int index) {
        const Entry& entry = entries[static_cast<size_t>(index)];
        // The pixels are wrapped where they lie; the pixmap takes its own copy.
        const QImage image(data + entry.at, entry.width, entry.height, entry.width * 4,
                           QImage::Format_ARGB32_Premultiplied);
        return QPixmap::fromImage(image);
    });
}

TMenuImages::TMenuImages(QObject* owner) : QObject(owner) {
    setObjectName(QStringLiteral("MenuImages"));
    LoadManifestImages(MainMenu, MainMenu.Name());
    LoadManifestImages(cxImageListFrameEditorNavBar, cxImageListFrameEditorNavBar.Name());
    LoadManifestImages(cxImageListDBNavigator, cxImageListDBNavigator.Name());
    BuildImageListMainMenu();
    if (instance.isNull()) instance = this;
}

TMenuImages::~TMenuImages() = default;

void TMenuImages::BuildImageListMainMenu() {
    // Only alert windows show these; they are flattened onto the window colour of now when first shown.
    const QColor window = QApplication::palette().color(QPalette::Base);
    cxImageListMainMenu.SetDeferredFill([this, window](platform::ImageList& list) { Flatten(list, window); });
}

void TMenuImages::Flatten(platform::ImageList& list, const QColor& window) const {
    const QSize size = list.Size();
    for (int index = 0; index < MainMenu.Count(); ++index) {
        QImage canvas(size, QImage::Format_RGB888);
        canvas.fill(window);
        const QPixmap image = MainMenu.Image(index);
        {
            QPainter painter(&canvas);
            const QSize drawn = image.deviceIndependentSize().toSize();
            painter.drawPixmap((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2, image);
        }
        QPixmap flattened = QPixmap::fromImage(canvas);
        flattened.setMask(flattened.createMaskFromColor(window, Qt::MaskInColor));
        list.Add(flattened);
    }
}

TMenuImages& MenuImages() {
    if (instance.isNull()) new TMenuImages(qApp);
    return *instance;
}

}  // namespace kestrelon
