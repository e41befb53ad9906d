/*
 * Buffers the bytes given to AddData, cuts complete packets off the front by end string or fixed
 * size, and emits each as text. A single-shot timer hands over whatever is left when a packet does
 * not complete in time. scanFrom_ keeps where the end-string search resumes, so bytes already
 * searched are not searched again. handedOver_ and generation_ let a receiver discard or disable
 * the collector from inside StringPacket without the loop touching the cleared buffer.
 */
#include "platform/io/PacketCollector.h"

#include <algorithm>

#include "platform/core/AnsiText.h"
#include "platform/io/CommPort.h"

namespace kestrelon::platform {

PacketCollector::PacketCollector(CommPort* port, QObject* parent) : QObject(parent) {
    // The timer is started only when a packet begins or one completes, so the time-out counts from
    // a packet's first byte rather than its latest byte.
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kDefaultTimeout);
    connect(&timer_, &QTimer::timeout, this, &PacketCollector::OnTimeout);
    if (port != nullptr) {
        connect(port, &CommPort::DataReceived, this, &PacketCollector::AddData);
        connect(port, &CommPort::Closed, this, &PacketCollector::Discard);
        connect(port, &CommPort::WsDisconnect, this, &PacketCollector::Discard);
    }
}

void PacketCollector::SetEnabled(bool enabled) {
    if (!enabled) Discard();
    enabled_ = enabled;
}

void PacketCollector::SetEndCondition(PacketEndCondition condition) {
    endCondition_ = condition;
    // A stored search position may not fit the new condition, so the search restarts from the
    // buffer's start.
    scanFrom_ = 0;
}

void PacketCollector::SetEndString(const QByteArray& endString) {
    endString_ = endString;
    scanFrom_ = 0;
}

void PacketCollector::SetPacketSize(int size) {
    packetSize_ = size;
}

void PacketCollector::SetTimeout(std::chrono::milliseconds timeout) {
    timer_.setInterval(timeout);
}

void PacketCollector::SetMaxPacketSize(int size) {
    // Values below 1 become 1.
    maxPacketSize_ = std::max(1, size);
}

void PacketCollector::Discard() {
    // Bytes already emitted in the running AddData are not counted; for example, 10 buffered bytes
    // with 4 handed over add 6.
    droppedBytes_ += buffer_.size() - handedOver_;
    buffer_.clear();
    handedOver_ = 0;
    scanFrom_ = 0;
    ++generation_;
    timer_.stop();
}

qsizetype PacketCollector::CompletePacketLength(qsizetype start) {
    const qsizetype available = buffer_.size() - start;
    if (endCondition_ == PacketEndCondition::PacketSize) {
        // Example with size 4 and 10 bytes: 4, then 4, then 0 with 2 left waiting; a size below 1
        // never completes.
        return packetSize_ >= 1 && available >= packetSize_ ? packetSize_ : 0;
    }
    if (endString_.isEmpty()) return 0;
    const qsizetype found = buffer_.indexOf(endString_, std::max(start, scanFrom_));
    if (found < 0) {
        // Nothing found: the end string may straddle the next chunk, so the next search starts one
        // byte less than its length from the end; "\r\n" in 5 bytes resumes at 4.
        scanFrom_ = std::max(start, buffer_.size() - endString_.size() + 1);
        return 0;
    }
    // Example: "AB\r\nC" from 0 finds 2, so scanFrom_ becomes 4 and the packet "AB\r\n" is 4 long.
    scanFrom_ = found + endString_.size();
    return scanFrom_ - start;
}

void PacketCollector::AddData(const QByteArray& bytes) {
    if (!enabled_ || bytes.isEmpty()) return;
    const quint64 generation = generation_;
    // Taken before appending, so the timer starts on the first byte of a new packet.
    const bool startsPacket = buffer_.isEmpty();
    buffer_.append(bytes);

    qsizetype start = 0;
    bool completed = false;
    while (const qsizetype length = CompletePacketLength(start)) {
        const QString packet = AnsiToString(buffer_.mid(start, length));
        start += length;
        // Set before the emit, so a Discard inside a receiver counts only bytes not yet handed
        // over.
        handedOver_ = start;
        completed = true;
        emit StringPacket(packet);
        if (generation != generation_ || !enabled_) return;  // a receiver discarded or disabled the collector
    }

    // The emitted prefix goes, and the search position shifts back by the same amount, clamped at
    // 0.
    buffer_.remove(0, start);
    handedOver_ = 0;
    scanFrom_ = std::max<qsizetype>(0, scanFrom_ - start);
    // Checked only after complete packets are cut off, so a large chunk that holds whole packets
    // is not dropped for its size.
    if (buffer_.size() > maxPacketSize_) Discard();
    if (buffer_.isEmpty()) {
        timer_.stop();
    } else if (startsPacket || completed) {
        timer_.start();
    }
}

void PacketCollector::OnTimeout() {
    if (buffer_.isEmpty()) return;
    const QString partial = AnsiToString(buffer_);
    buffer_.clear();
    scanFrom_ = 0;
    // The partial is emitted rather than dropped, so it is not counted in droppedBytes_.
    ++generation_;
    emit PacketTimeout(partial);
}

}  // namespace kestrelon::platform
