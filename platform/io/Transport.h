// The link to an indicator or a display: one interface, one class per transport, one factory.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

#include "platform/core/Exception.h"
#include "schema/SchemaNames.h"

namespace kestrelon::platform {

// The three ways an open fails, as the port error messages tell them apart.
enum class PortFailure { NotAvailable, InUse, Other };

class PortException : public Exception {
public:
    PortException(PortFailure failure, const QString& message) : Exception(message), failure_(failure) {}
    PortFailure Failure() const { return failure_; }

private:
    PortFailure failure_;
};

[[noreturn]] inline void FailPort(PortFailure failure, const QString& message) {
    throw PortException(failure, message);
}

// Bytes taken from a device or socket per read: a flooding indicator waits in the kernel (and TCP slows
// the sender) instead of piling up in memory as queued packets.
inline constexpr qint64 kTransportReadBufferSize = 64 * 1024;

enum class DeviceLayer { Serial, Winsock, Udp };
enum class WsMode { Client, Server };

// Everything a transport is built from. Serial: the port number (through SerialDeviceForPort) and the line
// settings as stored (baud rate in bit/s, schema::Parity, data bits, schema::StopBits). Winsock: a TCP
// client of Address:Port, or a server on Port. UDP: datagrams received on Address:Port.
struct PortSettings {
    DeviceLayer Layer = DeviceLayer::Serial;
    int ComNumber = 0;
    int BaudRate = 9600;
    int Parity = schema::Parity::None;
    int DataBits = 8;
    int StopBits = schema::StopBits::One;
    QString Address;
    QString Port;
    WsMode Mode = WsMode::Client;

    bool operator==(const PortSettings&) const = default;
    // Serial needs a port number; "Not connected" (0) opens nothing.
    bool HasTarget() const { return Layer != DeviceLayer::Serial || ComNumber != 0; }
    // A datagram is a whole packet: it needs no collector, and silence counts only after the first one.
    bool DeliversPackets() const { return Layer == DeviceLayer::Udp; }
    // "COMn", or the address and port.
    QString LinkName() const;
};

// Events are delivered on the thread that owns the transport. Opening an open transport and closing a
// closed one do nothing. Open throws PortException: NotAvailable for a serial port number 0 or no device
// behind it; InUse for a device another program (or another port of ours) holds, or a TCP port another
// server listens on; Other for line settings the device cannot take, refused access, and unusable
// addresses or port texts. UDP throws Exception when it cannot bind.
class Transport : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void Open() = 0;
    // When a peer was connected, Disconnected comes before Closed.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Something is there to write to: an open serial line, a connected TCP peer.
    virtual bool IsConnected() const = 0;
    // Throws PortException(Other) when there is nothing to write to, or the write fails.
    virtual void Write(const QByteArray& bytes) = 0;
    // The local port a server listens on or datagrams arrive at (the system's choice for port 0); 0 otherwise.
    virtual quint16 ListeningPort() const { return 0; }
    // Settings an open transport takes at once (the serial line's); the rest wait for the next open.
    virtual void Reconfigure(const PortSettings&) {}

signals:
    // A stream's bytes, in the chunks they arrived in.
    void DataReceived(const QByteArray& bytes);
    // A transport that frames by itself (a datagram) hands over each packet whole, as Windows-1252 text.
    void PacketReceived(const QString& packet);
    void Connected();
    void Disconnected();
    // A failure of an open transport or of a connection attempt; it closes when it cannot go on.
    void ErrorOccurred(const QString& message);
    // Open to closed, by Close or because the link failed.
    void Closed();
};

// The transport the settings' device layer (and TCP mode) asks for.
std::unique_ptr<Transport> MakeTransport(const PortSettings& settings);

}  // namespace kestrelon::platform
