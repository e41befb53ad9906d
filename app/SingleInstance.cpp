/*
 * Keeps one running copy per key with a flock lock file and lets a later start wake the first one
 * over a local socket. IsFirstInstance tries the lock in the runtime folder, then in each fallback
 * cache folder, then in the data folder, and moves folder_ with each try, so LockPath and
 * SocketPath always name the folder that was tried last. Listen deletes any socket file there, so
 * it belongs after IsFirstInstance returns true; a second start calls ActivateFirstInstance
 * instead. ProcessLock takes a further lock file in that folder without blocking and ignores
 * whether it got it.
 */
#include "app/SingleInstance.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

#include "services/FvDMFolderUtils.h"

namespace kestrelon {
namespace {

// One request, ended by a newline; its 9 bytes also bound how much Listen reads from a peer.
const QByteArray kActivate = "activate\n";

// A lock taken (fd), held by another process (busy), or not to be made there (error).
struct LockAttempt {
    // An open descriptor that holds the lock, or -1 when there is none; closing it releases the
    // lock.
    int fd = -1;
    // True only when flock failed with EWOULDBLOCK, that is, another open file already holds the
    // lock.
    bool busy = false;
    // The errno of the failed open or flock, kept for the warning text; 0 on success.
    int error = 0;
};

// Opens or creates the file owner-only (0600) and tries flock with the given operation; with
// LOCK_NB a held lock fails at once instead of waiting. On any failure the descriptor is closed,
// so a caller gets either a held lock or no descriptor at all.
LockAttempt LockFile(const QString& path, int operation) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return {-1, false, errno};
    if (::flock(fd, operation) != 0) {
        const int error = errno;
        ::close(fd);
        return {-1, error == EWOULDBLOCK, error};
    }
    return {fd, false, 0};
}

QString Reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

// Example: "/opt/x/KESTRELON.bin.old" is cut at its first dot to "KESTRELON" and gives
// "PREVINST:Kestrelon"; a one-letter name keeps its case, and an empty path gives just
// "PREVINST:".
QString InstanceKeyFor(const QString& programPath) {
    QString base = QFileInfo(programPath).fileName();
    const qsizetype dot = base.indexOf(QLatin1Char('.'));
    if (dot >= 0) base.truncate(dot);
    if (base.size() > 1) base = base.left(1) + base.mid(1).toLower();
    return QStringLiteral("PREVINST:") + base;
}

QString InstanceFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A variable that names a missing folder, or no folder at all, falls through to Qt's choice.
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return runtime;
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QStringList FallbackInstanceFolders() {
    QStringList caches{QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)};
    // The home comes from the password database and not from the environment, so it is the real
    // user's even when $HOME names another.
    if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr)
        caches << QDir(QFile::decodeName(user->pw_dir)).filePath(QStringLiteral(".cache"));
    QStringList folders;
    for (const QString& cache : caches) {
        if (cache.isEmpty()) continue;
        const QString folder = QDir(cache).filePath(QStringLiteral("kestrelon"));
        // When both caches give the same path, only one entry is kept, so the same folder is not
        // tried twice.
        if (!folders.contains(folder)) folders << folder;
    }
    return folders;
}

SingleInstance::SingleInstance(const QString& key) : key_(key), folder_(InstanceFolder()) {}

SingleInstance::~SingleInstance() {
    server_.close();
    // Closing the descriptor drops the flock lock, so a later start can become the first instance.
    if (lockFd_ >= 0) ::close(lockFd_);
}

QString SingleInstance::LockPath() const {
    return QDir(folder_).filePath(key_ + QStringLiteral(".lock"));
}

QString SingleInstance::SocketPath() const {
    return QDir(folder_).filePath(key_ + QStringLiteral(".socket"));
}

bool SingleInstance::IsFirstInstance() {
    // A second call after success keeps the held lock and reports first again.
    if (lockFd_ >= 0) return true;
    LockAttempt attempt = LockFile(LockPath(), LOCK_EX | LOCK_NB);
    // A lock that cannot be made is no other instance: every start takes the same fallback, so one still runs.
    const auto moveTo = [&](const QString& fallback) {
        qWarning("Kestrelon: no instance lock can be made in \"%s\" (%s); using \"%s\"", qPrintable(folder_),
                 qPrintable(Reason(attempt.error)), qPrintable(fallback));
        folder_ = fallback;
    };
    for (const QString& fallback : FallbackInstanceFolders()) {
        // A fallback is tried only while nothing has answered; a held lock or a busy one ends the
        // search, because busy means another instance was found in that folder.
        if (attempt.fd >= 0 || attempt.busy) break;
        moveTo(fallback);
        // The fallback folder is made owner-only before its lock file is created in it.
        if (QDir().mkpath(folder_))
            QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        attempt = LockFile(LockPath(), LOCK_EX | LOCK_NB);
    }
    // Last the data folder, which the program must write anyway: its databases live there.
    if (attempt.fd < 0 && !attempt.busy) {
        moveTo(TDMFolderUtils::GetAppDocumentsFolder());
        attempt = LockFile(LockPath(), LOCK_EX | LOCK_NB);
    }
    // Busy in whichever folder was reached means another instance holds the lock there;
    // ActivateFirstInstance then looks for the socket in that same folder.
    if (attempt.busy) return false;
    if (attempt.fd < 0) {
        qWarning("Kestrelon: no instance lock can be made in \"%s\" (%s); starting without one", qPrintable(folder_),
                 qPrintable(Reason(attempt.error)));
        // lockFd_ stays -1, so a later call tries every folder again.
        return true;
    }
    lockFd_ = attempt.fd;
    return true;
}

void SingleInstance::Listen(std::function<void()> onActivate) {
    onActivate_ = std::move(onActivate);
    // The lock is ours, so a socket file left by a killed first instance is stale.
    QLocalServer::removeServer(SocketPath());
    // Only processes of the same user may connect to the socket.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        // Drains every pending connection; each peer deletes itself once it has disconnected.
        while (QLocalSocket* peer = server_.nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                // Only the one request is understood; anything else is dropped with the connection.
                const QByteArray request = peer->read(kActivate.size());
                // Disconnecting after the first read means each peer gets exactly one request,
                // whatever it sent.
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
    // If no server answers within 2 s, for example because the first instance has not reached
    // Listen yet, the request is dropped silently.
    if (!socket.waitForConnected(2000)) return;
    socket.write(kActivate);
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
    // Waits up to 1 s more only while the disconnect is still pending, so the socket closes before
    // it goes out of scope.
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
}

ProcessLock::ProcessLock(const QString& folder, const QString& name) {
    // Only the descriptor is kept; a lock held elsewhere, or a file that cannot be opened, leaves
    // fd_ at -1 without any notice.
    fd_ = LockFile(QDir(folder).filePath(name + QStringLiteral(".lock")), LOCK_EX | LOCK_NB).fd;
}

void ProcessLock::Release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    // Reset to -1, so the destructor's call after an explicit Release does nothing.
    fd_ = -1;
}

}  // namespace kestrelon
