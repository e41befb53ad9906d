// The indicator port: one component that is a serial port or a TCP link by its device layer.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/core/Exception.h"
#include "schema/SchemaNames.h"

class QSerialPort;
class QTcpServer;
class QTcpSocket;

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

enum class DeviceLayer { Serial, Winsock };
enum class WsMode { Client, Server };

// Serial layer: port number (through SerialDeviceForPort) and line settings, held exclusively with flock
// while open. Winsock layer: a TCP client of WsAddress:WsPort, or a server on WsPort that takes one
// client at a time. Events are delivered on the thread that owns the port.
class CommPort : public QObject {
    Q_OBJECT

public:
    explicit CommPort(QObject* parent = nullptr);
    ~CommPort() override;

    // The layer and the port number take effect at the next open.
    DeviceLayer GetDeviceLayer() const { return deviceLayer_; }
    void SetDeviceLayer(DeviceLayer layer);

    int ComNumber() const { return comNumber_; }
    void SetComNumber(int portNumber);

    // Line settings as stored (baud rate in bit/s, schema::Parity, data bits, schema::StopBits). Set on an open
    // serial port they are applied at once; a value the line cannot take throws PortFailure::Other and
    // fails the next open the same way.
    int BaudRate() const { return baudRate_; }
    void SetBaudRate(int baudRate);
    int Parity() const { return parity_; }
    void SetParity(int parity);
    int DataBits() const { return dataBits_; }
    void SetDataBits(int dataBits);
    int StopBits() const { return stopBits_; }
    void SetStopBits(int stopBits);

    // Winsock settings; they take effect at the next open.
    QString WsAddress() const { return wsAddress_; }
    void SetWsAddress(const QString& address) { wsAddress_ = address; }
    QString WsPort() const { return wsPort_; }
    void SetWsPort(const QString& port) { wsPort_ = port; }
    WsMode GetWsMode() const { return wsMode_; }
    void SetWsMode(WsMode mode) { wsMode_ = mode; }

    // Opening an open port does nothing. Throws PortException: NotAvailable for port number 0 or no serial
    // device behind it; InUse for a device another program (or another port of ours) holds, or a TCP port
    // another server listens on; Other for line settings the device cannot take, refused access, and
    // unusable addresses or port texts. A TCP client is open while it connects; WsConnect tells when the
    // peer is there, and a failed attempt closes the port with ErrorOccurred.
    void Open();
    // Closing a closed port does nothing; when a TCP peer was connected, WsDisconnect comes before Closed.
    void Close();
    bool IsOpen() const;
    // Serial: open. Winsock: a peer is connected.
    bool IsConnected() const;
    // The local port a Winsock server listens on (the system's choice for WsPort 0); 0 otherwise.
    quint16 ListeningPort() const;

    // Throws PortException(Other) when the port is not open or has no peer, or the write fails.
    void Write(const QByteArray& bytes);
    // The text as Windows-1252 bytes.
    void WriteText(const QString& text);

signals:
    void DataReceived(const QByteArray& bytes);
    void WsConnect();
    void WsDisconnect();
    // A failure of an open port or of a connection attempt; the port closes when it cannot go on.
    void ErrorOccurred(const QString& message);
    // The port went from open to closed, by Close or because the link failed.
    void Closed();

private:
    void OpenSerial();
    void OpenClient();
    void OpenServer();
    void ApplyLineSettings();
    void AcceptPendingClients();
    void DropLink(const QString& error);
    void AttachPeer(QTcpSocket* socket);
    void ReadSerial();
    void ReadPeer();
    void OnPeerDisconnected();
    QString SerialName() const;

    DeviceLayer deviceLayer_ = DeviceLayer::Serial;
    int comNumber_ = 0;
    int baudRate_ = 9600;
    int parity_ = schema::Parity::None;
    int dataBits_ = 8;
    int stopBits_ = schema::StopBits::One;
    QString wsAddress_;
    QString wsPort_;
    WsMode wsMode_ = WsMode::Client;

    // Children of the port, deleted later on close: a receiver may close the port from within their signals.
    QPointer<QSerialPort> serial_;
    QPointer<QTcpServer> server_;
    QPointer<QTcpSocket> peer_;
    bool peerConnected_ = false;
};

}  // namespace kestrelon::platform
