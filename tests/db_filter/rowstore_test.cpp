// Column-wise row storage: libpq's text forms per type, values written by edits, display text.
#include "platform/db/RowStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/db/Error.h"
#include "tests/db_filter/Pinned.h"

using db::Column;
using db::FieldType;

namespace {

// Builds a local-time QDateTime from its parts, the kind of value a DateTime column is expected to
// give back.
QDateTime wall(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// Describes one server text and what reading it into a column of the given type must produce.
struct TextCase {
    FieldType type;
    const char* text;  // nullptr: SQL null
    QVariant value;    // invalid: reads as null
    QString shown;     // Column::text
};

// Used only to label failure traces. The return after the switch covers values outside the listed
// enumerators.
const char* typeName(FieldType t) {
    switch (t) {
        case FieldType::String:
            return "String";
        case FieldType::Memo:
            return "Memo";
        case FieldType::Integer:
            return "Integer";
        case FieldType::Double:
            return "Double";
        case FieldType::Boolean:
            return "Boolean";
        case FieldType::Date:
            return "Date";
        case FieldType::DateTime:
            return "DateTime";
        case FieldType::Unknown:
            return "Unknown";
    }
    return "?";
}

}  // namespace

// Integer text with a zero fraction ("12.000") is accepted, and Double display drops trailing
// zeros (123.4500 shows as 123.45). Booleans read t/f and true/false and show True/False. A Date
// column keeps only the day part of a full timestamp. DateTime keeps the server's microseconds in
// its text while the QDateTime value holds milliseconds: .123456 gives 123 ms, and .5 shows as
// .500. Missing seconds show as :00. BC and infinity values read as null.
TEST(RowStoreParse, LibpqTextOfEveryType) {
    const TextCase cases[] = {
        {FieldType::String, "Drumul lui Ion's", QString("Drumul lui Ion's"), "Drumul lui Ion's"},
        {FieldType::String, "Șoseaua Iași", QString("Șoseaua Iași"), "Șoseaua Iași"},
        {FieldType::String, "", QString(""), ""},  // empty text is not null
        {FieldType::String, nullptr, QVariant(), ""},
        {FieldType::Memo, "a\nb,\"c\"", QString("a\nb,\"c\""), "a\nb,\"c\""},
        {FieldType::Unknown, "as sent", QString("as sent"), "as sent"},
        {FieldType::Integer, "42", qint64(42), "42"},
        {FieldType::Integer, "-9223372036854775808", qint64(INT64_MIN), "-9223372036854775808"},
        {FieldType::Integer, "12.000", qint64(12), "12"},  // numeric declared as integer
        {FieldType::Integer, nullptr, QVariant(), ""},
        {FieldType::Double, "12.5", 12.5, "12.5"},
        {FieldType::Double, "123.4500", 123.45, "123.45"},
        {FieldType::Double, "-0.001", -0.001, "-0.001"},
        {FieldType::Double, "100", 100.0, "100"},
        {FieldType::Double, "1e+20", 1e20, "1e+20"},
        {FieldType::Double, "0.1", 0.1, "0.1"},
        {FieldType::Double, "Infinity", HUGE_VAL, "Infinity"},
        {FieldType::Double, "-Infinity", -HUGE_VAL, "-Infinity"},
        {FieldType::Boolean, "t", true, "True"},
        {FieldType::Boolean, "f", false, "False"},
        {FieldType::Boolean, "true", true, "True"},
        {FieldType::Boolean, "false", false, "False"},
        {FieldType::Date, "2024-01-15", QDate(2024, 1, 15), "2024-01-15"},
        {FieldType::Date, "2024-02-29", QDate(2024, 2, 29), "2024-02-29"},
        {FieldType::Date, "1900-03-01", QDate(1900, 3, 1), "1900-03-01"},
        {FieldType::Date, "1969-12-31", QDate(1969, 12, 31), "1969-12-31"},
        {FieldType::Date, "10000-01-01", QDate(10000, 1, 1), "10000-01-01"},
        {FieldType::Date, "2024-01-15 10:20:30+02", QDate(2024, 1, 15), "2024-01-15"},  // its day
        // Dates the program cannot hold read as null rather than failing the whole list.
        {FieldType::Date, "0044-03-15 BC", QVariant(), ""},
        {FieldType::Date, "infinity", QVariant(), ""},
        {FieldType::Date, "-infinity", QVariant(), ""},
        {FieldType::DateTime, "2024-01-15 10:20:30", wall(2024, 1, 15, 10, 20, 30),
         "2024-01-15 10:20:30"},
        // The server's microseconds stay (a QDateTime value can only show the milliseconds).
        {FieldType::DateTime, "2024-01-15 10:20:30.123456", wall(2024, 1, 15, 10, 20, 30, 123),
         "2024-01-15 10:20:30.123456"},
        {FieldType::DateTime, "2024-01-15 10:20:30.000001", wall(2024, 1, 15, 10, 20, 30),
         "2024-01-15 10:20:30.000001"},
        {FieldType::DateTime, "1969-12-31 23:59:59.999999", wall(1969, 12, 31, 23, 59, 59, 999),
         "1969-12-31 23:59:59.999999"},
        {FieldType::DateTime, "2024-01-15 10:20:30.5", wall(2024, 1, 15, 10, 20, 30, 500),
         "2024-01-15 10:20:30.500"},
        {FieldType::DateTime, "2024-01-15T10:20:30", wall(2024, 1, 15, 10, 20, 30),
         "2024-01-15 10:20:30"},
        {FieldType::DateTime, "2024-01-15 10:20", wall(2024, 1, 15, 10, 20), "2024-01-15 10:20:00"},
        {FieldType::DateTime, "2024-01-15", wall(2024, 1, 15), "2024-01-15 00:00:00"},
        {FieldType::DateTime, "1969-12-31 23:59:59", wall(1969, 12, 31, 23, 59, 59),
         "1969-12-31 23:59:59"},
        {FieldType::DateTime, "infinity", QVariant(), ""},
        {FieldType::DateTime, "-infinity", QVariant(), ""},
        {FieldType::DateTime, "2000-01-01 00:00:00 BC", QVariant(), ""},
        {FieldType::DateTime, nullptr, QVariant(), ""},
    };
    for (const TextCase& c : cases) {
        // Labels every failure inside this loop iteration with the type and input.
        SCOPED_TRACE(std::string(typeName(c.type)) + " " + (c.text ? c.text : "<null>"));
        Column col(c.type);
        // A null arrives as nullptr with length 0, while "" has a real pointer and length 0. Only
        // the pointer tells SQL null from empty text.
        col.appendText(c.text, c.text ? static_cast<int>(std::strlen(c.text)) : 0);
        ASSERT_EQ(col.size(), 1u);
        // A value is null exactly when its variant is invalid.
        EXPECT_EQ(col.isNull(0), !c.value.isValid());
        EXPECT_EQ(col.value(0), c.value);
        EXPECT_EQ(col.text(0), c.shown);
    }
}

// A NaN never equals itself, so it cannot go through the value comparison of the table above and
// is checked with std::isnan instead.
TEST(RowStoreParse, NaNReadsAsNaN) {
    Column col(FieldType::Double);
    col.appendText("NaN", 3);
    EXPECT_TRUE(std::isnan(col.f64(0)));
    EXPECT_EQ(col.text(0), "NaN");
}

// Parsing is strict. A nonzero fraction in an integer, a decimal comma, a date that is not
// zero-padded ISO or does not exist, out-of-range hours or minutes, trailing characters and a lone
// dot all throw db::Error. Since the size stays 0, the text must be fully parsed before anything
// is appended.
TEST(RowStoreParse, TextThatIsNotOfTheTypeThrowsAndAppendsNothing) {
    const struct {
        FieldType type;
        const char* text;
    } cases[] = {
        {FieldType::Integer, "abc"},
        {FieldType::Integer, "12.5"},
        {FieldType::Integer, ""},
        {FieldType::Integer, "1 2"},
        {FieldType::Double, "x"},
        {FieldType::Double, "12,5"},
        {FieldType::Double, ""},
        {FieldType::Boolean, "maybe"},
        {FieldType::Date, "15.01.2024"},
        {FieldType::Date, "2023-02-29"},
        {FieldType::Date, "2024-13-01"},
        {FieldType::Date, "2024-1-5"},
        {FieldType::Date, ""},
        {FieldType::Date, "2024-01-15x"},
        {FieldType::DateTime, "garbage"},
        {FieldType::DateTime, "2024-01-15 25:00:00"},
        {FieldType::DateTime, "2024-01-15 10:61:00"},
        {FieldType::DateTime, "2024-01-15 10:20:30 junk"},
        {FieldType::DateTime, "2024-01-15 10:20:30."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(typeName(c.type)) + " '" + c.text + "'");
        Column col(c.type);
        EXPECT_THROW(col.appendText(c.text, static_cast<int>(std::strlen(c.text))), db::Error);
        EXPECT_EQ(col.size(), 0u);
    }
}

TEST(RowStoreParse, OffsetsAreMovedToLocalTime) {
    // All expected texts are wall-clock times in this zone.
    ZoneGuard zone("Europe/Bucharest");  // EET +02, EEST +03; spring forward 2024-03-31 01:00 UTC
    const struct {
        const char* text;
        QString shown;
    } cases[] = {
        {"2024-01-15 12:00:00+00", "2024-01-15 14:00:00"},
        {"2024-07-01 12:00:00+00", "2024-07-01 15:00:00"},
        {"2024-07-01 12:00:00+03", "2024-07-01 12:00:00"},
        {"2024-07-01 12:00:00-03:30", "2024-07-01 18:30:00"},
        {"2024-07-01 12:00:00+05:30", "2024-07-01 09:30:00"},
        {"1890-01-01 12:00:00+01:44:24", "1890-01-01 12:00:00"},  // historic local mean time
        {"2024-03-31 00:59:59+00", "2024-03-31 02:59:59"},
        {"2024-03-31 01:00:00+00", "2024-03-31 04:00:00"},
        {"2024-10-27 00:30:00+00", "2024-10-27 03:30:00"},
        {"2024-10-27 01:30:00+00", "2024-10-27 03:30:00"},
        {"2024-12-31 23:30:00.250-01", "2025-01-01 02:30:00.250"},
        {"2024-01-15T12:00:00Z", "2024-01-15 14:00:00"},
    };
    // Every case goes into one column and is read back by its index, so each appended row must
    // keep its own offset conversion.
    Column col(FieldType::DateTime);
    for (const auto& c : cases) col.appendText(c.text, static_cast<int>(std::strlen(c.text)));
    // Worked case: 12:00-03:30 is 15:30 UTC, which is 18:30 local in summer (+3). Across the
    // spring change, 00:59:59 and 01:00 UTC show as 02:59:59 and 04:00, so no 03:xx time appears.
    // In autumn, 00:30 and 01:30 UTC both show 03:30. The 1890 offset equals the zone's local mean
    // time of that year, so that value shows unchanged.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(col.text(static_cast<int>(i)), cases[i].shown);
    }
}

