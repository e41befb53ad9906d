// A serial line to an indicator, held exclusively with flock while open.
#pragma once

#include <QPointer>
#include <QSerialPort>

#include "platform/io/Transport.h"

namespace kestrelon::platform {

class SerialTransport : public Transport {
    Q_OBJECT

public:
    explicit SerialTransport(const PortSettings& settings, QObject* parent = nullptr);
    ~SerialTransport() override;

    void Open() override;
    void Close() override;
    bool IsOpen() const override { return serial_ != nullptr; }
    bool IsConnected() const override { return IsOpen(); }
    void Write(const QByteArray& bytes) override;
    // The line settings apply to an open port at once; a value the line cannot take throws
    // PortFailure::Other and fails the next open the same way.
    void Reconfigure(const PortSettings& settings) override;

private:
    QString Name() const { return settings_.LinkName(); }
    void ApplyLineSettings();
    void Read();
    void DropLink(const QString& error);

    PortSettings settings_;
    // Deleted later on close: a receiver may close the transport from within its signals.
    QPointer<QSerialPort> serial_;
};

}  // namespace kestrelon::platform
