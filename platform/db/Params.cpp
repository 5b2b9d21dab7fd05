/*
 * Keeps the named parameters of a query and turns SQL written with :name placeholders into text
 * with numbered $n placeholders. It also renders parameter values as the text sent with the query.
 * Params is an ordered list looked up by name without regard to case, and addFromSql registers
 * each name that parseNamedSql finds. parseNamedSql scans the SQL once and copies string literals,
 * quoted identifiers, comments and dollar-quoted bodies unchanged, so a colon inside them is never
 * taken as a parameter.
 */
#include "platform/db/Params.h"

#include <QDate>
#include <QDateTime>
#include <cmath>

#include "platform/db/Error.h"

namespace db {

// A null value gives a null QString rather than the variant's text.
QString Param::asString() const { return value.isNull() ? QString() : value.toString(); }

// Text counts as true only for "t", "true" or "1" in any case, so "yes" is false. Other types
// follow QVariant::toBool.
bool Param::asBoolean() const {
    if (value.isNull()) return false;
    if (value.typeId() == QMetaType::QString) {
        const QString s = value.toString().toLower();
        return s == "t" || s == "true" || s == "1";
    }
    return value.toBool();
}

// Re-adding a name in any case updates its type and direction but keeps its value, spelling and
// position.
Param& Params::add(const QString& name, FieldType type, ParamDir dir) {
    if (Param* p = find(name)) {
        p->type = type;
        p->dir = dir;
        return *p;
    }
    list_.append(Param{name, type, dir, QVariant()});
    // Returns a reference into list_, which a later append may move.
    return list_.last();
}

// Names already present keep their type, direction and value.
void Params::addFromSql(const QString& sql) {
    for (const QString& n : parseNamedSql(sql).names)
        if (!find(n)) add(n);
}

// Linear scan; the first name equal without regard to case wins.
Param* Params::find(const QString& name) {
    for (Param& p : list_)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) return &p;
    return nullptr;
}

const Param* Params::find(const QString& name) const {
    return const_cast<Params*>(this)->find(name);
}

Param& Params::byName(const QString& name) {
    if (Param* p = find(name)) return *p;
    // An unknown name throws db::Error naming it.
    throw Error(QStringLiteral("Parameter '%1' not found").arg(name));
}

const Param& Params::byName(const QString& name) const {
    return const_cast<Params*>(this)->byName(name);
}

namespace {
bool identStart(QChar c) { return c.isLetter() || c == '_'; }
bool identPart(QChar c) { return c.isLetterOrNumber() || c == '_'; }
}  // namespace

ParsedSql parseNamedSql(const QString& sql) {
    ParsedSql out;
    QString text;
    text.reserve(sql.size() + 16);
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == '\'') {  // string literal; '' inside; E'..' allows backslash escapes
            // The E prefix counts only when it is not the end of a longer word: in "WHERE'x'" the
            // E follows R, so there are no backslash escapes.
            const bool escapes = i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e') &&
                                 (i < 2 || !identPart(sql[i - 2]));
            int j = i + 1;
            while (j < n) {
                // A backslash skips the next character, so \' does not end the literal.
                if (escapes && sql[j] == '\\') {
                    j += 2;
                    continue;
                }
                if (sql[j] == '\'') {
                    if (j + 1 < n && sql[j + 1] == '\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unterminated literal runs to the end of the text.
            j = std::min(j + 1, n);
            text += sql.mid(i, j - i);
            i = j;
        } else if (c == '"') {  // quoted identifier
            int j = sql.indexOf('"', i + 1);
            j = j < 0 ? n : j + 1;
            text += sql.mid(i, j - i);
            i = j;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {  // line comment
            int j = sql.indexOf('\n', i);
            j = j < 0 ? n : j;
            text += sql.mid(i, j - i);
            i = j;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {  // block comment, nested
            int depth = 0, j = i;
            while (j < n) {
                if (sql[j] == '/' && j + 1 < n && sql[j + 1] == '*') {
                    ++depth;
                    j += 2;
                } else if (sql[j] == '*' && j + 1 < n && sql[j + 1] == '/') {
                    j += 2;
                    if (--depth == 0) break;
                } else {
                    ++j;
                }
            }
            text += sql.mid(i, j - i);
            i = j;
        } else if (c == '$' && i + 1 < n && (sql[i + 1] == '$' || identStart(sql[i + 1])) &&
                   (i == 0 || !identPart(sql[i - 1]))) {  // dollar quoting $tag$...$tag$
            int k = i + 1;
            while (k < n && identPart(sql[k])) ++k;
            if (k < n && sql[k] == '$') {
                const QString tag = sql.mid(i, k - i + 1);
                // The body ends at the next occurrence of the same tag, or at the end of the text.
                int end = sql.indexOf(tag, k + 1);
                end = end < 0 ? n : end + tag.size();
                text += sql.mid(i, end - i);
                i = end;
            } else {
                text += c;
                ++i;
            }
        } else if (c == ':' && i + 1 < n && sql[i + 1] == ':') {  // cast
            text += QStringLiteral("::");
            i += 2;
        } else if (c == ':' && i + 1 < n && identStart(sql[i + 1])) {
            int j = i + 1;
            while (j < n && identPart(sql[j])) ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            // Repeats match without regard to case, so ":a, :B, :A" becomes "$1, $2, $1" with
            // names [a, B].
            int idx = -1;
            for (int k = 0; k < out.names.size(); ++k)
                if (out.names[k].compare(name, Qt::CaseInsensitive) == 0) idx = k;
            if (idx < 0) {
                out.names.append(name);
                idx = out.names.size() - 1;
            }
            text += '$' + QString::number(idx + 1);
            i = j;
        } else {
            text += c;
            ++i;
        }
    }
    out.text = text.toUtf8();
    return out;
}

// Null or invalid values give a null byte array. Date-times use a blank, milliseconds and no zone.
QByteArray paramText(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return QByteArray();
    switch (v.typeId()) {
        case QMetaType::QDate:
            return v.toDate().toString(Qt::ISODate).toLatin1();
        case QMetaType::QDateTime:
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
        case QMetaType::Bool:
            return v.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = v.toDouble();
            if (std::isnan(d)) return QByteArrayLiteral("NaN");
            if (std::isinf(d)) return d > 0 ? QByteArrayLiteral("Infinity") : QByteArrayLiteral("-Infinity");
            // Seventeen significant digits read back as the same double: 0.1 gives
            // "0.10000000000000001".
            return QByteArray::number(d, 'g', 17);
        }
        case QMetaType::QByteArray:
            return v.toByteArray();
        default: {
            QByteArray b = v.toString().toUtf8();
            // Keeps an empty text apart from SQL null, which is the null array returned above.
            if (b.isNull()) b = QByteArray("");  // an empty text is not null
            return b;
        }
    }
}

}  // namespace db
