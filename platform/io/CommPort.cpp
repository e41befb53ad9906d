#include "platform/io/CommPort.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <QFileInfo>
#include <QHostAddress>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>

#include "platform/core/AnsiText.h"
#include "platform/io/SerialPorts.h"
#include "schema/SchemaNames.h"

namespace kestrelon::platform {
namespace {

// Bytes taken from the device or socket per read: a flooding indicator waits in the kernel (and TCP
// slows the sender) instead of piling up in memory as queued packets.
constexpr qint64 kReadBufferSize = 64 * 1024;

[[noreturn]] void Fail(PortFailure failure, const QString& message) {
    throw PortException(failure, message);
}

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
    Fail(PortFailure::Other, QString("%1 refuses parity %2: it is not a parity setting").arg(port).arg(parity));
}

QSerialPort::DataBits ToSerialDataBits(const QString& port, int dataBits) {
    if (dataBits < 5 || dataBits > 8) {
        Fail(PortFailure::Other,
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
            Fail(PortFailure::Other, QString("%1 refuses 1.5 stop bits: serial ports here take 1 or 2").arg(port));
    }
    Fail(PortFailure::Other, QString("%1 refuses stop bits %2: it is not a stop-bits setting").arg(port).arg(stopBits));
}

struct LineFormat {
    QSerialPort::Parity parity;
    QSerialPort::DataBits dataBits;
    QSerialPort::StopBits stopBits;
};

// The stored line settings as the serial layer takes them; throws for what it cannot set.
LineFormat CheckedLineFormat(const QString& port, int baudRate, int parity, int dataBits, int stopBits) {
    if (baudRate <= 0) Fail(PortFailure::Other, QString("%1 refuses %2 baud").arg(port).arg(baudRate));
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
    Fail(PortFailure::Other, what + ": " + QString::fromLocal8Bit(std::strerror(errno)));
}

quint16 ParseTcpPort(const QString& text, int lowest) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    if (!ok || port < lowest || port > 65535) {
        Fail(PortFailure::Other, QString("\"%1\" is not a TCP port (%2 to 65535)").arg(text).arg(lowest));
    }
    return static_cast<quint16>(port);
}

}  // namespace

CommPort::CommPort(QObject* parent) : QObject(parent) {}

CommPort::~CommPort() {
    // QObject deletes the children after this body; none may call back into a half-destroyed port.
    for (QObject* child : children()) child->disconnect(this);
}

void CommPort::SetDeviceLayer(DeviceLayer layer) {
    deviceLayer_ = layer;
}

void CommPort::SetComNumber(int portNumber) {
    comNumber_ = portNumber;
}

void CommPort::SetBaudRate(int baudRate) {
    baudRate_ = baudRate;
    if (serial_) ApplyLineSettings();
}

void CommPort::SetParity(int parity) {
    parity_ = parity;
    if (serial_) ApplyLineSettings();
}

void CommPort::SetDataBits(int dataBits) {
    dataBits_ = dataBits;
    if (serial_) ApplyLineSettings();
}

void CommPort::SetStopBits(int stopBits) {
    stopBits_ = stopBits;
    if (serial_) ApplyLineSettings();
}

bool CommPort::IsOpen() const {
    return serial_ != nullptr || server_ != nullptr || peer_ != nullptr;
}

bool CommPort::IsConnected() const {
    return serial_ != nullptr || peerConnected_;
}

quint16 CommPort::ListeningPort() const {
    return server_ ? server_->serverPort() : 0;
}

QString CommPort::SerialName() const {
    return "COM" + QString::number(comNumber_);
}

void CommPort::Open() {
    if (IsOpen()) return;
    if (deviceLayer_ == DeviceLayer::Serial) {
        OpenSerial();
    } else if (wsMode_ == WsMode::Server) {
        OpenServer();
    } else {
        OpenClient();
    }
}

