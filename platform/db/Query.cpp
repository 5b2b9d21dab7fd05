/*
 * Runs PostgreSQL statements through libpq for Query, StoredFunction and Statement. Each one
 * rewrites its named SQL to $n placeholders, binds the parameters' text forms by name, and
 * executes on a session borrowed from its connection for the duration of the call. Query::fetch
 * streams rows into a RowStore and describes the columns from the first result it gets. The write
 * methods build INSERT, UPDATE and DELETE statements for updatingTable() and find rows by the
 * primary key that keyColumns reads from the catalogue and caches until setSql. ResultGuard clears
 * each PGresult when its scope ends.
 */
#include "platform/db/Query.h"

#include <libpq-fe.h>

#include <QHash>

namespace db {

namespace {

// Doubles embedded double quotes so a field name is sent as one identifier: a"b becomes "a""b".
QString quoteIdent(const QString& name) {
    QString q = name;
    q.replace('"', QStringLiteral("\"\""));
    return '"' + q + '"';
}

// Owns a PGresult. r may be filled in later or stay null, and PQclear runs only when it is set.
struct ResultGuard {
    PGresult* r;
    ~ResultGuard() {
        if (r) PQclear(r);
    }
};

// Type of a column that no declaration names, from its type oid.
FieldDef defFromResult(PGresult* res, int c) {
    // Unlisted oids fall back to Memo, so a server type with no case here still arrives as text.
    FieldDef d;
    d.name = QString::fromUtf8(PQfname(res, c));
    switch (PQftype(res, c)) {
        case 16:
            d.type = FieldType::Boolean;
            break;
        case 20:
        case 21:
        case 23:
        case 26:
            d.type = FieldType::Integer;
            break;
        case 700:
        case 701:
        case 1700:
        case 790:
            d.type = FieldType::Double;
            break;
        case 1082:
            d.type = FieldType::Date;
            break;
        case 1114:
        case 1184:
            d.type = FieldType::DateTime;
            break;
        case 1043:
        case 1042: {
            // The code takes mod - 4 as the size: a mod of 24 gives a String of size 20, and a mod
            // of 4 or less gives a Memo of size 0.
            const int mod = PQfmod(res, c);
            d.type = mod > 4 ? FieldType::String : FieldType::Memo;
            d.size = mod > 4 ? mod - 4 : 0;
            break;
        }
        default:
            d.type = FieldType::Memo;
            break;
    }
    return d;
}

// One row of a result as values of the given fields (missing columns stay null).
std::vector<QVariant> rowFromResult(PGresult* res, int row, const FieldDefs& defs) {
    RowStore tmp;
    tmp.reset(defs);
    tmp.addRow();
    // Fields are matched to result columns by name, ignoring case, so RETURNING * may list columns
    // in any order. A field with no column, or with a null value, stays an invalid QVariant.
    std::vector<QVariant> out(defs.size());
    const int ncols = PQnfields(res);
    for (int f = 0; f < defs.size(); ++f) {
        for (int c = 0; c < ncols; ++c) {
            if (defs[f].name.compare(QString::fromUtf8(PQfname(res, c)), Qt::CaseInsensitive) != 0)
                continue;
            if (!PQgetisnull(res, row, c)) {
                Column col(defs[f].type);
                col.appendText(PQgetvalue(res, row, c), PQgetlength(res, row, c));
                // exactValue keeps a DateTime as text with microseconds, which a QDateTime would
                // cut to milliseconds.
                out[f] = col.exactValue(0);
            }
            break;
        }
    }
    return out;
}

QList<QByteArray> bindValues(const ParsedSql& p, const Params& params) {
    QList<QByteArray> values;
    values.reserve(p.names.size());
    // Values are taken in $n order from the parsed names, so a name used twice in the SQL is bound
    // once; byName throws if a name has no parameter.
    for (const QString& n : p.names) values.append(paramText(params.byName(n).value));
    return values;
}

}  // namespace

// Passes the statement and its text values straight to the session.
PGresult* execParams(Session& s, const QByteArray& sql, const QList<QByteArray>& values) {
    return s.exec(sql, values);
}

// ---- Query ----------------------------------------------------------------------------------

Query::Query(const QString& name, QObject* parent) : Dataset(name, parent) {}

void Query::setSql(const QString& sql) {
    // New SQL may name a different table after FROM, so the cached primary key is marked unknown
    // and read again on the next update or delete.
    sql_ = sql;
    keyKnown_ = false;
    // Parameters appear as the statement names them; declared ones keep their declaration.
    params_.addFromSql(sql);
}

Query::~Query() {
    // Unregisters from the master, which was told about this detail in setMaster.
    if (master_) master_->removeDetail(this);
}

void Query::setMaster(Dataset* master, const QStringList& masterFields) {
    // The old master is detached before the new one is attached; passing null only detaches.
    if (master_) master_->removeDetail(this);
    master_ = master;
    masterFields_ = masterFields;
    if (master) master->addDetail(this);
}

bool Query::masterKeyNull() const {
    // A missing, closed or empty master counts as a null key, and so does any null master field.
    // With no master fields, an open non-empty master gives false.
    if (!master_ || !master_->isOpen() || master_->isEmpty()) return true;
    for (const QString& f : masterFields_)
        if (master_->isNull(f)) return true;
    return false;
}

void Query::followMaster() {
    if (!isOpen()) return;
    // A line edited for the previous master row is written first; when it cannot be, it is
    // dropped and said so, and the rows of the new master row are shown all the same.
    QString postError;
    // The edit must be posted before refresh replaces the rows that hold it. A post error is kept
    // and rethrown after the refresh, joined to the refresh error when both fail, so neither
    // message is lost.
    if (editing()) {
        try {
            post();
        } catch (const Error& e) {
            postError = e.message();
            cancel();
        }
    }
    try {
        refresh();
    } catch (const Error& e) {
        if (postError.isEmpty()) throw;
        throw Error(postError + QLatin1Char('\n') + e.message());
    }
    if (!postError.isEmpty()) throw Error(postError);
}

void Query::fetch(RowStore& store) {
    if (!connection) throw Error(QStringLiteral("%1: No connection").arg(objectName()));
    if (master_) {
        const bool present = master_->isOpen() && !master_->isEmpty();
        // Each master field is bound to the parameter of the same name, and byName throws if the
        // SQL has no such parameter. exactValue lets date-time keys keep their microseconds.
        for (const QString& f : masterFields_)
            params_.byName(f).value = present ? master_->exactValue(f) : QVariant();
        // An order without that document: nothing to ask the server.
        if (masterKeyNull() && hasDeclaredFields()) {
            // Without declared fields the columns can only come from the server, so in that case
            // the query is still run.
            store.reset(fieldDefs());
            return;
        }
    }
    // The SQL is parsed and its values bound on every fetch, before the session is taken.
    const ParsedSql p = parseNamedSql(sql_);
    const QList<QByteArray> values = bindValues(p, params_);
    SessionUse session(*connection);

    std::vector<int> map;  // store field -> result column
    std::vector<int> textCols;
    // The store is reset only from the first result; later single-row results reuse map and
    // textCols.
    bool described = false;
    // Takes the rows of one result: the whole answer, or one row of it.
    const auto take = [&](PGresult* res, bool whole) {
        const int ncols = PQnfields(res);
        if (!described) {
            // Declared fields are looked up by lowercase name. A declared field missing from the
            // answer throws before any row is stored, and extra result columns are ignored.
            if (hasDeclaredFields()) {
                QHash<QString, int> byName;
                for (int c = 0; c < ncols; ++c)
                    byName.insert(QString::fromUtf8(PQfname(res, c)).toLower(), c);
                for (const FieldDef& d : fieldDefs()) {
                    const auto it = byName.constFind(d.name.toLower());
                    if (it == byName.constEnd())
                        throw Error(
                            QStringLiteral("%1: Field '%2' not found").arg(objectName(), d.name));
                    map.push_back(it.value());
                }
            } else {
                // With nothing declared, every result column becomes a field in server order,
                // typed by defFromResult.
                FieldDefs defs;
                for (int c = 0; c < ncols; ++c) {
                    defs.append(defFromResult(res, c));
                    map.push_back(c);
                }
                setFieldDefsFromSource(defs);
            }
            store.reset(fieldDefs());
            for (int f = 0; f < static_cast<int>(map.size()); ++f)
                if (isTextType(store.col(f).type())) textCols.push_back(f);
            described = true;
        }
        const int nrows = PQntuples(res);
        const int nf = static_cast<int>(map.size());
        // The whole answer: every column sized once. Row by row: the columns grow as they need.
        if (whole) store.reserve(nrows);
        // Text goes into one arena per column: make room for the answer's text at once (one
        // pass in libpq's row order, the cache-friendly one).
        if (nrows > 1) {
            // This pass runs only when one result holds several rows. Example: three rows whose
            // text is 5, 7 and 4 bytes long reserve 16 arena bytes and 3 entries for that column.
            std::vector<size_t> bytes(nf, 0);
            for (int r = 0; r < nrows; ++r)
                for (int f : textCols) bytes[f] += PQgetlength(res, r, map[f]);
            for (int f : textCols) store.col(f).reserveText(bytes[f], size_t(nrows));
        }
        for (int r = 0; r < nrows; ++r) {
            for (int f = 0; f < nf; ++f) {
                const int c = map[f];
                // A null is recorded without reading the value. Other values go in as libpq's text
                // and are parsed by each column's own type.
                if (PQgetisnull(res, r, c))
                    store.col(f).appendNull();
                else
                    store.col(f).appendText(PQgetvalue(res, r, c), PQgetlength(res, r, c));
            }
            // finishRow closes the row once every column has received exactly one value.
            store.finishRow();
        }
    };

    // The rows come one at a time (libpq's single-row mode) straight into the store, so a long
    // list is never held twice over, as libpq's whole result and as ours, while it is copied.
    PGconn* conn = session->pg();
    session->send(p.text, values, true);
    QString failure;
    // Results are read until nextResult gives null, which libpq requires before the connection
    // takes another command. This happens even after a failure, so the connection is left ready.
    while (PGresult* r = session->nextResult()) {
        ResultGuard res{r};
        const ExecStatusType st = PQresultStatus(r);
        if (!failure.isEmpty()) continue;  // the rest of the answer is read and dropped
        if (st == PGRES_SINGLE_TUPLE || st == PGRES_TUPLES_OK) {
            // In single-row mode libpq ends with a TUPLES_OK result of zero rows, so whole is true
            // there but reserves nothing.
            take(r, st == PGRES_TUPLES_OK);  // single-row mode refused: the whole answer
        } else if (st != PGRES_COMMAND_OK) {
            // Only the first failure is kept. serverMessage may give empty text, hence the
            // fallback message.
            failure = serverMessage(r, conn);
            if (failure.isEmpty()) failure = QStringLiteral("The database statement failed");
        }
    }
    // Rows taken before a failure stay in the store. executions_ counts only runs that finish
    // without failure.
    if (!failure.isEmpty()) throw Error(failure);
    ++executions_;
}

// ---- generated statements -----------------------------------------------------------------

QString Query::updatingTable() const {
    // The single table named after the first FROM at the outer level.
    const QString s = sql_;
    // Tracks parenthesis depth so a FROM inside a subquery is skipped, and steps over string
    // literals (doubled quotes included) and -- comments so their words are never matched.
    // Example: in "select (select max(n) from b) from orders o", the first from is at depth 1, so
    // orders is returned.
    const int n = s.size();
    int depth = 0;
    for (int i = 0; i < n;) {
        const QChar c = s[i];
        if (c == '\'') {
            int j = i + 1;
            while (j < n) {
                if (s[j] != '\'') {
                    ++j;
                } else if (j + 1 < n && s[j + 1] == '\'') {
                    j += 2;
                } else {
                    break;
                }
            }
            i = j + 1;
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            const int j = s.indexOf('\n', i);
            i = j < 0 ? n : j;
        } else if (c == '(') {
            ++depth, ++i;
        } else if (c == ')') {
            --depth, ++i;
        } else if (c.isLetter() || c == '_') {
            int j = i;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == '_')) ++j;
            const QString word = s.mid(i, j - i);
            i = j;
            // The name runs over letters, digits, '_', '.' and '"', so schema.table and quoted
            // names come back as written, and the alias after them is left out.
            if (depth == 0 && word.compare("from", Qt::CaseInsensitive) == 0) {
                while (i < n && s[i].isSpace()) ++i;
                int k = i;
                while (k < n &&
                       (s[k].isLetterOrNumber() || s[k] == '_' || s[k] == '.' || s[k] == '"'))
                    ++k;
                return s.mid(i, k - i);
            }
        } else {
            ++i;
        }
    }
    throw Error(QStringLiteral("%1: No table to update").arg(objectName()));
}

