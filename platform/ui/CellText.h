#pragma once
// How a dataset value is shown in a grid cell or edit, and how typed text becomes a value again.
// Dates and date-times in the regional short format, nulls as empty text.

#include <QString>
#include <QVariant>

#include "platform/db/Types.h"

namespace ui {

QString cellText(const QVariant& value, db::FieldType type);

// Typed text as a value of the field's type; empty text is null for every type but text.
// Throws std::runtime_error ("'x' is not a valid date", ...) when the text does not fit.
QVariant parseCellText(const QString& text, db::FieldType type);

}  // namespace ui
