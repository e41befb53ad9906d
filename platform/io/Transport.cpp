/*
 * Builds the transport that a PortSettings names, chosen by its device layer and, for TCP, by
 * client or server mode, and gives a short name for its link.
 */
#include "platform/io/Transport.h"

#include "platform/io/SerialTransport.h"
#include "platform/io/TcpTransport.h"
#include "platform/io/UdpTransport.h"

namespace kestrelon::platform {

QString PortSettings::LinkName() const {
    if (Layer == DeviceLayer::Serial) return "COM" + QString::number(ComNumber);
    return Address + ":" + Port;
}

std::unique_ptr<Transport> MakeTransport(const PortSettings& settings) {
    switch (settings.Layer) {
        case DeviceLayer::Serial:
            return std::make_unique<SerialTransport>(settings);
        case DeviceLayer::Winsock:
            if (settings.Mode == WsMode::Server) return std::make_unique<TcpServerTransport>(settings);
            return std::make_unique<TcpClientTransport>(settings);
        case DeviceLayer::Udp:
            return std::make_unique<UdpTransport>(settings);
    }
    // Reached only by a Layer value outside the three enumerators, which then gets a serial
    // transport.
    return std::make_unique<SerialTransport>(settings);
}

}  // namespace kestrelon::platform