QStringList Query::keyColumns(Session& s) {
    // The key is cached per SQL text, and setSql clears keyKnown_.
    if (keyKnown_) return keyCache_;
    // Reads the primary key's columns in index order for the table that updatingTable() names,
    // resolved on the server through the regclass cast.
    const QByteArray sql =
        "select a.attname from pg_index i join pg_attribute a on a.attrelid = i.indrelid "
        "and a.attnum = any(i.indkey) where i.indrelid = $1::regclass and i.indisprimary "
        "order by array_position(i.indkey::int2[], a.attnum)";
    ResultGuard res{execParams(s, sql, {updatingTable().toUtf8()})};
    QStringList keys;
    for (int r = 0; r < PQntuples(res.r); ++r) keys << QString::fromUtf8(PQgetvalue(res.r, r, 0));
    for (const QString& k : keys)
        if (fieldIndex(k) < 0) keys.clear();  // a key we do not hold cannot find the row
    keyCache_ = keys;
    keyKnown_ = true;
    return keys;
}

namespace {
// WHERE clause finding the row by its key (or by every field when the table has no key).
QString whereClause(const QStringList& keys, const FieldDefs& defs,
                    const std::vector<QVariant>& old, QList<QByteArray>& values,
                    std::function<int(const QString&)> indexOf) {
    // Placeholders continue the numbering of values already bound: after two SET values, the first
    // key becomes $3.
    QStringList parts;
    if (!keys.isEmpty()) {
        for (const QString& k : keys) {
            values.append(paramText(old[indexOf(k)]));
            parts << QStringLiteral("%1 = $%2").arg(quoteIdent(k)).arg(values.size());
        }
    } else {
        // With no key, every field is compared with "is not distinct from", so a null old value
        // matches a null in the row, which "=" would not do.
        for (int f = 0; f < defs.size(); ++f) {
            values.append(paramText(old[f]));
            parts << QStringLiteral("%1 is not distinct from $%2")
                         .arg(quoteIdent(defs[f].name))
                         .arg(values.size());
        }
    }
    return parts.join(QStringLiteral(" and "));
}
}  // namespace

