// KESTRELON_E2E: talks to a loopback SMTP relay and sockets on 127.0.0.1.
#include "email/FvDMSendMail.h"

#include "EmailTestSupport.h"
#include "email/EmailSecret.h"
#include "email/FvDMEmailSettings.h"
#include "email/MimeMessage.h"
#include "email/SmtpTransfer.h"
#include "platform/core/DialogService.h"
#include "platform/core/IniFile.h"
#include "services/AlertWindowHelpers.h"
#include "services/FvDMLog.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <iostream>
#include <memory>
#include <optional>

#include <sys/stat.h>

using namespace kestrelon;
using namespace kestrelon::test;
using platform::DialogType;
using platform::ScopedDialogAnswerer;

namespace {

// Credentials that both the relay and the account are given. Tests search dialogs, logs and export
// files for kPassword, and for its base64 form, to show it is never written out.
const QString kUser = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kPassword = QStringLiteral("fedcba9876543210fedcba9876543210");

// Alerts shown since the fixture began.
std::vector<platform::AlertMessage> Alerts() {
    // Collects the messages of every open alert window. CloseAlerts runs in SetUp and TearDown, so
    // only alerts raised by the current test are counted.
    std::vector<platform::AlertMessage> messages;
    const platform::AlertWindowManager& manager = DMAlertWindowHelpers().dxAlertWindowManager1;
    for (int i = 0; i < manager.Count(); ++i)
        for (const auto& message : manager.Items(i)->Messages()) messages.push_back(message);
    return messages;
}

void CloseAlerts() {
    platform::AlertWindowManager& manager = DMAlertWindowHelpers().dxAlertWindowManager1;
    // Closing item 0 over and over relies on each close taking the window out of the manager. The
    // guard stops after 100 rounds, so a window that stays makes the ASSERT fail instead of
    // looping forever.
    for (int guard = 0; manager.Count() > 0 && guard < 100; ++guard) manager.Items(0)->close();
    ASSERT_EQ(manager.Count(), 0);
}

QByteArray ReadAll(MimeStream& stream) {
    // Reads in 1000-byte pieces until Read returns 0, giving the whole message as the relay would
    // get it.
    QByteArray all;
    char buffer[1000];
    while (const qint64 n = stream.Read(buffer, sizeof buffer)) all.append(buffer, n);
    return all;
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, while Clang reports the sanitizer through __has_feature; both
// paths set KESTRELON_TEST_ASAN.
#define KESTRELON_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRELON_TEST_ASAN 1
#endif
#endif

#ifdef KESTRELON_TEST_ASAN
extern "C" {
// Sanitizer interface functions declared by hand. The hooks are called on each allocation and
// free, and the size query gives the size of a live block.
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                              void (*freeHook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* pointer);
}
#endif

// How far the memory the process holds rises above where it stood when the object was made. In a plain
// build that is the resident size's peak; under AddressSanitizer the resident size also counts the
// sanitizer's shadow and the freed blocks it keeps in quarantine, so there it is the peak of the bytes the
// program's live allocations hold, counted by the allocator's hooks.
class MemoryRise {
public:
#ifdef KESTRELON_TEST_ASAN
    MemoryRise() {
        // The static initializer installs the hooks once per process. Later MemoryRise objects
        // reuse them and only take a new starting count, resetting peak_ to it so PeakKb counts
        // growth after construction only.
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&Allocated, &Freed) != 0;
        EXPECT_TRUE(installed);
        start_ = live_.load();
        peak_.store(start_);
    }
    qint64 PeakKb() const {
        return (peak_.load() - start_) / 1024;
    }
    static const char* What() {
        return "live heap (allocator's count)";
    }

private:
    static void Allocated(const volatile void*, size_t size) {
        // fetch_add returns the old total, so adding size again gives the total after this
        // allocation. The loop raises peak_ only while this total is higher, retrying when another
        // thread changed peak_ in between.
        const qint64 now = live_.fetch_add(static_cast<qint64>(size)) + static_cast<qint64>(size);
        qint64 peak = peak_.load();
        while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
        }
    }
    static void Freed(const volatile void* pointer) {
        // The free hook is given no size, so it asks the allocator for the block's size while the
        // block is still live.
        if (pointer != nullptr) live_.fetch_sub(static_cast<qint64>(__sanitizer_get_allocated_size(pointer)));
    }

    // Shared by all instances because the hooks are plain functions with no object.
    static inline std::atomic<qint64> live_{0};
    static inline std::atomic<qint64> peak_{0};
    qint64 start_ = 0;
#else
    MemoryRise() : start_(StatusKb("VmRSS")) {
        // start_ is read before the reset, so PeakKb is the highest resident size after this point
        // minus the size at construction. If the file cannot be opened, the peak stays at the
        // process's lifetime high.
        QFile clear("/proc/self/clear_refs");
        EXPECT_TRUE(clear.open(QIODevice::WriteOnly));
        EXPECT_EQ(clear.write("5"), 1);  // restarts the peak (VmHWM) from the current size
    }
    qint64 PeakKb() const {
        return StatusKb("VmHWM") - start_;
    }
    static const char* What() {
        return "resident size";
    }

private:
    // A figure of /proc/self/status in kB ("VmRSS", "VmHWM").
    static qint64 StatusKb(const QByteArray& key) {
        // Lines look like "VmHWM:   12345 kB". The text after the colon is trimmed and its first
        // word parsed, giving 12345; a missing key gives -1.
        for (const QByteArray& line : ReadBytes("/proc/self/status").split('\n'))
            if (line.startsWith(key + ':')) return line.mid(key.size() + 1).trimmed().split(' ').front().toLongLong();
        return -1;
    }

    qint64 start_;
#endif
};

// One row of the event log, holding the columns the tests check.
struct LogRow {
    QString Category, Type, Message1, Message2, Message3;
};

std::vector<LogRow> LogRows() {
    std::vector<LogRow> rows;
    platform::MemTable& table = DMLog->FDMemTableLog;
    // Before any row is written the table is inactive, and an empty list is returned rather than
    // walking it.
    if (!table.Active()) return rows;
    for (table.First(); !table.Eof(); table.Next())
        rows.push_back({table.FieldByName("Category").AsString(), table.FieldByName("Type").AsString(),
                        table.FieldByName("Message1").AsString(), table.FieldByName("Message2").AsString(),
                        table.FieldByName("Message3").AsString()});
    return rows;
}

