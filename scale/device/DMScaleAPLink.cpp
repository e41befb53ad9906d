// The scale module's link to the indicator: connect and disconnect, port settings, framing, polling and
// silence, and the indicator commands.
#include "platform/core/AnsiText.h"
#include "platform/core/DialogService.h"
#include "platform/core/Exception.h"
#include "platform/core/WaitCursor.h"
#include "scale/device/DMScaleAP.h"
#include "scale/device/Logging.h"
#include "scale/settings/DMScaleSettingsAP.h"
#include "scale/settings/Packethelpers.h"
#include "scale/settings/PortHelpers.h"
#include "schema/SchemaNames.h"
#include "services/AlertWindowHelpers.h"
#include "services/MenuImageIndex.h"

namespace kestrelon {

using platform::DataSetState;
using platform::DataSource;
using platform::Field;

namespace {

// The port settings in the order they are applied; optional ones only when the table has them.
struct PortColumn {
    const char* name;
    bool optional;
};
namespace port = schema::scale_port;
constexpr PortColumn kPortColumns[] = {
    {port::device_layer, true}, {port::port_name, false}, {port::ip_address, true}, {port::tcp_port, true},
    {port::mode, true},         {port::baud_rate, false}, {port::parity, false},    {port::data_bits, false},
    {port::stop_bits, false},   {port::time_out, false},
};

namespace packet = schema::scale_data_packet;
constexpr const char* kFramingColumns[] = {packet::start_string, packet::end_string, packet::length,
                                           packet::start_condition, packet::end_condition};

quint16 PortNumberOrZero(const QString& text) {
    bool ok = false;
    const uint port = text.trimmed().toUInt(&ok, 10);
    return ok && port <= 65535 ? static_cast<quint16>(port) : 0;
}

}  // namespace

void TDMScale::PortConnectExecute() {
    TimerDataPacketTimeoutTimer();
    linkStarted_ = true;
    try {
        RemoteDisplayPortConnect->Execute();
    } catch (const platform::Exception& error) {
        // The remote display is optional; the scale itself still connects.
        qCDebug(lcScaleLink).noquote() << "The remote display did not open:" << error.Message();
    }
    if (ScaleSettings->GetDeviceLayer() == schema::DeviceLayer::Udp) {
        try {
            if (!badLinkColumns_.isEmpty()) throw platform::Exception("a link setting is not valid");
            UDPServer1.SetBindingAddress(ApdWinsockPort1.WsAddress());
            UDPServer1.SetBindingPort(PortNumberOrZero(ApdWinsockPort1.WsPort()));
            QObject::disconnect(udpReadConnection_);
            udpReadConnection_ = connect(&UDPServer1, &platform::UdpServer::UDPRead, this,
                                         [this](const QString& data) { UDPServer1UDPRead(data); });
            UDPServer1.SetActive(true);
        } catch (const platform::Exception& error) {
            // A setting that cannot be read has been reported already; any other failure (the port in use,
            // an address that is not local) goes to the alert with the address, the port and the reason.
            if (badLinkColumns_.isEmpty()) {
                ReportLinkError(
                    QString("%1: the UDP link cannot start: %2").arg(ScaleSettings->GetScaleName(), error.Message()));
            }
        }
    } else {
        PortConnectApdComPort->Execute();
    }
    ScaleName = ScaleSettings->GetScaleName();
    DdeServerConv1->SetName(ScaleName);
    DdeServerItem1->SetName(QStringLiteral("ScaleWeight"));
    StartWeightPage();
    const platform::DataSet& udpClient = ScaleSettings->QueryScaleUDPClient;
    if (udpClient.FindField(schema::scale_udp_client::enabled) && !udpClientPortBad_) {
        if (ScaleSettings->StoredInteger(udpClient, schema::scale_udp_client::enabled).value_or(0) != 0) {
            try {
                UDPClient1.SetActive(true);
            } catch (const platform::Exception& error) {
                // The UDP output is optional; the scale itself still connects.
                qCDebug(lcScaleLink).noquote() << "The UDP client did not start:" << error.Message();
            }
        }
    }
    platform::PostMessage(Handle(), WM_SCALE_CONNECTED);
    serverAddress_ = GetServerAddress();
    RefreshHttpSnapshot();
}

// The weight page is optional; the scale itself still connects without it.
void TDMScale::StartWeightPage() {
    const platform::DataSet& server = ScaleSettings->QueryScaleServer;
    const std::optional<int> port = ScaleSettings->StoredInteger(server, schema::scale_server::port);
    const std::optional<int> interval =
        server.FindField(schema::scale_server::update_interval)
            ? ScaleSettings->StoredInteger(server, schema::scale_server::update_interval)
            : std::optional<int>(0);
    if (!port || !interval) return;
    HttpUpdateInterval = *interval;
    if (*port < 0 || *port > 65535) {
        ReportLinkError(QString("%1: the weight page cannot listen on port %2: it is not a TCP port (0 to 65535).")
                            .arg(ScaleSettings->GetScaleName())
                            .arg(*port));
        return;
    }
    try {
        IdTCPServer1.SetDefaultPort(static_cast<quint16>(*port));
        IdTCPServer1.Start();
    } catch (const platform::Exception& error) {
        ReportLinkError(QString("%1: the weight page cannot listen on port %2: %3")
                            .arg(ScaleSettings->GetScaleName())
                            .arg(*port)
                            .arg(error.Message()));
    }
}

void TDMScale::PortConnectApdComPortExecute() {
    const platform::WaitCursor hourglass;
    if (DeviceLayer != schema::DeviceLayer::Tcp && !IsNumberedSerialPort()) return;
    // A link setting that cannot be read has been reported; the link stays off until it is corrected.
    if (!badLinkColumns_.isEmpty()) return;
    try {
        ApdWinsockPort1.Open();
        linkWanted_ = true;
        if (ApdWinsockPort1.IsOpen()) {
            if (PollingOn()) {
                TimerSendStringCmdRead.SetEnabled(true);
            } else {
                TimerDataPacketTimeout.SetEnabled(true);
            }
        }
    } catch (const platform::PortException& failure) {
        ShowPortFailure(failure, ScaleSettings->GetScaleName());
    } catch (const platform::Exception& error) {
        // Only the port failures are the user's business.
        qCDebug(lcScaleLink).noquote() << "The scale port did not open:" << error.Message();
    }
}

QString TDMScale::LinkName() const {
    if (DeviceLayer == schema::DeviceLayer::Tcp) return ApdWinsockPort1.WsAddress() + ":" + ApdWinsockPort1.WsPort();
    return "COM" + QString::number(ApdWinsockPort1.ComNumber());
}

void TDMScale::ShowPortFailure(const platform::PortException& failure, const QString& scaleName) {
    QString reason = failure.Message();
    if (!reason.endsWith('.')) reason += '.';
    QString message;
    if (DeviceLayer == schema::DeviceLayer::Tcp) {
        message = QString("%1 is trying to use %2.\n\n%3").arg(scaleName, LinkName(), reason);
    } else {
        const Field* portNameField = ScaleSettings->QueryScalePort.FindField(schema::scale_port::port_name);
        const QString portName = portNameField ? portNameField->AsString() : QString();
        const QString freePorts = SerialPortListText(PortsInUse::Exclude);
        message = QString("%1 is trying to use serial port %2.\n\n").arg(scaleName, portName);
        switch (failure.Failure()) {
            case platform::PortFailure::NotAvailable:
                message += "That port is no longer available.";
                if (!freePorts.isEmpty())
                    message += QString("\n\nThe following ports are available: [b]%1[/b]").arg(freePorts);
                break;
            case platform::PortFailure::InUse:
                message += "That port is already in use by another application.";
                if (!freePorts.isEmpty()) {
                    message +=
                        QString("\n\nThe following ports are available and not in use:\n\n[b]%1[/b]").arg(freePorts);
                }
                break;
            case platform::PortFailure::Other:
                // The port is there and free: only its own reason helps (a line setting it refuses, access).
                message += reason;
                break;
        }
    }
    ShowAlertMessage(dxAlertWindowManager1, notificationCenter_, scaleName, message, MainMenuImage::PortFailure);
    platform::MessageDlg(message, platform::DialogType::Error, platform::DialogButton::OK);
}

// A settings problem the user has to correct: in the scale's alert once per text, and in the log.
void TDMScale::ReportLinkError(const QString& message) {
    qCWarning(lcScaleLink).noquote() << message;
    if (reportedLinkErrors_.contains(message)) return;
    reportedLinkErrors_.insert(message);
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            ShowAlertMessage(dxAlertWindowManager1, notificationCenter_, ScaleSettings->GetScaleName(), message,
                             MainMenuImage::PortFailure);
        },
        Qt::QueuedConnection);
}

