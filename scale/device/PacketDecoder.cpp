#include "scale/device/PacketDecoder.h"

#include "scale/device/ScaleStatus.h"

#include <algorithm>
#include <optional>

namespace kestrelon {

namespace {

bool IsDecimalDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// A plain scan for the first character, then the rest compared in place: fields are a few
// dozen characters, where a general substring search costs more to set up than to run.
// An empty text occurs nowhere.
bool Occurs(QStringView field, QStringView text) {
    if (text.isEmpty() || text.size() > field.size()) return false;
    const QStringView rest = text.sliced(1);
    const QChar* const end = field.end() - rest.size();
    for (const QChar* at = std::find(field.begin(), end, text.front()); at != end;
         at = std::find(at + 1, end, text.front()))
        if (std::equal(rest.begin(), rest.end(), at + 1)) return true;
    return false;
}

// The field from the start string through the first character of the end string, cut to the
// sub-range when one is set; no value when the packet does not frame.
std::optional<QStringView> WeightField(QStringView packet, const PacketFormat& format) {
    if (format.StartString.isEmpty() || format.EndString.isEmpty()) return std::nullopt;
    const qsizetype start = packet.indexOf(format.StartString);
    if (start < 0) return std::nullopt;
    const qsizetype end = packet.indexOf(format.EndString);
    if (end <= start) return std::nullopt;
    QStringView field = packet.sliced(start, end - start + 1);
    if (format.WeightStartPos >= 2 && format.WeightEndPos >= format.WeightStartPos) {
        const qsizetype first = qsizetype(format.WeightStartPos) - 1;
        if (first >= field.size()) return QStringView();
        const qsizetype count = qsizetype(format.WeightEndPos) - format.WeightStartPos + 1;
        field = field.sliced(first, std::min(count, field.size() - first));
    }
    return field;
}

qint32 StatusOf(QStringView field, const StatusConditions& conditions) {
    qint32 status = 0;
    if (conditions.Gross.isEmpty() || Occurs(field, conditions.Gross)) status |= SCALE_STATUS_GROSS;
    if (Occurs(field, conditions.Motion)) status |= SCALE_STATUS_MOTION;
    if (Occurs(field, conditions.Negative)) status |= SCALE_STATUS_NEGATIVE;
    if (conditions.Units.isEmpty() || Occurs(field, conditions.Units)) status |= SCALE_STATUS_UNITS;
    return status;
}

}  // namespace

PacketFraming DecodeDataPacket(QStringView packet, const PacketFormat& format, const StatusConditions& conditions,
                               QString& weightText, qint32& weightStatus) {
    const std::optional<QStringView> field = WeightField(packet, format);
    if (!field) return PacketFraming::NotFramed;

    const auto lastDigit = std::find_if(field->rbegin(), field->rend(), IsDecimalDigit);
    if (lastDigit == field->rend()) {
        weightText.resize(0);
        return PacketFraming::Framed;
    }
    weightStatus = StatusOf(*field, conditions);

    // The number runs back from its last digit over digits and full stops; when nothing else
    // stands before it in the field (a sub-range cut exactly to the digits), it starts the field.
    const auto numberEnd = lastDigit.base();
    const auto numberStart = std::find_if(std::make_reverse_iterator(numberEnd), field->rend(), [](QChar c) {
                                 return !IsDecimalDigit(c) && c != u'.';
                             }).base();
    const bool negative = weightStatus & SCALE_STATUS_NEGATIVE;
    const qsizetype length = (numberEnd - numberStart) + (negative ? 1 : 0);
    if (weightText.size() != length) weightText.resize(length);
    QChar* out = weightText.data();
    if (negative) *out++ = u'-';
    std::copy(numberStart, numberEnd, out);
    return PacketFraming::Framed;
}

}  // namespace kestrelon
