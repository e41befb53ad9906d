#include "services/TImageLists.h"

#include <QApplication>
#include <QBitmap>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QPointer>

// The resource is compiled into this static library; its registration has to be pulled in by name.
static void InitMenuImageResources() {
    Q_INIT_RESOURCE(MenuImages);
}

namespace kestrelon {
namespace {

QPointer<TMenuImages> instance;

QImage ReadIcon(const QString& path, QSize size) {
    QImageReader reader(path);
    if (reader.size() != size) reader.setScaledSize(size);
    return reader.read();
}

}  // namespace

void LoadManifestImages(platform::ImageList& list, const QString& manifestList) {
    [[maybe_unused]] static const bool registered = (InitMenuImageResources(), true);
    const QDir folder(QStringLiteral(":/menu-images/") + manifestList);
    list.Clear();
    for (const QString& file : folder.entryList(QDir::Files, QDir::Name))
        list.Add(QPixmap::fromImage(ReadIcon(folder.filePath(file), list.Size())));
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
    const QColor window = QApplication::palette().color(QPalette::Base);
    const QSize size = cxImageListMainMenu.Size();
    cxImageListMainMenu.Clear();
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
        cxImageListMainMenu.Add(flattened);
    }
}

TMenuImages& MenuImages() {
    if (instance.isNull()) new TMenuImages(qApp);
    return *instance;
}

}  // namespace kestrelon
