// Conversions between the stored notation of packet and command strings (carets, "#" codes,
// quoted runs) and the raw characters that go over the wire.
#pragma once

#include <QString>

namespace kestrelon {

// Notation to raw characters; throws platform::Exception on malformed notation.
QString CtrlStrToStr(const QString& notation);

// Raw characters to notation; codes 0 and above 127 are dropped.
QString StrToCtrlStr(const QString& raw);

// The port name of a serial port number, e.g. 3 gives "COM3".
QString ComPortNoToStr(unsigned int portNumber);

}  // namespace kestrelon