// A server time with no offset is kept as written, even where the zone skips that hour.
TEST(RowStoreParse, AWallClockTimeInsideTheSpringGapKeepsItsComponents) {
    ZoneGuard zone("Europe/Bucharest");
    Column col(FieldType::DateTime);
    col.appendText("2024-03-31 03:30:00", 19);  // no such local time in Bucharest
    const QDateTime v = col.value(0).toDateTime();
    ASSERT_TRUE(v.isValid());
    EXPECT_EQ(v.date(), QDate(2024, 3, 31));
    EXPECT_EQ(v.time(), QTime(3, 30));
    // The value's microsecond count matches what the column stores, so converting it back does not
    // shift it out of the gap.
    EXPECT_EQ(Column::toUs(v), col.i64(0));
    // Given back to a column (an edit buffer posted), it is the same stored time, not moved by
    // the local offset.
    Column again(FieldType::DateTime);
    // The path taken when an edited value is posted back to a column.
    again.append(col.value(0));
    EXPECT_EQ(again.i64(0), col.i64(0));
    EXPECT_EQ(again.text(0), "2024-03-31 03:30:00");
}

// exactValue must carry what value() would lose, such as .000001 µs, through to another column.
TEST(RowStoreValues, ExactValuesKeepTheMicrosecondsThroughAnotherColumn) {
    const struct {
        FieldType type;
        const char* text;
    } cases[] = {
        {FieldType::DateTime, "2026-12-12 10:20:30.123456"},
        {FieldType::DateTime, "2026-12-12 10:20:30.000001"},
        {FieldType::DateTime, "1969-12-31 23:59:59.999999"},
        {FieldType::DateTime, "2026-12-12 10:20:30"},
        {FieldType::Date, "2026-12-12"},
        {FieldType::Double, "0.1"},
        {FieldType::String, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Column read(c.type);
        read.appendText(c.text, static_cast<int>(std::strlen(c.text)));
        Column back(c.type);
        // Both the append path and the set path (over a null row) are checked, and each must
        // reproduce the original server text exactly.
        back.append(read.exactValue(0));
        back.appendNull();
        back.set(1, read.exactValue(0));
        EXPECT_EQ(back.text(0), c.text);
        EXPECT_EQ(back.text(1), c.text);
        EXPECT_EQ(back.value(0), read.value(0));
    }
}

// Strings typed into non-text columns are parsed with the pinned formats set here.
TEST(RowStoreValues, VariantsAreConvertedToTheColumnsType) {
    db::locale::setShortDateFormat("dd.MM.yyyy");
    db::locale::setLongTimeFormat("HH:mm:ss");
    const struct {
        FieldType type;
        QVariant in;
        QVariant out;
    } cases[] = {
        {FieldType::String, QString("ș"), QString("ș")},
        {FieldType::String, 5, QString("5")},
        {FieldType::String, 0.1, QString("0.1")},
        {FieldType::String, QDate(2024, 1, 5), QString("2024-01-05")},
        {FieldType::String, QString(""), QString("")},
        {FieldType::String, QVariant(), QVariant()},
        {FieldType::Integer, QString(" 42 "), qint64(42)},
        {FieldType::Integer, qint64(7), qint64(7)},
        {FieldType::Integer, 3.0, qint64(3)},
        {FieldType::Integer, true, qint64(1)},
        {FieldType::Integer, QString(""), QVariant()},
        {FieldType::Double, QString("12.5"), 12.5},
        {FieldType::Double, QString("12,5"), 12.5},  // decimal comma typed by hand
        {FieldType::Double, 3, 3.0},
        {FieldType::Boolean, QString("True"), true},
        {FieldType::Boolean, QString("f"), false},
        {FieldType::Boolean, true, true},
        {FieldType::Date, QDate(2024, 1, 5), QDate(2024, 1, 5)},
        {FieldType::Date, wall(2024, 1, 5, 23, 59), QDate(2024, 1, 5)},
        {FieldType::Date, QString("05.01.2024"), QDate(2024, 1, 5)},
        {FieldType::Date, QString("2024-01-05"), QDate(2024, 1, 5)},
        {FieldType::Date, QString(""), QVariant()},
        {FieldType::Date, QDate(), QVariant()},
        {FieldType::DateTime, QDate(2024, 1, 5), wall(2024, 1, 5)},
        {FieldType::DateTime, wall(2024, 1, 5, 10, 20, 30, 7), wall(2024, 1, 5, 10, 20, 30, 7)},
        {FieldType::DateTime, QString("05.01.2024 10:20:30"), wall(2024, 1, 5, 10, 20, 30)},
        {FieldType::DateTime, QString("2024-01-05 10:20:30"), wall(2024, 1, 5, 10, 20, 30)},
        {FieldType::DateTime, QDateTime(), QVariant()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(typeName(c.type)) + " " + c.in.toString().toStdString());
        Column col(c.type);
        col.append(c.in);
        ASSERT_EQ(col.size(), 1u);
        EXPECT_EQ(col.value(0), c.out);
    }
    // The formats are set through free functions and outlive this test, so empty strings put the
    // system's back for the tests that follow.
    db::locale::setShortDateFormat(QString());
    db::locale::setLongTimeFormat(QString());
}

// A fraction that would be lost (3.5 into Integer), a non-existent day or unreadable text must
// throw from both append and set, leaving the single null row untouched.
TEST(RowStoreValues, RefusedVariantsThrowAndLeaveTheColumnAsItWas) {
    const struct {
        FieldType type;
        QVariant in;
    } cases[] = {
        {FieldType::Integer, 3.5},
        {FieldType::Integer, QString("abc")},
        {FieldType::Double, QString("x")},
        {FieldType::Boolean, QString("perhaps")},
        {FieldType::Date, QString("31.02.2024")},
        {FieldType::Date, QString("abc")},
        {FieldType::DateTime, QString("abc")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(typeName(c.type)) + " " + c.in.toString().toStdString());
        Column col(c.type);
        col.appendNull();
        EXPECT_THROW(col.append(c.in), db::Error);
        EXPECT_THROW(col.set(0, c.in), db::Error);
        EXPECT_EQ(col.size(), 1u);
        EXPECT_TRUE(col.isNull(0));
    }
}

// An edit touches only its own row. Setting an invalid QVariant makes the row null, and setting ""
// afterwards makes it non-null again.
TEST(RowStoreValues, SetOverwritesOneRowOnly) {
    Column text(FieldType::String);
    for (const char* s : {"a", "bb", "ccc"}) text.appendText(s, static_cast<int>(std::strlen(s)));
    text.set(1, QString("Șoseaua nouă"));
    text.set(2, QVariant());
    text.set(0, QString("x"));
    EXPECT_EQ(text.value(0), QString("x"));
    EXPECT_EQ(text.value(1), QString("Șoseaua nouă"));
    EXPECT_FALSE(text.value(2).isValid());
    EXPECT_EQ(text.utf8(2), std::string_view());
    text.set(2, QString(""));
    EXPECT_FALSE(text.isNull(2));

    Column day(FieldType::Date);
    day.appendNull();
    day.appendText("2024-01-15", 10);
    day.set(0, QDate(2023, 12, 31));
    day.set(1, QVariant());
    EXPECT_EQ(day.value(0), QDate(2023, 12, 31));
    EXPECT_TRUE(day.isNull(1));
    // Row 2 does not exist in a two-row column, so set refuses it instead of growing the column.
    EXPECT_THROW(day.set(2, QDate(2024, 1, 1)), db::Error);
}

// Rows 0, 1, 3 and 7 share one text. Editing row 1 must leave the others unchanged, and editing
// row 4 must leave its twin empty text in row 5 as it was. A longer text with the same prefix and
// the null row stay distinct.
TEST(RowStoreValues, ARepeatedValueIsStoredOnceAndAnEditChangesOneRowOnly) {
    // A list sorted by customer repeats the customer's name row after row.
    Column name(FieldType::String);
    const char* rows[] = {"KALVO", "KALVO", nullptr, "KALVO", "", "", "KALVOX", "KALVO"};
    for (const char* s : rows) name.appendText(s, s ? static_cast<int>(std::strlen(s)) : 0);
    name.set(1, QString("Turda"));
    name.set(4, QString("x"));
    const QVariant expected[] = {QString("KALVO"),  QString("Turda"), QVariant(),
                                 QString("KALVO"),  QString("x"),     QString(""),
                                 QString("KALVOX"), QString("KALVO")};
    for (int r = 0; r < static_cast<int>(std::size(expected)); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(name.value(r), expected[r]);
    }

    Column many(FieldType::String);
    const std::string customer = "KALVO MARKET SRL";
    for (int r = 0; r < 10000; ++r) many.appendText(customer.data(), int(customer.size()));
    EXPECT_EQ(many.utf8(9999), customer);
    // 10 000 copies of a 16-byte text must take less than 160 000 bytes, so a repeated text cannot
    // be stored once per row.
    EXPECT_LT(many.memoryBytes(), 10000 * customer.size());  // not its text 10 000 times over

    // Sorted by route, the work points of a route come round again and again.
    Column points(FieldType::String);
    const std::string names[] = {"Kalvo Iași Păcurari", "KALVO BRAȘOV CENTRU", "Kalvo Timișoara"};
    // The three values alternate, so consecutive rows differ and a repeat comes only every third
    // row.
    for (int r = 0; r < 10000; ++r)
        points.appendText(names[r % 3].data(), static_cast<int>(names[r % 3].size()));
    // Rows 0, 1, 2, 4 and 9998 check the r % 3 pattern at the start, within the first cycle and
    // near the end.
    for (int r : {0, 1, 2, 4, 9998}) EXPECT_EQ(points.utf8(r), names[r % 3]);
    EXPECT_LT(points.memoryBytes(), 10000 * names[2].size());
}

TEST(RowStoreText, TextsOfEveryLengthReadBackWhole) {
    // Around the lengths where the stored length takes one more byte.
    const size_t lengths[] = {0, 1, 127, 128, 129, 16383, 16384, 16385, 2097152, 2100000};
    std::vector<std::string> texts;
    for (size_t n : lengths) {
        std::string t;
        // A two-byte "ș" is put at every seventh index. resize then cuts to exactly n bytes, which
        // can split the last "ș", and the columns must still give the bytes back unchanged.
        for (size_t i = 0; t.size() < n; ++i)
            t += i % 7 == 0 ? std::string("ș") : std::string(1, char('a' + i % 26));
        t.resize(n);
        texts.push_back(t);
    }
    // Three ways in: server text, appending a QByteArray, and setting over a one-byte value so the
    // row must grow. The "x" after each read value catches a long value overrunning the next row.
    Column read(FieldType::Memo), added(FieldType::Memo), edited(FieldType::Memo);
    for (const std::string& t : texts) {
        read.appendText(t.data(), static_cast<int>(t.size()));
        read.appendText("x", 1);
        added.append(QByteArray::fromStdString(t));
        edited.appendText("y", 1);
    }
    for (size_t i = 0; i < texts.size(); ++i)
        edited.set(int(i), QByteArray::fromStdString(texts[i]));
    // Compared whole, without printing megabytes of text on a failure.
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].size());
        // The comparison is done inside EXPECT_TRUE so that a failure prints no text.
        EXPECT_TRUE(read.utf8(int(2 * i)) == texts[i]);
        EXPECT_EQ(read.utf8(int(2 * i + 1)), "x");
        EXPECT_TRUE(added.utf8(int(i)) == texts[i]);
        EXPECT_TRUE(edited.utf8(int(i)) == texts[i]);
        EXPECT_FALSE(read.isNull(int(2 * i)));
    }
}