// --- A link that went away: reported once, tried again every 5 s while the scale is connected ----------------

void TDMScale::ApdWinsockPort1Closed() {
    if (linkWanted_) linkRetryTimer_.start();
}

void TDMScale::ApdWinsockPort1Error(const QString& reason) {
    qCDebug(lcScaleLink).noquote() << LinkName() + ":" << reason;
    // An error of a link that goes on (a write that failed) is not a lost link.
    if (linkWanted_ && !ApdWinsockPort1.IsOpen()) ReportLinkUnreachable(reason);
}

void TDMScale::ReportLinkUnreachable(const QString& reason) {
    if (std::exchange(linkFailureReported_, true)) return;
    const QString text = LinkName() + " cannot be reached: " + reason;
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            ShowAlertMessage(dxAlertWindowManager1, notificationCenter_, ScaleName, text, MainMenuImage::PortFailure);
        },
        Qt::QueuedConnection);
}

void TDMScale::LinkRetryTimer() {
    if (!linkWanted_ || ApdWinsockPort1.IsOpen()) return;
    try {
        ApdWinsockPort1.Open();
        // A serial port is there once it opens; a TCP client says so by its connect.
        if (ApdWinsockPort1.IsConnected()) linkFailureReported_ = false;
    } catch (const platform::Exception& error) {
        ReportLinkUnreachable(error.Message());
        linkRetryTimer_.start();
    }
}

