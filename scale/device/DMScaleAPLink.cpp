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
#include "scale/settings/ScaleSettingsRows.h"
#include "scale/settings/SettingsApply.h"
#include "schema/SchemaNames.h"
#include "services/AlertWindowHelpers.h"
#include "services/MenuImageIndex.h"

namespace kestrelon {

using platform::DataSetState;
using platform::DataSource;
using platform::Field;

void TDMScale::PortConnectExecute() {
    TimerDataPacketTimeoutTimer();
    linkStarted_ = true;
    try {
        RemoteDisplayPortConnect->Execute();
    } catch (const platform::Exception& error) {
        // The remote display is optional; the scale itself still connects.
        qCDebug(lcScaleLink).noquote() << "The remote display did not open:" << error.Message();
    }
    PortConnectApdComPort->Execute();
    ScaleName = ScaleSettings->GetScaleName();
    DdeServerConv1->SetName(ScaleName);
    DdeServerItem1->SetName(QStringLiteral("ScaleWeight"));
    StartWeightPage();
    // Switched on only here, by the row as it stands now.
    const TUdpClientRow udpClient = ReadUdpClientRow(*ScaleSettings, udpClientRow_);
    if (udpClient.Enabled && !udpClientRow_.Unreadable.contains(schema::scale_udp_client::port)) {
        try {
            UDPClient1.SetActive(true);
        } catch (const platform::Exception& error) {
            // The UDP output is optional; the scale itself still connects.
            qCDebug(lcScaleLink).noquote() << "The UDP client did not start:" << error.Message();
        }
    }
    platform::PostMessage(Handle(), WM_SCALE_CONNECTED);
    serverAddress_ = GetServerAddress();
    RefreshHttpSnapshot();
}

// The weight page is optional; the scale itself still connects without it.
void TDMScale::StartWeightPage() {
    const TServerRow server = ReadServerRow(*ScaleSettings);
    if (!server.Unreadable.isEmpty()) return;
    HttpUpdateInterval = server.UpdateInterval;
    if (server.Port < 0 || server.Port > 65535) {
        ReportLinkError(QString("%1: the weight page cannot listen on port %2: it is not a TCP port (0 to 65535).")
                            .arg(ScaleSettings->GetScaleName())
                            .arg(server.Port));
        return;
    }
    try {
        IdTCPServer1.SetDefaultPort(static_cast<quint16>(server.Port));
        IdTCPServer1.Start();
    } catch (const platform::Exception& error) {
        ReportLinkError(QString("%1: the weight page cannot listen on port %2: %3")
                            .arg(ScaleSettings->GetScaleName())
                            .arg(server.Port)
                            .arg(error.Message()));
    }
}

void TDMScale::PortConnectApdComPortExecute() {
    const platform::WaitCursor hourglass;
    if (!ApdWinsockPort1.Settings().HasTarget()) return;
    // A link setting that cannot be read has been reported; the link stays off until it is corrected.
    if (!LinkSettingsUsable()) return;
    try {
        ApdWinsockPort1.Open();
        linkWanted_ = true;
        if (ApdWinsockPort1.IsOpen() && !ApdWinsockPort1.Settings().DeliversPackets()) {
            if (PollingOn()) {
                TimerSendStringCmdRead.SetEnabled(true);
            } else {
                TimerDataPacketTimeout.SetEnabled(true);
            }
        }
    } catch (const platform::PortException& failure) {
        ShowPortFailure(failure, ScaleSettings->GetScaleName());
    } catch (const platform::Exception& error) {
        if (ApdWinsockPort1.GetDeviceLayer() == platform::DeviceLayer::Udp) {
            // The port in use or an address that is not local: to the alert with the address, the port and
            // the reason.
            ReportLinkError(
                QString("%1: the UDP link cannot start: %2").arg(ScaleSettings->GetScaleName(), error.Message()));
        } else {
            // Only the port failures are the user's business.
            qCDebug(lcScaleLink).noquote() << "The scale port did not open:" << error.Message();
        }
    }
}

QString TDMScale::LinkName() const {
    return ApdWinsockPort1.LinkName();
}

void TDMScale::ShowPortFailure(const platform::PortException& failure, const QString& scaleName) {
    QString reason = failure.Message();
    if (!reason.endsWith('.')) reason += '.';
    QString message;
    if (ApdWinsockPort1.GetDeviceLayer() != platform::DeviceLayer::Serial) {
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
    emit LinkFailed(message);
    platform::MessageDlg(message, platform::DialogType::Error, platform::DialogButton::OK);
}

// A settings problem the user has to correct: in the scale's alert once per text; in the log and LinkFailed
// each time.
void TDMScale::ReportLinkError(const QString& message) {
    qCWarning(lcScaleLink).noquote() << message;
    emit LinkFailed(message);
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

// --- A link that went away: alerted once, tried again every 5 s while the scale is connected -----------------

void TDMScale::ApdWinsockPort1Closed() {
    if (linkWanted_) linkRetryTimer_.start();
}

void TDMScale::ApdWinsockPort1Error(const QString& reason) {
    qCDebug(lcScaleLink).noquote() << LinkName() + ":" << reason;
    // An error of a link that goes on (a write that failed) is not a lost link.
    if (linkWanted_ && !ApdWinsockPort1.IsOpen()) ReportLinkUnreachable(reason);
}

void TDMScale::ReportLinkUnreachable(const QString& reason) {
    const QString text = LinkName() + " cannot be reached: " + reason;
    emit LinkFailed(text);
    if (std::exchange(linkFailureReported_, true)) return;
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
        PortDisconnectApdComPort->Execute();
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
    PublishWeight(false);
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
            ApplyPortRow(ReadScalePortRow(*ScaleSettings, scalePortRow_));
            return;
        }
        const QString column = field->FieldName().toLower();
        if (column == schema::scale_port::port_name && linkUp) PortDisconnect->Execute();
        ApplyPortRow(ReadScalePortRow(*ScaleSettings, scalePortRow_));
        if (column != schema::scale_port::device_layer) return;
        const int layer = DeviceLayer;
        platform::DataSet& dataSet = *sender.GetDataSet();
        if (Field* portName = dataSet.FindField(schema::scale_port::port_name)) portName->SetAsString(kNotConnected);
        if (Field* address = dataSet.FindField(schema::scale_port::ip_address))
            address->SetAsString(layer == schema::DeviceLayer::Udp ? QString(kUdpAnyAddress) : QString());
        if (Field* tcpPort = dataSet.FindField(schema::scale_port::tcp_port))
            tcpPort->SetAsString(layer == schema::DeviceLayer::Udp ? QString(kUdpDefaultPort) : QString());
        if (Field* mode = dataSet.FindField(schema::scale_port::mode)) mode->SetAsInteger(schema::TcpMode::Client);
    } catch (const platform::Exception& error) {
        // A setting the port refuses leaves the ones applied before it in force.
        qCDebug(lcScaleLink).noquote() << "A port setting was not applied:" << error.Message();
    }
}

// What differs from the row applied before goes to the timer and the port, once.
void TDMScale::ApplyPortRow(const TPortRow& row) {
    const TPortRow previous = std::exchange(scalePortRow_, row);
    if (!row.Unreadable.contains(schema::scale_port::device_layer)) DeviceLayer = row.DeviceLayer;
    if (row.TimeOut != previous.TimeOut) TimerDataPacketTimeout.SetInterval(row.TimeOut);
    ApdWinsockPort1.SetSettings(CheckedPortSettings(row, ApdWinsockPort1, schema::scale_port::Table));
}

// The settings a port row gives; an unknown device layer is reported and leaves the port's layer as it is.
platform::PortSettings TDMScale::CheckedPortSettings(const TPortRow& row, const platform::CommPort& port,
                                                     const char* table) {
    platform::PortSettings settings = row.ToPortSettings();
    if (!row.KnownDeviceLayer()) {
        ReportLinkError(QString("%1: the device layer %2 of %3 is not known (0 serial, 1 TCP, 2 UDP); the link "
                                "stays off until it is corrected.")
                            .arg(ScaleSettings->GetScaleName())
                            .arg(row.DeviceLayer)
                            .arg(QLatin1String(table)));
        settings.Layer = port.GetDeviceLayer();
    }
    return settings;
}

bool TDMScale::LinkSettingsUsable() const {
    return scalePortRow_.Unreadable.isEmpty() && scalePortRow_.KnownDeviceLayer() &&
           dataPacketRow_.Unreadable.isEmpty();
}

void TDMScale::DataSourceScaleDataPacketDataChange(DataSource& sender, Field* field) {
    if (!SettingsApply(sender.State())) return;
    const TDataPacketRow row = ReadDataPacketRow(*ScaleSettings, dataPacketRow_);
    const TDataPacketRow previous = std::exchange(dataPacketRow_, row);
    // A whole-row change may be another scale, whose malformed strings are its own to report.
    const bool all = field == nullptr;
    if (all || row.StartString != previous.StartString) StartString = FramingString(row.StartString, "Start");
    if (all || row.EndString != previous.EndString) EndString = FramingString(row.EndString, "End");
    PacketLength = row.Length;
    WeightStartPos = row.StartCondition;
    WeightEndPos = row.EndCondition;
    ApplyCollectorSettings();
}

// A string that cannot be read counts as empty, so the scale goes on collecting with the other settings.
QString TDMScale::FramingString(const QString& notation, const char* which) {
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
    return ApdWinsockPort1.GetDeviceLayer() == platform::DeviceLayer::Serial && ApdWinsockPort1.ComNumber() != 0;
}

void TDMScale::TimerSendStringCmdReadTimer() {
    ScaleRead->Execute();
    TimerSendStringCmdRead.SetEnabled(false);
}

void TDMScale::TimerDataPacketTimeoutTimer() {
    LastPacket.clear();
    WeightText.clear();
    WeightStatus = 0;
    PublishWeight(false);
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
