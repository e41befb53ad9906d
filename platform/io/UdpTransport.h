// Datagrams from an indicator, each one a whole packet.
#pragma once

#include "platform/io/Transport.h"
#include "platform/net/UdpServer.h"

namespace kestrelon::platform {

// Receives on Address (empty: every IPv4 address) and Port. It has no peer to write to, so it is never
// connected and every write fails.
class UdpTransport : public Transport {
    Q_OBJECT

public:
    explicit UdpTransport(const PortSettings& settings, QObject* parent = nullptr);

    void Open() override;
    void Close() override;
    bool IsOpen() const override { return server_.Active(); }
    bool IsConnected() const override { return false; }
    void Write(const QByteArray& bytes) override;
    quint16 ListeningPort() const override { return server_.BoundPort(); }

private:
    PortSettings settings_;
    UdpServer server_;
};

}  // namespace kestrelon::platform
