/*
 * Stores query results by column. Each Column turns libpq text or a QVariant into a Cell and keeps
 * it in the one typed array its FieldType selects, with a null bitmap of 64 rows per word
 * alongside. Texts go into an append-only arena as a varint length followed by the bytes, rows
 * hold offsets into it, and a recently read text is shared by offset instead of being stored
 * again. Dates are held as Julian days, and date-times as wall-clock microseconds since
 * 1970-01-01; stamps that carry an offset are moved to local time through a small cache of
 * time-zone spans. RowStore holds one Column per field and applies reset, reserve and shrink to
 * every column.
 */
#include "platform/db/RowStore.h"

#include <QByteArray>
#include <QTime>
#include <QTimeZone>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "platform/db/Error.h"
#include "platform/db/Locale.h"

namespace db {

namespace {

constexpr int64_t kUsPerDay = 86400000000;
constexpr int64_t kEpochJulianDay = 2440588;  // 1970-01-01

// Rounds toward negative infinity: floorDiv(-1, 1000) is -1 where plain division gives 0, so times
// before 1970 land on the correct day.
int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (the calendar QDate uses).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // The year is counted from March so the leap day falls last. For 1970-01-01: y becomes 1969,
    // era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 - 719468 gives 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t& y, int& m, int& d) {
    // Reverses daysFromCivil: 0 gives 1970, month 1, day 1. The year is moved back up when the
    // month is January or February.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

bool leapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int64_t y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads between minN and maxN digits.
bool readDigits(const char*& p, const char* e, int minN, int maxN, int64_t& out) {
    int n = 0;
    int64_t v = 0;
    while (p < e && n < maxN && isDigit(*p)) {
        v = v * 10 + (*p - '0');
        ++p;
        ++n;
    }
    // out holds what was read even on failure. p stops after at most maxN digits, so reading
    // "20241" with a maximum of 4 leaves p at the final 1.
    out = v;
    return n >= minN;
}

// Folds case for ASCII letters only; every other byte must match exactly.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

enum class Parsed { Ok, Null, Bad };

// Values a date column cannot hold: before Christ and PostgreSQL's infinities. They read as null,
// the way an unknown date shows, rather than stopping the whole list from opening.
bool unrepresentable(std::string_view s) {
    if (!s.empty() && isDigit(s.front()) && isDigit(s.back())) return false;  // the usual case
    return equalsNoCase(s, "infinity") || equalsNoCase(s, "-infinity") ||
           (s.size() >= 3 && equalsNoCase(s.substr(s.size() - 3), " BC"));
}

// "YYYY-MM-DD"; p is left after the day.
Parsed readDate(const char*& p, const char* e, int64_t& days) {
    int64_t y, m, d;
    // The year takes 4 to 7 digits and each separator must be '-'; 2023-02-29 fails the
    // month-length check.
    if (!readDigits(p, e, 4, 7, y) || p >= e || *p++ != '-') return Parsed::Bad;
    if (!readDigits(p, e, 2, 2, m) || p >= e || *p++ != '-') return Parsed::Bad;
    if (!readDigits(p, e, 2, 2, d)) return Parsed::Bad;
    if (m < 1 || m > 12 || d < 1 || d > daysInMonth(y, static_cast<int>(m))) return Parsed::Bad;
    days = daysFromCivil(y, m, d);
    return Parsed::Ok;
}

// "HH:MM[:SS[.ffffff]]" then an optional offset "Z", "+hh", "+hh:mm", "+hh:mm:ss" (or "-").
// us: microseconds since the day's start (the server's precision; further digits are dropped);
// offsetUs set when the text has an offset.
Parsed readTime(const char*& p, const char* e, int64_t& us, bool& hasOffset, int64_t& offsetUs) {
    int64_t h, mi, s = 0, frac = 0;
    // Hours take one or two digits, minutes and seconds exactly two. ".5" pads to 500000 and
    // ".1234567" keeps 123456.
    if (!readDigits(p, e, 1, 2, h) || p >= e || *p++ != ':') return Parsed::Bad;
    if (!readDigits(p, e, 2, 2, mi)) return Parsed::Bad;
    if (p < e && *p == ':') {
        ++p;
        if (!readDigits(p, e, 2, 2, s)) return Parsed::Bad;
        if (p < e && *p == '.') {
            ++p;
            int n = 0;
            while (p < e && isDigit(*p)) {
                if (n < 6) frac = frac * 10 + (*p - '0');
                ++n;
                ++p;
            }
            if (n == 0) return Parsed::Bad;
            for (; n < 6; ++n) frac *= 10;
        }
    }
    // Hour 24 and second 60 pass this check and simply add to the day's microseconds.
    if (h > 24 || mi > 59 || s > 60) return Parsed::Bad;
    us = ((h * 60 + mi) * 60 + s) * 1000000 + frac;
    hasOffset = false;
    if (p < e && (*p == 'Z' || *p == 'z')) {
        ++p;
        hasOffset = true;
        offsetUs = 0;
    } else if (p < e && (*p == '+' || *p == '-')) {
        // "+05:30" gives 19 800 000 000 microseconds and "-03" gives -10 800 000 000.
        const int64_t sign = *p++ == '-' ? -1 : 1;
        int64_t oh, om = 0, os = 0;
        if (!readDigits(p, e, 1, 2, oh)) return Parsed::Bad;
        if (p < e && *p == ':') ++p;
        if (p < e && isDigit(*p)) {
            if (!readDigits(p, e, 2, 2, om)) return Parsed::Bad;
            if (p < e && *p == ':') ++p;
            if (p < e && isDigit(*p) && !readDigits(p, e, 2, 2, os)) return Parsed::Bad;
        }
        hasOffset = true;
        offsetUs = sign * ((oh * 60 + om) * 60 + os) * 1000000;
    }
    return Parsed::Ok;
}

// Used only when the system time zone is not valid.
int localOffsetAt(int64_t utcSecs) {
    return QDateTime::fromSecsSinceEpoch(utcSecs, Qt::LocalTime).offsetFromUtc();
}

// These three types are kept in the text arena; parse, push, store, value and text all branch on
// this same set.
bool storesText(FieldType t) {
    return t == FieldType::String || t == FieldType::Memo || t == FieldType::Unknown;
}

// A hash of a text's length and its first and last eight bytes: enough to tell apart the values
// of a column, at the same cost for long texts as for short ones.
size_t recentSlot(std::string_view s, int bits) {
    uint64_t head = 0, tail = 0;
    const size_t n = s.size();
    if (n >= 8) {
        std::memcpy(&head, s.data(), 8);
        std::memcpy(&tail, s.data() + n - 8, 8);
    } else if (n > 0) {
        std::memcpy(&head, s.data(), n);
    }
    const uint64_t h = (head ^ (tail * 0x9e3779b97f4a7c15) ^ n) * 0xff51afd7ed558ccd;
    // The top bits of the product pick the slot, giving 0 to 2^bits - 1.
    return static_cast<size_t>(h >> (64 - bits));
}

QString shown(const char* s, int len) { return QString::fromUtf8(s, len); }

bool parseInteger(std::string_view s, int64_t& out) {
    // A leading '+' is accepted and an empty text fails. "12.0" gives 12 and "1.5" fails, and the
    // 9.2e18 bound keeps the cast inside int64.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    const char* e = s.data() + s.size();
    auto r = std::from_chars(s.data(), e, out);
    if (r.ec == std::errc() && r.ptr == e && !s.empty()) return true;
    // "12.0" or "1e3" from a numeric column declared as integer: take it when nothing is lost.
    double d;
    auto rd = std::from_chars(s.data(), e, d);
    if (rd.ec != std::errc() || rd.ptr != e || s.empty() || !std::isfinite(d) ||
        d != std::trunc(d) || std::fabs(d) >= 9.2e18)
        return false;
    out = static_cast<int64_t>(d);
    return true;
}

// from_chars must consume the whole text, so "1.5x" fails.
bool parseDouble(std::string_view s, double& out) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const char* e = s.data() + s.size();
    auto r = std::from_chars(s.data(), e, out);
    return r.ec == std::errc() && r.ptr == e;
}

// Accepts the listed words in any ASCII case; anything else, the empty text included, fails.
bool parseBool(std::string_view s, bool& out) {
    for (std::string_view t : {"t", "true", "1", "y", "yes", "on"})
        if (equalsNoCase(s, t)) return out = true, true;
    for (std::string_view f : {"f", "false", "0", "n", "no", "off"})
        if (equalsNoCase(s, f)) return out = false, true;
    return false;
}

void append2(std::string& out, int v) {
    out += static_cast<char>('0' + v / 10);
    out += static_cast<char>('0' + v % 10);
}

void appendIsoDay(std::string& out, int64_t days) {
    int64_t y;
    int m, d;
    civilFromDays(days, y, m, d);
    // A negative year gets a sign, and a year shorter than four digits is padded: year 5 prints as
    // 0005.
    if (y < 0) {
        out += '-';
        y = -y;
    }
    const std::string ys = std::to_string(y);
    if (ys.size() < 4) out.append(4 - ys.size(), '0');
    out += ys;
    out += '-';
    append2(out, m);
    out += '-';
    append2(out, d);
}

// "yyyy-MM-dd HH:mm:ss", with ".zzz" when there are milliseconds and ".zzzzzz" when there are
// microseconds.
std::string isoStamp(int64_t us) {
    // floorDiv keeps rest non-negative: -1 gives day -1 and prints 1969-12-31 23:59:59.999999,
    // while 1 500 000 prints 1970-01-01 00:00:01.500.
    const int64_t day = floorDiv(us, kUsPerDay);
    const int64_t rest = us - day * kUsPerDay;
    std::string out;
    appendIsoDay(out, day);
    out += ' ';
    const int64_t secs = rest / 1000000;
    append2(out, static_cast<int>(secs / 3600));
    out += ':';
    append2(out, static_cast<int>(secs / 60 % 60));
    out += ':';
    append2(out, static_cast<int>(secs % 60));
    int frac = static_cast<int>(rest % 1000000), digits = 6;
    // Whole milliseconds print three digits and others print six: 500000 prints .500, 123456
    // prints .123456, and 0 adds no fraction.
    if (frac % 1000 == 0) frac /= 1000, digits = 3;
    if (frac) {
        char buf[8];
        for (int k = digits - 1; k >= 0; --k, frac /= 10)
            buf[k] = static_cast<char>('0' + frac % 10);
        out += '.';
        out.append(buf, static_cast<size_t>(digits));
    }
    return out;
}

}  // namespace

