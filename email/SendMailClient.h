// Hands a message to the desktop's default mail client through xdg-email (an argument list, never a shell),
// which opens its own compose window filled with the message; the user sends from there. The outcome
// comes back as one of the statuses a mail client hand-over can end in.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace kestrelon {

enum class TMailSendStatus {
    mssSuccess,
    mssAmbiguousRecipient,
    mssAttachmentNotFound,
    mssAttachmentOpenFailure,
    mssBadRecipType,
    mssFailure,
    mssInsufficientMemory,
    mssInvalidRecips,
    mssLoginFailure,
    mssTextTooLarge,
    mssTooManyFiles,
    mssTooManyRecipients,
    mssUnknownRecipient,
    mssUserAbort,
    mssStatusCodeError,
};

// The text shown for a status.
QString MailSendStatusText(TMailSendStatus status);

// The status of an xdg-email exit code: 0 handed over, 2 a file missing, 5 a file not readable, 3 no mail
// client to hand to (as when the mail library cannot be loaded), 1 and 4 failures, anything else invalid.
TMailSendStatus MailSendStatusFromExitCode(int exitCode);

enum class TMailRecipientKind { rtPrimary, rtCC, rtBCC };

struct TMailRecipient {
    QString Address;
    TMailRecipientKind Kind = TMailRecipientKind::rtPrimary;
};

// The send-through-the-default-mail-client action: carries recipients, subject, text and attachments.
class TSendMail : public QObject {
    Q_OBJECT

public:
    using StatusHandler = std::function<void(TMailSendStatus status)>;

    explicit TSendMail(QObject* parent = nullptr);

    QString Caption;
    QString Hint;
    QString Category;
    std::vector<TMailRecipient> Recipients;
    QStringList Attachments;
    QString Subject;
    QString Text;
    // Called on the main thread once xdg-email has finished (or failed to start), also after this action
    // is gone: the hand-over does not hold the window while the mail client runs.
    StatusHandler OnMailSendStatus;

    // The argument list given to xdg-email.
    QStringList Arguments() const;
    // Starts xdg-email; the status follows through OnMailSendStatus.
    void Execute();

    static constexpr auto kProgram = "xdg-email";
};

}  // namespace kestrelon
