#include "platform/db/Locale.h"

#include <QLocale>
#include <QTime>
#include <charconv>
#include <cstring>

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

std::string_view NumberFormat::format(double v, char (&buf)[kBufferSize]) const {
    // printf's %.15g: the digits a double holds for sure, exponent only for very large or
    // small values.
    char raw[32];
    const auto r = std::to_chars(raw, raw + sizeof raw, v, std::chars_format::general, 15);
    size_t n = 0;
    for (const char* p = raw; p < r.ptr; ++p) {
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