// A value converted to the column's type, before it is stored.
struct Column::Cell {
    // A default Cell is null; parse and convert return one for absent values.
    bool null = true;
    int64_t i = 0;  // Integer, Boolean, Date (Julian day), DateTime (microseconds)
    double d = 0;
    std::string_view text;  // parsed from libpq's buffer
    QByteArray owned;       // text that came from a QVariant
    // owned wins whenever it is not a null QByteArray, which is why convert replaces a null result
    // with an empty one.
    std::string_view str() const {
        return owned.isNull()
                   ? text
                   : std::string_view(owned.constData(), static_cast<size_t>(owned.size()));
    }
};

// ---- conversions ----------------------------------------------------------------------------

int64_t Column::utcToLocal(int64_t utcUs) {
    // Spans are kept with millisecond bounds. A hit among the cached spans adds that span's offset
    // without asking QTimeZone.
    const int64_t utcMs = floorDiv(utcUs, 1000);
    // Local offsets change a few times a year: remember the spans between changes, so a list of
    // 100 000 stamps asks the time-zone rules a handful of times, not 100 000 (each asking reads
    // the zone's files again).
    for (const TzSpan& s : tz_)
        if (utcMs >= s.from && utcMs < s.to) return utcUs + int64_t(s.offset) * 1000000;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC);
    // The span starts out covering all time. It stays that way when the zone has no transitions,
    // or when the zone is invalid and localOffsetAt supplies the offset.
    TzSpan span{std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                zone.isValid() ? zone.offsetFromUtc(at) : localOffsetAt(floorDiv(utcMs, 1000))};
    if (zone.isValid() && zone.hasTransitions()) {
        const QTimeZone::OffsetData before = zone.previousTransition(at.addMSecs(1));
        const QTimeZone::OffsetData after = zone.nextTransition(at);
        if (before.atUtc.isValid()) span.from = before.atUtc.toMSecsSinceEpoch();
        if (after.atUtc.isValid()) span.to = after.atUtc.toMSecsSinceEpoch();
        if (span.from > utcMs || span.to <= utcMs)
            span.from = span.to = utcMs;  // not to be trusted
    }
    // The newest span goes first and the oldest one past eight is dropped, so the scan stays
    // short.
    if (tz_.size() >= 8) tz_.pop_back();
    tz_.insert(tz_.begin(), span);
    return utcUs + int64_t(span.offset) * 1000000;
}

