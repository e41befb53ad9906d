// Sends texts as datagrams to one host and port.
#pragma once

#include <QHostAddress>
#include <QString>
#include <functional>
#include <memory>

class QUdpSocket;

namespace kestrelon::platform {

// A host name is looked up in the background once per activation and per host setting; a failed lookup is
// kept (and told once through OnLookupFailed) until the host changes or the client is activated again.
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

    // Sends the text as one datagram of Windows-1252 bytes. Throws Exception when inactive, while the host
    // is being looked up, when it cannot be found or when the datagram cannot be sent.
    void Send(const QString& text);

    // Called on the owner's thread with the reason when the lookup of the host fails.
    std::function<void(const QString& reason)> OnLookupFailed;
    // Lookups started so far: one per activation or host change with a host name.
    int Lookups() const { return lookups_; }

private:
    void StartLookup();

    QString host_;
    quint16 port_ = 0;
    QHostAddress resolved_;
    QString lookupFailure_;
    int lookups_ = 0;
    std::unique_ptr<QUdpSocket> socket_;
};

}  // namespace kestrelon::platform
