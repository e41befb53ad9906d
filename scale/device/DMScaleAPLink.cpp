// The scale module's link to the indicator: connect and disconnect, port settings, framing, polling and
// silence, and the indicator commands.
#include "platform/core/AnsiText.h"
#include "platform/core/DialogService.h"
#include "platform/core/Exception.h"
#include "platform/core/WaitCursor.h"
#include "scale/device/DMScaleAP.h"
#include "scale/settings/DMScaleSettingsAP.h"
#include "scale/settings/Packethelpers.h"
#include "scale/settings/PortHelpers.h"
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
constexpr PortColumn kPortColumns[] = {
    {"device_layer", true}, {"port_name", false}, {"ip_address", true}, {"tcp_port", true},   {"mode", true},
    {"baud_rate", false},   {"parity", false},    {"data_bits", false}, {"stop_bits", false}, {"time_out", false},
};

constexpr const char* kFramingColumns[] = {"start_string", "end_string", "length", "start_condition", "end_condition"};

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
    } catch (const platform::Exception&) {
        // The remote display is optional; the scale itself still connects.
    }
    if (ScaleSettings->GetDeviceLayer() == kDeviceLayerUdp) {
        try {
            UDPServer1.SetBindingAddress(ApdWinsockPort1.WsAddress());
            UDPServer1.SetBindingPort(PortNumberOrZero(ApdWinsockPort1.WsPort()));
            QObject::disconnect(udpReadConnection_);
            udpReadConnection_ = connect(&UDPServer1, &platform::UdpServer::UDPRead, this,
                                         [this](const QString& data) { UDPServer1UDPRead(data); });
            UDPServer1.SetActive(true);
        } catch (const platform::Exception&) {
            // Reported by the silence that follows: no weight arrives.
        }
    } else {
        PortConnectApdComPort->Execute();
    }
    ScaleName = ScaleSettings->GetScaleName();
    DdeServerConv1->SetName(ScaleName);
    DdeServerItem1->SetName(QStringLiteral("ScaleWeight"));
    try {
        const int port = ScaleSettings->GetServerPort();
        const Field* interval = ScaleSettings->QueryScaleServer.FindField("update_interval");
        HttpUpdateInterval = interval ? interval->AsInteger() : 0;
        if (port < 0 || port > 65535) throw platform::Exception(QString("%1 is not a TCP port.").arg(port));
        IdTCPServer1.SetDefaultPort(static_cast<quint16>(port));
        IdTCPServer1.Start();
    } catch (const platform::Exception&) {
        // The weight page is optional; the scale itself still connects.
    }
    try {
        const Field* enabled = ScaleSettings->QueryScaleUDPClient.FindField("enabled");
        if (enabled && enabled->AsInteger() != 0) UDPClient1.SetActive(true);
    } catch (const platform::Exception&) {
        // The UDP output is optional; the scale itself still connects.
    }
    platform::PostMessage(Handle(), WM_SCALE_CONNECTED);
    serverAddress_ = GetServerAddress();
    RefreshHttpSnapshot();
}

void TDMScale::PortConnectApdComPortExecute() {
    const platform::WaitCursor hourglass;
    if (DeviceLayer != kDeviceLayerTcp && !IsNumberedSerialPort()) return;
    try {
        ApdWinsockPort1.Open();
        if (ApdWinsockPort1.IsOpen()) {
            if (PollingOn()) {
                TimerSendStringCmdRead.SetEnabled(true);
            } else {
                TimerDataPacketTimeout.SetEnabled(true);
            }
        }
    } catch (const platform::PortException& failure) {
        ShowPortFailure(failure, ScaleSettings->GetScaleName());
    } catch (const platform::Exception&) {
        // Only the three port failures are the user's business.
    }
}

