#include "ui/FvFrameSettingsScaleAPHelp.h"

#include <QObject>
#include <QSettings>

#include "platform/core/DialogService.h"

// The help topics are compiled into this library; a static library registers its resources on request.
static void InitHelpResource() {
    Q_INIT_RESOURCE(FvFrameSettingsScaleAP);
}

namespace kestrelon {

QString HelpTopicText(int context) {
    static const bool registered = (InitHelpResource(), true);
    (void)registered;
    QSettings topics(QStringLiteral(":/help/FvFrameSettingsScaleAPHelp.ini"), QSettings::IniFormat);
    return topics.value(QStringLiteral("Topics/%1").arg(context)).toString();
}

void ShowHelpContext(int context) {
    const QString text = HelpTopicText(context);
    platform::DialogRequest request;
    request.Type = platform::DialogType::Information;
    request.Caption = QObject::tr("Help");
    request.Text =
        text.isEmpty() ? QObject::tr("No help is installed for this topic (help context %1).").arg(context) : text;
    request.Buttons = platform::DialogButton::OK;
    platform::ShowDialog(request);
}

}  // namespace kestrelon
