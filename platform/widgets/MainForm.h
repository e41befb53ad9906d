// The application's main window: the window that window-size presets act on. Start-up names it.
#pragma once

#include <QWidget>

namespace kestrelon::platform {

// Null until a window is named, and again once that window is destroyed.
QWidget* MainForm();
void SetMainForm(QWidget* window);

}  // namespace kestrelon::platform
