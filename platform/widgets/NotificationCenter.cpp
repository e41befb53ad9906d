/*
 * Sends desktop notifications to the freedesktop Notifications service on the session D-Bus.
 * CreateNotification returns nullopt when the bus is not connected or the service is neither
 * running nor activatable, so a caller asks it first. PresentNotification then sends one Notify
 * call and does not wait for a reply, so a failure there is not reported.
 */
#include "platform/widgets/NotificationCenter.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QVariantMap>

namespace kestrelon::platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// Running, or started by the bus on the first call.
bool ServiceAvailable(const QDBusConnection& bus) {
    QDBusConnectionInterface* daemon = bus.interface();
    // Without the bus daemon's interface, the service is taken as unavailable.
    if (daemon == nullptr) return false;
    const QDBusReply<bool> registered = daemon->isServiceRegistered(kService);
    // An invalid reply counts as not registered, and the activatable list is checked next.
    if (registered.isValid() && registered.value()) return true;
    const QDBusReply<QStringList> activatable = daemon->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kService);
}

}  // namespace

NotificationCenter::NotificationCenter(QObject* parent) : QObject(parent) {}

std::optional<Notification> NotificationCenter::CreateNotification() const {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !ServiceAvailable(bus)) return std::nullopt;
    return Notification{};
}

void NotificationCenter::PresentNotification(const Notification& notification) const {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // A replaces id of 0 asks for a new notification rather than replacing one, and an expiry of
    // -1 leaves the timeout to the server.
    const uint replacesId = 0;
    const int defaultExpiry = -1;
    // The arguments follow Notify's order: application name, replaces id, icon, summary, body,
    // actions, hints and timeout, with an empty icon, no actions and no hints.
    call << notification.Name << replacesId << QString() << notification.Title << notification.AlertBody
         << QStringList() << QVariantMap() << defaultExpiry;
    // send() queues the call without blocking, and the server's returned notification id is never
    // read.
    QDBusConnection::sessionBus().send(call);
}

}  // namespace kestrelon::platform
