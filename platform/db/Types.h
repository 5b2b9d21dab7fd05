#pragma once
// Field and parameter descriptions shared by every dataset of the data-access layer.

#include <QList>
#include <QString>
#include <QVariant>

namespace db {

enum class FieldType {
    String,    // text with a declared size (characters)
    Memo,      // text without a size
    Integer,   // 32/64-bit signed integer
    Double,    // 64-bit floating point
    Boolean,
    Date,      // calendar date
    DateTime,  // date and time of day, no zone
    Unknown,   // untyped (parameters only): sent as given
};

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;           // characters for String; 0 otherwise
    bool required = false;  // may not be null when a row is posted
    bool readOnly = false;  // cannot be changed through the dataset

    static FieldDef str(const QString& n, int sz, bool req = false, bool ro = false) {
        return {n, FieldType::String, sz, req, ro};
    }
    static FieldDef of(const QString& n, FieldType t, bool req = false, bool ro = false) {
        return {n, t, 0, req, ro};
    }
};

using FieldDefs = QList<FieldDef>;

bool isTextType(FieldType t);

}  // namespace db
