// Sends texts as datagrams to one host and port.
#pragma once

#include <QHostAddress>
#include <QString>
#include <memory>

class QUdpSocket;

namespace kestrelon::platform {

class UdpClient {
public:
    UdpClient();
    ~UdpClient();
    UdpClient(const UdpClient&) = delete;
    UdpClient& operator=(const UdpClient&) = delete;

    QString Host() const { return host_; }
    void SetHost(const QString& host);
    quint16 Port() const { return port_; }
    void SetPort(quint16 port) { port_ = port; }

    bool Active() const { return socket_ != nullptr; }
    void SetActive(bool active);

    // Sends the text as one datagram of Windows-1252 bytes. Throws Exception when inactive, when the host
    // cannot be resolved or when the datagram cannot be sent.
    void Send(const QString& text);

private:
    QHostAddress ResolveHost();

    QString host_;
    quint16 port_ = 0;
    QHostAddress resolved_;
    std::unique_ptr<QUdpSocket> socket_;
};

}  // namespace kestrelon::platform
