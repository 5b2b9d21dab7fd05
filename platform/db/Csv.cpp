#include "platform/db/Csv.h"

#include <QFile>
#include <QHash>

#include "platform/db/Dataset.h"
#include "platform/db/Locale.h"

namespace db {

namespace {

void appendQuoted(QByteArray& out, std::string_view s) {
    out += '"';
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// Non-text values are quoted only when their text needs it.
void appendPlain(QByteArray& out, const QByteArray& s) {
    for (char c : s)
        if (c == ',' || c == '"' || c == '\t' || c == '\r' || c == '\n') {
            appendQuoted(out, std::string_view(s.constData(), s.size()));
            return;
        }
    out += s;
}

}  // namespace

void exportCsv(Dataset& ds, const QString& path) {
    if (ds.isOpen() && ds.editing()) ds.post();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Error(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
    QByteArray out;
    out.reserve(1 << 20);
    out += "\xEF\xBB\xBF";
    const FieldDefs& defs = ds.fieldDefs();
    for (int f = 0; f < defs.size(); ++f) {
        if (f) out += ',';
        const QByteArray name = defs[f].name.toUtf8();
        appendQuoted(out, std::string_view(name.constData(), name.size()));
    }
    out += "\r\n";
    auto flush = [&] {
        if (file.write(out) != out.size())
            throw Error(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()));
        out.clear();
    };
    const int count = ds.recordCount();
    const RowStore& rows = ds.rows();
    // Dates repeat a lot in a list of orders: format each distinct value once.
    QHash<int32_t, QByteArray> dates;
    QHash<int64_t, QByteArray> stamps;
    for (int r = 0; r < count; ++r) {
        const int phys = ds.storedRow(r);
        for (int f = 0; f < defs.size(); ++f) {
            if (f) out += ',';
            const Column& col = rows.col(f);
            switch (col.type()) {
                case FieldType::String:
                case FieldType::Memo:
                case FieldType::Unknown:
                    appendQuoted(out, col.utf8(phys));
                    break;
                case FieldType::Date:
                    if (!col.isNull(phys)) {
                        auto it = dates.find(col.i32(phys));
                        if (it == dates.end())
                            it = dates.insert(col.i32(phys), locale::formatDate(col.value(phys).toDate()).toUtf8());
                        appendPlain(out, *it);
                    }
                    break;
                case FieldType::DateTime:
                    if (!col.isNull(phys)) {
                        auto it = stamps.find(col.i64(phys));
                        if (it == stamps.end())
                            it = stamps.insert(col.i64(phys),
                                               locale::formatDateTime(col.value(phys).toDateTime()).toUtf8());
                        appendPlain(out, *it);
                    }
                    break;
                case FieldType::Boolean:
                    if (!col.isNull(phys)) out += col.i32(phys) ? "True" : "False";
                    break;
                default:
                    if (!col.isNull(phys)) appendPlain(out, col.text(phys).toUtf8());
                    break;
            }
        }
        out += "\r\n";
        if (out.size() > (1 << 20) - 4096) flush();
    }
    flush();
    file.close();
    if (count > 0) ds.last();
}

}  // namespace db
