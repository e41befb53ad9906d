// kestrelon-bake-icons: draws the icons of one image list once, at build time, at the size the list shows
// them, into one file of premultiplied ARGB32 pixels, so the program wraps them at start instead of
// decoding image files.
//
//   kestrelon-bake-icons OUT WIDTH HEIGHT ICON...
//
// OUT: "KIC1", the icon count, then per icon its width, height and pixels (32-bit little-endian numbers).
// Exit status 0 done, 1 an icon could not be read or OUT written, 2 bad arguments.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QtEndian>
#include <cstdio>

namespace {

void WriteNumber(QSaveFile& out, quint32 value) {
    const quint32 little = qToLittleEndian(value);
    out.write(reinterpret_cast<const char*>(&little), sizeof little);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    bool widthOk = false;
    bool heightOk = false;
    const QSize size(arguments.value(2).toInt(&widthOk), arguments.value(3).toInt(&heightOk));
    if (arguments.size() < 4 || !widthOk || !heightOk || size.isEmpty()) {
        std::fprintf(stderr, "usage: kestrelon-bake-icons OUT WIDTH HEIGHT ICON...\n");
        return 2;
    }
    QSaveFile out(arguments[1]);
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "kestrelon-bake-icons: %s\n", qPrintable(out.errorString()));
        return 1;
    }
    out.write("KIC1", 4);
    WriteNumber(out, static_cast<quint32>(arguments.size() - 4));
    for (int argument = 4; argument < arguments.size(); ++argument) {
        // Drawn as the program drew them from the files: at the list's size, keeping the aspect ratio.
        QImageReader reader(arguments[argument]);
        if (reader.size() != size) reader.setScaledSize(size);
        QImage image = reader.read();
        if (image.isNull()) {
            std::fprintf(stderr, "kestrelon-bake-icons: %s: %s\n", qPrintable(arguments[argument]),
                         qPrintable(reader.errorString()));
            return 1;
        }
        if (image.size() != size) image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        WriteNumber(out, static_cast<quint32>(image.width()));
        WriteNumber(out, static_cast<quint32>(image.height()));
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                WriteNumber(out, reinterpret_cast<const quint32*>(image.constScanLine(y))[x]);
    }
    if (!out.commit()) {
        std::fprintf(stderr, "kestrelon-bake-icons: %s\n", qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
