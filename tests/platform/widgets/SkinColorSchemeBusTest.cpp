// The desktop's colour-scheme preference read from the settings portal over a private session bus, and a
// change the portal signals.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <atomic>

#include "platform/core/Registry.h"
#include "platform/core/SettingChangeNotifier.h"
#include "platform/widgets/SkinColorScheme.h"
#include "support/TestSupport.h"

using namespace kestrelon::platform;
using kestrelon::test::WaitUntil;

namespace {

// Bound for each wait on the daemon, the portal thread and the registry; starting a process and
// bus round trips vary in time.
constexpr auto kLimit = std::chrono::seconds(30);
// The bus name and object path the fake portal registers on the private bus; the signals below are
// sent from the same path.
const char* const kService = "org.freedesktop.portal.Desktop";
const char* const kPath = "/org/freedesktop/portal/desktop";

// The settings interface of the desktop portal, answering one colour scheme.
class FakeSettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // scheme is the number answered for the appearance namespace's color-scheme key.
    explicit FakeSettingsPortal(uint scheme) : scheme_(scheme) {}

public slots:
    // Any other namespace or key gets 0. The colour-scheme answer is nested, a QDBusVariant inside
    // another, so the code under test has to unwrap twice to reach the number.
    QDBusVariant Read(const QString& nameSpace, const QString& key) {
        if (nameSpace != "org.freedesktop.appearance" || key != "color-scheme") return QDBusVariant(QVariant(0u));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(scheme_))));
    }

private:
    uint scheme_;
};

// Serves the portal on a connection of its own, from a thread with its own event loop, so that the main
// thread's blocking call is answered.
class PortalThread : public QThread {
public:
    PortalThread(QString address, uint scheme) : address_(std::move(address)), scheme_(scheme) {}
    // quit then wait ends the thread's event loop and lets run() disconnect before the object
    // goes, also when an ASSERT leaves the test early.
    ~PortalThread() override {
        quit();
        wait();
    }
    // Atomics, because run() sets them on the portal thread while the main thread polls them.
    std::atomic<bool> ready{false};
    std::atomic<bool> failed{false};

protected:
    void run() override {
        {
            // Made inside run(), the connection belongs to this thread, so exec() here dispatches
            // the portal's incoming calls while the main thread is blocked in its own call.
            QDBusConnection bus = QDBusConnection::connectToBus(address_, "fake-portal");
            FakeSettingsPortal portal(scheme_);
            // Fails if the daemon cannot be reached, the portal name is already owned or the path
            // is already in use.
            if (!bus.isConnected() || !bus.registerService(kService) ||
                !bus.registerObject(kPath, &portal, QDBusConnection::ExportAllSlots)) {
                failed = true;
                return;
            }
            ready = true;
            // Serves calls until quit() comes from the main thread or the destructor.
            exec();
            bus.unregisterObject(kPath);
        }
        // By now bus and portal have been destroyed by the inner scope, so no connection object
        // outlives the disconnect.
        QDBusConnection::disconnectFromBus("fake-portal");
    }

private:
    QString address_;
    uint scheme_;
};

}  // namespace

