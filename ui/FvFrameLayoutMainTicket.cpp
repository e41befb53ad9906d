// Ticket printing: the layout steps in device pixels, and the printer choice with its failures.
#include "ui/FvFrameLayoutMainTicket.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QImageReader>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/core/BoundedFile.h"
#include "platform/core/Exception.h"
#include "platform/core/TextFormat.h"
#include "platform/widgets/PrintQueue.h"

namespace kestrelon {

using platform::Exception;

namespace {

const QString kHeaderImageFile = QStringLiteral("header_image.bmp");
// A header picture that fits a printed page at 600 dpi in 32 bits is well under this; a larger file, or one that
// is no regular file (a FIFO would hold the print), is refused before anything prints.
constexpr qint64 kMaxHeaderImageFileSize = 160 * 1024 * 1024;

// Everything on the ticket is "Courier New"; it starts bold.
QFont TicketFont() {
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setBold(true);
    return font;
}

// The font of the ticket's largest line, the enforcement entity.
QFont LargestTicketFont() {
    QFont font = TicketFont();
    font.setPointSize(16);
    return font;
}

QString PageSizeText(QSize size) {
    return QStringLiteral("%1 x %2 pixels").arg(size.width()).arg(size.height());
}

// What the header of a Windows bitmap file says of its picture; empty when it is not one.
struct BitmapHeader {
    qint64 DataOffset = 0;
    qint64 Width = 0;
    qint64 Height = 0;
    int BitsPerPixel = 0;
    quint32 Compression = 0;
};

std::optional<BitmapHeader> ReadBitmapHeader(const QByteArray& file) {
    if (file.size() < 26 || !file.startsWith("BM")) return std::nullopt;
    // The fields are read from a copy of the file's first bytes, so that no read can pass its end.
    std::array<char, 64> head{};
    std::copy_n(file.constData(), std::min<qsizetype>(file.size(), head.size()), head.begin());
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(head.data() + at); };
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(head.data() + at); };
    const auto i32 = [&](int at) { return qFromLittleEndian<qint32>(head.data() + at); };
    BitmapHeader header;
    header.DataOffset = u32(10);
    const quint32 infoSize = u32(14);
    if (infoSize == 12) {  // the OS/2 core header
        header.Width = u16(18);
        header.Height = u16(20);
        header.BitsPerPixel = u16(24);
        return header;
    }
    if (file.size() < 34) return std::nullopt;
    header.Width = i32(18);
    header.Height = std::abs(static_cast<qint64>(i32(22)));
    header.BitsPerPixel = u16(28);
    header.Compression = u32(30);
    return header;
}

// The bytes an uncompressed bitmap of that header needs: its pixel rows, each padded to four bytes.
std::optional<qint64> UncompressedBitmapSize(const BitmapHeader& header) {
    constexpr quint32 kRgb = 0, kBitFields = 3;
    if (header.Compression != kRgb && header.Compression != kBitFields) return std::nullopt;
    const qint64 stride = (header.Width * header.BitsPerPixel + 31) / 32 * 4;
    return header.DataOffset + stride * header.Height;
}

// A memo's lines: none when it is empty.
QStringList MemoLines(const QString& text) {
    if (text.isEmpty()) return {};
    QString lines = text;
    lines.remove('\r');
    return lines.split('\n');
}

// "Total   %6s %s": the sum right-aligned in six characters.
QString TotalLine(int sum, const QString& units) {
    return platform::Format("Total   %6s %s", {platform::Format("%i", {sum}), units});
}

// The full month name, two-digit day, four-digit year, 12-hour clock and the locale's AM/PM designator.
QString WeighedText(const QDateTime& weighed) {
    return platform::FormatDateTime(QStringLiteral("mmmm dd, yyyy  hh:mm:ss ampm"), weighed);
}