// A relay account in the settings file, the reachability probe on loopback, a fresh event log and no
// alert left from before.
class SendMailTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Alerts must not reach a desktop session bus, so its address points at a path that does
        // not exist.
        UseNoSessionBusForAlerts();
        QFile::remove(EmailSettingsFile());
        // No presets are named, and the reachability probe points at this fixture's loopback
        // ProbeServer, so the Internet check passes unless a test rewrites the file.
        WriteDeploymentFile({}, QStringLiteral("127.0.0.1:%1").arg(probe.Port()));
        CloseAlerts();
        // A display time of 600000 ms keeps alerts from closing on their own before a test counts
        // them.
        DMAlertWindowHelpers().dxAlertWindowManager1.SetDisplayTime(600000);
        // The log folder is emptied before a new TDMLog is made, so LogRows sees only this test's
        // rows.
        QDir(TDMFolderUtils::GetLogFolder()).removeRecursively();
        log = std::make_unique<TDMLog>();
        ASSERT_TRUE(certificates.isValid());
    }
    void TearDown() override {
        CloseAlerts();
        log.reset();
        // SSL_CERT_FILE is cleared so a certificate trusted by one test does not carry into the
        // next.
        qunsetenv("SSL_CERT_FILE");
    }

    static void UseNoSessionBusForAlerts() {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kestrelon-test-bus");
    }

    // Sets the relay account by writing through a TDMEmailSettings that is destroyed on return,
    // which stores the file; each TDMSendMail made afterwards reads it. Tag 1 switches SMTP on,
    // and the password is stored sealed as it would be in use.
    static void Account(int port, TIdUseTLS tls, TIdSMTPAuthenticationType auth = TIdSMTPAuthenticationType::satDefault,
                        const QString& sender = QStringLiteral("scale@weigh.test")) {
        TDMEmailSettings settings;
        settings.IdSMTPSettings.Host = QStringLiteral("127.0.0.1");
        settings.IdSMTPSettings.Port = port;
        settings.IdSMTPSettings.UseTLS = tls;
        settings.IdSMTPSettings.AuthType = auth;
        settings.IdSMTPSettings.Username = kUser;
        settings.IdSMTPSettings.Password = kPassword;
        settings.IdSMTPSettings.Tag = 1;
        settings.IdMessageSettings.From.Address = sender;
    }

    // A certificate for 127.0.0.1 (or another host), trusted as the system's roots for this test.
    QString Certificate(const QString& altName = QStringLiteral("IP:127.0.0.1")) {
        const QString name = altName.section(':', 1);
        if (!MakeCertificate(certificates.path(), name, altName)) return {};
        qputenv("SSL_CERT_FILE", QFile::encodeName(certificates.path() + "/" + name + ".pem"));
        return certificates.path() + "/" + name;
    }

    QString WriteFile(const QString& relativePath, const QByteArray& content) {
        const QString path = files.filePath(relativePath);
        // Folders missing below the temporary directory are created, so a relative path such as
        // "my tickets/Ticket 1.pdf" works.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Sends, waits for the outcome and returns the dialogs asked meanwhile.
    std::vector<platform::DialogRequest> Send(TDMSendMail& mail) {
        // The answerer records dialogs instead of showing them. Execute only starts the send, so
        // the helper polls Sending for up to 90 s before reading what was asked.
        ScopedDialogAnswerer answerer;
        EXPECT_TRUE(mail.ActionSendUsingSMTP->Execute());
        EXPECT_TRUE(WaitUntil([&mail] { return !mail.Sending(); }, std::chrono::seconds(90)));
        return answerer.Dialogs();
    }

    ProbeServer probe;
    QTemporaryDir certificates;
    QTemporaryDir files;
    std::unique_ptr<TDMLog> log;
};

TEST(AddressText, SeparatorsBlanksQuotesAndLetterCaseFollowTheNormalisingRules) {
    struct Case {
        QStringList texts;
        QStringList expected;
    };
    const Case cases[] = {
        {{"zed@b.test; amy@b.test,,ZED@b.test"}, {"amy@b.test", "zed@b.test"}},
        {{"b@x.test;c@x.test", "C@X.TEST"}, {"b@x.test", "c@x.test"}},
        {{"   ", ";;", "\"\"", " ; , \" "}, {}},
        {{"\"Amy\" <amy@b.test>"}, {"Amy<amy@b.test>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.join(" | ").toStdString());
        TAddressList list;
        for (const QString& text : c.texts)
            for (const QString& address : NormalizeAddresses(text)) list.Add(address);
        EXPECT_EQ(list.Items(), c.expected);
    }
}

TEST(AddressText, CommaTextQuotesItemsWithBlanksCommasOrQuotes) {
    EXPECT_EQ(CommaText({"a@b.test", "c@d.test"}), "a@b.test,c@d.test");
    EXPECT_EQ(CommaText({"/tmp/my tickets/t 1.pdf", "/tmp/x.pdf"}), "\"/tmp/my tickets/t 1.pdf\",/tmp/x.pdf");
    // Items with a blank, a comma or a quote are wrapped in quotes, and inner quotes are doubled:
    // say "hi" becomes "say ""hi""". An empty list gives empty text.
    EXPECT_EQ(CommaText({"a,b", "say \"hi\""}), "\"a,b\",\"say \"\"hi\"\"\"");
    EXPECT_EQ(CommaText({}), "");
}

TEST(MimeText, QuotedPrintableKeepsLinesShortAndEncodesWhatMustBe) {
    const QByteArray long_line(200, 'a');
    const QByteArray encoded = EncodeQuotedPrintable(long_line);
    // 200 letters must be split by soft breaks into lines of at most 77 bytes, counting everything
    // before each \n.
    for (const QByteArray& line : encoded.split('\n')) EXPECT_LE(line.size(), 77);
    EXPECT_EQ(EncodeQuotedPrintable("a=b"), "a=3Db");
    EXPECT_EQ(EncodeQuotedPrintable(QString("Grüße").toUtf8()), "Gr=C3=BC=C3=9Fe");
    // The equals sign becomes =3D, and each UTF-8 byte of ü and ß is encoded. A blank before a
    // line end is encoded as =20, and the bare \n turns into CRLF.
    EXPECT_EQ(EncodeQuotedPrintable("end \nnext"), "end=20\r\nnext");
}

TEST(MimeText, HeaderValuesCannotAddHeadersOfTheirOwn) {
    MimeBody body;
    MimeStream stream = BuildMimeMessage({"a@b.test", {}, {"c@d.test"}, {}, "Ticket\r\nBcc: spy@evil.test"}, body);
    const QByteArray message = ReadAll(stream);
    EXPECT_EQ(message.size(), stream.Size());
    EXPECT_FALSE(message.contains("\r\nBcc:"));
    EXPECT_TRUE(message.contains("Subject: Ticket  Bcc: spy@evil.test\r\n"));
    // IsUsableAddress turns down CR, LF and >, so an address cannot end the SMTP command it is put
    // into.
    EXPECT_FALSE(IsUsableAddress("a@b.test\r\nRCPT TO:<x@y>"));
    EXPECT_FALSE(IsUsableAddress("a@b.test>"));
    EXPECT_TRUE(IsUsableAddress("a.b_c@d.test"));
}

TEST_F(SendMailTest, TicketReachesTheRelayOverStartTlsWithAuthLogin) {
    const QString certificate = Certificate();
    SmtpRelay relay({.Certificate = certificate, .User = kUser, .Password = kPassword});
    Account(relay.Port(), TIdUseTLS::utUseExplicitTLS);
    // 3000 non-text bytes make the attachment go as base64, and its decoded content is compared
    // whole below.
    const QByteArray pdf = "%PDF-1.4\n" + QByteArray(3000, '\x01') + "\n%%EOF\n";
    const QString ticket = WriteFile("Ticket 0001.pdf", pdf);

    TDMSendMail mail;
    mail.AddTo("driver@haul.test;office@haul.test");
    mail.Subject = "Weighing ticket";
    // The text body is added before the attachment, and the order of parts in the message is
    // checked below.
    mail.GetPlainText() << "The following Tickets are attached to this message as PDF files:"
                        << "";
    mail.AddAttachment(ticket);
    const auto dialogs = Send(mail);

    EXPECT_TRUE(dialogs.empty());
    const auto messages = relay.Messages();
    ASSERT_EQ(messages.size(), 1u);
    const ReceivedMessage& received = messages[0];
    EXPECT_TRUE(received.Encrypted);
    EXPECT_TRUE(received.Authenticated);
    EXPECT_EQ(received.AuthMechanism, "LOGIN");
    EXPECT_EQ(received.AuthLogin, kUser);
    EXPECT_EQ(received.AuthPassword, kPassword);
    EXPECT_TRUE(received.AuthEncrypted);
    EXPECT_EQ(received.MailFrom, "scale@weigh.test");
    EXPECT_EQ(received.Recipients, (QStringList{"driver@haul.test", "office@haul.test"}));
    const QString& data = received.Data;
    EXPECT_TRUE(data.contains("Content-Type: multipart/mixed;"));
    EXPECT_TRUE(
        data.contains("Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: quoted-printable"));
    EXPECT_TRUE(data.contains("Content-Type: application/pdf; name=\"Ticket 0001.pdf\""));
    EXPECT_TRUE(data.contains("Content-Disposition: attachment; filename=\"Ticket 0001.pdf\""));
    EXPECT_LT(data.indexOf("text/plain"), data.indexOf("application/pdf"));
    // The attachment is named only by its file name, so the temporary folder's path must not
    // appear in the message.
    EXPECT_FALSE(data.contains(files.path()));
    // Captures the base64 lines after the attachment's headers; the line breaks are removed before
    // decoding.
    const QRegularExpression base64Part(
        "Content-Transfer-Encoding: base64\r\nContent-Disposition:[^\r]*\r\n\r\n([A-Za-z0-9+/=\r\n]+)");
    const auto match = base64Part.match(data);
    ASSERT_TRUE(match.hasMatch());
    EXPECT_EQ(QByteArray::fromBase64(match.captured(1).remove("\r\n").toLatin1()), pdf);

    // Success shows one "Email Sent" alert with image index 1. It writes one Email/Send log row:
    // Message1 holds the To addresses joined by commas, Message2 the attachments as CommaText
    // (quoted because of the blank in the name), and Message3 is empty.
    const auto alerts = Alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].Caption, "Email Sent");
    EXPECT_EQ(alerts[0].Text, "Your email has been sent to:\n\ndriver@haul.test,office@haul.test");
    EXPECT_EQ(alerts[0].ImageIndex, 1);
    const auto rows = LogRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Category, "Email");
    EXPECT_EQ(rows[0].Type, "Send");
    EXPECT_EQ(rows[0].Message1, "driver@haul.test,office@haul.test");
    EXPECT_EQ(rows[0].Message2, "\"" + ticket + "\"");
    EXPECT_EQ(rows[0].Message3, "");
    EXPECT_TRUE(QFileInfo::exists(DMLog->ExportFileName()));
}

