// Offscreen screenshots of screens and widgets, saved under build/screenshots/ to be looked at.
#pragma once

#include <QSize>
#include <QString>

class QWidget;

namespace kestrelon::test {

// Lays the widget out at the given size (its current size when empty), shows it offscreen, lets
// pending events and paints run, and saves it as <build>/screenshots/<name>.png. Returns the path.
QString SaveScreenshot(QWidget* widget, const QString& name, QSize size = {});

}  // namespace kestrelon::test