TicketPrintDialog& PrintDialog() {
    static TicketPrintDialog dialog = [](QPrinter& printer) {
        QPrintDialog printDialog(&printer);
        return printDialog.exec() == QDialog::Accepted;
    };
    return dialog;
}

}  // namespace

PainterTicketCanvas::PainterTicketCanvas(QPainter& painter) : painter_(painter), font_(TicketFont()) {
    painter_.setFont(font_);
}

void PainterTicketCanvas::SetFontSize(int points) {
    font_.setPointSize(points);
    painter_.setFont(font_);
}

void PainterTicketCanvas::SetBold(bool bold) {
    font_.setBold(bold);
    painter_.setFont(font_);
}

// The height of a line in the font, measured at the device's resolution: the same for every text.
int PainterTicketCanvas::TextHeight(const QString&) {
    return QFontMetrics(font_, painter_.device()).height();
}

int PainterTicketCanvas::TextWidth(const QString& text) {
    return QFontMetrics(font_, painter_.device()).horizontalAdvance(text);
}

int PainterTicketCanvas::PageWidth() {
    return painter_.device()->width();
}

void PainterTicketCanvas::TextOut(int x, int y, const QString& text) {
    const QFontMetrics metrics(font_, painter_.device());
    painter_.drawText(QPoint(x, y + metrics.ascent()), text);
}

void PainterTicketCanvas::Draw(int x, int y, const QImage& image) {
    painter_.drawImage(QPoint(x, y), image);
}

QStringList WrapToWidth(const QString& line, int width, const std::function<int(const QString&)>& textWidth) {
    QStringList pieces;
    QString rest = line;
    while (textWidth(rest) > width) {
        // The longest start that fits, but at least one character, so that every piece moves on.
        qsizetype fits = 1;
        while (fits < rest.size() && textWidth(rest.left(fits + 1)) <= width) ++fits;
        // A blank at the first character that does not fit is a break as good as one before it.
        const qsizetype blank = rest.lastIndexOf(u' ', fits);
        qsizetype end = blank;
        while (end > 0 && rest.at(end - 1) == u' ') --end;
        const qsizetype next = end > 0 ? blank + 1 : fits;
        pieces << rest.left(end > 0 ? end : fits);
        rest = rest.mid(next);
        while (rest.startsWith(u' ')) rest.remove(0, 1);
        if (rest.isEmpty()) return pieces;
    }
    pieces << rest;
    return pieces;
}

