#include "platform/net/UdpClient.h"

#include <QHostInfo>
#include <QUdpSocket>

#include "platform/core/AnsiText.h"
#include "platform/core/Exception.h"

namespace kestrelon::platform {

UdpClient::UdpClient() = default;

UdpClient::~UdpClient() = default;

void UdpClient::SetHost(const QString& host) {
    host_ = host;
    resolved_.clear();
}

void UdpClient::SetActive(bool active) {
    if (active == Active()) return;
    if (active) {
        socket_ = std::make_unique<QUdpSocket>();
    } else {
        socket_.reset();
    }
}

// A host name is looked up once per host setting.
QHostAddress UdpClient::ResolveHost() {
    if (!resolved_.isNull()) return resolved_;
    const QString host = host_.trimmed();
    if (host.isEmpty()) throw Exception("No host to send datagrams to.");
    QHostAddress address;
    if (!address.setAddress(host)) {
        const QHostInfo info = QHostInfo::fromName(host);
        for (const QHostAddress& candidate : info.addresses()) {
            if (candidate.protocol() == QAbstractSocket::IPv4Protocol) {
                address = candidate;
                break;
            }
        }
        if (address.isNull()) throw Exception(QString("The host \"%1\" cannot be found.").arg(host));
    }
    resolved_ = address;
    return resolved_;
}

void UdpClient::Send(const QString& text) {
    if (!socket_) throw Exception("The UDP client is not active.");
    const QHostAddress address = ResolveHost();
    const QByteArray bytes = StringToAnsi(text);
    if (socket_->writeDatagram(bytes, address, port_) != bytes.size()) {
        throw Exception(
            QString("Sending a datagram to %1:%2 failed: %3").arg(host_).arg(port_).arg(socket_->errorString()));
    }
}

}  // namespace kestrelon::platform
