// The current scale's settings rows as typed values: one struct per table the link and the outputs apply,
// each read in one function by the names of schema/SchemaNames.h. The stored encodings are unchanged.
#pragma once

#include <QSet>
#include <QString>

#include "platform/data/DataSet.h"
#include "platform/io/Transport.h"
#include "schema/SchemaNames.h"

namespace kestrelon {

class TDMScaleSettings;

// Where raw packets go before a scale_udp_client row says otherwise.
inline constexpr int kDefaultUdpClientPort = 12000;
// What a port row gets when its device layer becomes UDP: every local address, and this port.
inline constexpr char kUdpAnyAddress[] = "0.0.0.0";
inline constexpr char kUdpDefaultPort[] = "7777";

// scale_port, and the same columns of scale_remote_display_port. A column the table lacks (an older
// database) reads as its default; a column whose value is not a whole number keeps the previous value
// and is listed in Unreadable, so that what needs it stays off until it is corrected.
struct TPortRow {
    int DeviceLayer = schema::DeviceLayer::Serial;
    QString PortName;
    QString IpAddress;
    QString TcpPort;
    int Mode = schema::TcpMode::Client;
    int BaudRate = 9600;
    int Parity = schema::Parity::None;
    int DataBits = 8;
    int StopBits = schema::StopBits::One;
    int TimeOut = 1000;
    QSet<QString> Unreadable;

    bool operator==(const TPortRow&) const = default;
    bool KnownDeviceLayer() const;
    // What the port is built from: the port number of the name, the transport of the layer and mode.
    platform::PortSettings ToPortSettings() const;
};

TPortRow ReadScalePortRow(const TDMScaleSettings& settings, const TPortRow& previous);
// Its TimeOut is not read: the remote display has no silence to watch.
TPortRow ReadRemoteDisplayPortRow(const TDMScaleSettings& settings, const TPortRow& previous);

// scale_data_packet: the framing, the two strings in their stored notation.
struct TDataPacketRow {
    QString StartString;
    QString EndString;
    int Length = 0;
    int StartCondition = 0;
    int EndCondition = 0;
    QSet<QString> Unreadable;

    bool operator==(const TDataPacketRow&) const = default;
};

TDataPacketRow ReadDataPacketRow(const TDMScaleSettings& settings, const TDataPacketRow& previous);

// scale_udp_client: where raw packets are sent, and whether that is switched on at connect (a value that
// cannot be read is off).
struct TUdpClientRow {
    QString IpAddress;
    int Port = kDefaultUdpClientPort;
    bool Enabled = false;
    QSet<QString> Unreadable;

    bool operator==(const TUdpClientRow&) const = default;
};

TUdpClientRow ReadUdpClientRow(const TDMScaleSettings& settings, const TUdpClientRow& previous);

// scale_server: the weight page's port and refresh interval (an older database has no interval: 0).
struct TServerRow {
    int Port = 0;
    int UpdateInterval = 0;
    QSet<QString> Unreadable;

    bool operator==(const TServerRow&) const = default;
};

TServerRow ReadServerRow(const TDMScaleSettings& settings);

}  // namespace kestrelon