std::vector<QVariant> Query::writeInsert(const std::vector<QVariant>& values) {
    if (!connection) throw Error(QStringLiteral("%1: No connection").arg(objectName()));
    const FieldDefs& defs = fieldDefs();
    QStringList cols, marks;
    QList<QByteArray> vals;
    for (int f = 0; f < defs.size(); ++f) {
        if (values[f].isNull()) continue;  // let the table's defaults apply
        vals.append(paramText(values[f]));
        cols << quoteIdent(defs[f].name);
        marks << QStringLiteral("$%1").arg(vals.size());
    }
    QString sql = QStringLiteral("insert into %1").arg(updatingTable());
    // If every value is null, "default values" inserts a row made only of table defaults.
    sql += cols.isEmpty()
               ? QStringLiteral(" default values")
               : QStringLiteral(" (%1) values (%2)").arg(cols.join(", "), marks.join(", "));
    if (readBack) sql += QStringLiteral(" returning *");
    SessionUse session(*connection);
    ResultGuard res{execParams(*session, sql.toUtf8(), vals)};
    // With readBack, the row as the server stored it replaces the values, so server-set values
    // show. Otherwise the caller's values come back unchanged.
    if (readBack && PQntuples(res.r) > 0) return rowFromResult(res.r, 0, defs);
    return values;
}

