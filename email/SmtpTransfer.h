// One SMTP exchange through libcurl: connect, STARTTLS or TLS from the first byte as the account's mode says,
// AUTH LOGIN, the envelope and the message. The exchange runs on a thread of its own while the calling
// (main) thread keeps painting and running its timers, so a stalled relay never freezes the window; the
// caller still waits for the outcome.
#pragma once

#include "email/FvDMEmailSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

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
    QByteArray Message;
};

enum class SmtpPhase {
    Session,  // connect, TLS, authentication
    Message,  // the relay refused the sender, a recipient or the data
};

struct SmtpResult {
    bool Sent = false;
    SmtpPhase FailedIn = SmtpPhase::Session;
    QString Error;  // never holds a credential
};

// Time limits: a relay that does not answer is given up after these, so no send waits longer than
// kSmtpConnectTimeoutSec + kSmtpStallTimeoutSec.
inline constexpr long kSmtpConnectTimeoutSec = 10;
inline constexpr long kSmtpStallTimeoutSec = 20;

// Whether the exchange logs in: every kind but "none", once a user name is set.
bool UsesCredentials(const SmtpRequest& request);

// Certificates are checked against the system's trusted roots (OpenSSL's SSL_CERT_FILE and SSL_CERT_DIR,
// when set, name them) and the relay's host name. With STARTTLS "when offered" and a relay that does not
// offer it, the message goes without AUTH: a password never crosses an unencrypted connection unless the
// account is the plain kind.
SmtpResult SendSmtp(const SmtpRequest& request);

}  // namespace kestrelon
