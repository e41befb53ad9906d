// One SMTP exchange through libcurl: connect, STARTTLS or TLS from the first byte as the account's mode says,
// AUTH LOGIN, the envelope and the message. The exchange runs on a thread of its own while the calling
// (main) thread keeps painting and running its timers, so a stalled relay never freezes the window; the
// caller still waits for the outcome.
#pragma once

#include "email/FvDMEmailSettings.h"
#include "email/MimeMessage.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace kestrelon {

struct SmtpRequest {
    QString Host;
    int Port = 25;
    TIdUseTLS UseTLS = TIdUseTLS::utNoTLSSupport;
    TIdSMTPAuthenticationType AuthType = TIdSMTPAuthenticationType::satNone;
    QString Username;
    QString Password;
    QString MailFrom;
    QStringList Recipients;  // every envelope recipient, blind copies included
    // The first address of the envelope or the headers that is not ASCII; such a message goes only to a
    // relay that offers SMTPUTF8.
    QString NonAsciiAddress;
    std::shared_ptr<MimeStream> Message;
};

enum class SmtpPhase {
    Session,  // connect, TLS, authentication
    Message,  // the relay refused the sender, a recipient or the data, or cannot take this message
};

struct SmtpResult {
    bool Sent = false;
    SmtpPhase FailedIn = SmtpPhase::Session;
    QString Error;  // never holds a credential
};

// Time limits: a connection that does not open within kSmtpConnectTimeoutSec is given up, and so is an
// exchange in which the relay neither answers nor takes data for kSmtpStallTimeoutSec, whatever step it
// is at. A relay that falls silent therefore ends the send within kSmtpConnectTimeoutSec +
// kSmtpStallTimeoutSec.
inline constexpr long kSmtpConnectTimeoutSec = 10;
inline constexpr long kSmtpStallTimeoutSec = 20;

// Whether the exchange logs in: every kind but "none", once a user name is set.
bool UsesCredentials(const SmtpRequest& request);

// Certificates are checked against the system's trusted roots (OpenSSL's SSL_CERT_FILE and SSL_CERT_DIR,
// when set, name them) and the relay's host name. With STARTTLS "when offered" and a relay that does not
// offer it, the message goes without AUTH: a password never crosses an unencrypted connection unless the
// account is the plain kind. The relay's EHLO reply is read before the envelope: a message larger than
// the SIZE it announces, or with an address that is not ASCII when it offers no SMTPUTF8, is not sent and
// the result says why.
SmtpResult SendSmtp(const SmtpRequest& request);

}  // namespace kestrelon