TicketMemos DrawTicket(TicketCanvas& canvas, const TicketContent& content, int marginLeft, int marginTop,
                       const QImage& header) {
    TicketMemos memos{content.Location, content.Note};
    const int x = marginLeft;
    int y = marginTop;
    // What the location and note lines may take: the page right of the margin, in the font in force.
    const int width = std::max(1, canvas.PageWidth() - x);
    const auto measure = [&canvas](const QString& text) { return canvas.TextWidth(text); };
    canvas.SetBold(true);

    if (!header.isNull()) {
        canvas.Draw(x, y, header);
        y += header.height();
    }

    canvas.SetFontSize(16);
    canvas.SetBold(true);
    if (!content.EnforcementEntity.isEmpty()) {
        const QString entity = platform::Trim(content.EnforcementEntity);
        const int h = canvas.TextHeight(entity);
        canvas.TextOut(x, y + 2 * h, entity);
        y += 2 * h + canvas.TextHeight(entity) + canvas.TextHeight(entity) / 3;
    }

    canvas.SetFontSize(14);
    if (!MemoLines(content.Location).isEmpty()) {
        const QString caption = platform::Trim(content.LocationCaption);
        int lastHeight = canvas.TextHeight(caption);
        if (!caption.isEmpty()) {
            canvas.TextOut(x, y, caption);
            y += canvas.TextHeight(caption) + canvas.TextHeight(caption) / 3;
        }
        canvas.SetBold(false);
        memos.Location = platform::Trim(content.Location);
        for (const QString& memoLine : MemoLines(memos.Location)) {
            const QString line = platform::Trim(memoLine);
            if (line.isEmpty()) {
                y += canvas.TextHeight(content.Units) / 2;
            } else {
                for (const QString& piece : WrapToWidth(line, width, measure)) {
                    canvas.TextOut(x, y, piece);
                    y += canvas.TextHeight(piece);
                }
            }
            lastHeight = canvas.TextHeight(line);
        }
        y += lastHeight;
    }

    canvas.SetFontSize(12);
    canvas.SetBold(true);
    int sum = 0;
    for (qsizetype i = 0; i < content.AxleLines.size(); ++i) {
        canvas.TextOut(x, y, content.AxleLines[i]);
        y += canvas.TextHeight(content.AxleLines[i]);
        if (static_cast<size_t>(i) < content.AxleWeights.size()) sum += content.AxleWeights[static_cast<size_t>(i)];
    }
    if (!content.AxleLines.isEmpty()) {
        const QString total = TotalLine(sum, content.Units);
        y += canvas.TextHeight(total) / 2;
        canvas.TextOut(x, y, total);
        y += 2 * canvas.TextHeight(total);
    }

    const QString weighedCaption = QStringLiteral("Date and Time Weighed:");
    canvas.SetBold(true);
    canvas.TextOut(x, y, weighedCaption);
    const int h = canvas.TextHeight(weighedCaption);
    canvas.SetBold(false);
    y += h + h / 2;
    canvas.TextOut(x, y, WeighedText(content.Weighed));

    if (!content.Operator.isEmpty()) {
        const QString caption = platform::Trim(content.OperatorCaption);
        y += 2 * canvas.TextHeight(caption);
        if (!caption.isEmpty()) {
            canvas.SetBold(true);
            canvas.TextOut(x, y, caption);
            y += canvas.TextHeight(caption) + canvas.TextHeight(caption) / 2;
        }
        canvas.SetBold(false);
        canvas.TextOut(x, y, content.Operator);
    }

    if (!MemoLines(content.Note).isEmpty()) {
        const QString caption = platform::Trim(content.NoteCaption);
        y += 2 * canvas.TextHeight(caption);
        if (!caption.isEmpty()) {
            canvas.SetBold(true);
            canvas.TextOut(x, y, caption);
            y += canvas.TextHeight(caption) + canvas.TextHeight(caption) / 2;
        }
        memos.Note = platform::Trim(content.Note);
        canvas.SetBold(false);
        for (const QString& line : MemoLines(memos.Note)) {
            if (line.isEmpty()) continue;
            for (const QString& piece : WrapToWidth(line, width, measure)) {
                canvas.TextOut(x, y, piece);
                const int lineHeight = canvas.TextHeight(piece);
                y += lineHeight + 2 * (lineHeight / 10);
            }
        }
    }
    return memos;
}

QImage LoadTicketHeader(QSize printable) {
    QByteArray bytes;
    QString reason;
    switch (platform::ReadBoundedFile(kHeaderImageFile, kMaxHeaderImageFileSize, bytes, &reason)) {
        case platform::FileRead::Missing:
            return {};
        case platform::FileRead::Read:
            break;
        default:
            throw Exception(
                QStringLiteral("The header picture \"%1\" could not be read: %2.").arg(kHeaderImageFile, reason));
    }
    if (const auto header = ReadBitmapHeader(bytes)) {
        if (header->Width > printable.width() || header->Height > printable.height())
            throw Exception(QStringLiteral("The header picture \"%1\" is %2 x %3 pixels, larger than the "
                                           "printable area of the page (%4): it would not fit on the ticket.")
                                .arg(kHeaderImageFile)
                                .arg(header->Width)
                                .arg(header->Height)
                                .arg(PageSizeText(printable)));
        const auto needed = UncompressedBitmapSize(*header);
        if (needed && bytes.size() < *needed)
            throw Exception(QStringLiteral("The header picture \"%1\" is truncated: it holds %2 of the %3 "
                                           "bytes its header announces.")
                                .arg(kHeaderImageFile)
                                .arg(bytes.size())
                                .arg(*needed));
    }
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "bmp");
    QImage image = reader.read();
    if (image.isNull())
        throw Exception(
            QStringLiteral("\"%1\" is not a readable bitmap: %2").arg(kHeaderImageFile, reader.errorString()));
    return image;
}