void TDMScale::PortDisconnectExecute() {
    TimerSendStringCmdRead.SetEnabled(false);
    TimerDataPacketTimeout.SetEnabled(false);
    try {
        if (UDPServer1.Active()) {
            QObject::disconnect(udpReadConnection_);
            UDPServer1.SetBindingAddress(QStringLiteral("0.0.0.0"));
            UDPServer1.SetBindingPort(9);
            UDPServer1.SetActive(false);
        } else {
            PortDisconnectApdComPort->Execute();
        }
    } catch (const platform::Exception& error) {
        // Each step of a disconnect is tried whatever the one before did.
        qCDebug(lcScaleLink).noquote() << "Closing the scale link failed:" << error.Message();
    }
    RemoteDisplayPortDisconnect->Execute();
    try {
        if (IdTCPServer1.Active()) {
            IdTCPServer1.Stop();
            IdTCPServer1.SetDefaultPort(0);
        }
    } catch (const platform::Exception& error) {
        qCDebug(lcScaleLink).noquote() << "Stopping the weight page failed:" << error.Message();
    }
    try {
        if (UDPClient1.Active()) UDPClient1.SetActive(false);
    } catch (const platform::Exception& error) {
        qCDebug(lcScaleLink).noquote() << "Stopping the UDP client failed:" << error.Message();
    }
    PacketQueue.clear();
    LastPacket.clear();
    WeightText = NotConnectedText;
    WeightStatus = 0;
    ShowWeightOnGauge(WeightText);
    ScaleName.clear();
    linkStarted_ = false;
    serverAddress_ = GetServerAddress();
    RefreshHttpSnapshot();
}

void TDMScale::PortDisconnectApdComPortExecute() {
    linkWanted_ = false;
    linkFailureReported_ = false;
    linkRetryTimer_.stop();
    ApdWinsockPort1.Close();
    RemoteDisplayPortDisconnectExecute();
}

void TDMScale::DataSourceScalePortDataChange(DataSource& sender, Field* field) {
    if (!SettingsApply(sender.State())) return;
    try {
        const bool linkUp = IsConnected() || linkStarted_;
        if (field == nullptr) {
            if (sender.State() == DataSetState::Edit) return;
            if (linkUp) PortDisconnect->Execute();
            const platform::DataSet& dataSet = *sender.GetDataSet();
            for (const PortColumn& column : kPortColumns) {
                if (!column.optional || dataSet.FindField(column.name)) ApplyPortColumn(column.name);
            }
            return;
        }
        const QString column = field->FieldName().toLower();
        if (column == schema::scale_port::port_name && linkUp) PortDisconnect->Execute();
        ApplyPortColumn(column);
        if (column != schema::scale_port::device_layer) return;
        const int layer = DeviceLayer;
        platform::DataSet& dataSet = *sender.GetDataSet();
        if (Field* portName = dataSet.FindField(schema::scale_port::port_name)) portName->SetAsString(kNotConnected);
        if (Field* address = dataSet.FindField(schema::scale_port::ip_address))
            address->SetAsString(layer == schema::DeviceLayer::Udp ? QStringLiteral("0.0.0.0") : QString());
        if (Field* tcpPort = dataSet.FindField(schema::scale_port::tcp_port))
            tcpPort->SetAsString(layer == schema::DeviceLayer::Udp ? QStringLiteral("7777") : QString());
        if (Field* mode = dataSet.FindField(schema::scale_port::mode)) mode->SetAsInteger(schema::TcpMode::Client);
    } catch (const platform::Exception& error) {
        // A setting the port refuses leaves the ones applied before it in force.
        qCDebug(lcScaleLink).noquote() << "A port setting was not applied:" << error.Message();
    }
}

