// Serial port numbers (COMn) and the Linux devices behind them.
#pragma once

#include <QString>

namespace kestrelon::platform {

// <application data folder>/ports: a symbolic link COMn there names the device of port n.
QString SerialPortsFolder();

// The one way from a port number to a device: the COMn link of the ports folder when that link
// exists, else /dev/ttyS<n-1>; the empty text for a number below 1.
QString SerialDeviceForPort(int portNumber);

enum class SerialPortState {
    Absent,    // no terminal device there, or a serial driver node without a UART behind it
    NoAccess,  // the device refuses this user
    InUse,     // held exclusively by another program (or by a port of ours)
    Free,
};

// Opens the device of port n without touching its line settings, tries the exclusive lock that every
// open port of ours holds, and closes it again.
SerialPortState ProbeSerialPort(int portNumber);

// Port n is a serial device the system knows, whether another program holds it or this user may not open it.
bool SerialPortExists(int portNumber);

// Port n exists and can be taken for exclusive use at this moment.
bool SerialPortIsFree(int portNumber);

}  // namespace kestrelon::platform
