#include "platform/db/Locale.h"

#include <QLocale>
#include <QTime>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace db::locale {

namespace {

QString& shortOverride() {
    static QString s;
    return s;
}
QString& timeOverride() {
    static QString s;
    return s;
}

// Calls f(start, length, letter) for every run of one pattern letter outside quoted literals, and
// rebuilds the format from what f returns for each run.
template <typename F>
QString mapRuns(const QString& fmt, F f) {
    QString out;
    const int n = fmt.size();
    for (int i = 0; i < n;) {
        const QChar c = fmt[i];
        if (c == '\'') {  // quoted literal, '' inside it is a quote
            int j = i + 1;
            while (j < n) {
                if (fmt[j] == '\'') {
                    if (j + 1 < n && fmt[j + 1] == '\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            j = qMin(j + 1, n);
            out += fmt.mid(i, j - i);
            i = j;
            continue;
        }
        int j = i + 1;
        while (j < n && fmt[j] == c) ++j;
        out += c.isLetter() ? f(j - i, c) : fmt.mid(i, j - i);
        i = j;
    }
    return out;
}

// The desktop's short date always shows the century, whatever the regional pattern says.
QString widenYear(const QString& fmt) {
    return mapRuns(fmt, [](int len, QChar c) {
        if (c == 'y' && len == 2) return QStringLiteral("yyyy");
        return QString(len, c);
    });
}

// Qt's long time carries the zone ("t"); a time of day on a document never does.
QString dropZone(const QString& fmt) {
    return mapRuns(fmt, [](int len, QChar c) { return c == 't' ? QString() : QString(len, c); })
        .simplified();
}

// Accepts one or two digits where the format asks for two (people type 5.1.2024).
QString relaxDigits(const QString& fmt) {
    return mapRuns(fmt, [](int len, QChar c) {
        if ((c == 'd' || c == 'M' || c == 'H' || c == 'h' || c == 'm' || c == 's') && len == 2)
            return QString(1, c);
        return QString(len, c);
    });
}

QString narrowYear(const QString& fmt) {
    return mapRuns(fmt, [](int len, QChar c) {
        if (c == 'y' && len == 4) return QStringLiteral("yy");
        return QString(len, c);
    });
}

const QString& systemShortDate() {
    static const QString s = widenYear(QLocale::system().dateFormat(QLocale::ShortFormat));
    return s;
}

const QString& systemLongTime() {
    static const QString s = dropZone(QLocale::system().timeFormat(QLocale::LongFormat));
    return s;
}

// Wall-clock date and time as they stand; Qt refuses local times inside a daylight-saving gap,
// and such a value from the database must still show as written.
QDateTime naive(const QDate& d, const QTime& t) {
    QDateTime dt(d, t);
    if (!dt.isValid() && d.isValid() && t.isValid()) dt = QDateTime(d, t, Qt::UTC);
    return dt;
}

// A year typed with two digits lands within fifty years of today.
QDate widenTypedYear(const QDate& d) {
    if (!d.isValid()) return d;
    int y = 2000 + d.year() % 100;
    if (y > QDate::currentDate().year() + 50) y -= 100;
    return QDate(y, d.month(), d.day());
}

}  // namespace

QString shortDateFormat() {
    return shortOverride().isEmpty() ? systemShortDate() : shortOverride();
}

QString longTimeFormat() { return timeOverride().isEmpty() ? systemLongTime() : timeOverride(); }

void setShortDateFormat(const QString& fmt) { shortOverride() = fmt; }

void setLongTimeFormat(const QString& fmt) { timeOverride() = fmt; }

QString formatDate(const QDate& d) {
    if (!d.isValid()) return QString();
    return QLocale::system().toString(d, shortDateFormat());
}

QString formatDateTime(const QDateTime& dt) {
    if (!dt.isValid()) return QString();
    const QString day = formatDate(dt.date());
    const QTime t = dt.time();
    if (t.msecsSinceStartOfDay() == 0) return day;
    return day + ' ' + QLocale::system().toString(t, longTimeFormat());
}

QDate parseDate(const QString& text) {
    const QString s = text.trimmed();
    if (s.isEmpty()) return QDate();
    const QLocale loc = QLocale::system();
    const QString fmt = shortDateFormat();
    QDate d = loc.toDate(s, fmt);
    if (!d.isValid()) d = loc.toDate(s, relaxDigits(fmt));
    if (!d.isValid()) {
        const QString yy = narrowYear(fmt);
        if (yy != fmt) {
            d = loc.toDate(s, yy);
            if (!d.isValid()) d = loc.toDate(s, relaxDigits(yy));
            d = widenTypedYear(d);
        }
    }
    // Qt's ISO reading ignores what follows the day; a date with a time is not a date.
    if (!d.isValid() && s.size() == 10) d = QDate::fromString(s, Qt::ISODate);
    return d;
}

QDateTime parseDateTime(const QString& text) {
    const QString s = text.trimmed();
    if (s.isEmpty()) return QDateTime();
    const QDate day = parseDate(s);
    if (day.isValid()) return naive(day, QTime(0, 0));

    const QLocale loc = QLocale::system();
    const QString dateFmt = shortDateFormat();
    const QString dateFormats[] = {dateFmt, relaxDigits(dateFmt)};
    const QString timeFormats[] = {longTimeFormat(), QStringLiteral("H:mm:ss.zzz"),
                                   QStringLiteral("H:mm:ss"), QStringLiteral("H:mm")};
    // Split date and time where the date's own pattern ends: the date may hold blanks itself.
    for (const QString& tf : timeFormats) {
        for (const QString& df : dateFormats) {
            const QDateTime dt = loc.toDateTime(s, df + ' ' + tf);
            if (dt.isValid()) return naive(dt.date(), dt.time());
        }
    }
    const int blank = s.lastIndexOf(' ');
    if (blank > 0) {
        const QDate d = parseDate(s.left(blank));
        QTime t;
        for (const QString& tf : timeFormats) {
            t = loc.toTime(s.mid(blank + 1), tf);
            if (t.isValid()) break;
        }
        if (d.isValid() && t.isValid()) return naive(d, t);
    }
    QDateTime iso = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!iso.isValid()) iso = QDateTime::fromString(s, Qt::ISODate);
    if (!iso.isValid()) return QDateTime();
    if (iso.timeSpec() == Qt::OffsetFromUTC || iso.timeSpec() == Qt::TimeZone)
        iso = iso.toLocalTime();
    return naive(iso.date(), iso.time());
}

NumberFormat::NumberFormat() {
    const QLocale loc;
    decimal_ = loc.decimalPoint().toStdString();
    minus_ = loc.negativeSign().toStdString();
}

namespace {

// printf's %.15g in the C locale: the digits a double holds for sure, trailing zeros dropped,
// an exponent only below 1e-4 or from 1e15 on. Returns the end of the text written to out.
char* printG15(double v, char* out, char* end) {
    // The shortest digits that read back as v are fast to find; when there are at most 15 of
    // them they are exactly what rounding to 15 digits gives (a double carries more than 15
    // digits), so only longer ones (results of arithmetic such as 0.1 + 0.2) need the slower
    // rounding conversion. Subnormal values carry fewer digits: always the slow way.
    if (v != 0 && std::fabs(v) < std::numeric_limits<double>::min())
        return std::to_chars(out, end, v, std::chars_format::general, 15).ptr;
    // Amounts in whole cents, the common case in lists of documents: when cents / 100 reads
    // back as v, it has few enough digits to be the 15-digit rounding itself.
    if (std::fabs(v) < 1e13 && !std::signbit(v)) {
        const long long cents = std::llround(v * 100);
        if (static_cast<double>(cents) / 100 == v) {
            char* o = std::to_chars(out, end, cents / 100).ptr;
            const int frac = static_cast<int>(cents % 100);
            if (frac) {
                *o++ = '.';
                *o++ = static_cast<char>('0' + frac / 10);
                if (frac % 10) *o++ = static_cast<char>('0' + frac % 10);
            }
            return o;
        }
    }
    char sci[40];
    const auto r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
    const char* e = std::find(sci, r.ptr, 'e');
    if (r.ec != std::errc() || e == r.ptr)  // nan, inf
        return std::to_chars(out, end, v, std::chars_format::general, 15).ptr;
    char digits[20];
    int n = 0;
    const char* p = sci;
    const bool negative = *p == '-';
    if (negative) ++p;
    for (; p < e; ++p) {
        if (*p == '.') continue;
        if (n == 17) return std::to_chars(out, end, v, std::chars_format::general, 15).ptr;
        digits[n++] = *p;
    }
    if (n > 15) return std::to_chars(out, end, v, std::chars_format::general, 15).ptr;
    int exp = 0;
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), r.ptr, exp);

    char* o = out;
    if (negative) *o++ = '-';
    if (exp < -4 || exp >= 15) {
        *o++ = digits[0];
        if (n > 1) {
            *o++ = '.';
            for (int i = 1; i < n; ++i) *o++ = digits[i];
        }
        *o++ = 'e';
        *o++ = exp < 0 ? '-' : '+';
        const int a = exp < 0 ? -exp : exp;
        if (a < 10) *o++ = '0';
        return std::to_chars(o, end, a).ptr;
    }
    if (exp < 0) {
        *o++ = '0';
        *o++ = '.';
        for (int i = -1; i > exp; --i) *o++ = '0';
        for (int i = 0; i < n; ++i) *o++ = digits[i];
        return o;
    }
    for (int i = 0; i <= exp; ++i) *o++ = i < n ? digits[i] : '0';
    if (n > exp + 1) {
        *o++ = '.';
        for (int i = exp + 1; i < n; ++i) *o++ = digits[i];
    }
    return o;
}

}  // namespace

std::string_view NumberFormat::format(double v, char (&buf)[kBufferSize]) const {
    char raw[40];
    const char* end = printG15(v, raw, raw + sizeof raw);
    size_t n = 0;
    for (const char* p = raw; p < end; ++p) {
        const std::string* swap = *p == '.'                 ? &decimal_
                                  : (*p == '-' && p == raw) ? &minus_
                                                            : nullptr;
        if (swap) {
            if (n + swap->size() > kBufferSize) break;  // never with the separators of any locale
            std::memcpy(buf + n, swap->data(), swap->size());
            n += swap->size();
        } else if (n < kBufferSize) {
            buf[n++] = *p;
        }
    }
    return std::string_view(buf, n);
}

QString NumberFormat::format(double v) const {
    char buf[kBufferSize];
    const std::string_view s = format(v, buf);
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString formatNumber(double v) { return NumberFormat().format(v); }

}  // namespace db::locale
