#pragma once
// Every window and box stays inside the screen's available area (what panels and docks leave):
// a window keeps its designed place and size where they fit and is moved, or shrunk, where they
// do not. The window manager's frame counts: it is known only once a window has been framed, so
// until then the frame last seen around any of the program's windows stands in for it.

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace ui {

// The part of the screen that window is on (or would open on) that windows may take.
QRect availableArea(const QWidget* window);
// The frame around window: its own once framed, else the last one seen, else none.
QMargins frameMargins(const QWidget* window);
// The largest client area a window may have: the available area less the frame.
QSize largestClientSize(const QWidget* window);

// Shrinks window to the largest client size where it is larger, and moves it inside the
// available area where its frame reaches out of it. A window that is neither framed yet nor
// placed by the program is left where it is: the window manager places it inside.
void keepInsideScreen(QWidget* window);
// After each show of window, checks it once more when the window manager has framed it (its
// frame may make a window that fitted before reach out of the area).
void keepInsideScreenWhenFramed(QWidget* window);

// Widens window by what part lacks of width (part is window or one of its children), as far as
// the largest client size allows; laid out first, so part's width is the one it will have.
void widenFor(QWidget* window, QWidget* part, int width);

}  // namespace ui