void CheckTicketMargins(QPaintDevice& device, int marginLeft, int marginTop) {
    const QFontMetrics metrics(LargestTicketFont(), &device);
    const QSize page(device.width(), device.height());
    const auto refuse = [&](const QString& margin, int value) {
        throw Exception(QStringLiteral("The %1 margin %2 puts the ticket outside the printable area of the page "
                                       "(%3): the ticket was not printed.")
                            .arg(margin)
                            .arg(value)
                            .arg(PageSizeText(page)));
    };
    if (marginLeft < 0 || static_cast<qint64>(marginLeft) + metrics.horizontalAdvance(QLatin1Char('M')) > page.width())
        refuse(QStringLiteral("left"), marginLeft);
    if (marginTop < 0 || static_cast<qint64>(marginTop) + metrics.height() > page.height())
        refuse(QStringLiteral("top"), marginTop);
}

QPrinter& CurrentTicketPrinter() {
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

TicketPrintDialog SetTicketPrintDialog(TicketPrintDialog dialog) {
    return std::exchange(PrintDialog(), std::move(dialog));
}

namespace {

// Lays the ticket out on the device after the checks that must pass before anything prints; false when the
// device refused the document.
bool DrawTicketOn(QPagedPaintDevice& device, const TicketContent& content, int marginLeft, int marginTop,
                  TicketMemos& memos) {
    CheckTicketMargins(device, marginLeft, marginTop);
    const QImage header = LoadTicketHeader(QSize(device.width(), device.height()));
    QPainter painter;
    if (!painter.begin(&device)) return false;
    PainterTicketCanvas canvas(painter);
    memos = DrawTicket(canvas, content, marginLeft, marginTop, header);
    return painter.end();
}

}  // namespace

bool PrintTicketOn(PrinterChoice choice, const QString& jobTitle, const TicketContent& content, int marginLeft,
                   int marginTop, TicketMemos& memos) {
    QPrinter& printer = CurrentTicketPrinter();
    if (choice == PrinterChoice::AskForPrinter && !PrintDialog()(printer)) return false;
    // Without a system printer the printer is a PDF printer with no file: nothing to print to. Qt would
    // begin such a document, fail, and keep the printer busy, refusing the next printer chosen.
    const bool nowhere = printer.outputFormat() == QPrinter::NativeFormat ? printer.printerName().isEmpty()
                                                                          : printer.outputFileName().isEmpty();
    if (nowhere) throw Exception(QStringLiteral("No printer is installed: the ticket was not printed."));
    TicketMemos printed;
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        printer.setDocName(jobTitle);
        if (!DrawTicketOn(printer, content, marginLeft, marginTop, printed) ||
            printer.printerState() == QPrinter::Error)
            throw Exception(QStringLiteral("The ticket could not be written to \"%1\".").arg(printer.outputFileName()));
    } else {
        // Drawn into a PDF on the chosen printer's page and resolution, then submitted to its queue, so that a
        // queue that refuses the job is an error instead of a ticket that seems printed.
        QByteArray pdf;
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(printer.resolution());
        writer.setPageLayout(printer.pageLayout());
        writer.setTitle(jobTitle);
        if (!DrawTicketOn(writer, content, marginLeft, marginTop, printed))
            throw Exception(
                QStringLiteral("The ticket for the printer \"%1\" could not be drawn.").arg(printer.printerName()));
        buffer.close();
        platform::SubmitPdfJob(printer.printerName(), jobTitle, pdf, printer.copyCount());
    }
    memos = printed;
    return true;
}

}  // namespace kestrelon
