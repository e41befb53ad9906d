/*
 * Keeps help topics in one map from keyword to text; RegisterHelpTopic fills it, HelpKeywordText
 * reads it, and ShowHelpKeyword puts the text in an information dialog.
 */
#include "services/HelpTopics.h"

#include <QHash>
#include <QObject>

#include "platform/core/DialogService.h"

namespace kestrelon {

namespace {

// Registered and read on the thread of the user interface only.
QHash<QString, QString>& Topics() {
    // Built on the first call, so any registration made before a lookup is found.
    static QHash<QString, QString> topics;
    return topics;
}

}  // namespace

void RegisterHelpTopic(const QString& keyword, const QString& text) {
    Topics().insert(keyword, text);
}

QString HelpKeywordText(const QString& keyword) {
    return Topics().value(keyword);
}

void ShowHelpKeyword(const QString& keyword) {
    const QString text = HelpKeywordText(keyword);
    platform::DialogRequest request;
    request.Type = platform::DialogType::Information;
    request.Caption = QObject::tr("Help");
    // A topic registered with empty text gets the same fallback message as an unregistered
    // keyword.
    request.Text = text.isEmpty() ? QObject::tr("No help is installed for this topic (%1).").arg(keyword) : text;
    request.Buttons = platform::DialogButton::OK;
    platform::ShowDialog(request);
}

}  // namespace kestrelon
