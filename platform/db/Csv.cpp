/*
 * Writes a dataset's visible rows to a CSV file through sys::ReplacingFile. The text is built in a
 * byte buffer of about 1 MiB, which goes to the file in chunks with a sys::waitTick() after each
 * one. Each value is written by its column's type: text types are always quoted, other values only
 * when their text holds a separator, quote, tab or line break, and nulls of non-text types stay
 * empty. exportCsv posts a pending edit first, turns sys::IoError into db::Error, and moves the
 * cursor to the last row only after a complete write.
 */
#include "platform/db/Csv.h"

#include <QHash>

#include "platform/db/Dataset.h"
#include "platform/db/Locale.h"
#include "platform/sys/ReplacingFile.h"
#include "platform/sys/Wait.h"

namespace db {

namespace {

// Each quote inside is doubled: a"b becomes "a""b".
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
    // The first character that would split a field or a line makes the whole value quoted;
    // otherwise the bytes go out as they are.
    for (char c : s)
        if (c == ',' || c == '"' || c == '\t' || c == '\r' || c == '\n') {
            appendQuoted(out, std::string_view(s.constData(), s.size()));
            return;
        }
    out += s;
}

// The file, taking path's name only when whole; throws sys::IoError.
void writeCsv(Dataset& ds, const QString& path) {
    sys::ReplacingFile file(path);
    QByteArray out;
    out.reserve(1 << 20);
    // UTF-8 byte order mark, before the header line.
    out += "\xEF\xBB\xBF";
    const FieldDefs& defs = ds.fieldDefs();
    for (int f = 0; f < defs.size(); ++f) {
        if (f) out += ',';
        const QByteArray name = defs[f].name.toUtf8();
        appendQuoted(out, std::string_view(name.constData(), name.size()));
    }
    out += "\r\n";
    // A long list is written in chunks; each one is a moment the windows may repaint.
    auto flush = [&] {
        file.write(out);
        out.clear();
        sys::waitTick();
    };
    const int count = ds.recordCount();
    const RowStore& rows = ds.rows();
    // Dates repeat a lot in a list of orders: format each distinct value once.
    QHash<int32_t, QByteArray> dates;
    QHash<int64_t, QByteArray> stamps;
    for (int r = 0; r < count; ++r) {
        // The stored row behind the visible row r: the RowStore is read directly, so a pending
        // edit is not seen, which is why exportCsv posts first.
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
                        // Keyed by the column's stored 32-bit value, so locale::formatDate runs
                        // only on the first row that holds that value.
                        auto it = dates.find(col.i32(phys));
                        if (it == dates.end())
                            it =
                                dates.insert(col.i32(phys),
                                             locale::formatDate(col.value(phys).toDate()).toUtf8());
                        appendPlain(out, *it);
                    }
                    break;
                case FieldType::DateTime:
                    if (!col.isNull(phys)) {
                        auto it = stamps.find(col.i64(phys));
                        if (it == stamps.end())
                            it = stamps.insert(
                                col.i64(phys),
                                locale::formatDateTime(col.value(phys).toDateTime()).toUtf8());
                        appendPlain(out, *it);
                    }
                    break;
                case FieldType::Boolean:
                    // Stored as an integer: any nonzero value writes True.
                    if (!col.isNull(phys)) out += col.i32(phys) ? "True" : "False";
                    break;
                default:
                    if (!col.isNull(phys)) appendPlain(out, col.text(phys).toUtf8());
                    break;
            }
        }
        out += "\r\n";
        // Flushes when the buffer comes within 4096 bytes of 1 MiB (1,044,480 bytes), keeping it
        // near the reserved size; a row that crosses the mark is still written whole before the
        // flush.
        if (out.size() > (1 << 20) - 4096) flush();
    }
    // The last flush writes whatever is left; only commit() gives the file path's name, so an
    // exception before it leaves an older file as it was.
    flush();
    file.commit();
}

}  // namespace

void exportCsv(Dataset& ds, const QString& path) {
    // Posting puts the pending edit into the stored rows the writer reads; a post that throws
    // stops the export before any file is created.
    if (ds.isOpen() && ds.editing()) ds.post();
    try {
        writeCsv(ds, path);
    } catch (const sys::IoError& e) {
        // The caller meets only db::Error, with the message of the I/O error.
        throw Error(e.message());
    }
    // Reached only after a complete write, so a failed export leaves the cursor where it was.
    if (ds.recordCount() > 0) ds.last();
}

}  // namespace db