TEST_F(SendMailTest, ImplicitTlsEncryptsFromTheFirstByte) {
    SmtpRelay relay({.Certificate = Certificate(), .Implicit = true, .User = kUser, .Password = kPassword});
    Account(relay.Port(), TIdUseTLS::utUseImplicitTLS);
    TDMSendMail mail;
    mail.AddTo("driver@haul.test");
    mail.GetPlainText() << "Grüße";
    // Without an attachment the message is a single text/plain part rather than multipart, and ü
    // and ß arrive quoted-printable.
    EXPECT_TRUE(Send(mail).empty());
    const auto messages = relay.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].Encrypted);
    EXPECT_TRUE(messages[0].Authenticated);
    EXPECT_TRUE(messages[0].AuthEncrypted);
    EXPECT_TRUE(messages[0].Data.contains("Content-Type: text/plain; charset=UTF-8"));
    EXPECT_TRUE(messages[0].Data.contains("Gr=C3=BC=C3=9Fe"));
    EXPECT_FALSE(messages[0].Data.contains("multipart"));
}

TEST_F(SendMailTest, SessionFailuresAreLoggedAndShownWithoutSendingAnything) {
    struct Case {
        const char* name;
        TIdUseTLS tls;
        QString certificateHost;  // empty: the relay offers no TLS
        QString error;            // a word the error text holds
    };
    // Each case pairs a TLS mode with a relay that cannot meet it. The third case checks no
    // particular word in the error text.
    const Case cases[] = {
        {"TLS required by a relay without it", TIdUseTLS::utUseRequireTLS, "", "STARTTLS"},
        {"certificate for another host", TIdUseTLS::utUseExplicitTLS, "DNS:other.example", "certificate"},
        {"implicit TLS against a plain relay", TIdUseTLS::utUseImplicitTLS, "", ""},
    };
    // The log keeps its rows across the loop, so each case adds one. The error box ends with the
    // row's Message3, holds no password, and no alert is shown on failure.
    int expectedRows = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // AuthWithoutTls lets the relay take a login on a plain connection, so only the TLS rule
        // can make these sends fail.
        RelayOptions options{.User = kUser, .Password = kPassword, .AuthWithoutTls = true};
        if (!c.certificateHost.isEmpty()) options.Certificate = Certificate(c.certificateHost);
        SmtpRelay relay(options);
        Account(relay.Port(), c.tls);
        TDMSendMail mail;
        mail.AddTo("driver@haul.test");
        const auto dialogs = Send(mail);
        EXPECT_TRUE(relay.Messages().empty());
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].Type, DialogType::Error);
        EXPECT_TRUE(dialogs[0].Text.startsWith("An error occured while sending your Email.\n\n"))
            << dialogs[0].Text.toStdString();
        EXPECT_TRUE(dialogs[0].Text.contains(c.error, Qt::CaseInsensitive)) << dialogs[0].Text.toStdString();
        EXPECT_FALSE(dialogs[0].Text.contains(kPassword));
        const auto rows = LogRows();
        ASSERT_EQ(rows.size(), static_cast<size_t>(++expectedRows));
        EXPECT_FALSE(rows.back().Message3.isEmpty());
        EXPECT_TRUE(dialogs[0].Text.endsWith(rows.back().Message3));
        EXPECT_TRUE(Alerts().empty());
    }
}

TEST_F(SendMailTest, StartTlsWhenOfferedNeverSendsThePasswordOverAPlainConnection) {
    // The relay has no certificate, so it offers no TLS but would take a login in plain text. With
    // explicit TLS the account delivers without logging in at all rather than sending the password
    // unencrypted.
    SmtpRelay relay({.User = kUser, .Password = kPassword, .AuthWithoutTls = true});
    Account(relay.Port(), TIdUseTLS::utUseExplicitTLS);
    TDMSendMail mail;
    mail.AddTo("driver@haul.test");
    EXPECT_TRUE(Send(mail).empty());
    const auto messages = relay.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(messages[0].Encrypted);
    EXPECT_FALSE(messages[0].Authenticated);
}