TEST(DesktopColorSchemeOnTheBus, ReadsThePortalAndFollowsItsChangeSignal) {
    QProcess daemon;
    // --print-address=1 writes the bus address to standard output; --nofork keeps the daemon as
    // this child process, so kill ends it.
    daemon.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    ASSERT_TRUE(daemon.waitForStarted(30000));
    ASSERT_TRUE(WaitUntil([&] { return daemon.canReadLine(); }, kLimit));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    // The code under test finds the session bus through this variable, so it talks to the private
    // daemon.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());

    // Cleared so the value checked comes from this Start and not from an earlier test.
    Registry::Clear();
    PortalThread portal(address, 1);
    portal.start();
    ASSERT_TRUE(WaitUntil([&] { return portal.ready || portal.failed; }, kLimit));
    ASSERT_FALSE(portal.failed);

    // Started without a mode, the value is already recorded when Start returns: scheme 1 gives
    // AppsUseLightTheme 0.
    DesktopColorScheme::Instance().Start();
    EXPECT_EQ(Registry::ReadInteger(RegistryRoot::CurrentUser, kPersonalizeKey, kAppsUseLightTheme),
              std::optional<qint32>(0));

    int broadcasts = 0;
    // The connection ends with the test.
    QObject listener;
    QObject::connect(&SettingChangeNotifier::Instance(), &SettingChangeNotifier::SettingChange, &listener,
                     [&](int, const QString& section) {
                         // Only broadcasts for the ImmersiveColorSet section are counted; others
                         // are ignored.
                         if (section == "ImmersiveColorSet") ++broadcasts;
                     });
    QDBusMessage change = QDBusMessage::createSignal(kPath, "org.freedesktop.portal.Settings", "SettingChanged");
    change << QString("org.freedesktop.appearance") << QString("color-scheme")
           << QVariant::fromValue(QDBusVariant(QVariant(2u)));
    // Sent on the portal thread's connection, so the signal comes from the owner of the portal's
    // name; scheme 2 gives AppsUseLightTheme 1.
    ASSERT_TRUE(QDBusConnection(QStringLiteral("fake-portal")).send(change));
    ASSERT_TRUE(WaitUntil([&] { return broadcasts == 1; }, kLimit));
    EXPECT_EQ(Registry::ReadInteger(RegistryRoot::CurrentUser, kPersonalizeKey, kAppsUseLightTheme),
              std::optional<qint32>(1));

    // Another key of the portal changes nothing.
    QDBusMessage other = QDBusMessage::createSignal(kPath, "org.freedesktop.portal.Settings", "SettingChanged");
    other << QString("org.freedesktop.appearance") << QString("accent-color")
          << QVariant::fromValue(QDBusVariant(QVariant(1u)));
    // Sent before the dark change on the same connection; the later check that the count is still
    // 2 shows it caused no broadcast.
    ASSERT_TRUE(QDBusConnection(QStringLiteral("fake-portal")).send(other));
    QDBusMessage dark = QDBusMessage::createSignal(kPath, "org.freedesktop.portal.Settings", "SettingChanged");
    dark << QString("org.freedesktop.appearance") << QString("color-scheme")
         << QVariant::fromValue(QDBusVariant(QVariant(1u)));
    ASSERT_TRUE(QDBusConnection(QStringLiteral("fake-portal")).send(dark));
    ASSERT_TRUE(WaitUntil([&] { return broadcasts == 2; }, kLimit));
    EXPECT_EQ(Registry::ReadInteger(RegistryRoot::CurrentUser, kPersonalizeKey, kAppsUseLightTheme),
              std::optional<qint32>(0));

    // Read in the background, the answer is recorded when it comes, without a broadcast.
    Registry::Clear();
    // Background returns without waiting; the value appears once the portal's reply arrives.
    DesktopColorScheme::Instance().Start(DesktopColorScheme::StartMode::Background);
    ASSERT_TRUE(WaitUntil(
        [] { return Registry::ValueExists(RegistryRoot::CurrentUser, kPersonalizeKey, kAppsUseLightTheme); }, kLimit));
    EXPECT_EQ(Registry::ReadInteger(RegistryRoot::CurrentUser, kPersonalizeKey, kAppsUseLightTheme),
              std::optional<qint32>(0));
    // Delivers any queued broadcast, so the count below would show one if the background read had
    // sent it.
    QCoreApplication::processEvents();
    EXPECT_EQ(broadcasts, 2);

    // The portal's connection is closed while the daemon still runs; the destructor's quit and
    // wait later find the thread already finished.
    portal.quit();
    portal.wait();
    daemon.kill();
    daemon.waitForFinished(10000);
}

// Without a session bus the preference comes from gsettings; asked ahead with Prepare, the wait reads that
// same answer instead of asking again.
TEST(DesktopColorSchemeWithoutABus, APreparedWaitTakesTheAnswerOfTheGsettingsStartedAhead) {
    // Without a bus address the code under test falls back to gsettings, found through PATH.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    const QString bin =
        QDir::temp().filePath(QString("kestrelon-fake-gsettings-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString calls = bin + "/calls";
    QFile script(bin + "/gsettings");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script appends its arguments to the calls file, sleeps 0.3 s so its answer is not ready
    // at once, then prints 'prefer-dark' in quotes.
    script.write(QString("#!/bin/sh\necho \"$*\" >> '%1'\nsleep 0.3\necho \"'prefer-dark'\"\n").arg(calls).toUtf8());
    script.close();
    ASSERT_TRUE(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    qputenv("PATH", (bin + ":" + qEnvironmentVariable("PATH")).toUtf8());
    Registry::Clear();

    DesktopColorScheme::Instance().Prepare();
    // The calls file appearing shows Prepare launched gsettings ahead of Start.
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(calls); }, kLimit));
    DesktopColorScheme::Instance().Start(DesktopColorScheme::StartMode::Wait);
    // 'prefer-dark' is recorded as AppsUseLightTheme 0.
    EXPECT_EQ(Registry::ReadInteger(RegistryRoot::CurrentUser, kPersonalizeKey, kAppsUseLightTheme),
              std::optional<qint32>(0));
    QFile asked(calls);
    ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
    // A single line shows the wait took the prepared process's answer and did not run gsettings a
    // second time.
    EXPECT_EQ(asked.readAll(), "get org.gnome.desktop.interface color-scheme\n");
    // Reached only when the ASSERTs above pass, so a failed run can leave the folder behind.
    QDir(bin).removeRecursively();
}

#include "SkinColorSchemeBusTest.moc"
