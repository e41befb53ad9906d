/*
 * Collects one message's recipients, reply-to addresses, attachments and text, then either sends
 * it by SMTP on a background job or hands it to the desktop's mail client. An SMTP send builds a
 * fresh settings module, probes the reachability host, checks the addresses, builds the MIME
 * message and starts an SmtpSendJob. The job's Finished signal comes back to SmtpFinished, which
 * logs, reports, drops the settings (storing them) and emits SendFinished. A file-wide list of
 * modules with a job under way lets aboutToQuit finish them all within one deadline; a module
 * deleted mid-send finishes its own.
 */
#include "email/FvDMSendMail.h"

#include "email/EmailLogging.h"
#include "email/EmailPresets.h"
#include "email/FvDMEmailSettings.h"
#include "email/MimeMessage.h"
#include "email/SmtpTransfer.h"
#include "platform/core/DialogService.h"
#include "platform/core/Exception.h"
#include "platform/core/WaitCursor.h"
#include "services/AlertWindowHelpers.h"
#include "services/FvDMLog.h"

#include <QCoreApplication>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace kestrelon {

namespace {

constexpr int kImageInformation = 1;
// This port is probed when ReachabilityHost names none: "example.org" probes port 80, while
// "example.org:8080" probes 8080.
constexpr int kReachabilityPort = 80;

// The modules whose exchange is under way, for the program's close.
std::vector<TDMSendMail*>& SendsUnderWay() {
    // A function-local static is made on first use, so the list exists whenever a send registers.
    // It holds pointers it does not own, and modules take themselves out with ForgetSend.
    static std::vector<TDMSendMail*> modules;
    return modules;
}

void FinishSendsAtTheLoopsEnd() {
    // Connects to aboutToQuit once per process. If there is no application object yet, watching
    // stays false so a later send tries again.
    static bool watching = false;
    if (watching || QCoreApplication::instance() == nullptr) return;
    watching = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     [] { TDMSendMail::FinishSendsUnderWay(); });
}

void ForgetSend(TDMSendMail* module) {
    // Removes every entry for the module and does nothing when it is absent, so SmtpFinished and
    // EndSend can both call it.
    std::erase(SendsUnderWay(), module);
}

void AddNormalized(TAddressList& list, const QString& text) {
    // Each address that NormalizeAddresses takes from the text is added to the list in turn.
    for (const QString& address : NormalizeAddresses(text)) list.Add(address);
}

}  // namespace

TDMSendMail::TDMSendMail(QObject* owner) : QObject(owner) {
    setObjectName(QStringLiteral("DMSendMail"));
    ActionListSendMail = new platform::ActionList(QStringLiteral("ActionListSendMail"), this);
    ActionSendUsingSMTP = &ActionListSendMail->Add(QStringLiteral("ActionSendUsingSMTP"));
    ActionSendUsingSMTP->SetCaption(QStringLiteral("Send"));
    ActionSendUsingSMTP->SetOnExecute([this] { ActionSendUsingSMTPExecute(); });
    ActionSendUsingDefaultClient = &ActionListSendMail->Add(QStringLiteral("ActionSendUsingDefaultClient"));
    // Stays disabled until LoadDefaults reads the settings' InternetSendMail1 flag.
    ActionSendUsingDefaultClient->SetEnabled(false);
    ActionSendUsingDefaultClient->SetOnExecute([this] { ActionSendUsingDefaultClientExecute(); });
    InternetSendMail1 = new TSendMail(this);
    InternetSendMail1->setObjectName(QStringLiteral("InternetSendMail1"));
    InternetSendMail1->Caption = QStringLiteral("&Send Mail...");
    InternetSendMail1->Hint = QStringLiteral("Send email");
    InternetSendMail1->Category = QStringLiteral("Internet");
    // A static member is assigned here, so the status handler reaches no state of this module.
    InternetSendMail1->OnMailSendStatus = &TDMSendMail::InternetSendMail1MailSendStatus;
    // Comes last because it sets the enabled state of the actions made above.
    LoadDefaults();
}

TDMSendMail::~TDMSendMail() {
    // Blocks until the job ends or the limit passes, then writes the log row. No SendFinished is
    // emitted, since the module is going away.
    if (Sending()) EndSend(std::chrono::steady_clock::now() + std::chrono::seconds(kSmtpSendLimitSec));
}

void TDMSendMail::LoadDefaults() {
    // A fresh settings module restores the file, and writes it back when it goes out of scope at
    // the end of this method.
    const TDMEmailSettings settings;
    From = settings.IdMessageSettings.From.Address;
    // Reply-to is cleared so a second call does not add the defaults twice; the To, Cc and Bcc
    // lists are kept.
    replyTo_.Clear();
    for (const QString& address : settings.IdMessageSettings.ReplyTo) replyTo_.Add(address);
    // The SMTP path is enabled only for a nonzero Tag, which the settings set to 1 whenever they
    // apply the Mailjet preset on their own.
    ActionSendUsingSMTP->SetEnabled(settings.IdSMTPSettings.Tag != 0);
    ActionSendUsingDefaultClient->SetEnabled(settings.InternetSendMail1->Enabled());
}

