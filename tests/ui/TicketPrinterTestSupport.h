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
        copies_ = printer.copyCount();
    }

    ~ScopedTicketPrinter() {
        if (dialog_) SetTicketPrintDialog(std::move(*dialog_));
        QPrinter& printer = CurrentTicketPrinter();
        printer.setCopyCount(copies_);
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
    int copies_ = 1;
    std::optional<TicketPrintDialog> dialog_;
};

// The ticket of a three-axle vehicle with every block filled in, surrounding blanks included.
inline TicketContent ThreeAxleVehicle() {
    TicketContent content;
    content.EnforcementEntity = "  County Weight Enforcement ";
    content.LocationCaption = "Location:";
    content.Location = " Route 9 North\n\n  Mile 12 ";
    content.AxleLines = {"Axle  1   6120 kg", "Axle  2  12320 kg", "Axle  3  11980 kg"};
    content.AxleWeights = {6120, 12320, 11980};
    content.Units = "kg";
    content.OperatorCaption = "Inspector/Officer:";
    content.Operator = " J. Smith";
    content.NoteCaption = "Note:";
    content.Note = "Load of gravel\n\nsecond line\n";
    content.Weighed = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9));
    return content;
}

}  // namespace kestrelon::test
