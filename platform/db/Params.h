#pragma once
// Named parameters of queries, statements and functions. Names are looked up without regard to
// case. Values travel to the server as text, untyped, so the server infers each type.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/db/Types.h"

namespace db {

enum class ParamDir { In, Out, InOut, Result };

struct Param {
    QString name;
    FieldType type = FieldType::Unknown;  // the declaration; the server decides the real type
    ParamDir dir = ParamDir::In;
    QVariant value;  // invalid or null QVariant: SQL null

    void clear() { value = QVariant(); }
    bool isNull() const { return value.isNull(); }
    QString asString() const;
    bool asBoolean() const;
};

class Params {
public:
    // Declares a parameter; declaring a name again updates its type and direction.
    Param& add(const QString& name, FieldType type = FieldType::Unknown, ParamDir dir = ParamDir::In);
    void addFromSql(const QString& sql);  // every ":name" of the statement not yet declared
    Param* find(const QString& name);
    const Param* find(const QString& name) const;
    Param& byName(const QString& name);  // throws db::Error when there is none
    const Param& byName(const QString& name) const;
    void set(const QString& name, const QVariant& v) { byName(name).value = v; }
    QList<Param>& list() { return list_; }
    const QList<Param>& list() const { return list_; }

private:
    QList<Param> list_;
};

// SQL with ":name" parameters rewritten to "$n". Parameters inside string literals, quoted
// identifiers, comments and "::" casts are left alone; a name used twice gets one number.
struct ParsedSql {
    QByteArray text;     // UTF-8, with $n placeholders
    QStringList names;   // names in $n order (as written in the SQL)
};
ParsedSql parseNamedSql(const QString& sql);

// The text form in which a value is sent (null QByteArray for SQL null).
QByteArray paramText(const QVariant& v);

}  // namespace db