// Texts here match in length and in their first and last bytes, so any check of repeats must
// compare the middle as well. Three rounds make every value recur many times. Empty texts must
// stay non-null, and nulls must stay null.
TEST(RowStoreText, ValuesAlikeAtBothEndsStayApart) {
    // Same length, same first and last bytes: only the middle tells them apart.
    const char* rows[] = {"Kalvo Iasi 1 Pacurari SRL",
                          "Kalvo Iasi 2 Pacurari SRL",
                          "Kalvo Iasi 1 Pacurari SRL",
                          "Kalvo Iasi 3 Pacurari SRL",
                          "Kalvo Iasi 2 Pacurari SRL",
                          "a",
                          "b",
                          "a",
                          "",
                          nullptr,
                          "",
                          "Kalvo Iasi 3 Pacurari SRL"};
    Column col(FieldType::String);
    for (int k = 0; k < 3; ++k)
        for (const char* s : rows) col.appendText(s, s ? static_cast<int>(std::strlen(s)) : 0);
    for (int r = 0; r < static_cast<int>(col.size()); ++r) {
        SCOPED_TRACE(r);
        const char* s = rows[r % std::size(rows)];
        EXPECT_EQ(col.isNull(r), s == nullptr);
        EXPECT_EQ(col.utf8(r), s ? std::string_view(s) : std::string_view());
    }
}

