// Builds the text of an outgoing message: headers, a UTF-8 quoted-printable text part, and base64 file
// parts named without their folder, as multipart/mixed when there are files.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kestrelon {

struct MimeAttachment {
    QString FileName;  // without its folder
    QString ContentType;
    QByteArray Data;
};

// The body of a message: parts read and encoded before the headers are known.
struct MimeBody {
    bool HasText = false;
    QStringList PlainText;
    std::vector<MimeAttachment> Attachments;
};

// Reads every attachment (MIME type from the system's database by the file's name) and keeps the text lines.
// Throws platform::Exception when a file cannot be read.
MimeBody BuildMimeBody(const QStringList& plainText, const QStringList& attachmentPaths);

struct MimeHeaders {
    QString From;
    QStringList ReplyTo;
    QStringList To;
    QStringList Cc;
    QString Subject;
    QDateTime Date = QDateTime::currentDateTime();
};

// The whole message with CRLF line ends. Blind-copy addresses are never part of it. Line breaks and other
// control characters in header values become blanks, so no text can add a header of its own.
QByteArray BuildMimeMessage(const MimeHeaders& headers, const MimeBody& body);

// Quoted-printable of UTF-8 text, lines of at most 76 characters.
QByteArray EncodeQuotedPrintable(const QByteArray& text);

// Whether an address may go into a header or an SMTP command: no control characters and no angle brackets.
bool IsUsableAddress(const QString& address);

}  // namespace kestrelon
