// The serial ports COM1 to COM32 that this computer offers, and port numbers from stored port names.
#pragma once

#include <QString>
#include <vector>

namespace kestrelon {

// One listed port: its name (COMn) and its number n.
struct SerialPortEntry {
    QString Name;
    int Number = 0;

    bool operator==(const SerialPortEntry&) const = default;
};

enum class PortsInUse { Include, Exclude };

// Replaces the list with the available ports in ascending number and returns their count. With
// PortsInUse::Include a port counts when it exists, held by another program or not; with Exclude only
// when it can be taken for exclusive use now (probed without touching its line settings).
int EnumerateSerialPorts(std::vector<SerialPortEntry>& ports, PortsInUse inUse);

// The names of EnumerateSerialPorts joined with "," (COM1,COM3); empty when no port is available.
QString SerialPortListText(PortsInUse inUse);

// The number in a port name from its first decimal digit to the end (COM12 gives 12, COM 7 gives 7);
// 0 when there is no digit or the digits are followed by anything else.
int PortNumberFromName(const QString& portName);

}  // namespace kestrelon
