/*
 * Sends each text as one datagram to an IPv4 address resolved from the host setting. Activation
 * creates the socket and starts resolution, and a host change while active starts it again.
 * StartLookup clears the previous result, then either takes a literal address at once or starts a
 * background lookup whose callback stores the first IPv4 address or a failure message. Send
 * refuses until an address is held and no failure is kept, then converts the text to bytes and
 * writes one datagram to that address and port_.
 */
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
    // While inactive the host is only stored; the next activation looks it up.
    if (socket_) StartLookup();
}

void UdpClient::SetActive(bool active) {
    // Repeating the current state is a no-op, so it neither recreates the socket nor restarts the
    // lookup.
    if (active == Active()) return;
    if (active) {
        socket_ = std::make_unique<QUdpSocket>();
        StartLookup();
    } else {
        socket_.reset();
    }
}

// A literal address needs no lookup. The answer of a lookup that was overtaken by a newer one, or that
// comes after deactivation (the socket is its context), is dropped.
void UdpClient::StartLookup() {
    // Cleared first, so Send reports a lookup in progress rather than using the previous host's
    // address.
    resolved_.clear();
    lookupFailure_.clear();
    const QString host = host_.trimmed();
    if (host.isEmpty()) {
        lookupFailure_ = "No host to send datagrams to.";
        return;
    }
    if (resolved_.setAddress(host)) return;
    const int lookup = ++lookups_;
    QHostInfo::lookupHost(host, socket_.get(), [this, lookup, host](const QHostInfo& info) {
        if (lookup != lookups_) return;
        for (const QHostAddress& candidate : info.addresses()) {
            // A host with only IPv6 addresses counts as not found.
            if (candidate.protocol() == QAbstractSocket::IPv4Protocol) {
                resolved_ = candidate;
                return;
            }
        }
        lookupFailure_ = QString("The host \"%1\" cannot be found: %2").arg(host, info.errorString());
        if (OnLookupFailed) OnLookupFailed(lookupFailure_);
    });
}

void UdpClient::Send(const QString& text) {
    if (!socket_) throw Exception("The UDP client is not active.");
    if (!lookupFailure_.isEmpty()) throw Exception(lookupFailure_);
    if (resolved_.isNull()) throw Exception(QString("The host \"%1\" is still being looked up.").arg(host_));
    const QByteArray bytes = StringToAnsi(text);
    // A short write counts as a failure too.
    if (socket_->writeDatagram(bytes, resolved_, port_) != bytes.size()) {
        throw Exception(
            QString("Sending a datagram to %1:%2 failed: %3").arg(host_).arg(port_).arg(socket_->errorString()));
    }
}

}  // namespace kestrelon::platform
