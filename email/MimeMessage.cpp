/*
 * Turns headers and a prepared MimeBody into a MimeStream. Header values are cleaned of control
 * characters, then folded or written as RFC 2047 encoded words, and the text goes as
 * quoted-printable. BuildMimeBody opens and checks every file first; BuildMimeMessage then records
 * only their handles and sizes, so the stream's Size() is known before any file byte is read. Read
 * hands the bytes out, and FillPending turns file segments into base64 lines one chunk at a time.
 */
#include "email/MimeMessage.h"

#include "platform/core/Exception.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrelon {

namespace {

// Each code unit below 0x20, and 0x7f, becomes a blank one for one, so a CR or LF in a value
// cannot break the header line and lengths stay the same.
QString CleanHeaderText(QString text) {
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = ' ';
    return text;
}

// Header lines are kept to this width where they can be broken; none comes near the 998 limit.
constexpr qsizetype kFoldWidth = 78;
// 42 bytes make an encoded word of 68 characters, which fits a first line after "Subject: ".
constexpr qsizetype kEncodedWordBytes = 42;
// 57 bytes make one base64 line of 76 characters; files are read in whole lines, this many at a time.
constexpr qint64 kBase64LineBytes = 57;
// A multiple of 57 bytes, so every chunk but a file's last encodes to whole 76-character lines and
// chunks join with no short line between them; this keeps Base64Size exact.
constexpr qint64 kFileChunk = kBase64LineBytes * 4096;

// RFC 2047 encoded words, one per folded line, each cut at a UTF-8 character start so it decodes alone.
QByteArray EncodedWords(const QString& text) {
    QByteArray encoded;
    const QByteArray utf8 = text.toUtf8();
    qsizetype start = 0;
    while (start < utf8.size()) {
        // If the byte at start+42 is a continuation byte (10xxxxxx), end steps back to that
        // character's lead byte, so the word holds fewer bytes rather than half a character.
        qsizetype end = std::min<qsizetype>(start + kEncodedWordBytes, utf8.size());
        while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
        if (!encoded.isEmpty()) encoded += "\r\n ";
        encoded += "=?UTF-8?B?" + utf8.mid(start, end - start).toBase64() + "?=";
        start = end;
    }
    return encoded;
}

// Pieces of ASCII text that may each begin a folded line: leading blanks, then a word.
QList<QByteArray> FoldUnits(const QByteArray& text) {
    QList<QByteArray> units;
    qsizetype at = 0;
    while (at < text.size()) {
        // Example: "a  bc d" gives "a", "  bc" and " d"; a unit's leading blanks are the only
        // place a line may be broken.
        qsizetype end = at;
        while (end < text.size() && text[end] == ' ') ++end;
        while (end < text.size() && text[end] != ' ') ++end;
        units << text.mid(at, end - at);
        at = end;
    }
    return units;
}

// An unstructured header (RFC 5322 2.2.3) folded before blanks; text that is not ASCII, or holds a word
// too long for a line, goes as encoded words instead.
QByteArray UnstructuredHeader(const char* name, const QString& value) {
    const QString clean = CleanHeaderText(value);
    const QByteArray prefix = QByteArray(name) + ": ";
    if (IsAsciiText(clean)) {
        const QList<QByteArray> units = FoldUnits(clean.toLatin1());
        // The first unit can never move to a new line, so it must fit after the prefix; every
        // other unit must be shorter than a full line.
        bool foldable = units.isEmpty() || prefix.size() + units.front().size() <= kFoldWidth;
        for (const QByteArray& unit : units) foldable = foldable && unit.size() < kFoldWidth;
        if (foldable) {
            QByteArray line = prefix;
            qsizetype column = prefix.size();
            for (qsizetype i = 0; i < units.size(); ++i) {
                const QByteArray& unit = units[i];
                // A line of blanks alone would unfold to nothing, so trailing blanks never start a line.
                if (i > 0 && column + unit.size() > kFoldWidth && !unit.trimmed().isEmpty()) {
                    // The unit's own leading blanks then begin the continuation line, which marks
                    // it as folded.
                    line += "\r\n";
                    column = 0;
                }
                line += unit;
                column += unit.size();
            }
            return line + "\r\n";
        }
    }
    return prefix + EncodedWords(clean) + "\r\n";
}

QByteArray AddressHeader(const char* name, const QStringList& addresses) {
    QByteArray line = QByteArray(name) + ": ";
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        // Each address after the first goes on its own continuation line, written as raw UTF-8.
        if (i > 0) line += ",\r\n ";
        line += CleanHeaderText(addresses[i]).toUtf8();
    }
    return line + "\r\n";
}