TEST_F(SendMailTest, PlainAccountAuthenticatesAndNoneKindSendsWithoutAuth) {
    SmtpRelay relay({.User = kUser, .Password = kPassword, .AuthWithoutTls = true});
    // satDefault and satSASL both log in with AUTH LOGIN against this relay, while satNone sends
    // without logging in. One relay serves all three sends, so its messages are in loop order.
    for (auto auth : {TIdSMTPAuthenticationType::satDefault, TIdSMTPAuthenticationType::satSASL,
                      TIdSMTPAuthenticationType::satNone}) {
        Account(relay.Port(), TIdUseTLS::utNoTLSSupport, auth);
        TDMSendMail mail;
        mail.AddTo("driver@haul.test");
        EXPECT_TRUE(Send(mail).empty());
    }
    const auto messages = relay.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].AuthMechanism, "LOGIN");
    EXPECT_EQ(messages[1].AuthMechanism, "LOGIN");
    EXPECT_FALSE(messages[2].Authenticated);
}

// Where nothing names the authentication kind, the default kind is in force: it logs in with AUTH LOGIN
// once a user name is set.
TEST_F(SendMailTest, AccountThatNamesNoAuthenticationKindLogsInWithAuthLogin) {
    // Two paths must both end in AUTH LOGIN: a settings file with no AuthType key, and an
    // SmtpSendJob built from a bare SmtpRequest whose authentication kind is left at its default.
    SmtpRelay relay({.User = kUser, .Password = kPassword, .AuthWithoutTls = true});
    {
        SCOPED_TRACE("a settings file without AuthType");
        platform::IniFile ini(EmailSettingsFile());
        for (const auto& [key, value] :
             std::vector<std::pair<QString, QString>>{{"Host", "127.0.0.1"},
                                                      {"Port", QString::number(relay.Port())},
                                                      {"UseTLS", "utNoTLSSupport"},
                                                      {"Username", kUser},
                                                      {"Password", kPassword},
                                                      {"Tag", "1"}})
            ini.WriteString("IdSMTPSettings", key, value);
        ini.WriteString("IdMessageSettings", "From.Address", "scale@weigh.test");
        ASSERT_TRUE(ini.Save());
        TDMSendMail mail;
        mail.AddTo("driver@haul.test");
        EXPECT_TRUE(Send(mail).empty());
    }
    {
        SCOPED_TRACE("a send request given only the relay and the login");
        SmtpRequest request;
        request.Account.Host = "127.0.0.1";
        request.Account.Port = relay.Port();
        request.Account.Username = kUser;
        request.Account.Password = kPassword;
        request.MailFrom = "scale@weigh.test";
        request.Recipients = {"driver@haul.test"};
        request.Message = std::make_shared<MimeStream>(
            BuildMimeMessage({"scale@weigh.test", {}, {"driver@haul.test"}, {}, "Ticket"}, MimeBody{}));
        // The job reports only through Finished. The lambda keeps the result, and the test waits
        // for it up to 60 s.
        SmtpSendJob job(std::move(request));
        std::optional<SmtpResult> result;
        QObject::connect(&job, &SmtpSendJob::Finished, [&result](const SmtpResult& outcome) { result = outcome; });
        job.Start();
        ASSERT_TRUE(WaitUntil([&result] { return result.has_value(); }, std::chrono::seconds(60)));
        EXPECT_TRUE(result->Sent) << result->Error.toStdString();
    }
    const auto messages = relay.Messages();
    ASSERT_EQ(messages.size(), 2u);
    for (const ReceivedMessage& message : messages) {
        EXPECT_TRUE(message.Authenticated);
        EXPECT_EQ(message.AuthMechanism, "LOGIN");
        EXPECT_EQ(message.AuthLogin, kUser);
    }
}

TEST_F(SendMailTest, DefaultKindSendsWithoutAuthWhereTheRelayOffersNoLoginButSaslFails) {
    // This relay offers no LOGIN mechanism. satDefault goes on without authenticating and
    // delivers, while satSASL fails with the error box, and the relay still holds only the first
    // message.
    SmtpRelay relay({.User = kUser, .Password = kPassword, .AuthWithoutTls = true, .NoLoginMechanism = true});
    Account(relay.Port(), TIdUseTLS::utNoTLSSupport, TIdSMTPAuthenticationType::satDefault);
    TDMSendMail sent;
    sent.AddTo("driver@haul.test");
    EXPECT_TRUE(Send(sent).empty());
    ASSERT_EQ(relay.Messages().size(), 1u);
    EXPECT_FALSE(relay.Messages()[0].Authenticated);

    Account(relay.Port(), TIdUseTLS::utNoTLSSupport, TIdSMTPAuthenticationType::satSASL);
    TDMSendMail refused;
    refused.AddTo("driver@haul.test");
    const auto dialogs = Send(refused);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs[0].Text.startsWith("An error occured while sending your Email."));
    EXPECT_EQ(relay.Messages().size(), 1u);
}

TEST_F(SendMailTest, WrongPasswordIsReportedWithoutAnyCredentialInTheLogOrTheBox) {
    // The relay expects another password, so the login fails under required TLS.
    SmtpRelay relay({.Certificate = Certificate(), .User = kUser, .Password = "another-password"});
    Account(relay.Port(), TIdUseTLS::utUseRequireTLS);
    TDMSendMail mail;
    mail.AddTo("driver@haul.test");
    const auto dialogs = Send(mail);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs[0].Text.startsWith("An error occured while sending your Email."));
    EXPECT_TRUE(relay.Messages().empty());
    // The log is flushed so the export and log files hold every row. The password is then searched
    // for both plain and base64-encoded, the form AUTH LOGIN sends it in.
    DMLog->Flush();
    const QByteArray csv = ReadBytes(DMLog->ExportFileName()) + ReadBytes(DMLog->LogFileName());
    for (const QString& secret : {kPassword, QString::fromLatin1(kPassword.toLatin1().toBase64())}) {
        EXPECT_FALSE(dialogs[0].Text.contains(secret));
        EXPECT_FALSE(csv.contains(secret.toLatin1()));
    }
}

TEST_F(SendMailTest, BlindCopiesGetTheMessageWithoutAppearingInItsHeaders) {
    SmtpRelay relay({.User = kUser, .Password = kPassword, .AuthWithoutTls = true});
    Account(relay.Port(), TIdUseTLS::utNoTLSSupport);
    TDMSendMail mail;
    mail.AddTo("driver@haul.test");
    mail.AddCc("office@haul.test");
    mail.AddBcc("audit@haul.test");
    mail.AddReplyTo("desk@weigh.test");
    mail.Subject = "Weighing ticket";
    EXPECT_TRUE(Send(mail).empty());
    const auto messages = relay.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // The envelope carries To, Cc and Bcc recipients in that order.
    EXPECT_EQ(messages[0].Recipients, (QStringList{"driver@haul.test", "office@haul.test", "audit@haul.test"}));
    // Headers end at the first empty line; the Bcc address and any Bcc header must be absent
    // there.
    const QString headers = messages[0].Data.left(messages[0].Data.indexOf("\r\n\r\n"));
    EXPECT_FALSE(headers.contains("audit@haul.test"));
    EXPECT_FALSE(headers.contains("Bcc", Qt::CaseInsensitive));
    EXPECT_TRUE(headers.contains("To: driver@haul.test"));
    EXPECT_TRUE(headers.contains("Cc: office@haul.test"));
    EXPECT_TRUE(headers.contains("Reply-To: desk@weigh.test"));
    EXPECT_TRUE(headers.contains("Subject: Weighing ticket"));
}

