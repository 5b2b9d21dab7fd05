#pragma once
// Grid columns of the order dialogs keep their designed widths but never cut their header: a
// caption wider than its column (at the font the header is drawn in) widens the column.

#include <QFontMetrics>
#include <QHeaderView>
#include <QList>
#include <QTableView>

#include "platform/ui/GridLink.h"

namespace orders {

inline QList<ui::ColumnSpec> fitHeaders(QList<ui::ColumnSpec> columns, const QTableView* view) {
    QFont font = view->horizontalHeader()->font();
    font.setBold(true);  // the header draws its captions bold
    const QFontMetrics metrics(font);
    for (ui::ColumnSpec& c : columns) {
        const QString caption = c.header.isEmpty() ? c.field : c.header;
        c.width = std::max(c.width, metrics.horizontalAdvance(caption) + 16);
    }
    return columns;
}

}  // namespace orders
