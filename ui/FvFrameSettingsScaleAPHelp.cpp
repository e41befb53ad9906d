/*
 * Looks up help text by context number in an INI resource built into the library and shows it in
 * an information dialog. HelpContextOf walks from a widget up through its parents to the first
 * HelpContext property. Each page's F1 action passes it the focused control when that control is
 * inside the page, else the page itself.
 */
#include "ui/FvFrameSettingsScaleAPHelp.h"

#include <QApplication>
#include <QObject>
#include <QSettings>

#include "platform/core/Action.h"
#include "platform/core/DialogService.h"

// The help topics are compiled into this library; a static library registers its resources on request.
static void InitHelpResource() {
    Q_INIT_RESOURCE(FvFrameSettingsScaleAP);
}

namespace kestrelon {

QString HelpTopicText(int context) {
    // The static initializer registers the resource only once, on the first lookup, before the INI
    // file is opened from it.
    static const bool registered = (InitHelpResource(), true);
    (void)registered;
    QSettings topics(QStringLiteral(":/help/FvFrameSettingsScaleAPHelp.ini"), QSettings::IniFormat);
    // A context missing from the Topics group gives an empty string, which ShowHelpContext turns
    // into its fallback message.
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

int HelpContextOf(const QWidget* widget) {
    for (; widget; widget = widget->parentWidget()) {
        const QVariant context = widget->property(scale_page::kHelpContext);
        if (context.isValid()) return context.toInt();
    }
    return 0;
}

void AddPageHelpAction(platform::ActionList& actions, QWidget& page) {
    platform::Action& help = actions.Add(QStringLiteral("ActionHelp"));
    help.SetShortcut(QKeySequence(Qt::Key_F1));
    // The pages that are not shown leave the key to the one that is.
    help.SetOnUpdate([&help, &page] { help.SetEnabled(page.isVisible()); });
    help.SetOnExecute([&page] {
        QWidget* focused = QApplication::focusWidget();
        // Focus outside the page, or no focus at all, falls back to the page's own context.
        ShowHelpContext(HelpContextOf(focused && page.isAncestorOf(focused) ? focused : &page));
    });
}

}  // namespace kestrelon
