#include "platform/db/Csv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <filesystem>
#include <system_error>

#include "platform/db/Dataset.h"
#include "platform/db/Locale.h"
#include "platform/sys/Wait.h"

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

std::filesystem::path nativePath(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// The export is written to a new file beside the chosen one and takes the chosen name only once
// every byte and the close have succeeded: a full disk or a quota leaves an older file of that
// name whole, and never a cut-off one under it.
class ReplacingFile {
  public:
    explicit ReplacingFile(const QString& path) : path_(path), target_(path) {
        const QFileInfo chosen(path);
        // Through a link, as writing in place would have gone.
        if (chosen.isSymbolicLink()) target_ = chosen.symLinkTarget();
        if (QFileInfo(target_).isDir()) fail("crea", QStringLiteral("este un folder"));
        for (int attempt = 0;; ++attempt) {
            temp_.setFileName(target_ +
                              QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(),
                                                            8, 16, QLatin1Char('0')));
            // Unbuffered: a short write is seen at once and retried, so the system's reason
            // for the bytes that did not fit reaches the message.
            if (temp_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
                break;
            if (attempt == 9 || !QFile::exists(temp_.fileName())) fail("crea", temp_.errorString());
        }
        if (QFileInfo::exists(target_)) temp_.setPermissions(QFile::permissions(target_));
    }
    ~ReplacingFile() {
        if (committed_) return;
        temp_.close();
        temp_.remove();
    }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    void write(const QByteArray& bytes) {
        const char* data = bytes.constData();
        qint64 left = bytes.size();
        while (left > 0) {
            const qint64 n = temp_.write(data, left);
            if (n <= 0) fail("scrie", temp_.errorString());
            data += n;
            left -= n;
        }
    }

    void commit() {
        temp_.close();
        if (temp_.error() != QFileDevice::NoError) fail("scrie", temp_.errorString());
        std::error_code ec;
        std::filesystem::rename(nativePath(temp_.fileName()), nativePath(target_), ec);
        if (ec) fail("scrie", QString::fromLocal8Bit(ec.message().c_str()));
        committed_ = true;
    }

  private:
    [[noreturn]] void fail(const char* what, QString reason) const {
        if (reason.isEmpty()) reason = QStringLiteral("eroare necunoscuta");
        throw Error(QStringLiteral("Nu se poate %1 fisierul \"%2\": %3")
                        .arg(QLatin1String(what), QDir::toNativeSeparators(path_), reason));
    }

    QString path_;
    QString target_;
    QFile temp_;
    bool committed_ = false;
};

}  // namespace

void exportCsv(Dataset& ds, const QString& path) {
    if (ds.isOpen() && ds.editing()) ds.post();
    ReplacingFile file(path);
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
    file.commit();
    if (count > 0) ds.last();
}

}  // namespace db
