#include "platform/core/AtomicSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/core/BoundedFile.h"

namespace kestrelon::platform {
namespace {

QString SystemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file's name, a "." and six random letters or digits, as RemoveLeftoverSaveFiles recognises them.
QByteArray TemporaryName(const QByteArray& target) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = target + '.';
    for (int i = 0; i < 6; ++i) name += kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters) - 1))];
    return name;
}

bool HoldsAlready(const QString& fileName, const QByteArray& content) {
    if (!QFileInfo(fileName).isFile() || QFileInfo(fileName).size() != content.size()) return false;
    QByteArray current;
    return ReadBoundedFile(fileName, content.size(), current) == FileRead::Read && current == content;
}

// Writes every byte or reports why not: a short write is retried, so only a real failure (a full disk, a
// file-size limit, an I/O error) ends it.
bool WriteAll(int fd, const QByteArray& content, int& error) {
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, static_cast<size_t>(content.size() - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        done += n;
    }
    return true;
}

}  // namespace

void RemoveLeftoverSaveFiles(const QString& fileName) {
    const QFileInfo target(fileName);
    const QDir folder = target.absoluteDir();
    const QRegularExpression leftover(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(target.fileName()) + "\\.[A-Za-z0-9]{6}"));
    for (const QFileInfo& entry :
         folder.entryInfoList({target.fileName() + ".??????"}, QDir::Files | QDir::Hidden | QDir::NoSymLinks))
        if (leftover.match(entry.fileName()).hasMatch()) QFile::remove(entry.absoluteFilePath());
}

// Every step is checked on the descriptor itself, so a write that the disk refuses (ENOSPC, EFBIG) is seen
// before anything is renamed, and the temporary file is removed on any failure.
bool SaveFileAtomically(const QString& fileName, const QByteArray& content, QString* errorText) {
    if (fileName.isEmpty()) return false;
    RemoveLeftoverSaveFiles(fileName);
    // A file that already holds the content is left as it is: no write and no sync for what is stored.
    if (HoldsAlready(fileName, content)) return true;

    const QByteArray target = QFile::encodeName(QFileInfo(fileName).absoluteFilePath());
    const auto fail = [errorText](const QString& why) {
        if (errorText != nullptr) *errorText = why;
        return false;
    };
    struct stat old {};
    const bool replacing = ::stat(target.constData(), &old) == 0 && S_ISREG(old.st_mode);
    if (replacing && ::access(target.constData(), W_OK) != 0) return fail(SystemError(errno));

    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = TemporaryName(target);
        // The mode the umask allows, as for any new file; a replaced file keeps its own below.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) return fail(SystemError(errno));
    }
    if (fd < 0) return fail(SystemError(EEXIST));

    int error = 0;
    bool written = WriteAll(fd, content, error);
    const auto step = [&](bool done) {
        if (written && !done) {
            written = false;
            error = errno;
        }
    };
    if (written && replacing) step(::fchmod(fd, old.st_mode & 07777) == 0);
    if (written) step(::fsync(fd) == 0);
    step(::close(fd) == 0);
    if (written) step(::rename(temporary.constData(), target.constData()) == 0);
    if (written) return true;
    ::unlink(temporary.constData());
    return fail(SystemError(error));
}

void FailWritesPastFileSizeLimit() {
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace kestrelon::platform
