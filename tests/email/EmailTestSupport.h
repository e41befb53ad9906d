// Helpers of the e-mail tests: the loopback relay (tests/email/smtp_relay.py on aiosmtpd), test certificates
// made with openssl, the reachability web server stand-in, and the deployment file of the presets.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "platform/core/IniFile.h"
#include "services/FvDMFolderUtils.h"
#include "support/QStringPrinter.h"
#include "support/TestSupport.h"

namespace kestrelon::test {

inline QString EmailTestSourceDir() {
    return QDir::cleanPath(SchemaSourceDir() + "/../tests/email");
}

inline QString SettingsFolder() {
    return TDMFolderUtils::GetSettingsFolder();
}

// A key and a self-signed certificate for the given subject alternative name ("IP:127.0.0.1",
// "DNS:other.example"), written into folder as <name>.key and <name>.pem.
inline bool MakeCertificate(const QString& folder, const QString& name, const QString& altName) {
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                              "/CN=" + altName.section(':', 1), "-addext", "subjectAltName=" + altName, "-keyout",
                              folder + "/" + name + ".key", "-out", folder + "/" + name + ".pem"});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        ADD_FAILURE() << "openssl failed: " << openssl.readAll().toStdString();
        return false;
    }
    return true;
}

// A relay script run by python3 on 127.0.0.1; it prints "PORT <n>" once it listens, and is killed with
// the object.
class RelayProcess {
public:
    void Start(const QStringList& arguments) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start("/usr/bin/python3", QStringList{"-W", "ignore::DeprecationWarning"} + arguments);
        WaitUntil(
            [this] {
                output_ += process_.readAllStandardOutput();
                return output_.contains('\n') || process_.state() == QProcess::NotRunning;
            },
            std::chrono::seconds(30));
        const QByteArray line = output_.left(output_.indexOf('\n')).trimmed();
        if (line.startsWith("PORT ")) port_ = line.mid(5).toInt();
        EXPECT_GT(port_, 0) << "the test relay did not start";
    }
    ~RelayProcess() {
        process_.kill();
        process_.waitForFinished(10000);
    }
    int Port() const { return port_; }

private:
    QProcess process_;
    QByteArray output_;
    int port_ = 0;
};

// One received message as the relay wrote it.
struct ReceivedMessage {
    QString MailFrom;
    QStringList Recipients;
    QString Data;
    QString Subject;  // as Python's e-mail parser decodes it
    bool Encrypted = false;
    bool Authenticated = false;
    QString AuthMechanism;
    QString AuthLogin;
    QString AuthPassword;
    bool AuthEncrypted = false;
};

struct RelayOptions {
    QString Certificate;  // STARTTLS (or implicit TLS) with this certificate and its key beside it
    bool Implicit = false;
    QString User;
    QString Password;
    bool AuthWithoutTls = false;
    bool NoLoginMechanism = false;
    QString RefuseRecipient;
    bool Silent = false;
    bool SmtpUtf8 = false;
};

// The relay on 127.0.0.1; stopped with the object.
class SmtpRelay {
public:
    explicit SmtpRelay(const RelayOptions& options) {
        QStringList arguments{EmailTestSourceDir() + "/smtp_relay.py", "--out", out_.path()};
        if (!options.Certificate.isEmpty()) {
            arguments << "--cert" << options.Certificate + ".pem"
                      << "--key" << options.Certificate + ".key";
            if (options.Implicit) arguments << "--implicit";
        }
        if (!options.User.isEmpty()) arguments << "--user" << options.User << "--password" << options.Password;
        if (options.AuthWithoutTls) arguments << "--auth-plain-ok";
        if (options.NoLoginMechanism) arguments << "--no-login";
        if (!options.RefuseRecipient.isEmpty()) arguments << "--refuse-rcpt" << options.RefuseRecipient;
        if (options.Silent) arguments << "--silent";
        if (options.SmtpUtf8) arguments << "--smtputf8";
        process_.Start(arguments);
    }

    int Port() const { return process_.Port(); }

    // Connections the relay has accepted so far.
    int Connections() const { return ReadBytes(out_.filePath(QStringLiteral("connections"))).toInt(); }

