/*
 * Reads a file into memory only when the opened descriptor is a regular file within a byte limit,
 * and reports each refusal once per process. ReadBoundedFile opens without blocking, checks the
 * descriptor with fstat, then reads into a buffer one byte larger than the expected size. Every
 * failing path goes through WarnOnce, which asks FirstReport whether that exact text was already
 * logged.
 */
#include "platform/core/BoundedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kestrelon::platform {
namespace {

QString SystemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("a folder");
    if (S_ISFIFO(mode)) return QStringLiteral("a FIFO");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    return QStringLiteral("a special file");
}

// The message holds the reason as well as the name, so the same file refused for a new reason
// warns again.
void WarnOnce(const QString& fileName, const QString& reason) {
    const QString message =
        QStringLiteral("File \"%1\" is not read: %2").arg(QDir::toNativeSeparators(fileName), reason);
    if (FirstReport(message)) qWarning().noquote() << message;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

// The set only grows; the mutex lets readers on several threads share it.
bool FirstReport(const QString& message) {
    static QMutex mutex;
    static QSet<QString> reported;
    const QMutexLocker lock(&mutex);
    if (reported.contains(message)) return false;
    reported.insert(message);
    return true;
}

FileRead ReadBoundedFile(const QString& fileName, qint64 maxBytes, QByteArray& content, QString* reason) {
    content.clear();
    const auto fail = [&](FileRead result, const QString& why) {
        WarnOnce(fileName, why);
        if (reason != nullptr) *reason = why;
        content.clear();
        return result;
    };
    const auto skip = [&](const QString& why) { return fail(FileRead::Skipped, why); };
    const auto unreadable = [&](int error) { return fail(FileRead::Unreadable, SystemError(error)); };
    if (fileName.isEmpty()) return FileRead::Missing;
    // O_NOCTTY keeps a terminal opened here from becoming the controlling terminal. The Descriptor
    // closes the descriptor on every return below.
    const Descriptor fd(::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0) {
        const int error = errno;
        // ENOTDIR covers a path that runs through something that is not a folder; a dangling link
        // also gives ENOENT.
        if (error == ENOENT || error == ENOTDIR) return FileRead::Missing;
        return unreadable(error);
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) return unreadable(errno);
    if (!S_ISREG(info.st_mode)) return skip(QStringLiteral("it is %1, not a regular file").arg(KindOf(info.st_mode)));
    const auto tooLarge = [&](qint64 size) {
        return skip(QStringLiteral("%1 bytes, above the limit of %2").arg(size).arg(maxBytes));
    };
    if (info.st_size > maxBytes) return tooLarge(info.st_size);

    // One byte past the limit tells a file that grew since fstat from one that fits.
    content.resize(static_cast<qsizetype>(std::min<qint64>(info.st_size, maxBytes) + 1));
    // For a 100-byte file under a 256 KiB limit the buffer is 101 bytes: the read returns 100,
    // then 0, and the buffer shrinks to 100. If the file grew, a full buffer doubles up to
    // maxBytes + 1, and filling that is reported as too large.
    qint64 done = 0;
    for (;;) {
        if (done == content.size()) {
            if (done > maxBytes) return tooLarge(done);
            content.resize(static_cast<qsizetype>(std::min<qint64>(done * 2, maxBytes + 1)));
        }
        const ssize_t n = ::read(fd.Get(), content.data() + done, static_cast<size_t>(content.size() - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return unreadable(errno);
        }
        if (n == 0) break;
        done += n;
    }
    content.resize(static_cast<qsizetype>(done));
    return FileRead::Read;
}

}  // namespace kestrelon::platform
