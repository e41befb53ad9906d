/*
 * Reads the desktop's light or dark preference and records it as the registry value
 * AppsUseLightTheme. It asks the settings portal on the session bus first, then the gsettings tool
 * when the portal is absent or gives no understood answer. Start(Wait) uses the blocking
 * ReadPortal and ReadGsettings, and Start(Background) the asynchronous pair; both paths decode
 * answers with PortalSchemeIsDark and GsettingsSchemeIsDark. Prepare may start gsettings early and
 * keeps the process in gsettings_ until Start consumes or drops it. Later changes arrive through
 * the portal's SettingChanged signal and pass through SetAppMode, the only path here that
 * broadcasts.
 */
#include "platform/widgets/SkinColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QLoggingCategory>
#include <QProcess>

#include "platform/core/Registry.h"
#include "platform/core/SettingChangeNotifier.h"

namespace kestrelon::platform {
namespace {

Q_LOGGING_CATEGORY(lcColorScheme, "kestrelon.platform.skins")

const char* const kPortalService = "org.freedesktop.portal.Desktop";
const char* const kPortalPath = "/org/freedesktop/portal/desktop";
const char* const kPortalInterface = "org.freedesktop.portal.Settings";
const char* const kAppearance = "org.freedesktop.appearance";
const char* const kColorScheme = "color-scheme";

// gsettings asked for the desktop's colour scheme; its answer is read from the process's output.
void AskGsettings(QProcess& process) {
    process.start(QStringLiteral("gsettings"), {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                                                QString::fromLatin1(kColorScheme)});
}

// Peels off at most four QDBusVariant layers; a value nested deeper stays wrapped and fails the
// number check in PortalSchemeIsDark.
QVariant Unwrap(QVariant value) {
    // The portal's Read answers a variant inside a variant.
    for (int depth = 0; depth < 4 && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

}  // namespace

std::optional<bool> PortalSchemeIsDark(const QVariant& value) {
    bool ok = false;
    const uint scheme = Unwrap(value).toUInt(&ok);
    // Anything but 0, 1 or 2 counts as no answer, so the caller falls back or keeps the recorded
    // mode. Both 0 and 2 give light.
    if (!ok || scheme > 2) return std::nullopt;
    return scheme == 1;
}

std::optional<bool> GsettingsSchemeIsDark(const QString& output) {
    QString text = output.trimmed();
    // The quotes are removed only when both ends have one: "'prefer-dark'\n" trims to
    // 'prefer-dark' and then to prefer-dark. A lone quote stays and matches nothing.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\'')))
        text = text.mid(1, text.size() - 2);
    if (text == QLatin1String("prefer-dark")) return true;
    if (text == QLatin1String("prefer-light") || text == QLatin1String("default")) return false;
    return std::nullopt;
}

DesktopColorScheme& DesktopColorScheme::Instance() {
    // Created on the first call and never deleted.
    static DesktopColorScheme* scheme = new DesktopColorScheme();
    return *scheme;
}

void DesktopColorScheme::Start(StartMode mode) {
    if (mode == StartMode::Wait) {
        std::optional<bool> dark = ReadPortal();
        if (!dark) dark = ReadGsettings();
        // Nothing is written when neither source answers, so the value already recorded stays.
        if (dark) Record(*dark);
    } else {
        ReadPortalInBackground();
    }
    // Drops a process started by Prepare that this call did not consume, either because the portal
    // answered or because the mode was Background. Otherwise ReadGsettings has already taken it
    // out.
    gsettings_.reset();
    // The signal is connected on the first Start only, so repeated calls never connect the slot
    // twice.
    if (started_) return;
    started_ = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.connect(kPortalService, kPortalPath, kPortalInterface, QStringLiteral("SettingChanged"), this,
                    SLOT(PortalSettingChanged(QString, QString, QDBusVariant)));
}

void DesktopColorScheme::Record(bool dark) {
    Registry::WriteInteger(RegistryRoot::CurrentUser, kPersonalizeKey, kAppsUseLightTheme, dark ? 0 : 1);
}

void DesktopColorScheme::ReadPortalInBackground() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        ReadGsettingsInBackground();
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInterface, QStringLiteral("Read"));
    call << QString::fromLatin1(kAppearance) << QString::fromLatin1(kColorScheme);
    // The watcher is parented to this object and deleted by its own handler. The call gives up
    // after 5000 ms, which leads to the gsettings fallback below like any error reply.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusMessage reply = finished->reply();
        std::optional<bool> dark;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            dark = PortalSchemeIsDark(reply.arguments().constFirst());
        if (dark)
            Record(*dark);
        else
            ReadGsettingsInBackground();
    });
}

