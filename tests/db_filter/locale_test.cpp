// Regional date formats: the short date, the long time, and the midnight rule of date-times.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "tests/db_filter/Pinned.h"

namespace loc = db::locale;

using LocaleFormats = PinnedFormats;

// The fixture's pinned formats write dates as day.month.four-digit year and times on a 24-hour
// clock with seconds, as the expected strings show. A date-time exactly at midnight is written as
// its date alone, but one millisecond past midnight already gets the time. A UTC value is written
// with its own clock time, and an invalid QDateTime or QDate writes empty text.
TEST_F(LocaleFormats, DatesAndTimesAreWrittenInThePinnedFormats) {
    const struct {
        QDateTime in;
        QString out;
    } cases[] = {
        {QDateTime(QDate(2024, 1, 5), QTime(0, 0)), "05.01.2024"},  // midnight: no time
        {QDateTime(QDate(2024, 1, 5), QTime(0, 0, 0, 1)), "05.01.2024 00:00:00"},
        {QDateTime(QDate(2024, 1, 5), QTime(0, 0, 1)), "05.01.2024 00:00:01"},
        {QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)), "31.12.2024 23:59:59"},
        {QDateTime(QDate(2024, 1, 5), QTime(10, 20, 30), Qt::UTC), "05.01.2024 10:20:30"},
        {QDateTime(), ""},
    };
    // The streamed expected text names the failing case in the report.
    for (const auto& c : cases) EXPECT_EQ(loc::formatDateTime(c.in), c.out) << c.out.toStdString();
    EXPECT_EQ(loc::formatDate(QDate(2024, 1, 5)), "05.01.2024");
    EXPECT_EQ(loc::formatDate(QDate()), "");

    // A format change takes effect at once for both writing and reading. With these two formats,
    // 14:05:00 is written as 2:05:00 PM, and parseDate then expects month first.
    loc::setShortDateFormat("M/d/yyyy");
    loc::setLongTimeFormat("h:mm:ss AP");
    EXPECT_EQ(loc::formatDateTime(QDateTime(QDate(2024, 1, 5), QTime(14, 5, 0))),
              "1/5/2024 2:05:00 PM");
    EXPECT_EQ(loc::parseDate("1/5/2024"), QDate(2024, 1, 5));
}

// An unreadable date comes back as an invalid QDate rather than throwing. Leading zeros are
// optional and surrounding spaces are ignored. A two-digit year is read in the 2000s. Days that do
// not exist, such as 29 February of a non-leap year or 31 April, are refused, as is a separator
// other than the format's own.
TEST_F(LocaleFormats, TypedDatesAreReadInTheShortFormatOrAsIso) {
    const struct {
        QString in;
        QDate out;  // invalid: refused
    } cases[] = {
        {"05.01.2024", QDate(2024, 1, 5)},
        {"5.1.2024", QDate(2024, 1, 5)},
        {" 05.01.2024 ", QDate(2024, 1, 5)},
        {"2024-01-05", QDate(2024, 1, 5)},
        {"05.01.24", QDate(2024, 1, 5)},
        {"29.02.2024", QDate(2024, 2, 29)},
        {"29.02.2023", QDate()},
        {"31.04.2024", QDate()},
        {"05/01/2024", QDate()},
        {"abc", QDate()},
        {"", QDate()},
    };
    for (const auto& c : cases) EXPECT_EQ(loc::parseDate(c.in), c.out) << c.in.toStdString();
}

// Seconds may be left out, and a date alone reads as midnight. ISO text is accepted with either T
// or a space before the time, and with milliseconds. An hour of 25 makes the whole text invalid.
TEST_F(LocaleFormats, TypedDateTimesAreReadInTheShortFormatOrAsIso) {
    const struct {
        QString in;
        QDateTime out;
    } cases[] = {
        {"05.01.2024 10:20:30", QDateTime(QDate(2024, 1, 5), QTime(10, 20, 30))},
        {"05.01.2024 10:20", QDateTime(QDate(2024, 1, 5), QTime(10, 20))},
        {"5.1.2024 9:05:00", QDateTime(QDate(2024, 1, 5), QTime(9, 5))},
        {"05.01.2024", QDateTime(QDate(2024, 1, 5), QTime(0, 0))},
        {"2024-01-05T10:20:30", QDateTime(QDate(2024, 1, 5), QTime(10, 20, 30))},
        {"2024-01-05 10:20:30.250", QDateTime(QDate(2024, 1, 5), QTime(10, 20, 30, 250))},
        {"05.01.2024 25:00", QDateTime()},
        {"x", QDateTime()},
        {"", QDateTime()},
    };
    for (const auto& c : cases) EXPECT_EQ(loc::parseDateTime(c.in), c.out) << c.in.toStdString();
}

// Empty formats fall back to the system's own. The regular expression finds "yy" only where no
// other y stands beside it, so "yyyy" passes and "dd/MM/yy" fails. A 't' in a Qt time format would
// write the time zone.
TEST(LocaleSystem, TheSystemsFormatsShowTheCenturyAndNoZone) {
    loc::setShortDateFormat(QString());
    loc::setLongTimeFormat(QString());
    const QString d = loc::shortDateFormat();
    const QString t = loc::longTimeFormat();
    EXPECT_FALSE(d.isEmpty());
    EXPECT_FALSE(t.isEmpty());
    EXPECT_FALSE(d.contains(QRegularExpression("(^|[^y])yy($|[^y])"))) << d.toStdString();
    EXPECT_FALSE(t.contains('t')) << t.toStdString();
    // What the system's formats write, they read back.
    const QDate day(2024, 1, 5);
    EXPECT_EQ(loc::parseDate(loc::formatDate(day)), day) << loc::formatDate(day).toStdString();
    const QDateTime stamp(day, QTime(10, 20, 30));
    EXPECT_EQ(loc::parseDateTime(loc::formatDateTime(stamp)), stamp)
        << loc::formatDateTime(stamp).toStdString();
}
