// The program's printer: a page drawn as text lines and pictures at positions in the printer's device
// pixels, on the system's printers (CUPS), on a PDF file or on a recording device.
//
// How a screen prints with it:
//
//   Printer& printer = Printer::Current();          // the system default until a setup dialog chose one
//   if (!useDefaultPrinter && !ExecutePrinterSetupDialog(printer)) return;  // cancelled: nothing printed
//   printer.SetTitle(caption + " Ticket");           // the job's title in the print queue
//   PrintDocument document(printer);                 // begins the document; ends it unprinted if not Ended
//   PrinterCanvas& canvas = printer.Canvas();        // origin at the printable area's top left corner
//   canvas.SetFont("Courier New", 16, FontWeight::Bold);
//   const int h = canvas.TextHeight(text);           // the line height of the font in force, device pixels
//   canvas.TextOut(x, y, text);                      // (x, y) is the top left corner of the line
//   canvas.Draw(x, y, picture);                      // a picture unscaled, one image pixel per device pixel
//   document.End();                                  // the job goes to the printer
//
// BeginDoc, EndDoc (and so PrintDocument) throw Exception with a clear message when there is no printer to
// print on or the printer refuses the document; nothing then counts as printed. Tests route the document
// with OutputToPdf (read it back with pdftotext and pdffonts) or OutputToRecorder, and answer the setup
// dialog with ScopedPrinterSetupAnswerer. Main thread only.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QPaintDevice;
class QPrinter;

namespace kestrelon::platform {

class RecordingPaintDevice;

enum class FontWeight { Regular, Bold };

// Draws on the page of a document in progress.
class PrinterCanvas {
public:
    explicit PrinterCanvas(QPainter& painter) : painter_(painter) {}

    // Family as named (fontconfig resolves it), size in points at the device's resolution.
    void SetFont(const QString& family, int pointSize, FontWeight weight);
    void SetFontSize(int pointSize);
    void SetFontWeight(FontWeight weight);
    QFont Font() const;
    // The height of a line of text in the font in force, whatever the text.
    int TextHeight(const QString& text) const;
    void TextOut(int x, int y, const QString& text);
    void Draw(int x, int y, const QImage& picture);
    // The printable area's size in device pixels.
    QSize PageSize() const;

private:
    QPainter& painter_;
};

class Printer {
public:
    enum class Output { SystemPrinter, PdfFile, Recorder };

    Printer();
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    // The printer the program prints on, shared by every screen.
    static Printer& Current();

    // The system printer chosen during the run; empty for the system default printer.
    QString PrinterName() const { return printerName_; }
    void SetPrinterName(const QString& name) { printerName_ = name; }
    QString Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }

    Output OutputKind() const { return output_; }
    void OutputToSystemPrinter();
    // A PDF file at the resolution given (the system printers use their own).
    void OutputToPdf(const QString& path, int dotsPerInch = 600);
    // The device must outlive the documents printed on it.
    void OutputToRecorder(RecordingPaintDevice* device);

    bool Printing() const { return painter_ != nullptr; }
    void BeginDoc();
    // Valid between BeginDoc and EndDoc or Abort; throws Exception otherwise.
    PrinterCanvas& Canvas();
    void EndDoc();
    // Ends the document without printing it; nothing happens when none is in progress.
    void Abort();

private:
    QString printerName_;
    QString title_;
    Output output_ = Output::SystemPrinter;
    QString pdfPath_;
    int pdfDotsPerInch_ = 600;
    RecordingPaintDevice* recorder_ = nullptr;
    std::unique_ptr<QPrinter> device_;
    std::unique_ptr<QPainter> painter_;
    std::unique_ptr<PrinterCanvas> canvas_;
    QString deviceName_;  // for messages
};

// Begins a document on the printer and aborts it unless End was called, so that a failure while drawing
// never sends half a page.
class PrintDocument {
public:
    explicit PrintDocument(Printer& printer);
    ~PrintDocument();
    PrintDocument(const PrintDocument&) = delete;
    PrintDocument& operator=(const PrintDocument&) = delete;
    void End();

private:
    Printer& printer_;
    bool ended_ = false;
};

// Shows the system's print dialog on the printer's current choice; on OK the printer chosen there becomes
// the current one and true is returned, on Cancel nothing changes. Under the offscreen platform with no
// answerer the dialog is not shown and counts as cancelled (logged), so a forgotten dialog never blocks.
bool ExecutePrinterSetupDialog(Printer& printer);

// Answers the setup dialog while it lives: the function gets the current printer name and returns whether
// the dialog was confirmed, changing the name to the one chosen. Counts the dialogs it answered.
class ScopedPrinterSetupAnswerer {
public:
    using Answer = std::function<bool(QString& printerName)>;
    explicit ScopedPrinterSetupAnswerer(Answer answer);
    ~ScopedPrinterSetupAnswerer();
    ScopedPrinterSetupAnswerer(const ScopedPrinterSetupAnswerer&) = delete;
    ScopedPrinterSetupAnswerer& operator=(const ScopedPrinterSetupAnswerer&) = delete;
    int Dialogs() const { return dialogs_; }

private:
    friend bool ExecutePrinterSetupDialog(Printer& printer);
    Answer answer_;
    int dialogs_ = 0;
    ScopedPrinterSetupAnswerer* outer_;
};

}  // namespace kestrelon::platform