void CommPort::OpenSerial() {
    const QString device = SerialDeviceForPort(comNumber_);
    switch (ProbeSerialPort(comNumber_)) {
        case SerialPortState::Absent:
            Fail(PortFailure::NotAvailable, QString("Serial port %1 is not available.").arg(SerialName()));
        case SerialPortState::NoAccess:
            Fail(PortFailure::Other,
                 QString("%1 (%2): permission denied; add the user to the dialout group").arg(SerialName(), device));
        case SerialPortState::InUse:
            Fail(PortFailure::InUse, QString("Serial port %1 is in use.").arg(SerialName()));
        case SerialPortState::Free:
            break;
    }
    const LineFormat format = CheckedLineFormat(SerialName(), baudRate_, parity_, dataBits_, stopBits_);

    auto serial = std::make_unique<QSerialPort>();
    // The real device, so that the lock file other programs look for is the one taken.
    serial->setPortName(QFileInfo(device).canonicalFilePath());
    serial->setBaudRate(baudRate_);
    serial->setParity(format.parity);
    serial->setDataBits(format.dataBits);
    serial->setStopBits(format.stopBits);
    serial->setFlowControl(QSerialPort::NoFlowControl);
    serial->setReadBufferSize(kReadBufferSize);
    if (!serial->open(QIODevice::ReadWrite)) {
        const QString message = QString("Serial port %1 cannot be opened: %2").arg(SerialName(), serial->errorString());
        switch (serial->error()) {
            case QSerialPort::DeviceNotFoundError:
                Fail(PortFailure::NotAvailable, message);
            case QSerialPort::PermissionError:
                Fail(PortFailure::InUse, message);
            default:
                Fail(PortFailure::Other, message);
        }
    }
    if (::flock(static_cast<int>(serial->handle()), LOCK_EX | LOCK_NB) != 0) {
        serial->close();
        Fail(PortFailure::InUse, QString("Serial port %1 is in use.").arg(SerialName()));
    }
    serial_ = serial.release();
    serial_->setParent(this);
    connect(serial_, &QSerialPort::readyRead, this, &CommPort::ReadSerial);
    connect(serial_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::NoError || !serial_) return;
        // A read error is a hang-up (the read returns nothing while the line reports data): the line is gone.
        if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError) {
            DropLink(QString("Serial port %1 went away.").arg(SerialName()));
        } else {
            emit ErrorOccurred(QString("Serial port %1: %2").arg(SerialName(), serial_->errorString()));
        }
    });
}

// The line format is set on the terminal the way an open sets it (Qt's own setters refuse on a pty what
// its open accepts).
void CommPort::ApplyLineSettings() {
    const LineFormat format = CheckedLineFormat(SerialName(), baudRate_, parity_, dataBits_, stopBits_);
    const int fd = static_cast<int>(serial_->handle());
    termios line{};
    if (::tcgetattr(fd, &line) != 0) FailWithSystemError("Serial port " + SerialName() + " cannot be set");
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
        FailWithSystemError("Serial port " + SerialName() + " refuses the setting");
    }
    if (!serial_->setBaudRate(baudRate_)) {
        Fail(PortFailure::Other,
             QString("%1 refuses %2 baud: %3").arg(SerialName()).arg(baudRate_).arg(serial_->errorString()));
    }
}

void CommPort::OpenClient() {
    const quint16 port = ParseTcpPort(wsPort_, 1);
    const QString host = wsAddress_.trimmed();
    if (host.isEmpty()) Fail(PortFailure::Other, "no address to connect to");
    auto* socket = new QTcpSocket(this);
    AttachPeer(socket);
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        if (socket != peer_) return;
        peerConnected_ = true;
        emit WsConnect();
    });
    socket->connectToHost(host, port);
}

