// The scale module: connects to one weighing indicator (serial, TCP or UDP), turns its packets into a
// weight, shows it on the page's gauge and raw-data log, relays its window messages to the page, and
// feeds the weight outputs (HTTP weight page, UDP client, remote display port).
#pragma once

#include <QDateTime>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/core/Action.h"
#include "platform/core/DdeServer.h"
#include "platform/core/MessageWindow.h"
#include "platform/core/Timer.h"
#include "platform/data/DataSource.h"
#include "platform/io/CommPort.h"
#include "platform/io/PacketCollector.h"
#include "platform/net/TcpServer.h"
#include "platform/net/UdpClient.h"
#include "platform/widgets/AlertWindow.h"
#include "platform/widgets/NotificationCenter.h"
#include "scale/device/ScaleModuleViews.h"
#include "scale/device/ScaleStatus.h"
#include "scale/settings/ScaleSettingsRows.h"
#include "schema/SchemaNames.h"
#include "services/DMSystem.h"

namespace kestrelon {

class TDMScaleSettings;

// Messages of the scale module, posted with zero parameters.
inline constexpr unsigned WM_SCALE_TIMEOUT = platform::WM_APP + 403;
inline constexpr unsigned WM_SCALE_WEIGHT = platform::WM_APP + 404;
inline constexpr unsigned WM_SCALE_CHANGED = platform::WM_APP + 405;
inline constexpr unsigned WM_SCALE_DISCONNECT = platform::WM_APP + 406;
inline constexpr unsigned WM_SCALE_CONNECTED = platform::WM_APP + 409;
inline constexpr unsigned WM_SCALE_DISCONNECTED = platform::WM_APP + 410;

// A weight typed by the operator, in force while the module holds one.
struct TManualWeightData {
    QString Weight;  // a whole decimal number
    bool Manual = true;
};

// The definition of a lookup editor that picks the current scale: the list row follows the data set, and
// OnChange runs after the operator picks another scale.
struct TScaleLookupEditProperties : LookupComboBoxEditProperties {
    bool SyncMode = true;
    std::function<void()> OnChange;
};

// The last weight the module decoded (or was given by hand): what the screens compute with and show.
struct TScaleWeight {
    QString Text;
    // The text as a whole number; 0 when it is not one (no weight, a time-out, a text the indicator sent).
    qint32 Number = 0;
    qint32 Status = 0;
    // When it was decoded; null for the empty weight of a time-out or a disconnect.
    QDateTime Time;
};

// The weight outputs as the HTTP weight page's connection threads may read them.
struct THttpSnapshot {
    QString WeightText;
    QString LastPacket;
    QString ScaleName;
    QString ServerAddress;
    qint32 UpdateInterval = 0;
};

class TDMScale : public QObject {
    Q_OBJECT

    // First of all members, so destroyed last: no connection thread of the HTTP server outlives them.
    mutable std::mutex httpSnapshotLock_;
    THttpSnapshot HttpSnapshot;

public:
    // Both may be null; the page keeps ownership and attaches or detaches them later as it needs.
    TDMScale(QObject* owner, WeightGaugeScale* gaugeScale, RawDataLogControl* logControl);
    // Stops relaying and handling its messages, disconnects, then lets the settings module post its pending
    // edits.
    ~TDMScale() override;

    // The eleven data sources in the order display, port, general, data packet, condition, server, UDP
    // client, remote display port, display animation, display caption, display layout; each one that
    // becomes active applies its settings.
    void EnableDataSources();
    void DisableDataSources();

    // UDP: whether the UDP server is active; otherwise whether the scale port is open.
    bool IsConnected() const;
    // The local IP address, and while connected ":" and the scale's HTTP server port. Main thread only.
    QString GetServerAddress() const;
    // Shown at the next disconnect, not at once.
    void SetNotConnectedText(const QString& text) { NotConnectedText = text; }
    TDMScaleSettings* GetScaleSettings() const { return ScaleSettings.get(); }
    // The module's own message window, to which its messages are posted.
    platform::WindowHandle Handle() const;
    // Makes it the gauge scale and applies the display settings to it; null detaches the current one.
    void SetGaugeScale(WeightGaugeScale* gaugeScale);
    // A copy taken under the snapshot's lock; any thread.
    THttpSnapshot GetHttpSnapshot() const;
    // Follows WeightText and WeightStatus; main thread.
    const TScaleWeight& LastWeight() const { return lastWeight_; }

    // --- Decoding, gauge and log (called by the handling of WM_SCALE_WEIGHT) ---
    void ParseDataPacket(const QString& packet, QString& weightText, qint32& weightStatus);
    void UpdateDigitalGauge();
    void UpdateQuantitativeGauge();
    void AddToLogControl(const QString& packet);

