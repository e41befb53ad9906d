/*
 * Binds a UDP socket on activation and emits one UDPRead for each received datagram, with its
 * bytes turned into text and the sender's address and port. SetActive parses the binding address
 * (empty means any IPv4 address), binds to the binding port and connects readyRead to ReadPending.
 * It keeps the socket only after all of this succeeds. Deactivation destroys the socket.
 */
#include "platform/net/UdpServer.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include "platform/core/AnsiText.h"
#include "platform/core/Exception.h"

namespace kestrelon::platform {
namespace {

// Datagrams taken per wake-up, so that a flood cannot hold the thread; the rest wake it again.
constexpr int kDatagramsPerWakeUp = 64;

}  // namespace

UdpServer::UdpServer(QObject* parent) : QObject(parent) {}

UdpServer::~UdpServer() = default;

void UdpServer::SetActive(bool active) {
    if (active == Active()) return;
    if (!active) {
        socket_.reset();
        return;
    }
    QHostAddress address(QHostAddress::AnyIPv4);
    const QString text = bindingAddress_.trimmed();
    // Text that is not a literal address throws before any socket is made.
    if (!text.isEmpty() && !address.setAddress(text)) {
        throw Exception(QString("\"%1\" is not a local address to receive datagrams on.").arg(text));
    }
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(address, bindingPort_)) {
        throw Exception(
            QString("Cannot receive datagrams on %1:%2: %3").arg(text).arg(bindingPort_).arg(socket->errorString()));
    }
    connect(socket.get(), &QUdpSocket::readyRead, this, &UdpServer::ReadPending);
    // Stored only after a successful bind, so Active() stays false when either exception is
    // thrown.
    socket_ = std::move(socket);
}

quint16 UdpServer::BoundPort() const {
    return socket_ ? socket_->localPort() : 0;
}

void UdpServer::ReadPending() {
    // socket_ is checked on every round because a UDPRead handler may deactivate the server, which
    // destroys the socket.
    for (int taken = 0; taken < kDatagramsPerWakeUp && socket_ && socket_->hasPendingDatagrams(); ++taken) {
        const QNetworkDatagram datagram = socket_->receiveDatagram();
        // An invalid datagram ends this batch.
        if (!datagram.isValid()) break;
        emit UDPRead(AnsiToString(datagram.data()), datagram.senderAddress(),
                     static_cast<quint16>(datagram.senderPort()));
    }
}

}  // namespace kestrelon::platform
