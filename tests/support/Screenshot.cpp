/*
 * Helpers for tests that judge widgets as they are drawn. SaveScreenshot sizes and shows a widget,
 * lets pending work run and writes a PNG. ShownInside checks a child's geometry against its top
 * widget, while CountPixels and PixelOf read colours from a grabbed image, with PixelOf mapping
 * widget points into the image's device pixels.
 */
#include "Screenshot.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <stdexcept>

#include "TestSupport.h"

namespace kestrelon::test {

QString SaveScreenshot(QWidget* widget, const QString& name, QSize size) {
    // The default QSize is invalid, so the widget keeps its current size.
    if (size.isValid()) widget->resize(size);
    widget->show();
    // Layouts settle over a few turns of the event loop (deferred layout requests, polish, paints).
    PumpEvents(std::chrono::milliseconds(100));
    const QString folder = QStringLiteral(KESTRELON_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    // The name is used as given, so saving again under the same name overwrites the earlier file.
    const QString path = folder + "/" + name + ".png";
    if (!widget->grab().save(path)) throw std::runtime_error("cannot save the screenshot " + path.toStdString());
    return path;
}

bool ShownInside(const QWidget* top, const QWidget* child) {
    // isVisibleTo checks the child and its parents up to top, and a zero width or height counts as
    // not shown.
    if (child == nullptr || !child->isVisibleTo(top) || !top->isVisible() || child->width() <= 0 ||
        child->height() <= 0)
        return false;
    // Gives the child's rectangle in top's coordinates, and contains() needs it wholly inside: a
    // 10-pixel-wide child at x 95 in a 100-wide top fails.
    const QRect rect(child->mapTo(top, QPoint(0, 0)), child->size());
    return top->rect().contains(rect);
}

int CountPixels(const QImage& image, const QColor& colour, int tolerance) {
    // In RGB32 each pixel reads as one QRgb from the scan line, and alpha is not compared.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        // Every channel must be within the tolerance: with 24 and red (255,0,0), a pixel
        // (240,20,10) counts but (220,0,0) does not.
        for (int x = 0; x < rgb.width(); ++x)
            count += std::abs(qRed(line[x]) - colour.red()) <= tolerance &&
                             std::abs(qGreen(line[x]) - colour.green()) <= tolerance &&
                             std::abs(qBlue(line[x]) - colour.blue()) <= tolerance
                         ? 1
                         : 0;
    }
    return count;
}

QColor PixelOf(const QImage& screenshot, const QWidget* top, const QWidget* child, QPoint at) {
    // Widget points are logical, and the image is in device pixels: at ratio 2, a point mapped to
    // (10,5) in top reads pixel (20,10).
    const QPoint point = child->mapTo(top, at) * screenshot.devicePixelRatio();
    return screenshot.pixelColor(point);
}

}  // namespace kestrelon::test
