/*
 * Reads the relay presets and the reachability probe's host from the installation's settings file,
 * and parses "host:port" text. The presets are read once at construction. After that, Preset
 * returns a copy by section name, and an unknown name gets an empty preset.
 */
#include "email/EmailPresets.h"

#include "platform/core/IniFile.h"
#include "services/InstallationSettings.h"

#include <QUrl>

namespace kestrelon {

EmailPresets::EmailPresets() {
    if (const QString fileName = FindInstallationSettingsFile(); !fileName.isEmpty()) Load(fileName);
}

EmailPresets::EmailPresets(const QString& fileName) {
    Load(fileName);
}

void EmailPresets::Load(const QString& fileName) {
    fileName_ = fileName;
    const platform::IniFile ini(fileName);
    const auto read = [&ini](const QString& section) {
        // Host and sender are trimmed; user name and password are kept exactly as written.
        return EmailPresetDeployment{ini.ReadString(section, "Host").trimmed(),
                                     ini.ReadString(section, "Sender").trimmed(), ini.ReadString(section, "Username"),
                                     ini.ReadString(section, "Password")};
    };
    mailjet_ = read("Mailjet");
    sendGrid_ = read("SendGrid");
    smtp2Go_ = read("SMTP2Go");
    const QString host = ini.ReadString("Reachability", "Host").trimmed();
    // An empty or missing key keeps the built-in default host.
    if (!host.isEmpty()) reachabilityHost_ = host;
}

EmailPresetDeployment EmailPresets::Preset(const QString& section) const {
    if (section.compare("Mailjet", Qt::CaseInsensitive) == 0) return mailjet_;
    if (section.compare("SendGrid", Qt::CaseInsensitive) == 0) return sendGrid_;
    if (section.compare("SMTP2Go", Qt::CaseInsensitive) == 0) return smtp2Go_;
    return {};
}

HostAndPort ParseHostAndPort(const QString& text, int defaultPort) {
    // The scheme prefix makes QUrl read the text as an authority: "mail.host:587" gives mail.host
    // and 587, and "[::1]:25" gives ::1 and 25. A path or a user part, as in "h/x" or "u@h", gives
    // an empty host.
    const QUrl url(QStringLiteral("tcp://") + text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.path().isEmpty() || !url.userInfo().isEmpty()) return {};
    return {url.host(), url.port(defaultPort)};
}

}  // namespace kestrelon
