#include "platform/io/SerialTransport.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <QFileInfo>
#include <QSerialPort>

#include "platform/io/SerialPorts.h"

namespace kestrelon::platform {
namespace {

// Each refusal names the port and the value, so that the reason reads "COM3 refuses 7 data bits".
QSerialPort::Parity ToSerialParity(const QString& port, int parity) {
    switch (parity) {
        case schema::Parity::None:
            return QSerialPort::NoParity;
        case schema::Parity::Odd:
            return QSerialPort::OddParity;
        case schema::Parity::Even:
            return QSerialPort::EvenParity;
        case schema::Parity::Mark:
            return QSerialPort::MarkParity;
        case schema::Parity::Space:
            return QSerialPort::SpaceParity;
    }
    FailPort(PortFailure::Other, QString("%1 refuses parity %2: it is not a parity setting").arg(port).arg(parity));
}

QSerialPort::DataBits ToSerialDataBits(const QString& port, int dataBits) {
    if (dataBits < 5 || dataBits > 8) {
        FailPort(PortFailure::Other,
                 QString("%1 refuses %2 data bits: serial ports here take 5 to 8").arg(port).arg(dataBits));
    }
    return static_cast<QSerialPort::DataBits>(dataBits);
}

// Linux terminals have one or two stop bits; 1.5 cannot be set.
QSerialPort::StopBits ToSerialStopBits(const QString& port, int stopBits) {
    switch (stopBits) {
        case schema::StopBits::One:
            return QSerialPort::OneStop;
        case schema::StopBits::Two:
            return QSerialPort::TwoStop;
        case schema::StopBits::OneAndHalf:
            FailPort(PortFailure::Other, QString("%1 refuses 1.5 stop bits: serial ports here take 1 or 2").arg(port));
    }
    FailPort(PortFailure::Other,
             QString("%1 refuses stop bits %2: it is not a stop-bits setting").arg(port).arg(stopBits));
}

struct LineFormat {
    QSerialPort::Parity parity;
    QSerialPort::DataBits dataBits;
    QSerialPort::StopBits stopBits;
};

// The stored line settings as the serial layer takes them; throws for what it cannot set.
LineFormat CheckedLineFormat(const QString& port, int baudRate, int parity, int dataBits, int stopBits) {
    if (baudRate <= 0) FailPort(PortFailure::Other, QString("%1 refuses %2 baud").arg(port).arg(baudRate));
    return {ToSerialParity(port, parity), ToSerialDataBits(port, dataBits), ToSerialStopBits(port, stopBits)};
}

// A pty keeps 8 data bits without parity whatever it is told, and the C library reports that as EINVAL;
// an open accepts it the same way.
bool IsPseudoTerminal(int fd) {
    constexpr unsigned kFirstPtySlaveMajor = 136, kLastPtySlaveMajor = 143;
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && major(info.st_rdev) >= kFirstPtySlaveMajor &&
           major(info.st_rdev) <= kLastPtySlaveMajor;
}

[[noreturn]] void FailWithSystemError(const QString& what) {
    FailPort(PortFailure::Other, what + ": " + QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

SerialTransport::SerialTransport(const PortSettings& settings, QObject* parent)
    : Transport(parent), settings_(settings) {}

SerialTransport::~SerialTransport() {
    // QObject deletes the children after this body; none may call back into a half-destroyed transport.
    if (serial_) serial_->disconnect(this);
}

void SerialTransport::Open() {
    if (IsOpen()) return;
    const int number = settings_.ComNumber;
    const QString device = SerialDeviceForPort(number);
    switch (ProbeSerialPort(number)) {
        case SerialPortState::Absent:
            FailPort(PortFailure::NotAvailable, QString("Serial port %1 is not available.").arg(Name()));
        case SerialPortState::NoAccess:
            FailPort(PortFailure::Other,
                     QString("%1 (%2): permission denied; add the user to the dialout group").arg(Name(), device));
        case SerialPortState::InUse:
            FailPort(PortFailure::InUse, QString("Serial port %1 is in use.").arg(Name()));
        case SerialPortState::Free:
            break;
    }
    const LineFormat format =
        CheckedLineFormat(Name(), settings_.BaudRate, settings_.Parity, settings_.DataBits, settings_.StopBits);

    auto serial = std::make_unique<QSerialPort>();
    // The real device, so that the lock file other programs look for is the one taken.
    serial->setPortName(QFileInfo(device).canonicalFilePath());
    serial->setBaudRate(settings_.BaudRate);
    serial->setParity(format.parity);
    serial->setDataBits(format.dataBits);
    serial->setStopBits(format.stopBits);
    serial->setFlowControl(QSerialPort::NoFlowControl);
    serial->setReadBufferSize(kTransportReadBufferSize);
    if (!serial->open(QIODevice::ReadWrite)) {
        const QString message = QString("Serial port %1 cannot be opened: %2").arg(Name(), serial->errorString());
        switch (serial->error()) {
            case QSerialPort::DeviceNotFoundError:
                FailPort(PortFailure::NotAvailable, message);
            case QSerialPort::PermissionError:
                FailPort(PortFailure::InUse, message);
            default:
                FailPort(PortFailure::Other, message);
        }
    }
    if (::flock(static_cast<int>(serial->handle()), LOCK_EX | LOCK_NB) != 0) {
        serial->close();
        FailPort(PortFailure::InUse, QString("Serial port %1 is in use.").arg(Name()));
    }
    serial_ = serial.release();
    serial_->setParent(this);
    connect(serial_, &QSerialPort::readyRead, this, &SerialTransport::Read);
    connect(serial_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::NoError || !serial_) return;
        // A read error is a hang-up (the read returns nothing while the line reports data): the line is gone.
        if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError) {
            DropLink(QString("Serial port %1 went away.").arg(Name()));
        } else {
            emit ErrorOccurred(QString("Serial port %1: %2").arg(Name(), serial_->errorString()));
        }
    });
}

void SerialTransport::Reconfigure(const PortSettings& settings) {
    settings_.BaudRate = settings.BaudRate;
    settings_.Parity = settings.Parity;
    settings_.DataBits = settings.DataBits;
    settings_.StopBits = settings.StopBits;
    if (serial_) ApplyLineSettings();
}

// The line format is set on the terminal the way an open sets it (Qt's own setters refuse on a pty what
// its open accepts).
void SerialTransport::ApplyLineSettings() {
    const LineFormat format =
        CheckedLineFormat(Name(), settings_.BaudRate, settings_.Parity, settings_.DataBits, settings_.StopBits);
    const int fd = static_cast<int>(serial_->handle());
    termios line{};
    if (::tcgetattr(fd, &line) != 0) FailWithSystemError("Serial port " + Name() + " cannot be set");
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    line.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    line.c_cflag |= kSizes[format.dataBits - QSerialPort::Data5];
    if (format.stopBits == QSerialPort::TwoStop) line.c_cflag |= CSTOPB;
    if (format.parity == QSerialPort::NoParity) {
        line.c_iflag = (line.c_iflag & ~(INPCK | PARMRK)) | IGNPAR;
    } else {
        line.c_iflag = (line.c_iflag & ~(IGNPAR | PARMRK)) | INPCK;
        line.c_cflag |= PARENB;
        if (format.parity == QSerialPort::OddParity || format.parity == QSerialPort::MarkParity) line.c_cflag |= PARODD;
        if (format.parity == QSerialPort::MarkParity || format.parity == QSerialPort::SpaceParity) {
            line.c_cflag |= CMSPAR;
        }
    }
    if (::tcsetattr(fd, TCSANOW, &line) != 0 && !(errno == EINVAL && IsPseudoTerminal(fd))) {
        FailWithSystemError("Serial port " + Name() + " refuses the setting");
    }
    if (!serial_->setBaudRate(settings_.BaudRate)) {
        FailPort(PortFailure::Other,
                 QString("%1 refuses %2 baud: %3").arg(Name()).arg(settings_.BaudRate).arg(serial_->errorString()));
    }
}

void SerialTransport::Read() {
    if (!serial_) return;
    const QByteArray bytes = serial_->readAll();
    if (!bytes.isEmpty()) emit DataReceived(bytes);
}

// The line failed for good: the transport closes and says why.
void SerialTransport::DropLink(const QString& error) {
    Close();
    emit ErrorOccurred(error);
}

void SerialTransport::Close() {
    if (!serial_) return;
    serial_->disconnect(this);
    serial_->close();
    serial_->deleteLater();
    serial_ = nullptr;
    emit Closed();
}

void SerialTransport::Write(const QByteArray& bytes) {
    if (!serial_) FailPort(PortFailure::Other, "The port is not open.");
    if (serial_->write(bytes) != bytes.size()) {
        FailPort(PortFailure::Other,
                 QString("Writing to serial port %1 failed: %2").arg(Name(), serial_->errorString()));
    }
}

}  // namespace kestrelon::platform