Column::Cell Column::parse(const char* s, int len) {
    Cell c;
    // A null pointer stands for SQL null and gives a null Cell. Any other text is parsed by type_,
    // and a bad value throws with the text shown.
    if (!s) return c;
    const std::string_view sv(s, static_cast<size_t>(len));
    c.null = false;
    switch (type_) {
        case FieldType::String:
        case FieldType::Memo:
        case FieldType::Unknown:
            // The view points into the caller's buffer, so it must be stored before that buffer is
            // freed.
            c.text = sv;
            return c;
        case FieldType::Integer:
            if (!parseInteger(sv, c.i))
                throw Error(QStringLiteral("'%1' is not a valid integer").arg(shown(s, len)));
            return c;
        case FieldType::Double:
            if (!parseDouble(sv, c.d))
                throw Error(
                    QStringLiteral("'%1' is not a valid floating point value").arg(shown(s, len)));
            return c;
        case FieldType::Boolean: {
            bool b;
            if (!parseBool(sv, b))
                throw Error(QStringLiteral("'%1' is not a valid boolean value").arg(shown(s, len)));
            c.i = b;
            return c;
        }
        case FieldType::Date: {
            if (unrepresentable(sv)) return Cell{};
            const char* p = s;
            int64_t days;
            // A longer text (a time stamp) gives its day.
            if (readDate(p, s + len, days) != Parsed::Ok || (p < s + len && *p != ' ' && *p != 'T'))
                throw Error(QStringLiteral("'%1' is not a valid date").arg(shown(s, len)));
            // Stored as a Julian day in 32 bits; days outside that range throw instead of
            // wrapping.
            const int64_t jd = days + kEpochJulianDay;
            if (jd < std::numeric_limits<int32_t>::min() ||
                jd > std::numeric_limits<int32_t>::max())
                throw Error(QStringLiteral("'%1' is not a valid date").arg(shown(s, len)));
            c.i = jd;
            return c;
        }
        case FieldType::DateTime: {
            if (unrepresentable(sv)) return Cell{};
            const char* p = s;
            const char* e = s + len;
            int64_t days, us = 0, offsetUs = 0;
            bool hasOffset = false;
            bool ok = readDate(p, e, days) == Parsed::Ok;
            if (ok && p < e) {
                // Date and time may be split by a space or a 'T', and the time must use up the
                // rest of the text. A bare date reads as midnight.
                ok = (*p == ' ' || *p == 'T' || *p == 't');
                ++p;
                ok = ok && readTime(p, e, us, hasOffset, offsetUs) == Parsed::Ok && p == e;
            }
            if (!ok)
                throw Error(QStringLiteral("'%1' is not a valid date and time").arg(shown(s, len)));
            c.i = days * kUsPerDay + us;
            // With an offset the stamp is moved to UTC and then to local time: "2024-01-01
            // 12:00:00+02" becomes 10:00 UTC plus the local offset. Without an offset, the text is
            // kept as wall-clock time.
            if (hasOffset) c.i = utcToLocal(c.i - offsetUs);
            return c;
        }
    }
    return c;
}

