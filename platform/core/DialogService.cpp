/*
 * Turns dialog requests into Qt message boxes, or into answers given without any box. ShowDialog
 * first normalises the buttons and the default. It answers with the default off the main thread;
 * otherwise it hands the request to the innermost ScopedDialogAnswerer if one exists. Failing
 * that, it answers with the default under the offscreen platform or without a widget application,
 * and in all other cases shows a modal QMessageBox. Answerers form a stack through innermost and
 * each one's outer_: construction pushes one and destruction pops it.
 */
#include "platform/core/DialogService.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <array>
#include <utility>

#include "platform/core/Application.h"

namespace kestrelon::platform {
namespace {

// ShowDialog reads this only after its main-thread check.
ScopedDialogAnswerer* innermost = nullptr;

// Maps each DialogButton flag to the QMessageBox button added for it. All has no Qt counterpart,
// and its NoButton entry is never used to add a button.
struct ButtonPair {
    DialogButton ours;
    QMessageBox::StandardButton qt;
};

// In the order the platform places them.
constexpr std::array<ButtonPair, 14> Buttons{{
    {DialogButton::Save, QMessageBox::Save},
    {DialogButton::Discard, QMessageBox::Discard},
    {DialogButton::Yes, QMessageBox::Yes},
    {DialogButton::No, QMessageBox::No},
    {DialogButton::OK, QMessageBox::Ok},
    {DialogButton::Cancel, QMessageBox::Cancel},
    {DialogButton::Abort, QMessageBox::Abort},
    {DialogButton::Retry, QMessageBox::Retry},
    {DialogButton::Ignore, QMessageBox::Ignore},
    {DialogButton::All, QMessageBox::NoButton},
    {DialogButton::NoToAll, QMessageBox::NoToAll},
    {DialogButton::YesToAll, QMessageBox::YesToAll},
    {DialogButton::Help, QMessageBox::Help},
    {DialogButton::Close, QMessageBox::Close},
}};

QString TypeCaption(DialogType type) {
    switch (type) {
        case DialogType::Warning:
            return QStringLiteral("Warning");
        case DialogType::Error:
            return QStringLiteral("Error");
        case DialogType::Information:
            return QStringLiteral("Information");
        case DialogType::Confirmation:
            return QStringLiteral("Confirm");
        case DialogType::Custom:
            break;
    }
    return Application::Title();
}

QMessageBox::Icon TypeIcon(DialogType type) {
    switch (type) {
        case DialogType::Warning:
            return QMessageBox::Warning;
        case DialogType::Error:
            return QMessageBox::Critical;
        case DialogType::Information:
            return QMessageBox::Information;
        case DialogType::Confirmation:
            return QMessageBox::Question;
        case DialogType::Custom:
            break;
    }
    return QMessageBox::NoIcon;
}

// Returns the requested button if it is offered, else OK, else Yes, else the first offered in
// table order. Save|Discard|Cancel with None requested gives Save; no buttons at all gives None.
DialogButton DefaultOf(DialogButtons buttons, DialogButton requested) {
    if (requested != DialogButton::None && buttons.testFlag(requested)) return requested;
    if (buttons.testFlag(DialogButton::OK)) return DialogButton::OK;
    if (buttons.testFlag(DialogButton::Yes)) return DialogButton::Yes;
    for (const ButtonPair& pair : Buttons)
        if (buttons.testFlag(pair.ours)) return pair.ours;
    return DialogButton::None;
}

DialogButton ShowMessageBox(const DialogRequest& request) {
    QMessageBox box(TypeIcon(request.Type), request.Caption, request.Text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    // Qt has no "All" button; it is added as a button of our own.
    std::vector<std::pair<QAbstractButton*, DialogButton>> added;
    for (const ButtonPair& pair : Buttons) {
        if (!request.Buttons.testFlag(pair.ours)) continue;
        QAbstractButton* button = pair.ours == DialogButton::All
                                      ? box.addButton(QStringLiteral("&All"), QMessageBox::AcceptRole)
                                      : static_cast<QAbstractButton*>(box.addButton(pair.qt));
        added.emplace_back(button, pair.ours);
        // Both addButton overloads create push buttons, so the cast finds the button to make
        // default.
        if (pair.ours == request.Default) box.setDefaultButton(qobject_cast<QPushButton*>(button));
    }
    box.exec();
    for (const auto& [button, ours] : added)
        if (button == box.clickedButton()) return ours;
    // When the clicked button is none of those added, Cancel is returned even if Cancel was not
    // offered.
    return DialogButton::Cancel;
}

}  // namespace

ScopedDialogAnswerer::ScopedDialogAnswerer(DialogButton answer)
    : ScopedDialogAnswerer(DialogAnswerer([answer](const DialogRequest& request) {
          // None means the request's default, which ShowDialog has already resolved.
          return answer == DialogButton::None ? request.Default : answer;
      })) {}

ScopedDialogAnswerer::ScopedDialogAnswerer(DialogAnswerer answerer)
    : answerer_(std::move(answerer)), outer_(innermost) {
    // Answerers must be destroyed in the reverse order of construction, or innermost is left
    // naming a destroyed one.
    innermost = this;
}

ScopedDialogAnswerer::~ScopedDialogAnswerer() {
    innermost = outer_;
}

DialogButton ScopedDialogAnswerer::Answer(const DialogRequest& request) {
    // Every request is recorded, even when the answerer is empty and the default is returned.
    dialogs_.push_back(request);
    return answerer_ ? answerer_(request) : request.Default;
}

DialogButton ShowDialog(DialogRequest request) {
    // No buttons means a lone OK.
    if (!request.Buttons) request.Buttons = DialogButton::OK;
    request.Default = DefaultOf(request.Buttons, request.Default);
    if (qApp == nullptr || QThread::currentThread() != qApp->thread()) {
        qWarning("Dialog \"%s\" asked off the main thread, answered with its default button: %s",
                 qPrintable(request.Caption), qPrintable(request.Text));
        return request.Default;
    }
    // Checked before the offscreen test, so an answerer also works under the offscreen platform.
    if (innermost != nullptr) return innermost->Answer(request);
    // A QCoreApplication or QGuiApplication cannot host a QMessageBox, so the default is returned.
    if (QGuiApplication::platformName() == QLatin1String("offscreen") || qobject_cast<QApplication*>(qApp) == nullptr) {
        qWarning("Dialog \"%s\" answered with its default button: %s", qPrintable(request.Caption),
                 qPrintable(request.Text));
        return request.Default;
    }
    return ShowMessageBox(request);
}

DialogButton MessageDlg(const QString& text, DialogType type, DialogButtons buttons, DialogButton defaultButton) {
    // The caption follows the type; Custom takes the application title.
    return ShowDialog(DialogRequest{type, TypeCaption(type), text, buttons, defaultButton});
}

void ShowMessage(const QString& text) {
    ShowDialog(DialogRequest{DialogType::Custom, Application::Title(), text, DialogButton::OK, DialogButton::OK});
}

void ShowErrorMessage(const QString& text) {
    // Not routed through MessageDlg, so the caption is the application title rather than "Error".
    ShowDialog(DialogRequest{DialogType::Error, Application::Title(), text, DialogButton::OK, DialogButton::OK});
}

}  // namespace kestrelon::platform
