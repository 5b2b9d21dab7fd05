#pragma once
// How a dataset value is shown in a grid cell or edit, and how typed text becomes a value again.
// Dates and date-times in the regional short format, nulls as empty text.

#include <QString>
#include <QVariant>

class QFontMetrics;
class QWidget;

#include "platform/db/Types.h"

namespace ui {

QString cellText(const QVariant& value, db::FieldType type);

// Typed text as a value of the field's type; empty text is null for every type but text.
// Throws std::runtime_error ("'x' is not a valid date", ...) when the text does not fit.
QVariant parseCellText(const QString& text, db::FieldType type);

// The short date as wide as fm can draw one: what a date field or a date column must hold.
QString widestDateText(const QFontMetrics& fm);
// The width of a grid cell of view that shows a whole date (type Date) or date and time
// (DateTime) as cellText() writes them.
int dateCellWidth(const QWidget* view, db::FieldType type = db::FieldType::Date);

}  // namespace ui
