// What the installation's settings file (services/InstallationSettings) gives the e-mail account: the
// host, sender, user name and password of each relay preset, and the web server that the reachability probe
// tries. The program has no built-in values for any of these.
#pragma once

#include <QString>
#include <QStringList>

namespace kestrelon {

// What the deployment file gives one preset (section "Mailjet", "SendGrid" or "SMTP2Go"): keys "Host",
// "Sender", "Username", "Password". Missing keys are empty.
struct EmailPresetDeployment {
    QString Host;
    QString Sender;
    QString Username;
    QString Password;
};

// The web server the probe tries when the deployment file names none (section "Reachability", key "Host",
// written as a host name or address with an optional ":port").
inline constexpr auto kDefaultReachabilityHost = "www.example.com";

class EmailPresets {
public:
    // Reads the installation's settings file; without one every preset is empty.
    EmailPresets();
    explicit EmailPresets(const QString& fileName);

    // The file read, or empty when none was found.
    QString FileName() const { return fileName_; }
    EmailPresetDeployment Preset(const QString& section) const;
    QString ReachabilityHost() const { return reachabilityHost_; }

private:
    void Load(const QString& fileName);

    QString fileName_;
    EmailPresetDeployment mailjet_;
    EmailPresetDeployment sendGrid_;
    EmailPresetDeployment smtp2Go_;
    QString reachabilityHost_ = QString::fromLatin1(kDefaultReachabilityHost);
};

// Host and port of a "host", "host:port" or "[v6 address]:port" text; the port is defaultPort when none is
// given. An empty host when the text cannot be read.
struct HostAndPort {
    QString Host;
    int Port = 0;
};
HostAndPort ParseHostAndPort(const QString& text, int defaultPort);

}  // namespace kestrelon
