// Short, non-modal messages to the operator: the program's own alert window, which closes by itself, or a
// desktop notification.
#pragma once

#include "platform/widgets/AlertWindow.h"
#include "platform/widgets/ImageList.h"
#include "platform/widgets/NotificationCenter.h"

#include <QObject>
#include <QString>

namespace kestrelon {

enum class AlertChannel { AlertWindow, Notification };

// The one alert procedure, shared by every module that has alert components of its own. A notification
// carries the product name and version as title and the text on one line; the caption and image are not
// used on that path, and without a notification service nothing is shown. Otherwise the message opens an
// alert window of the manager, or becomes the current message of its first open window. Pending events
// are processed before it returns, so the alert is painted before the caller goes on. Once the application's
// event loop has ended it shows nothing and processes nothing; the text goes to the log.
void ShowAlertMessage(platform::AlertWindowManager& alertWindowManager,
                      const platform::NotificationCenter& notificationCenter, const QString& caption,
                      const QString& text, int imageIndex, AlertChannel channel = AlertChannel::AlertWindow);

// The process-wide alert module: every alert of the process that uses it shares its one alert window.
class TDMAlertWindowHelpers : public QObject {
    Q_OBJECT

public:
    explicit TDMAlertWindowHelpers(QObject* owner = nullptr);
    ~TDMAlertWindowHelpers() override;

    void ShowAlertMessage(const QString& caption, const QString& text, int imageIndex,
                          AlertChannel channel = AlertChannel::AlertWindow);
    // With the caption "Error" when none is given, and the error image.
    void ShowErrorAlertMessage(const QString& caption, const QString& text,
                               AlertChannel channel = AlertChannel::AlertWindow);

    // Error, information, warning, database, edit connection, add, edit and delete data source (32 x 32).
    platform::ImageList cxImageList1{QStringLiteral("cxImageList1"), {32, 32}};
    platform::AlertWindowManager dxAlertWindowManager1;
    platform::NotificationCenter NotificationCenter1;
};

// The process-wide instance: start-up creates it by the first call; it is deleted when the application ends.
TDMAlertWindowHelpers& DMAlertWindowHelpers();

}  // namespace kestrelon
