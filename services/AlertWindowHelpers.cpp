/*
 * Implements the shared alert procedure and the process-wide alert module. The module's methods
 * call the same free procedure with its own manager and notification center, and its image list
 * holds the images the manager indexes. DMAlertWindowHelpers creates the module on first use and
 * registers a post routine that deletes it as the application shuts down. Because the instance is
 * held in a QPointer, a later call after that deletion builds and registers a new module.
 */
#include "services/AlertWindowHelpers.h"

#include "platform/core/Application.h"
#include "services/Logging.h"
#include "services/MenuImageIndex.h"
#include "services/TImageLists.h"
#include "services/VerHelpers.h"

#include <QCoreApplication>
#include <QPointer>

namespace kestrelon {
namespace {

// Points at the first module constructed. QPointer reads null once that object is destroyed, and
// DMAlertWindowHelpers then builds a new one.
QPointer<TDMAlertWindowHelpers> instance;

// Its windows must go before the application object does.
void DeleteInstance() {
    delete instance.data();
}

}  // namespace

void ShowAlertMessage(platform::AlertWindowManager& alertWindowManager,
                      const platform::NotificationCenter& notificationCenter, const QString& caption,
                      const QString& text, int imageIndex, AlertChannel channel) {
    // Once the event loop has ended nobody sees an alert, and turning the loop during the teardown would hand
    // queued messages to windows that are being destroyed.
    if (platform::Application::Terminated()) {
        qCInfo(lcServices).noquote() << "Alert after the end, not shown:" << caption << "-" << text;
        return;
    }
    if (channel == AlertChannel::Notification) {
        if (std::optional<platform::Notification> notification = notificationCenter.CreateNotification()) {
            notification->Name = GetProductNameAndVersion();
            notification->Title = notification->Name;
            // Line breaks become spaces, e.g. "Saved\nDone" is presented as "Saved Done".
            notification->AlertBody = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
            notificationCenter.PresentNotification(*notification);
        }
    } else if (alertWindowManager.Count() == 0) {
        alertWindowManager.Show(caption, text, imageIndex);
    } else {
        platform::AlertWindow* window = alertWindowManager.Items(0);
        window->AddMessage({caption, text, imageIndex});
        // Later messages go to the first window only. The new message is made current by its
        // index, e.g. with three messages the index is 2.
        window->SetCurrentMessageIndex(window->MessageCount() - 1);
    }
    QCoreApplication::processEvents();
}

TDMAlertWindowHelpers::TDMAlertWindowHelpers(QObject* owner) : QObject(owner) {
    setObjectName(QStringLiteral("DMAlertWindowHelpers"));
    // The manager reads its image indexes, such as AlertImage::Error, from this list.
    LoadManifestImages(cxImageList1, QStringLiteral("AlertImages"));
    dxAlertWindowManager1.setObjectName(QStringLiteral("dxAlertWindowManager1"));
    dxAlertWindowManager1.SetDisplayTime(2000);
    dxAlertWindowManager1.SetWindowSize({300, 150});
    dxAlertWindowManager1.SetImages(&cxImageList1);
    // A module constructed later keeps its own components but does not replace the shared
    // instance.
    if (instance.isNull()) instance = this;
}

TDMAlertWindowHelpers::~TDMAlertWindowHelpers() = default;

void TDMAlertWindowHelpers::ShowAlertMessage(const QString& caption, const QString& text, int imageIndex,
                                             AlertChannel channel) {
    kestrelon::ShowAlertMessage(dxAlertWindowManager1, NotificationCenter1, caption, text, imageIndex, channel);
}

void TDMAlertWindowHelpers::ShowErrorAlertMessage(const QString& caption, const QString& text, AlertChannel channel) {
    ShowAlertMessage(caption.isEmpty() ? QStringLiteral("Error") : caption, text, AlertImage::Error, channel);
}

TDMAlertWindowHelpers& DMAlertWindowHelpers() {
    if (instance.isNull()) {
        // The constructor stores the new object in instance. It has no owner, so only
        // DeleteInstance frees it, and each new instance registers the routine again.
        new TDMAlertWindowHelpers();
        qAddPostRoutine(DeleteInstance);
    }
    return *instance;
}

}  // namespace kestrelon
