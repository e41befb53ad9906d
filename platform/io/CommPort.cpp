/*
 * Holds the port settings and, while open, one transport that MakeTransport builds from them,
 * passing the transport's signals on as the port's own. The four line settings reach an open
 * transport through Reconfigure as soon as they change. Every other setting only waits in
 * settings_ until the next Open hands it to MakeTransport. A replaced transport is unhooked from
 * the port and deleted later, never at once, so a receiver may close or reopen the port from
 * inside one of its signals.
 */
#include "platform/io/CommPort.h"

#include "platform/core/AnsiText.h"

namespace kestrelon::platform {

CommPort::CommPort(QObject* parent) : QObject(parent) {}

CommPort::~CommPort() {
    // QObject deletes the children after this body; none may call back into a half-destroyed port.
    for (QObject* child : children()) child->disconnect(this);
}

void CommPort::SetSettings(const PortSettings& settings) {
    // Only baud rate, parity, data bits and stop bits are compared, so a change of layer, number,
    // address or mode alone never touches the live line; for example, 9600 to 9600 with parity
    // changed does reconfigure.
    const bool lineChanged = settings.BaudRate != settings_.BaudRate || settings.Parity != settings_.Parity ||
                             settings.DataBits != settings_.DataBits || settings.StopBits != settings_.StopBits;
    // Stored before ApplyLineSettings so that Reconfigure receives the new values.
    settings_ = settings;
    if (lineChanged) ApplyLineSettings();
}

// Each single-value setter applies unconditionally, even when the value is unchanged.
void CommPort::SetBaudRate(int baudRate) {
    settings_.BaudRate = baudRate;
    ApplyLineSettings();
}

void CommPort::SetParity(int parity) {
    settings_.Parity = parity;
    ApplyLineSettings();
}

void CommPort::SetDataBits(int dataBits) {
    settings_.DataBits = dataBits;
    ApplyLineSettings();
}

void CommPort::SetStopBits(int stopBits) {
    settings_.StopBits = stopBits;
    ApplyLineSettings();
}

void CommPort::ApplyLineSettings() {
    // On a closed port nothing is applied; the stored value goes to MakeTransport at the next
    // Open.
    if (IsOpen()) transport_->Reconfigure(settings_);
}

bool CommPort::IsOpen() const {
    return transport_ && transport_->IsOpen();
}

bool CommPort::IsConnected() const {
    return transport_ && transport_->IsConnected();
}

quint16 CommPort::ListeningPort() const {
    return transport_ ? transport_->ListeningPort() : 0;
}

void CommPort::DiscardTransport() {
    if (!transport_) return;
    // Unhooked first, so signals it still emits before deletion no longer reach this port's
    // receivers.
    transport_->disconnect(this);
    transport_->deleteLater();
    transport_ = nullptr;
}

void CommPort::Open() {
    if (IsOpen()) return;
    DiscardTransport();
    std::unique_ptr<Transport> transport = MakeTransport(settings_);
    Transport* link = transport.get();
    // All signals are connected before link->Open, so events emitted during the open are already
    // forwarded.
    connect(link, &Transport::DataReceived, this, &CommPort::DataReceived);
    connect(link, &Transport::PacketReceived, this, &CommPort::PacketReceived);
    connect(link, &Transport::Connected, this, &CommPort::WsConnect);
    connect(link, &Transport::Disconnected, this, &CommPort::WsDisconnect);
    connect(link, &Transport::ErrorOccurred, this, &CommPort::ErrorOccurred);
    connect(link, &Transport::Closed, this, &CommPort::Closed);
    // If Open throws, the unique_ptr still owns the transport and deletes it, leaving transport_
    // null after the earlier DiscardTransport.
    link->Open();
    transport.release()->setParent(this);
    transport_ = link;
}

void CommPort::Close() {
    if (transport_) transport_->Close();
}

void CommPort::Write(const QByteArray& bytes) {
    // The check guards the dereference below.
    if (!IsOpen()) FailPort(PortFailure::Other, "The port is not open.");
    transport_->Write(bytes);
}

void CommPort::WriteText(const QString& text) {
    Write(StringToAnsi(text));
}

}  // namespace kestrelon::platform
