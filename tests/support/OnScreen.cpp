/*
 * Measures, for layout tests, what of a window lies out of immediate view, returning text that a
 * failure message can print.
 */
#include "tests/support/OnScreen.h"

#include <QDebug>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>

namespace testsupport {

QStringList columnsOutOfView(const QTableView* grid) {
    QStringList out;
    const QHeaderView* h = grid->horizontalHeader();
    // The width the columns get: the grid less its frame on both sides and the width of a vertical
    // scroll bar, counted whether one is shown or not.
    const int room =
        grid->width() - 2 * grid->frameWidth() - grid->verticalScrollBar()->sizeHint().width();
    int right = 0;
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        if (h->isSectionHidden(logical)) continue;
        right += h->sectionSize(logical);
        // Widths are summed in visual order, skipping hidden columns; with room 300 and widths
        // 120, 120, 80 the third ends at 320 and is listed.
        if (right > room) out << grid->model()->headerData(logical, Qt::Horizontal).toString();
    }
    if (grid->horizontalScrollBar()->isVisible()) out << QStringLiteral("horizontal scroll bar");
    return out;
}

QString outsideScreen(const QWidget* window) {
    const QRect area = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (area.contains(frame)) return QString();
    QString text;
    QDebug(&text) << window->objectName() << "frame" << frame << "area" << area;
    return text;
}

}  // namespace testsupport
