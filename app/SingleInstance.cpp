#include "app/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

namespace kestrelon {
namespace {

const QByteArray kActivate = "activate\n";

int LockFile(const QString& path, int operation) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, operation) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

QString InstanceKeyFor(const QString& programPath) {
    QString base = QFileInfo(programPath).fileName();
    const qsizetype dot = base.indexOf(QLatin1Char('.'));
    if (dot >= 0) base.truncate(dot);
    if (base.size() > 1) base = base.left(1) + base.mid(1).toLower();
    return QStringLiteral("PREVINST:") + base;
}

QString InstanceFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return runtime;
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

SingleInstance::SingleInstance(const QString& key) : key_(key) {}

SingleInstance::~SingleInstance() {
    server_.close();
    if (lockFd_ >= 0) ::close(lockFd_);
}

QString SingleInstance::LockPath() const {
    return QDir(InstanceFolder()).filePath(key_ + QStringLiteral(".lock"));
}

QString SingleInstance::SocketPath() const {
    return QDir(InstanceFolder()).filePath(key_ + QStringLiteral(".socket"));
}

bool SingleInstance::IsFirstInstance() {
    if (lockFd_ >= 0) return true;
    lockFd_ = LockFile(LockPath(), LOCK_EX | LOCK_NB);
    return lockFd_ >= 0;
}

void SingleInstance::Listen(std::function<void()> onActivate) {
    onActivate_ = std::move(onActivate);
    // The lock is ours, so a socket file left by a killed first instance is stale.
    QLocalServer::removeServer(SocketPath());
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_.nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                // Only the one request is understood; anything else is dropped with the connection.
                const QByteArray request = peer->read(kActivate.size());
                peer->disconnectFromServer();
                if (request == kActivate && onActivate_) onActivate_();
            });
        }
    });
    server_.listen(SocketPath());
}

void SingleInstance::ActivateFirstInstance() const {
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (!socket.waitForConnected(2000)) return;
    socket.write(kActivate);
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
}

ProcessLock::ProcessLock(const QString& name) {
    fd_ = LockFile(QDir(InstanceFolder()).filePath(name + QStringLiteral(".lock")), LOCK_EX | LOCK_NB);
}

void ProcessLock::Release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace kestrelon