    // --- Action handlers ---
    void PortConnectExecute();
    void PortDisconnectExecute();
    void PortConnectApdComPortExecute();
    void PortDisconnectApdComPortExecute();
    void RemoteDisplayPortConnectExecute();
    void RemoteDisplayPortDisconnectExecute();
    void ScaleReadExecute();
    void ScaleZeroExecute();
    void ScaleGrossNetExecute();
    void ScaleTareExecute();
    void ScaleUnitsExecute();
    void ScaleLockWeightExecute();
    void ScaleManualWeightEnterExecute();
    void ScaleManualWeightClearExecute();
    // Shows the manual weight dialog modally; OK puts its weight in force, Cancel ends any manual weight.
    void EnterManualWeight();
    void LogControlClearExecute();
    void LogControlCopyToClipboardExecute();
    void ActionSkinFormExecute();

    // --- Members other modules read or set on the main thread ---
    std::unique_ptr<TDMScaleSettings> ScaleSettings;
    QString ScaleName;
    WeightGaugeScale* GaugeScale = nullptr;
    RawDataLogControl* LogControl = nullptr;
    bool WeightLocked = false;
    bool ShowControlChars = false;
    QString LastPacket;
    QString WeightText;
    qint32 WeightStatus = 0;
    QString NotConnectedText;
    QString StartString;
    QString EndString;
    qint32 PacketLength = 0;
    qint32 WeightStartPos = 0;
    qint32 WeightEndPos = 0;
    platform::WindowHandle NotifyWindow = 0;
    std::unique_ptr<TManualWeightData> ManualWeightData;
    QString ConditionGross;
    QString ConditionMotion;
    QString ConditionNegative;
    QString ConditionUnits;
    QString CommandZero;
    QString CommandGrossNet;
    QString CommandTare;
    QString CommandUnits;
    QString CommandRead;
    qint32 HttpUpdateInterval = 0;
    qint32 DeviceLayer = schema::DeviceLayer::Serial;  // as scale_port stores it
    std::vector<QString> PacketQueue;

    // --- Components ---
    platform::CommPort ApdWinsockPort1;
    platform::PacketCollector ApdDataPacket1{&ApdWinsockPort1};
    platform::CommPort PortRemoteDisplay;
    platform::UdpClient UDPClient1;
    platform::Timer TimerSendStringCmdRead;
    platform::Timer TimerDataPacketTimeout;
    platform::TcpServer IdTCPServer1;
    platform::AlertWindowManager dxAlertWindowManager1;
    // The scale picker of the pages: scales by name, showing their description; a change connects it.
    TScaleLookupEditProperties cxEditRepositoryScaleLookupComboBoxScaleName;

    platform::ActionList ActionList1{QStringLiteral("ActionList1")};
    platform::Action* PortConnect;
    platform::Action* PortDisconnect;
    platform::Action* PortConnectApdComPort;
    platform::Action* PortDisconnectApdComPort;
    platform::Action* LogControlClear;
    platform::Action* LogControlCopyToClipboard;
    platform::Action* LogControlEnabled;
    platform::Action* ScaleNew;
    platform::Action* ScaleSave;
    platform::Action* ScaleDelete;
    platform::Action* ScaleUndo;
    platform::Action* ScaleLockWeight;
    platform::Action* ScaleManualWeightEnter;
    platform::Action* ScaleManualWeightClear;
    platform::Action* ScaleRead;
    platform::Action* ScaleZero;
    platform::Action* ScaleGrossNet;
    platform::Action* ScaleTare;
    platform::Action* ScaleUnits;
    platform::Action* ActionSkinForm;
    platform::Action* RemoteDisplayPortConnect;
    platform::Action* RemoteDisplayPortDisconnect;

    platform::DataSource DataSourceScaleGeneral;
    platform::DataSource DataSourceScaleDisplay;
    platform::DataSource DataSourceScalePort;
    platform::DataSource DataSourceScaleCondition;
    platform::DataSource DataSourceScaleDataPacket;
    platform::DataSource DataSourceScaleServer;
    platform::DataSource DataSourceScaleUDPClient;
    platform::DataSource DataSourceScaleRemoteDisplayPort;
    platform::DataSource DataSourceScaleDisplayAnimation;
    platform::DataSource DataSourceScaleDisplayCaption;
    platform::DataSource DataSourceScaleDisplayLayout;

    std::unique_ptr<platform::DdeServerConv> DdeServerConv1;
    std::unique_ptr<platform::DdeServerItem> DdeServerItem1;

signals:
    // The link or the weight page failed to open, listen or connect, or a link setting cannot be used: each
    // time it happens, with the text of the alert (which shows a repeated one only once).
    void LinkFailed(const QString& message);

private:
    class MessageWindow;
    friend class MessageWindow;

    // What a port_name column holds while no port is chosen.
    static inline const QString kNotConnected = QStringLiteral("Not connected");
    // The settings of a port row for the port; an unknown device layer is reported and keeps the port's own.
    platform::PortSettings CheckedPortSettings(const TPortRow& row, const platform::CommPort& port, const char* table);