Column::Cell Column::convert(const QVariant& v) {
    Cell c;
    // Invalid and null QVariants both give a null Cell.
    if (!v.isValid() || v.isNull()) return c;
    const int id = v.typeId();
    if (storesText(type_)) {
        if (id == QMetaType::QByteArray) {
            c.owned = v.toByteArray();
        } else if (id == QMetaType::Double || id == QMetaType::Float) {
            char buf[32];
            // Doubles use formatDouble, the same form that text() shows.
            c.owned = QByteArray(formatDouble(v.toDouble(), buf).data());
        } else if (id == QMetaType::QDate) {
            if (!v.toDate().isValid()) return c;
            c.owned = v.toDate().toString(Qt::ISODate).toUtf8();
        } else if (id == QMetaType::QDateTime) {
            if (!v.toDateTime().isValid()) return c;
            // isoStamp of the wall-clock microseconds gives the same form that text() shows for a
            // DateTime column.
            const std::string out = isoStamp(toUs(v.toDateTime()));
            c.owned = QByteArray(out.data(), static_cast<qsizetype>(out.size()));
        } else {
            c.owned = v.toString().toUtf8();
        }
        c.null = false;
        // A value that converts to a null QByteArray is stored as empty text, not as null.
        if (c.owned.isNull()) c.owned = QByteArray("");
        return c;
    }

    // Typed text (from an edit, a JSON file): the database's own form first, then the operator's.
    if (id == QMetaType::QString || id == QMetaType::QByteArray) {
        // Surrounding spaces are dropped, and blank input means null.
        const QString s = v.toString().trimmed();
        if (s.isEmpty()) return c;
        const QByteArray u = s.toUtf8();
        if (type_ == FieldType::Date || type_ == FieldType::DateTime) {
            try {
                // The database form is tried first. Its error is swallowed so the locale form gets
                // a chance, and only the locale parser's failure is reported.
                return parse(u.constData(), static_cast<int>(u.size()));
            } catch (const Error&) {
            }
            if (type_ == FieldType::Date) {
                const QDate d = locale::parseDate(s);
                if (!d.isValid()) throw Error(QStringLiteral("'%1' is not a valid date").arg(s));
                c.null = false;
                c.i = d.toJulianDay();
            } else {
                const QDateTime dt = locale::parseDateTime(s);
                if (!dt.isValid())
                    throw Error(QStringLiteral("'%1' is not a valid date and time").arg(s));
                c.null = false;
                c.i = toUs(dt);
            }
            return c;
        }
        // A single comma with no dot is read as a decimal comma: "3,5" becomes 3.5, while
        // "1,234.5" goes to parse unchanged and is rejected there.
        if (type_ == FieldType::Double && !u.contains('.') && u.count(',') == 1) {
            QByteArray dot = u;  // a decimal comma typed by hand
            dot.replace(',', '.');
            return parse(dot.constData(), static_cast<int>(dot.size()));
        }
        return parse(u.constData(), static_cast<int>(u.size()));
    }

    c.null = false;
    switch (type_) {
        case FieldType::Integer:
            if (id == QMetaType::Double || id == QMetaType::Float) {
                const double d = v.toDouble();
                // A double must be whole and fit in int64: 3.0 gives 3 and 3.5 throws.
                if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) >= 9.2e18)
                    throw Error(QStringLiteral("'%1' is not a valid integer").arg(v.toString()));
                c.i = static_cast<int64_t>(d);
            } else {
                bool ok = false;
                c.i = v.toLongLong(&ok);
                if (!ok)
                    throw Error(QStringLiteral("'%1' is not a valid integer").arg(v.toString()));
            }
            return c;
        case FieldType::Double: {
            bool ok = false;
            c.d = v.toDouble(&ok);
            if (!ok)
                throw Error(
                    QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
            return c;
        }
        case FieldType::Boolean:
            // Every non-text QVariant goes through toBool, so this case never throws.
            c.i = v.toBool();
            return c;
        case FieldType::Date: {
            if (id == QMetaType::QDateTime) {
                if (!v.toDateTime().isValid()) return Cell{};
                // A QDateTime gives the day of its wall-clock time as toUs computes it.
                c.i = julianDay(toUs(v.toDateTime()));
                return c;
            }
            const QDate d = v.toDate();
            if (!d.isValid()) {
                // An invalid QDate is an empty date and gives null; other types that fail to
                // convert throw.
                if (id == QMetaType::QDate) return Cell{};
                throw Error(QStringLiteral("'%1' is not a valid date").arg(v.toString()));
            }
            c.i = d.toJulianDay();
            if (c.i < std::numeric_limits<int32_t>::min() ||
                c.i > std::numeric_limits<int32_t>::max())
                throw Error(QStringLiteral("'%1' is not a valid date").arg(v.toString()));
            return c;
        }
        case FieldType::DateTime: {
            QDateTime dt;
            if (id == QMetaType::QDate)
                dt = QDateTime(v.toDate(), QTime(0, 0), Qt::UTC);  // only the components count
            else
                dt = v.toDateTime();
            if (!dt.isValid()) {
                if (id == QMetaType::QDate || id == QMetaType::QDateTime) return Cell{};
                throw Error(QStringLiteral("'%1' is not a valid date and time").arg(v.toString()));
            }
            // toUs keeps only milliseconds, since that is what QTime holds.
            c.i = toUs(dt);
            return c;
        }
        default:
            return c;
    }
}