void CommPort::OpenServer() {
    const quint16 port = ParseTcpPort(wsPort_, 0);
    const QString address = wsAddress_.trimmed();
    QHostAddress bindAddress(QHostAddress::AnyIPv4);
    if (!address.isEmpty() && !bindAddress.setAddress(address)) {
        Fail(PortFailure::Other, QString("\"%1\" is not a local address to listen on").arg(address));
    }
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(bindAddress, port)) {
        const QString message = QString("cannot listen: %1").arg(server->errorString());
        Fail(server->serverError() == QAbstractSocket::AddressInUseError ? PortFailure::InUse : PortFailure::Other,
             message);
    }
    server_ = server.release();
    server_->setParent(this);
    connect(server_, &QTcpServer::newConnection, this, &CommPort::AcceptPendingClients);
}

// One client at a time: later ones are turned away while a client is connected.
void CommPort::AcceptPendingClients() {
    while (server_ && server_->hasPendingConnections()) {
        QTcpSocket* socket = server_->nextPendingConnection();
        if (peer_) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        AttachPeer(socket);
        peerConnected_ = true;
        emit WsConnect();
    }
}

void CommPort::AttachPeer(QTcpSocket* socket) {
    socket->setReadBufferSize(kReadBufferSize);
    peer_ = socket;
    peerConnected_ = false;
    connect(socket, &QTcpSocket::readyRead, this, &CommPort::ReadPeer);
    connect(socket, &QTcpSocket::disconnected, this, &CommPort::OnPeerDisconnected);
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
        if (socket != peer_ || error == QAbstractSocket::RemoteHostClosedError) return;
        if (!peerConnected_) {
            DropLink(socket->errorString());
        } else {
            emit ErrorOccurred(socket->errorString());
        }
    });
}

void CommPort::ReadSerial() {
    if (!serial_) return;
    const QByteArray bytes = serial_->readAll();
    if (!bytes.isEmpty()) emit DataReceived(bytes);
}

void CommPort::ReadPeer() {
    if (!peer_) return;
    const QByteArray bytes = peer_->readAll();
    if (!bytes.isEmpty()) emit DataReceived(bytes);
}

// The peer left: a server waits for the next client, a client's port closes.
void CommPort::OnPeerDisconnected() {
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (socket == nullptr || socket != peer_) return;
    const QByteArray rest = socket->readAll();
    if (!rest.isEmpty()) emit DataReceived(rest);
    if (socket != peer_) return;
    socket->disconnect(this);
    socket->deleteLater();
    peer_ = nullptr;
    const bool wasConnected = std::exchange(peerConnected_, false);
    if (wasConnected) emit WsDisconnect();
    if (!server_) emit Closed();
}

// The link failed for good: the port closes and says why.
void CommPort::DropLink(const QString& error) {
    Close();
    emit ErrorOccurred(error);
}

void CommPort::Close() {
    if (!IsOpen()) return;
    if (serial_) {
        serial_->disconnect(this);
        serial_->close();
        serial_->deleteLater();
        serial_ = nullptr;
    }
    const bool wasConnected = std::exchange(peerConnected_, false);
    if (peer_) {
        QTcpSocket* socket = peer_;
        peer_ = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    if (server_) {
        server_->disconnect(this);
        server_->close();
        server_->deleteLater();
        server_ = nullptr;
    }
    if (wasConnected) emit WsDisconnect();
    emit Closed();
}

void CommPort::Write(const QByteArray& bytes) {
    if (!IsOpen()) Fail(PortFailure::Other, "The port is not open.");
    if (serial_) {
        if (serial_->write(bytes) != bytes.size()) {
            Fail(PortFailure::Other,
                 QString("Writing to serial port %1 failed: %2").arg(SerialName(), serial_->errorString()));
        }
        return;
    }
    if (!peerConnected_ || !peer_) Fail(PortFailure::Other, "The port has no connection.");
    if (peer_->write(bytes) != bytes.size()) {
        Fail(PortFailure::Other, QString("Writing to the connection failed: %1").arg(peer_->errorString()));
    }
}

void CommPort::WriteText(const QString& text) {
    Write(StringToAnsi(text));
}

}  // namespace kestrelon::platform
