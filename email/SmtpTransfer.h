// One SMTP exchange through libcurl: connect, STARTTLS or TLS from the first byte as the account's mode says,
// AUTH LOGIN, the envelope and the message. The exchange runs on a thread of its own and reports its
// outcome through a signal, so the window goes on while a relay is slow and no event loop runs inside a
// send.
#pragma once

#include "email/FvDMEmailSettings.h"
#include "email/MimeMessage.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace kestrelon {

// One send: the account to connect and log in with, the envelope and the message.
struct SmtpRequest {
    SmtpAccount Account;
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
// is at, QUIT included. A relay that falls silent therefore ends the send within kSmtpSendLimitSec.
inline constexpr long kSmtpConnectTimeoutSec = 10;
inline constexpr long kSmtpStallTimeoutSec = 20;
inline constexpr long kSmtpSendLimitSec = kSmtpConnectTimeoutSec + kSmtpStallTimeoutSec;

// Whether the exchange logs in: every kind but "none", once a user name is set.
bool UsesCredentials(const SmtpRequest& request);

// Certificates are checked against the system's trusted roots (OpenSSL's SSL_CERT_FILE and SSL_CERT_DIR,
// when set, name them) and the relay's host name. With STARTTLS "when offered" and a relay that does not
// offer it, the message goes without AUTH: a password never crosses an unencrypted connection unless the
// account is the plain kind. The relay's EHLO reply is read before the envelope: a message larger than
// the SIZE it announces, or with an address that is not ASCII when it offers no SMTPUTF8, is not sent and
// the result says why.
class SmtpSendJob : public QObject {
    Q_OBJECT

public:
    explicit SmtpSendJob(SmtpRequest request, QObject* parent = nullptr);
    // Ends a running exchange and waits for its thread, which notices within about a second.
    ~SmtpSendJob() override;

    // Starts the exchange; Finished follows once, on the thread that made the job, unless FinishBy has
    // taken the outcome first.
    void Start();
    // Lets the started exchange run until it ends or the deadline passes, ends it then, and returns its
    // outcome. Finished does not follow.
    SmtpResult FinishBy(std::chrono::steady_clock::time_point deadline);

signals:
    void Finished(const kestrelon::SmtpResult& result);

private:
    SmtpRequest request_;
    std::atomic<bool> cancel_{false};
    std::mutex mutex_;
    std::condition_variable done_;
    std::optional<SmtpResult> result_;  // set by the exchange's thread as it ends
    bool taken_ = false;                // FinishBy has returned the outcome
    std::thread worker_;
};

}  // namespace kestrelon