// ---- storage --------------------------------------------------------------------------------

uint32_t Column::storeText(std::string_view s) {
    // Offsets are 32-bit, so text that would push the arena past their reach throws instead of
    // wrapping.
    const size_t at = arena_.size();
    if (at + s.size() + 5 > std::numeric_limits<uint32_t>::max())
        throw Error(QStringLiteral("Too much text in one column (more than 4 GB)"));
    char head[5];
    size_t n = 0;
    // The length is written as a little-endian base-128 varint, seven bits per byte, with the high
    // bit meaning more bytes follow. 300 gives 0xAC then 0x02, and an empty text still writes one
    // zero byte.
    for (size_t len = s.size(); n == 0 || len; len >>= 7)
        head[n++] = static_cast<char>((len & 0x7f) | (len >> 7 ? 0x80 : 0));
    arena_.append(head, n);
    arena_.append(s.data(), s.size());
    // The returned offset points at the length, not at the text bytes.
    return static_cast<uint32_t>(at);
}

std::string_view Column::longText(const unsigned char* p) {
    size_t len = 0;
    int shift = 0;
    do len |= size_t(*p & 0x7f) << shift, shift += 7;
    while (*p++ & 0x80);
    // The view starts just past the varint that storeText wrote and stays valid only while the
    // arena is not reallocated.
    return std::string_view(reinterpret_cast<const char*>(p), len);
}