void TDMSendMail::AddTo(const QString& addresses) {
    AddNormalized(to_, addresses);
}
void TDMSendMail::AddCc(const QString& addresses) {
    AddNormalized(cc_, addresses);
}
void TDMSendMail::AddBcc(const QString& addresses) {
    AddNormalized(bcc_, addresses);
}
void TDMSendMail::AddReplyTo(const QString& addresses) {
    AddNormalized(replyTo_, addresses);
}
void TDMSendMail::AddAttachment(const QString& path) {
    attachments_ << path;
}

void TDMSendMail::ShowSentConfirmation() {
    DMAlertWindowHelpers().ShowAlertMessage(
        QStringLiteral("Email Sent"), QString::fromLatin1(SendMailText::SentTo) + to_.CommaText(), kImageInformation);
}

void TDMSendMail::InternetSendMail1MailSendStatus(TMailSendStatus status) {
    // Success shows an information alert; any other status shows an error alert with no title.
    if (status == TMailSendStatus::mssSuccess)
        DMAlertWindowHelpers().ShowAlertMessage(QStringLiteral("Email Sent"), MailSendStatusText(status),
                                                kImageInformation);
    else
        DMAlertWindowHelpers().ShowErrorAlertMessage(QString(), MailSendStatusText(status));
}

QString TDMSendMail::LoggedError(const SmtpResult& result) const {
    if (result.Sent) return {};
    // A failure in the Message phase with an empty To list is logged as the no-recipients text,
    // whatever the job's error was. Any other failure logs the error itself.
    if (result.FailedIn == SmtpPhase::Message && to_.IsEmpty()) return QString::fromLatin1(SendMailText::NoRecipients);
    return result.Error;
}

void TDMSendMail::WriteLogRow(const QString& message3) {
    // Without the event log the send is recorded only as a warning in the debug output; the send
    // itself goes on unaffected.
    if (DMLog == nullptr) {
        qCWarning(lcEmail) << "No event log to record the send in";
        return;
    }
    // The row holds the To list as comma text, the attachment paths, and the error, which is empty
    // for a sent message.
    DMLog->AddLogEntry(QStringLiteral("Email"), QStringLiteral("Send"), to_.CommaText(), CommaText(attachments_),
                       message3);
    DMLog->Flush();
}

void TDMSendMail::ActionSendUsingSMTPExecute() {
    // A second call while a job runs is passed over.
    if (Sending()) return;
    // The settings are restored from the file now; on an early return they are stored again as
    // this pointer goes out of scope.
    auto settings = std::make_unique<TDMEmailSettings>();
    const HostAndPort probe = ParseHostAndPort(settings->ReachabilityHost(), kReachabilityPort);
    // A failed probe shows the not-connected error and ends the send before anything is logged.
    if (!settings->TestConnection(probe.Host, probe.Port)) {
        DMAlertWindowHelpers().ShowErrorAlertMessage(QString(), QString::fromLatin1(SendMailText::NotConnected));
        return;
    }

    // Errors while the client and the body are prepared reach the application's handler.
    SmtpRequest request;
    request.Account = settings->IdSMTPSettings;
    // Without its key a sealed password is no password: sending without it, or with the sealed text, would
    // only be refused by the relay.
    if (UsesCredentials(request) && settings->PasswordUnreadable())
        throw platform::Exception(QString::fromLatin1(SendMailText::PasswordUnreadable));
    const MimeBody body = BuildMimeBody(plainText_, attachments_);

    // The wait cursor comes on only after the steps that may throw, so an exception leaves none
    // behind. SmtpFinished or EndSend turns it off.
    hourglass_.emplace();
    // An empty From keeps whatever FromAddress the message already holds.
    if (!From.isEmpty()) IdMessage1.FromAddress = From;
    IdMessage1.Subject = Subject;
    IdMessage1.ReplyTo = replyTo_.Items();
    IdMessage1.To = to_.Items();
    IdMessage1.Cc = cc_.Items();
    IdMessage1.Bcc = bcc_.Items();

    SmtpResult result;
    // The envelope recipients are To, Cc and Bcc together. Reply-to and From are checked for a
    // usable form too, skipping empty entries such as an unset From; only the first unusable
    // address is reported.
    const QStringList recipients = IdMessage1.To + IdMessage1.Cc + IdMessage1.Bcc;
    QStringList unusable;
    for (const QString& address : recipients + IdMessage1.ReplyTo + QStringList{IdMessage1.FromAddress})
        if (!address.isEmpty() && !IsUsableAddress(address)) unusable << address;
    // A message with no recipients or a bad address never reaches the job. The result goes
    // straight to SmtpFinished with the Message phase, so SendFinished is emitted before this
    // method returns.
    if (recipients.isEmpty()) {
        result.FailedIn = SmtpPhase::Message;
        result.Error = QString::fromLatin1(SendMailText::NoRecipients);
    } else if (!unusable.isEmpty()) {
        result.FailedIn = SmtpPhase::Message;
        result.Error = QStringLiteral("Invalid e-mail address: %1").arg(unusable.first());
    } else {
        request.MailFrom = IdMessage1.FromAddress;
        request.Recipients = recipients;
        // NonAsciiAddress is the first address that is not pure ASCII, and stays empty when all of
        // them are.
        for (const QString& address : recipients + IdMessage1.ReplyTo + QStringList{IdMessage1.FromAddress}) {
            if (IsAsciiText(address)) continue;
            request.NonAsciiAddress = address;
            break;
        }
        // Bcc is left out of the header fields and reaches the relay only as envelope recipients,
        // so the other recipients do not see it.
        request.Message = std::make_shared<MimeStream>(BuildMimeMessage(
            {IdMessage1.FromAddress, IdMessage1.ReplyTo, IdMessage1.To, IdMessage1.Cc, IdMessage1.Subject}, body));
        // The settings module lives until the outcome is known, and is stored then.
        sendSettings_ = std::move(settings);
        job_ = std::make_unique<SmtpSendJob>(std::move(request));
        // Connected before Start so that a Finished signal coming at once is not missed.
        connect(job_.get(), &SmtpSendJob::Finished, this, &TDMSendMail::SmtpFinished);
        job_->Start();
        // Registered so the application's close can finish this job; the quit hook is set up on
        // the first send.
        SendsUnderWay().push_back(this);
        FinishSendsAtTheLoopsEnd();
        return;
    }
    SmtpFinished(result);
}

