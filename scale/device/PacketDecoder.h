// Decoding of one indicator packet into a weight text and status bits, apart from the scale
// module's ports and timers so that it can be tested and measured on its own.
#pragma once

#include <QString>
#include <QStringView>

namespace kestrelon {

// Where the weight lies in a packet. Strings are raw characters; the positions are 1-based,
// counted from the start string's first character, and are used only when start >= 2 and end >= start.
struct PacketFormat {
    QString StartString;
    QString EndString;
    qint32 WeightStartPos = 1;
    qint32 WeightEndPos = 1;
};

// Texts (raw characters) whose presence in the weight field sets a status bit.
struct StatusConditions {
    QString Gross;
    QString Motion;
    QString Negative;
    QString Units;
};

enum class PacketFraming { NotFramed, Framed };

// Decodes packet into the module's weight outputs. A packet that does not frame leaves both as
// they were; one that frames sets weightText (empty when the field holds no digit), and
// weightStatus only when the field holds a digit. weightText is left untouched when it already holds
// the decoded weight (a copy of it elsewhere stays shared) and its buffer is reused when it can be,
// so packet must not view that buffer.
PacketFraming DecodeDataPacket(QStringView packet, const PacketFormat& format, const StatusConditions& conditions,
                               QString& weightText, qint32& weightStatus);

}  // namespace kestrelon
