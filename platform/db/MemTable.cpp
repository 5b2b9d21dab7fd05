/*
 * Saves an in-memory table to a JSON file and loads it back. saveToFile writes the field names and
 * every row in table order, with each value turned into a typed JSON value. loadFromFile parses
 * the whole file into rows first, keeps them in pending_, then closes and reopens the dataset so
 * that fetch copies them into the row store. The pending flag makes this a one-time handover:
 * after that fetch the rows are dropped, so a later fetch only resets the store.
 */
#include "platform/db/MemTable.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace db {

MemTable::MemTable(const QString& name, QObject* parent) : Dataset(name, parent) {}

// Indexes row[f] up to fieldCount(), which holds because loadFromFile builds every pending row
// with exactly fieldCount() entries.
void MemTable::fetch(RowStore& store) {
    store.reset(fieldDefs());
    if (havePending_) {
        for (const auto& row : pending_) {
            for (int f = 0; f < fieldCount(); ++f) store.col(f).append(row[f]);
            store.finishRow();
        }
        // Cleared once copied, so a later reopen does not add the loaded rows a second time.
        pending_.clear();
        havePending_ = false;
    }
}

namespace {
// Dates become ISO yyyy-MM-dd, date-times get milliseconds and no zone, and both integer kinds
// become JSON numbers. Any other type is written as its text, and a null value becomes JSON null.
QJsonValue toJson(const QVariant& v) {
    if (v.isNull()) return QJsonValue::Null;
    switch (v.typeId()) {
        case QMetaType::QDate:
            return v.toDate().toString(Qt::ISODate);
        case QMetaType::QDateTime:
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        case QMetaType::Bool:
            return v.toBool();
        case QMetaType::Double:
            return v.toDouble();
        case QMetaType::LongLong:
        case QMetaType::Int:
            return v.toLongLong();
        default:
            return v.toString();
    }
}

// A key missing from the row reads as undefined and gives a null value. Integers are read through
// a double and truncated, so 3.7 becomes 3. A text field given a non-string value, such as the
// number 12, becomes "12".
QVariant fromJson(const QJsonValue& j, FieldType t) {
    if (j.isNull() || j.isUndefined()) return QVariant();
    switch (t) {
        case FieldType::Date:
            return QDate::fromString(j.toString(), Qt::ISODate);
        case FieldType::DateTime:
            return QDateTime::fromString(j.toString(), Qt::ISODateWithMs);
        case FieldType::Boolean:
            return j.toBool();
        case FieldType::Double:
            return j.toDouble();
        case FieldType::Integer:
            return static_cast<qint64>(j.toDouble());
        default:
            return j.isString() ? j.toString() : j.toVariant().toString();
    }
}
}  // namespace

void MemTable::saveToFile(const QString& path) {
    // Posts an edit in progress first, so the saved rows include it.
    if (isOpen() && editing()) post();
    QJsonArray rows;
    if (isOpen()) {
        // Every row of the table in its order, whatever the filter shows.
        const RowStore& st = this->rows();
        // tableOrder() yields physical row indices, which are used to read the columns, so rows
        // hidden by a filter are saved too.
        for (int phys : tableOrder()) {
            QJsonObject o;
            for (int f = 0; f < fieldCount(); ++f)
                o.insert(fieldDefs()[f].name, toJson(st.col(f).value(phys)));
            rows.append(o);
        }
    }
    QJsonArray fields;
    for (const FieldDef& d : fieldDefs()) fields.append(d.name);
    QJsonObject doc{{"fields", fields}, {"rows", rows}};
    // QSaveFile replaces the target only on commit, so a failed write leaves the old file as it
    // was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(
            QStringLiteral("Nu se poate crea fisierul \"%1\". %2").arg(path, file.errorString()));
    file.write(QJsonDocument(doc).toJson(QJsonDocument::Indented));
    if (!file.commit())
        throw Error(
            QStringLiteral("Nu se poate scrie fisierul \"%1\". %2").arg(path, file.errorString()));
}

void MemTable::loadFromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Nu se poate deschide fisierul \"%1\". %2")
                        .arg(path, file.errorString()));
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &perr);
    // Rejects parse errors, a root that is not an object, and an object without a "rows" array.
    // The message carries the parser's text, or a fixed phrase when only the rows are missing.
    if (perr.error != QJsonParseError::NoError || !doc.isObject() ||
        !doc.object().value("rows").isArray())
        throw Error(QStringLiteral("Nu se poate incarca \"%1\": nu este un tabel salvat (%2)")
                        .arg(path, perr.error != QJsonParseError::NoError
                                       ? perr.errorString()
                                       : QStringLiteral("fara randuri")));
    // Values are matched by each declared field's name. The file's "fields" list is not read,
    // extra keys are ignored, and missing keys become null.
    std::vector<std::vector<QVariant>> rows;
    for (const QJsonValue& rv : doc.object().value("rows").toArray()) {
        const QJsonObject o = rv.toObject();
        std::vector<QVariant> row(fieldCount());
        for (int f = 0; f < fieldCount(); ++f)
            row[f] = fromJson(o.value(fieldDefs()[f].name), fieldDefs()[f].type);
        rows.push_back(std::move(row));
    }
    // pending_ is set between close() and open(), so the reopen's fetch finds the new rows.
    close();
    pending_ = std::move(rows);
    havePending_ = true;
    open();
}

}  // namespace db
