/*
 * Checks the formatted label's bracket markup by parsing it into runs, turning the runs into HTML
 * with RunsToHtml and reading the rendered document back as styled pieces of text. Table-driven
 * cases cover bold, italic, links, line breaks and text that must stay literal. Further tests
 * check each link's target and the plain text with tags dropped. Shown labels are then checked for
 * link clicks and for the end ellipsis that shortens a long caption to the label's width. A
 * screenshot of a page of three labels closes the file.
 */
#include "platform/widgets/FormattedLabel.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "support/QStringPrinter.h"
#include "support/Screenshot.h"
#include "support/TestSupport.h"

using namespace kestrelon::platform;

namespace {

// What a reader of the rendered label sees: each piece of text with its styles and whether it is a link.
struct Shown {
    QString Text;
    bool Bold;
    bool Italic;
    bool Link;
    // The defaulted equality compares all four members, so a case passes only when the text and
    // every style flag match.
    bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& s, std::ostream* os) {
    *os << "{\"" << s.Text.toStdString() << "\" b=" << s.Bold << " i=" << s.Italic << " link=" << s.Link << "}";
}

// Renders markup through the same parse and HTML steps the label uses, then walks the document
// block by block and fragment by fragment. Each block after the first adds a "\n" piece, and line
// separators inside a fragment are turned back into "\n". For example "a [B]b[/B]" gives {"a ",
// plain} then {"b", bold}.
std::vector<Shown> Render(const QString& markup) {
    QTextDocument document;
    document.setHtml(FormattedLabel::RunsToHtml(ParseFormattedText(markup)));
    std::vector<Shown> shown;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin()) shown.push_back({"\n", false, false, false});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            QString text = fragment.text();
            text.replace(QChar::LineSeparator, u'\n');
            // Any weight at or above QFont::Bold counts as bold, so heavier weights also pass.
            shown.push_back({text, format.fontWeight() >= QFont::Bold, format.fontItalic(), format.isAnchor()});
        }
    }
    return shown;
}

struct MarkupCase {
    const char* Name;
    QString Markup;
    std::vector<Shown> Expected;
};

// Prints only the case name, so a failing parameter names its case instead of dumping the markup
// and runs.
void PrintTo(const MarkupCase& c, std::ostream* os) {
    *os << c.Name;
}

class FormattedLabelMarkup : public ::testing::TestWithParam<MarkupCase> {};

}  // namespace

TEST_P(FormattedLabelMarkup, RendersEveryCharacterWithItsStyles) {
    EXPECT_EQ(Render(GetParam().Markup), GetParam().Expected);
}

// The name generator turns each case's Name into its test name, so the names must be unique and
// usable as identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormattedLabelMarkup,
    ::testing::Values(
        MarkupCase{"Plain", "Just text", {{"Just text", false, false, false}}},
        MarkupCase{"BoldAndItalic",
                   "a [B]b[/B] [I]c[/I]",
                   {{"a ", false, false, false},
                    {"b", true, false, false},
                    {" ", false, false, false},
                    {"c", false, true, false}}},
        MarkupCase{"ClosedOutOfOrder",
                   "entered manually [B][I]may [/B][/I]be considered",
                   {{"entered manually ", false, false, false},
                    {"may ", true, true, false},
                    {"be considered", false, false, false}}},
        MarkupCase{"NestedProperly",
                   "[B]x [I]y[/I] z[/B]",
                   {{"x ", true, false, false}, {"y", true, true, false}, {" z", true, false, false}}},
        MarkupCase{"LowerCaseTags", "[b]x[/b]", {{"x", true, false, false}}},
        MarkupCase{"UnclosedRunsToTheEnd", "a [B]b c", {{"a ", false, false, false}, {"b c", true, false, false}}},
        MarkupCase{"StrayCloseAndUnknownTagsStayAsText",
                   "[/B]x [COLOR=red]y[/COLOR] [z",
                   {{"[/B]x [COLOR=red]y[/COLOR] [z", false, false, false}}},
        MarkupCase{"HtmlInTheTextIsShownNotObeyed",
                   "<b>1</b> & <a href='x'>2</a>",
                   {{"<b>1</b> & <a href='x'>2</a>", false, false, false}}},
        MarkupCase{"LinkWithItsTarget",
                   "see [URL=/home/op/Documents]Docs[/URL].",
                   {{"see ", false, false, false}, {"Docs", false, false, true}, {".", false, false, false}}},
        MarkupCase{"BoldInsideALink", "[URL=t]a[B]b[/B][/URL]", {{"a", false, false, true}, {"b", true, false, true}}},
        MarkupCase{"CrLfBreaksTheLine", "one\r\n\r\ntwo", {{"one\n\ntwo", false, false, false}}},
        MarkupCase{"RepeatedSpacesKept", "a   b", {{"a   b", false, false, false}}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Five runs come back: the three links with the two spaces between them at indexes 1 and 3. A bare
// [URL] uses its own text as target. A link never closed still keeps its text and its target up to
// the end.
TEST(FormattedLabel, LinksTakeTheirTargetOrTheirTextAndUnclosedLinksKeepTheirText) {
    const auto runs = ParseFormattedText("[URL]Linux 6.1[/URL] [URL=http://127.0.0.1:8080]here[/URL] [URL=x]open");
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0], (FormattedRun{"Linux 6.1", false, false, true, "Linux 6.1"}));
    EXPECT_EQ(runs[2], (FormattedRun{"here", false, false, true, "http://127.0.0.1:8080"}));
    EXPECT_EQ(runs[4], (FormattedRun{"open", false, false, true, "x"}));
}

