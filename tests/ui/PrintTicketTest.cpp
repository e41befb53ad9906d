// The weighing ticket: its layout in device pixels, its PDF output, and the printer choice and failures.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPrinter>
#include <QRegularExpression>
#include <QtEndian>
#include <functional>

#include "platform/core/Exception.h"
#include "platform/widgets/RecordingPaintDevice.h"
#include "support/TestSupport.h"
#include "tests/ui/PrivateCups.h"
#include "tests/ui/TicketPrinterTestSupport.h"
#include "ui/FvFrameLayoutMainTicket.h"

namespace kestrelon::test {
namespace {

// Records every text with where and in which font it was drawn; text heights by font size.
class RecordingCanvas : public TicketCanvas {
public:
    // One call to TextOut, with the font size and boldness in force when it was made; tests
    // compare these with the sizes and weights DrawTicket is expected to choose.
    struct Text {
        int x, y;
        QString text;
        int size;
        bool bold;
    };

    void SetFontSize(int points) override { size_ = points; }
    void SetBold(bool bold) override { bold_ = bold; }
    // Heights by size: 16 points gives 60, 14 gives 50, anything else (12, or the starting 0)
    // gives 40. Every expected y in the layout tests is a sum of these heights and fixed gaps,
    // e.g. 60 + 20 after the entity.
    int TextHeight(const QString&) override { return size_ == 16 ? 60 : size_ == 14 ? 50 : 40; }
    // Ten pixels a character on a page 1000 pixels wide.
    int TextWidth(const QString& text) override { return 10 * static_cast<int>(text.size()); }
    // With TextWidth at 10 a character, a left margin of 400 leaves 600 pixels, which is 60
    // characters for the wrapping tests.
    int PageWidth() override { return 1000; }
    // Stamps the text with the size and weight set by the latest SetFontSize and SetBold, so order
    // of those calls matters.
    void TextOut(int x, int y, const QString& text) override { texts.push_back({x, y, text, size_, bold_}); }
    // Only the position and pixel size of the picture are kept; its contents are not checked.
    void Draw(int x, int y, const QImage& image) override { images.push_back({x, y, image.size()}); }

    // Returns the first recorded text equal to the argument, or nullptr if none; a text drawn
    // twice is only ever found at its first place.
    const Text* Find(const QString& text) const {
        for (const Text& t : texts)
            if (t.text == text) return &t;
        return nullptr;
    }

