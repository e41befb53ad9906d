// The font dialog of the layout screens, shown as a Qt font dialog or answered by a test instead.
//
// With no answerer and the "offscreen" platform (as every test runs), nothing is shown: the request is
// written to the warning log and counts as cancelled. Main thread only.
#pragma once

#include <QFont>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace kestrelon::platform {

// The chosen font, or nullopt when the dialog was cancelled.
using FontDialogAnswerer = std::function<std::optional<QFont>(const QFont& initial)>;

std::optional<QFont> ShowFontDialog(const QFont& initial, QWidget* parent = nullptr);

// Answers every font dialog while it lives and records the fonts offered; the innermost one answers.
class ScopedFontDialogAnswerer {
public:
    explicit ScopedFontDialogAnswerer(FontDialogAnswerer answerer);
    ~ScopedFontDialogAnswerer();
    ScopedFontDialogAnswerer(const ScopedFontDialogAnswerer&) = delete;
    ScopedFontDialogAnswerer& operator=(const ScopedFontDialogAnswerer&) = delete;

    const std::vector<QFont>& Requests() const { return requests_; }

private:
    friend std::optional<QFont> ShowFontDialog(const QFont& initial, QWidget* parent);

    FontDialogAnswerer answerer_;
    std::vector<QFont> requests_;
    ScopedFontDialogAnswerer* outer_;
};

}  // namespace kestrelon::platform
