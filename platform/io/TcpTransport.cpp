/*
 * TcpTransport holds the single peer socket that both variants share. AttachPeer wires the
 * socket's signals, ReadPeer forwards its bytes, and OnPeerDisconnected and DropPeer end it. peer_
 * marks the current socket, and callbacks from any other socket are ignored. peerConnected_
 * records whether Connected was emitted, so Disconnected follows only a Connected. The client
 * variant connects to the address and port and emits Closed when its peer leaves. The server
 * variant listens and keeps at most one client, turning others away.
 */
#include "platform/io/TcpTransport.h"

#include <memory>
#include <utility>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace kestrelon::platform {
namespace {

// lowest is 1 for a client and 0 for a server, where 0 lets the system choose; " 502 " gives 502,
// while "70000" or "abc" fails.
quint16 ParseTcpPort(const QString& text, int lowest) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    if (!ok || port < lowest || port > 65535) {
        FailPort(PortFailure::Other, QString("\"%1\" is not a TCP port (%2 to 65535)").arg(text).arg(lowest));
    }
    return static_cast<quint16>(port);
}

}  // namespace

TcpTransport::TcpTransport(const PortSettings& settings, QObject* parent) : Transport(parent), settings_(settings) {}

TcpTransport::~TcpTransport() {
    // QObject deletes the children after this body; none may call back into a half-destroyed transport.
    for (QObject* child : children()) child->disconnect(this);
}

void TcpTransport::AttachPeer(QTcpSocket* socket) {
    socket->setReadBufferSize(kTransportReadBufferSize);
    peer_ = socket;
    // Starts unconnected; the client sets it on connected, the server right after attaching.
    peerConnected_ = false;
    connect(socket, &QTcpSocket::readyRead, this, &TcpTransport::ReadPeer);
    connect(socket, &QTcpSocket::disconnected, this, &TcpTransport::OnPeerDisconnected);
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
        // Errors from a socket that is no longer the peer are dropped; a remote close is left to
        // the disconnected handler.
        if (socket != peer_ || error == QAbstractSocket::RemoteHostClosedError) return;
        // A failure before connecting, such as a refused connection, closes the whole transport;
        // after connecting it is only reported.
        if (!peerConnected_) {
            DropLink(socket->errorString());
        } else {
            emit ErrorOccurred(socket->errorString());
        }
    });
}

void TcpTransport::ReadPeer() {
    if (!peer_) return;
    const QByteArray bytes = peer_->readAll();
    if (!bytes.isEmpty()) emit DataReceived(bytes);
}

void TcpTransport::OnPeerDisconnected() {
    // The slot serves every attached socket, so the sender identifies which one left.
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (socket == nullptr || socket != peer_) return;
    // Bytes still buffered are forwarded before the socket goes, so the last data is not lost.
    const QByteArray rest = socket->readAll();
    if (!rest.isEmpty()) emit DataReceived(rest);
    // A DataReceived receiver may have closed the transport, which clears peer_; the socket itself
    // is only deleted later, so it is still valid here.
    if (socket != peer_) return;
    socket->disconnect(this);
    socket->deleteLater();
    peer_ = nullptr;
    const bool wasConnected = std::exchange(peerConnected_, false);
    if (wasConnected) emit Disconnected();
    PeerLeft();
}

bool TcpTransport::DropPeer() {
    // Returns whether a peer was connected, so callers can emit Disconnected after their own
    // clean-up.
    const bool wasConnected = std::exchange(peerConnected_, false);
    if (peer_) {
        QTcpSocket* socket = peer_;
        peer_ = nullptr;
        socket->disconnect(this);
        // abort drops the connection at once, discarding unsent bytes.
        socket->abort();
        socket->deleteLater();
    }
    return wasConnected;
}

void TcpTransport::DropLink(const QString& error) {
    // Closed before the error is emitted, so receivers of the error see a closed transport.
    Close();
    emit ErrorOccurred(error);
}

