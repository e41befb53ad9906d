// Bits of a scale's weight status, as decoded from the indicator's packets.
#pragma once

#include <QtGlobal>

namespace kestrelon {

inline constexpr qint32 SCALE_STATUS_MOTION = 0x01;
inline constexpr qint32 SCALE_STATUS_NEGATIVE = 0x10;
inline constexpr qint32 SCALE_STATUS_GROSS = 0x20;
inline constexpr qint32 SCALE_STATUS_UNITS = 0x40;

}  // namespace kestrelon
