/*
 * Tests Printer and its canvas: a document is opened with PrintDocument or BeginDoc, drawn through
 * Printer::Canvas, then ended. Output goes either to a PDF file, read back with poppler tools, or
 * to a RecordingPaintDevice, whose recorded texts and images are compared with the positions and
 * fonts asked for. Each test gets its own temporary folder and Printer from the fixture. Other
 * tests check Printing() and the error messages when a document cannot begin, and
 * ExecutePrinterSetupDialog with a scoped answerer deciding the dialog's result.
 */
#include "platform/widgets/Printer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/core/Exception.h"
#include "platform/widgets/RecordingPaintDevice.h"
#include "support/TestSupport.h"

namespace kestrelon::platform {
namespace {

// What a poppler tool prints for a file, or an empty text when the tool is missing or fails.
class PrinterTest : public testing::Test {
protected:
    // Without the folder no PDF path would be writable, so the test stops before using one.
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }
    // Runs after every test, so a test that stops on an ASSERT between begin and end does not
    // leave the printer mid-document for the fixture's destruction.
    void TearDown() override { printer_.Abort(); }

    // The PDF lives in the test's own temporary folder and goes away with it.
    QString PdfPath() const { return folder_.filePath("ticket.pdf"); }

    QTemporaryDir folder_;
    Printer printer_;
};

TEST_F(PrinterTest, PdfDocumentHoldsTheLinesInOrderInTheFontsAskedAndTheJobTitle) {
    // Only pdftotext is checked; pdffonts and pdfinfo are called below without a check of their
    // own.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils is not installed";
    printer_.OutputToPdf(PdfPath());
    printer_.SetTitle("Kestrelon Ticket");
    {
        // Constructing PrintDocument begins the job; End finishes it before the scope destroys the
        // object, and Printing() is false after that.
        PrintDocument document(printer_);
        PrinterCanvas& canvas = printer_.Canvas();
        canvas.SetFont("Courier New", 16, FontWeight::Bold);
        int y = 400;
        canvas.TextOut(400, y, "Highway Patrol");
        // The second line starts two line heights of the 16 point bold font below the first;
        // TextHeight is in device pixels, like the coordinates.
        y += 2 * canvas.TextHeight("Highway Patrol");
        // Only size and weight change; the family set above carries over, so the PDF must hold
        // both a bold and a regular face of it.
        canvas.SetFontSize(12);
        canvas.SetFontWeight(FontWeight::Regular);
        canvas.TextOut(400, y, "Axle  1  12320 kg");
        document.End();
    }
    EXPECT_FALSE(printer_.Printing());
    // The layout mode widens runs of blanks between words; the words and their order are what count.
    const QString text = kestrelon::test::ToolOutput("pdftotext", {"-layout", PdfPath(), "-"}).simplified();
    // After simplified() the double blanks in "Axle  1  12320 kg" are single, so that text is
    // searched; a larger index means it comes later on the page.
    const qsizetype entity = text.indexOf("Highway Patrol"), axle = text.indexOf("Axle 1 12320 kg");
    EXPECT_GE(entity, 0) << text.toStdString();
    EXPECT_GT(axle, entity) << text.toStdString();
    const QString fonts = kestrelon::test::ToolOutput("pdffonts", {PdfPath()});
    // Courier New is asked for, but the PDF names LiberationMono, the face the system supplies for
    // it.
    EXPECT_TRUE(fonts.contains("LiberationMono-Bold")) << fonts.toStdString();
    // A name followed by whitespace matches the regular face only, not LiberationMono-Bold.
    EXPECT_TRUE(fonts.contains(QRegularExpression("LiberationMono\\s"))) << fonts.toStdString();
    EXPECT_TRUE(
        kestrelon::test::ToolOutput("pdfinfo", {PdfPath()}).contains(QRegularExpression("Title:\\s+Kestrelon Ticket")));
}

TEST_F(PrinterTest, RecorderKeepsEachTextAtTheTopLeftCornerItWasPrintedAt) {
    // Coordinates given to the canvas are in this device's pixels, 600 per inch.
    RecordingPaintDevice page(QSize(4960, 7016), 600);
    printer_.OutputToRecorder(&page);
    PrintDocument document(printer_);
    PrinterCanvas& canvas = printer_.Canvas();
    canvas.SetFont("Courier New", 16, FontWeight::Bold);
    const int height = canvas.TextHeight("Entity");
    canvas.TextOut(400, 520, "Entity");
    canvas.SetFontSize(12);
    canvas.SetFontWeight(FontWeight::Regular);
    canvas.TextOut(400, 600 + height, "Location line");
    QImage picture(300, 120, QImage::Format_RGB32);
    picture.fill(Qt::black);
    // The picture is drawn last yet placed above the texts; texts and images are recorded in
    // separate lists, so only the order within each list is checked.
    canvas.Draw(400, 400, picture);
    document.End();

    // Exactly two texts: Draw records an image, not a text.
    ASSERT_EQ(page.Texts().size(), 2u);
    EXPECT_EQ(page.Texts()[0].Text, "Entity");
    EXPECT_EQ(page.Texts()[0].TopLeft, QPoint(400, 520));
    EXPECT_TRUE(page.Texts()[0].Font.bold());
    EXPECT_EQ(page.Texts()[0].Font.pointSize(), 16);
    EXPECT_EQ(page.Texts()[1].TopLeft, QPoint(400, 600 + height));
    EXPECT_FALSE(page.Texts()[1].Font.bold());
    ASSERT_EQ(page.Images().size(), 1u);
    EXPECT_EQ(page.Images()[0].TopLeft, QPoint(400, 400));
    EXPECT_EQ(page.Images()[0].Size, QSize(300, 120));
}

// Heights are in the device's pixels: a 16 point line at 600 dpi is more than 16/72 inch high.
TEST_F(PrinterTest, TextHeightIsTheFontsLineHeightInDevicePixels) {
    // 600 / 100 = 6, so the same font's line height should be about six times larger on the fine
    // page; 0.5 leaves room for rounded font metrics.
    RecordingPaintDevice fine(QSize(4960, 7016), 600), coarse(QSize(827, 1169), 100);
    int heights[2] = {};
    RecordingPaintDevice* pages[2] = {&fine, &coarse};
    // Output is switched to the next recorder before its document begins.
    for (int i = 0; i < 2; ++i) {
        printer_.OutputToRecorder(pages[i]);
        PrintDocument document(printer_);
        printer_.Canvas().SetFont("Courier New", 16, FontWeight::Bold);
        heights[i] = printer_.Canvas().TextHeight("any");
        // An empty string is as high as any other, so the height is the font's line height and
        // does not depend on the text's letters.
        EXPECT_EQ(printer_.Canvas().TextHeight(""), heights[i]);
        document.End();
    }
    // 16 × 600 / 72 is 133 in integer division; a line height at least covers the font's 16
    // points.
    EXPECT_GE(heights[0], 16 * 600 / 72);
    EXPECT_NEAR(double(heights[0]) / heights[1], 6.0, 0.5);
}

TEST_F(PrinterTest, DocumentLeftWithoutEndIsAbortedAndTheNextOnePrints) {
    RecordingPaintDevice page;
    printer_.OutputToRecorder(&page);
    try {
        PrintDocument document(printer_);
        printer_.Canvas().SetFont("Courier New", 12, FontWeight::Regular);
        printer_.Canvas().TextOut(0, 0, "half a ticket");
        // Unwinding leaves the scope without End, so PrintDocument's destructor alone has to close
        // the job.
        throw Exception("the header picture is not a bitmap");
    } catch (const Exception&) {
    }
    EXPECT_FALSE(printer_.Printing());
    // The canvas is available only inside a document; asking for it otherwise throws.
    EXPECT_THROW(printer_.Canvas(), Exception);
    // The same printer and recorder take a new document after the one left unfinished.
    PrintDocument next(printer_);
    EXPECT_TRUE(printer_.Printing());
    next.End();
}

TEST_F(PrinterTest, PrinterThatRefusesToBeginIsAClearError) {
    // "missing folder" is never created, so the PDF cannot be opened and BeginDoc has to throw.
    printer_.OutputToPdf(folder_.filePath("missing folder/ticket.pdf"));
    try {
        printer_.BeginDoc();
        ADD_FAILURE() << "the document began";
    } catch (const Exception& error) {
        EXPECT_TRUE(error.Message().contains("refused to begin the document")) << error.Message().toStdString();
    }
    EXPECT_FALSE(printer_.Printing());
    // Ending with no open document throws as well.
    EXPECT_THROW(printer_.EndDoc(), Exception);
}

TEST_F(PrinterTest, MissingSystemPrinterIsAClearError) {
    printer_.OutputToSystemPrinter();
    printer_.SetPrinterName("Kestrelon printer that is not installed");
    try {
        printer_.BeginDoc();
        ADD_FAILURE() << "the document began";
    } catch (const Exception& error) {
        // Which message is right depends on the machine: with no printers at all none is named,
        // otherwise the requested name appears in quotes.
        const QString expected = QPrinterInfo::availablePrinterNames().isEmpty()
                                     ? "No printer is installed."
                                     : "The printer \"Kestrelon printer that is not installed\" is not installed.";
        EXPECT_EQ(error.Message(), expected);
    }
    EXPECT_FALSE(printer_.Printing());
}

TEST_F(PrinterTest, DefaultPrinterMissingIsAClearError) {
    // Runs only where no default printer exists; either message is accepted because that depends
    // on whether any printer is installed.
    if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "this machine has a default printer";
    printer_.OutputToSystemPrinter();
    try {
        printer_.BeginDoc();
        ADD_FAILURE() << "the document began";
    } catch (const Exception& error) {
        EXPECT_TRUE(error.Message() == "No printer is installed." || error.Message() == "No default printer is set.")
            << error.Message().toStdString();
    }
}

TEST_F(PrinterTest, SecondBeginWhilePrintingIsRefused) {
    RecordingPaintDevice page;
    printer_.OutputToRecorder(&page);
    PrintDocument document(printer_);
    // A second begin throws, and the first document still ends normally afterwards.
    EXPECT_THROW(printer_.BeginDoc(), Exception);
    document.End();
}

TEST(PrinterSetupDialogTest, CancelChangesNothingAndOkMakesTheChosenPrinterCurrent) {
    Printer printer;
    printer.SetPrinterName("Front desk");
    {
        // The answerer gets the current name by reference; returning false is Cancel. Dialogs
        // counts how many dialogs it answered.
        ScopedPrinterSetupAnswerer cancel([](QString&) { return false; });
        EXPECT_FALSE(ExecutePrinterSetupDialog(printer));
        EXPECT_EQ(cancel.Dialogs(), 1);
    }
    EXPECT_EQ(printer.PrinterName(), "Front desk");
    // The answerer sees the current name, writes the chosen one back and returns true for OK, and
    // the printer then carries that name.
    ScopedPrinterSetupAnswerer choose([](QString& name) {
        EXPECT_EQ(name, "Front desk");
        name = "Weighbridge office";
        return true;
    });
    EXPECT_TRUE(ExecutePrinterSetupDialog(printer));
    EXPECT_EQ(printer.PrinterName(), "Weighbridge office");
}

TEST(PrinterSetupDialogTest, UnansweredDialogOffscreenCountsAsCancelled) {
    Printer printer;
    // With no answerer installed the dialog returns false, and a new Printer's empty name stays as
    // it was.
    EXPECT_FALSE(ExecutePrinterSetupDialog(printer));
    EXPECT_EQ(printer.PrinterName(), "");
}

}  // namespace
}  // namespace kestrelon::platform