TEST(FormattedLabel, PlainTextDropsTheTagsOnly) {
    // The caption keeps its tags; PlainText drops only the recognised ones, so the unknown [x]
    // stays as text.
    FormattedLabel label("[B]Monitor 1:[/B]\nDPI: 96 [x]");
    EXPECT_EQ(label.PlainText(), "Monitor 1:\nDPI: 96 [x]");
    EXPECT_EQ(label.Caption(), "[B]Monitor 1:[/B]\nDPI: 96 [x]");
}

TEST(FormattedLabel, ClickOnALinkRaisesTheEventWithItsTargetAndOpensNothing) {
    FormattedLabel label("[URL=/tmp/a folder]/tmp/a folder[/URL]");
    label.resize(300, 40);
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    QSignalSpy clicks(&label, &FormattedLabel::HyperlinkClick);
    // Clicks 8 pixels inside the left edge of the contents at mid height, where the link's text
    // begins.
    const int y = label.height() / 2;
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(label.contentsRect().left() + 8, y));
    ASSERT_TRUE(kestrelon::test::WaitUntil([&] { return clicks.count() == 1; }));
    EXPECT_EQ(clicks.at(0).at(0).toString(), "/tmp/a folder");
    // The label raises HyperlinkClick for its host to act on; Qt itself is not allowed to open the
    // target.
    EXPECT_FALSE(label.openExternalLinks());
}

TEST(FormattedLabel, ClickBesideTheLinkRaisesNothing) {
    FormattedLabel label("[URL=x]x[/URL]");
    label.resize(300, 40);
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    QSignalSpy clicks(&label, &FormattedLabel::HyperlinkClick);
    // x = 280 lies past the one-character link in a 300 pixel wide label. The 50 ms pump gives a
    // late signal time to arrive before the count is read.
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(280, label.height() / 2));
    kestrelon::test::PumpEvents(std::chrono::milliseconds(50));
    EXPECT_EQ(clicks.count(), 0);
}

TEST(FormattedLabel, EndEllipsisCutsALongCaptionToTheWidthAndKeepsItsLink) {
    const QString path = "/home/operator/.local/share/Ferrovane/Kestrelon/a/very/long/folder/name/indeed";
    FormattedLabel label("[URL=" + path + "]" + path + "[/URL]");
    label.SetEndEllipsis(true);
    label.resize(160, 24);
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    // QChar 0x2026 is the ellipsis character; it appears in the shown text because the path no
    // longer fits 160 pixels.
    EXPECT_TRUE(label.text().contains(QChar(0x2026)));
    // Lays out the shown HTML with the label's font and no document margin, so its ideal width can
    // be compared with the contents rect.
    QTextDocument shown;
    shown.setDefaultFont(label.font());
    shown.setDocumentMargin(0);
    shown.setHtml(label.text());
    EXPECT_LE(shown.idealWidth(), label.contentsRect().width());
    // With the ellipsis on, the size hint no longer asks for the width of the whole path.
    EXPECT_LT(label.minimumSizeHint().width(), 60);
    EXPECT_EQ(label.PlainText(), path);

    QSignalSpy clicks(&label, &FormattedLabel::HyperlinkClick);
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(10, label.height() / 2));
    ASSERT_TRUE(kestrelon::test::WaitUntil([&] { return clicks.count() == 1; }));
    EXPECT_EQ(clicks.at(0).at(0).toString(), path);

    // At 2000 pixels the whole path fits, so the shown text loses its ellipsis again.
    label.resize(2000, 24);
    EXPECT_FALSE(label.text().contains(QChar(0x2026)));
}

TEST(FormattedLabel, ScreenshotOfTheMarkupCases) {
    QWidget page;
    FormattedLabel warning(
        "Failing to record that a weight has been entered manually [B][I]may [/B][/I]be considered an act of "
        "fraud.",
        &page);
    warning.setWordWrap(true);
    warning.setGeometry(8, 8, 300, 40);
    FormattedLabel link("Link: [URL=http://127.0.0.1:8080]127.0.0.1:8080[/URL] <b>not bold</b>", &page);
    link.setGeometry(8, 56, 300, 20);
    FormattedLabel cut("[URL=/a/long/path/that/does/not/fit]/a/long/path/that/does/not/fit/in/the/label[/URL]", &page);
    cut.SetEndEllipsis(true);
    cut.setGeometry(8, 84, 200, 20);
    const QImage shot(kestrelon::test::SaveScreenshot(&page, "FormattedLabel", QSize(320, 112)));
    for (const FormattedLabel* label : {&warning, &link, &cut}) EXPECT_TRUE(kestrelon::test::ShownInside(&page, label));
    EXPECT_TRUE(cut.text().contains(QChar(0x2026)));
    EXPECT_EQ(link.PlainText(), "Link: 127.0.0.1:8080 <b>not bold</b>");
    // The wrapped warning takes both of its lines: text is drawn in its lower half too.
    const QColor background = kestrelon::test::PixelOf(shot, &page, &page, QPoint(1, 1));
    bool lowerHalfDrawn = false;
    for (int x = 0; x < warning.width() && !lowerHalfDrawn; ++x)
        for (int y = warning.height() / 2; y < warning.height() && !lowerHalfDrawn; ++y)
            lowerHalfDrawn = kestrelon::test::PixelOf(shot, &page, &warning, QPoint(x, y)) != background;
    EXPECT_TRUE(lowerHalfDrawn);
}
