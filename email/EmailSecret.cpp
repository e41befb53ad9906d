/*
 * Seals stored passwords with libsodium's secretbox under a per-user key file in the application
 * data folder. ProtectSecret creates the key on first use, while UnprotectSecret only reads it.
 * The stored form is the marker followed by base64 of the random nonce and then the sealed box.
 * Each copy of the key is wiped after use.
 */
#include "email/EmailSecret.h"

#include "email/EmailLogging.h"
#include "platform/core/Exception.h"
#include "services/FvDMFolderUtils.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <mutex>

namespace kestrelon {

namespace {

const QString kMarker = QStringLiteral("secretbox:");
using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

void InitSodium() {
    // sodium_init must succeed before any other libsodium call. call_once runs it once across
    // threads; a throw leaves the flag unset, so the next call tries again.
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) throw platform::Exception(QStringLiteral("The encryption library cannot start."));
    });
}

// Reads exactly one key from the file; a file of another size or of another user's, or no regular file (opened
// without blocking, so a FIFO cannot hold the send), is no key.
bool ReadKey(const QString& fileName, Key& key) {
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    // Only a regular file of exactly one key's size that is owned by the effective user counts, so
    // a truncated or padded file is refused before any byte is read.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
              info.st_size == static_cast<off_t>(key.size());
    // A key that others could read is narrowed to the user again.
    if (ok && (info.st_mode & 077) != 0) ::fchmod(fd, 0600);
    if (ok) ok = ::read(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    ::close(fd);
    // A failed read clears any partial key, so the caller never uses half a key.
    if (!ok) sodium_memzero(key.data(), key.size());
    return ok;
}

// Writes a new key under a temporary name with mode 0600 and links it into place, so a second process
// that makes one at the same moment never replaces the first: both then use the one that won.
void MakeKey(const QString& fileName) {
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    const QByteArray temporary =
        QFile::encodeName(fileName + "." + QUuid::createUuid().toString(QUuid::Id128) + ".tmp");
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    Key key;
    crypto_secretbox_keygen(key.data());
    // The fsync comes before the link, so the final name never points at key bytes that are not
    // yet on disk.
    const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    sodium_memzero(key.data(), key.size());
    ::close(fd);
    // link fails when the name already exists, so the first key stays. The temporary name is
    // removed either way, and LoadKey then rereads whichever key won.
    if (written) ::link(temporary.constData(), QFile::encodeName(fileName).constData());
    ::unlink(temporary.constData());
}

bool LoadKey(Key& key, bool create) {
    InitSodium();
    const QString fileName = EmailSecretKeyFileName();
    if (ReadKey(fileName, key)) return true;
    // An existing file that fails ReadKey is never overwritten, since a new key would leave every
    // secret sealed under the old one unreadable.
    if (!create || QFileInfo::exists(fileName)) return false;
    MakeKey(fileName);
    return ReadKey(fileName, key);
}

}  // namespace

QString EmailSecretKeyFileName() {
    return TDMFolderUtils::GetAppDataFolder() + QStringLiteral("/email-secret.key");
}

QString ProtectSecret(const QString& plain) {
    if (plain.isEmpty()) return {};
    Key key;
    if (!LoadKey(key, true)) {
        qCWarning(lcEmail) << "No key to protect the password with:" << EmailSecretKeyFileName();
        throw platform::Exception(QStringLiteral("The password cannot be protected: the key file %1 cannot be used.")
                                      .arg(EmailSecretKeyFileName()));
    }
    QByteArray message = plain.toUtf8();
    // The layout is the nonce, then secretbox's MAC, then the ciphertext. For a five-byte UTF-8
    // password that is 24 + 16 + 5 = 45 bytes before base64.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(message.data()),
                          message.size(), nonce, key.data());
    sodium_memzero(key.data(), key.size());
    sodium_memzero(message.data(), message.size());
    return kMarker + QString::fromLatin1(sealed.toBase64());
}

bool IsSealedSecret(const QString& stored) {
    return stored.startsWith(kMarker);
}

std::optional<QString> UnprotectSecret(const QString& stored) {
    if (!IsSealedSecret(stored)) return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(stored.mid(kMarker.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Data shorter than a nonce plus a MAC cannot hold even an empty message, so it is refused
    // before the key is loaded.
    if (!decoded ||
        decoded.decoded.size() < static_cast<qsizetype>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    Key key;
    // Passing false means reading a secret never creates a key; without one the secret is
    // unreadable.
    if (!LoadKey(key, false)) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(decoded.decoded.constData());
    const qsizetype cipherSize = decoded.decoded.size() - crypto_secretbox_NONCEBYTES;
    QByteArray plain(cipherSize - crypto_secretbox_MACBYTES, '\0');
    const int opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                                  nonce + crypto_secretbox_NONCEBYTES, cipherSize, nonce, key.data());
    sodium_memzero(key.data(), key.size());
    // A nonzero result means the MAC did not match, because the key was different or the text was
    // altered.
    if (opened != 0) return std::nullopt;
    QString text = QString::fromUtf8(plain);
    sodium_memzero(plain.data(), plain.size());
    return text;
}

}  // namespace kestrelon