std::vector<QVariant> Query::writeUpdate(const std::vector<QVariant>& oldValues,
                                         const std::vector<QVariant>& values,
                                         const std::vector<bool>& changed) {
    if (!connection) throw Error(QStringLiteral("%1: No connection").arg(objectName()));
    const FieldDefs& defs = fieldDefs();
    SessionUse session(*connection);
    // The key is read on the same session that then runs the update.
    const QStringList keys = keyColumns(*session);
    QStringList sets;
    QList<QByteArray> vals;
    for (int f = 0; f < defs.size(); ++f) {
        // Only changed, writable fields are set. If none qualify, no statement runs and the values
        // are returned as given.
        if (!changed[f] || defs[f].readOnly) continue;
        vals.append(paramText(values[f]));
        sets << QStringLiteral("%1 = $%2").arg(quoteIdent(defs[f].name)).arg(vals.size());
    }
    if (sets.isEmpty()) return values;
    const QString where = whereClause(keys, defs, oldValues, vals,
                                      [this](const QString& k) { return fieldIndex(k); });
    QString sql =
        QStringLiteral("update %1 set %2 where %3").arg(updatingTable(), sets.join(", "), where);
    if (readBack) sql += QStringLiteral(" returning *");
    ResultGuard res{execParams(*session, sql.toUtf8(), vals)};
    // PQcmdTuples gives the affected row count as text. "0" means the WHERE matched nothing, for
    // example because the row's key or a compared field changed on the server.
    if (QByteArray(PQcmdTuples(res.r)) == "0")
        throw Error(
            QStringLiteral("%1: Update failed. The record was not found").arg(objectName()));
    if (readBack && PQntuples(res.r) > 0) return rowFromResult(res.r, 0, defs);
    return values;
}

