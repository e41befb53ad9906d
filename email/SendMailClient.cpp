/*
 * Builds xdg-email's argument list from a TSendMail's fields and runs xdg-email in a QProcess
 * owned by the application. The way the process ends becomes a TMailSendStatus passed to
 * OnMailSendStatus. MailSendStatusFromExitCode maps exit codes to statuses, and MailSendStatusText
 * gives the text shown for each status.
 */
#include "email/SendMailClient.h"

#include "email/EmailLogging.h"

#include <QCoreApplication>
#include <QProcess>

namespace kestrelon {

QString MailSendStatusText(TMailSendStatus status) {
    switch (status) {
        case TMailSendStatus::mssSuccess:
            // xdg-email ends when the mail client has the message, not when it is sent.
            return QStringLiteral("The message was handed to the mail client.");
        case TMailSendStatus::mssAmbiguousRecipient:
            return QStringLiteral("A recipient matched more than one of the recipient descriptor structures.");
        case TMailSendStatus::mssAttachmentNotFound:
            return QStringLiteral("An attachment file was not found.");
        case TMailSendStatus::mssAttachmentOpenFailure:
            return QStringLiteral("An attachment file could not be opened.");
        case TMailSendStatus::mssBadRecipType:
            return QStringLiteral("The type of a recipient was not rtPrimary, rtCC, or rtBCC.");
        case TMailSendStatus::mssFailure:
            return QStringLiteral("One or more unspecified errors occurred.");
        case TMailSendStatus::mssInsufficientMemory:
            return QStringLiteral("Insufficient memory to proceed.");
        case TMailSendStatus::mssInvalidRecips:
            return QStringLiteral("The addresses for one or more recipients were invalid.");
        case TMailSendStatus::mssLoginFailure:
            return QStringLiteral("No default logon; the user failed to log on successfully in the logon dialog.");
        case TMailSendStatus::mssTextTooLarge:
            return QStringLiteral("The message body was too large.");
        case TMailSendStatus::mssTooManyFiles:
            return QStringLiteral("Too many files attached.");
        case TMailSendStatus::mssTooManyRecipients:
            return QStringLiteral("Too many recipients.");
        case TMailSendStatus::mssUnknownRecipient:
            return QStringLiteral("The recipient did not appear in the address list.");
        case TMailSendStatus::mssUserAbort:
            return QStringLiteral("The user cancelled the dialog.");
        case TMailSendStatus::mssStatusCodeError:
            return QStringLiteral("The status code is not a valid one.");
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an
    // out-of-range integer.
    return QStringLiteral("The status code is not a valid one.");
}

TMailSendStatus MailSendStatusFromExitCode(int exitCode) {
    switch (exitCode) {
        case 0:
            return TMailSendStatus::mssSuccess;
        case 1:
        case 4:
            return TMailSendStatus::mssFailure;
        case 2:
            return TMailSendStatus::mssAttachmentNotFound;
        case 3:
            return TMailSendStatus::mssUserAbort;
        case 5:
            return TMailSendStatus::mssAttachmentOpenFailure;
        default:
            return TMailSendStatus::mssStatusCodeError;
    }
}

TSendMail::TSendMail(QObject* parent) : QObject(parent) {}

// Every value follows its option, so no address, subject or path can be read as an option of its own.
QStringList TSendMail::Arguments() const {
    // Example: a primary recipient A, a Bcc recipient B and the subject Hi give --utf8 --to A
    // --bcc B --subject Hi. An empty subject or text adds no option at all.
    QStringList arguments{QStringLiteral("--utf8")};
    for (const TMailRecipient& recipient : Recipients) {
        switch (recipient.Kind) {
            case TMailRecipientKind::rtPrimary:
                arguments << QStringLiteral("--to");
                break;
            case TMailRecipientKind::rtCC:
                arguments << QStringLiteral("--cc");
                break;
            case TMailRecipientKind::rtBCC:
                arguments << QStringLiteral("--bcc");
                break;
        }
        arguments << recipient.Address;
    }
    if (!Subject.isEmpty()) arguments << QStringLiteral("--subject") << Subject;
    if (!Text.isEmpty()) arguments << QStringLiteral("--body") << Text;
    // Each attachment path gets its own --attach option, and the order of recipients and
    // attachments is kept.
    for (const QString& attachment : Attachments) arguments << QStringLiteral("--attach") << attachment;
    return arguments;
}

void TSendMail::Execute() {
    // The process belongs to the application, not to this action, so it reports after the message is gone.
    auto* process = new QProcess(QCoreApplication::instance());
    // The handler is copied now, so the lambdas hold their own copy and never touch this object,
    // which may be destroyed before the process ends.
    const StatusHandler handler = OnMailSendStatus;
    const auto report = [process, handler](TMailSendStatus status) {
        // deleteLater, not delete, because report runs inside a signal of the process itself.
        process->deleteLater();
        if (handler) handler(status);
    };
    // The lambdas use process as their context object, so they are disconnected once it is
    // deleted.
    QObject::connect(process, &QProcess::finished, process, [process, report](int exitCode, QProcess::ExitStatus exit) {
        qCDebug(lcEmail) << "xdg-email finished with" << exitCode << (exit == QProcess::NormalExit ? "" : "(crashed)");
        // A crash counts as mssFailure, whatever exit code it left.
        report(exit == QProcess::NormalExit ? MailSendStatusFromExitCode(exitCode) : TMailSendStatus::mssFailure);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, report](QProcess::ProcessError error) {
        // After a crash QProcess also emits finished, which reports it. FailedToStart is the error
        // that gets no finished, so only it is reported here.
        if (error != QProcess::FailedToStart) return;
        qCDebug(lcEmail) << "xdg-email cannot be started:" << process->errorString();
        // Failing to start, as when xdg-email is missing, gives the same status as exit code 3.
        report(TMailSendStatus::mssUserAbort);
    });
    // xdg-email's error output goes to this program's, and its standard output is discarded.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    // Arguments go to the program directly, without a shell, so none is split or expanded.
    process->start(QString::fromLatin1(kProgram), Arguments());
}

}  // namespace kestrelon