// The list grows well past what fits in a few pages, is trimmed as an open leaves it, then gets
// rows added and edited, as an insert after the open does: every value reads back as written.
TEST(RowStoreRows, ValuesSurviveGrowingTrimmingAndGrowingAgain) {
    // One column of each stored type, so the growth and trimming are checked for every kind of
    // storage.
    db::RowStore rows;
    rows.reset({db::FieldDef::str("nr", 15), db::FieldDef::of("n", FieldType::Integer),
                db::FieldDef::of("d", FieldType::Date), db::FieldDef::of("t", FieldType::DateTime),
                db::FieldDef::of("x", FieldType::Double),
                db::FieldDef::of("b", FieldType::Boolean)});
    // expected(r) derives each row's text from r alone. Every 11th number is null. From r = 2148
    // on, r × 1000003 exceeds 2^31 − 1. Dates cycle over 400 days. The microseconds always end in
    // 1, so all six digits show: r = 7 gives seconds 07 and fraction 000071. The double is r +
    // 0.25 with two decimals.
    const auto expected = [](int r) {
        const QString nr =
            r % 11 == 0 ? QString() : QStringLiteral("B%1").arg(r, 9, 10, QChar('0'));
        return std::vector<QString>{nr,
                                    QString::number(qint64(r) * 1000003),
                                    QDate(2024, 1, 1).addDays(r % 400).toString(Qt::ISODate),
                                    QStringLiteral("2024-01-15 10:20:%1.%2")
                                        .arg(r % 60, 2, 10, QChar('0'))
                                        .arg(r % 99999 * 10 + 1, 6, 10, QChar('0')),
                                    QString::number(r + 0.25, 'f', 2),
                                    r % 2 ? QStringLiteral("True") : QStringLiteral("False")};
    };
    // A null QString goes in as nullptr, and its empty QByteArray gives length 0.
    const auto add = [&](int r) {
        const std::vector<QString> v = expected(r);
        for (int f = 0; f < rows.fieldCount(); ++f) {
            const QByteArray u = v[f].toUtf8();
            rows.col(f).appendText(v[f].isNull() ? nullptr : u.constData(), int(u.size()));
        }
        rows.finishRow();
    };
    const int kRows = 70000;
    for (int r = 0; r < kRows; ++r) add(r);
    // These edits happen before the trim and must survive shrinkToFit.
    rows.col(0).set(5, QString("edited"));
    rows.col(0).set(6, QString(""));
    rows.shrinkToFit();
    // Taken after the trim, the copy must not see any later change to the list's column.
    const db::Column copy = rows.col(0);
    for (int r = kRows; r < kRows + 3000; ++r) add(r);
    // The new row comes after the 73 000 appended rows and starts null in every column, so only
    // the fields set below hold values.
    const int inserted = rows.addRow();
    rows.col(0).set(inserted, QString("new"));
    rows.col(3).set(inserted, QString("2024-02-29 23:59:59.000001"));
    rows.col(0).set(5, QString("edited again"));

    for (int r = 0; r < kRows + 3000; ++r) {
        const std::vector<QString> v = expected(r);
        for (int f = 0; f < rows.fieldCount(); ++f) {
            // Rows 5 and 6 of the first field were edited and are checked separately below.
            if (f == 0 && (r == 5 || r == 6)) continue;
            // ASSERT stops at the first mismatch instead of reporting hundreds of thousands of
            // failures.
            ASSERT_EQ(rows.col(f).text(r), v[f]) << "row " << r << " field " << f;
            ASSERT_EQ(rows.col(f).isNull(r), v[f].isNull()) << "row " << r << " field " << f;
        }
    }
    EXPECT_EQ(rows.col(0).value(5), QString("edited again"));
    EXPECT_EQ(rows.col(0).value(6), QString(""));
    EXPECT_FALSE(rows.col(0).isNull(6));
    EXPECT_EQ(rows.col(0).value(inserted), QString("new"));
    // A string set into a DateTime column keeps its microseconds in the text.
    EXPECT_EQ(rows.col(3).text(inserted), "2024-02-29 23:59:59.000001");
    EXPECT_TRUE(rows.col(1).isNull(inserted));
    // A copy keeps the values it was taken with.
    ASSERT_EQ(copy.size(), size_t(kRows));
    EXPECT_EQ(copy.value(5), QString("edited"));
    EXPECT_EQ(copy.utf8(kRows - 1), expected(kRows - 1)[0].toStdString());
}

