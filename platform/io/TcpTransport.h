// TCP links to an indicator or display: as a client of an address, or as a server that takes one client.
#pragma once

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include "platform/io/Transport.h"

namespace kestrelon::platform {

// What client and server share: the one peer socket, its reads, its loss and its writes.
class TcpTransport : public Transport {
    Q_OBJECT

public:
    bool IsConnected() const override { return peerConnected_; }
    void Write(const QByteArray& bytes) override;

protected:
    explicit TcpTransport(const PortSettings& settings, QObject* parent);
    ~TcpTransport() override;

    void AttachPeer(QTcpSocket* socket);
    // Closes the peer; true when it was connected.
    bool DropPeer();
    // The peer left: a server waits for the next one, a client closes.
    virtual void PeerLeft() = 0;
    // The link failed for good: the transport closes and says why.
    void DropLink(const QString& error);

    PortSettings settings_;
    QPointer<QTcpSocket> peer_;
    bool peerConnected_ = false;

private:
    void ReadPeer();
    void OnPeerDisconnected();
};

class TcpClientTransport : public TcpTransport {
    Q_OBJECT

public:
    explicit TcpClientTransport(const PortSettings& settings, QObject* parent = nullptr);

    // Open while it connects; Connected tells when the peer is there, and a failed attempt closes the
    // transport with ErrorOccurred.
    void Open() override;
    void Close() override;
    bool IsOpen() const override { return peer_ != nullptr; }

private:
    void PeerLeft() override;
};

class TcpServerTransport : public TcpTransport {
    Q_OBJECT

public:
    explicit TcpServerTransport(const PortSettings& settings, QObject* parent = nullptr);
    ~TcpServerTransport() override;

    // Listens on Address (empty: every IPv4 address) and Port.
    void Open() override;
    void Close() override;
    bool IsOpen() const override { return server_ != nullptr; }
    quint16 ListeningPort() const override;

private:
    void AcceptPendingClients();
    void PeerLeft() override {}

    QPointer<QTcpServer> server_;
};

}  // namespace kestrelon::platform
