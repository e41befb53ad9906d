// A paint device that keeps what is drawn on it (texts with their position and font, images with their
// place) instead of pixels, so that tests can check where a printed page puts each line.
#pragma once

#include <QFont>
#include <QImage>
#include <QPaintDevice>
#include <QPoint>
#include <QSize>
#include <QString>
#include <memory>
#include <vector>

namespace kestrelon::platform {

struct RecordedText {
    QString Text;
    QPoint TopLeft;  // the top of the text's line, as the canvas was asked to print it
    QFont Font;
};

struct RecordedImage {
    QPoint TopLeft;
    QSize Size;
};

class RecordingPaintDevice : public QPaintDevice {
public:
    // A page of the given size in device pixels at the given resolution (dots per inch).
    explicit RecordingPaintDevice(QSize pageSize = QSize(4960, 7016), int dotsPerInch = 600);
    ~RecordingPaintDevice() override;

    QPaintEngine* paintEngine() const override;

    const std::vector<RecordedText>& Texts() const { return texts_; }
    const std::vector<RecordedImage>& Images() const { return images_; }
    // The texts in the order drawn, one per entry.
    QStringList TextLines() const;
    void Clear();

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    class Engine;
    friend class Engine;
    QSize pageSize_;
    int dotsPerInch_;
    std::unique_ptr<Engine> engine_;
    std::vector<RecordedText> texts_;
    std::vector<RecordedImage> images_;
};

}  // namespace kestrelon::platform