TEST(RowStoreValues, StoredDateTimesRoundTripThroughQDateTime) {
    // The cases are the epoch, one millisecond before it, a leap day, and the first and last days
    // of the QDate range that the four-digit years cover.
    const QDateTime cases[] = {wall(1970, 1, 1), wall(1969, 12, 31, 23, 59, 59, 999),
                               wall(2024, 2, 29, 12, 0, 0, 1), wall(1, 1, 1),
                               wall(9999, 12, 31, 23, 59, 59, 999)};
    for (const QDateTime& dt : cases) {
        SCOPED_TRACE(dt.toString(Qt::ISODateWithMs).toStdString());
        EXPECT_EQ(Column::fromUs(Column::toUs(dt)), dt);
        // The day derived from the stored count must match QDate's own Julian day, before 1970 as
        // well as after.
        EXPECT_EQ(Column::julianDay(Column::toUs(dt)), dt.date().toJulianDay());
    }
    // The count is taken from the wall clock as given, in microseconds since the epoch: one day
    // (86 400 s) plus 1 s is 86 401 000 000.
    EXPECT_EQ(Column::toUs(wall(1970, 1, 2, 0, 0, 1)), 86401000000);
    // A value with an offset counts as the local time of the same instant.
    const QDateTime utc(QDate(2024, 7, 1), QTime(12, 0), Qt::UTC);
    // A value with an offset must give the same count as the same instant in local time.
    EXPECT_EQ(Column::toUs(utc.toOffsetFromUtc(3600)), Column::toUs(utc.toLocalTime()));
}

