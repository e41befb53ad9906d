/*
 * Tests DecodeDataPacket, which takes the field between the first start string and the first end
 * string of a packet, may cut a 1-based sub-range out of it, keeps the last run of digits and full
 * stops as the weight text, and sets status bits from condition texts found in the field. Table
 * cases go through ExpectDecodes, which starts both outputs at sentinel values so that outputs the
 * decoder leaves alone can be checked. ReferenceDecode restates the rules one character at a time,
 * and a seeded random test holds the decoder to it. Two tests check what happens to the weight
 * text's shared QString data.
 */
#include "scale/device/PacketDecoder.h"

#include "scale/device/ScaleStatus.h"
#include "scale/settings/Packethelpers.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kestrelon {
namespace {

// One-character strings, so that packets can be built by concatenation.
const QString STX(QChar(2)), LF(QChar(10)), CR(QChar(13));

// Outputs as they stood before the packet; the status value is one the decoder never produces.
const QString kPreviousText = "777";
// The expected statuses in these tests are built only from 0x01, 0x10, 0x20 and 0x40, so a status
// still at 0x100 can only mean the decoder left it alone.
constexpr qint32 kPreviousStatus = 0x100;

PacketFormat DefaultFormat() {
    // The sub-range 1 to 1 is off, because a cut applies only from start position 2.
    return {STX, LF, 1, 1};
}

StatusConditions DefaultConditions() {
    // The gross text is empty, so the gross bit is set whenever a digit is found.
    return {"", "M", "-", "kg"};
}

// Unset fields give the default format and conditions, a framed result, an empty expected text and
// an unchanged status.
struct DecoderCase {
    std::string name;
    QString packet;
    PacketFormat format = DefaultFormat();
    StatusConditions conditions = DefaultConditions();
    bool framed = true;
    QString weightText;                     // expected after the packet
    qint32 weightStatus = kPreviousStatus;  // expected after the packet
};

PacketFormat WithSubRange(qint32 start, qint32 end) {
    return {STX, LF, start, end};
}

StatusConditions WithConditions(QString gross, QString motion, QString negative, QString units) {
    return {gross, motion, negative, units};
}

// A case that leaves weightStatus at its default therefore expects the decoder not to write the
// status.
void ExpectDecodes(const DecoderCase& c) {
    SCOPED_TRACE(c.name);
    QString weightText = kPreviousText;
    qint32 weightStatus = kPreviousStatus;
    const PacketFraming framing = DecodeDataPacket(c.packet, c.format, c.conditions, weightText, weightStatus);
    EXPECT_EQ(framing == PacketFraming::Framed, c.framed);
    EXPECT_EQ(weightText.toStdString(), c.weightText.toStdString());
    EXPECT_EQ(weightStatus, c.weightStatus);
}

// Status bits: 0x20 when the gross text is empty or found, 0x40 when the units text is empty or
// found, 0x10 for the negative text and 0x01 for motion, so "+  1250 kg" gives 0x20|0x40 = 0x60.
TEST(PacketDecoderTest, DecodesWeightAndStatusFromTheFramedField) {
    // The number stops at any character other than a digit or a full stop, so " 12,50kg" gives
    // "50". A found negative text puts "-" in front. With end string "kg" the field stops at its
    // "k", so the units text is not found and the status is 0x20.
    const std::vector<DecoderCase> cases = {
        {.name = "plus sign", .packet = STX + "+  1250 kg" + CR + LF, .weightText = "1250", .weightStatus = 0x60},
        {.name = "minus sign", .packet = STX + "-  1250 kg" + CR + LF, .weightText = "-1250", .weightStatus = 0x70},
        {.name = "minus sign without negative text",
         .packet = STX + "-  1250 kg" + CR + LF,
         .conditions = WithConditions("", "M", "", "kg"),
         .weightText = "1250",
         .weightStatus = 0x60},
        {.name = "motion", .packet = STX + "M  1250 kg" + CR + LF, .weightText = "1250", .weightStatus = 0x61},
        {.name = "full stop", .packet = STX + " 12.50kg" + LF, .weightText = "12.50", .weightStatus = 0x60},
        {.name = "comma ends the number", .packet = STX + " 12,50kg" + LF, .weightText = "50", .weightStatus = 0x60},
        {.name = "leading zeros", .packet = STX + " 001250" + LF, .weightText = "001250", .weightStatus = 0x20},
        {.name = "last number wins", .packet = STX + "1 250" + LF, .weightText = "250", .weightStatus = 0x20},
        {.name = "leading full stop", .packet = STX + " .5" + LF, .weightText = ".5", .weightStatus = 0x20},
        {.name = "noise before the start string",
         .packet = "xx" + STX + "  1250" + LF,
         .weightText = "1250",
         .weightStatus = 0x20},
        {.name = "negative text after the number",
         .packet = STX + "  1250-" + LF,
         .weightText = "-1250",
         .weightStatus = 0x30},
        {.name = "gross text present",
         .packet = STX + "G 1250 kg" + LF,
         .conditions = WithConditions("G", "M", "-", "kg"),
         .weightText = "1250",
         .weightStatus = 0x60},
        {.name = "gross text absent",
         .packet = STX + "N 1250 kg" + LF,
         .conditions = WithConditions("G", "M", "-", "kg"),
         .weightText = "1250",
         .weightStatus = 0x40},
        {.name = "conditions are case-sensitive",
         .packet = STX + "m 1250 KG" + LF,
         .weightText = "1250",
         .weightStatus = 0x20},
        {.name = "units text empty",
         .packet = STX + " 1250" + LF,
         .conditions = WithConditions("", "M", "-", ""),
         .weightText = "1250",
         .weightStatus = 0x60},
        {.name = "field ends at the end string's first character",
         .packet = STX + " 1250 kg" + CR,
         .format = {STX, "kg", 1, 1},
         .weightText = "1250",
         .weightStatus = 0x20},
        {.name = "multi-character start string",
         .packet = "noise 99 ST: 1250" + LF,
         .format = {"ST:", LF, 1, 1},
         .weightText = "1250",
         .weightStatus = 0x20},
    };
    for (const auto& c : cases) ExpectDecodes(c);
}

TEST(PacketDecoderTest, FramedPacketWithoutDigitEmptiesTheWeightAndKeepsTheStatus) {
    // No digit: the packet counts as framed and the text is emptied, but the status stays at
    // 0x100.
    ExpectDecodes({.name = "error text", .packet = STX + "ERR" + CR + LF, .weightText = ""});
    ExpectDecodes({.name = "nothing between", .packet = STX + LF, .weightText = ""});
}

// Equal start and end strings are found at the same index, and an end at or before the start
// counts as not framed.
TEST(PacketDecoderTest, UnframedPacketLeavesWeightAndStatusAsTheyWere) {
    const std::vector<DecoderCase> cases = {
        {.name = "end string before the start string", .packet = LF + STX + "  1250" + LF},
        {.name = "no start string", .packet = "  1250" + LF},
        {.name = "no end string", .packet = STX + "  1250" + CR},
        {.name = "empty packet", .packet = ""},
        {.name = "empty start string", .packet = STX + "  1250" + LF, .format = {"", LF, 1, 1}},
        {.name = "empty end string", .packet = STX + "  1250" + LF, .format = {STX, "", 1, 1}},
        {.name = "start string equals end string", .packet = LF + "  1250" + LF, .format = {LF, LF, 1, 1}},
    };
    // Each case is copied so that the expected outcome can be overwritten: not framed, with both
    // outputs unchanged.
    for (auto c : cases) {
        c.framed = false;
        c.weightText = kPreviousText;
        ExpectDecodes(c);
    }
}

// Position 1 is the start string's first character. For STX "  1250 kg" LF, 3 to 6 cuts " 125",
// and 4 to 100 runs past the field and keeps "1250 kg", so the units are found (0x60).
TEST(PacketDecoderTest, SubRangeCutsTheFieldCountedFromTheStartString) {
    const QString packet = STX + "  1250 kg" + LF;
    // With start and end both at this value the length is 1 but the index lies far past the field,
    // so the cut is empty and the text is cleared.
    const qint32 max = std::numeric_limits<qint32>::max();
    const std::vector<DecoderCase> cases = {
        {.name = "2 to 7", .packet = packet, .format = WithSubRange(2, 7), .weightText = "1250", .weightStatus = 0x20},
        {.name = "3 to 6", .packet = packet, .format = WithSubRange(3, 6), .weightText = "125", .weightStatus = 0x20},
        {.name = "starts at the first digit",
         .packet = packet,
         .format = WithSubRange(4, 7),
         .weightText = "1250",
         .weightStatus = 0x20},
        {.name = "a single digit",
         .packet = packet,
         .format = WithSubRange(5, 5),
         .weightText = "2",
         .weightStatus = 0x20},
        {.name = "cut short at the field's end",
         .packet = packet,
         .format = WithSubRange(4, 100),
         .weightText = "1250",
         .weightStatus = 0x60},
        {.name = "up to the largest position",
         .packet = packet,
         .format = WithSubRange(2, max),
         .weightText = "1250",
         .weightStatus = 0x60},
        {.name = "start 1 is off",
         .packet = packet,
         .format = WithSubRange(1, 5),
         .weightText = "1250",
         .weightStatus = 0x60},
        {.name = "end before start is off",
         .packet = packet,
         .format = WithSubRange(3, 2),
         .weightText = "1250",
         .weightStatus = 0x60},
        {.name = "negative positions are off",
         .packet = packet,
         .format = WithSubRange(-5, -1),
         .weightText = "1250",
         .weightStatus = 0x60},
        {.name = "start past the field", .packet = packet, .format = WithSubRange(20, 30), .weightText = ""},
        {.name = "start at the largest position", .packet = packet, .format = WithSubRange(max, max), .weightText = ""},
    };
    for (const auto& c : cases) ExpectDecodes(c);
}

// The module hands copies of its weight text to other threads; a decode must not write into them.
TEST(PacketDecoderTest, DecodingLeavesCopiesOfTheWeightTextAlone) {
    QString weightText = "1111";
    qint32 weightStatus = 0;
    // QString copies share their data, so the copy must still read "1111" after the decode gives
    // weightText a new value.
    const QString copy = weightText;
    DecodeDataPacket(STX + " 2222" + LF, DefaultFormat(), DefaultConditions(), weightText, weightStatus);
    EXPECT_EQ(weightText, "2222");
    EXPECT_EQ(copy, "1111");
}

// STX, three status words, six weight digits, six tare digits, CR, checksum.
TEST(PacketDecoderTest, MettlerToledoPresetYieldsTheSixWeightDigits) {
    // Positions 5 to 10 skip STX and the three status characters: field indices 4 to 9 hold
    // "012500", and the tare digits are left out.
    const PacketFormat toledo{CtrlStrToStr("^B"), CtrlStrToStr("^M"), 5, 10};
    // "kg" does not occur in the cut, so only the gross bit, 0x20, is set.
    ExpectDecodes({.name = "gross 12500",
                   .packet = STX + "4 0" + "012500" + "000350" + CR + "7",
                   .format = toledo,
                   .weightText = "012500",
                   .weightStatus = 0x20});
    // All condition texts are empty, so both the gross and units bits are set (0x60), and the zero
    // weight keeps its six digits.
    ExpectDecodes({.name = "zero",
                   .packet = STX + "1 0" + "000000" + "000000" + CR + "Q",
                   .format = toledo,
                   .conditions = WithConditions("", "", "", ""),
                   .weightText = "000000",
                   .weightStatus = 0x60});
}

TEST(PacketDecoderTest, TheSameWeightAgainKeepsTheTextSharedWithItsCopy) {
    QString weightText;
    qint32 weightStatus = 0;
    DecodeDataPacket(STX + "-  1250 kg" + LF, DefaultFormat(), DefaultConditions(), weightText, weightStatus);
    const QString snapshot = weightText;
    DecodeDataPacket(STX + "-  1250 kg" + CR + LF, DefaultFormat(), DefaultConditions(), weightText, weightStatus);
    EXPECT_EQ(weightText, "-1250");
    // The second packet differs only by a CR. Its equal text must leave weightText sharing its
    // data with the snapshot rather than holding a fresh copy.
    EXPECT_EQ(weightText.constData(), snapshot.constData());
    DecodeDataPacket(STX + "+  1250 kg" + LF, DefaultFormat(), DefaultConditions(), weightText, weightStatus);
    EXPECT_EQ(weightText, "1250");
    // After a different weight, the snapshot still holds the old text.
    EXPECT_EQ(snapshot, "-1250");
}

// The decoding rules written out one character at a time, to hold the decoder's block-wise reading of long
// fields against.
PacketFraming ReferenceDecode(const QString& packet, const PacketFormat& format, const StatusConditions& conditions,
                              QString& weightText, qint32& weightStatus) {
    if (format.StartString.isEmpty() || format.EndString.isEmpty()) return PacketFraming::NotFramed;
    const qsizetype start = packet.indexOf(format.StartString);
    // The end string is searched from the packet's beginning, so an end string before the start
    // string leaves the packet unframed.
    const qsizetype end = packet.indexOf(format.EndString);
    if (start < 0 || end <= start) return PacketFraming::NotFramed;
    // The field runs from the start string through the end string's first character.
    QString field = packet.mid(start, end - start + 1);
    if (format.WeightStartPos >= 2 && format.WeightEndPos >= format.WeightStartPos)
        field = field.mid(format.WeightStartPos - 1, qsizetype(format.WeightEndPos) - format.WeightStartPos + 1);
    qsizetype last = field.size() - 1;
    while (last >= 0 && !(field[last] >= u'0' && field[last] <= u'9')) --last;
    // No ASCII digit: the text is cleared and the status is left as it was.
    if (last < 0) {
        weightText.clear();
        return PacketFraming::Framed;
    }
    // An empty condition text never counts as found; only gross and units treat an empty text as
    // met.
    const auto occurs = [&field](const QString& text) { return !text.isEmpty() && field.contains(text); };
    weightStatus = (conditions.Gross.isEmpty() || occurs(conditions.Gross) ? SCALE_STATUS_GROSS : 0) |
                   (occurs(conditions.Motion) ? SCALE_STATUS_MOTION : 0) |
                   (occurs(conditions.Negative) ? SCALE_STATUS_NEGATIVE : 0) |
                   (conditions.Units.isEmpty() || occurs(conditions.Units) ? SCALE_STATUS_UNITS : 0);
    qsizetype first = last;
    while (first > 0 && ((field[first - 1] >= u'0' && field[first - 1] <= u'9') || field[first - 1] == u'.')) --first;
    weightText = (weightStatus & SCALE_STATUS_NEGATIVE ? "-" : "") + field.mid(first, last - first + 1);
    return PacketFraming::Framed;
}

// Packets of every length up to a few blocks and some long ones, from a small alphabet so that digits,
// condition texts and framing meet at every offset.
TEST(PacketDecoderTest, LongAndOddLengthFieldsDecodeAsTheRulesSay) {
    // A fixed seed makes the rounds repeatable, and each assertion prints the round number.
    std::mt19937 random(20261216);
    // The full stop appears twice, so it is drawn twice as often as a single digit. Framing
    // characters can also be drawn, so noise may frame a packet early or break its framing.
    const QString alphabet = QString("0123456789.. -+MkgGN,x") + STX + LF + CR + QChar(0xe9) + QChar(0x3030);
    // Long fields are mostly spaces, so that a digit or a condition text may stand anywhere or nowhere.
    const auto pick = [&](int count) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += count > 100 && random() % 64 != 0 ? QChar(u' ') : alphabet[random() % alphabet.size()];
        return text;
    };
    const std::vector<StatusConditions> conditionSets = {
        DefaultConditions(), {"G", "M", "-", "k"}, {"", "", "", ""}, {"GN", "M", "-", "kg"}, {"N", "Mk", "+-", "g"}};
    const std::vector<PacketFormat> formats = {
        DefaultFormat(), {STX, "kg", 1, 1}, WithSubRange(3, 40), WithSubRange(9, 9), WithSubRange(2, 5000)};
    int framed = 0;
    for (int round = 0; round < 4000; ++round) {
        // Every fifth round is 4000 to 4199 characters long; the other rounds are 0 to 69.
        const int length = round % 5 == 0 ? 4000 + int(random() % 200) : int(random() % 70);
        const QString packet = pick(int(random() % 3)) + STX + pick(length) + LF + pick(2);
        const PacketFormat& format = formats[random() % formats.size()];
        const StatusConditions& conditions = conditionSets[random() % conditionSets.size()];
        // Both decoders start from the same values, so unchanged outputs are compared too.
        QString expectedText = kPreviousText, weightText = kPreviousText;
        qint32 expectedStatus = kPreviousStatus, weightStatus = kPreviousStatus;
        const PacketFraming expected = ReferenceDecode(packet, format, conditions, expectedText, expectedStatus);
        ASSERT_EQ(DecodeDataPacket(packet, format, conditions, weightText, weightStatus), expected) << round;
        ASSERT_EQ(weightText.toStdString(), expectedText.toStdString()) << round;
        ASSERT_EQ(weightStatus, expectedStatus) << round;
        framed += expected == PacketFraming::Framed && !expectedText.isEmpty();
    }
    // More than 1000 of the 4000 rounds must yield a weight, so the comparison covers decoded
    // numbers and not mostly unframed or digitless packets.
    EXPECT_GT(framed, 1000);
}

}  // namespace
}  // namespace kestrelon
