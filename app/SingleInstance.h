// One running program per program file name: an exclusive lock on a file in the user's runtime folder
// (freed by the kernel when the process ends, however it ends), and a local socket of the same key through
// which a second start asks the first to bring its window to the front. Where no lock can be made in the
// runtime folder (one the user may not write, as a su session keeps another user's), the lock and the
// socket live in the user's cache folder instead, and where that cannot be written either, in the
// application's data folder beside its databases.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace kestrelon {

// The key of a program file: "PREVINST:" and its base name, cut at the first "." and lower-cased after the
// first character (/usr/bin/Kestrelon.bin gives "PREVINST:Kestrelon").
QString InstanceKeyFor(const QString& programPath);

// The runtime folder the lock and the socket live in: $XDG_RUNTIME_DIR, else Qt's runtime location.
QString InstanceFolder();

// Folders the user owns that take the lock when the runtime folder cannot: "kestrelon" in the cache folder
// ($XDG_CACHE_HOME or ~/.cache), then in the cache folder of the user's own home.
QStringList FallbackInstanceFolders();

class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(const QString& key);
    ~SingleInstance() override;

    // Takes the lock; true when no other process holds it. Creates only the lock file (and its fallback
    // folder). A lock that cannot be made anywhere, not even in the data folder, is said on stderr and counts
    // as first.
    bool IsFirstInstance();

    // First instance: answers later starts by calling the handler.
    void Listen(std::function<void()> onActivate);

    // Second instance: asks the first to come to the front; nothing happens when it cannot be reached.
    void ActivateFirstInstance() const;

    // The folder of the lock and the socket: the runtime folder, or the fallback that took the lock (the last
    // one tried when none took it).
    QString Folder() const { return folder_; }
    QString LockPath() const;
    QString SocketPath() const;

private:
    QString key_;
    QString folder_;
    int lockFd_ = -1;
    QLocalServer server_;
    std::function<void()> onActivate_;
};

// The process lock "Kestrelon5.0", held while the message loop runs; whether another process holds it is
// not asked.
class ProcessLock {
public:
    // In the folder of the instance lock.
    ProcessLock(const QString& folder, const QString& name);
    ~ProcessLock() { Release(); }
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;
    void Release();

private:
    int fd_ = -1;
};

}  // namespace kestrelon
