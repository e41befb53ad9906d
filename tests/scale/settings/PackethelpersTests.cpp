/*
 * Tests the packet text conversions. CtrlStrToStr reads notation into raw characters: ^letter
 * gives a control code, #number or #$hex gives any code from 1 to 255, a quoted run is taken
 * literally with '' standing for a quote, and other characters pass through. StrToCtrlStr writes
 * raw text back as notation, and ComPortNoToStr names a port. Visible makes non-printing
 * characters readable in failure output, and FailureOf turns a thrown platform exception into its
 * message.
 */
#include "scale/settings/Packethelpers.h"

#include "platform/core/Exception.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kestrelon {
namespace {

// NUL is used only to show that StrToCtrlStr drops code 0.
const QChar STX(2), LF(10), CR(13), ESC(27), NUL(0);

// Printable form of a text with every character outside plain ASCII written as its code.
std::string Visible(const QString& text) {
    std::string out;
    for (QChar c : text) {
        const char16_t code = c.unicode();
        if (code >= 0x20 && code < 0x7F && code != u'\\')
            out += static_cast<char>(code);
        else
            out += "\\u{" + std::to_string(code) + "}";
    }
    return out;
}

// The message of the platform exception that the conversion throws; none when it succeeds.
std::optional<QString> FailureOf(const QString& notation) {
    try {
        CtrlStrToStr(notation);
    } catch (const platform::Exception& e) {
        return e.Message();
    }
    return std::nullopt;
}

struct ConversionCase {
    QString input;
    QString expected;
};

TEST(CtrlStrToStrTest, ConvertsEachNotationElementToItsRawCharacters) {
    // "#$1B" yields code 1 followed by "B", and "#$41" yields "A". This shows that only decimal
    // digits are read as part of a #$ number, so a letter ends it. Lower-case caret letters also
    // work, and a raw STX passes through unchanged.
    const std::vector<ConversionCase> cases = {
        {"^B", QString(STX)},
        {"^m^j", QString(CR) + LF},
        {"^Z", QString(QChar(26))},
        {"#13#10", QString(CR) + LF},
        {"#013", QString(CR)},
        {"#$41", "A"},
        {"#$10", QString(QChar(16))},
        {"#$1B", QString(QChar(1)) + "B"},
        {"#$000000041", "A"},
        {"#255", QString(QChar(255))},
        {"#39", "'"},
        {"S^BW", "S" + QString(STX) + "W"},
        {"'#^'", "#^"},
        {"'a''b'", "ab"},
        {"''", ""},
        {"'12.5'^M", "12.5" + QString(CR)},
        {"kg", "kg"},
        {QString(STX) + "x", QString(STX) + "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Visible(c.input));
        EXPECT_EQ(Visible(CtrlStrToStr(c.input)), Visible(c.expected));
    }
}

TEST(CtrlStrToStrTest, ReturnsTextsShorterThanTwoCharactersUnchanged) {
    // Texts shorter than two characters are returned unchanged, so a lone "^" or "'" is not an
    // error, unlike "x^".
    for (const QString& text : {QString(), QString("^"), QString("#"), QString("'"), QString("x")}) {
        SCOPED_TRACE(Visible(text));
        EXPECT_EQ(CtrlStrToStr(text), text);
    }
}

TEST(CtrlStrToStrTest, RejectsMalformedNotationWithItsMessage) {
    const QString codeZero = "Character code 0 cannot be stored in a string";
    const QString outOfRange = "Numeric constant in string is out of range";
    const QString expected = "Numeric constant expected after #";
    const QString mismatched = "Mismatched ' in string";
    const QString alpha = "Alpha character expected after ^";
    // Values that parse but are 0 or above 255 get the range messages. Digit strings the integer
    // parse rejects, such as 2147483648 or $100000000, get the "not a valid integer value" message
    // quoting what followed #. "^[" is rejected because only a letter may follow a caret.
    const std::vector<ConversionCase> cases = {
        {"#$0D", codeZero},
        {"#0", codeZero},
        {"#256", outOfRange},
        {"#$100", outOfRange},
        {"#2147483647", outOfRange},
        {"#$99999999", outOfRange},
        {"#$80000000", outOfRange},
        {"#$", "'$' is not a valid integer value"},
        {"#1$2", "'1$2' is not a valid integer value"},
        {"#$$1", "'$$1' is not a valid integer value"},
        {"#2147483648", "'2147483648' is not a valid integer value"},
        {"#$100000000", "'$100000000' is not a valid integer value"},
        {"#A", expected},
        {"A#", expected},
        {"^Bok#", expected},
        {"'abc", mismatched},
        {"'a'b'", mismatched},
        {"^1", alpha},
        {"^[", alpha},
        {"x^", alpha},
        {"#13^", alpha},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Visible(c.input));
        EXPECT_EQ(FailureOf(c.input), c.expected);
    }
}

TEST(StrToCtrlStrTest, WritesControlCharactersAsCaretsAndQuotesThePlainRuns) {
    // Plain text without control characters, # or ^ is returned as it is. Otherwise printable runs
    // are quoted and codes 1 to 31 become carets, such as ESC as "^[" and code 31 as "^_". NUL and
    // code 233 are dropped, while code 127 is kept raw.
    const std::vector<ConversionCase> cases = {
        {"ABC", "ABC"},
        {"it's", "it's"},
        {"", ""},
        {QString(STX) + "12.5kg" + CR + LF, "^B'12.5kg'^M^J"},
        {"#1", "'#1'"},
        {"^", "'^'"},
        {"it's" + QString(CR), "'it's'^M"},
        {QString(ESC), "^["},
        {QString(QChar(31)), "^_"},
        {QString(NUL) + "A", "'A'"},
        {"a" + QString(QChar(233)) + "b", "'ab'"},
        {QString(QChar(233)), ""},
        {QString(QChar(127)), QString(QChar(127))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Visible(c.input));
        EXPECT_EQ(Visible(StrToCtrlStr(c.input)), Visible(c.expected));
    }
}

TEST(StrToCtrlStrTest, NotationReadsBackToTheRawTextForCaretCodesAndPlainCharacters) {
    // Codes 27 to 31 are skipped because their caret forms ("^[" to "^_") are rejected by
    // CtrlStrToStr, and the quote is skipped as well. Each code is followed by a letter, so code 1
    // is followed by 'B' (65 + 1 % 26).
    QString raw;
    for (char16_t code = 1; code <= 127; ++code) {
        if ((code >= 27 && code <= 31) || code == u'\'') continue;
        raw += QChar(code);
        raw += QChar(u'A' + code % 26);
    }
    EXPECT_EQ(Visible(CtrlStrToStr(StrToCtrlStr(raw))), Visible(raw));
}

TEST(ComPortNoToStrTest, NamesThePortAfterItsNumber) {
    EXPECT_EQ(ComPortNoToStr(3), "COM3");
    EXPECT_EQ(ComPortNoToStr(12), "COM12");
}

}  // namespace
}  // namespace kestrelon