void TDMScale::ApplyPortColumn(const QString& column) {
    const platform::DataSet& port = ScaleSettings->QueryScalePort;
    bool valid = true;
    if (column == schema::scale_port::device_layer) {
        const std::optional<int> layer = ScaleSettings->StoredInteger(port, column);
        valid = layer.has_value();
        if (layer) DeviceLayer = *layer;
    } else if (column == schema::scale_port::time_out) {
        const std::optional<int> timeOut = ScaleSettings->StoredInteger(port, column);
        valid = timeOut.has_value();
        if (timeOut) TimerDataPacketTimeout.SetInterval(*timeOut);
    }
    valid = ApplyCommPortColumn(ApdWinsockPort1, port, column) && valid;
    if (valid) {
        badLinkColumns_.remove(column);
    } else {
        badLinkColumns_.insert(column);
    }
}

bool TDMScale::ApplyCommPortColumn(platform::CommPort& port, const platform::DataSet& dataSet, const QString& column) {
    namespace columns = schema::scale_port;
    if (column == columns::port_name) {
        port.SetComNumber(PortNumberFromName(dataSet.FieldByName(column).AsString()));
        return true;
    }
    if (column == columns::ip_address) {
        port.SetWsAddress(dataSet.FieldByName(column).AsString());
        return true;
    }
    if (column == columns::tcp_port) {
        port.SetWsPort(dataSet.FieldByName(column).AsString());
        return true;
    }
    const bool numeric = column == columns::device_layer || column == columns::mode || column == columns::baud_rate ||
                         column == columns::parity || column == columns::data_bits || column == columns::stop_bits;
    if (!numeric) return true;
    const std::optional<int> value = ScaleSettings->StoredInteger(dataSet, column);
    if (!value) return false;
    if (column == columns::device_layer) {
        if (*value != schema::DeviceLayer::Serial && *value != schema::DeviceLayer::Tcp &&
            *value != schema::DeviceLayer::Udp) {
            ReportLinkError(QString("%1: the device layer %2 of %3 is not known (0 serial, 1 TCP, 2 UDP); the link "
                                    "stays off until it is corrected.")
                                .arg(ScaleSettings->GetScaleName())
                                .arg(*value)
                                .arg(&port == &ApdWinsockPort1 ? schema::scale_port::Table
                                                               : schema::scale_remote_display_port::Table));
            return false;
        }
        // UDP is the module's own server; the port is not opened then.
        if (*value == schema::DeviceLayer::Serial) port.SetDeviceLayer(platform::DeviceLayer::Serial);
        if (*value == schema::DeviceLayer::Tcp) port.SetDeviceLayer(platform::DeviceLayer::Winsock);
    } else if (column == columns::mode) {
        port.SetWsMode(*value == schema::TcpMode::Server ? platform::WsMode::Server : platform::WsMode::Client);
    } else if (column == columns::baud_rate) {
        port.SetBaudRate(*value);
    } else if (column == columns::parity) {
        port.SetParity(*value);
    } else if (column == columns::data_bits) {
        port.SetDataBits(*value);
    } else if (column == columns::stop_bits) {
        port.SetStopBits(*value);
    }
    return true;
}

void TDMScale::DataSourceScaleDataPacketDataChange(DataSource& sender, Field* field) {
    if (!SettingsApply(sender.State())) return;
    if (field == nullptr) {
        for (const char* column : kFramingColumns) ApplyFramingColumn(column);
    } else {
        ApplyFramingColumn(field->FieldName().toLower());
    }
    ApplyCollectorSettings();
}

void TDMScale::ApplyFramingColumn(const QString& column) {
    namespace columns = schema::scale_data_packet;
    const platform::Query& query = ScaleSettings->QueryScaleDataPacket;
    if (column == columns::start_string) {
        StartString = FramingString(column, "Start");
    } else if (column == columns::end_string) {
        EndString = FramingString(column, "End");
    } else if (column == columns::length || column == columns::start_condition || column == columns::end_condition) {
        const std::optional<int> value = ScaleSettings->StoredInteger(query, column);
        if (!value) {
            badLinkColumns_.insert(column);
            return;
        }
        badLinkColumns_.remove(column);
        if (column == columns::length) PacketLength = *value;
        if (column == columns::start_condition) WeightStartPos = *value;
        if (column == columns::end_condition) WeightEndPos = *value;
    }
}

