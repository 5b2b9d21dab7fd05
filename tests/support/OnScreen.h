#pragma once
// What of a window the operator would not see at once: columns of a grid that need scrolling
// sideways, a window's frame that reaches out of the screen's available area.

#include <QString>
#include <QStringList>

class QTableView;
class QWidget;

namespace testsupport {

// The captions of grid's columns, in the order shown, whose right edge lies past what the grid
// shows with a vertical scroll bar beside them; "horizontal scroll bar" when one is shown.
QStringList columnsOutOfView(const QTableView* grid);

// Empty when window's frame lies inside the available area of its screen; else both, for the
// failure message.
QString outsideScreen(const QWidget* window);

}  // namespace testsupport