TEST_F(SendMailTest, RecipientRulesDecideTheTextsOfTheOutcome) {
    SmtpRelay relay(
        {.User = kUser, .Password = kPassword, .AuthWithoutTls = true, .RefuseRecipient = "gone@haul.test"});
    Account(relay.Port(), TIdUseTLS::utNoTLSSupport);
    {
        // With no recipient the send fails at once with an error box, and still writes one log row
        // carrying the same text.
        SCOPED_TRACE("no recipient at all");
        TDMSendMail mail;
        const auto dialogs = Send(mail);
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].Text, "You have not specified any email recipients.");
        EXPECT_EQ(dialogs[0].Type, DialogType::Error);
        ASSERT_EQ(LogRows().size(), 1u);
        EXPECT_EQ(LogRows().back().Message3, "You have not specified any email recipients.");
    }
    {
        // A Cc alone counts as a recipient. The success alert lists the To addresses, here none,
        // so its text ends after the blank line.
        SCOPED_TRACE("To empty with a Cc");
        TDMSendMail mail;
        mail.AddCc("office@haul.test");
        EXPECT_TRUE(Send(mail).empty());
        ASSERT_EQ(Alerts().size(), 1u);
        EXPECT_EQ(Alerts()[0].Text, "Your email has been sent to:\n\n");
        EXPECT_EQ(LogRows().back().Message3, "");
    }
    {
        SCOPED_TRACE("a refused recipient");
        TDMSendMail mail;
        mail.AddTo("driver@haul.test,gone@haul.test");
        const auto dialogs = Send(mail);
        ASSERT_EQ(dialogs.size(), 1u);
        const QString prefix =
            "An error occured while sending your email to the following recipients:\n\n"
            "driver@haul.test\ngone@haul.test\n\n";
        EXPECT_TRUE(dialogs[0].Text.startsWith(prefix)) << dialogs[0].Text.toStdString();
        EXPECT_EQ(dialogs[0].Text.mid(prefix.size()), LogRows().back().Message3);
        EXPECT_FALSE(LogRows().back().Message3.isEmpty());
    }
    // Only the Cc-only send reached the relay; the refused recipient stopped the third message.
    EXPECT_EQ(relay.Messages().size(), 1u);
}

TEST_F(SendMailTest, ConfiguredSenderWinsOverTheTypedOneWhichServesOnlyWithoutIt) {
    SmtpRelay relay({.User = kUser, .Password = kPassword, .AuthWithoutTls = true});
    // The configured sender is used as MAIL FROM even though one is typed into IdMessage1. With an
    // empty configured sender, the typed address serves.
    for (const QString& configured : {QStringLiteral("scale@weigh.test"), QString()}) {
        Account(relay.Port(), TIdUseTLS::utNoTLSSupport, TIdSMTPAuthenticationType::satDefault, configured);
        TDMSendMail mail;
        mail.IdMessage1.FromAddress = "typed@desk.test";
        mail.AddTo("driver@haul.test");
        EXPECT_TRUE(Send(mail).empty());
    }
    const auto messages = relay.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].MailFrom, "scale@weigh.test");
    EXPECT_EQ(messages[1].MailFrom, "typed@desk.test");
}

TEST_F(SendMailTest, ProbeFailureShowsOneErrorAlertAndLogsNothing) {
    // The probe now points at a closed port, so the send stops before the relay is contacted: one
    // error alert with image index 0, no dialog and no log row.
    WriteDeploymentFile({}, QStringLiteral("127.0.0.1:%1").arg(ClosedPort()));
    SmtpRelay relay({.AuthWithoutTls = true});
    Account(relay.Port(), TIdUseTLS::utNoTLSSupport);
    TDMSendMail mail;
    mail.AddTo("driver@haul.test");
    EXPECT_TRUE(Send(mail).empty());
    const auto alerts = Alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].Caption, "Error");
    EXPECT_EQ(alerts[0].ImageIndex, 0);
    EXPECT_EQ(alerts[0].Text, "Email has not been sent.\n\nYou are not connected to the Internet.");
    EXPECT_TRUE(LogRows().empty());
    EXPECT_TRUE(relay.Messages().empty());
}

TEST_F(SendMailTest, StalledRelayIsGivenUpWithinTheStatedLimitWhileTheWindowKeepsRunning) {
    struct Case {
        const char* name;
        bool afterData;  // false: the relay never greets; true: it answers neither the data nor QUIT
        const char* box;
        const char* reason;
    };
    // A relay silent from the start fails as a session error with "timed out". A relay that stalls
    // after the data fails as a recipient error saying the message was not accepted.
    const Case cases[] = {
        {"silent from the start", false, "An error occured while sending your Email.\n\n", "timed out"},
        {"silent after the data", true, "An error occured while sending your email to the following recipients:",
         "The relay did not accept the message"},
    };
    int rows = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SmtpRelay> silent;
        std::unique_ptr<ScriptedRelay> stalling;
        if (c.afterData)
            stalling = std::make_unique<ScriptedRelay>(ScriptedRelayOptions{.StallAfterData = true});
        else
            silent = std::make_unique<SmtpRelay>(RelayOptions{.Silent = true});
        Account(c.afterData ? stalling->Port() : silent->Port(), TIdUseTLS::utNoTLSSupport,
                TIdSMTPAuthenticationType::satNone);
        TDMSendMail mail;
        mail.AddTo("driver@haul.test");
        // A 100 ms timer counts ticks while Send waits. More than 5 ticks show that the event loop
        // kept running, and the whole wait must stay under kSmtpSendLimitSec.
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(100);
        QElapsedTimer elapsed;
        elapsed.start();
        const auto dialogs = Send(mail);
        EXPECT_LT(elapsed.elapsed(), kSmtpSendLimitSec * 1000);
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_TRUE(dialogs[0].Text.startsWith(c.box)) << dialogs[0].Text.toStdString();
        EXPECT_TRUE(dialogs[0].Text.contains(c.reason)) << dialogs[0].Text.toStdString();
        EXPECT_GT(ticks, 5);
        EXPECT_EQ(LogRows().size(), static_cast<size_t>(++rows));
        if (c.afterData) {
            // DataSizes records one body, so the stall came after the whole message had been sent.
            EXPECT_EQ(stalling->DataSizes().size(), 1);
        }
    }
}

