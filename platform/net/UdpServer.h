// Receives datagrams on a local address and port and hands each one over as text.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <memory>

class QUdpSocket;

namespace kestrelon::platform {

// Datagrams are delivered on the thread that owns the server, one UDPRead per datagram.
class UdpServer : public QObject {
    Q_OBJECT

public:
    explicit UdpServer(QObject* parent = nullptr);
    ~UdpServer() override;

    // The binding takes effect at the next activation.
    QString BindingAddress() const { return bindingAddress_; }
    void SetBindingAddress(const QString& address) { bindingAddress_ = address; }
    quint16 BindingPort() const { return bindingPort_; }
    void SetBindingPort(quint16 port) { bindingPort_ = port; }

    bool Active() const { return socket_ != nullptr; }
    // Binds on activation (empty address: all IPv4 addresses); throws Exception when it cannot.
    void SetActive(bool active);
    // The port bound (the system's choice for port 0); 0 while inactive.
    quint16 BoundPort() const;

signals:
    // The datagram's bytes as Windows-1252 text, which keeps ASCII as it is; empty datagrams included.
    void UDPRead(const QString& data, const QHostAddress& peerAddress, quint16 peerPort);

private:
    void ReadPending();

    QString bindingAddress_ = "0.0.0.0";
    quint16 bindingPort_ = 0;
    std::unique_ptr<QUdpSocket> socket_;
};

}  // namespace kestrelon::platform
