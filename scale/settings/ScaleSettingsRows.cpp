#include "scale/settings/ScaleSettingsRows.h"

#include <optional>

#include "scale/settings/DMScaleSettingsAP.h"
#include "scale/settings/PortHelpers.h"

namespace kestrelon {
namespace {

// The port columns of one of the two port tables; their names are the same, their tables are not. The
// remote display's time-out is not used.
struct PortColumnNames {
    const char* deviceLayer;
    const char* portName;
    const char* ipAddress;
    const char* tcpPort;
    const char* mode;
    const char* baudRate;
    const char* parity;
    const char* dataBits;
    const char* stopBits;
    const char* timeOut;
};

namespace port = schema::scale_port;
namespace remote = schema::scale_remote_display_port;
constexpr PortColumnNames kScalePortColumns{port::device_layer, port::port_name, port::ip_address, port::tcp_port,
                                            port::mode,         port::baud_rate, port::parity,     port::data_bits,
                                            port::stop_bits,    port::time_out};
constexpr PortColumnNames kRemoteDisplayColumns{
    remote::device_layer, remote::port_name, remote::ip_address, remote::tcp_port,  remote::mode,
    remote::baud_rate,    remote::parity,    remote::data_bits,  remote::stop_bits, nullptr};

// Reads the columns of one row into typed members: a missing column leaves the member as it is, a value that
// is not a whole number as well, and lists the column.
class RowReader {
public:
    RowReader(const TDMScaleSettings& settings, const platform::DataSet& row, QSet<QString>& unreadable)
        : settings_(settings), row_(row), unreadable_(unreadable) {
        unreadable_.clear();
    }

    void Integer(const char* column, int& member) {
        if (column == nullptr || !row_.FindField(column)) return;
        const std::optional<int> value = settings_.StoredInteger(row_, column);
        if (value) {
            member = *value;
        } else {
            unreadable_.insert(QLatin1String(column));
        }
    }

    // A switch that cannot be read is off.
    void Flag(const char* column, bool& member) {
        int value = member ? 1 : 0;
        Integer(column, value);
        member = value != 0 && !unreadable_.contains(QLatin1String(column));
    }

    void Text(const char* column, QString& member) {
        if (const platform::Field* field = row_.FindField(column)) member = field->AsString();
    }

private:
    const TDMScaleSettings& settings_;
    const platform::DataSet& row_;
    QSet<QString>& unreadable_;
};

TPortRow ReadPortRow(const TDMScaleSettings& settings, const platform::DataSet& dataSet, const PortColumnNames& names,
                     const TPortRow& previous) {
    TPortRow row = previous;
    RowReader read(settings, dataSet, row.Unreadable);
    if (!dataSet.FindField(names.deviceLayer)) row.DeviceLayer = schema::DeviceLayer::Serial;
    read.Integer(names.deviceLayer, row.DeviceLayer);
    read.Text(names.portName, row.PortName);
    read.Text(names.ipAddress, row.IpAddress);
    read.Text(names.tcpPort, row.TcpPort);
    read.Integer(names.mode, row.Mode);
    read.Integer(names.baudRate, row.BaudRate);
    read.Integer(names.parity, row.Parity);
    read.Integer(names.dataBits, row.DataBits);
    read.Integer(names.stopBits, row.StopBits);
    read.Integer(names.timeOut, row.TimeOut);
    return row;
}

}  // namespace

bool TPortRow::KnownDeviceLayer() const {
    return DeviceLayer == schema::DeviceLayer::Serial || DeviceLayer == schema::DeviceLayer::Tcp ||
           DeviceLayer == schema::DeviceLayer::Udp;
}

platform::PortSettings TPortRow::ToPortSettings() const {
    platform::PortSettings settings;
    settings.Layer = DeviceLayer == schema::DeviceLayer::Tcp   ? platform::DeviceLayer::Winsock
                     : DeviceLayer == schema::DeviceLayer::Udp ? platform::DeviceLayer::Udp
                                                               : platform::DeviceLayer::Serial;
    settings.ComNumber = PortNumberFromName(PortName);
    settings.BaudRate = BaudRate;
    settings.Parity = Parity;
    settings.DataBits = DataBits;
    settings.StopBits = StopBits;
    settings.Address = IpAddress;
    settings.Port = TcpPort;
    settings.Mode = Mode == schema::TcpMode::Server ? platform::WsMode::Server : platform::WsMode::Client;
    return settings;
}

TPortRow ReadScalePortRow(const TDMScaleSettings& settings, const TPortRow& previous) {
    return ReadPortRow(settings, settings.QueryScalePort, kScalePortColumns, previous);
}

TPortRow ReadRemoteDisplayPortRow(const TDMScaleSettings& settings, const TPortRow& previous) {
    return ReadPortRow(settings, settings.QueryScaleRemoteDisplayPort, kRemoteDisplayColumns, previous);
}

TDataPacketRow ReadDataPacketRow(const TDMScaleSettings& settings, const TDataPacketRow& previous) {
    namespace packet = schema::scale_data_packet;
    TDataPacketRow row = previous;
    RowReader read(settings, settings.QueryScaleDataPacket, row.Unreadable);
    read.Text(packet::start_string, row.StartString);
    read.Text(packet::end_string, row.EndString);
    read.Integer(packet::length, row.Length);
    read.Integer(packet::start_condition, row.StartCondition);
    read.Integer(packet::end_condition, row.EndCondition);
    return row;
}

TUdpClientRow ReadUdpClientRow(const TDMScaleSettings& settings, const TUdpClientRow& previous) {
    namespace client = schema::scale_udp_client;
    TUdpClientRow row = previous;
    RowReader read(settings, settings.QueryScaleUDPClient, row.Unreadable);
    read.Text(client::ip_address, row.IpAddress);
    read.Integer(client::port, row.Port);
    read.Flag(client::enabled, row.Enabled);
    return row;
}

TServerRow ReadServerRow(const TDMScaleSettings& settings) {
    namespace server = schema::scale_server;
    TServerRow row;
    RowReader read(settings, settings.QueryScaleServer, row.Unreadable);
    read.Integer(server::port, row.Port);
    read.Integer(server::update_interval, row.UpdateInterval);
    return row;
}

}  // namespace kestrelon
