// The one place that asks modal questions and shows message boxes, so that tests can see and answer them.
//
// Under the real program every dialog is a QMessageBox shown modally. When an answerer is installed
// (ScopedDialogAnswerer), the dialog is handed to it instead and nothing is shown. With no answerer and
// the "offscreen" platform (as every test runs), nothing is shown either: the dialog is written to the
// warning log and answered with its default button, so a forgotten dialog never blocks a test.
// Main thread only: a dialog asked from another thread is logged and answered with its default button.
#pragma once

#include <QFlags>
#include <QString>
#include <functional>
#include <vector>

namespace kestrelon::platform {

enum class DialogType { Warning, Error, Information, Confirmation, Custom };

enum class DialogButton : unsigned {
    None = 0,
    Yes = 1 << 0,
    No = 1 << 1,
    OK = 1 << 2,
    Cancel = 1 << 3,
    Abort = 1 << 4,
    Retry = 1 << 5,
    Ignore = 1 << 6,
    All = 1 << 7,
    NoToAll = 1 << 8,
    YesToAll = 1 << 9,
    Help = 1 << 10,
    Close = 1 << 11,
    Save = 1 << 12,
    Discard = 1 << 13,
};
Q_DECLARE_FLAGS(DialogButtons, DialogButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(DialogButtons)

struct DialogRequest {
    DialogType Type = DialogType::Custom;
    QString Caption;
    QString Text;
    DialogButtons Buttons;
    DialogButton Default = DialogButton::None;  // always one of Buttons once the service has it
};

// Returns the button pressed; Cancel stands for a dialog closed without a button.
using DialogAnswerer = std::function<DialogButton(const DialogRequest& request)>;

// The platform's message dialog. Caption by type: "Warning", "Error", "Information", "Confirm", and the
// application title for Custom. Without a default (None) it is OK, else Yes, else the first button given.
DialogButton MessageDlg(const QString& text, DialogType type, DialogButtons buttons,
                        DialogButton defaultButton = DialogButton::None);

// Any dialog, with its own caption.
DialogButton ShowDialog(DialogRequest request);

// A plain message with an OK button, captioned with the application title.
void ShowMessage(const QString& text);

// An error box with an OK button, captioned with the application title (the standard exception display).
void ShowErrorMessage(const QString& text);

// Answers every dialog while it lives and records it; the innermost one answers. With a fixed answer of
// None each dialog gets its default button.
class ScopedDialogAnswerer {
public:
    explicit ScopedDialogAnswerer(DialogButton answer = DialogButton::None);
    explicit ScopedDialogAnswerer(DialogAnswerer answerer);
    ~ScopedDialogAnswerer();
    ScopedDialogAnswerer(const ScopedDialogAnswerer&) = delete;
    ScopedDialogAnswerer& operator=(const ScopedDialogAnswerer&) = delete;

    const std::vector<DialogRequest>& Dialogs() const { return dialogs_; }

private:
    friend DialogButton ShowDialog(DialogRequest request);
    DialogButton Answer(const DialogRequest& request);

    DialogAnswerer answerer_;
    std::vector<DialogRequest> dialogs_;
    ScopedDialogAnswerer* outer_;
};

}  // namespace kestrelon::platform