void Query::writeDelete(const std::vector<QVariant>& oldValues) {
    if (!connection) throw Error(QStringLiteral("%1: No connection").arg(objectName()));
    SessionUse session(*connection);
    const QStringList keys = keyColumns(*session);
    QList<QByteArray> vals;
    const QString where = whereClause(keys, fieldDefs(), oldValues, vals,
                                      [this](const QString& k) { return fieldIndex(k); });
    ResultGuard res{execParams(
        *session, QStringLiteral("delete from %1 where %2").arg(updatingTable(), where).toUtf8(),
        vals)};
    // As in writeUpdate, "0" affected rows means no row matched the old values.
    if (QByteArray(PQcmdTuples(res.r)) == "0")
        throw Error(
            QStringLiteral("%1: Delete failed. The record was not found").arg(objectName()));
}

// ---- functions and statements ---------------------------------------------------------------

void StoredFunction::execute() {
    if (!connection) throw Error(QStringLiteral("%1: No connection").arg(name_));
    const ParsedSql p = parseNamedSql(sql_);
    const QList<QByteArray> values = bindValues(p, params_);
    // The guard is declared outside the block so the result outlives the session use that produced
    // it and is cleared only after the outputs are read.
    ResultGuard res{nullptr};
    {
        SessionUse session(*connection);
        res.r = execParams(*session, p.text, values);
    }
    QList<Param*> outs;
    // Out, InOut and Result parameters are matched to result columns by position, in declaration
    // order: the first parameter that is not In reads column 0 of row 0.
    for (Param& prm : params_.list())
        if (prm.dir != ParamDir::In) outs << &prm;
    const int ncols = PQnfields(res.r);
    const bool haveRow = PQntuples(res.r) > 0;
    for (int i = 0; i < outs.size(); ++i) {
        Param* prm = outs[i];
        // A missing row, too few columns or a null value sets the parameter to null instead of
        // failing.
        if (!haveRow || i >= ncols || PQgetisnull(res.r, 0, i)) {
            prm->value = QVariant();
            continue;
        }
        // An undeclared type is read as Memo, so the output arrives as a string.
        FieldType t = prm->type == FieldType::Unknown ? FieldType::Memo : prm->type;
        Column col(t);
        col.appendText(PQgetvalue(res.r, 0, i), PQgetlength(res.r, 0, i));
        // value is used, not exactValue, so a DateTime output carries milliseconds only.
        prm->value = col.value(0);
    }
}

void Statement::execute() {
    if (!connection) throw Error(QStringLiteral("%1: No connection").arg(name_));
    const ParsedSql p = parseNamedSql(sql_);
    const QList<QByteArray> values = bindValues(p, params_);
    SessionUse session(*connection);
    ResultGuard res{execParams(*session, p.text, values)};
    // PQcmdTuples is empty for commands that report no count, and toLongLong then gives 0.
    rowsAffected_ = QByteArray(PQcmdTuples(res.r)).toLongLong();
}

}  // namespace db
