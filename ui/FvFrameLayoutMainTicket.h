// The weighing screen's ticket: what it prints, laid out in the printer's device pixels on a canvas, and
// the printer it goes to.
#pragma once

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QPrinter;

namespace kestrelon {

// The screen's texts at the moment of printing.
struct TicketContent {
    QString EnforcementEntity;
    QString LocationCaption;  // the Location item's caption
    QString Location;         // the Location memo's text
    QStringList AxleLines;
    std::vector<int> AxleWeights;  // one per line
    QString Units;
    QString OperatorCaption;
    QString Operator;
    QString NoteCaption;
    QString Note;
    QDateTime Weighed;
};

// What the ticket is drawn on: text in "Courier New" at a point size, bold or regular; TextHeight is the
// height of a line of text in the font in force.
class TicketCanvas {
public:
    virtual ~TicketCanvas() = default;
    virtual void SetFontSize(int points) = 0;
    virtual void SetBold(bool bold) = 0;
    virtual int TextHeight(const QString& text) = 0;
    virtual int TextWidth(const QString& text) = 0;
    // The printable area's width.
    virtual int PageWidth() = 0;
    // (x, y) is the top left corner of the text.
    virtual void TextOut(int x, int y, const QString& text) = 0;
    virtual void Draw(int x, int y, const QImage& image) = 0;
};

// A canvas over a painter on any paint device, at that device's resolution.
class PainterTicketCanvas : public TicketCanvas {
public:
    explicit PainterTicketCanvas(QPainter& painter);
    void SetFontSize(int points) override;
    void SetBold(bool bold) override;
    int TextHeight(const QString& text) override;
    int TextWidth(const QString& text) override;
    int PageWidth() override;
    void TextOut(int x, int y, const QString& text) override;
    void Draw(int x, int y, const QImage& image) override;

private:
    QPainter& painter_;
    QFont font_;
};

// The memos' texts after printing: printing trims them, and the screen shows them trimmed.
struct TicketMemos {
    QString Location;
    QString Note;
};

// The pieces of a line that fit the width, in order: broken at the last blank that fits (the blanks at a
// break are dropped), a word wider than the width broken where it must be. A line that fits is one piece.
QStringList WrapToWidth(const QString& line, int width, const std::function<int(const QString&)>& textWidth);

// Lays the ticket out from the top left margin; a null header draws no picture. Location and note lines wider
// than the page right of the margin continue on the next lines.
TicketMemos DrawTicket(TicketCanvas& canvas, const TicketContent& content, int marginLeft, int marginTop,
                       const QImage& header);

// The header picture "header_image.bmp" in the current directory: null when there is none. A file of that
// name that is not a readable bitmap, that is shorter than its header announces, or whose picture is larger
// than the printable area (width and height in device pixels) is an error that says which.
QImage LoadTicketHeader(QSize printable);

// Refuses, with a message naming the margin and the page size, margins that put the ticket's text outside
// the device's printable area: not even its first line in the largest font fits right of and below them.
void CheckTicketMargins(QPaintDevice& device, int marginLeft, int marginTop);

// The printer the program prints on: the system's default printer until one is chosen in the print
// dialog during the run. Tests point it at a PDF file.
QPrinter& CurrentTicketPrinter();

// Shows the print dialog for the printer; true when confirmed. Tests replace it and put the one they
// replaced back.
using TicketPrintDialog = std::function<bool(QPrinter& printer)>;
TicketPrintDialog SetTicketPrintDialog(TicketPrintDialog dialog);

enum class PrinterChoice { UseDefaultPrinter, AskForPrinter };

// Prints the ticket. False when the print dialog was cancelled: nothing printed, nothing changed. Throws
// platform::Exception when nothing could be printed (no printer, margins off the page, an unreadable or
// oversized header picture, a printer that refuses the document); the memos are then unchanged as well.
bool PrintTicketOn(PrinterChoice choice, const QString& jobTitle, const TicketContent& content, int marginLeft,
                   int marginTop, TicketMemos& memos);

}  // namespace kestrelon