    struct Image {
        int x, y;
        QSize size;
    };
    std::vector<Text> texts;
    std::vector<Image> images;

private:
    // Zero until SetFontSize is called, so TextHeight answers 40 for text drawn before any size is
    // set.
    int size_ = 0;
    bool bold_ = false;
};

TEST(TicketLayout, EntityAndLocationFollowTheExamplePositions) {
    RecordingCanvas canvas;
    TicketContent content;
    content.EnforcementEntity = "Entity";
    content.LocationCaption = "Location:";
    content.Location = "Here";
    DrawTicket(canvas, content, 400, 400, QImage());
    ASSERT_NE(canvas.Find("Entity"), nullptr);
    EXPECT_EQ(canvas.Find("Entity")->y, 520);
    EXPECT_EQ(canvas.Find("Entity")->size, 16);
    ASSERT_NE(canvas.Find("Location:"), nullptr);
    EXPECT_EQ(canvas.Find("Location:")->y, 600);
    EXPECT_EQ(canvas.Find("Here")->y, 600 + 50 + 16);
    for (const auto& text : canvas.texts) EXPECT_EQ(text.x, 400) << text.text.toStdString();
}

// Expected positions are built up step by step from the heights of RecordingCanvas, starting below
// the 90-pixel-high header drawn at the top 200.
TEST(TicketLayout, FullTicketPrintsItsBlocksInOrderWithTheirFonts) {
    RecordingCanvas canvas;
    QImage header(300, 90, QImage::Format_RGB32);
    const TicketMemos memos = DrawTicket(canvas, ThreeAxleVehicle(), 100, 200, header);
    ASSERT_EQ(canvas.images.size(), 1u);
    EXPECT_EQ(canvas.images[0].y, 200);

    // Each entry is text, y, font size in points, and bold.
    std::vector<std::tuple<QString, int, int, bool>> expected;
    int y = 0;
    // The empty location line moves half the units' height in the 14 points in force there.
    y = 200 + 90;
    expected.emplace_back("County Weight Enforcement", y + 120, 16, true);
    // The entity's 16-point height of 60 plus a gap of 20 before the location caption.
    y += 120 + 60 + 20;
    expected.emplace_back("Location:", y, 14, true);
    // The caption's 14-point height of 50 plus a gap of 16 before the first location line.
    y += 50 + 16;
    expected.emplace_back("Route 9 North", y, 14, false);
    y += 50;
    y += 50 / 2;
    expected.emplace_back("Mile 12", y, 14, false);
    y += 50;
    // One more 14-point height of 50 separates the location block from the axle lines.
    y += 50;
    // Axle lines are 12 points bold, 40 pixels apart; the total follows after a further 20.
    for (const char* line : {"Axle  1   6120 kg", "Axle  2  12320 kg", "Axle  3  11980 kg"}) {
        expected.emplace_back(line, y, 12, true);
        y += 40;
    }
    y += 20;
    expected.emplace_back("Total    30420 kg", y, 12, true);
    // Each captioned block below starts 80 after the line before it, and its first line sits 40 +
    // 20 below the caption.
    y += 80;
    expected.emplace_back("Date and Time Weighed:", y, 12, true);
    y += 40 + 20;
    // The weighed text depends on the system locale, so it is read back from the canvas at index 9
    // (entity, caption, two location lines, three axles, total, date caption come first); the size
    // guard leaves a short result to fail at the count assertion below.
    const QString weighed = canvas.texts.size() > 9 ? canvas.texts[9].text : QString();
    expected.emplace_back(weighed, y, 12, false);
    y += 80;
    expected.emplace_back("Inspector/Officer:", y, 12, true);
    y += 40 + 20;
    expected.emplace_back(" J. Smith", y, 12, false);
    y += 80;
    expected.emplace_back("Note:", y, 12, true);
    y += 40 + 20;
    expected.emplace_back("Load of gravel", y, 12, false);
    y += 40 + 8;
    expected.emplace_back("second line", y, 12, false);

    // Asserted rather than expected, so the loop below never reads past the recorded texts.
    ASSERT_EQ(canvas.texts.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& [text, ty, size, bold] = expected[i];
        EXPECT_EQ(canvas.texts[i].text, text) << i;
        EXPECT_EQ(canvas.texts[i].y, ty) << text.toStdString();
        EXPECT_EQ(canvas.texts[i].size, size) << text.toStdString();
        EXPECT_EQ(canvas.texts[i].bold, bold) << text.toStdString();
    }
    // The returned memos keep the blank line between the location lines and the indentation of the
    // second, though no text was drawn for the blank line.
    EXPECT_EQ(memos.Location, "Route 9 North\n\n  Mile 12");
    EXPECT_EQ(memos.Note, "Load of gravel\n\nsecond line");
}

TEST(TicketLayout, DateUsesTheLocalesMonthNameAndTwelveHourClock) {
    RecordingCanvas canvas;
    DrawTicket(canvas, ThreeAxleVehicle(), 0, 0, QImage());
    const RecordingCanvas::Text* caption = canvas.Find("Date and Time Weighed:");
    ASSERT_NE(caption, nullptr);
    // Find returns a pointer into texts, so the next element is the text drawn right after the
    // caption.
    const QString weighed = (caption + 1)->text;
    const QLocale locale = QLocale::system();
    // Built from the locale's month name and its afternoon marker, so the test holds under any
    // system language.
    EXPECT_EQ(weighed, locale.monthName(3) + " 05, 2026  02:07:09 " + locale.pmText());
}

// A blank entity is still drawn, trimmed to an empty text, at 400 + 120, and still moves the next
// block down by 60 + 20; with no location caption the date caption comes next at 600, and with no
// axles no total line is drawn.
TEST(TicketLayout, VehicleWithoutAxlesHasNoTotalAndBlankEntityStillMovesDown) {
    RecordingCanvas canvas;
    TicketContent content;
    content.EnforcementEntity = "   ";
    DrawTicket(canvas, content, 0, 400, QImage());
    ASSERT_GE(canvas.texts.size(), 2u);
    EXPECT_EQ(canvas.texts[0].text, "");
    EXPECT_EQ(canvas.texts[0].y, 520);
    EXPECT_EQ(canvas.texts[1].text, "Date and Time Weighed:");
    EXPECT_EQ(canvas.texts[1].y, 400 + 120 + 60 + 20);
    for (const auto& text : canvas.texts) EXPECT_FALSE(text.text.startsWith("Total"));
}

// The caption is trimmed and drawn at the top 0; lines of only blanks draw nothing, so the date
// caption lies 50 + 16 for the caption plus the block's closing 50 below, at 116.
TEST(TicketLayout, LocationOfBlankLinesPrintsItsCaptionAndEmptiesTheMemo) {
    RecordingCanvas canvas;
    TicketContent content;
    content.LocationCaption = " Location: ";
    content.Location = "  \n \n";
    const TicketMemos memos = DrawTicket(canvas, content, 0, 0, QImage());
    EXPECT_EQ(canvas.texts[0].text, "Location:");
    EXPECT_EQ(canvas.texts[0].y, 0);
    EXPECT_EQ(canvas.texts[1].text, "Date and Time Weighed:");
    EXPECT_EQ(canvas.texts[1].y, 50 + 16 + 50);
    EXPECT_EQ(memos.Location, "");
}

// Width here is the character count and the limit 10: an empty line gives one empty piece, blanks
// at a break and trailing blanks are dropped, leading blanks of the first piece stay, and a word
// longer than 10 is cut every 10 characters, as "ab   cdefghijklmno" gives "ab", "cdefghijkl",
// "mno".
TEST(TicketLayout, ALineWiderThanTheWidthBreaksAtBlanksAndAWordWiderThanItWhereItMust) {
    const auto characters = [](const QString& text) { return static_cast<int>(text.size()); };
    struct Case {
        QString line;
        QStringList pieces;
    } cases[] = {
        {"", {""}},
        {"fits", {"fits"}},
        {"exactly 10", {"exactly 10"}},
        {"aaaa bbbb cccc", {"aaaa bbbb", "cccc"}},
        {"aaaa bbbbb ccc", {"aaaa bbbbb", "ccc"}},
        {"ab   cdefghijklmno", {"ab", "cdefghijkl", "mno"}},
        {"abcdefghijklmnopqrstuvwxy", {"abcdefghij", "klmnopqrst", "uvwxy"}},
        {"  indented words go on", {"  indented", "words go", "on"}},
        {"abc        ", {"abc"}},
    };
    for (const Case& c : cases) EXPECT_EQ(WrapToWidth(c.line, 10, characters), c.pieces) << c.line.toStdString();
}

TEST(TicketLayout, LongLocationAndNoteLinesContinueAtTheMarginAsLinesOfTheirBlock) {
    RecordingCanvas canvas;
    TicketContent content;
    content.LocationCaption = "Location:";
    // 60 characters fit right of the margin 400.
    content.Location = QString("west ").repeated(15).trimmed() + "\nMile 12";
    content.NoteCaption = "Note:";
    // 130 characters with no blank are cut into 60, 60 and 10.
    content.Note = QString("n").repeated(130);
    DrawTicket(canvas, content, 400, 0, QImage());
    std::vector<RecordingCanvas::Text> location, note;
    for (const RecordingCanvas::Text& t : canvas.texts) {
        if (t.text.startsWith("west") || t.text == "Mile 12") location.push_back(t);
        if (t.text.startsWith("n")) note.push_back(t);
    }
    ASSERT_EQ(location.size(), 3u);
    EXPECT_EQ(location[0].text, QString("west ").repeated(12).trimmed());
    EXPECT_EQ(location[1].text, QString("west ").repeated(3).trimmed());
    ASSERT_EQ(note.size(), 3u);
    EXPECT_EQ(note[0].text.size(), 60);
    EXPECT_EQ(note[2].text.size(), 10);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(location[i].x, 400);
        // Continuation lines step by the 14-point height of 50 for the location and by 40 plus
        // twice a spacing of 4 for the note.
        EXPECT_EQ(location[i].y - location[i - 1].y, 50) << "a location line's height";
        EXPECT_EQ(note[i].x, 400);
        EXPECT_EQ(note[i].y - note[i - 1].y, 40 + 2 * 4) << "a note line's height and its spacing";
    }
    // The right end of every text, at 10 pixels a character, stays within the page width of 1000.
    for (const RecordingCanvas::Text& t : canvas.texts)
        EXPECT_LE(t.x + 10 * t.text.size(), 1000) << t.text.toStdString();
}

// Each case prints the ticket to a PDF file through the program's current printer.
class TicketPrinting : public ::testing::Test {
protected:
    // The header picture is looked up by a relative name, so the current directory is the test
    // home, and any picture or PDF left by an earlier case is removed so that existence checks
    // speak only of this case.
    void SetUp() override {
        QDir::setCurrent(TestHome());
        QFile::remove("header_image.bmp");
        pdf = TestHome() + "/ticket.pdf";
        QFile::remove(pdf);
        // Output goes to the PDF file; the dialog is replaced by a lambda that counts its calls
        // and answers dialogAnswer instead of showing anything.
        ticketPrinter.PrintToPdf(pdf);
        ticketPrinter.SetDialog([this](QPrinter&) {
            ++dialogs;
            return dialogAnswer;
        });
    }