    void CreateActions();
    void BindDataSources();
    // The eleven settings sources, in the order they are bound, enabled and disabled.
    std::array<platform::DataSource*, 11> DataSources();
    void CreateScaleLookup();
    void cxEditRepositoryScaleLookupComboBoxScaleNamePropertiesChange();
    void WndProc(platform::Message& message);
    void ProcessDataPacket();
    void RelayToNotifyWindow(unsigned msg) const;
    // Owes the own window one WM_SCALE_WEIGHT; posts it only when none of the module's own is pending.
    void PostWeightMessage();
    void RefreshHttpSnapshot();
    // Publishes WeightText and WeightStatus as the last weight, stamped now or not at all.
    void PublishWeight(bool decoded);

    // Packet arrival.
    void ApdDataPacket1StringPacket(const QString& packet);
    void ApdDataPacket1Timeout(const QString& partial);
    // A datagram, which is a whole packet.
    void ApdWinsockPort1PacketReceived(const QString& packet);

    // The link.
    void DataSourceScalePortDataChange(platform::DataSource& sender, platform::Field* field);
    void ApplyPortRow(const TPortRow& row);
    // False while a stored link setting cannot be used (it has been reported): the link stays off.
    bool LinkSettingsUsable() const;
    void DataSourceScaleDataPacketDataChange(platform::DataSource& sender, platform::Field* field);
    QString FramingString(const QString& notation, const char* which);
    void ApplyCollectorSettings();
    void TimerSendStringCmdReadTimer();
    void TimerDataPacketTimeoutTimer();
    void ApdWinsockPort1WsConnect();
    void ApdWinsockPort1WsDisconnect();
    void ShowPortFailure(const platform::PortException& failure, const QString& scaleName);
    void ReportLinkError(const QString& message);
    // "COMn", or the TCP address and port.
    QString LinkName() const;
    void ApdWinsockPort1Closed();
    void ApdWinsockPort1Error(const QString& reason);
    void ReportLinkUnreachable(const QString& reason);
    void LinkRetryTimer();
    void StartWeightPage();
    bool PollingOn() const;
    bool IsNumberedSerialPort() const;
    void SendCommand(const QString& command);
    void ShowWeightOnGauge(const QString& text);

    // Conditions, display, outputs.
    void DataSourceScaleConditionDataChange(platform::DataSource& sender, platform::Field* field);
    void DataSourceScaleDisplayDataChange(platform::DataSource& sender, platform::Field* field);
    void ApplyDisplayRow(const TDisplayRow& row, const TDisplayRow* previous);
    void ApplyDigitalColours(DigitalWeightGaugeScale& scale, const TDisplayRow& row);
    void DataSourceScaleUDPClientDataChange(platform::DataSource& sender, platform::Field* field);
    void DataSourceScaleRemoteDisplayPortDataChange(platform::DataSource& sender, platform::Field* field);
    void ApplyRemoteDisplayRow();
    bool RemoteDisplayPortOpen() const;
    void WriteRemoteDisplay(const QString& text);
    void PortRemoteDisplayError(const QString& message);
    void PortRemoteDisplayLinkLost();
    void RemoteDisplayFailed(const QString& reason);
    void IdTCPServer1Execute(platform::TcpConnection& connection);
    void IdTCPServer1Stopped(const QString& reason);
    static void WriteHttpHeader(platform::TcpConnection& connection, const THttpSnapshot& snapshot);
    static void WriteHttpFooter(platform::TcpConnection& connection, const THttpSnapshot& snapshot);

    TScaleWeight lastWeight_;
    std::unique_ptr<MessageWindow> messageWindow_;
    platform::NotificationCenter notificationCenter_;
    // Set by connect, cleared by disconnect: what connect started must be stopped even when the scale
    // port never opened.
    bool linkStarted_ = false;
    QString serverAddress_;
    // WM_SCALE_WEIGHT messages owed since the module's own pending one was posted: that one message stands
    // for all of them (one wake-up per burst of packets) and is relayed once for each.
    int weightMessagesOwed_ = 0;
    bool weightMessagePosted_ = false;
    // A failing remote display is reported once, until a write to it succeeds again.
    bool remoteDisplayInUse_ = false;  // a write went to the port since the module opened it
    bool remoteDisplayFailedSinceWrite_ = false;
    bool remoteDisplayFailureShown_ = false;
    // While the scale is connected a lost link is tried again every 5 s; its failure is shown once, until
    // it connects again.
    QTimer linkRetryTimer_;
    bool linkWanted_ = false;
    bool linkFailureReported_ = false;
    // The rows last applied; a change applies what differs from them. A column whose stored value cannot be
    // used keeps what needs it off until it is corrected.
    TPortRow scalePortRow_;
    TPortRow remoteDisplayRow_;
    TDataPacketRow dataPacketRow_;
    TUdpClientRow udpClientRow_;
    // The display row last applied to the gauge scale; none while the attached one has not had it.
    std::optional<TDisplayRow> displayRow_;
    TConditionTexts conditionTexts_;
    QSet<QString> reportedLinkErrors_;
};

}  // namespace kestrelon
