// The decoder on any packet and settings: it never fails, leaves the outputs alone when the
// packet does not frame, and otherwise gives a weight text of digits and full stops taken from
// the packet, with a leading "-" exactly when the negative bit is set.
#include "scale/device/PacketDecoder.h"
#include "scale/device/ScaleStatus.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace kestrelon;

QString TextOf(const std::string& bytes) {
    QString text;
    for (char byte : bytes) text += QChar(char16_t(static_cast<unsigned char>(byte)));
    return text;
}

// Mostly positions near the packet's size, sometimes any 32-bit value.
qint32 PositionOf(FuzzedDataProvider& input) {
    if (input.ConsumeBool()) return input.ConsumeIntegral<qint32>();
    return input.ConsumeIntegralInRange<qint32>(-2, 64);
}

constexpr qint32 kStatusBits = SCALE_STATUS_MOTION | SCALE_STATUS_NEGATIVE | SCALE_STATUS_GROSS | SCALE_STATUS_UNITS;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    PacketFormat format;
    format.WeightStartPos = PositionOf(input);
    format.WeightEndPos = PositionOf(input);
    format.StartString = TextOf(input.ConsumeRandomLengthString(4));
    format.EndString = TextOf(input.ConsumeRandomLengthString(4));
    StatusConditions conditions;
    conditions.Gross = TextOf(input.ConsumeRandomLengthString(4));
    conditions.Motion = TextOf(input.ConsumeRandomLengthString(4));
    conditions.Negative = TextOf(input.ConsumeRandomLengthString(4));
    conditions.Units = TextOf(input.ConsumeRandomLengthString(4));
    const QString previousText = TextOf(input.ConsumeRandomLengthString(8));
    const qint32 previousStatus = input.ConsumeIntegral<qint32>();
    const QString packet = TextOf(input.ConsumeRemainingBytesAsString());

    QString weightText = previousText;
    qint32 weightStatus = previousStatus;
    const PacketFraming framing = DecodeDataPacket(packet, format, conditions, weightText, weightStatus);

    if (framing == PacketFraming::NotFramed) {
        if (weightText != previousText || weightStatus != previousStatus) __builtin_trap();
        return 0;
    }
    if (weightText.isEmpty()) {
        if (weightStatus != previousStatus) __builtin_trap();
        return 0;
    }
    if ((weightStatus & ~kStatusBits) != 0) __builtin_trap();
    const bool negative = weightStatus & SCALE_STATUS_NEGATIVE;
    const QStringView number = QStringView(weightText).sliced(negative && weightText.startsWith(u'-') ? 1 : 0);
    const bool digitsAndStops = !number.isEmpty() && std::all_of(number.begin(), number.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || c == u'.';
    });
    if (!digitsAndStops || !number.back().isDigit() || !packet.contains(number)) __builtin_trap();
    return 0;
}
