/*
 * Lists the serial ports COM1 to COM32 and reads port numbers back from stored names.
 * EnumerateSerialPorts probes each number in turn, either for existence or for being free.
 * SerialPortListText joins the names it finds. PortNumberFromName parses the digits that
 * ComPortNoToStr wrote.
 */
#include "scale/settings/PortHelpers.h"

#include <QStringList>
#include <limits>

#include "platform/core/WaitCursor.h"
#include "platform/io/SerialPorts.h"
#include "scale/settings/Packethelpers.h"

namespace kestrelon {
namespace {

constexpr int kFirstPort = 1;
constexpr int kLastPort = 32;

bool IsDecimalDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

}  // namespace

int EnumerateSerialPorts(std::vector<SerialPortEntry>& ports, PortsInUse inUse) {
    // The wait cursor stays up until the function returns, across all 32 probes.
    const platform::WaitCursor hourglass;
    ports.clear();
    // Probing in ascending order keeps the list sorted by number without a sort step.
    for (int number = kFirstPort; number <= kLastPort; ++number) {
        const bool available =
            inUse == PortsInUse::Include ? platform::SerialPortExists(number) : platform::SerialPortIsFree(number);
        if (available) ports.push_back({ComPortNoToStr(static_cast<unsigned>(number)), number});
    }
    return static_cast<int>(ports.size());
}

QString SerialPortListText(PortsInUse inUse) {
    std::vector<SerialPortEntry> ports;
    EnumerateSerialPorts(ports, inUse);
    QStringList names;
    for (const SerialPortEntry& port : ports) names << port.Name;
    return names.join(',');
}

int PortNumberFromName(const QString& portName) {
    qsizetype first = 0;
    while (first < portName.size() && !IsDecimalDigit(portName[first])) ++first;
    // A name with no digit, such as "Not connected", gives 0.
    if (first == portName.size()) return 0;
    long long value = 0;
    for (QChar c : QStringView(portName).sliced(first)) {
        if (!IsDecimalDigit(c)) return 0;
        value = value * 10 + (c.unicode() - u'0');
        // The value is held in a long long, so a run of digits too large for int is caught here
        // and gives 0 instead of wrapping.
        if (value > std::numeric_limits<int>::max()) return 0;
    }
    return static_cast<int>(value);
}

}  // namespace kestrelon
