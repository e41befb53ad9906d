/*
 * Holds the program's e-mail account and message settings and keeps them in an ini file through a
 * property store. The constructor fills the three relay presets from the deployment values, makes
 * the actions and the recipient-kind lookup, and registers a getter and setter for each stored
 * value. Only then does it restore the file, so every restored value lands in a registered setter;
 * on first use, or when the host is empty, the Mailjet preset is applied. Setters pass over values
 * they cannot parse, and the password goes through the sealing functions both ways. The destructor
 * writes every registered value back, so each instance stores on deletion.
 */
#include "email/FvDMEmailSettings.h"

#include "email/EmailLogging.h"
#include "email/EmailPresets.h"
#include "email/EmailSecret.h"
#include "services/DMSystem.h"
#include "services/FvDMFolderUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpSocket>
#include <optional>

namespace kestrelon {

Q_LOGGING_CATEGORY(lcEmail, "kestrelon.email")

namespace {

// Base of the settings file name: AfterConstruction adds "_settings.ini", giving
// TDMEmailSettings_settings.ini in the Settings folder.
const QString kClassName = QStringLiteral("TDMEmailSettings");

// Compares the trimmed text, without regard to case, against the names AuthTypeText writes, so a
// stored value reads back as it was written. For example, " SATsasl " gives satSASL, while an
// unknown name gives nothing and the setter keeps the current type.
std::optional<TIdSMTPAuthenticationType> ParseAuthType(const QString& text) {
    for (auto type : {TIdSMTPAuthenticationType::satNone, TIdSMTPAuthenticationType::satDefault,
                      TIdSMTPAuthenticationType::satSASL})
        if (text.trimmed().compare(AuthTypeText(type), Qt::CaseInsensitive) == 0) return type;
    return std::nullopt;
}

// Uses the same matching against UseTLSText's names: "utuseexplicittls" gives utUseExplicitTLS,
// and anything else gives nothing.
std::optional<TIdUseTLS> ParseUseTLS(const QString& text) {
    for (auto mode : {TIdUseTLS::utNoTLSSupport, TIdUseTLS::utUseImplicitTLS, TIdUseTLS::utUseRequireTLS,
                      TIdUseTLS::utUseExplicitTLS})
        if (text.trimmed().compare(UseTLSText(mode), Qt::CaseInsensitive) == 0) return mode;
    return std::nullopt;
}

QStringList SplitAddressList(const QString& text) {
    QStringList addresses;
    for (const QString& piece : text.split(',', Qt::SkipEmptyParts))
        if (!piece.trimmed().isEmpty()) addresses << piece.trimmed();
    return addresses;
}

}  // namespace

// These are the names written to the settings file. A value outside the three cases gives an empty
// text, which ParseAuthType never matches.
QString AuthTypeText(TIdSMTPAuthenticationType type) {
    switch (type) {
        case TIdSMTPAuthenticationType::satNone:
            return QStringLiteral("satNone");
        case TIdSMTPAuthenticationType::satDefault:
            return QStringLiteral("satDefault");
        case TIdSMTPAuthenticationType::satSASL:
            return QStringLiteral("satSASL");
    }
    return {};
}

QString UseTLSText(TIdUseTLS mode) {
    switch (mode) {
        case TIdUseTLS::utNoTLSSupport:
            return QStringLiteral("utNoTLSSupport");
        case TIdUseTLS::utUseImplicitTLS:
            return QStringLiteral("utUseImplicitTLS");
        case TIdUseTLS::utUseRequireTLS:
            return QStringLiteral("utUseRequireTLS");
        case TIdUseTLS::utUseExplicitTLS:
            return QStringLiteral("utUseExplicitTLS");
    }
    return {};
}

// With a display name the text takes the Name <address> form; without one it is the bare address,
// which SetText reads back as an address with no name.
QString TIdEmailAddressItem::Text() const {
    if (Name.isEmpty()) return Address;
    return QStringLiteral("%1 <%2>").arg(Name, Address);
}

void TIdEmailAddressItem::SetText(const QString& text) {
    const QString trimmed = text.trimmed();
    const qsizetype open = trimmed.lastIndexOf('<');
    if (open >= 0 && trimmed.endsWith('>')) {
        QString name = trimmed.left(open).trimmed();
        // Quotes are removed only when they both open and close the name; a lone '"' stays as it
        // is.
        if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"')) name = name.mid(1, name.size() - 2);
        Name = name;
        Address = trimmed.mid(open + 1, trimmed.size() - open - 2).trimmed();
    } else {
        Name.clear();
        Address = trimmed;
    }
}

TDMEmailSettings::TDMEmailSettings(QObject* owner)
    : QObject(owner), FDMemTableEmailVia(this), DataSourceEmailVia(&FDMemTableEmailVia, this) {
    setObjectName(QStringLiteral("DMEmailSettings"));
    IdSMTPSettings.Name = QStringLiteral("IdSMTPSettings");
    IdSSLIOHandlerSocketOpenSSL1.Name = QStringLiteral("IdSSLIOHandlerSocketOpenSSL1");
    // IOHandler refers to the TLS options by name, and this is the only value its stored setter
    // accepts.
    IdSMTPSettings.IOHandler = IdSSLIOHandlerSocketOpenSSL1.Name;
    IdMessageSettings.Name = QStringLiteral("IdMessageSettings");
    IdMessageTicket.Name = QStringLiteral("IdMessageTicket");
    // These are the default bodies; a restored Body property replaces them.
    IdMessageTicket.Body = {QStringLiteral("The following Tickets are attached to this message as PDF files:"), {}};
    IdMessageInvoice.Name = QStringLiteral("IdMessageInvoice");
    IdMessageInvoice.Body = {QStringLiteral("The following Invoices are attached to this message as PDF files:"), {}};
    // The order matters. BuildPresets comes before AfterConstruction, which may copy the Mailjet
    // preset. BuildActions comes before BuildPropertiesStore, whose Enabled property reads
    // InternetSendMail1. BuildPropertiesStore comes before the restore, so each value in the file
    // has a setter.
    BuildPresets();
    BuildActions();
    FillEmailVia();
    BuildPropertiesStore();
    AfterConstruction();
}

TDMEmailSettings::~TDMEmailSettings() {
    // Writes every registered property back, sealing the password on the way, so each short-lived
    // instance saves what it restored plus any change made since.
    cxPropertiesStore1.StoreTo();
}

// Port, TLS mode and authentication are the relays' own; host, sender and credentials are the installation's.
void TDMEmailSettings::BuildPresets() {
    // The deployment values are read once here: the probe host is kept for ReachabilityHost, and
    // each preset takes its own section's host, sender and login.
    const EmailPresets deployment;
    reachabilityHost_ = deployment.ReachabilityHost();
    const auto fill = [&deployment](TIdSMTP& preset, const QString& name, const QString& section, int port,
                                    TIdUseTLS tls) {
        const EmailPresetDeployment values = deployment.Preset(section);
        preset.Name = name;
        preset.Port = port;
        preset.UseTLS = tls;
        preset.AuthType = TIdSMTPAuthenticationType::satDefault;
        preset.Host = values.Host;
        preset.MailAgent = values.Sender;
        preset.Username = values.Username;
        preset.Password = values.Password;
    };
    fill(IdSMTPMailjet, "IdSMTPMailjet", "Mailjet", 587, TIdUseTLS::utUseExplicitTLS);
    fill(IdSMTPSendGrid, "IdSMTPSendGrid", "SendGrid", 587, TIdUseTLS::utUseExplicitTLS);
    fill(IdSMTPSMTP2Go, "IdSMTPSMTP2Go", "SMTP2Go", 2525, TIdUseTLS::utNoTLSSupport);
}

void TDMEmailSettings::BuildActions() {
    ActionListEmail = new platform::ActionList(QStringLiteral("ActionListEmail"), this);
    InternetSendMail1 = &ActionListEmail->Add(QStringLiteral("InternetSendMail1"));
    InternetSendMail1->SetCaption(QStringLiteral("&Send Email..."));
    InternetSendMail1->SetHint(QStringLiteral("Send Email"));
    InternetSendMail1->SetCategory(QStringLiteral("Internet"));
    InternetSendMail1->SetEnabled(false);
    ActionEmailUseMailjet = &ActionListEmail->Add(QStringLiteral("ActionEmailUseMailjet"));
    ActionEmailUseMailjet->SetOnExecute([this] { ActionEmailUseMailjetExecute(); });
    ActionEmailUseSendGrid = &ActionListEmail->Add(QStringLiteral("ActionEmailUseSendGrid"));
    ActionEmailUseSendGrid->SetOnExecute([this] { ActionEmailUseSendGridExecute(); });
    ActionEmailUseSMTP2Go = &ActionListEmail->Add(QStringLiteral("ActionEmailUseSMTP2Go"));
    ActionEmailUseSMTP2Go->SetOnExecute([this] { ActionEmailUseSMTP2GoExecute(); });
}

void TDMEmailSettings::FillEmailVia() {
    FDMemTableEmailVia.setObjectName(QStringLiteral("FDMemTableEmailVia"));
    DataSourceEmailVia.setObjectName(QStringLiteral("DataSourceEmailVia"));
    // FillRecipientKinds fills the ID and Description columns that the lookup below refers to; the
    // combo shows Description and keeps ID.
    FillRecipientKinds(FDMemTableEmailVia);
    cxEditRepositoryEmailLookupComboBoxEmailVia.ListSource = &DataSourceEmailVia;
    cxEditRepositoryEmailLookupComboBoxEmailVia.KeyFieldNames = QStringLiteral("ID");
    cxEditRepositoryEmailLookupComboBoxEmailVia.ListFieldNames = QStringLiteral("Description");
    cxEditRepositoryEmailLookupComboBoxEmailVia.ShowHeader = false;
    cxEditRepositoryEmailLookupComboBoxEmailVia.GridLines = false;
    cxEditRepositoryEmailLookupComboBoxEmailVia.ImmediatePost = true;
}

// The settings file is edited outside the program: a value the module cannot take is passed over and the
// value in force stays.
void TDMEmailSettings::BuildPropertiesStore() {
    using platform::ParsePropertyBool;
    using platform::ParsePropertyInteger;
    using platform::PropertyBoolText;
    platform::PropertyStore& store = cxPropertiesStore1;
    // Body lines are joined with newlines for the file and split back on them, so ["Hello", "",
    // "Bye"] is stored as one value with an empty line between. An empty stored value gives one
    // empty line, not an empty list.
    const auto addBody = [&store](TIdMessage& message) {
        store.AddProperty(
            message.Name, "Body", [&message] { return message.Body.join('\n'); },
            [&message](const QString& value) { message.Body = value.split('\n'); });
    };
    addBody(IdMessageInvoice);

    TIdMessage& settings = IdMessageSettings;
    store.AddProperty(
        settings.Name, "From.Address", [&settings] { return settings.From.Address; },
        [&settings](const QString& value) { settings.From.Address = value.trimmed(); });
    // SetText also replaces the address, so when the file holds both From.Address and From.Text,
    // the one applied later decides the address.
    store.AddProperty(
        settings.Name, "From.Text", [&settings] { return settings.From.Text(); },
        [&settings](const QString& value) { settings.From.SetText(value); });
    // Stored as one comma-joined value and split back with SplitAddressList, which drops blank
    // entries.
    store.AddProperty(
        settings.Name, "ReplyTo", [&settings] { return settings.ReplyTo.join(','); },
        [&settings](const QString& value) { settings.ReplyTo = SplitAddressList(value); });
    addBody(IdMessageTicket);

    TIdSMTP& smtp = IdSMTPSettings;
    store.AddProperty(
        smtp.Name, "AuthType", [&smtp] { return AuthTypeText(smtp.AuthType); },
        [&smtp](const QString& value) {
            if (const auto type = ParseAuthType(value)) smtp.AuthType = *type;
        });
    store.AddProperty(
        smtp.Name, "Host", [&smtp] { return smtp.Host; },
        [&smtp](const QString& value) { smtp.Host = value.trimmed(); });
    store.AddProperty(
        smtp.Name, "IOHandler", [&smtp] { return smtp.IOHandler; },
        [this](const QString& value) {
            // The one TLS options component is the only handler there is to refer to.
            if (value.trimmed().compare(IdSSLIOHandlerSocketOpenSSL1.Name, Qt::CaseInsensitive) == 0)
                IdSMTPSettings.IOHandler = IdSSLIOHandlerSocketOpenSSL1.Name;
        });
    // Stored sealed with the user's key; an unsealed value is an older plain one and is sealed at the next
    // store. A sealed value that the key does not open is no password, and is written back untouched.
    store.AddProperty(
        smtp.Name, "Password",
        [this] { return PasswordUnreadable() ? unreadablePassword_ : ProtectSecret(IdSMTPSettings.Password); },
        [this](const QString& value) {
            // Clearing first means any later readable value ends the unreadable state; only the
            // failing branch below sets it again.
            unreadablePassword_.clear();
            if (!IsSealedSecret(value)) {
                IdSMTPSettings.Password = value;
            } else if (const auto plain = UnprotectSecret(value)) {
                IdSMTPSettings.Password = *plain;
            } else {
                qCWarning(lcEmail) << "The stored e-mail password cannot be opened with the key"
                                   << EmailSecretKeyFileName();
                // The password stays empty, so PasswordUnreadable reports true until another
                // password is set or a preset is applied.
                IdSMTPSettings.Password.clear();
                unreadablePassword_ = value;
            }
        });
    store.AddProperty(
        smtp.Name, "Port", [&smtp] { return QString::asprintf("%i", smtp.Port); },
        [&smtp](const QString& value) {
            // Only 1 to 65535 is taken; "0", "70000" or "abc" leave the port in force.
            if (const auto port = ParsePropertyInteger(value); port && *port > 0 && *port <= 65535) smtp.Port = *port;
        });
    store.AddProperty(
        smtp.Name, "Tag", [&smtp] { return QString::asprintf("%i", smtp.Tag); },
        [&smtp](const QString& value) {
            // Any integer is taken. TDMSendMail::LoadDefaults enables the SMTP send only for a
            // nonzero Tag.
            if (const auto tag = ParsePropertyInteger(value)) smtp.Tag = *tag;
        });
    store.AddProperty(
        smtp.Name, "Username", [&smtp] { return smtp.Username; },
        [&smtp](const QString& value) { smtp.Username = value; });
    store.AddProperty(
        smtp.Name, "UseTLS", [&smtp] { return UseTLSText(smtp.UseTLS); },
        [&smtp](const QString& value) {
            if (const auto mode = ParseUseTLS(value)) smtp.UseTLS = *mode;
        });

    TIdSSLIOHandlerSocketOpenSSL& ssl = IdSSLIOHandlerSocketOpenSSL1;
    // Older protocols than TLS 1.2 are not taken from the file: a send never offers them.
    store.AddProperty(
        ssl.Name, "SSLOptions.Method", [&ssl] { return ssl.Method; },
        [&ssl](const QString& value) {
            // The canonical spelling is stored whatever the case in the file, so "SSLVTLSV1_2" is
            // written back as sslvTLSv1_2.
            if (value.trimmed().compare("sslvTLSv1_2", Qt::CaseInsensitive) == 0) ssl.Method = "sslvTLSv1_2";
        });
    store.AddProperty(
        ssl.Name, "SSLOptions.SSLVersions", [&ssl] { return ssl.SSLVersions; },
        [&ssl](const QString& value) {
            if (value.trimmed().compare("[sslvTLSv1_2]", Qt::CaseInsensitive) == 0) ssl.SSLVersions = "[sslvTLSv1_2]";
        });
    store.AddProperty(
        ssl.Name, "SSLOptions.Mode", [&ssl] { return ssl.Mode; },
        [&ssl](const QString& value) {
            // Takes one of the four mode names in its canonical spelling. At most one name can
            // match, so the loop needs no break.
            static const QStringList modes{"sslmUnassigned", "sslmClient", "sslmServer", "sslmBoth"};
            for (const QString& mode : modes)
                if (value.trimmed().compare(mode, Qt::CaseInsensitive) == 0) ssl.Mode = mode;
        });

    store.AddProperty(
        "InternetSendMail1", "Enabled", [this] { return PropertyBoolText(InternetSendMail1->Enabled()); },
        [this](const QString& value) {
            // ParsePropertyBool gives nothing for a text it cannot read, and the flag then keeps
            // its value.
            if (const auto enabled = ParsePropertyBool(value)) InternetSendMail1->SetEnabled(*enabled);
        });
}

void TDMEmailSettings::AfterConstruction() {
    {
        const TDMFolderUtils folders;
        cxPropertiesStore1.SetStorageName(
            QDir(TDMFolderUtils::GetSettingsFolder()).filePath(kClassName + QStringLiteral("_settings.ini")));
    }
    // With no file yet, or a file whose host is empty after the restore, the Mailjet preset is
    // applied and Tag is set to 1, which makes TDMSendMail enable its SMTP action.
    if (QFileInfo::exists(cxPropertiesStore1.StorageName())) {
        cxPropertiesStore1.RestoreFrom();
        if (IdSMTPSettings.Host.isEmpty()) {
            ActionEmailUseMailjetExecute();
            IdSMTPSettings.Tag = 1;
        }
    } else {
        ActionEmailUseMailjetExecute();
        IdSMTPSettings.Tag = 1;
    }
    // Covers a restored file with no sender: the relay's sender address stands in. When a preset
    // was applied, ApplyPreset has already set it.
    if (IdMessageSettings.From.Address.isEmpty()) IdMessageSettings.From.Address = IdSMTPSettings.MailAgent;
}

void TDMEmailSettings::ApplyPreset(const TIdSMTP& preset) {
    // Assigning through the SmtpAccount base copies only the host, port, TLS mode, authentication
    // and login, so the account keeps its own Name, Tag and IOHandler. MailAgent is copied on its
    // own below.
    static_cast<SmtpAccount&>(IdSMTPSettings) = preset;
    // The preset's password replaces any sealed one that could not be opened, so
    // PasswordUnreadable turns false and the next store seals the new password.
    unreadablePassword_.clear();
    IdSMTPSettings.MailAgent = preset.MailAgent;
    // SetText lets a sender in the 'Name <address>' form set both parts of From.
    IdMessageSettings.From.SetText(IdSMTPSettings.MailAgent);
}

void TDMEmailSettings::ActionEmailUseMailjetExecute() {
    ApplyPreset(IdSMTPMailjet);
}
void TDMEmailSettings::ActionEmailUseSendGridExecute() {
    ApplyPreset(IdSMTPSendGrid);
}
void TDMEmailSettings::ActionEmailUseSMTP2GoExecute() {
    ApplyPreset(IdSMTPSMTP2Go);
}

bool TDMEmailSettings::TestConnection(const QString& host, int port) {
    // An empty host, or a port outside 1 to 65535 that would not fit a quint16, is turned down
    // before any socket is made.
    if (host.isEmpty() || port <= 0 || port > 65535) return false;
    QTcpSocket IdTCPClient1;
    IdTCPClient1.connectToHost(host, static_cast<quint16>(port));
    // Blocks the calling thread for up to kProbeTimeoutMs (2000 ms); abort then drops the pending
    // attempt at once.
    if (!IdTCPClient1.waitForConnected(kProbeTimeoutMs)) {
        qCDebug(lcEmail) << "Reachability probe failed:" << host << port << IdTCPClient1.errorString();
        IdTCPClient1.abort();
        return false;
    }
    IdTCPClient1.disconnectFromHost();
    // disconnectFromHost may leave the socket closing while data is pending; abort closes it at
    // once, before the local socket goes out of scope.
    if (IdTCPClient1.state() != QAbstractSocket::UnconnectedState) IdTCPClient1.abort();
    return true;
}

}  // namespace kestrelon
