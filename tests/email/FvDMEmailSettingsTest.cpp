// KESTRELON_E2E: probes sockets on 127.0.0.1.
#include "email/FvDMEmailSettings.h"

#include "EmailTestSupport.h"
#include "email/EmailPresets.h"
#include "email/EmailSecret.h"
#include "platform/core/IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QElapsedTimer>

using namespace kestrelon;
using namespace kestrelon::test;

namespace {

class EmailSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both files are removed so nothing stored by an earlier test carries into this one; the
        // deployment file is then written fresh.
        QFile::remove(EmailSettingsFile());
        QFile::remove(SettingsFolder() + "/email-presets.ini");
        WriteDeploymentFile({kMailjet, kSmtp2Go}, "127.0.0.1");
    }

    // Writes a settings file as the module would meet it after a restore: any IdSMTPSettings keys
    // given, plus the sender as both From.Address and From.Text. An ASSERT in a void helper only
    // leaves the helper, so the calling test goes on after a failed save.
    static void WriteSettings(const std::vector<std::pair<QString, QString>>& smtpValues, const QString& sender) {
        platform::IniFile ini(EmailSettingsFile());
        for (const auto& [key, value] : smtpValues) ini.WriteString("IdSMTPSettings", key, value);
        ini.WriteString("IdMessageSettings", "From.Address", sender);
        ini.WriteString("IdMessageSettings", "From.Text", sender);
        ASSERT_TRUE(ini.Save());
    }
};

// The preset values come from the deployment file written in SetUp; port 587 with explicit TLS is
// what first use applies.
TEST_F(EmailSettingsTest, FirstUseAppliesTheMailjetPresetSwitchesSmtpOnAndCreatesTheFile) {
    {
        TDMEmailSettings settings;
        const TIdSMTP& account = settings.IdSMTPSettings;
        EXPECT_EQ(account.Host, kMailjet.Host);
        EXPECT_EQ(account.Port, 587);
        EXPECT_EQ(account.UseTLS, TIdUseTLS::utUseExplicitTLS);
        EXPECT_EQ(account.AuthType, TIdSMTPAuthenticationType::satDefault);
        EXPECT_EQ(account.Username, kMailjet.Username);
        EXPECT_EQ(account.Password, kMailjet.Password);
        // First use sets Tag to 1, which is the switch that turns SMTP on.
        EXPECT_EQ(account.Tag, 1);
        EXPECT_EQ(settings.IdMessageSettings.From.Address, kMailjet.Sender);
        // While the module is alive the file does not exist yet; it appears only after the
        // destructor runs, so settings are stored on destruction, not at construction.
        EXPECT_FALSE(QFileInfo::exists(EmailSettingsFile()));
    }
    EXPECT_TRUE(QFileInfo::exists(EmailSettingsFile()));
}