QByteArray QuotedParameter(const QString& value) {
    QString escaped = CleanHeaderText(value);
    // Backslashes are doubled before quotes are escaped, so the backslashes added for quotes are
    // not doubled again.
    escaped.replace('\\', QStringLiteral("\\\\"));
    escaped.replace('"', QStringLiteral("\\\""));
    if (IsAsciiText(escaped)) return '"' + escaped.toLatin1() + '"';
    // A non-ASCII name goes as encoded words inside the quotes, built from the unescaped value.
    return '"' + EncodedWords(CleanHeaderText(value)) + '"';
}

// The length of a file's base64 lines, each of 76 characters (the last shorter) and a CRLF.
qint64 Base64Size(qint64 size) {
    // Example: 100 bytes are one full 57-byte line (76 characters and CRLF, 78) plus 43 bytes,
    // which pad to 15 groups of 4 characters, 60, plus CRLF: 140 in all. 0 bytes give 0.
    const qint64 rest = size % kBase64LineBytes;
    return size / kBase64LineBytes * 78 + (rest > 0 ? (rest + 2) / 3 * 4 + 2 : 0);
}

QByteArray TextPart(const MimeBody& body) {
    QByteArray part = "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
    part += EncodeQuotedPrintable(body.PlainText.join('\n').toUtf8());
    // This makes every line of the part, its last included, end with CRLF.
    if (!part.endsWith("\r\n")) part += "\r\n";
    return part;
}

}  // namespace

bool IsAsciiText(const QString& text) {
    // Only an upper bound is checked: control characters count as ASCII here, while 0x7f and
    // anything above it do not.
    for (QChar c : text)
        if (c.unicode() > 0x7e) return false;
    return true;
}

bool IsUsableAddress(const QString& address) {
    for (QChar c : address)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == '<' || c == '>') return false;
    return !address.isEmpty();
}

QByteArray EncodeQuotedPrintable(const QByteArray& text) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    int lineLength = 0;
    const auto softBreak = [&] {
        out += "=\r\n";
        lineLength = 0;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // LF alone or CRLF is a hard break and always comes out as CRLF. A CR not followed by LF
        // is not literal and is encoded as =0D.
        if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            if (c == '\r') ++i;
            // A blank before a line end would be dropped on the way; encode it.
            if (!out.isEmpty() && (out.endsWith(' ') || out.endsWith('\t')) && lineLength > 0) {
                const char last = out.back();
                out.chop(1);
                out += '=';
                out += hex[static_cast<unsigned char>(last) >> 4];
                out += hex[static_cast<unsigned char>(last) & 0x0f];
            }
            out += "\r\n";
            lineLength = 0;
            continue;
        }
        const bool literal = (c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t';
        const int width = literal ? 1 : 3;
        // 75 leaves room for the "=" of a soft break, so that break stays within 76 characters.
        if (lineLength + width > 75) softBreak();
        if (literal) {
            out += static_cast<char>(c);
        } else {
            out += '=';
            out += hex[c >> 4];
            out += hex[c & 0x0f];
        }
        lineLength += width;
    }
    // A blank at the very end would be trailing, so a soft break follows it and keeps it.
    if (out.endsWith(' ') || out.endsWith('\t')) out += "=\r\n";
    return out;
}

QString NotRegularFileText(const QString& path) {
    return QStringLiteral("\"%1\" is not a regular file; only regular files can be attached.").arg(path);
}

MimeBody BuildMimeBody(const QStringList& plainText, const QStringList& attachmentPaths) {
    MimeBody body;
    body.HasText = !plainText.isEmpty();
    body.PlainText = plainText;
    const QMimeDatabase mimeTypes;
    for (const QString& path : attachmentPaths) {
        // Opened without waiting, so a pipe cannot hold the send, then refused unless it is a regular file.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // The first file that fails ends the build; files already opened are closed when body and
        // their shared pointers are destroyed during unwinding.
        if (fd < 0)
            throw platform::Exception(
                QStringLiteral("Cannot open file \"%1\". %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            throw platform::Exception(NotRegularFileText(path));
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        auto file = std::make_shared<QFile>();
        // With AutoCloseHandle the QFile closes fd when it is destroyed. If it cannot take the
        // descriptor, the descriptor is closed here instead.
        if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            throw platform::Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file->errorString()));
        }
        MimeAttachment attachment;
        attachment.FileName = QFileInfo(path).fileName();
        attachment.ContentType = mimeTypes.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
        attachment.File = std::move(file);
        // The message's length is counted from this size; FillPending throws if the file later
        // gives fewer bytes.
        attachment.Size = info.st_size;
        body.Attachments.push_back(std::move(attachment));
    }
    return body;
}

void MimeStream::AddText(const QByteArray& text) {
    // Consecutive texts merge into one segment, so two text segments never stand side by side.
    if (!segments_.empty() && !segments_.back().File) {
        segments_.back().Text += text;
    } else {
        segments_.push_back({text, nullptr, 0});
    }
    size_ += text.size();
}

