/*
 * Holds the main window in a function-local static QPointer, which Qt clears when that window is
 * destroyed.
 */
#include "platform/widgets/MainForm.h"

#include <QPointer>

namespace kestrelon::platform {
namespace {

QPointer<QWidget>& Current() {
    static QPointer<QWidget> window;
    return window;
}

}  // namespace

QWidget* MainForm() {
    return Current().data();
}

void SetMainForm(QWidget* window) {
    Current() = window;
}

}  // namespace kestrelon::platform