TEST_F(SendMailTest, SendReturnsAtOnceAndReportsThroughItsSignalWhenTheExchangeEnds) {
    SmtpRelay relay({.AuthWithoutTls = true});
    Account(relay.Port(), TIdUseTLS::utNoTLSSupport, TIdSMTPAuthenticationType::satNone);
    TDMSendMail mail;
    mail.AddTo("driver@haul.test");
    // The spy counts SendFinished. The lambda records the event-loop level at which the signal
    // arrives.
    QSignalSpy finished(&mail, &TDMSendMail::SendFinished);
    int loopLevelDuringSend = -1;
    QObject::connect(&mail, &TDMSendMail::SendFinished,
                     [&loopLevelDuringSend] { loopLevelDuringSend = QThread::currentThread()->loopLevel(); });
    // Execute must return with the send still under way: no signal yet, no alert, and the wait
    // cursor set.
    ASSERT_TRUE(mail.ActionSendUsingSMTP->Execute());
    EXPECT_TRUE(mail.Sending());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(Alerts().empty());
    // A missing override cursor is read as the arrow cursor, so the check fails rather than
    // dereferencing null.
    EXPECT_EQ(QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : Qt::ArrowCursor,
              Qt::WaitCursor);
    ASSERT_TRUE(finished.wait(60000));
    // Level 1 means the signal came from the loop that QSignalSpy::wait runs, not from a loop
    // nested inside the module. The cursor is restored once the send ends.
    EXPECT_EQ(loopLevelDuringSend, 1);
    EXPECT_FALSE(mail.Sending());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0].Caption, "Email Sent");
    EXPECT_EQ(relay.Messages().size(), 1u);
    EXPECT_EQ(LogRows().size(), 1u);
}

// A send under way as the program closes is waited for, up to its limit, and leaves its log row; nothing is
// shown, the window being gone.
TEST_F(SendMailTest, SendUnderWayAtTheCloseIsAwaitedAndLeavesItsLogRow) {
    enum class Close { EventLoopEnds, ModuleDeleted };
    for (const Close close : {Close::EventLoopEnds, Close::ModuleDeleted}) {
        SCOPED_TRACE(close == Close::EventLoopEnds ? "the event loop ends" : "the module is deleted");
        CloseAlerts();
        const size_t rowsBefore = LogRows().size();
        // The relay delays its answers by 3 s, so the send is still under way when the close
        // comes.
        ScriptedRelay relay({.AnswerDelaySec = 3});
        Account(relay.Port(), TIdUseTLS::utNoTLSSupport, TIdSMTPAuthenticationType::satNone);
        // Held as SendEmail holds a module whose send is under way: by nobody, gone once it has reported.
        auto* mail = new TDMSendMail;
        // QPointer shows whether the module was deleted; deleteLater on SendFinished ends it once
        // it has reported.
        const QPointer<TDMSendMail> alive(mail);
        QObject::connect(mail, &TDMSendMail::SendFinished, mail, &QObject::deleteLater);
        mail->AddTo("driver@haul.test");
        ScopedDialogAnswerer answerer;
        ASSERT_TRUE(mail->ActionSendUsingSMTP->Execute());
        ASSERT_TRUE(mail->Sending());
        // Whether the event loop ends at once or the module is deleted, the send still completes:
        // the relay gets the data once, one log row is added, and no dialog or alert appears.
        if (close == Close::EventLoopEnds) {
            // quit is posted with a zero timer so that it runs inside exec.
            QTimer::singleShot(0, [] { QCoreApplication::quit(); });
            QCoreApplication::exec();
        } else {
            delete mail;
        }
        EXPECT_TRUE(alive.isNull());
        EXPECT_EQ(relay.DataSizes().size(), 1);
        const auto rows = LogRows();
        ASSERT_EQ(rows.size(), rowsBefore + 1);
        EXPECT_EQ(rows.back().Category, "Email");
        EXPECT_EQ(rows.back().Type, "Send");
        EXPECT_EQ(rows.back().Message1, "driver@haul.test");
        EXPECT_EQ(rows.back().Message3, "");
        EXPECT_TRUE(answerer.Dialogs().empty());
        EXPECT_TRUE(Alerts().empty());
    }
}

TEST_F(SendMailTest, SendStillUnderWayAtTheCloseLimitIsEndedAndLogged) {
    ScriptedRelay relay({.StallAfterData = true});
    Account(relay.Port(), TIdUseTLS::utNoTLSSupport, TIdSMTPAuthenticationType::satNone);
    TDMSendMail mail;
    mail.AddTo("driver@haul.test");
    QSignalSpy finished(&mail, &TDMSendMail::SendFinished);
    ScopedDialogAnswerer answerer;
    ASSERT_TRUE(mail.ActionSendUsingSMTP->Execute());
    // Waits until the relay holds the message, so the send is past the data when the close limit
    // starts.
    ASSERT_TRUE(WaitUntil([&relay] { return relay.DataSizes().size() == 1; }, std::chrono::seconds(10)));
    QElapsedTimer elapsed;
    elapsed.start();
    // Given 2 s, FinishSendsUnderWay waits at least that long and returns within 5 s. It ends the
    // send, emits SendFinished once and logs the ending text without showing anything.
    TDMSendMail::FinishSendsUnderWay(std::chrono::seconds(2));
    EXPECT_LT(elapsed.elapsed(), 5000);
    EXPECT_GE(elapsed.elapsed(), 2000);
    EXPECT_FALSE(mail.Sending());
    EXPECT_EQ(finished.count(), 1);
    const auto rows = LogRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Message1, "driver@haul.test");
    EXPECT_EQ(rows[0].Message3, "The send was ended before the relay accepted the message.");
    EXPECT_TRUE(answerer.Dialogs().empty());
    // Processing events afterwards must not deliver a second SendFinished or raise a dialog.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(answerer.Dialogs().empty());
}

TEST_F(SendMailTest, LongSubjectsAreFoldedAndReachTheRelayAsTheyWere) {
    // Builds "Ticket 0 Ticket 9 ..." where each number is the text length so far, until it has at
    // least 2000 characters.
    QString words;
    while (words.size() < 2000) words += QStringLiteral("Ticket %1 ").arg(words.size());
    // Words, one run without blanks, repeated non-ASCII text and a short subject. Each must reach
    // the relay as it was while every header line stays within 78 characters.
    const QString subjects[] = {
        words.left(2000),
        QString(2000, 'x'),
        QString("Grüße aus der Waage ").repeated(100),
        "Short one",
    };
    SmtpRelay relay({.AuthWithoutTls = true});
    Account(relay.Port(), TIdUseTLS::utNoTLSSupport, TIdSMTPAuthenticationType::satNone);
    for (const QString& subject : subjects) {
        TDMSendMail mail;
        mail.AddTo("driver@haul.test");
        mail.Subject = subject;
        EXPECT_TRUE(Send(mail).empty()) << subject.left(20).toStdString();
    }
    const auto messages = relay.Messages();
    ASSERT_EQ(messages.size(), std::size(subjects));
    for (size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(subjects[i].left(20).toStdString());
        EXPECT_EQ(messages[i].Subject, subjects[i]);
        const QString headers = messages[i].Data.left(messages[i].Data.indexOf("\r\n\r\n"));
        for (const QString& line : headers.split("\r\n")) EXPECT_LE(line.size(), 78) << line.toStdString();
    }
    // A short subject goes out on one plain header line.
    EXPECT_TRUE(messages[3].Data.contains("\r\nSubject: Short one\r\n"));
}

