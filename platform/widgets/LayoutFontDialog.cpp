/*
 * Shows a Qt font dialog, or lets the innermost live ScopedFontDialogAnswerer answer instead.
 * Answerers form a stack through outer_ and currentAnswerer: each constructor pushes itself and
 * each destructor restores the one it replaced, so nested answerers must end in reverse order of
 * creation.
 */
#include "platform/widgets/LayoutFontDialog.h"

#include <QFontDialog>
#include <QGuiApplication>

namespace kestrelon::platform {
namespace {
// The innermost live answerer, or null when none is in scope.
ScopedFontDialogAnswerer* currentAnswerer = nullptr;
}  // namespace

ScopedFontDialogAnswerer::ScopedFontDialogAnswerer(FontDialogAnswerer answerer)
    : answerer_(std::move(answerer)), outer_(currentAnswerer) {
    currentAnswerer = this;
}

ScopedFontDialogAnswerer::~ScopedFontDialogAnswerer() {
    currentAnswerer = outer_;
}

std::optional<QFont> ShowFontDialog(const QFont& initial, QWidget* parent) {
    if (currentAnswerer != nullptr) {
        // The offered font is recorded before answering, and an empty answerer function counts as
        // a cancel.
        currentAnswerer->requests_.push_back(initial);
        return currentAnswerer->answerer_ ? currentAnswerer->answerer_(initial) : std::nullopt;
    }
    if (QGuiApplication::platformName() == "offscreen") {
        qWarning("Font dialog not shown (offscreen); taken as cancelled");
        return std::nullopt;
    }
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, parent);
    if (!ok) return std::nullopt;
    return chosen;
}

}  // namespace kestrelon::platform