void Column::push(const Cell& c) {
    switch (type_) {
        case FieldType::String:
        case FieldType::Memo:
        case FieldType::Unknown:
            // A null text row holds offset 0 and relies on the null bit, since 0 can also be where
            // a real text starts.
            off_.push_back(c.null ? 0 : storeText(c.str()));
            break;
        case FieldType::Integer:
        case FieldType::DateTime:
            i64_.push_back(c.null ? 0 : c.i);
            break;
        case FieldType::Double:
            f64_.push_back(c.null ? 0 : c.d);
            break;
        case FieldType::Boolean:
        case FieldType::Date:
            i32_.push_back(c.null ? 0 : static_cast<int32_t>(c.i));
            break;
    }
    pushNull(c.null);
}

void Column::pushNull(bool null) {
    // A new bitmap word starts every 64 rows; row 70 sits in word 1, bit 6.
    if ((rows_ & 63) == 0) nulls_.push_back(0);
    if (null) nulls_[rows_ >> 6] |= uint64_t(1) << (rows_ & 63);
    ++rows_;
}

void Column::store(int row, const Cell& c) {
    switch (type_) {
        case FieldType::String:
        case FieldType::Memo:
        case FieldType::Unknown:
            // A null text keeps the row's old offset, and only the bit marks it null. A new text
            // is appended to the arena, and the old bytes stay there until the column is rebuilt.
            if (!c.null) off_[row] = storeText(c.str());
            break;
        case FieldType::Integer:
        case FieldType::DateTime:
            i64_[row] = c.null ? 0 : c.i;
            break;
        case FieldType::Double:
            f64_[row] = c.null ? 0 : c.d;
            break;
        case FieldType::Boolean:
        case FieldType::Date:
            i32_[row] = c.null ? 0 : static_cast<int32_t>(c.i);
            break;
    }
    const auto r = static_cast<size_t>(row);
    const uint64_t bit = uint64_t(1) << (r & 63);
    // The bit is set or cleared, so a cell can change between null and a value in either
    // direction.
    nulls_[r >> 6] = c.null ? nulls_[r >> 6] | bit : nulls_[r >> 6] & ~bit;
}