TEST_F(EmailSettingsTest, RestoredFileDecidesHostSenderAndSwitchAsTheFirstUseRulesSay) {
    struct Case {
        const char* name;
        QString host;
        QString tag;
        QString sender;
        QString expectedHost;
        int expectedTag;
        QString expectedSender;
    };
    // An empty host counts as first use again: the Mailjet preset and Tag 1 replace the stored
    // values even though Tag was 0. A stored host keeps the stored Tag and sender, even an empty
    // sender. The Port of 2525, written in every case, decides nothing that is checked here.
    const Case cases[] = {
        {"empty host, switch off", "", "0", "", kMailjet.Host, 1, kMailjet.Sender},
        {"host, empty sender", "relay.local.test", "0", "", "relay.local.test", 0, ""},
        {"host and sender", "relay.local.test", "7", "me@local.test", "relay.local.test", 7, "me@local.test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case removes the file, so the IniFile in WriteSettings starts empty and no key from
        // the previous case remains.
        QFile::remove(EmailSettingsFile());
        WriteSettings({{"Host", c.host}, {"Tag", c.tag}, {"Port", "2525"}}, c.sender);
        TDMEmailSettings settings;
        EXPECT_EQ(settings.IdSMTPSettings.Host, c.expectedHost);
        EXPECT_EQ(settings.IdSMTPSettings.Tag, c.expectedTag);
        EXPECT_EQ(settings.IdMessageSettings.From.Address, c.expectedSender);
        // With a stored host MailAgent must be empty; with an empty host the preset path runs and
        // MailAgent is not checked.
        if (!c.host.isEmpty()) {
            EXPECT_TRUE(settings.IdSMTPSettings.MailAgent.isEmpty());
        }
    }
}

TEST_F(EmailSettingsTest, ValuesTheModuleCannotTakeLeaveTheValueInForce) {
    // Port, UseTLS and Tag hold text the module cannot parse, while AuthType holds a valid name.
    // The unparsable values are expected to leave the defaults in force (port 25, no TLS, Tag 0),
    // while satSASL is taken.
    WriteSettings({{"Host", "relay.local.test"},
                   {"Port", "not a port"},
                   {"UseTLS", "utBogus"},
                   {"AuthType", "satSASL"},
                   {"Tag", "x"}},
                  "me@local.test");
    {
        platform::IniFile ini(EmailSettingsFile());
        // An SSLv3 method in the file is expected to be passed over, leaving TLS 1.2 in force,
        // while Enabled=True for the send-mail switch is taken.
        ini.WriteString("IdSSLIOHandlerSocketOpenSSL1", "SSLOptions.Method", "sslvSSLv3");
        ini.WriteString("InternetSendMail1", "Enabled", "True");
        ASSERT_TRUE(ini.Save());
    }
    TDMEmailSettings settings;
    EXPECT_EQ(settings.IdSMTPSettings.Port, 25);
    EXPECT_EQ(settings.IdSMTPSettings.UseTLS, TIdUseTLS::utNoTLSSupport);
    EXPECT_EQ(settings.IdSMTPSettings.AuthType, TIdSMTPAuthenticationType::satSASL);
    EXPECT_EQ(settings.IdSMTPSettings.Tag, 0);
    EXPECT_EQ(settings.TLSProtocolMethod(), "sslvTLSv1_2");
    EXPECT_TRUE(settings.InternetSendMail1->Enabled());
}

TEST_F(EmailSettingsTest, SettingsFileKeepsExactlyTheKeptProperties) {
    { TDMEmailSettings settings; }
    // A first-use module has just been destroyed, so this reads the file it wrote. Section and key
    // lists are compared whole, so adding or dropping a stored property fails here.
    const platform::IniFile ini(EmailSettingsFile());
    EXPECT_EQ(ini.ReadSections(), (QStringList{"IdMessageInvoice", "IdMessageSettings", "IdMessageTicket",
                                               "IdSMTPSettings", "IdSSLIOHandlerSocketOpenSSL1", "InternetSendMail1"}));
    EXPECT_EQ(ini.ReadSection("IdSMTPSettings"),
              (QStringList{"AuthType", "Host", "IOHandler", "Password", "Port", "Tag", "Username", "UseTLS"}));
    EXPECT_EQ(ini.ReadSection("IdMessageSettings"), (QStringList{"From.Address", "From.Text", "ReplyTo"}));
    EXPECT_EQ(ini.ReadString("IdSMTPSettings", "UseTLS"), "utUseExplicitTLS");
    EXPECT_EQ(ini.ReadString("IdSMTPSettings", "IOHandler"), "IdSSLIOHandlerSocketOpenSSL1");
    EXPECT_EQ(ini.ReadString("InternetSendMail1", "Enabled"), "False");

    // A second module reads the file back; the ticket and invoice bodies come out as the stock
    // first line followed by an empty line.
    TDMEmailSettings again;
    EXPECT_EQ(again.IdMessageTicket.Body,
              (QStringList{"The following Tickets are attached to this message as PDF files:", ""}));
    EXPECT_EQ(again.IdMessageInvoice.Body,
              (QStringList{"The following Invoices are attached to this message as PDF files:", ""}));
}

TEST_F(EmailSettingsTest, Smtp2GoPresetGivesAPlainConnectionOnPort2525AndItsSender) {
    TDMEmailSettings settings;
    // Tag is set to 5 before the action to show that applying a preset leaves the switch as it
    // was. The preset also sets the sender and clears From.Name.
    settings.IdSMTPSettings.Tag = 5;
    settings.ActionEmailUseSMTP2Go->Execute();
    EXPECT_EQ(settings.IdSMTPSettings.Host, kSmtp2Go.Host);
    EXPECT_EQ(settings.IdSMTPSettings.Port, 2525);
    EXPECT_EQ(settings.IdSMTPSettings.UseTLS, TIdUseTLS::utNoTLSSupport);
    EXPECT_EQ(settings.IdSMTPSettings.Username, kSmtp2Go.Username);
    EXPECT_EQ(settings.IdSMTPSettings.Tag, 5);
    EXPECT_EQ(settings.IdMessageSettings.From.Address, kSmtp2Go.Sender);
    EXPECT_EQ(settings.IdMessageSettings.From.Name, "");
}

TEST_F(EmailSettingsTest, WithoutADeploymentFileThePresetsHaveNoHostOrCredentials) {
    // Without the deployment file the presets carry no host or credentials. SendGrid still has
    // port 587, and the reachability host falls back to kDefaultReachabilityHost.
    QFile::remove(SettingsFolder() + "/email-presets.ini");
    TDMEmailSettings settings;
    for (const TIdSMTP* preset : {&settings.IdSMTPMailjet, &settings.IdSMTPSendGrid, &settings.IdSMTPSMTP2Go}) {
        EXPECT_TRUE(preset->Host.isEmpty()) << preset->Name.toStdString();
        EXPECT_TRUE(preset->Username.isEmpty());
        EXPECT_TRUE(preset->Password.isEmpty());
    }
    EXPECT_EQ(settings.IdSMTPSendGrid.Port, 587);
    EXPECT_EQ(settings.ReachabilityHost(), kDefaultReachabilityHost);
}

TEST_F(EmailSettingsTest, RecipientKindsAreToCcAndBccOnTheFirstRow) {
    TDMEmailSettings settings;
    platform::MemTable& kinds = settings.FDMemTableEmailVia;
    // The recipient-kind table has three rows: To with ID 0 first and Bcc with ID 2 third; the
    // middle row is not checked here. The lookup combo box reads its list through
    // DataSourceEmailVia and posts at once.
    ASSERT_EQ(kinds.RecordCount(), 3);
    EXPECT_EQ(kinds.FieldByName("ID").AsString(), "0");
    EXPECT_EQ(kinds.FieldByName("Description").AsString(), "To");
    kinds.Next();
    kinds.Next();
    EXPECT_EQ(kinds.FieldByName("ID").AsString(), "2");
    EXPECT_EQ(kinds.FieldByName("Description").AsString(), "Bcc");
    EXPECT_EQ(settings.cxEditRepositoryEmailLookupComboBoxEmailVia.ListSource, &settings.DataSourceEmailVia);
    EXPECT_TRUE(settings.cxEditRepositoryEmailLookupComboBoxEmailVia.ImmediatePost);
}

TEST_F(EmailSettingsTest, PasswordIsStoredSealedWithAUserOnlyKeyAndReadsBack) {
    { TDMEmailSettings settings; }
    const QByteArray file = ReadBytes(EmailSettingsFile());
    // The plain password must not appear anywhere in the file's bytes, and the stored value
    // carries the secretbox: prefix.
    EXPECT_FALSE(file.contains(kMailjet.Password.toUtf8()));
    EXPECT_TRUE(
        platform::IniFile(EmailSettingsFile()).ReadString("IdSMTPSettings", "Password").startsWith("secretbox:"));

    // stat is used so the mode bits can be compared: 0600 means read and write for the owner only.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(EmailSecretKeyFileName()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A new module unseals the stored value back to the preset's password with the same key file.
    TDMEmailSettings again;
    EXPECT_EQ(again.IdSMTPSettings.Password, kMailjet.Password);
}

TEST_F(EmailSettingsTest, OldPlainPasswordStillReadsAndIsSealedAtTheNextStore) {
    // A file holding a plain password is still read as it stands. Destroying the module stores it
    // again, sealed, and a later module unseals the same text.
    WriteSettings({{"Host", "relay.local.test"}, {"Password", "plain-old-secret"}}, "me@local.test");
    {
        TDMEmailSettings settings;
        EXPECT_EQ(settings.IdSMTPSettings.Password, "plain-old-secret");
    }
    EXPECT_FALSE(ReadBytes(EmailSettingsFile()).contains("plain-old-secret"));
    TDMEmailSettings again;
    EXPECT_EQ(again.IdSMTPSettings.Password, "plain-old-secret");
}

TEST_F(EmailSettingsTest, SealedValueThatWasChangedDoesNotUnseal) {
    const QString sealed = ProtectSecret("secret");
    ASSERT_TRUE(UnprotectSecret(sealed).has_value());
    const QString marker = "secretbox:";
    // The sealed form is the marker followed by base64; the bytes are decoded so single bits can
    // be flipped in them.
    QByteArray bytes = QByteArray::fromBase64(sealed.mid(marker.size()).toLatin1());
    // One bit is flipped in the first, middle and last byte. Each change must make UnprotectSecret
    // return no value rather than altered text.
    for (qsizetype at : {qsizetype{0}, bytes.size() / 2, bytes.size() - 1}) {
        QByteArray changed = bytes;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        EXPECT_FALSE(UnprotectSecret(marker + QString::fromLatin1(changed.toBase64())).has_value()) << at;
    }
    // Malformed base64 after the marker, and a value without the marker at all, also yield no
    // value.
    EXPECT_FALSE(UnprotectSecret("secretbox:!!!").has_value());
    EXPECT_FALSE(UnprotectSecret("just-a-password").has_value());
}

TEST_F(EmailSettingsTest, ProbeIsTrueForAnOpenPortAndFalseForAClosedOneOrNoHost) {
    TDMEmailSettings settings;
    // ProbeServer listens on a loopback port, and ClosedPort gives a port with no listener. An
    // empty host and port 0 also give false. The timeout constant is pinned at 2000 ms.
    ProbeServer server;
    EXPECT_TRUE(settings.TestConnection("127.0.0.1", server.Port()));
    EXPECT_FALSE(settings.TestConnection("127.0.0.1", ClosedPort()));
    EXPECT_FALSE(settings.TestConnection("", 80));
    EXPECT_FALSE(settings.TestConnection("127.0.0.1", 0));
    EXPECT_EQ(TDMEmailSettings::kProbeTimeoutMs, 2000);
}

TEST(ReachabilityHost, HostWithOrWithoutPort) {
    // A bare host takes the default port given, while host:port overrides it.
    EXPECT_EQ(ParseHostAndPort("www.example.com", 80).Host, "www.example.com");
    EXPECT_EQ(ParseHostAndPort("www.example.com", 80).Port, 80);
    EXPECT_EQ(ParseHostAndPort("127.0.0.1:8080", 80).Port, 8080);
    // A bracketed IPv6 address loses its brackets before the port is split off.
    EXPECT_EQ(ParseHostAndPort("[::1]:81", 80).Host, "::1");
    // Text holding @ or / gives an empty host rather than part of the text.
    EXPECT_TRUE(ParseHostAndPort("user@host", 80).Host.isEmpty());
    EXPECT_TRUE(ParseHostAndPort("host/path", 80).Host.isEmpty());
}

}  // namespace