// A string that cannot be read counts as empty, so the scale goes on collecting with the other settings.
QString TDMScale::FramingString(const QString& column, const char* which) {
    const QString notation = ScaleSettings->QueryScaleDataPacket.FieldByName(column).AsString();
    try {
        return CtrlStrToStr(notation);
    } catch (const platform::Exception& error) {
        ReportLinkError(QString("%1: the %2 string of the data packet is not valid: %3")
                            .arg(ScaleSettings->GetScaleName(), QString::fromLatin1(which), error.Message()));
        return {};
    }
}

// Collection begins with the first byte after the previous packet; the start string is the decoder's.
void TDMScale::ApplyCollectorSettings() {
    ApdDataPacket1.SetEnabled(false);
    ApdDataPacket1.SetPacketSize(PacketLength);
    if (PacketLength >= 1) {
        ApdDataPacket1.SetEndCondition(platform::PacketEndCondition::PacketSize);
        ApdDataPacket1.SetEndString({});
    } else {
        ApdDataPacket1.SetEndCondition(platform::PacketEndCondition::EndString);
        ApdDataPacket1.SetEndString(platform::StringToAnsi(EndString));
    }
    ApdDataPacket1.SetEnabled(true);
}

bool TDMScale::PollingOn() const {
    return ScaleRead->Enabled();
}

bool TDMScale::IsNumberedSerialPort() const {
    return DeviceLayer == schema::DeviceLayer::Serial && ApdWinsockPort1.ComNumber() != 0;
}

void TDMScale::TimerSendStringCmdReadTimer() {
    ScaleRead->Execute();
    TimerSendStringCmdRead.SetEnabled(false);
}

void TDMScale::TimerDataPacketTimeoutTimer() {
    LastPacket.clear();
    WeightText.clear();
    WeightStatus = 0;
    if (auto* digital = dynamic_cast<DigitalWeightGaugeScale*>(GaugeScale)) {
        digital->SetValue(QString());
    } else if (auto* quantitative = dynamic_cast<QuantitativeWeightGaugeScale*>(GaugeScale)) {
        quantitative->SetValue(0.0f);
    }
    if (PollingOn()) TimerSendStringCmdRead.SetEnabled(true);
    if (!IsNumberedSerialPort()) TimerDataPacketTimeout.SetEnabled(false);
    platform::PostMessage(Handle(), WM_SCALE_TIMEOUT);
    RefreshHttpSnapshot();
}

void TDMScale::ApdWinsockPort1WsConnect() {
    linkFailureReported_ = false;
    ShowAlertMessage(dxAlertWindowManager1, notificationCenter_, ScaleName,
                     ApdWinsockPort1.WsAddress() + ":" + ApdWinsockPort1.WsPort() + " is open",
                     MainMenuImage::Information);
}

void TDMScale::ApdWinsockPort1WsDisconnect() {
    ShowAlertMessage(dxAlertWindowManager1, notificationCenter_, ScaleName,
                     ApdWinsockPort1.WsAddress() + ":" + ApdWinsockPort1.WsPort() + " is closed",
                     MainMenuImage::Information);
    // The last weight of a lost link is stale at once, not only when the silence timer next fires.
    if (linkWanted_) TimerDataPacketTimeoutTimer();
}

// A TCP port that is open but has no peer yet cannot take a write: the command waits for the next poll.
void TDMScale::SendCommand(const QString& command) {
    if (ApdWinsockPort1.IsConnected()) ApdWinsockPort1.WriteText(command);
}

void TDMScale::ScaleReadExecute() {
    SendCommand(CommandRead);
    TimerDataPacketTimeout.SetEnabled(false);
    TimerDataPacketTimeout.SetEnabled(true);
}

void TDMScale::ScaleZeroExecute() {
    SendCommand(CommandZero);
}

void TDMScale::ScaleGrossNetExecute() {
    SendCommand(CommandGrossNet);
}

void TDMScale::ScaleTareExecute() {
    SendCommand(CommandTare);
}

void TDMScale::ScaleUnitsExecute() {
    SendCommand(CommandUnits);
}

void TDMScale::ScaleLockWeightExecute() {
    ScaleLockWeight->SetChecked(!ScaleLockWeight->Checked());
    const bool locked = ScaleLockWeight->Checked();
    ScaleLockWeight->SetImageIndex(locked ? MainMenuImage::UnlockWeight : MainMenuImage::LockWeight);
    ScaleLockWeight->SetHint(locked ? "Unlock Weight" : "Lock Weight");
    WeightLocked = locked;
}

void TDMScale::ScaleManualWeightClearExecute() {
    ManualWeightData.reset();
    TimerDataPacketTimeoutTimer();
    TimerDataPacketTimeout.SetEnabled(true);
}

}  // namespace kestrelon
