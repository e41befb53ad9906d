#include "scale/device/PacketDecoder.h"

#include "scale/device/ScaleStatus.h"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrelon {

namespace {

bool IsDecimalDigit(char16_t c) {
    return char16_t(c - u'0') <= 9;
}

// The field from the start string through the first character of the end string, cut to the
// sub-range when one is set; no value when the packet does not frame.
std::optional<QStringView> WeightField(QStringView packet, const PacketFormat& format) {
    if (format.StartString.isEmpty() || format.EndString.isEmpty()) return std::nullopt;
    // A one-character string (the usual STX, CR or LF) goes straight to Qt's vectorised character search.
    const auto find = [packet](const QString& text) {
        return text.size() == 1 ? packet.indexOf(text.front()) : packet.indexOf(text);
    };
    const qsizetype start = find(format.StartString);
    if (start < 0) return std::nullopt;
    const qsizetype end = find(format.EndString);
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

// Compared in place: the texts are a few characters, where a library call costs more than the comparison.
inline bool SameChars(const char16_t* a, const char16_t* b, qsizetype count) {
    for (qsizetype i = 0; i < count; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// A text of more than one character. In a long field its first character is found with Qt's vectorised
// search; a short one is read in place.
bool Occurs(QStringView field, QStringView text) {
    if (text.size() > field.size()) return false;
    const char16_t* const at0 = field.utf16();
    const char16_t* const rest = text.utf16() + 1;
    const char16_t first = text.front().unicode();
    const qsizetype starts = field.size() - text.size() + 1;
    if (starts < 32) {
        for (qsizetype at = 0; at < starts; ++at)
            if (at0[at] == first && SameChars(rest, at0 + at + 1, text.size() - 1)) return true;
        return false;
    }
    const QStringView positions = field.first(starts);
    for (qsizetype at = positions.indexOf(QChar(first)); at >= 0; at = positions.indexOf(QChar(first), at + 1))
        if (SameChars(rest, at0 + at + 1, text.size() - 1)) return true;
    return false;
}

constexpr int kConditions = 4;

// One pass over the field learns where its last decimal digit is (-1: none) and which of the given
// characters occur in it. The field is read eight characters at a time (the last block overlapping the one
// before), so the pass costs about what one vectorised search does, where a scan per character and one for
// the digit would cost several.
template <int N>
qsizetype ScanField(QStringView field, const char16_t* chars, bool* found) {
    const char16_t* const begin = field.utf16();
    const qsizetype size = field.size();
    qsizetype lastDigit = -1;
#if defined(__SSE2__)
    if (size >= 8) {
        const __m128i zero = _mm_setzero_si128();
        // Shifted so that "0" to "9" become the ten smallest signed values: one add and one compare.
        const __m128i shift = _mm_set1_epi16(short(0x8000 - u'0'));
        const __m128i belowTen = _mm_set1_epi16(short(0x8000 + 10));
        __m128i needle[kConditions];
        __m128i seen[kConditions];
#pragma GCC unroll 4
        for (int j = 0; j < N; ++j) {
            needle[j] = _mm_set1_epi16(short(chars[j]));
            seen[j] = zero;
        }
        qsizetype digitBlock = -1;
        unsigned digitMask = 0;
        for (qsizetype at = 0;; at += 8) {
            if (at > size - 8) {
                if (at == size) break;
                at = size - 8;
            }
            const __m128i data = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + at));
#pragma GCC unroll 4
            for (int j = 0; j < N; ++j) seen[j] = _mm_or_si128(seen[j], _mm_cmpeq_epi16(data, needle[j]));
            const __m128i digit = _mm_cmplt_epi16(_mm_add_epi16(data, shift), belowTen);
            const unsigned mask = unsigned(_mm_movemask_epi8(digit));
            digitBlock = mask != 0 ? at : digitBlock;
            digitMask = mask != 0 ? mask : digitMask;
        }
        if (digitMask != 0) lastDigit = digitBlock + (31 - std::countl_zero(digitMask)) / 2;
#pragma GCC unroll 4
        for (int j = 0; j < N; ++j) found[j] = _mm_movemask_epi8(seen[j]) != 0;
        return lastDigit;
    }
#endif
    for (qsizetype at = 0; at < size; ++at) {
        if (IsDecimalDigit(begin[at])) lastDigit = at;
        for (int j = 0; j < N; ++j) found[j] = found[j] || begin[at] == chars[j];
    }
    return lastDigit;
}

qsizetype ScanField(QStringView field, const char16_t* chars, bool* found, int count) {
    switch (count) {
        case 0:
            return ScanField<0>(field, chars, found);
        case 1:
            return ScanField<1>(field, chars, found);
        case 2:
            return ScanField<2>(field, chars, found);
        case 3:
            return ScanField<3>(field, chars, found);
        default:
            return ScanField<4>(field, chars, found);
    }
}

}  // namespace

PacketFraming DecodeDataPacket(QStringView packet, const PacketFormat& format, const StatusConditions& conditions,
                               QString& weightText, qint32& weightStatus) {
    const std::optional<QStringView> field = WeightField(packet, format);
    if (!field) return PacketFraming::NotFramed;

    // Gross, motion, negative, units: an empty gross or units text always sets its bit, an empty motion or
    // negative text never does. One-character texts are looked for in the pass that finds the last digit.
    const std::array<const QString*, kConditions> texts{&conditions.Gross, &conditions.Motion, &conditions.Negative,
                                                        &conditions.Units};
    constexpr std::array<qint32, kConditions> bits{SCALE_STATUS_GROSS, SCALE_STATUS_MOTION, SCALE_STATUS_NEGATIVE,
                                                   SCALE_STATUS_UNITS};
    std::array<char16_t, kConditions> chars{};
    std::array<bool, kConditions> found{};
    int singles = 0;
    for (const QString* text : texts)
        if (text->size() == 1) chars[singles++] = text->front().unicode();
    const qsizetype lastDigit = ScanField(*field, chars.data(), found.data(), singles);
    if (lastDigit < 0) {
        weightText.resize(0);
        return PacketFraming::Framed;
    }
    qint32 status = 0;
    for (int i = 0, single = 0; i < kConditions; ++i) {
        const QString& text = *texts[i];
        const bool occurs = text.isEmpty()     ? (bits[i] == SCALE_STATUS_GROSS || bits[i] == SCALE_STATUS_UNITS)
                            : text.size() == 1 ? found[single++]
                                               : Occurs(*field, text);
        if (occurs) status |= bits[i];
    }
    weightStatus = status;

    // The number runs back from its last digit over digits and full stops; when nothing else
    // stands before it in the field (a sub-range cut exactly to the digits), it starts the field.
    const char16_t* const begin = field->utf16();
    const char16_t* numberStart = begin + lastDigit;
    while (numberStart != begin && (IsDecimalDigit(numberStart[-1]) || numberStart[-1] == u'.')) --numberStart;
    const QStringView number(numberStart, begin + lastDigit + 1);
    const bool negative = status & SCALE_STATUS_NEGATIVE;

    // The same weight as before is left alone, so a text shared with the page's snapshot is not copied.
    const QStringView previous(weightText);
    if (previous.size() == number.size() + (negative ? 1 : 0) && (!negative || previous.front() == u'-') &&
        SameChars(number.utf16(), previous.utf16() + (negative ? 1 : 0), number.size()))
        return PacketFraming::Framed;
    const qsizetype length = number.size() + (negative ? 1 : 0);
    if (weightText.size() != length) weightText.resize(length);
    QChar* out = weightText.data();
    if (negative) *out++ = u'-';
    std::copy(number.begin(), number.end(), out);
    return PacketFraming::Framed;
}

}  // namespace kestrelon
