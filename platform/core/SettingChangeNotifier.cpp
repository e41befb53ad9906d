#include "platform/core/SettingChangeNotifier.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace kestrelon::platform {

SettingChangeNotifier::SettingChangeNotifier() {
    if (QCoreApplication::instance() != nullptr) moveToThread(QCoreApplication::instance()->thread());
}

SettingChangeNotifier& SettingChangeNotifier::Instance() {
    // Never destroyed: modules may still disconnect from it while the process winds down.
    static SettingChangeNotifier* notifier = new SettingChangeNotifier();
    return *notifier;
}

void SettingChangeNotifier::Broadcast(int flag, const QString& section) {
    SettingChangeNotifier* notifier = &Instance();
    QMetaObject::invokeMethod(
        notifier, [notifier, flag, section] { emit notifier->SettingChange(flag, section); }, Qt::QueuedConnection);
}

}  // namespace kestrelon::platform
