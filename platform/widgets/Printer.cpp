/*
 * Drives printing through a Printer whose output is chosen beforehand: a system printer (the one
 * named, else the default), a PDF file, or a recording device. BeginDoc opens a QPainter on that
 * device and wraps it in a PrinterCanvas; EndDoc closes it and reports a failed device, while
 * Abort drops the job without an error. PrintDocument ties this to a scope, and
 * ExecutePrinterSetupDialog picks the printer name, asking the innermost
 * ScopedPrinterSetupAnswerer instead of a dialog when one exists.
 */
#include "platform/widgets/Printer.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/core/Exception.h"
#include "platform/widgets/RecordingPaintDevice.h"

namespace kestrelon::platform {
namespace {

Q_LOGGING_CATEGORY(printing, "kestrelon.platform.printing")

ScopedPrinterSetupAnswerer*& InnermostAnswerer() {
    static ScopedPrinterSetupAnswerer* answerer = nullptr;
    return answerer;
}

// The system printer a document goes to: the one chosen during the run, else the system default.
QPrinterInfo SystemPrinter(const QString& name) {
    // Checked first so that a machine without any printer gets that message rather than one about
    // a missing default.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) throw Exception("No printer is installed.");
    if (name.isEmpty()) {
        const QPrinterInfo found = QPrinterInfo::defaultPrinter();
        if (found.isNull()) throw Exception("No default printer is set.");
        return found;
    }
    const QPrinterInfo found = QPrinterInfo::printerInfo(name);
    if (found.isNull()) throw Exception(QString("The printer \"%1\" is not installed.").arg(name));
    return found;
}

}  // namespace

void PrinterCanvas::SetFont(const QString& family, int pointSize, FontWeight weight) {
    QFont font(family);
    font.setPointSize(pointSize);
    font.setBold(weight == FontWeight::Bold);
    painter_.setFont(font);
}

void PrinterCanvas::SetFontSize(int pointSize) {
    QFont font = painter_.font();
    font.setPointSize(pointSize);
    painter_.setFont(font);
}

void PrinterCanvas::SetFontWeight(FontWeight weight) {
    QFont font = painter_.font();
    font.setBold(weight == FontWeight::Bold);
    painter_.setFont(font);
}

QFont PrinterCanvas::Font() const {
    return painter_.font();
}

// The string is not measured: every text gets the font's line height on the device.
int PrinterCanvas::TextHeight(const QString&) const {
    return QFontMetrics(painter_.font(), painter_.device()).height();
}

void PrinterCanvas::TextOut(int x, int y, const QString& text) {
    // y is the top of the text while drawText takes the baseline, so the ascent is added: with an
    // ascent of 40 device pixels, TextOut(100, 200, ...) puts the baseline at y 240.
    painter_.drawText(QPoint(x, y + QFontMetrics(painter_.font(), painter_.device()).ascent()), text);
}

void PrinterCanvas::Draw(int x, int y, const QImage& picture) {
    painter_.drawImage(QPoint(x, y), picture);
}

QSize PrinterCanvas::PageSize() const {
    return QSize(painter_.device()->width(), painter_.device()->height());
}

Printer::Printer() = default;

Printer::~Printer() {
    // An unfinished document is aborted, so no painter stays open on the device.
    Abort();
}

Printer& Printer::Current() {
    static Printer printer;
    return printer;
}

void Printer::OutputToSystemPrinter() {
    output_ = Output::SystemPrinter;
}

void Printer::OutputToPdf(const QString& path, int dotsPerInch) {
    output_ = Output::PdfFile;
    pdfPath_ = path;
    pdfDotsPerInch_ = dotsPerInch;
}

void Printer::OutputToRecorder(RecordingPaintDevice* device) {
    output_ = Output::Recorder;
    recorder_ = device;
}

void Printer::BeginDoc() {
    if (Printing()) throw Exception("A document is already being printed.");
    QPaintDevice* device = nullptr;
    switch (output_) {
        case Output::SystemPrinter: {
            const QPrinterInfo info = SystemPrinter(printerName_);
            device_ = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
            deviceName_ = info.printerName();
            break;
        }
        case Output::PdfFile:
            device_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
            device_->setOutputFormat(QPrinter::PdfFormat);
            device_->setOutputFileName(pdfPath_);
            device_->setResolution(pdfDotsPerInch_);
            deviceName_ = pdfPath_;
            break;
        case Output::Recorder:
            if (recorder_ == nullptr) throw Exception("No recording device to print on.");
            deviceName_ = "the recording device";
            // The recorder is not owned: device_ stays empty, so EndDoc and Abort leave it alone.
            device = recorder_;
            break;
    }
    if (device_) {
        device_->setDocName(title_);
        device_->setFullPage(false);  // the origin is the printable area's top left corner
        device = device_.get();
    }
    auto painter = std::make_unique<QPainter>();
    // On failure the new QPrinter is dropped and no painter or canvas is kept.
    if (!painter->begin(device)) {
        device_.reset();
        throw Exception(QString("The printer \"%1\" refused to begin the document.").arg(deviceName_));
    }
    painter_ = std::move(painter);
    canvas_ = std::make_unique<PrinterCanvas>(*painter_);
}

PrinterCanvas& Printer::Canvas() {
    if (!canvas_) throw Exception("No document is being printed.");
    return *canvas_;
}

void Printer::EndDoc() {
    if (!Printing()) throw Exception("No document is being printed.");
    // The canvas refers to the painter, so it goes first; the painter ends before the device is
    // released.
    canvas_.reset();
    const bool ended = painter_->end();
    painter_.reset();
    // A painter that ended cleanly on a printer in its error state still counts as a failure.
    const bool failed = !ended || (device_ && device_->printerState() == QPrinter::Error);
    device_.reset();
    if (failed) throw Exception(QString("Printing on \"%1\" failed.").arg(deviceName_));
}

void Printer::Abort() {
    if (!Printing()) return;
    canvas_.reset();
    // The QPrinter is aborted before the painter ends, so the job is cancelled rather than
    // finished.
    if (device_) device_->abort();
    if (painter_->isActive()) painter_->end();
    painter_.reset();
    device_.reset();
}

PrintDocument::PrintDocument(Printer& printer) : printer_(printer) {
    printer_.BeginDoc();
}

PrintDocument::~PrintDocument() {
    // Without End, for example when an exception leaves the scope, the document is aborted rather
    // than printed.
    if (!ended_) printer_.Abort();
}

void PrintDocument::End() {
    // Set first so that a throwing EndDoc is not followed by an Abort from the destructor.
    ended_ = true;
    printer_.EndDoc();
}

ScopedPrinterSetupAnswerer::ScopedPrinterSetupAnswerer(Answer answer)
    : answer_(std::move(answer)), outer_(InnermostAnswerer()) {
    InnermostAnswerer() = this;
}

ScopedPrinterSetupAnswerer::~ScopedPrinterSetupAnswerer() {
    InnermostAnswerer() = outer_;
}

bool ExecutePrinterSetupDialog(Printer& printer) {
    // The answerer sees the current name, may change it, and its result decides acceptance; its
    // dialog count grows either way.
    if (ScopedPrinterSetupAnswerer* answerer = InnermostAnswerer()) {
        ++answerer->dialogs_;
        QString name = printer.PrinterName();
        if (!answerer->answer_(name)) return false;
        printer.SetPrinterName(name);
        return true;
    }
    // Without a screen a modal dialog could not be answered.
    if (QGuiApplication::platformName() == "offscreen") {
        qCWarning(printing) << "The print dialog cannot be shown offscreen; it counts as cancelled.";
        return false;
    }
    QPrinter choice(QPrinter::HighResolution);
    const QPrinterInfo current = printer.PrinterName().isEmpty() ? QPrinterInfo::defaultPrinter()
                                                                 : QPrinterInfo::printerInfo(printer.PrinterName());
    if (!current.isNull()) choice.setPrinterName(current.printerName());
    QPrintDialog dialog(&choice);
    if (dialog.exec() != QDialog::Accepted) return false;
    printer.SetPrinterName(choice.printerName());
    return true;
}

}  // namespace kestrelon::platform
