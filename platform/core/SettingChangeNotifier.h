// The stand-in of the Windows setting-change broadcast: subscribers hear a flag and a section name such as
// "intl" (regional settings) or "ImmersiveColorSet" (colour mode).
#pragma once

#include <QObject>
#include <QString>

namespace kestrelon::platform {

class SettingChangeNotifier : public QObject {
    Q_OBJECT

public:
    // The process-wide notifier; it lives on the main thread.
    static SettingChangeNotifier& Instance();

    // Safe from any thread; SettingChange is emitted on the main thread from the event loop, as a
    // broadcast arrives. Flags keep their Windows values (47 work area, 159 logical DPI override).
    static void Broadcast(int flag, const QString& section);

signals:
    void SettingChange(int flag, const QString& section);

private:
    SettingChangeNotifier();
};

}  // namespace kestrelon::platform
