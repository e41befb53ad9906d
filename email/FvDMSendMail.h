// One outgoing e-mail message and its two ways out: SMTP through the configured relay, or the desktop's
// default mail client. SMTP sends are logged and their outcome shown as an alert or an error box.
#pragma once

#include "email/AddressList.h"
#include "email/SendMailClient.h"
#include "platform/core/Action.h"

#include <QObject>
#include <QString>
#include <QStringList>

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

    void ActionSendUsingSMTPExecute();
    void ActionSendUsingDefaultClientExecute();

    QString From;
    QString Subject;

    TIdMessageOut IdMessage1;
    platform::ActionList* ActionListSendMail;
    platform::Action* ActionSendUsingSMTP;
    platform::Action* ActionSendUsingDefaultClient;
    TSendMail* InternetSendMail1;

private:
    void WriteLogRow(const QString& message3);

    TAddressList to_;
    TAddressList cc_;
    TAddressList bcc_;
    TAddressList replyTo_;
    QStringList attachments_;
    QStringList plainText_;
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
