/*
 * Maps an attachment's file extension to an icon index and draws the nine matching icons into an
 * image list. Each icon is drawn at four times its size on a 24-unit grid and smoothed down to 24
 * x 24. FillAttachmentIcons adds the icons in the order of the AttachmentIcon constants, which is
 * what makes an index from AttachmentIconIndex pick the right picture.
 */
#include "email/AttachmentIcons.h"

#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kestrelon {

int AttachmentIconIndex(const QString& path) {
    // The suffix is the text after the last dot, lowered, so "Report.PDF" gives Pdf and
    // "data.tar.zip" gives Archive; a name without a dot gives an empty suffix and the plain file
    // icon.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "pdf") return AttachmentIcon::Pdf;
    if (suffix == "xls" || suffix == "xlsx") return AttachmentIcon::Spreadsheet;
    if (suffix == "csv" || suffix == "txt") return AttachmentIcon::Text;
    if (suffix == "xml") return AttachmentIcon::Xml;
    if (suffix == "html") return AttachmentIcon::WebPage;
    if (suffix == "doc" || suffix == "docx") return AttachmentIcon::Document;
    if (suffix == "zip") return AttachmentIcon::Archive;
    if (suffix == "bmp" || suffix == "jpg" || suffix == "jpeg" || suffix == "png") return AttachmentIcon::Picture;
    return AttachmentIcon::File;
}

namespace {

// A page with a folded corner and, for a known kind, a coloured band with its short name.
QPixmap PageIcon(const QString& label, const QColor& band) {
    const int scale = 4;  // drawn large and scaled down, so the small label stays smooth
    QPixmap large(24 * scale, 24 * scale);
    large.fill(Qt::transparent);
    QPainter painter(&large);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    QPainterPath page;
    // Outline points sit on half units, so a one-unit pen centred on them covers whole pixels of
    // the final icon.
    page.moveTo(4.5, 1.5);
    page.lineTo(14.5, 1.5);
    page.lineTo(19.5, 6.5);
    page.lineTo(19.5, 22.5);
    page.lineTo(4.5, 22.5);
    page.closeSubpath();
    painter.setPen(QPen(QColor(0x70, 0x70, 0x70), 1));
    painter.setBrush(Qt::white);
    painter.drawPath(page);
    painter.setBrush(QColor(0xdd, 0xdd, 0xdd));
    // The darker triangle is the folded corner, drawn over the page's cut edge.
    painter.drawPolygon(QPolygonF{{14.5, 1.5}, {14.5, 6.5}, {19.5, 6.5}});
    if (label.isEmpty()) {
        painter.setPen(QPen(QColor(0xa0, 0xa0, 0xa0), 1));
        // Four grey lines, at y 10.5, 13.5, 16.5 and 19.5, draw text lines on the unlabelled page.
        for (double y = 10.5; y < 21; y += 3) painter.drawLine(QPointF(7, y), QPointF(17, y));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(band);
        painter.drawRoundedRect(QRectF(1, 12, 22, 8), 1.5, 1.5);
        QFont font(QStringLiteral("DejaVu Sans"));
        // Seven units are 28 pixels on the large pixmap, small enough for three letters to fit the
        // eight-unit-high band.
        font.setPixelSize(7);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(1, 12, 22, 8), Qt::AlignCenter, label);
    }
    painter.end();
    return large.scaled(24, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

void FillAttachmentIcons(platform::ImageList& list) {
    // Cleared first, so a second call replaces the icons instead of appending nine more, which
    // would shift every index.
    list.Clear();
    // An empty label gives the lined page at index File; its band colour is never used.
    list.Add(PageIcon({}, {}));
    list.Add(PageIcon("PDF", QColor(0xc6, 0x28, 0x28)));
    list.Add(PageIcon("XLS", QColor(0x2e, 0x7d, 0x32)));
    list.Add(PageIcon("TXT", QColor(0x54, 0x6e, 0x7a)));
    list.Add(PageIcon("XML", QColor(0xef, 0x6c, 0x00)));
    list.Add(PageIcon("HTM", QColor(0x00, 0x83, 0x8f)));
    list.Add(PageIcon("DOC", QColor(0x15, 0x65, 0xc0)));
    list.Add(PageIcon("ZIP", QColor(0x6d, 0x4c, 0x41)));
    list.Add(PageIcon("IMG", QColor(0x8e, 0x24, 0xaa)));
}

}  // namespace kestrelon
