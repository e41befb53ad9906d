/*
 * Feeds PacketCollector directly through AddData with no port attached. The parameterised Framing
 * cases check how chunks are cut into packets by end string or fixed size and how bytes become
 * text. The timed tests check the partial-packet time-out, which counts from a packet's first byte
 * and hands the remainder over through PacketTimeout. The rest check that disabling, overgrowth
 * and a receiver that disables mid-read discard bytes into DroppedBytes. Packets are emitted
 * synchronously inside AddData, so most checks need no event pumping.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QStringList>
#include <vector>

#include "platform/io/PacketCollector.h"
#include "support/TestSupport.h"

namespace kestrelon::platform {
namespace {

using std::chrono::milliseconds;
using test::PumpEvents;
using test::WaitUntil;

// Everything a collector hands over, in order; timed-out parts are marked.
struct Recorder {
    explicit Recorder(PacketCollector& collector) {
        QObject::connect(&collector, &PacketCollector::StringPacket, [this](const QString& p) { packets << p; });
        QObject::connect(&collector, &PacketCollector::PacketTimeout,
                         [this](const QString& p) { packets << "timeout:" + p; });
    }
    QStringList packets;
};

// condition selects end-string or fixed-size cutting, and packetSize matters only for PacketSize
// cases. expected lists every emission, in order.
struct FramingCase {
    const char* name;
    PacketEndCondition condition;
    QByteArray endString;
    int packetSize;
    std::vector<QByteArray> chunks;
    QStringList expected;
};

void PrintTo(const FramingCase& c, std::ostream* os) {
    *os << c.name;
}

class Framing : public testing::TestWithParam<FramingCase> {};

TEST_P(Framing, ChunksBecomeWholePackets) {
    const FramingCase& c = GetParam();
    PacketCollector collector;
    collector.SetEndCondition(c.condition);
    collector.SetEndString(c.endString);
    collector.SetPacketSize(c.packetSize);
    collector.SetEnabled(true);
    Recorder recorder(collector);
    for (const QByteArray& chunk : c.chunks) collector.AddData(chunk);
    // Checked with no event pumping, so every emission must happen inside AddData. Any trailing
    // partial packet never times out here.
    EXPECT_EQ(recorder.packets, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Framing,
    testing::Values(FramingCase{"OnePacket", PacketEndCondition::EndString, "\r\n", 0, {"12.5kg\r\n"}, {"12.5kg\r\n"}},
                    FramingCase{"SeveralPacketsInOneRead",
                                PacketEndCondition::EndString,
                                "\r\n",
                                0,
                                {"1\r\n22\r\n333\r\n"},
                                {"1\r\n", "22\r\n", "333\r\n"}},
                    FramingCase{"PacketSplitAcrossReadsStillFrames",
                                PacketEndCondition::EndString,
                                "\r\n",
                                0,
                                {"\x02", "  12", "50k", "g\r", "\n"},
                                {"\x02  1250kg\r\n"}},
                    FramingCase{"ReadEndingInsideAnEndStringFinishesWithTheNextRead",
                                PacketEndCondition::EndString,
                                "\r\n",
                                0,
                                {"1\r\n2\r", "\n3"},
                                {"1\r\n", "2\r\n"}},
                    FramingCase{"PartOfTheEndStringAloneDoesNotEndAPacket",
                                PacketEndCondition::EndString,
                                "\r\n",
                                0,
                                {"1\r2\n3\r\n"},
                                {"1\r2\n3\r\n"}},
                    FramingCase{"StartStringDoesNotGateCollection",
                                PacketEndCondition::EndString,
                                "\x03",
                                0,
                                {"junk\x02+001250\x03\x02-000040\x03"},
                                {"junk\x02+001250\x03", "\x02-000040\x03"}},
                    FramingCase{"PacketSizeCutsRegardlessOfTheEndString",
                                PacketEndCondition::PacketSize,
                                "\r\n",
                                5,
                                {"ab\r\ncdefg", "hij", "k"},
                                {"ab\r\nc", "defgh"}},
                    FramingCase{"BytesBecomeWindows1252Text",
                                PacketEndCondition::EndString,
                                "\n",
                                0,
                                {"20\xB0\x43 \x80\n"},
                                {QString("20") + QChar(0xB0) + "C " + QChar(0x20AC) + "\n"}},
                    FramingCase{
                        "EmptyEndStringNeverCompletesAPacket", PacketEndCondition::EndString, "", 0, {"1250\r\n"}, {}}),
    [](const testing::TestParamInfo<FramingCase>& info) { return info.param.name; });

// The first byte arrives at 0 ms and more arrives at 700 ms. The hand-over is expected at about
// 1000 ms; a restarted timer would give about 1700 ms. The bounds 950 to 1650 allow for scheduling
// delay.
TEST(PacketCollector, PartialPacketIsHandedOverOneSecondAfterItsFirstByte) {
    PacketCollector collector;
    collector.SetEndString("\r\n");
    collector.SetEnabled(true);
    EXPECT_EQ(collector.Timeout(), milliseconds(1000));
    Recorder recorder(collector);

    QElapsedTimer clock;
    clock.start();
    collector.AddData("12");
    PumpEvents(milliseconds(700));
    collector.AddData("50");  // must not restart the time-out
    ASSERT_TRUE(WaitUntil([&] { return !recorder.packets.isEmpty(); }, milliseconds(3000)));
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(recorder.packets, QStringList({"timeout:1250"}));
    EXPECT_GE(elapsed, 950);
    EXPECT_LT(elapsed, 1650);
}

// A complete packet leaves nothing pending, so the short time-out never fires during 700 ms.
TEST(PacketCollector, QuietLineGivesNoPackets) {
    PacketCollector collector;
    collector.SetEndString("\r\n");
    collector.SetTimeout(milliseconds(200));
    collector.SetEnabled(true);
    Recorder recorder(collector);
    collector.AddData("1\r\n");
    PumpEvents(milliseconds(700));
    EXPECT_EQ(recorder.packets, QStringList({"1\r\n"}));
}

// "1" arrives at 0 ms, and "\r\n2" at 500 ms completes it and starts "2". By 1250 ms the old
// deadline of 1000 ms has passed, but the deadline of 1500 ms for "2" has not.
TEST(PacketCollector, TimeOutOfARemainderCountsFromItsOwnFirstByte) {
    PacketCollector collector;
    collector.SetEndString("\r\n");
    collector.SetEnabled(true);
    Recorder recorder(collector);
    collector.AddData("1");
    PumpEvents(milliseconds(500));
    collector.AddData("\r\n2");
    PumpEvents(milliseconds(750));  // past the first packet's time-out, before the remainder's
    EXPECT_EQ(recorder.packets, QStringList({"1\r\n"}));
    ASSERT_TRUE(WaitUntil([&] { return recorder.packets.size() == 2; }, milliseconds(3000)));
    EXPECT_EQ(recorder.packets.back(), "timeout:2");
    // Emitted at once as a fresh packet, so the timed-out "2" is not prepended.
    collector.AddData("3\r\n");
    EXPECT_EQ(recorder.packets.back(), "3\r\n");
}

TEST(PacketCollector, DisabledCollectorIgnoresBytesAndDisablingDropsAPartialPacket) {
    PacketCollector collector;
    collector.SetEndString("\n");
    collector.SetTimeout(milliseconds(200));
    Recorder recorder(collector);
    // Bytes given while disabled are neither collected nor counted, so only "part" makes up the 4
    // dropped.
    collector.AddData("ignored\n");
    collector.SetEnabled(true);
    collector.AddData("part");
    collector.SetEnabled(false);
    collector.SetEnabled(true);
    // Runs past the 200 ms time-out: disabling also stopped the timer, so "part" is never handed
    // over.
    PumpEvents(milliseconds(500));
    collector.AddData("whole\n");
    EXPECT_EQ(recorder.packets, QStringList({"whole\n"}));
    EXPECT_EQ(collector.DroppedBytes(), 4);
}

TEST(PacketCollector, OvergrownPacketIsDroppedAndCounted) {
    PacketCollector collector;
    collector.SetEndString("\n");
    collector.SetMaxPacketSize(16);
    collector.SetEnabled(true);
    Recorder recorder(collector);
    // The 10 'x' and 10 'y' bytes reach 20, over the limit of 16. The whole 20 are counted as
    // dropped, and "fine\n" starts clean.
    collector.AddData("ok\n" + QByteArray(10, 'x'));
    collector.AddData(QByteArray(10, 'y'));
    collector.AddData("fine\n");
    EXPECT_EQ(recorder.packets, QStringList({"ok\n", "fine\n"}));
    EXPECT_EQ(collector.DroppedBytes(), 20);
}

TEST(PacketCollector, ReceiverThatDisablesTheCollectorStopsTheRestOfTheRead) {
    PacketCollector collector;
    collector.SetEndString("\n");
    collector.SetEnabled(true);
    QStringList packets;
    QObject::connect(&collector, &PacketCollector::StringPacket, [&](const QString& p) {
        packets << p;
        collector.SetEnabled(false);
    });
    // After the receiver disables the collector at "1\n", the remaining 3 bytes "2\n3" are not
    // framed and count as dropped.
    collector.AddData("1\n2\n3");
    EXPECT_EQ(packets, QStringList({"1\n"}));
    EXPECT_EQ(collector.DroppedBytes(), 3);
}

}  // namespace
}  // namespace kestrelon::platform
