#include "email/MimeMessage.h"

#include "platform/core/Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUuid>

namespace kestrelon {

namespace {

QString CleanHeaderText(QString text) {
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = ' ';
    return text;
}

bool IsAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() > 0x7e) return false;
    return true;
}

// RFC 2047 encoded words for text that is not plain ASCII.
QByteArray EncodeHeaderText(const QString& text) {
    const QString clean = CleanHeaderText(text);
    if (IsAscii(clean)) return clean.toLatin1();
    QByteArray encoded;
    const QByteArray utf8 = clean.toUtf8();
    // Chunks cut at UTF-8 character starts keep each encoded word short and decodable on its own.
    qsizetype start = 0;
    while (start < utf8.size()) {
        qsizetype end = std::min<qsizetype>(start + 45, utf8.size());
        while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
        if (!encoded.isEmpty()) encoded += "\r\n ";
        encoded += "=?UTF-8?B?" + utf8.mid(start, end - start).toBase64() + "?=";
        start = end;
    }
    return encoded;
}

QByteArray AddressHeader(const char* name, const QStringList& addresses) {
    QByteArray line = QByteArray(name) + ": ";
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        if (i > 0) line += ",\r\n ";
        line += CleanHeaderText(addresses[i]).toUtf8();
    }
    return line + "\r\n";
}

QByteArray QuotedParameter(const QString& value) {
    QString escaped = CleanHeaderText(value);
    escaped.replace('\\', QStringLiteral("\\\\"));
    escaped.replace('"', QStringLiteral("\\\""));
    if (IsAscii(escaped)) return '"' + escaped.toLatin1() + '"';
    return '"' + EncodeHeaderText(value) + '"';
}

QByteArray WrapBase64(const QByteArray& data) {
    const QByteArray base64 = data.toBase64();
    QByteArray wrapped;
    wrapped.reserve(base64.size() + base64.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < base64.size(); i += 76) wrapped += base64.mid(i, 76) + "\r\n";
    return wrapped;
}

QByteArray TextPart(const MimeBody& body) {
    QByteArray part = "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
    part += EncodeQuotedPrintable(body.PlainText.join('\n').toUtf8());
    if (!part.endsWith("\r\n")) part += "\r\n";
    return part;
}

}  // namespace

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
    if (out.endsWith(' ') || out.endsWith('\t')) out += "=\r\n";
    return out;
}

MimeBody BuildMimeBody(const QStringList& plainText, const QStringList& attachmentPaths) {
    MimeBody body;
    body.HasText = !plainText.isEmpty();
    body.PlainText = plainText;
    const QMimeDatabase mimeTypes;
    for (const QString& path : attachmentPaths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw platform::Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
        MimeAttachment attachment;
        attachment.FileName = QFileInfo(path).fileName();
        attachment.ContentType = mimeTypes.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
        attachment.Data = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw platform::Exception(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
        body.Attachments.push_back(std::move(attachment));
    }
    return body;
}

QByteArray BuildMimeMessage(const MimeHeaders& headers, const MimeBody& body) {
    QByteArray message;
    message += "Date: " + headers.Date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    message += AddressHeader("From", {headers.From});
    if (!headers.ReplyTo.isEmpty()) message += AddressHeader("Reply-To", headers.ReplyTo);
    if (!headers.To.isEmpty()) message += AddressHeader("To", headers.To);
    if (!headers.Cc.isEmpty()) message += AddressHeader("Cc", headers.Cc);
    message += "Subject: " + EncodeHeaderText(headers.Subject) + "\r\n";
    message += "MIME-Version: 1.0\r\n";

    if (body.Attachments.empty()) {
        if (!body.HasText) return message + "\r\n";
        return message + TextPart(body);
    }

    const QByteArray boundary = "=_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    message += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    message += "This is a multi-part message in MIME format.\r\n";
    if (body.HasText) message += "\r\n--" + boundary + "\r\n" + TextPart(body);
    for (const MimeAttachment& attachment : body.Attachments) {
        message += "\r\n--" + boundary + "\r\n";
        message += "Content-Type: " + attachment.ContentType.toLatin1() +
                   "; name=" + QuotedParameter(attachment.FileName) + "\r\n";
        message += "Content-Transfer-Encoding: base64\r\n";
        message += "Content-Disposition: attachment; filename=" + QuotedParameter(attachment.FileName) + "\r\n\r\n";
        message += WrapBase64(attachment.Data);
    }
    message += "\r\n--" + boundary + "--\r\n";
    return message;
}

}  // namespace kestrelon
