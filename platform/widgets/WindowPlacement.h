// Window places that stay on the screen. Stored sizes and positions are read through these, so that no
// stored value (huge, negative, off every edge, on a monitor that is gone) makes a window larger than the
// screen or puts it where it cannot be reached, and a window's frame, title bar included, fits.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>

class QWidget;

namespace kestrelon::platform {

// The available geometry of the screen that holds the most of the rectangle at position with size; the
// primary screen's when no screen holds any of it. Any int values are taken, however large.
QRect AvailableGeometryFor(const QPoint& position, const QSize& size);

// The client rectangle of a window whose frame has its corner at framePosition, fitted so that the frame
// lies inside available: the size at least 1 x 1 and no larger than the available area less the frame,
// the frame moved in by the least amount; one that fits keeps its place and size.
QRect FitInside(const QPoint& framePosition, const QSize& size, const QMargins& frame, const QRect& available);

// The frame the window manager gives the window; until the manager has framed it, that of another shown
// window with a frame (none when there is no such window).
QMargins FrameMarginsOf(const QWidget& window);

// Gives a top-level window the place (its frame's corner, as Qt keeps pos() for top-level windows) and the
// size, moved in and shrunk as far as needed for its frame to lie in the available geometry of the screen
// that holds most of it.
void PlaceWindow(QWidget& window, const QPoint& framePosition, const QSize& size);

// PlaceWindow at the window's own place and size: a window that fits stays as it is.
void FitWindowToScreen(QWidget& window);

// Runs place once more, from the event loop, when the window manager has framed the shown window and the
// frame does not lie inside the screen. An X11 manager adds its frame (title bar included) only after the
// window is first shown, so a place chosen at the show may have counted no frame; this places it again with
// the frame it has now. Whenever the window is restored from maximised or full screen with its frame off the
// screen, place runs too: a place from before the show counted no frame either. Call it once per window.
void PlaceAgainWhenFramed(QWidget& window, std::function<void()> place);

}  // namespace kestrelon::platform