    ScopedTicketPrinter ticketPrinter;
    QString pdf;
    int dialogs = 0;
    // True confirms the dialog; a case sets it false to cancel.
    bool dialogAnswer = true;
};

TEST_F(TicketPrinting, PdfHoldsTheTicketInOrderInCourierNewSizes) {
    TicketMemos memos;
    ASSERT_TRUE(
        PrintTicketOn(PrinterChoice::UseDefaultPrinter, "Kestrelon 5.0 Ticket", ThreeAxleVehicle(), 400, 400, memos));
    // The default printer is used as it stands, so no dialog is shown.
    EXPECT_EQ(dialogs, 0);
    // Kept beside the screenshots, to be looked at.
    QDir().mkpath(KESTRELON_SCREENSHOT_DIR);
    QFile::remove(KESTRELON_SCREENSHOT_DIR "/Ticket_ThreeAxles.pdf");
    QFile::copy(pdf, KESTRELON_SCREENSHOT_DIR "/Ticket_ThreeAxles.pdf");
    // The layout mode widens runs of blanks; the order and the words are what a reader checks.
    const QString text = kestrelon::test::ToolOutput("pdftotext", {"-layout", pdf, "-"}).simplified();
    // The weighed time is matched only by its year piece, since its month name and clock text
    // follow the system locale.
    const QStringList inOrder{"County Weight Enforcement",
                              "Location:",
                              "Route 9 North",
                              "Mile 12",
                              "Axle  1   6120 kg",
                              "Axle  2  12320 kg",
                              "Axle  3  11980 kg",
                              "Total    30420 kg",
                              "Date and Time Weighed:",
                              "2026",
                              "Inspector/Officer:",
                              "J. Smith",
                              "Note:",
                              "Load of gravel",
                              "second line"};
    qsizetype at = 0;
    for (const QString& piece : inOrder) {
        // Each search starts just past the previous match, so the pieces must appear in this
        // order; a missing piece leaves the start where it was and later pieces are still checked.
        const qsizetype found = text.indexOf(piece.simplified(), at);
        EXPECT_GE(found, 0) << piece.toStdString() << " missing or out of order in:\n" << text.toStdString();
        if (found >= 0) at = found + piece.simplified().size();
    }
    // The ticket's Courier New appears in the PDF as Liberation Mono; the regular face may be
    // listed under either name.
    const QString fonts = kestrelon::test::ToolOutput("pdffonts", {pdf});
    EXPECT_TRUE(fonts.contains("LiberationMono-Bold")) << fonts.toStdString();
    EXPECT_TRUE(QRegularExpression(R"(LiberationMono\s)").match(fonts).hasMatch() ||
                fonts.contains("LiberationMono-Regular"))
        << fonts.toStdString();
    const QString info = kestrelon::test::ToolOutput("pdfinfo", {pdf});
    // The title passed to PrintTicketOn is expected in the document information.
    EXPECT_TRUE(info.contains("Kestrelon 5.0 Ticket")) << info.toStdString();
    const QString sizes = kestrelon::test::ToolOutput("pdftotext", {"-bbox", pdf, "-"});
    // Heights of the words: 16 points for the entity, 14 for the location, 12 for the axle lines.
    auto heightOf = [&](const QString& word) {
        // Height of the first word with exactly this text in the bounding-box output, as yMax
        // minus yMin; 0 when the word is absent, which makes the comparisons below fail.
        const auto match = QRegularExpression(R"re(yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">)re" +
                                              QRegularExpression::escape(word) + "<")
                               .match(sizes);
        return match.hasMatch() ? match.captured(2).toDouble() - match.captured(1).toDouble() : 0.0;
    };
    // 16-point entity above 14-point location above 12-point axle lines.
    EXPECT_GT(heightOf("County"), heightOf("Route"));
    EXPECT_GT(heightOf("Route"), heightOf("Axle"));
}