void Column::appendText(const char* s, int len) {
    if (!s) {
        appendNull();
        return;
    }
    if (storesText(type_)) {  // the bulk of a list: straight into the arena
        // A value read lately is shared, not stored again (the arena is only ever appended to,
        // never changed in place).
        const std::string_view text(s, static_cast<size_t>(len));
        // The table of recent offsets is created zeroed on the first text. Each slot holds offset
        // + 1, so 0 means empty.
        if (recent_.empty()) {
            const uint32_t none[1 << kRecentBits] = {};
            recent_.append(none, std::size(none));
        }
        uint32_t& seen = recent_[recentSlot(text, kRecentBits)];
        // A slot hit is confirmed by comparing the whole text, since different texts can share a
        // slot. On a miss, the new text takes the slot over.
        if (seen && textAt(seen - 1) == text) {
            off_.push_back(seen - 1);
        } else {
            const uint32_t at = storeText(text);
            off_.push_back(at);
            seen = at + 1;
        }
        pushNull(false);
        return;
    }
    // Date columns often repeat one value row after row, so the last short text and its parsed
    // value are kept and an identical text skips parsing. Only results that are not null are
    // remembered.
    if ((type_ == FieldType::Date || type_ == FieldType::DateTime) &&
        len < static_cast<int>(sizeof lastText_)) {
        if (len == lastLen_ && std::memcmp(s, lastText_, static_cast<size_t>(len)) == 0) {
            if (type_ == FieldType::Date)
                i32_.push_back(static_cast<int32_t>(lastValue_));
            else
                i64_.push_back(lastValue_);
            pushNull(false);
            return;
        }
        const Cell c = parse(s, len);
        push(c);
        if (!c.null) {
            std::memcpy(lastText_, s, static_cast<size_t>(len));
            lastLen_ = len;
            lastValue_ = c.i;
        }
        return;
    }
    push(parse(s, len));
}

void Column::appendNull() { push(Cell{}); }

void Column::append(const QVariant& v) { push(convert(v)); }

void Column::set(int row, const QVariant& v) {
    // Row indexes are checked here because store itself does no bounds check.
    if (row < 0 || static_cast<size_t>(row) >= size())
        throw Error(QStringLiteral("Row %1 out of range").arg(row));
    store(row, convert(v));
}

void Column::reserve(size_t rows) {
    // The bitmap needs (rows + 63) / 64 words: 100 rows need 2.
    nulls_.reserve((rows + 63) / 64);
    switch (type_) {
        case FieldType::String:
        case FieldType::Memo:
        case FieldType::Unknown:
            off_.reserve(rows);
            break;
        case FieldType::Integer:
        case FieldType::DateTime:
            i64_.reserve(rows);
            break;
        case FieldType::Double:
            f64_.reserve(rows);
            break;
        case FieldType::Boolean:
        case FieldType::Date:
            i32_.reserve(rows);
            break;
    }
}

// ---- reading --------------------------------------------------------------------------------

QVariant Column::value(int row) const {
    // A null row gives an invalid QVariant whatever the column type.
    if (isNull(row)) return QVariant();
    switch (type_) {
        case FieldType::String:
        case FieldType::Memo:
        case FieldType::Unknown: {
            const std::string_view s = utf8(row);
            return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
        }
        case FieldType::Integer:
            return QVariant(static_cast<qint64>(i64_[row]));
        case FieldType::Double:
            return QVariant(f64_[row]);
        case FieldType::Boolean:
            return QVariant(i32_[row] != 0);
        case FieldType::Date:
            // Date comes back as a QDate, and DateTime comes back through fromUs as a QDateTime
            // with milliseconds.
            return QDate::fromJulianDay(i32_[row]);
        case FieldType::DateTime:
            return fromUs(i64_[row]);
    }
    return QVariant();
}

QString Column::text(int row) const {
    if (isNull(row)) return QString();
    switch (type_) {
        case FieldType::String:
        case FieldType::Memo:
        case FieldType::Unknown: {
            const std::string_view s = utf8(row);
            return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
        }
        case FieldType::Integer:
            return QString::number(i64_[row]);
        case FieldType::Double: {
            char buf[32];
            return QString::fromLatin1(formatDouble(f64_[row], buf).data());
        }
        case FieldType::Boolean:
            // Booleans show as True or False. Dates and date-times use the same ISO code that
            // convert writes, so the form does not follow the locale.
            return i32_[row] ? QStringLiteral("True") : QStringLiteral("False");
        case FieldType::Date: {
            std::string out;
            appendIsoDay(out, int64_t(i32_[row]) - kEpochJulianDay);
            return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
        }
        case FieldType::DateTime: {
            const std::string out = isoStamp(i64_[row]);
            return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
        }
    }
    return QString();
}

