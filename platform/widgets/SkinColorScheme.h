// Follows the desktop's light or dark preference as the Windows app mode: the preference is kept in the
// registry stand-in's value "AppsUseLightTheme" (1 light, 0 dark), and a change is broadcast as the
// setting change "ImmersiveColorSet". The preference comes from the freedesktop settings portal
// (org.freedesktop.appearance color-scheme), else from gsettings (org.gnome.desktop.interface color-scheme).
#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QProcess>
#include <QString>
#include <memory>
#include <optional>

namespace kestrelon::platform {

inline constexpr char kPersonalizeKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize\\";
inline constexpr char kAppsUseLightTheme[] = "AppsUseLightTheme";

// The portal's color-scheme value: 1 prefers dark, 2 prefers light, 0 states no preference (light).
std::optional<bool> PortalSchemeIsDark(const QVariant& value);
// The output of gsettings get ... color-scheme, such as "'prefer-dark'\n"; empty or unknown text is nothing.
std::optional<bool> GsettingsSchemeIsDark(const QString& output);

class DesktopColorScheme : public QObject {
    Q_OBJECT

public:
    static DesktopColorScheme& Instance();

    // Reads the preference into the registry, without a broadcast (nothing changes when the desktop says
    // nothing), and listens to the portal's SettingChanged signal on the session bus. Wait reads before it
    // returns, for callers that need the mode at once; Background lets the answer arrive later. A later
    // call reads again; the signal is listened to once.
    enum class StartMode { Wait, Background };
    void Start(StartMode mode = StartMode::Wait);
    // Starts asking gsettings ahead of a Start(Wait), which then waits only for what is left of that answer
    // when the portal gives none: the caller does its own work meanwhile.
    void Prepare();

    // Records the app mode and, when it differs from the one recorded, broadcasts "ImmersiveColorSet".
    static void SetAppMode(bool dark);

private slots:
    void PortalSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    DesktopColorScheme() = default;

    static std::optional<bool> ReadPortal();
    std::optional<bool> ReadGsettings();
    void ReadPortalInBackground();
    void ReadGsettingsInBackground();
    static void Record(bool dark);

    bool started_ = false;
    // The gsettings asked by Prepare, until a Start(Wait) reads or drops its answer.
    std::unique_ptr<QProcess> gsettings_;
};

}  // namespace kestrelon::platform