    std::vector<ReceivedMessage> Messages() const {
        std::vector<ReceivedMessage> messages;
        for (int n = 1;; ++n) {
            QFile file(out_.filePath(QStringLiteral("message-%1.json").arg(n)));
            if (!file.open(QIODevice::ReadOnly)) break;
            const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
            ReceivedMessage message;
            message.MailFrom = object["mail_from"].toString();
            for (const auto& value : object["rcpt_tos"].toArray()) message.Recipients << value.toString();
            message.Data = object["data"].toString();
            message.Subject = object["subject"].toString();
            message.Encrypted = object["encrypted"].toBool();
            const QJsonObject auth = object["auth"].toObject();
            message.Authenticated = !auth.isEmpty();
            message.AuthMechanism = auth["mechanism"].toString();
            message.AuthLogin = auth["login"].toString();
            message.AuthPassword = auth["password"].toString();
            message.AuthEncrypted = auth["encrypted"].toBool();
            messages.push_back(message);
        }
        return messages;
    }

private:
    QTemporaryDir out_;
    RelayProcess process_;
};

// tests/email/scripted_relay.py: chosen EHLO capabilities, silence or a late answer after the data, and a
// large message counted rather than kept.
struct ScriptedRelayOptions {
    qint64 Size = 0;  // the SIZE announced; 0 announces none
    bool SmtpUtf8 = false;
    bool StallAfterData = false;  // no answer to the data nor to QUIT, the connection held open
    double AnswerDelaySec = 0;    // the data's answer comes this late
};

class ScriptedRelay {
public:
    explicit ScriptedRelay(const ScriptedRelayOptions& options) {
        QStringList arguments{EmailTestSourceDir() + "/scripted_relay.py", "--out", out_.path()};
        if (options.Size > 0) arguments << "--size" << QString::number(options.Size);
        if (options.SmtpUtf8) arguments << "--smtputf8";
        if (options.StallAfterData) arguments << "--stall-after-data";
        if (options.AnswerDelaySec > 0) arguments << "--answer-delay" << QString::number(options.AnswerDelaySec);
        process_.Start(arguments);
    }

    int Port() const { return process_.Port(); }
    // The verbs of the commands received, in order.
    QStringList Commands() const { return Lines("commands"); }
    // The byte count of each message's data.
    QStringList DataSizes() const { return Lines("data-sizes"); }

private:
    QStringList Lines(const QString& name) const {
        return QString::fromLatin1(ReadBytes(out_.filePath(name))).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir out_;
    RelayProcess process_;
};

// Stands in for the public web server of the reachability probe.
class ProbeServer {
public:
    ProbeServer() { EXPECT_TRUE(server_.listen(QHostAddress::LocalHost)); }
    int Port() const { return server_.serverPort(); }

private:
    QTcpServer server_;
};

// A port on 127.0.0.1 that nothing listens on.
inline int ClosedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// The deployment file in the Settings folder: one preset section per entry, and the reachability host.
struct PresetValues {
    QString Section;
    QString Host;
    QString Sender;
    QString Username;
    QString Password;
};

// The two presets of the deployment file the settings tests write.
inline const PresetValues kMailjet{"Mailjet", "in.mailjet.test", "agent@mailjet.test",
                                   "0123456789abcdef0123456789abcdef", "fedcba9876543210fedcba9876543210"};
inline const PresetValues kSmtp2Go{"SMTP2Go", "mail.smtp2go.test", "agent@smtp2go.test", "kestrel", "Ab12Cd34Ef56Gh78"};

inline void WriteDeploymentFile(const std::vector<PresetValues>& presets, const QString& reachabilityHost) {
    platform::IniFile ini(SettingsFolder() + "/email-presets.ini");
    for (const PresetValues& preset : presets) {
        ini.WriteString(preset.Section, "Host", preset.Host);
        ini.WriteString(preset.Section, "Sender", preset.Sender);
        ini.WriteString(preset.Section, "Username", preset.Username);
        ini.WriteString(preset.Section, "Password", preset.Password);
    }
    if (!reachabilityHost.isEmpty()) ini.WriteString("Reachability", "Host", reachabilityHost);
    ASSERT_TRUE(ini.Save());
}

inline QString EmailSettingsFile() {
    return SettingsFolder() + "/TDMEmailSettings_settings.ini";
}

}  // namespace kestrelon::test