int64_t Column::toUs(const QDateTime& dt) {
    // An invalid QDateTime gives 0, which is 1970-01-01 00:00.
    if (!dt.isValid()) return 0;
    QDateTime local = dt;
    // Offset and zone times are moved to local time first. Local and UTC times keep their
    // components as written.
    if (dt.timeSpec() == Qt::OffsetFromUTC || dt.timeSpec() == Qt::TimeZone)
        local = dt.toLocalTime();
    return (local.date().toJulianDay() - kEpochJulianDay) * kUsPerDay +
           int64_t(local.time().msecsSinceStartOfDay()) * 1000;
}

QDateTime Column::fromUs(int64_t us) {
    const int64_t day = floorDiv(us, kUsPerDay);
    const QDate d = QDate::fromJulianDay(day + kEpochJulianDay);
    const QTime t =
        QTime::fromMSecsSinceStartOfDay(static_cast<int>((us - day * kUsPerDay) / 1000));
    QDateTime dt(d, t);
    // A local time that does not exist in the zone, such as one skipped by a clock change, is
    // built as UTC so its components survive.
    if (!dt.isValid()) dt = QDateTime(d, t, Qt::UTC);
    return dt;
}

int32_t Column::julianDay(int64_t us) {
    // julianDay(0) gives kEpochJulianDay, and -1 microsecond gives the day before.
    return static_cast<int32_t>(floorDiv(us, kUsPerDay) + kEpochJulianDay);
}

QVariant Column::exactValue(int row) const {
    // A DateTime row comes back as isoStamp text so its microseconds survive. Every other type
    // comes back as value() gives it.
    if (type_ != FieldType::DateTime || isNull(row)) return value(row);
    const std::string out = isoStamp(i64_[row]);
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

std::string_view Column::formatDouble(double v, char* buf) {
    if (std::isnan(v) || std::isinf(v)) {
        // NaN and the infinities take these names. Other values use to_chars's shortest form that
        // reads back to the same double, so 0.1 prints as 0.1.
        std::strcpy(buf, std::isnan(v) ? "NaN" : v < 0 ? "-Infinity" : "Infinity");
        return std::string_view(buf);
    }
    // Writing up to buf + 31 leaves room for the terminating zero written on the next line.
    auto r = std::to_chars(buf, buf + 31, v);
    *r.ptr = '\0';
    return std::string_view(buf, static_cast<size_t>(r.ptr - buf));
}

// ---- row store ------------------------------------------------------------------------------

void RowStore::reset(const FieldDefs& defs) {
    // All rows are dropped and one empty column is built per field, typed as declared.
    cols_.clear();
    cols_.reserve(static_cast<size_t>(defs.size()));
    for (const FieldDef& d : defs) cols_.emplace_back(d.type);
    rows_ = 0;
}

int RowStore::addRow() {
    // A new row starts null in every column, and the returned index is the new row's number.
    for (Column& c : cols_) c.appendNull();
    return rows_++;
}

size_t Column::memoryBytes() const {
    // Counts capacity rather than size, so reserved but unused room is included.
    return nulls_.capacity() * sizeof(uint64_t) + off_.capacity() * sizeof(uint32_t) +
           arena_.capacity() + recent_.capacity() * sizeof(uint32_t) +
           i32_.capacity() * sizeof(int32_t) + i64_.capacity() * sizeof(int64_t) +
           f64_.capacity() * sizeof(double);
}

size_t RowStore::memoryBytes() const {
    size_t n = 0;
    for (const Column& c : cols_) n += sizeof(Column) + c.memoryBytes();
    return n;
}

void Column::shrinkToFit() {
    nulls_.shrinkToFit();
    // The recent-text table is released outright. A later text append rebuilds it empty, so new
    // rows no longer share earlier texts.
    recent_ = PodArray<uint32_t>();
    off_.shrinkToFit();
    arena_.shrinkToFit();
    i32_.shrinkToFit();
    i64_.shrinkToFit();
    f64_.shrinkToFit();
}

void RowStore::shrinkToFit() {
    for (Column& c : cols_) c.shrinkToFit();
}

// Sizes the value arrays and null bitmaps only; text bytes are reserved separately, through
// reserveText.
void RowStore::reserve(size_t rows) {
    for (Column& c : cols_) c.reserve(rows);
}

}  // namespace db
