// The indicator port: holds the port settings and, while open, the transport they ask for.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/io/Transport.h"

namespace kestrelon::platform {

// Each open builds the transport of the device layer (MakeTransport) and passes its events on. Events are
// delivered on the thread that owns the port.
class CommPort : public QObject {
    Q_OBJECT

public:
    explicit CommPort(QObject* parent = nullptr);
    ~CommPort() override;

    const PortSettings& Settings() const { return settings_; }
    // The device layer, the port number and the Winsock settings take effect at the next open; the line
    // settings at once on an open serial port (see SerialTransport::Reconfigure).
    void SetSettings(const PortSettings& settings);

    DeviceLayer GetDeviceLayer() const { return settings_.Layer; }
    void SetDeviceLayer(DeviceLayer layer) { settings_.Layer = layer; }
    int ComNumber() const { return settings_.ComNumber; }
    void SetComNumber(int portNumber) { settings_.ComNumber = portNumber; }
    int BaudRate() const { return settings_.BaudRate; }
    void SetBaudRate(int baudRate);
    int Parity() const { return settings_.Parity; }
    void SetParity(int parity);
    int DataBits() const { return settings_.DataBits; }
    void SetDataBits(int dataBits);
    int StopBits() const { return settings_.StopBits; }
    void SetStopBits(int stopBits);
    QString WsAddress() const { return settings_.Address; }
    void SetWsAddress(const QString& address) { settings_.Address = address; }
    QString WsPort() const { return settings_.Port; }
    void SetWsPort(const QString& port) { settings_.Port = port; }
    WsMode GetWsMode() const { return settings_.Mode; }
    void SetWsMode(WsMode mode) { settings_.Mode = mode; }
    // "COMn", or the address and port.
    QString LinkName() const { return settings_.LinkName(); }

    // See Transport::Open.
    void Open();
    void Close();
    bool IsOpen() const;
    bool IsConnected() const;
    quint16 ListeningPort() const;

    void Write(const QByteArray& bytes);
    // The text as Windows-1252 bytes.
    void WriteText(const QString& text);

signals:
    void DataReceived(const QByteArray& bytes);
    // A datagram transport's packets, whole.
    void PacketReceived(const QString& packet);
    void WsConnect();
    void WsDisconnect();
    void ErrorOccurred(const QString& message);
    void Closed();

private:
    void ApplyLineSettings();
    void DiscardTransport();

    PortSettings settings_;
    // Deleted later when replaced: a receiver may close or reopen the port from within its signals.
    QPointer<Transport> transport_;
};

}  // namespace kestrelon::platform