void DesktopColorScheme::ReadGsettingsInBackground() {
    auto* gsettings = new QProcess(this);
    // The process is parented to this object, and each handler deletes it with deleteLater once it
    // will emit nothing more.
    connect(gsettings, &QProcess::finished, this, [gsettings](int exitCode, QProcess::ExitStatus status) {
        gsettings->deleteLater();
        // A crash or a nonzero exit records nothing.
        if (status != QProcess::NormalExit || exitCode != 0) return;
        if (const auto dark = GsettingsSchemeIsDark(QString::fromUtf8(gsettings->readAllStandardOutput())))
            Record(*dark);
    });
    connect(gsettings, &QProcess::errorOccurred, gsettings, [gsettings](QProcess::ProcessError error) {
        // Qt emits no finished signal when the process fails to start, so this handler is where
        // that case is cleaned up.
        if (error == QProcess::FailedToStart) gsettings->deleteLater();
    });
    AskGsettings(*gsettings);
}

void DesktopColorScheme::SetAppMode(bool dark) {
    const int light = dark ? 0 : 1;
    const auto recorded = Registry::ReadInteger(RegistryRoot::CurrentUser, kPersonalizeKey, kAppsUseLightTheme);
    // An unchanged mode means no write and no broadcast, so listeners only hear real changes.
    if (recorded && *recorded == light) return;
    Registry::WriteInteger(RegistryRoot::CurrentUser, kPersonalizeKey, kAppsUseLightTheme, light);
    SettingChangeNotifier::Broadcast(0, QStringLiteral("ImmersiveColorSet"));
}

void DesktopColorScheme::PortalSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
    if (nameSpace != QLatin1String(kAppearance) || key != QLatin1String(kColorScheme)) return;
    const std::optional<bool> dark = PortalSchemeIsDark(value.variant());
    if (!dark) {
        qCDebug(lcColorScheme) << "colour-scheme value not understood:" << value.variant();
        return;
    }
    SetAppMode(*dark);
}

std::optional<bool> DesktopColorScheme::ReadPortal() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInterface, QStringLiteral("Read"));
    call << QString::fromLatin1(kAppearance) << QString::fromLatin1(kColorScheme);
    // Blocks the calling thread for up to 1000 ms while waiting for the portal.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCDebug(lcColorScheme) << "no settings portal:" << reply.errorMessage();
        return std::nullopt;
    }
    return PortalSchemeIsDark(reply.arguments().constFirst());
}

void DesktopColorScheme::Prepare() {
    // Only starts the process; ReadGsettings waits for it.
    gsettings_ = std::make_unique<QProcess>();
    AskGsettings(*gsettings_);
}

std::optional<bool> DesktopColorScheme::ReadGsettings() {
    if (!gsettings_) Prepare();
    // Moved out of gsettings_, so the process is destroyed on return and a later call starts a
    // fresh one.
    const std::unique_ptr<QProcess> gsettings = std::move(gsettings_);
    if (!gsettings->waitForFinished(2000) || gsettings->exitStatus() != QProcess::NormalExit ||
        gsettings->exitCode() != 0) {
        // On timeout or failure the process is killed and given 1000 ms to end before it is
        // destroyed.
        gsettings->kill();
        gsettings->waitForFinished(1000);
        return std::nullopt;
    }
    return GsettingsSchemeIsDark(QString::fromUtf8(gsettings->readAllStandardOutput()));
}

}  // namespace kestrelon::platform
