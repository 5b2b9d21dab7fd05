#pragma once
// Column-wise storage of a dataset's fetched rows. Text stays UTF-8 in one arena per column;
// dates, times and numbers are kept in binary form, so an open query of 100 000 rows costs
// little more than its text and filters can scan it quickly.

#include <QDate>
#include <QDateTime>
#include <QVariant>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Pod.h"
#include "platform/db/Types.h"

namespace db {

class Column {
  public:
    explicit Column(FieldType type) : type_(type) {}

    FieldType type() const { return type_; }
    size_t size() const { return rows_; }

    bool isNull(int row) const {
        const auto r = static_cast<size_t>(row);
        return (nulls_[r >> 6] >> (r & 63)) & 1;
    }
    // Text columns: the stored UTF-8 bytes (empty for null).
    std::string_view utf8(int row) const {
        return isNull(row) ? std::string_view() : textAt(off_[row]);
    }
    int32_t i32(int row) const { return i32_[row]; }  // Boolean, Date (Julian day)
    int64_t i64(int row) const { return i64_[row]; }  // Integer, DateTime (microseconds, naive)
    double f64(int row) const { return f64_[row]; }   // Double

    QVariant value(int row) const;  // typed value, invalid QVariant for null
    // The value at the stored precision, for writing back and matching a row on the server: a
    // date-time as ISO text with its microseconds (QDateTime holds milliseconds only), any other
    // type as value(). A column given it back stores exactly the same value.
    QVariant exactValue(int row) const;
    QString text(int row) const;  // display text: "" for null, dates ISO

    // Appending a row parses libpq's text form (null pointer = SQL null).
    void appendText(const char* s, int len);
    void appendNull();
    void append(const QVariant& v);
    void set(int row, const QVariant& v);  // overwrite (edits); text goes to the arena's end
    void reserve(size_t rows);

    // Naive date-time <-> stored form (microseconds). toUs takes the wall-clock components as they
    // stand (a value with a zone or offset is moved to local time first); fromUs gives local time
    // (to the millisecond), or UTC with the same components for a wall-clock time that local
    // time skips (a DST gap).
    static int64_t toUs(const QDateTime& dt);
    static QDateTime fromUs(int64_t us);
    static int32_t julianDay(int64_t us);  // the day of a stored date-time
    // Shortest text that reads back as the same double, "." as decimal separator; NaN and the
    // infinities as PostgreSQL writes them. buf must hold 32 bytes.
    static std::string_view formatDouble(double v, char* buf);

    size_t memoryBytes() const;
    // Room for values more texts of bytes in all.
    void reserveText(size_t bytes, size_t values) { arena_.reserveMore(bytes + values); }
    void shrinkToFit();  // gives back the room left over once every row is in

  private:
    struct Cell;     // one converted value, ready to store
    struct TzSpan {  // UTC milliseconds [from, to) between two changes of the local offset
        int64_t from, to;
        int32_t offset;  // seconds east of UTC
    };
    Cell convert(const QVariant& v);
    Cell parse(const char* s, int len);
    void push(const Cell& c);
    void store(int row, const Cell& c);
    void pushNull(bool null);
    uint32_t storeText(std::string_view s);  // its offset in the arena
    std::string_view textAt(uint32_t off) const {
        const auto* p = reinterpret_cast<const unsigned char*>(arena_.data()) + off;
        if (*p < 0x80) return std::string_view(reinterpret_cast<const char*>(p + 1), *p);
        return longText(p);
    }
    static std::string_view longText(const unsigned char* p);
    int64_t utcToLocal(int64_t utcUs);

    // The last date or time stamp text read and its value: a list sorted by date repeats them.
    char lastText_[32];
    int lastLen_ = -1;
    int64_t lastValue_ = 0;

    FieldType type_;
    size_t rows_ = 0;
    PodArray<uint64_t> nulls_;  // one bit a row, set for null
    // Text: where each row's value starts in the arena, which holds each value's length (7 bits
    // a byte, low first, the top bit set on all but the last byte) and then its bytes. Rows
    // with the same value may share it; an edit writes its text at the end.
    PodArray<uint32_t> off_;
    PodArray<char> arena_;
    // Texts read lately, by a hash of their bytes (offset + 1, 0 for none): a list repeats its
    // customers, work points and routes, not always on consecutive rows, and each is stored once.
    // Kept while rows are read in.
    static constexpr int kRecentBits = 8;
    PodArray<uint32_t> recent_;
    PodArray<int32_t> i32_;
    PodArray<int64_t> i64_;
    PodArray<double> f64_;
    std::vector<TzSpan> tz_;  // local offsets met while parsing, latest first
};

class RowStore {
  public:
    void reset(const FieldDefs& defs);
    int fieldCount() const { return static_cast<int>(cols_.size()); }
    int rowCount() const { return rows_; }
    const Column& col(int f) const { return cols_[f]; }
    Column& col(int f) { return cols_[f]; }
    int addRow();                  // a row of nulls; returns its index
    void finishRow() { ++rows_; }  // after appending one value to every column
    void reserve(size_t rows);
    void shrinkToFit();          // once every row is in
    size_t memoryBytes() const;  // what the stored rows take (benchmarks)

  private:
    std::vector<Column> cols_;
    int rows_ = 0;
};

}  // namespace db