void TcpTransport::Write(const QByteArray& bytes) {
    if (!IsOpen()) FailPort(PortFailure::Other, "The port is not open.");
    // An open transport may still lack a connected peer: a client still connecting, or a server
    // waiting for a client.
    if (!peerConnected_ || !peer_) FailPort(PortFailure::Other, "The port has no connection.");
    if (peer_->write(bytes) != bytes.size()) {
        FailPort(PortFailure::Other, QString("Writing to the connection failed: %1").arg(peer_->errorString()));
    }
}

TcpClientTransport::TcpClientTransport(const PortSettings& settings, QObject* parent)
    : TcpTransport(settings, parent) {}

void TcpClientTransport::Open() {
    if (IsOpen()) return;
    const quint16 port = ParseTcpPort(settings_.Port, 1);
    const QString host = settings_.Address.trimmed();
    // Fails before any socket is created.
    if (host.isEmpty()) FailPort(PortFailure::Other, "no address to connect to");
    auto* socket = new QTcpSocket(this);
    AttachPeer(socket);
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        if (socket != peer_) return;
        peerConnected_ = true;
        emit Connected();
    });
    // Asynchronous: success arrives through connected, a failure through errorOccurred and
    // DropLink.
    socket->connectToHost(host, port);
}

void TcpClientTransport::Close() {
    if (!IsOpen()) return;
    // DropPeer reports whether Connected had been emitted, so Disconnected pairs with it.
    if (DropPeer()) emit Disconnected();
    emit Closed();
}

// A client transport ends when its peer leaves.
void TcpClientTransport::PeerLeft() {
    emit Closed();
}

TcpServerTransport::TcpServerTransport(const PortSettings& settings, QObject* parent)
    : TcpTransport(settings, parent) {}

TcpServerTransport::~TcpServerTransport() {
    if (server_) server_->disconnect(this);
}

quint16 TcpServerTransport::ListeningPort() const {
    // With port 0 this is the port the system chose.
    return server_ ? server_->serverPort() : 0;
}

void TcpServerTransport::Open() {
    if (IsOpen()) return;
    const quint16 port = ParseTcpPort(settings_.Port, 0);
    const QString address = settings_.Address.trimmed();
    // An empty address listens on every IPv4 interface; a host name fails setAddress and is
    // refused.
    QHostAddress bindAddress(QHostAddress::AnyIPv4);
    if (!address.isEmpty() && !bindAddress.setAddress(address)) {
        FailPort(PortFailure::Other, QString("\"%1\" is not a local address to listen on").arg(address));
    }
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(bindAddress, port)) {
        const QString message = QString("cannot listen: %1").arg(server->errorString());
        FailPort(server->serverError() == QAbstractSocket::AddressInUseError ? PortFailure::InUse : PortFailure::Other,
                 message);
    }
    // Kept only once listening succeeded; on failure the unique_ptr deletes the server.
    server_ = server.release();
    server_->setParent(this);
    connect(server_, &QTcpServer::newConnection, this, &TcpServerTransport::AcceptPendingClients);
}

// One client at a time: later ones are turned away while a client is connected.
void TcpServerTransport::AcceptPendingClients() {
    // server_ is rechecked each round because a Connected receiver may close the transport.
    while (server_ && server_->hasPendingConnections()) {
        QTcpSocket* socket = server_->nextPendingConnection();
        if (peer_) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        AttachPeer(socket);
        // An accepted socket is already connected, so Connected is emitted at once.
        peerConnected_ = true;
        emit Connected();
    }
}

void TcpServerTransport::Close() {
    if (!IsOpen()) return;
    // All state is cleared before Disconnected and Closed are emitted, so their receivers may
    // reopen.
    const bool wasConnected = DropPeer();
    server_->disconnect(this);
    server_->close();
    server_->deleteLater();
    server_ = nullptr;
    if (wasConnected) emit Disconnected();
    emit Closed();
}

}  // namespace kestrelon::platform