TEST(RowStoreRows, AddRowGivesARowOfNullsInEveryColumn) {
    db::RowStore rows;
    rows.reset({db::FieldDef::str("a", 10), db::FieldDef::of("d", FieldType::Date),
                db::FieldDef::of("n", FieldType::Integer)});
    // reserve adds no rows, so the first addRow returns index 0.
    rows.reserve(4);
    EXPECT_EQ(rows.fieldCount(), 3);
    EXPECT_EQ(rows.addRow(), 0);
    // The row built column by column and closed by finishRow becomes row 1, between the two added
    // rows.
    rows.col(0).appendText("x", 1);
    rows.col(1).appendText("2024-01-15", 10);
    rows.col(2).appendText(nullptr, 0);
    rows.finishRow();
    EXPECT_EQ(rows.addRow(), 2);
    EXPECT_EQ(rows.rowCount(), 3);
    for (int f = 0; f < 3; ++f) {
        EXPECT_TRUE(rows.col(f).isNull(0));
        EXPECT_TRUE(rows.col(f).isNull(2));
    }
    EXPECT_EQ(rows.col(0).value(1), QString("x"));
    EXPECT_EQ(rows.col(1).value(1), QDate(2024, 1, 15));
    EXPECT_TRUE(rows.col(2).isNull(1));
    // Resetting with new fields drops every existing row.
    rows.reset({db::FieldDef::of("b", FieldType::Boolean)});
    EXPECT_EQ(rows.rowCount(), 0);
    EXPECT_EQ(rows.col(0).size(), 0u);
}
