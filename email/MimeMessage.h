// Builds the text of an outgoing message: headers, a UTF-8 quoted-printable text part, and base64 file
// parts named without their folder, as multipart/mixed when there are files. The files are not read into
// memory: the message is a stream that encodes each file as the relay takes it.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace kestrelon {

struct MimeAttachment {
    QString FileName;  // without its folder
    QString ContentType;
    std::shared_ptr<QFile> File;  // open for reading
    qint64 Size = 0;              // at the time it was opened
};

// The body of a message: the text and the opened files, prepared before the headers are known.
struct MimeBody {
    bool HasText = false;
    QStringList PlainText;
    std::vector<MimeAttachment> Attachments;
};

// The refusal of an attachment that is not a regular file.
QString NotRegularFileText(const QString& path);

// Opens every attachment (MIME type from the system's database by the file's name) and keeps the text
// lines. Throws platform::Exception when a file cannot be opened or is not a regular file (a pipe or a
// device would block the send, or never end).
MimeBody BuildMimeBody(const QStringList& plainText, const QStringList& attachmentPaths);

struct MimeHeaders {
    QString From;
    QStringList ReplyTo;
    QStringList To;
    QStringList Cc;
    QString Subject;
    QDateTime Date = QDateTime::currentDateTime();
};

// The message as a sequence of bytes produced on demand: texts held in memory and files encoded in base64
// while they are read, a piece at a time, so a large attachment is never held whole.
class MimeStream {
public:
    // The exact number of bytes Read gives in all.
    qint64 Size() const { return size_; }
    // Copies up to room bytes into buffer and returns how many; 0 at the end. Throws platform::Exception
    // when a file can no longer be read or no longer has the size it had when it was opened.
    qint64 Read(char* buffer, qint64 room);
    // Starts again from the first byte, reading the files again from their start.
    void Rewind();

private:
    friend MimeStream BuildMimeMessage(const MimeHeaders& headers, const MimeBody& body);

    struct Segment {
        QByteArray Text;
        std::shared_ptr<QFile> File;  // when set, the file's Size bytes in base64 lines
        qint64 FileSize = 0;
    };
    void AddText(const QByteArray& text);
    void AddFile(const std::shared_ptr<QFile>& file, qint64 size);
    bool FillPending();

    std::vector<Segment> segments_;
    qint64 size_ = 0;
    size_t segment_ = 0;
    qint64 fileRead_ = 0;  // bytes of the current segment's file taken so far
    QByteArray pending_;   // produced and not yet handed out
    qsizetype pendingAt_ = 0;
};

// The whole message with CRLF line ends. Blind-copy addresses are never part of it. Line breaks and other
// control characters in header values become blanks, so no text can add a header of its own; long header
// lines are folded, and a subject that cannot be folded at its blanks becomes encoded words.
MimeStream BuildMimeMessage(const MimeHeaders& headers, const MimeBody& body);

// Quoted-printable of UTF-8 text, lines of at most 76 characters.
QByteArray EncodeQuotedPrintable(const QByteArray& text);

// Whether an address may go into a header or an SMTP command: no control characters and no angle brackets.
bool IsUsableAddress(const QString& address);

// Whether the text is plain ASCII; an address that is not needs a relay that offers SMTPUTF8.
bool IsAsciiText(const QString& text);

}  // namespace kestrelon
