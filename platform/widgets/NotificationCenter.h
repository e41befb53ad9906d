// Desktop notifications: the counterpart of the Windows notification centre, reached through the desktop's
// notification service (org.freedesktop.Notifications on the session bus).
#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace kestrelon::platform {

struct Notification {
    QString Name;  // the sending application's name
    QString Title;
    QString AlertBody;
};

class NotificationCenter : public QObject {
    Q_OBJECT

public:
    explicit NotificationCenter(QObject* parent = nullptr);

    // A new, empty notification; none when the desktop has no notification service (or no session bus).
    std::optional<Notification> CreateNotification() const;

    // Hands the notification to the service without waiting for it; a service that has gone away shows nothing.
    void PresentNotification(const Notification& notification) const;
};

}  // namespace kestrelon::platform
