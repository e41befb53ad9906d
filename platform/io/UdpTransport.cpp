/*
 * Wraps a UdpServer as a transport that only receives: each datagram it reads is emitted again as
 * PacketReceived, Open binds to the stored address and port, and every write throws.
 */
#include "platform/io/UdpTransport.h"

namespace kestrelon::platform {
namespace {

// A port text that is not a decimal port number binds to the system's choice.
quint16 PortNumberOrZero(const QString& text) {
    bool ok = false;
    const uint port = text.trimmed().toUInt(&ok, 10);
    // toUInt takes values far above a port's range, so the check turns, for example, "70000" into
    // 0 rather than a cut-down port.
    return ok && port <= 65535 ? static_cast<quint16>(port) : 0;
}

}  // namespace

UdpTransport::UdpTransport(const PortSettings& settings, QObject* parent) : Transport(parent), settings_(settings) {
    connect(&server_, &UdpServer::UDPRead, this, [this](const QString& data) { emit PacketReceived(data); });
}

void UdpTransport::Open() {
    server_.SetBindingAddress(settings_.Address);
    server_.SetBindingPort(PortNumberOrZero(settings_.Port));
    server_.SetActive(true);
}

void UdpTransport::Close() {
    // A closed transport emits no second Closed.
    if (!IsOpen()) return;
    server_.SetActive(false);
    emit Closed();
}

void UdpTransport::Write(const QByteArray&) {
    FailPort(PortFailure::Other, "The port has no connection.");
}

}  // namespace kestrelon::platform
