/*
 * Implements the scale module: the constructor wires the port, the packet collector, the timers,
 * the UDP client and the TCP server to the module's handlers, builds the actions from a table, and
 * binds the eleven settings sources to the settings queries. Each packet that arrives is queued in
 * PacketQueue, and a WM_SCALE_WEIGHT is owed to the module's hidden message window. Handling that
 * message decodes the newest queued packet, updates the gauge and the log, refreshes the HTTP
 * snapshot and relays the message to NotifyWindow. Condition changes set the texts used for
 * decoding and the command actions. The destructor stops all message handling before it
 * disconnects.
 */
#include "scale/device/DMScaleAP.h"

#include <QCoreApplication>
#include <exception>
#include <utility>

#include "platform/core/Application.h"
#include "platform/core/ComputerInfo.h"
#include "platform/core/Exception.h"
#include "platform/core/TextFormat.h"
#include "scale/device/Logging.h"
#include "scale/device/PacketDecoder.h"
#include "scale/settings/DMScaleSettingsAP.h"
#include "scale/settings/ScaleSettingsRows.h"
#include "scale/settings/SettingsApply.h"
#include "services/MenuImageIndex.h"
#include "services/TImageLists.h"

namespace kestrelon {
namespace {

// A polled indicator is asked again this long after each answer.
constexpr int kPollIntervalMs = 250;
// The silence timer until the first port settings give the scale's own time-out.
constexpr int kSilenceIntervalMs = 1000;
// While the scale is connected, a lost link is tried again this often.
constexpr int kLinkRetryIntervalMs = 5000;

}  // namespace

using platform::DataSetState;
using platform::DataSource;
using platform::Field;

// The module's hidden window: handled messages go to the module, every other one to the default handler.
class TDMScale::MessageWindow : public platform::MessageWindow {
public:
    // Holds a reference to the module, which owns this window through messageWindow_ and resets it
    // first in its destructor.
    explicit MessageWindow(TDMScale& module) : module_(module) {}

protected:
    // Only the six scale messages reach the module; any other message goes to the default handler.
    void WndProc(platform::Message& message) override {
        switch (message.Msg) {
            case WM_SCALE_TIMEOUT:
            case WM_SCALE_WEIGHT:
            case WM_SCALE_CHANGED:
            case WM_SCALE_DISCONNECT:
            case WM_SCALE_CONNECTED:
            case WM_SCALE_DISCONNECTED:
                module_.WndProc(message);
                return;
            default:
                DefaultHandler(message);
        }
    }

private:
    TDMScale& module_;
};

// Both timers start disabled; the parsing of a framed packet enables them, and the port settings
// change the silence interval.
TDMScale::TDMScale(QObject* owner, WeightGaugeScale* gaugeScale, RawDataLogControl* logControl)
    : QObject(owner), GaugeScale(gaugeScale), LogControl(logControl) {
    setObjectName(QStringLiteral("DMScale"));
    TimerSendStringCmdRead.setObjectName(QStringLiteral("TimerSendStringCmdRead"));
    // When polling is on, the parsing of each framed answer enables this timer, so the indicator
    // is asked again 250 ms after it answers.
    TimerSendStringCmdRead.SetEnabled(false);
    TimerSendStringCmdRead.SetInterval(kPollIntervalMs);
    TimerSendStringCmdRead.SetOnTimer([this] { TimerSendStringCmdReadTimer(); });
    TimerDataPacketTimeout.setObjectName(QStringLiteral("TimerDataPacketTimeout"));
    TimerDataPacketTimeout.SetEnabled(false);
    TimerDataPacketTimeout.SetInterval(kSilenceIntervalMs);
    TimerDataPacketTimeout.SetOnTimer([this] { TimerDataPacketTimeoutTimer(); });

    connect(&ApdWinsockPort1, &platform::CommPort::WsConnect, this, [this] { ApdWinsockPort1WsConnect(); });
    connect(&ApdWinsockPort1, &platform::CommPort::WsDisconnect, this, [this] { ApdWinsockPort1WsDisconnect(); });
    connect(&ApdWinsockPort1, &platform::CommPort::Closed, this, [this] { ApdWinsockPort1Closed(); });
    connect(&ApdWinsockPort1, &platform::CommPort::PacketReceived, this,
            [this](const QString& packet) { ApdWinsockPort1PacketReceived(packet); });
    connect(&ApdWinsockPort1, &platform::CommPort::ErrorOccurred, this,
            [this](const QString& reason) { ApdWinsockPort1Error(reason); });
    // One shot, so a failed retry is not repeated unless LinkRetryTimer or the link handlers start
    // the timer again.
    linkRetryTimer_.setSingleShot(true);
    linkRetryTimer_.setInterval(kLinkRetryIntervalMs);
    connect(&linkRetryTimer_, &QTimer::timeout, this, [this] { LinkRetryTimer(); });
    connect(&ApdDataPacket1, &platform::PacketCollector::StringPacket, this,
            [this](const QString& packet) { ApdDataPacket1StringPacket(packet); });
    connect(&ApdDataPacket1, &platform::PacketCollector::PacketTimeout, this,
            [this](const QString& partial) { ApdDataPacket1Timeout(partial); });
    connect(&PortRemoteDisplay, &platform::CommPort::ErrorOccurred, this,
            [this](const QString& message) { PortRemoteDisplayError(message); });
    connect(&PortRemoteDisplay, &platform::CommPort::WsDisconnect, this, [this] { PortRemoteDisplayLinkLost(); });
    connect(&PortRemoteDisplay, &platform::CommPort::Closed, this, [this] { PortRemoteDisplayLinkLost(); });
    UDPClient1.SetPort(kDefaultUdpClientPort);
    // ScaleSettings is read when the lookup fails, not here, so it has been created by then.
    UDPClient1.OnLookupFailed = [this](const QString& reason) {
        ReportLinkError(QString("%1: the UDP output is off: %2").arg(ScaleSettings->GetScaleName(), reason));
    };
    IdTCPServer1.SetDefaultPort(0);
    // The client speaks first: a connection's handler runs on what the browser sends.
    IdTCPServer1.SetFirstSpeaker(platform::TcpFirstSpeaker::Client);
    IdTCPServer1.SetOnExecute([this](platform::TcpConnection& connection) { IdTCPServer1Execute(connection); });
    IdTCPServer1.SetOnStopped([this](const QString& reason) { IdTCPServer1Stopped(reason); });
    dxAlertWindowManager1.setObjectName(QStringLiteral("dxAlertWindowManager1"));
    dxAlertWindowManager1.SetDisplayTime(2000);
    dxAlertWindowManager1.SetImages(&MenuImages().MainMenu);

    // These handlers and the ones set on ScaleNew, ScaleSave, ScaleDelete and ScaleUndo use
    // ScaleSettings only when they run, so it may be created after them.
    CreateActions();

    // Must exist before BindDataSources, which points every data source at a query inside it.
    ScaleSettings = std::make_unique<TDMScaleSettings>();
    BindDataSources();
    CreateScaleLookup();
    // Until this line Handle() gives 0, so a weight message owed earlier is not posted and nothing
    // stays owed.
    messageWindow_ = std::make_unique<MessageWindow>(*this);
    DdeServerConv1 = std::make_unique<platform::DdeServerConv>();
    DdeServerItem1 = std::make_unique<platform::DdeServerItem>();
    // The item refers to the conversation, which is why the destructor resets the item first.
    DdeServerItem1->SetServerConv(DdeServerConv1.get());
}

TDMScale::~TDMScale() {
    // Nothing is relayed or handled from here on: the disconnect below may turn the event loop, and a message
    // or a queued alert handled then would reach parts of the module that are going.
    NotifyWindow = 0;
    // With the window gone, Handle() gives 0, so nothing more is posted to the module;
    // removePostedEvents also drops the events already queued for this QObject.
    messageWindow_.reset();
    QCoreApplication::removePostedEvents(this);
    // Execute may throw; the catch keeps the exception from leaving the destructor.
    try {
        PortDisconnect->Execute();
    } catch (const std::exception& error) {
        // A destructor cannot report; every step of the disconnect that can fail has been tried.
        qCDebug(lcScaleLink) << "The disconnect at the end failed:" << error.what();
    }
    // The picker and every data source are detached before ScaleSettings, which owns the queries
    // they point at, is reset.
    cxEditRepositoryScaleLookupComboBoxScaleName.ListSource = nullptr;
    for (DataSource* source : DataSources()) source->SetDataSet(nullptr);
    PacketQueue.clear();
    // The item goes before the conversation it was given in the constructor.
    DdeServerItem1.reset();
    DdeServerConv1.reset();
    ManualWeightData.reset();
    ScaleSettings.reset();
}

// Each design is added to ActionList1 under its name, and the action's address is stored in the
// member that the design points to. Rows with a null handler get one only if it is set afterwards:
// the four settings actions below do, LogControlEnabled does not.
void TDMScale::CreateActions() {
    struct ActionDesign {
        platform::Action** action;
        const char* name;
        const char* caption;
        const char* hint;
        int imageIndex;
        void (TDMScale::*execute)();
    };
    const ActionDesign designs[] = {
        {&PortConnect, "PortConnect", "PortConnect", "", MainMenuImage::Connect, &TDMScale::PortConnectExecute},
        {&PortDisconnect, "PortDisconnect", "PortDisconnect", "", MainMenuImage::Disconnect,
         &TDMScale::PortDisconnectExecute},
        {&PortConnectApdComPort, "PortConnectApdComPort", "PortConnectApdComPort", "", -1,
         &TDMScale::PortConnectApdComPortExecute},
        {&PortDisconnectApdComPort, "PortDisconnectApdComPort", "PortDisconnectApdComPort", "", -1,
         &TDMScale::PortDisconnectApdComPortExecute},
        {&LogControlClear, "LogControlClear", "LogControlClear", "Clear Scale data", MainMenuImage::ClearLog,
         &TDMScale::LogControlClearExecute},
        {&LogControlCopyToClipboard, "LogControlCopyToClipboard", "LogControlCopyToClipboard",
         "Copy Scale data to Clipboard", MainMenuImage::CopyToClipboard, &TDMScale::LogControlCopyToClipboardExecute},
        {&LogControlEnabled, "LogControlEnabled", "LogControlEnabled", "", -1, nullptr},
        {&ScaleNew, "ScaleNew", "New", "", MainMenuImage::New, nullptr},
        {&ScaleSave, "ScaleSave", "Save", "", MainMenuImage::Save, nullptr},
        {&ScaleDelete, "ScaleDelete", "Delete", "", MainMenuImage::Delete, nullptr},
        {&ScaleUndo, "ScaleUndo", "Undo", "", MainMenuImage::Undo, nullptr},
        {&ScaleLockWeight, "ScaleLockWeight", "ScaleLockWeight", "Lock Weight", MainMenuImage::LockWeight,
         &TDMScale::ScaleLockWeightExecute},
        {&ScaleManualWeightEnter, "ScaleManualWeightEnter", "ScaleManualWeightEnter", "", -1,
         &TDMScale::ScaleManualWeightEnterExecute},
        {&ScaleManualWeightClear, "ScaleManualWeightClear", "ScaleManualWeightClear", "", -1,
         &TDMScale::ScaleManualWeightClearExecute},
        {&ScaleRead, "ScaleRead", "Read", "", -1, &TDMScale::ScaleReadExecute},
        {&ScaleZero, "ScaleZero", "Zero", "", -1, &TDMScale::ScaleZeroExecute},
        {&ScaleGrossNet, "ScaleGrossNet", "Gross/Net", "", -1, &TDMScale::ScaleGrossNetExecute},
        {&ScaleTare, "ScaleTare", "Tare", "", -1, &TDMScale::ScaleTareExecute},
        {&ScaleUnits, "ScaleUnits", "Units", "", -1, &TDMScale::ScaleUnitsExecute},
        {&ActionSkinForm, "ActionSkinForm", "ActionSkinForm", "", -1, &TDMScale::ActionSkinFormExecute},
        {&RemoteDisplayPortConnect, "RemoteDisplayPortConnect", "Connect", "", -1,
         &TDMScale::RemoteDisplayPortConnectExecute},
        {&RemoteDisplayPortDisconnect, "RemoteDisplayPortDisconnect", "Disconnect", "", -1,
         &TDMScale::RemoteDisplayPortDisconnectExecute},
    };
    for (const ActionDesign& design : designs) {
        platform::Action& action = ActionList1.Add(QString::fromLatin1(design.name));
        action.SetCaption(QString::fromLatin1(design.caption));
        action.SetHint(QString::fromLatin1(design.hint));
        action.SetImageIndex(design.imageIndex);
        // The member function pointer is copied into the lambda, so the handler does not depend on
        // the designs array, which ends with this function.
        if (design.execute) action.SetOnExecute([this, execute = design.execute] { (this->*execute)(); });
        *design.action = &action;
    }
    // These call into ScaleSettings rather than into a member function of the module, so the table
    // cannot hold them.
    ScaleNew->SetOnExecute([this] { ScaleSettings->AddScale(); });
    ScaleSave->SetOnExecute([this] { ScaleSettings->PostPendingChanges(); });
    ScaleDelete->SetOnExecute([this] { ScaleSettings->DeleteScale(); });
    ScaleUndo->SetOnExecute([this] { ScaleSettings->CancelPendingChanges(); });
    // Commands are enabled by the condition and command texts of the current scale.
    for (platform::Action* command : {ScaleRead, ScaleZero, ScaleGrossNet, ScaleTare, ScaleUnits})
        command->SetEnabled(false);
}

namespace {

// The scale module's settings sources with the settings queries they show, in the order they are bound,
// enabled and disabled.
struct SourceBinding {
    // Pointers to members: the data source in the module and the query in the settings module that
    // it shows.
    DataSource TDMScale::*source;
    const char* name;
    platform::Query TDMScaleSettings::*query;
};

// Its order is the order of DataSources(), and the static_assert there holds its length at eleven.
constexpr SourceBinding kSourceBindings[] = {
    {&TDMScale::DataSourceScaleDisplay, "DataSourceScaleDisplay", &TDMScaleSettings::QueryScaleDisplay},
    {&TDMScale::DataSourceScalePort, "DataSourceScalePort", &TDMScaleSettings::QueryScalePort},
    {&TDMScale::DataSourceScaleGeneral, "DataSourceScaleGeneral", &TDMScaleSettings::QueryScaleGeneral},
    {&TDMScale::DataSourceScaleDataPacket, "DataSourceScaleDataPacket", &TDMScaleSettings::QueryScaleDataPacket},
    {&TDMScale::DataSourceScaleCondition, "DataSourceScaleCondition", &TDMScaleSettings::QueryScaleCondition},
    {&TDMScale::DataSourceScaleServer, "DataSourceScaleServer", &TDMScaleSettings::QueryScaleServer},
    {&TDMScale::DataSourceScaleUDPClient, "DataSourceScaleUDPClient", &TDMScaleSettings::QueryScaleUDPClient},
    {&TDMScale::DataSourceScaleRemoteDisplayPort, "DataSourceScaleRemoteDisplayPort",
     &TDMScaleSettings::QueryScaleRemoteDisplayPort},
    {&TDMScale::DataSourceScaleDisplayAnimation, "DataSourceScaleDisplayAnimation",
     &TDMScaleSettings::QueryScaleDisplayAnimation},
    {&TDMScale::DataSourceScaleDisplayCaption, "DataSourceScaleDisplayCaption",
     &TDMScaleSettings::QueryScaleDisplayCaption},
    {&TDMScale::DataSourceScaleDisplayLayout, "DataSourceScaleDisplayLayout",
     &TDMScaleSettings::QueryScaleDisplayLayout},
};

}  // namespace

void TDMScale::BindDataSources() {
    // As the form has them: the first five and the last two disabled.
    for (DataSource* source :
         {&DataSourceScaleGeneral, &DataSourceScaleDisplay, &DataSourceScalePort, &DataSourceScaleCondition,
          &DataSourceScaleDataPacket, &DataSourceScaleDisplayCaption, &DataSourceScaleDisplayLayout})
        source->SetEnabled(false);
    // Only six sources get a change handler: general, server, display animation, display caption
    // and display layout get none here.
    DataSourceScaleDisplay.OnDataChange = [this](DataSource& s, Field* f) { DataSourceScaleDisplayDataChange(s, f); };
    DataSourceScalePort.OnDataChange = [this](DataSource& s, Field* f) { DataSourceScalePortDataChange(s, f); };
    DataSourceScaleCondition.OnDataChange = [this](DataSource& s, Field* f) {
        DataSourceScaleConditionDataChange(s, f);
    };
    DataSourceScaleDataPacket.OnDataChange = [this](DataSource& s, Field* f) {
        DataSourceScaleDataPacketDataChange(s, f);
    };
    DataSourceScaleUDPClient.OnDataChange = [this](DataSource& s, Field* f) {
        DataSourceScaleUDPClientDataChange(s, f);
    };
    DataSourceScaleRemoteDisplayPort.OnDataChange = [this](DataSource& s, Field* f) {
        DataSourceScaleRemoteDisplayPortDataChange(s, f);
    };
    for (const SourceBinding& binding : kSourceBindings) {
        DataSource& source = this->*binding.source;
        source.setObjectName(QString::fromLatin1(binding.name));
        // Dereferences ScaleSettings, which the constructor creates just before this runs.
        source.SetDataSet(&(ScaleSettings.get()->*binding.query));
    }
    // Caption and layout are enabled again once they are bound to their queries.
    DataSourceScaleDisplayCaption.SetEnabled(true);
    DataSourceScaleDisplayLayout.SetEnabled(true);
}

namespace {

// Runs every step; the first error of a settings handler is passed on once all of them have run, so one
// bad column does not leave the other settings unapplied.
template <typename Sources>
void SetEnabledInOrder(const Sources& sources, bool enabled) {
    std::exception_ptr first;
    for (DataSource* source : sources) {
        try {
            source->SetEnabled(enabled);
        } catch (...) {
            // Only the first exception is kept; any later ones are dropped, though their sources
            // are still tried.
            if (!first) first = std::current_exception();
        }
    }
    // Rethrown only after every source has been set, so the caller sees the first failure.
    if (first) std::rethrow_exception(first);
}

}  // namespace

// Built from kSourceBindings, so the order is display, port, general, data packet, condition,
// server, UDP client, remote display port, display animation, display caption, display layout.
std::array<DataSource*, 11> TDMScale::DataSources() {
    std::array<DataSource*, 11> sources{};
    static_assert(std::size(kSourceBindings) == sources.size());
    for (size_t i = 0; i < sources.size(); ++i) sources[i] = &(this->*kSourceBindings[i].source);
    return sources;
}

void TDMScale::EnableDataSources() {
    SetEnabledInOrder(DataSources(), true);
}

void TDMScale::DisableDataSources() {
    SetEnabledInOrder(DataSources(), false);
}

// 0 before the constructor creates the window and after the destructor resets it.
platform::WindowHandle TDMScale::Handle() const {
    return messageWindow_ ? messageWindow_->Handle() : 0;
}

void TDMScale::WndProc(platform::Message& message) {
    switch (message.Msg) {
        case WM_SCALE_WEIGHT: {
            // The first WM_SCALE_WEIGHT handled after the module posted its own stands for every message owed
            // since; one posted by another window counts for itself.
            const int messages = std::exchange(weightMessagePosted_, false) ? std::exchange(weightMessagesOwed_, 0) : 1;
            // Runs even while the weight is locked: only the relaying stops, so the gauge, the log
            // and the snapshot keep following the packets.
            ProcessDataPacket();
            if (!WeightLocked) {
                for (int i = 0; i < messages; ++i) RelayToNotifyWindow(message.Msg);
            }
            break;
        }
        case WM_SCALE_CHANGED:
            // A change of scale reconnects first, then the page is told.
            PortConnect->Execute();
            RelayToNotifyWindow(message.Msg);
            break;
        case WM_SCALE_DISCONNECT:
            // A disconnect request is handled here and never relayed.
            PortDisconnect->Execute();
            break;
        default:
            // Reached by WM_SCALE_TIMEOUT, WM_SCALE_CONNECTED and WM_SCALE_DISCONNECTED, which are
            // relayed unchanged.
            RelayToNotifyWindow(message.Msg);
    }
}

void TDMScale::RelayToNotifyWindow(unsigned msg) const {
    // A NotifyWindow of 0, as the destructor sets it, turns relaying off.
    if (NotifyWindow != 0) platform::PostMessage(NotifyWindow, msg);
}

void TDMScale::PostWeightMessage() {
    ++weightMessagesOwed_;
    // The module's own pending message covers this one as well.
    if (weightMessagePosted_) return;
    weightMessagePosted_ = platform::PostMessage(Handle(), WM_SCALE_WEIGHT);
    // Without the window nothing is delivered, so nothing is owed either.
    if (!weightMessagePosted_) weightMessagesOwed_ = 0;
}

void TDMScale::ApdDataPacket1StringPacket(const QString& packet) {
    // Nothing is queued while the application is terminating, and an empty packet is dropped.
    if (platform::Application::Terminated() || packet.isEmpty()) return;
    PacketQueue.push_back(packet);
    PostWeightMessage();
}

void TDMScale::ApdDataPacket1Timeout(const QString& partial) {
    // A timed-out partial packet is queued without the empty check given to whole packets, and
    // collecting resumes afterwards.
    PacketQueue.push_back(partial);
    PostWeightMessage();
    ApdDataPacket1.SetEnabled(true);
}

// A datagram bypasses the collector and is queued as it came.
void TDMScale::ApdWinsockPort1PacketReceived(const QString& packet) {
    PacketQueue.push_back(packet);
    PostWeightMessage();
}

// Packets that arrived together are handled by one message: the newest is decoded, so the weight left shown
// is the latest one received, and every one goes to the log in arrival order.
void TDMScale::ProcessDataPacket() {
    std::vector<QString> packets;
    // The swap empties PacketQueue first, so packets that arrive while this runs are owed to the
    // next message.
    packets.swap(PacketQueue);
    // A manual weight overrides every queued packet: none is decoded, but all of them are still
    // logged.
    if (ManualWeightData) {
        LastPacket = ManualWeightData->Weight;
        WeightText = ManualWeightData->Weight;
        WeightStatus = 0;
    } else if (!packets.empty()) {
        // Only the newest packet is parsed, so older packets in the same burst never reach the UDP
        // client, the remote display or LastPacket.
        ParseDataPacket(packets.back(), WeightText, WeightStatus);
    }
    // The last weight is published only when there is something new, stamped with the current
    // time.
    if (ManualWeightData || !packets.empty()) PublishWeight(true);
    // A null GaugeScale also takes the quantitative branch, since dynamic_cast of null gives null.
    if (dynamic_cast<DigitalWeightGaugeScale*>(GaugeScale)) {
        UpdateDigitalGauge();
    } else {
        UpdateQuantitativeGauge();
    }
    for (const QString& packet : packets) AddToLogControl(packet);
    // Refreshed on every message, even one that brought no packet.
    RefreshHttpSnapshot();
}

void TDMScale::ParseDataPacket(const QString& packet, QString& weightText, qint32& weightStatus) {
    // The raw packet is sent before any framing check, so an unframed packet goes out too.
    if (UDPClient1.Active()) {
        try {
            UDPClient1.Send(packet);
        } catch (const platform::Exception& error) {
            // A lost datagram must not stop the weighing.
            qCDebug(lcScaleLink).noquote() << "A datagram was not sent:" << error.Message();
        }
    }
    // In raw mode the remote display also gets the packet before the framing check.
    if (RemoteDisplayPortOpen() && ScaleSettings->GetSendRawString()) WriteRemoteDisplay(packet);
    LastPacket = packet;

    const PacketFormat format{StartString, EndString, WeightStartPos, WeightEndPos};
    const StatusConditions conditions{ConditionGross, ConditionMotion, ConditionNegative, ConditionUnits};
    // An unframed packet stops here: neither timer is touched and no decoded text goes to the
    // remote display.
    if (DecodeDataPacket(packet, format, conditions, weightText, weightStatus) != PacketFraming::Framed) return;

    if (PollingOn()) {
        TimerSendStringCmdRead.SetEnabled(true);
    } else {
        // The off-on pair starts the silence interval over, so the time-out timer fires only after
        // a whole interval with no framed packet.
        TimerDataPacketTimeout.SetEnabled(false);
        TimerDataPacketTimeout.SetEnabled(true);
    }
    // In decoded mode, only a non-empty weight text is written to the remote display.
    if (RemoteDisplayPortOpen() && !ScaleSettings->GetSendRawString() && !weightText.isEmpty())
        WriteRemoteDisplay(weightText);
}

void TDMScale::DataSourceScaleConditionDataChange(DataSource& sender, Field* field) {
    // Only whole-row changes while browsing are applied; changes of a single field and editing
    // states are ignored.
    if (field != nullptr || sender.State() != DataSetState::Browse) return;
    const TConditionTexts texts = ReadConditionTexts(*ScaleSettings);
    const TConditionTexts previous = std::exchange(conditionTexts_, texts);
    ConditionGross = texts.Gross;
    ConditionMotion = texts.Motion;
    ConditionNegative = texts.Negative;
    ConditionUnits = texts.Units;
    CommandRead = texts.CommandRead;
    CommandZero = texts.CommandZero;
    CommandGrossNet = texts.CommandGrossNet;
    CommandTare = texts.CommandTare;
    CommandUnits = texts.CommandUnits;
    // A command is offered while its text is there.
    const struct {
        platform::Action* action;
        QString TConditionTexts::*command;
    } commands[] = {{ScaleRead, &TConditionTexts::CommandRead},
                    {ScaleZero, &TConditionTexts::CommandZero},
                    {ScaleGrossNet, &TConditionTexts::CommandGrossNet},
                    {ScaleTare, &TConditionTexts::CommandTare},
                    {ScaleUnits, &TConditionTexts::CommandUnits}};
    for (const auto& command : commands) {
        // An action changes only when its own command text changes: for example Tare is enabled
        // when CommandTare goes from empty to "T", and a later row with "T" again leaves it as it
        // is.
        if (texts.*command.command != previous.*command.command)
            command.action->SetEnabled(!(texts.*command.command).isEmpty());
    }
}

bool TDMScale::IsConnected() const {
    return ApdWinsockPort1.IsOpen();
}

QString TDMScale::GetServerAddress() const {
    // The computer-information helper alone: a whole system services module would store its settings file.
    QString address = platform::ComputerInfo().IPAddress();
    // While not connected, only the address is returned, with no port.
    if (IsConnected()) address += ":" + QString::asprintf("%i", ScaleSettings->GetServerPort());
    return address;
}

THttpSnapshot TDMScale::GetHttpSnapshot() const {
    // The lock makes the copy whole against a concurrent RefreshHttpSnapshot.
    std::lock_guard lock(httpSnapshotLock_);
    return HttpSnapshot;
}

void TDMScale::PublishWeight(bool decoded) {
    // Number is the text as a whole number, or 0 when it is not one: "1250" gives 1250. When
    // decoded is false, Time stays null.
    lastWeight_ = {WeightText, platform::StrToIntDef(WeightText, 0), WeightStatus,
                   decoded ? QDateTime::currentDateTime() : QDateTime()};
}

void TDMScale::RefreshHttpSnapshot() {
    // Built outside the lock, so the lock is held only for the move. serverAddress_ is used
    // because GetServerAddress is for the main thread only.
    THttpSnapshot snapshot{WeightText, LastPacket, ScaleName, serverAddress_, HttpUpdateInterval};
    std::lock_guard lock(httpSnapshotLock_);
    HttpSnapshot = std::move(snapshot);
}

}  // namespace kestrelon