void TDMSendMail::SmtpFinished(const SmtpResult& result) {
    // Leaving the list first keeps FinishSendsUnderWay from finishing a send that has already
    // reported.
    ForgetSend(this);
    // The wait cursor is released before the outcome is shown.
    hourglass_.reset();
    // The job is in the middle of emitting this signal, so it goes once it has returned.
    if (job_) job_.release()->deleteLater();
    ReportSmtpResult(result);
    // Deleting the settings module writes the settings file. After an early failure the pointer
    // was never set, and nothing happens.
    sendSettings_.reset();
    emit SendFinished();
}

void TDMSendMail::ReportSmtpResult(const SmtpResult& result) {
    // The log row is written before any box is shown.
    WriteLogRow(LoggedError(result));
    if (result.Sent) {
        ShowSentConfirmation();
        return;
    }
    qCDebug(lcEmail) << "SMTP send failed:" << result.Error;
    QString text;
    // A Session failure shows the relay's error after the general text. Other failures list the To
    // addresses one per line (commas turned into newlines), then a blank line and the error. An
    // empty To list shows the no-recipients text.
    if (result.FailedIn == SmtpPhase::Session)
        text = QString::fromLatin1(SendMailText::SendFailed) + result.Error;
    else if (!to_.IsEmpty())
        text = QString::fromLatin1(SendMailText::RecipientsFailed) + to_.CommaText().replace(',', '\n') +
               QStringLiteral("\n\n") + result.Error;
    else
        text = QString::fromLatin1(SendMailText::NoRecipients);
    platform::MessageDlg(text, platform::DialogType::Error, platform::DialogButton::OK);
}

void TDMSendMail::FinishSendBy(std::chrono::steady_clock::time_point deadline) {
    // Does nothing, and emits nothing, when no job is running.
    if (!Sending()) return;
    EndSend(deadline);
    emit SendFinished();
}

// Callers check Sending first, so job_ is set here.
void TDMSendMail::EndSend(std::chrono::steady_clock::time_point deadline) {
    ForgetSend(this);
    // Blocks until the job ends or the deadline passes. Nothing is shown; there is only a warning
    // and the log row.
    const SmtpResult result = job_->FinishBy(deadline);
    job_.reset();
    hourglass_.reset();
    qCWarning(lcEmail).noquote() << "An e-mail send was under way as the program closed:"
                                 << (result.Sent ? QStringLiteral("sent") : result.Error);
    WriteLogRow(LoggedError(result));
    // Deleting the settings module stores the settings file.
    sendSettings_.reset();
}

void TDMSendMail::FinishSendsUnderWay(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Each module leaves the list as it finishes.
    const std::vector<TDMSendMail*> modules = SendsUnderWay();
    for (TDMSendMail* module : modules) module->FinishSendBy(deadline);
}

void TDMSendMail::ActionSendUsingDefaultClientExecute() {
    // The lists from an earlier call are cleared so repeated sends do not pile up. Reply-to and
    // From are not passed to the client.
    InternetSendMail1->Attachments.clear();
    InternetSendMail1->Recipients.clear();
    for (const QString& path : attachments_) InternetSendMail1->Attachments << path;
    for (const QString& address : to_.Items())
        InternetSendMail1->Recipients.push_back({address, TMailRecipientKind::rtPrimary});
    for (const QString& address : cc_.Items())
        InternetSendMail1->Recipients.push_back({address, TMailRecipientKind::rtCC});
    for (const QString& address : bcc_.Items())
        InternetSendMail1->Recipients.push_back({address, TMailRecipientKind::rtBCC});
    InternetSendMail1->Subject = Subject;
    // The text lines go as one body joined by newlines; the outcome comes back through the static
    // status handler.
    InternetSendMail1->Text = plainText_.join('\n');
    InternetSendMail1->Execute();
}

}  // namespace kestrelon
