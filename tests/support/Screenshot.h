// Offscreen screenshots of screens and widgets, saved under build/screenshots/ to be looked at.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

class QWidget;

namespace kestrelon::test {

// Lays the widget out at the given size (its current size when empty), shows it offscreen, lets
// pending events and paints run, and saves it as <build>/screenshots/<name>.png. Returns the path.
QString SaveScreenshot(QWidget* widget, const QString& name, QSize size = {});

// True when the descendant is shown (it and its parents up to top are visible) with a size, wholly inside top.
bool ShownInside(const QWidget* top, const QWidget* child);

// Pixels of the image within the tolerance of the colour in each channel (antialiased edges aside).
int CountPixels(const QImage& image, const QColor& colour, int tolerance = 24);

// The colour of a saved screenshot of top at a point of one of its descendants (in the descendant's pixels).
QColor PixelOf(const QImage& screenshot, const QWidget* top, const QWidget* child, QPoint at);

}  // namespace kestrelon::test
