// One outgoing e-mail message and its two ways out: SMTP through the configured relay, or the desktop's
// default mail client. SMTP sends are logged and their outcome shown as an alert or an error box; the
// exchange itself runs on a worker, and the outcome is shown when it reports back.
#pragma once

#include "email/AddressList.h"
#include "email/SendMailClient.h"
#include "email/SmtpTransfer.h"
#include "platform/core/Action.h"
#include "platform/core/WaitCursor.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace kestrelon {

// The message that the SMTP path fills and sends.
struct TIdMessageOut {
    QString FromAddress;
    QString Subject;
    QStringList ReplyTo;
    QStringList To;
    QStringList Cc;
    QStringList Bcc;
};

class TDMSendMail : public QObject {
    Q_OBJECT

public:
    // Loads the defaults from the e-mail settings.
    explicit TDMSendMail(QObject* owner = nullptr);
    ~TDMSendMail() override;

    // Sender, reply-to and the enabled paths from the e-mail settings (which are stored again).
    void LoadDefaults();

    // Each takes a text that may hold several addresses separated by commas or semicolons.
    void AddTo(const QString& addresses);
    void AddCc(const QString& addresses);
    void AddBcc(const QString& addresses);
    void AddReplyTo(const QString& addresses);
    void AddAttachment(const QString& path);

    TAddressList& GetToList() { return to_; }
    TAddressList& GetCcList() { return cc_; }
    TAddressList& GetBccList() { return bcc_; }
    TAddressList& GetReplyToList() { return replyTo_; }
    QStringList& GetAttachments() { return attachments_; }
    QStringList& GetPlainText() { return plainText_; }

    void ShowSentConfirmation();
    // Shows the outcome of the default-client path.
    static void InternetSendMail1MailSendStatus(TMailSendStatus status);

    // Prepares the message and starts the exchange; the outcome follows once it ends (SendFinished).
    void ActionSendUsingSMTPExecute();
    void ActionSendUsingDefaultClientExecute();
    // Whether an SMTP exchange is under way; the module must live until it has reported.
    bool Sending() const { return job_ != nullptr; }
    // For the program's close: lets the exchange under way run until it ends or the deadline passes, ends
    // it then, and writes its outcome to the event log (nothing is shown: the window is gone). SendFinished
    // follows.
    void FinishSendBy(std::chrono::steady_clock::time_point deadline);
    // Does so for every module with an exchange under way, all within the one limit. Runs when the
    // application's event loop ends, while the event log still lives; a module deleted with an exchange
    // under way does the same for its own.
    static void FinishSendsUnderWay(std::chrono::milliseconds limit = std::chrono::seconds(kSmtpSendLimitSec));

    QString From;
    QString Subject;

    TIdMessageOut IdMessage1;
    platform::ActionList* ActionListSendMail;
    platform::Action* ActionSendUsingSMTP;
    platform::Action* ActionSendUsingDefaultClient;
    TSendMail* InternetSendMail1;

signals:
    // After the outcome of an SMTP send has been logged and shown.
    void SendFinished();

private:
    void WriteLogRow(const QString& message3);
    // The log row's third message for an outcome: empty for a sent message.
    QString LoggedError(const SmtpResult& result) const;
    void SmtpFinished(const SmtpResult& result);
    void ReportSmtpResult(const SmtpResult& result);
    void EndSend(std::chrono::steady_clock::time_point deadline);

    TAddressList to_;
    TAddressList cc_;
    TAddressList bcc_;
    TAddressList replyTo_;
    QStringList attachments_;
    QStringList plainText_;
    // Held while an exchange runs: the settings are stored once it has ended.
    std::unique_ptr<TDMEmailSettings> sendSettings_;
    std::unique_ptr<SmtpSendJob> job_;
    std::optional<platform::WaitCursor> hourglass_;
};

// The texts the SMTP path shows.
namespace SendMailText {
inline constexpr auto NotConnected = "Email has not been sent.\n\nYou are not connected to the Internet.";
inline constexpr auto NoRecipients = "You have not specified any email recipients.";
inline constexpr auto RecipientsFailed = "An error occured while sending your email to the following recipients:\n\n";
inline constexpr auto SendFailed = "An error occured while sending your Email.\n\n";
inline constexpr auto SentTo = "Your email has been sent to:\n\n";
inline constexpr auto PasswordUnreadable =
    "The stored e-mail password cannot be read (its key is missing or changed); enter the password again";
}  // namespace SendMailText

}  // namespace kestrelon
