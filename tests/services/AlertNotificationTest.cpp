/*
 * Checks that alerts sent on the notification channel reach a desktop notification service over
 * D-Bus, and that nothing at all is shown when there is no such service or no session bus. Each
 * fixture starts its own dbus-daemon through PrivateSessionBus, which exports the daemon's address
 * in DBUS_SESSION_BUS_ADDRESS, so the helpers' session connection reaches that daemon.
 * FakeNotificationService is registered on a second, named connection and records each Notify call
 * it gets. A case is skipped when no dbus-daemon executable can be found.
 */
#include "services/AlertWindowHelpers.h"

#include "ServicesTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <vector>

using namespace kestrelon;
using kestrelon::test::TestHome;
using kestrelon::test::WaitUntil;

namespace {

struct ReceivedNotification {
    QString appName;
    QString summary;
    QString body;
};

// Stands in for the desktop's notification service and records what it is asked to show.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    std::vector<ReceivedNotification> received;

public slots:
    // The parameters follow the Notify method of org.freedesktop.Notifications: app name, replaced
    // id, icon, summary, body, actions, hints and timeout; the unnamed ones are ignored. The
    // returned id is the count of calls so far, so the first notification gets 1.
    uint Notify(const QString& appName, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int) {
        received.push_back({appName, summary, body});
        return static_cast<uint>(received.size());
    }
};

// A session bus of this test alone, which activates no service of the machine; the program's session bus
// connection is pointed at it.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        const QString program = QStandardPaths::findExecutable("dbus-daemon");
        // With no daemon, or if it fails to start within five seconds, the address stays empty,
        // Running() is false and SetUp skips the case.
        if (program.isEmpty()) return;
        const QString folder = TestHome() + "/bus";
        QDir().mkpath(folder);
        QFile config(folder + "/session.conf");
        config.open(QIODevice::WriteOnly);
        // The daemon listens on a socket in a folder under the test home and lets any connection
        // own any name, so the fake can claim the notification service name.
        config.write(QString("<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                             "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                         .arg(folder)
                         .toUtf8());
        config.close();
        // --nofork keeps the daemon a direct child, so terminate() in the destructor reaches it;
        // --print-address writes the bus address as its first stdout line, which is read below.
        daemon_.start(program, {"--config-file=" + config.fileName(), "--nofork", "--print-address"});
        if (!daemon_.waitForStarted(5000)) return;
        // The result of WaitUntil is not checked; if no line arrives, the address read is empty
        // and the case is skipped.
        WaitUntil([&] { return daemon_.canReadLine(); });
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        // This is set in the constructor, and bus is the first member of the fixture, so it is
        // already set when helpers is built.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    }

    ~PrivateSessionBus() {
        daemon_.terminate();
        daemon_.waitForFinished(2000);
    }

    bool Running() const { return !address_.isEmpty(); }
    QString Address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

const QString kServiceConnection = "notification-service";

class AlertNotificationTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.Running()) GTEST_SKIP() << "dbus-daemon is not installed";
    }

    // Drops the service connection after each case; the daemon itself ends later, when the bus
    // member is destroyed.
    void TearDown() override { QDBusConnection::disconnectFromBus(kServiceConnection); }

    // Registers the fake service on a connection of its own.
    void StartNotificationService() {
        // A connection of its own, under a fixed name, keeps the service apart from the connection
        // the helpers use.
        QDBusConnection service = QDBusConnection::connectToBus(bus.Address(), kServiceConnection);
        ASSERT_TRUE(service.isConnected());
        ASSERT_TRUE(service.registerObject("/org/freedesktop/Notifications", &fake, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerService("org.freedesktop.Notifications"));
    }

    PrivateSessionBus bus;
    FakeNotificationService fake;
    TDMAlertWindowHelpers helpers;
};

TEST_F(AlertNotificationTest, NotificationShowsTheTextOnOneLineUnderTheProductName) {
    StartNotificationService();
    // The caption is not sent: summary and app name are both the product name. Each newline of the
    // text becomes a space, so the two newlines give two spaces.
    helpers.ShowAlertMessage("Unused caption", "Your email has been sent to:\n\na@example.com", 1,
                             AlertChannel::Notification);

    // Delivery is asynchronous, so the case waits for the fake to record a call.
    ASSERT_TRUE(WaitUntil([&] { return !fake.received.empty(); }));
    EXPECT_EQ(fake.received[0].appName, "Kestrelon 5.0");
    EXPECT_EQ(fake.received[0].summary, "Kestrelon 5.0");
    EXPECT_EQ(fake.received[0].body, "Your email has been sent to:  a@example.com");
    EXPECT_EQ(helpers.dxAlertWindowManager1.Count(), 0) << "a notification opens no alert window";
}

TEST_F(AlertNotificationTest, WithoutNotificationServiceNothingIsShown) {
    // The bus runs here, but no service has claimed the notification name.
    helpers.ShowAlertMessage("Caption", "Text", 1, AlertChannel::Notification);
    helpers.ShowErrorAlertMessage("", "Text", AlertChannel::Notification);
    EXPECT_EQ(helpers.dxAlertWindowManager1.Count(), 0);
    // CreateNotification gives an empty optional when it cannot reach a service.
    EXPECT_FALSE(helpers.NotificationCenter1.CreateNotification().has_value());
}

TEST(AlertNotificationWithoutBusTest, WithoutSessionBusNothingIsShown) {
    // With no session bus at all, the alert is neither sent nor shown in a window.
    kestrelon::test::UseNoSessionBus();
    TDMAlertWindowHelpers helpers;
    helpers.ShowAlertMessage("Caption", "Text", 1, AlertChannel::Notification);
    EXPECT_EQ(helpers.dxAlertWindowManager1.Count(), 0);
    EXPECT_FALSE(helpers.NotificationCenter1.CreateNotification().has_value());
}

}  // namespace

#include "AlertNotificationTest.moc"
