// Cuts the byte stream of a port into packets: at an end string or after a fixed size, with a time-out.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

namespace kestrelon::platform {

class CommPort;

enum class PacketEndCondition { EndString, PacketSize };

// Collection starts with the first byte after the previous packet; a packet includes its end string.
// A packet that does not complete within the time-out, counted from its first byte, is handed over as it
// stands; so is everything when the end string is empty or the packet size below 1. Bytes become text as
// Windows-1252. Starts disabled; bytes that arrive while disabled are ignored.
class PacketCollector : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{1000};
    static constexpr int kDefaultMaxPacketSize = 64 * 1024;

    // With a port, its received bytes are collected, and a partial packet is discarded when the port
    // closes or its peer leaves.
    explicit PacketCollector(CommPort* port = nullptr, QObject* parent = nullptr);

    bool Enabled() const { return enabled_; }
    // Disabling discards a partial packet.
    void SetEnabled(bool enabled);

    PacketEndCondition EndCondition() const { return endCondition_; }
    void SetEndCondition(PacketEndCondition condition);
    QByteArray EndString() const { return endString_; }
    void SetEndString(const QByteArray& endString);
    int PacketSize() const { return packetSize_; }
    void SetPacketSize(int size);

    std::chrono::milliseconds Timeout() const { return std::chrono::milliseconds(timer_.interval()); }
    void SetTimeout(std::chrono::milliseconds timeout);

    // A packet that grows past this many bytes without completing is dropped.
    int MaxPacketSize() const { return maxPacketSize_; }
    void SetMaxPacketSize(int size);

    // Bytes thrown away: overgrown packets, and partial packets discarded by disabling, by the port
    // closing or by its peer leaving.
    qint64 DroppedBytes() const { return droppedBytes_; }

    // Takes a chunk of any size; emits one StringPacket per packet completed in it.
    void AddData(const QByteArray& bytes);

signals:
    void StringPacket(const QString& packet);
    // The time-out expired with this much of a packet collected (never empty).
    void PacketTimeout(const QString& partial);

private:
    void Discard();
    void OnTimeout();
    // Length of the complete packet that begins at start, or 0.
    qsizetype CompletePacketLength(qsizetype start);

    bool enabled_ = false;
    PacketEndCondition endCondition_ = PacketEndCondition::EndString;
    QByteArray endString_;
    int packetSize_ = 0;
    int maxPacketSize_ = kDefaultMaxPacketSize;
    QByteArray buffer_;
    qsizetype handedOver_ = 0;  // bytes at the buffer's start already emitted during AddData
    qsizetype scanFrom_ = 0;    // where the end string may still begin
    quint64 generation_ = 0;    // changes whenever the buffer is discarded
    qint64 droppedBytes_ = 0;
    QTimer timer_;
};

}  // namespace kestrelon::platform