TEST_F(SendMailTest, PipeAsAnAttachmentIsRefusedWithoutWaitingForIt) {
    SmtpRelay relay({.AuthWithoutTls = true});
    Account(relay.Port(), TIdUseTLS::utNoTLSSupport);
    const QString pipe = files.filePath("ticket.pdf");
    // Opening a FIFO for reading blocks until something writes to it. The send must throw
    // NotRegularFileText before reading it and before any connection is made.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    TDMSendMail mail;
    mail.AddTo("driver@haul.test");
    mail.AddAttachment(pipe);
    try {
        // The handler is called directly, so the exception thrown before the send starts reaches
        // the test.
        mail.ActionSendUsingSMTPExecute();
        ADD_FAILURE() << "a pipe was attached";
    } catch (const platform::Exception& error) {
        EXPECT_EQ(error.Message(), NotRegularFileText(pipe));
    }
    EXPECT_EQ(relay.Connections(), 0);
    EXPECT_TRUE(LogRows().empty());
}

TEST_F(SendMailTest, LargeAttachmentIsStreamedToTheRelayWithoutBeingHeldInMemory) {
    ScriptedRelay relay({});
    Account(relay.Port(), TIdUseTLS::utNoTLSSupport, TIdSMTPAuthenticationType::satNone);
    // 300 MiB, many times the 100 MB ceiling checked below.
    const qint64 size = 300LL * 1024 * 1024;
    const QString attachment = WriteFile("scan.pdf", "%PDF-1.4\n");
    ASSERT_TRUE(QFile::resize(attachment, size));  // sparse: no disk is used
    TDMSendMail mail;
    mail.AddTo("driver@haul.test");
    mail.AddAttachment(attachment);

    // Measurement starts after the attachment is set up, so only the send's own growth counts. The
    // rise must stay under 100 MB, a third of the file.
    const MemoryRise memory;
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_TRUE(Send(mail).empty());
    const qint64 rise = memory.PeakKb();
    std::cout << "300 MB attachment: " << MemoryRise::What() << " rose at most " << rise / 1024
              << " MB during the send, " << elapsed.elapsed() << " ms" << std::endl;
    EXPECT_LT(rise, 100 * 1024);

    ASSERT_EQ(relay.DataSizes().size(), 1);
    // Base64 turns each 3 bytes into 4, plus line breaks, so the data must exceed 4/3 of the file:
    // 300 MiB gives over 400 MiB.
    EXPECT_GT(relay.DataSizes()[0].toLongLong(), size * 4 / 3);
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0].Caption, "Email Sent");
}

TEST_F(SendMailTest, MessageAboveTheSizeTheRelayAnnouncesIsRefusedBeforeTheEnvelope) {
    // 6000 bytes of attachment, before encoding, already exceed a 5000-byte limit announced in
    // EHLO. The send stops after EHLO with no MAIL FROM and states the limit as 5.0 kB, at 1000
    // bytes per kB; with 100000 announced, the message goes through.
    const QString attachment = WriteFile("ticket.pdf", QByteArray(6000, 'p'));
    struct Case {
        qint64 relaySize;
        bool sent;
    };
    for (const Case& c : {Case{5000, false}, Case{100000, true}}) {
        SCOPED_TRACE(c.relaySize);
        ScriptedRelay relay({.Size = c.relaySize});
        Account(relay.Port(), TIdUseTLS::utNoTLSSupport);
        TDMSendMail mail;
        mail.AddTo("driver@haul.test");
        mail.AddAttachment(attachment);
        const auto dialogs = Send(mail);
        if (c.sent) {
            EXPECT_TRUE(dialogs.empty());
            EXPECT_EQ(relay.DataSizes().size(), 1);
            continue;
        }
        EXPECT_EQ(relay.Commands(), QStringList{"EHLO"});
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_TRUE(dialogs[0].Text.startsWith(
            "An error occured while sending your email to the following recipients:\n\ndriver@haul.test\n\n"));
        EXPECT_TRUE(dialogs[0].Text.contains("more than the 5.0 kB that the relay accepts"))
            << dialogs[0].Text.toStdString();
    }
}

TEST_F(SendMailTest, NonAsciiAddressGoesOnlyToARelayThatOffersSmtpUtf8) {
    {
        SCOPED_TRACE("no SMTPUTF8");
        ScriptedRelay relay({});
        Account(relay.Port(), TIdUseTLS::utNoTLSSupport);
        TDMSendMail mail;
        // Without SMTPUTF8 in the EHLO reply, a non-ASCII address stops the send after EHLO, and
        // the box ends with the reason.
        mail.AddTo("zoë@haul.test");
        const auto dialogs = Send(mail);
        EXPECT_EQ(relay.Commands(), QStringList{"EHLO"});
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_TRUE(
            dialogs[0].Text.endsWith("The address \"zoë@haul.test\" is not plain ASCII, and the relay does "
                                     "not accept such addresses (it does not offer SMTPUTF8)."))
            << dialogs[0].Text.toStdString();
    }
    {
        SCOPED_TRACE("SMTPUTF8 offered");
        // With SMTPUTF8 offered, the address reaches the relay as written.
        SmtpRelay relay({.AuthWithoutTls = true, .SmtpUtf8 = true});
        Account(relay.Port(), TIdUseTLS::utNoTLSSupport, TIdSMTPAuthenticationType::satNone);
        TDMSendMail mail;
        mail.AddTo("zoë@haul.test");
        const auto dialogs = Send(mail);
        EXPECT_TRUE(dialogs.empty()) << (dialogs.empty() ? "" : dialogs[0].Text.toStdString());
        ASSERT_EQ(relay.Messages().size(), 1u);
        EXPECT_EQ(relay.Messages()[0].Recipients, QStringList{"zoë@haul.test"});
    }
}

TEST_F(SendMailTest, SealedPasswordWithoutItsKeyIsNoPasswordAndStaysStoredAsItWas) {
    enum class KeyFile { Missing, Changed, Fifo };
    struct Case {
        const char* name;
        KeyFile keyFile;
    };
    // After Account stores a sealed password, the key file is removed, replaced by other bytes, or
    // replaced by a FIFO. In each case the send throws before connecting, logs nothing, leaves the
    // settings file byte for byte as it was, and does not create a missing key.
    for (const Case& c : {Case{"key missing", KeyFile::Missing}, Case{"key changed", KeyFile::Changed},
                          Case{"a FIFO in place of the key", KeyFile::Fifo}}) {
        SCOPED_TRACE(c.name);
        SmtpRelay relay({.User = kUser, .Password = kPassword, .AuthWithoutTls = true});
        Account(relay.Port(), TIdUseTLS::utNoTLSSupport);
        ASSERT_TRUE(ReadBytes(EmailSettingsFile()).contains("secretbox:"));
        ASSERT_TRUE(QFile::remove(EmailSecretKeyFileName()));
        if (c.keyFile == KeyFile::Fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(EmailSecretKeyFileName()), 0600), 0);
        }
        if (c.keyFile == KeyFile::Changed) {
            QFile key(EmailSecretKeyFileName());
            ASSERT_TRUE(key.open(QIODevice::WriteOnly));
            // A 32-byte key other than the one that sealed the password, given owner-only
            // permissions.
            key.write(QByteArray(32, '\x5a'));
            key.close();
            key.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        // The file's bytes are kept so they can be checked as unchanged after the failed send.
        const QByteArray stored = ReadBytes(EmailSettingsFile());

        TDMSendMail mail;
        mail.AddTo("driver@haul.test");
        try {
            mail.ActionSendUsingSMTPExecute();
            ADD_FAILURE() << "the send went on without a password";
        } catch (const platform::Exception& error) {
            EXPECT_EQ(error.Message(),
                      "The stored e-mail password cannot be read (its key is missing or changed); enter the "
                      "password again");
        }
        EXPECT_EQ(relay.Connections(), 0);
        EXPECT_TRUE(relay.Messages().empty());
        EXPECT_TRUE(LogRows().empty());
        EXPECT_EQ(ReadBytes(EmailSettingsFile()), stored);
        EXPECT_EQ(QFileInfo::exists(EmailSecretKeyFileName()), c.keyFile != KeyFile::Missing);
        // The key is removed at the end so the next case starts without one.
        QFile::remove(EmailSecretKeyFileName());
    }
}

