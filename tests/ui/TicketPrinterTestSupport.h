// The program's ticket printer and print dialog are process-wide: a test that points them elsewhere puts
// them back as it found them, so the next test of the same process starts from the same printer.
#pragma once

#include <QPrinter>
#include <QString>
#include <optional>

#include "ui/FvFrameLayoutMainTicket.h"

namespace kestrelon::test {

class ScopedTicketPrinter {
public:
    ScopedTicketPrinter() {
        const QPrinter& printer = CurrentTicketPrinter();
        format_ = printer.outputFormat();
        fileName_ = printer.outputFileName();
        printerName_ = printer.printerName();
    }

    ~ScopedTicketPrinter() {
        if (dialog_) SetTicketPrintDialog(std::move(*dialog_));
        QPrinter& printer = CurrentTicketPrinter();
        if (format_ == QPrinter::NativeFormat) {
            printer.setOutputFileName(QString());
            printer.setOutputFormat(QPrinter::NativeFormat);
            printer.setPrinterName(printerName_);
        } else {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(fileName_);
        }
    }

    ScopedTicketPrinter(const ScopedTicketPrinter&) = delete;
    ScopedTicketPrinter& operator=(const ScopedTicketPrinter&) = delete;

    QPrinter& Printer() { return CurrentTicketPrinter(); }

    void PrintToPdf(const QString& path) {
        Printer().setOutputFormat(QPrinter::PdfFormat);
        Printer().setOutputFileName(path);
    }

    void PrintOnQueue(const QString& queue) {
        Printer().setOutputFileName(QString());
        Printer().setOutputFormat(QPrinter::NativeFormat);
        Printer().setPrinterName(queue);
    }

    // The first replacement keeps the program's dialog to put back.
    void SetDialog(TicketPrintDialog dialog) {
        TicketPrintDialog replaced = SetTicketPrintDialog(std::move(dialog));
        if (!dialog_) dialog_ = std::move(replaced);
    }

private:
    QPrinter::OutputFormat format_;
    QString fileName_;
    QString printerName_;
    std::optional<TicketPrintDialog> dialog_;
};

}  // namespace kestrelon::test