// Every word of the long lines is on the page, in order, and every word lies inside the printable area.
TEST_F(TicketPrinting, LongLocationAndNoteLinesArePrintedWhollyInsideThePrintableArea) {
    TicketContent content = ThreeAxleVehicle();
    content.Location =
        "Northbound weigh station at the junction of Route 9 and County Road 12, two hundred "
        "metres past the second bridge, beside the old grain silo";
    // A 120-character word, wider than any line, so it can only be printed in pieces.
    const QString overlong = QString("0123456789").repeated(12);
    content.Note =
        "Driver reported a shifted load of gravel in the second trailer; the seal numbers were "
        "checked against the manifest and found to be in order: seal numbers " +
        overlong + " end";
    TicketMemos memos;
    ASSERT_TRUE(PrintTicketOn(PrinterChoice::UseDefaultPrinter, "T", content, 400, 400, memos));
    // Points, the unit of the pdftotext boxes, so each word box can be compared with it directly.
    const QRectF printable = CurrentTicketPrinter().pageLayout().paintRect(QPageLayout::Point);
    const QRegularExpression wordPattern(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    QStringList words;
    auto matches = wordPattern.globalMatch(ToolOutput("pdftotext", {"-bbox", pdf, "-"}));
    while (matches.hasNext()) {
        const QRegularExpressionMatch word = matches.next();
        words << word.captured(5);
        const QRectF box(QPointF(word.captured(1).toDouble(), word.captured(2).toDouble()),
                         QPointF(word.captured(3).toDouble(), word.captured(4).toDouble()));
        // A half point on each side absorbs rounding in the box coordinates.
        EXPECT_TRUE(printable.adjusted(-0.5, -0.5, 0.5, 0.5).contains(box))
            << word.captured(5).toStdString() << " lies outside the printable area";
    }
    // The overlong number is printed in pieces; every other word whole, all in the order typed.
    const QString printed = words.join("");
    for (const QString& text : {content.Location, content.Note}) {
        QString typed = text;
        // Comparing the joined words with the typed text with blanks removed checks every
        // character in order, including the pieces of the overlong number.
        EXPECT_GE(printed.indexOf(typed.remove(' ')), 0) << text.toStdString();
    }
    qsizetype at = 0;
    for (const QString& word : (content.Location + " " + content.Note).split(' ')) {
        if (word == overlong) continue;
        const qsizetype found = words.indexOf(word, at);
        EXPECT_GE(found, 0) << word.toStdString() << " missing or out of order";
        // Order is checked word by word; each word must be found after the index of the previous
        // one.
        if (found >= 0) at = found + 1;
    }
}

// A cancelled dialog returns false after one dialog, leaves the memos as they were and writes no
// file.
TEST_F(TicketPrinting, CancelledPrintDialogPrintsAndChangesNothing) {
    dialogAnswer = false;
    TicketMemos memos{"unchanged", "unchanged"};
    EXPECT_FALSE(PrintTicketOn(PrinterChoice::AskForPrinter, "T", ThreeAxleVehicle(), 400, 400, memos));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(memos.Location, "unchanged");
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(TicketPrinting, ConfirmedPrintDialogPrints) {
    TicketMemos memos;
    EXPECT_TRUE(PrintTicketOn(PrinterChoice::AskForPrinter, "T", ThreeAxleVehicle(), 400, 400, memos));
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(QFile::exists(pdf));
    // Printing fills the memos from the content, with the blank line kept.
    EXPECT_EQ(memos.Note, "Load of gravel\n\nsecond line");
}

TEST_F(TicketPrinting, HeaderPictureIsDrawnAndAnUnreadableOneIsAnErrorBeforeAnythingPrints) {
    QImage picture(200, 60, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    // Saved in the test home, where the printing code looks for the header picture by this name.
    ASSERT_TRUE(picture.save("header_image.bmp", "BMP"));
    TicketMemos memos;
    ASSERT_TRUE(PrintTicketOn(PrinterChoice::UseDefaultPrinter, "T", ThreeAxleVehicle(), 400, 400, memos));
    // pdfimages lists the image's width and height, so the 200 by 60 picture must appear among the
    // PDF's images.
    EXPECT_TRUE(kestrelon::test::ToolOutput("pdfimages", {"-list", pdf}).contains("200    60"));
    // Removed so that the check after the failing call speaks only of that call.
    QFile::remove(pdf);

    QFile broken("header_image.bmp");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a bitmap");
    broken.close();
    memos = {"unchanged", "unchanged"};
    // An unreadable header is found before printing starts: it throws, writes no file and leaves
    // the memos untouched.
    EXPECT_THROW(PrintTicketOn(PrinterChoice::UseDefaultPrinter, "T", ThreeAxleVehicle(), 400, 400, memos),
                 platform::Exception);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(memos.Location, "unchanged");
}

// The message of the exception the call throws; empty when it throws none.
QString Refusal(const std::function<void()>& call) {
    try {
        call();
    } catch (const platform::Exception& error) {
        return error.Message();
    }
    return {};
}

// The device is 4960 by 7016 pixels; a margin is refused when it is negative or leaves too little
// of the page for the text, e.g. left 4950 leaves 10 pixels, and each refusal names the margin and
// the page size.
TEST(TicketMargins, MarginsThatPutTheTextOffThePageAreRefusedNamingMarginAndPage) {
    platform::RecordingPaintDevice page(QSize(4960, 7016), 600);
    struct Case {
        int left, top;
        const char* named;  // null: accepted
    } cases[] = {
        {400, 400, nullptr},
        {0, 0, nullptr},
        {99999, 400, "left margin 99999"},
        {4950, 400, "left margin 4950"},
        {-1, 400, "left margin -1"},
        {400, 99999, "top margin 99999"},
        {400, 7010, "top margin 7010"},
        {400, -5, "top margin -5"},
    };
    for (const Case& c : cases) {
        const QString message = Refusal([&] { CheckTicketMargins(page, c.left, c.top); });
        if (c.named == nullptr) {
            EXPECT_TRUE(message.isEmpty()) << c.left << "," << c.top << ": " << message.toStdString();
            continue;
        }
        EXPECT_TRUE(message.contains(c.named)) << message.toStdString();
        EXPECT_TRUE(message.contains("4960 x 7016 pixels")) << message.toStdString();
    }
    // The same margin fits a large page and not a small one.
    platform::RecordingPaintDevice small(QSize(827, 1169), 100);
    // A left margin of 2000 leaves room on a 4960-pixel-wide page but lies off an 827-pixel-wide
    // one.
    EXPECT_TRUE(Refusal([&] { CheckTicketMargins(page, 2000, 400); }).isEmpty());
    EXPECT_TRUE(Refusal([&] { CheckTicketMargins(small, 2000, 400); }).contains("827 x 1169 pixels"));
}

TEST_F(TicketPrinting, LeftMargin99999IsRefusedBeforeAnythingPrints) {
    TicketMemos memos{"unchanged", "unchanged"};
    const QString message =
        Refusal([&] { PrintTicketOn(PrinterChoice::UseDefaultPrinter, "T", ThreeAxleVehicle(), 99999, 400, memos); });
    QPrinter& printer = CurrentTicketPrinter();
    EXPECT_TRUE(message.contains("left margin 99999")) << message.toStdString();
    // The page size named is the current printer's own, in pixels.
    EXPECT_TRUE(message.contains(QString("%1 x %2 pixels").arg(printer.width()).arg(printer.height())))
        << message.toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(memos.Location, "unchanged");
}

// A bitmap file as a painter saves it, then cut or with its size fields rewritten.
QByteArray HeaderBitmap() {
    QImage picture(200, 60, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");
    return bytes;
}

void WriteHeaderFile(const QByteArray& bytes) {
    QFile file("header_image.bmp");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Offsets 18 and 22 of a BMP file hold its width and height as little-endian 32-bit numbers;
// writing 60000 into both declares a picture far larger than the page without adding data.
TEST_F(TicketPrinting, TruncatedAndOversizedHeaderPicturesAreRefusedSayingWhy) {
    const QByteArray whole = HeaderBitmap();
    QByteArray oversized = whole;
    qToLittleEndian<qint32>(60000, oversized.data() + 18);
    qToLittleEndian<qint32>(60000, oversized.data() + 22);
    struct Case {
        QByteArray file;
        QStringList said;
    } cases[] = {
        {whole.left(whole.size() / 2),
         {"truncated", QString("holds %1 of the %2 bytes").arg(whole.size() / 2).arg(whole.size())}},
        {whole.left(whole.size() - 1), {"truncated"}},
        {oversized, {"60000 x 60000 pixels", "larger than the printable area"}},
    };
    for (const Case& c : cases) {
        WriteHeaderFile(c.file);
        TicketMemos memos{"unchanged", "unchanged"};
        const QString message =
            Refusal([&] { PrintTicketOn(PrinterChoice::UseDefaultPrinter, "T", ThreeAxleVehicle(), 400, 400, memos); });
        for (const QString& words : c.said) EXPECT_TRUE(message.contains(words)) << message.toStdString();
        EXPECT_TRUE(message.contains("header_image.bmp")) << message.toStdString();
        EXPECT_FALSE(QFile::exists(pdf));
        EXPECT_EQ(memos.Note, "unchanged");
    }
    // The whole file prints, so the refusals above come from the damaged bytes and not from the
    // setup.
    WriteHeaderFile(whole);
    TicketMemos memos;
    EXPECT_TRUE(PrintTicketOn(PrinterChoice::UseDefaultPrinter, "T", ThreeAxleVehicle(), 400, 400, memos));
}

TEST_F(TicketPrinting, AHeaderPictureThatIsNoRegularFileIsRefusedAtOnceSayingWhat) {
    for (const auto& kind : kestrelon::test::SpecialFileKinds()) {
        SCOPED_TRACE(kind.name);
        // Each kind puts a different non-regular file at the header's name, and the message must
        // name the file and what kind it is.
        ASSERT_TRUE(kind.make("header_image.bmp"));
        TicketMemos memos{"unchanged", "unchanged"};
        const QString message =
            Refusal([&] { PrintTicketOn(PrinterChoice::UseDefaultPrinter, "T", ThreeAxleVehicle(), 400, 400, memos); });
        EXPECT_TRUE(message.contains("header_image.bmp")) << message.toStdString();
        EXPECT_TRUE(message.contains(kind.said)) << message.toStdString();
        EXPECT_FALSE(QFile::exists(pdf));
        EXPECT_EQ(memos.Note, "unchanged");
        // A kind that is a directory cannot be removed as a file, so it is removed as a directory.
        if (!QFile::remove("header_image.bmp")) QDir().rmdir("header_image.bmp");
    }
}

TEST_F(TicketPrinting, NoPrinterIsAnErrorNotATicketAndAPrinterChosenAfterwardsPrints) {
    // A print system that is not there, whatever this machine has.
    ScopedCupsServer nowhere(TestHome() + "/no-scheduler.sock");
    QPrinter& printer = CurrentTicketPrinter();
    // No output file, native format and no printer name leave the default printer as the only way
    // out, and the unreachable scheduler gives none.
    printer.setOutputFileName(QString());
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(QString());
    ASSERT_EQ(printer.printerName(), QString());
    TicketMemos memos{"unchanged", "unchanged"};
    const QString message =
        Refusal([&] { PrintTicketOn(PrinterChoice::UseDefaultPrinter, "T", ThreeAxleVehicle(), 400, 400, memos); });
    EXPECT_TRUE(message.contains("No printer is installed")) << message.toStdString();
    EXPECT_EQ(memos.Note, "unchanged");
    // The refused ticket leaves the printer free: the next one chosen takes the ticket.
    EXPECT_NE(printer.printerState(), QPrinter::Active);
    // Returning to PDF output shows that the same printer object prints once a destination exists.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    EXPECT_TRUE(PrintTicketOn(PrinterChoice::UseDefaultPrinter, "T", ThreeAxleVehicle(), 400, 400, memos));
    EXPECT_TRUE(QFile::exists(pdf));
}

TEST_F(TicketPrinting, PrinterThatRefusesTheDocumentIsAnError) {
    // The folder does not exist, so the PDF cannot be opened and printing must fail with an
    // exception rather than succeed silently.
    CurrentTicketPrinter().setOutputFileName(TestHome() + "/no-such-folder/ticket.pdf");
    TicketMemos memos{"unchanged", "unchanged"};
    EXPECT_THROW(PrintTicketOn(PrinterChoice::UseDefaultPrinter, "T", ThreeAxleVehicle(), 400, 400, memos),
                 platform::Exception);
    EXPECT_EQ(memos.Location, "unchanged");
}

}  // namespace
}  // namespace kestrelon::test