void MimeStream::AddFile(const std::shared_ptr<QFile>& file, qint64 size) {
    segments_.push_back({{}, file, size});
    // A file counts for its base64 length, not its raw size, so Size() matches what Read gives.
    size_ += Base64Size(size);
}

// Takes the next piece of the current segment into pending_; false at the end.
bool MimeStream::FillPending() {
    pending_.clear();
    pendingAt_ = 0;
    while (segment_ < segments_.size()) {
        const Segment& segment = segments_[segment_];
        if (!segment.File) {
            pending_ = segment.Text;
            ++segment_;
            if (!pending_.isEmpty()) return true;
            continue;
        }
        // A file that has given its Size bytes is left even if it has grown since; bytes beyond
        // are never read.
        if (fileRead_ >= segment.FileSize) {
            ++segment_;
            fileRead_ = 0;
            continue;
        }
        const qint64 want = std::min(kFileChunk, segment.FileSize - fileRead_);
        QByteArray raw(want, Qt::Uninitialized);
        qint64 got = 0;
        // QFile may return fewer bytes than asked, so reading repeats until the chunk is full or a
        // read gives nothing.
        while (got < want) {
            const qint64 n = segment.File->read(raw.data() + got, want - got);
            if (n <= 0) break;
            got += n;
        }
        if (got < want)
            throw platform::Exception(QStringLiteral("An attachment could not be read to its end: %1")
                                          .arg(segment.File->error() != QFileDevice::NoError
                                                   ? segment.File->errorString()
                                                   : QStringLiteral("it became shorter while it was sent")));
        fileRead_ += got;
        const QByteArray base64 = raw.toBase64();
        pending_.reserve(base64.size() + base64.size() / 76 * 2 + 2);
        for (qsizetype i = 0; i < base64.size(); i += 76) {
            pending_ += QByteArrayView(base64).sliced(i, std::min<qsizetype>(76, base64.size() - i));
            pending_ += "\r\n";
        }
        return true;
    }
    return false;
}

qint64 MimeStream::Read(char* buffer, qint64 room) {
    qint64 given = 0;
    while (given < room) {
        // A new piece is fetched only once the current one is used up; FillPending's false ends
        // the copy with fewer bytes than room.
        if (pendingAt_ >= pending_.size() && !FillPending()) break;
        const qint64 n = std::min<qint64>(room - given, pending_.size() - pendingAt_);
        std::memcpy(buffer + given, pending_.constData() + pendingAt_, static_cast<size_t>(n));
        pendingAt_ += n;
        given += n;
    }
    return given;
}

void MimeStream::Rewind() {
    segment_ = 0;
    fileRead_ = 0;
    pending_.clear();
    pendingAt_ = 0;
    // Each send attempt therefore reads and encodes the files again from offset 0.
    for (const Segment& segment : segments_)
        if (segment.File) segment.File->seek(0);
}

MimeStream BuildMimeMessage(const MimeHeaders& headers, const MimeBody& body) {
    MimeStream message;
    QByteArray head;
    head += "Date: " + headers.Date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    head += AddressHeader("From", {headers.From});
    if (!headers.ReplyTo.isEmpty()) head += AddressHeader("Reply-To", headers.ReplyTo);
    if (!headers.To.isEmpty()) head += AddressHeader("To", headers.To);
    if (!headers.Cc.isEmpty()) head += AddressHeader("Cc", headers.Cc);
    head += UnstructuredHeader("Subject", headers.Subject);
    head += "MIME-Version: 1.0\r\n";

    if (body.Attachments.empty()) {
        // Without attachments the message is a single text segment; with no text, an empty line
        // still ends the header block.
        message.AddText(head + (body.HasText ? TextPart(body) : QByteArray("\r\n")));
        return message;
    }

    // "=_" cannot occur in quoted-printable output or in base64 lines, so the boundary cannot be
    // mistaken inside an encoded part.
    const QByteArray boundary = "=_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    head += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    head += "This is a multi-part message in MIME format.\r\n";
    if (body.HasText) head += "\r\n--" + boundary + "\r\n" + TextPart(body);
    message.AddText(head);
    // Each attachment adds its part headers as text, merged into the text segment before it, and
    // then a file segment.
    for (const MimeAttachment& attachment : body.Attachments) {
        QByteArray part = "\r\n--" + boundary + "\r\n";
        part += "Content-Type: " + attachment.ContentType.toLatin1() +
                "; name=" + QuotedParameter(attachment.FileName) + "\r\n";
        part += "Content-Transfer-Encoding: base64\r\n";
        part += "Content-Disposition: attachment; filename=" + QuotedParameter(attachment.FileName) + "\r\n\r\n";
        message.AddText(part);
        message.AddFile(attachment.File, attachment.Size);
    }
    message.AddText("\r\n--" + boundary + "--\r\n");
    return message;
}

}  // namespace kestrelon