TEST_F(SendMailTest, MissingAttachmentFailsBeforeTheRelayIsContacted) {
    SmtpRelay relay({.AuthWithoutTls = true});
    Account(relay.Port(), TIdUseTLS::utNoTLSSupport);
    TDMSendMail mail;
    mail.AddTo("driver@haul.test");
    mail.AddAttachment(files.filePath("missing.pdf"));
    // A missing attachment throws before any relay contact or log row.
    EXPECT_THROW(mail.ActionSendUsingSMTPExecute(), platform::Exception);
    EXPECT_TRUE(LogRows().empty());
    EXPECT_TRUE(relay.Messages().empty());
}

TEST_F(SendMailTest, DefaultsComeFromTheSettingsAndADisabledPathDoesNotRun) {
    {
        TDMEmailSettings settings;
        settings.IdSMTPSettings.Host = "127.0.0.1";
        // Tag 0 switches SMTP off, and InternetSendMail1 enabled turns on the default-client path.
        settings.IdSMTPSettings.Tag = 0;
        settings.IdMessageSettings.From.Address = "scale@weigh.test";
        settings.IdMessageSettings.ReplyTo = {"b@weigh.test", "A@weigh.test"};
        settings.InternetSendMail1->SetEnabled(true);
    }
    TDMSendMail mail;
    EXPECT_EQ(mail.From, "scale@weigh.test");
    EXPECT_EQ(mail.GetReplyToList().Items(), (QStringList{"A@weigh.test", "b@weigh.test"}));
    EXPECT_FALSE(mail.ActionSendUsingSMTP->Enabled());
    EXPECT_TRUE(mail.ActionSendUsingDefaultClient->Enabled());
    // With SMTP switched off, the action is disabled and Execute returns false without logging
    // anything.
    EXPECT_FALSE(mail.ActionSendUsingSMTP->Execute());
    EXPECT_TRUE(LogRows().empty());
}

// xdg-email stand-ins on PATH: one that records its arguments (one per line) and ends with the given code.
class MailClientTest : public SendMailTest {
protected:
    void SetUp() override {
        SendMailTest::SetUp();
        // PATH is saved so TearDown can restore it after InstallStub or the missing-client case
        // changes it.
        oldPath = qgetenv("PATH");
    }
    void TearDown() override {
        qputenv("PATH", oldPath);
        SendMailTest::TearDown();
    }
    void InstallStub(int exitCode) {
        // The script appends each argument, on its own line, to arguments.txt and exits with
        // exitCode. Its folder goes first on PATH so it is found before any installed xdg-email.
        const QString script =
            WriteFile("bin/xdg-email", QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" "
                                                      ">> \"%1\"; done\nexit %2\n")
                                           .arg(files.filePath("arguments.txt"))
                                           .arg(exitCode)
                                           .toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(files.filePath("bin")) + ":" + oldPath);
    }
    QStringList RecordedArguments() {
        // SkipEmptyParts drops the trailing empty line, and with it any empty argument.
        return QString::fromUtf8(ReadBytes(files.filePath("arguments.txt"))).split('\n', Qt::SkipEmptyParts);
    }

    QByteArray oldPath;
};

TEST_F(MailClientTest, MessageGoesToTheMailClientAsAnArgumentListAndSuccessIsShown) {
    InstallStub(0);
    const QString ticket = WriteFile("my tickets/Ticket 1.pdf", "%PDF-1.4\n");
    TDMSendMail mail;
    mail.AddTo("b@haul.test;a@haul.test");
    mail.AddCc("office@haul.test");
    mail.AddBcc("audit@haul.test");
    mail.Subject = "Ticket; $(rm -rf ~)";
    mail.GetPlainText() << "Line one"
                        << "Line two";
    mail.AddAttachment(ticket);
    mail.ActionSendUsingDefaultClientExecute();
    ASSERT_TRUE(WaitUntil([] { return !Alerts().empty(); }, std::chrono::seconds(30)));
    // Recipients come out sorted per kind, and the subject with shell characters arrives as one
    // argument. The body follows --body, its two lines split by the record, and the path with
    // blanks is one argument after --attach: the message goes to the client as an argument list.
    EXPECT_EQ(RecordedArguments(),
              (QStringList{"--utf8", "--to", "a@haul.test", "--to", "b@haul.test", "--cc", "office@haul.test", "--bcc",
                           "audit@haul.test", "--subject", "Ticket; $(rm -rf ~)", "--body", "Line one", "Line two",
                           "--attach", ticket}));
    EXPECT_EQ(Alerts()[0].Caption, "Email Sent");
    EXPECT_EQ(Alerts()[0].Text, "The message was handed to the mail client.");
    EXPECT_EQ(Alerts()[0].ImageIndex, 1);
    // Handing the message to the client shows a success alert but writes no log row.
    EXPECT_TRUE(LogRows().empty());
}

TEST_F(MailClientTest, FailingOrMissingMailClientIsShownAsAnErrorAlert) {
    struct Case {
        int exitCode;  // -1: no xdg-email at all
        QString text;
    };
    // Exit codes 2 to 4 give fixed texts, and any other code gives the invalid-status text. With
    // no xdg-email found, the cancelled text is expected.
    const Case cases[] = {
        {2, "An attachment file was not found."},        {3, "The user cancelled the dialog."},
        {4, "One or more unspecified errors occurred."}, {77, "The status code is not a valid one."},
        {-1, "The user cancelled the dialog."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitCode);
        CloseAlerts();
        // A code of -1 sets PATH to a folder with no program in it, so no xdg-email can be found.
        if (c.exitCode >= 0)
            InstallStub(c.exitCode);
        else
            qputenv("PATH", QFile::encodeName(files.filePath("empty-bin")));
        TDMSendMail mail;
        mail.AddTo("a@haul.test");
        mail.ActionSendUsingDefaultClientExecute();
        ASSERT_TRUE(WaitUntil([] { return !Alerts().empty(); }, std::chrono::seconds(30)));
        EXPECT_EQ(Alerts()[0].Caption, "Error");
        EXPECT_EQ(Alerts()[0].ImageIndex, 0);
        EXPECT_EQ(Alerts()[0].Text, c.text);
    }
}

}  // namespace