void TDMScale::ShowPortFailure(const platform::PortException& failure, const QString& scaleName) {
    const Field* portNameField = ScaleSettings->QueryScalePort.FindField("port_name");
    const QString portName = portNameField ? portNameField->AsString() : QString();
    const QString freePorts = SerialPortListText(PortsInUse::Exclude);
    QString message = QString("%1 is trying to use serial port %2.\n\n").arg(scaleName, portName);
    switch (failure.Failure()) {
        case platform::PortFailure::NotAvailable:
            message += "That port is no longer available.";
            if (!freePorts.isEmpty())
                message += QString("\n\nThe following ports are available: [b]%1[/b]").arg(freePorts);
            break;
        case platform::PortFailure::InUse:
            message += "That port is already in use by another application.";
            if (!freePorts.isEmpty())
                message += QString("\n\nThe following ports are available and not in use:\n\n[b]%1[/b]").arg(freePorts);
            break;
        case platform::PortFailure::Other:
            message += "That port is no longer available or is already in use by another application.";
            if (!freePorts.isEmpty())
                message += QString("\n\nThe following ports are available and not in use:\n\n[b]%1[/b]").arg(freePorts);
            break;
    }
    ShowAlertMessage(dxAlertWindowManager1, notificationCenter_, scaleName, message, MainMenuImage::PortFailure);
    platform::MessageDlg(message, platform::DialogType::Error, platform::DialogButton::OK);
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
    } catch (const platform::Exception&) {
        // Each step of a disconnect is tried whatever the one before did.
    }
    RemoteDisplayPortDisconnect->Execute();
    try {
        if (IdTCPServer1.Active()) {
            IdTCPServer1.Stop();
            IdTCPServer1.SetDefaultPort(0);
        }
    } catch (const platform::Exception&) {
        // As above.
    }
    try {
        if (UDPClient1.Active()) UDPClient1.SetActive(false);
    } catch (const platform::Exception&) {
        // As above.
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
        if (column == "port_name" && linkUp) PortDisconnect->Execute();
        ApplyPortColumn(column);
        if (column != "device_layer") return;
        const int layer = field->AsInteger();
        platform::DataSet& dataSet = *sender.GetDataSet();
        if (Field* portName = dataSet.FindField("port_name")) portName->SetAsString(kNotConnected);
        if (Field* address = dataSet.FindField("ip_address"))
            address->SetAsString(layer == kDeviceLayerUdp ? QStringLiteral("0.0.0.0") : QString());
        if (Field* tcpPort = dataSet.FindField("tcp_port"))
            tcpPort->SetAsString(layer == kDeviceLayerUdp ? QStringLiteral("7777") : QString());
        if (Field* mode = dataSet.FindField("mode")) mode->SetAsInteger(0);
    } catch (const platform::Exception&) {
        // A setting the port refuses leaves the ones applied before it in force.
    }
}

void TDMScale::ApplyPortColumn(const QString& column) {
    const Field& field = ScaleSettings->QueryScalePort.FieldByName(column);
    if (column == "device_layer") DeviceLayer = field.AsInteger();
    if (column == "time_out") TimerDataPacketTimeout.SetInterval(field.AsInteger());
    ApplyCommPortColumn(ApdWinsockPort1, column, field);
}

void TDMScale::ApplyCommPortColumn(platform::CommPort& port, const QString& column, const Field& field) {
    if (column == "device_layer") {
        port.SetStoredDeviceLayer(field.AsInteger());
    } else if (column == "port_name") {
        port.SetComNumber(PortNumberFromName(field.AsString()));
    } else if (column == "ip_address") {
        port.SetWsAddress(field.AsString());
    } else if (column == "tcp_port") {
        port.SetWsPort(field.AsString());
    } else if (column == "mode") {
        port.SetWsMode(field.AsInteger() == 1 ? platform::WsMode::Server : platform::WsMode::Client);
    } else if (column == "baud_rate") {
        port.SetBaudRate(field.AsInteger());
    } else if (column == "parity") {
        port.SetParity(field.AsInteger());
    } else if (column == "data_bits") {
        port.SetDataBits(field.AsInteger());
    } else if (column == "stop_bits") {
        port.SetStopBits(field.AsInteger());
    }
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
    const platform::Query& query = ScaleSettings->QueryScaleDataPacket;
    if (column == "start_string") {
        StartString = CtrlStrToStr(query.FieldByName(column).AsString());
    } else if (column == "end_string") {
        EndString = CtrlStrToStr(query.FieldByName(column).AsString());
    } else if (column == "length") {
        PacketLength = query.FieldByName(column).AsInteger();
    } else if (column == "start_condition") {
        WeightStartPos = query.FieldByName(column).AsInteger();
    } else if (column == "end_condition") {
        WeightEndPos = query.FieldByName(column).AsInteger();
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
    return DeviceLayer == kDeviceLayerSerial && ApdWinsockPort1.ComNumber() != 0;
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
    ShowAlertMessage(dxAlertWindowManager1, notificationCenter_, ScaleName,
                     ApdWinsockPort1.WsAddress() + ":" + ApdWinsockPort1.WsPort() + " is open",
                     MainMenuImage::Information);
}

void TDMScale::ApdWinsockPort1WsDisconnect() {
    ShowAlertMessage(dxAlertWindowManager1, notificationCenter_, ScaleName,
                     ApdWinsockPort1.WsAddress() + ":" + ApdWinsockPort1.WsPort() + " is closed",
                     MainMenuImage::Information);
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
