/*
 * Records what a QPainter draws on a RecordingPaintDevice instead of pixels. The device hands Qt
 * its own Engine, whose text and image calls append entries to the device's texts_ and images_
 * lists in the order drawn. Positions go through the painter's current transform, so they come out
 * in device pixels. The device's metrics tell Qt the page size and resolution that fonts are laid
 * out against.
 */
#include "platform/widgets/RecordingPaintDevice.h"

#include <QFontMetrics>
#include <QPaintEngine>
#include <QStringList>
#include <QTextItem>

namespace kestrelon::platform {

class RecordingPaintDevice::Engine : public QPaintEngine {
public:
    explicit Engine(RecordingPaintDevice* device) : QPaintEngine(AllFeatures), device_(device) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return User; }

    // Qt hands over the baseline; the canvas printed at the top of the line, one ascent above it.
    void drawTextItem(const QPointF& baseline, const QTextItem& item) override {
        // Example: a baseline at y 500 with a font ascent of 60 device pixels is recorded as a top
        // of 440.
        const QPointF at = state->transform().map(baseline);
        // The metrics are taken against this device, so the ascent is measured at its own dots per
        // inch.
        const QFontMetrics metrics(item.font(), device_);
        device_->texts_.push_back(
            {item.text(), QPoint(qRound(at.x()), qRound(at.y()) - metrics.ascent()), item.font()});
    }
    void drawImage(const QRectF& target, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
        // The picture's content is not kept. Only the mapped target, rounded to whole pixels, is
        // stored as a top left and a size.
        const QRect place = state->transform().mapRect(target).toRect();
        device_->images_.push_back({place.topLeft(), place.size()});
    }
    void drawPixmap(const QRectF& target, const QPixmap&, const QRectF&) override {
        const QRect place = state->transform().mapRect(target).toRect();
        device_->images_.push_back({place.topLeft(), place.size()});
    }

private:
    RecordingPaintDevice* device_;
};

RecordingPaintDevice::RecordingPaintDevice(QSize pageSize, int dotsPerInch)
    : pageSize_(pageSize), dotsPerInch_(dotsPerInch), engine_(std::make_unique<Engine>(this)) {}

RecordingPaintDevice::~RecordingPaintDevice() = default;

QPaintEngine* RecordingPaintDevice::paintEngine() const {
    return engine_.get();
}

QStringList RecordingPaintDevice::TextLines() const {
    QStringList lines;
    for (const RecordedText& text : texts_) lines << text.Text;
    return lines;
}

// Empties both lists, so one device can record a further document from scratch.
void RecordingPaintDevice::Clear() {
    texts_.clear();
    images_.clear();
}

int RecordingPaintDevice::metric(PaintDeviceMetric metric) const {
    switch (metric) {
        case PdmWidth:
            return pageSize_.width();
        case PdmHeight:
            return pageSize_.height();
        case PdmWidthMM:
            // Millimetres come from device pixels at 25.4 mm per inch, in integer arithmetic: the
            // default 4960 pixels at 600 dpi give 4960 * 254 / 6000 = 209.
            return pageSize_.width() * 254 / (dotsPerInch_ * 10);
        case PdmHeightMM:
            return pageSize_.height() * 254 / (dotsPerInch_ * 10);
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return dotsPerInch_;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
    }
}

}  // namespace kestrelon::platform
