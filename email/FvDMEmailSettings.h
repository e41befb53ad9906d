// The e-mail account of the program: the SMTP relay, its TLS options, sender and reply-to, the switch to the
// desktop's mail client, the stored message texts, the relay presets and the reachability probe. Kept in
// TDMEmailSettings_settings.ini in the Settings folder; each instance lives for one operation and stores the
// file when it is deleted.
#pragma once

#include "platform/core/Action.h"
#include "platform/core/PropertyStore.h"
#include "platform/data/DataSource.h"
#include "platform/data/MemTable.h"
#include "services/DMSystem.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace kestrelon {

enum class TIdSMTPAuthenticationType { satNone, satDefault, satSASL };
enum class TIdUseTLS { utNoTLSSupport, utUseImplicitTLS, utUseRequireTLS, utUseExplicitTLS };

QString AuthTypeText(TIdSMTPAuthenticationType type);
QString UseTLSText(TIdUseTLS mode);

// The relay and the login of an SMTP account: what a preset puts in force and what a send connects with.
struct SmtpAccount {
    QString Host;
    int Port = 25;
    TIdSMTPAuthenticationType AuthType = TIdSMTPAuthenticationType::satDefault;
    TIdUseTLS UseTLS = TIdUseTLS::utNoTLSSupport;
    QString Username;
    QString Password;
};

// An SMTP account as the client settings hold it. The mail-agent address is the relay's own sender address.
struct TIdSMTP : SmtpAccount {
    QString Name;
    QString MailAgent;
    int Tag = 0;
    QString IOHandler;
};

// The TLS options shared by the account and the presets. Only TLS 1.2 is taken as the method: a send never
// negotiates an older protocol.
struct TIdSSLIOHandlerSocketOpenSSL {
    QString Name;
    QString Method = QStringLiteral("sslvTLSv1_2");
    QString SSLVersions = QStringLiteral("[sslvTLSv1_2]");
    QString Mode = QStringLiteral("sslmUnassigned");
};

// An e-mail address with an optional display name, in the "Name <address>" form of its full text.
struct TIdEmailAddressItem {
    QString Name;
    QString Address;
    QString Text() const;
    // A text of the "Name <address>" form sets both; anything else is the address with no name.
    void SetText(const QString& text);
};

// The header fields and body of a message.
struct TIdMessage {
    QString Name;
    TIdEmailAddressItem From;
    QStringList ReplyTo;
    QStringList Body;
};

class TDMEmailSettings : public QObject {
    Q_OBJECT

public:
    // Fills the recipient kinds and restores the settings file (applying the Mailjet preset on first use).
    explicit TDMEmailSettings(QObject* owner = nullptr);
    // Writes the settings file.
    ~TDMEmailSettings() override;

    // Whether a TCP connection to host:port opens within 2 s; every failure is false and nothing is shown.
    bool TestConnection(const QString& host, int port);

    void ActionEmailUseMailjetExecute();
    void ActionEmailUseSendGridExecute();
    void ActionEmailUseSMTP2GoExecute();

    // The web server the SMTP send probes first ("host" or "host:port"; port 80 unless given).
    QString ReachabilityHost() const { return reachabilityHost_; }
    // The TLS protocol method that a send takes from the shared options.
    QString TLSProtocolMethod() const { return IdSSLIOHandlerSocketOpenSSL1.Method; }
    QString SettingsFileName() const { return cxPropertiesStore1.StorageName(); }
    // Whether the file held a sealed password that this user's key does not open (the key is missing or
    // was replaced) and no other password has been set since: then there is no password to send.
    bool PasswordUnreadable() const { return IdSMTPSettings.Password.isEmpty() && !unreadablePassword_.isEmpty(); }

    static constexpr int kProbeTimeoutMs = 2000;

    TIdSMTP IdSMTPSettings;
    TIdSMTP IdSMTPMailjet;
    TIdSMTP IdSMTPSendGrid;
    TIdSMTP IdSMTPSMTP2Go;
    TIdSSLIOHandlerSocketOpenSSL IdSSLIOHandlerSocketOpenSSL1;
    TIdMessage IdMessageSettings;
    TIdMessage IdMessageTicket;
    TIdMessage IdMessageInvoice;
    platform::ActionList* ActionListEmail;
    // Only its Enabled flag is used: on, messages go to the desktop's mail client.
    platform::Action* InternetSendMail1;
    platform::Action* ActionEmailUseMailjet;
    platform::Action* ActionEmailUseSendGrid;
    platform::Action* ActionEmailUseSMTP2Go;
    // ID (integer) and Description: 0 "To", 1 "Cc", 2 "Bcc".
    platform::MemTable FDMemTableEmailVia;
    platform::DataSource DataSourceEmailVia;
    LookupComboBoxEditProperties cxEditRepositoryEmailLookupComboBoxEmailVia;
    platform::PropertyStore cxPropertiesStore1;

private:
    void BuildPresets();
    void BuildActions();
    void FillEmailVia();
    void BuildPropertiesStore();
    void AfterConstruction();
    void ApplyPreset(const TIdSMTP& preset);

    QString reachabilityHost_;
    // The sealed value that could not be opened, stored back as it was so the real password is not lost.
    QString unreadablePassword_;
};

}  // namespace kestrelon
