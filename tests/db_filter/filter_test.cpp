// The client-side filter language over a small list of orders: the expressions the windows and the
// filter dialog build, what an operator may type into them, and malformed input.
#include "platform/db/Filter.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <cstring>
#include <random>

#include "platform/db/Error.h"
#include "tests/db_filter/Pinned.h"

using db::FieldDef;
using db::FieldType;

namespace {

// Field definitions the filter is compiled against; orders() pairs kFields[f] with column f of
// kRows, so these thirteen must stay in the same order as the thirteen texts of each kRows entry.
const db::FieldDefs kFields = {
    FieldDef::str("nr_doc", 15, true),          FieldDef::str("nr_doc_avzc", 15),
    FieldDef::str("nr_doc_factc", 15),          FieldDef::str("ruta", 50),
    FieldDef::str("partener_punct_lucru", 50),  FieldDef::str("localit_punct_lucru", 30),
    FieldDef::str("nr_doc_baza", 15),           FieldDef::of("x", FieldType::Boolean),
    FieldDef::of("data_doc", FieldType::Date),  FieldDef::of("data_stoc", FieldType::DateTime),
    FieldDef::of("val_mon", FieldType::Double), FieldDef::of("scv", FieldType::Integer),
    FieldDef::of("obs", FieldType::Memo),
};

// As libpq hands them over; nullptr is SQL null.
const char* const kRows[][13] = {
    {"1201", "A-1201", "F-1", "Nord", "Ab Market Centru", "Iași", "B1", "t", "2024-01-15",
     "2024-01-15 08:30:00", "12.5", "1", "livrare dimineata"},
    {"1202", nullptr, nullptr, "NORD", "AB123", "Brașov", nullptr, "f", "2024-01-16", nullptr,
     "100", "2", nullptr},
    {"AB123", "A-2", nullptr, "Drumul lui Ion's", "ȘOSEAUA Nord", nullptr, "B3", nullptr,
     "2024-02-01", "2024-02-01 00:00:00", nullptr, "3", "O'Brien"},
    {"3100", "a-3", "F-2", nullptr, nullptr, "Cluj", nullptr, "t", nullptr, "2024-01-15 23:59:59.5",
     "-1.25", "40", ""},
    {"ab45", nullptr, "f-3", "Drumul lui Ion", "șoseaua Sud", "", "", "f", "2023-12-31",
     "2024-01-16 00:00:00", "0.1", "-5", nullptr},
    {"50%_x", nullptr, nullptr, "Sud", "Magazin 50%", "Cluj-Napoca", nullptr, nullptr, "2024-01-15",
     nullptr, "1e20", "9", nullptr},
};

// Builds a fresh store of the six kRows orders, one row per entry in list order, which passing()
// relies on when it names row r by kRows[r][0].
db::RowStore orders() {
    db::RowStore rows;
    // Resetting with kFields sets up the columns that col(f) reaches below; appending before it
    // would have no columns to fill.
    rows.reset(kFields);
    for (const auto& r : kRows) {
        for (int f = 0; f < kFields.size(); ++f)
            rows.col(f).appendText(r[f], r[f] ? static_cast<int>(std::strlen(r[f])) : 0);
        // Closes the row only after every one of the thirteen columns got its value.
        rows.finishRow();
    }
    return rows;
}

// The order numbers of the rows the expression lets through, in list order.
QString passing(const db::RowStore& rows, const QString& expr, bool ci) {
    // Compiling each call means a malformed expression throws db::Error here, before any row is
    // tried.
    const auto f = db::FilterExpr::compile(expr, kFields);
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r)
        if (f->matches(rows, r, ci)) out << QString::fromUtf8(kRows[r][0]);
    // Names are joined by single spaces; when no row passes the result is the empty string,
    // written as "" in the cases.
    return out.join(' ');
}

// One expression with its expected results under both settings of the case option.
struct Case {
    const char* expr;
    const char* ci;     // rows passing with the case-insensitive option
    const char* exact;  // rows passing without it
};

// Deriving from PinnedFormats fixes dd.MM.yyyy and HH:mm:ss, so typed days such as '15.01.2024'
// read the same on any machine.
class Filter : public PinnedFormats {
  protected:
    // Builds the rows once, then runs each expression with the option on and then off;
    // SCOPED_TRACE puts the expression into any failure message.
    void check(const Case* cases, size_t n) {
        const db::RowStore rows = orders();
        for (size_t i = 0; i < n; ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.expr);
            EXPECT_EQ(passing(rows, QString::fromUtf8(c.expr), true).toStdString(), c.ci);
            EXPECT_EQ(passing(rows, QString::fromUtf8(c.expr), false).toStdString(), c.exact);
        }
    }
};

}  // namespace

// The option decides letter case only for text: "nr_doc_avzc like 'a%'" passes A-1201, A-2 and a-3
// (rows 1201, AB123, 3100) with it, but only a-3 (3100) without it.
TEST_F(Filter, TheWindowsExpressions) {
    const Case cases[] = {
        // Number filter of the order window: an empty field passes a missing document.
        {"nr_doc like '12%' and nr_doc_avzc like '%' and nr_doc_factc like '%'", "1201 1202",
         "1201 1202"},
        {"nr_doc like '12%' and nr_doc_avzc like 'A%' and nr_doc_factc like '%'", "1201", "1201"},
        {"nr_doc like '%' and nr_doc_avzc like 'a%' and nr_doc_factc like '%'", "1201 AB123 3100",
         "3100"},
        {"nr_doc like 'ab%' and nr_doc_avzc like '%' and nr_doc_factc like '%'", "AB123 ab45",
         "ab45"},
        {"nr_doc like '%' and nr_doc_avzc like '%' and nr_doc_factc like 'f%'", "1201 3100 ab45",
         "ab45"},
        // Route filter.
        {"ruta='Drumul lui Ion''s'", "AB123", "AB123"},
        {"ruta='Nord'", "1201 1202", "1201"},
        {"ruta='NORD'", "1201 1202", "1202"},
        // Work-point filter: an empty edit gives '*', which passes a null locality.
        {"partener_punct_lucru = 'Ab*' and localit_punct_lucru = '*'", "1201 1202", "1201"},
        {"partener_punct_lucru = 'ș*' and localit_punct_lucru = '*'", "AB123 ab45", "ab45"},
        {"partener_punct_lucru = 'Ș*' and localit_punct_lucru = '*'", "AB123 ab45", "AB123"},
        {"partener_punct_lucru = '*' and localit_punct_lucru = 'cluj*'", "3100 50%_x", ""},
        {"partener_punct_lucru = '*' and localit_punct_lucru = 'IAȘI*'", "1201", ""},
        {"partener_punct_lucru = '*' and localit_punct_lucru = '*'",
         "1201 1202 AB123 3100 ab45 50%_x", "1201 1202 AB123 3100 ab45 50%_x"},
    };
    // std::size gives the count of the local array, so adding a case needs no other change.
    check(cases, std::size(cases));
}

// A comparison with a null value is simply false, so its negation is true: "x = False" leaves out
// AB123 and 50%_x, whose x is null, and "not x = True" lets them through.
TEST_F(Filter, TheDialogsExpressions) {
    const Case cases[] = {
        {"nr_doc_baza = Null", "1202 3100 50%_x", "1202 3100 50%_x"},
        {"not nr_doc_baza = Null", "1201 AB123 ab45", "1201 AB123 ab45"},  // "" is not null
        {"nr_doc_baza <> Null", "1201 AB123 ab45", "1201 AB123 ab45"},
        {"x = True", "1201 3100", "1201 3100"},
        {"x = False", "1202 ab45", "1202 ab45"},  // null is neither
        {"not x = True", "1202 AB123 ab45 50%_x", "1202 AB123 ab45 50%_x"},
        {"x <> True", "1202 ab45", "1202 ab45"},
        {"data_doc = '15.01.2024'", "1201 50%_x", "1201 50%_x"},
        {"data_doc = '2024-01-15'", "1201 50%_x", "1201 50%_x"},
        {"data_doc = '15.1.2024'", "1201 50%_x", "1201 50%_x"},
        {"data_doc <> '15.01.2024'", "1202 AB123 ab45", "1202 AB123 ab45"},
        {"data_doc > '15.01.2024'", "1202 AB123", "1202 AB123"},
        {"data_doc <= '15.01.2024'", "1201 ab45 50%_x", "1201 ab45 50%_x"},
        {"data_doc = Null", "3100", "3100"},
        // A day against a date-time field compares the day.
        {"data_stoc = '15.01.2024'", "1201 3100", "1201 3100"},
        {"data_stoc >= '16.01.2024'", "AB123 ab45", "AB123 ab45"},
        {"data_stoc < '16.01.2024'", "1201 3100", "1201 3100"},
        {"data_stoc = '15.01.2024 08:30:00'", "1201", "1201"},
        {"data_stoc > '15.01.2024 08:30'", "AB123 3100 ab45", "AB123 3100 ab45"},
        {"data_stoc = '2024-01-15T23:59:59.500'", "3100", "3100"},
        // Typed text on columns of every kind.
        {"partener_punct_lucru like 'O''B%'", "", ""},
        {"obs like 'O''B%'", "AB123", "AB123"},
        {"obs like 'o''b%'", "AB123", ""},
        {"obs like '%'", "1201 1202 AB123 3100 ab45 50%_x", "1201 1202 AB123 3100 ab45 50%_x"},
        {"val_mon like '12%'", "1201", "1201"},
        {"val_mon like '12.5'", "1201", "1201"},
        {"val_mon like '0.1'", "ab45", "ab45"},
        {"val_mon like '-1.25%'", "3100", "3100"},
        {"val_mon like '1e%'", "50%_x", "50%_x"},
        {"val_mon like '1%'", "1201 1202 50%_x", "1201 1202 50%_x"},
        {"val_mon like '%'", "1201 1202 AB123 3100 ab45 50%_x", "1201 1202 AB123 3100 ab45 50%_x"},
        {"scv like '4%'", "3100", "3100"},
        {"scv like '-%'", "ab45", "ab45"},
        {"data_doc like '15.01%'", "1201 50%_x", "1201 50%_x"},
        {"data_doc like '%2023'", "ab45", "ab45"},
        {"data_stoc like '%08:30:00'", "1201", "1201"},
        {"data_stoc like '01.02.2024'", "AB123", "AB123"},  // midnight shows no time
        {"data_stoc like '%23:59:59'", "3100", "3100"},
        {"x like 't%'", "1201 3100", ""},
        {"x like 'T%'", "1201 3100", "1201 3100"},
    };
    // Same check as the window expressions; the dialog's cases mostly give equal results under
    // both settings, except where text or letters are compared.
    check(cases, std::size(cases));
}

// Character order puts 'A' before 'a': "nr_doc < 'a'" passes AB123 only without the case option,
// because with it AB123 compares as lowercase text, which is not below 'a'.
TEST_F(Filter, WildcardsQuotesNumbersAndLogic) {
    const Case cases[] = {
        // Wildcards typed by the operator keep their meaning.
        {"nr_doc like '1_0%'", "1201 1202", "1201 1202"},
        {"nr_doc like '%1%'", "1201 1202 AB123 3100", "1201 1202 AB123 3100"},
        {"nr_doc like '*45'", "ab45", "ab45"},
        {"nr_doc like '_b%'", "AB123 ab45", "ab45"},
        {"nr_doc like '50%'", "50%_x", "50%_x"},
        {"nr_doc = '%'", "1201 1202 AB123 3100 ab45 50%_x", "1201 1202 AB123 3100 ab45 50%_x"},
        {"obs <> '%'", "", ""},  // null too: it reads as empty text
        {"nr_doc = ''", "", ""},
        {"localit_punct_lucru = ''", "AB123 ab45", "AB123 ab45"},  // null counts as empty text
        {"localit_punct_lucru like '_%'", "1201 1202 3100 50%_x", "1201 1202 3100 50%_x"},
        {"ruta like '%''%'", "AB123", "AB123"},
        {"ruta = 'Drumul lui Ion'", "ab45", "ab45"},
        {"ruta <> 'nord'", "AB123 3100 ab45 50%_x", "1201 1202 AB123 3100 ab45 50%_x"},
        // Numbers compare as numbers.
        {"val_mon > 12", "1201 1202 50%_x", "1201 1202 50%_x"},
        {"val_mon = 12.5", "1201", "1201"},
        {"val_mon = '12,5'", "1201", "1201"},
        {"val_mon <= 0", "3100", "3100"},
        {"val_mon < 0.2", "3100 ab45", "3100 ab45"},
        {"val_mon >= 1e20", "50%_x", "50%_x"},
        {"val_mon <> 100", "1201 3100 ab45 50%_x", "1201 3100 ab45 50%_x"},
        {"scv >= 9", "3100 50%_x", "3100 50%_x"},
        {"scv = 3", "AB123", "AB123"},
        {"scv = '3'", "AB123", "AB123"},
        {"scv < 0", "ab45", "ab45"},
        {"scv < -4.5", "ab45", "ab45"},
        {"scv > 2.5", "AB123 3100 50%_x", "AB123 3100 50%_x"},
        {"scv = 1.0", "1201", "1201"},
        {"scv > 99999999999999999999", "", ""},
        // Text compares in character order.
        {"nr_doc < '2'", "1201 1202", "1201 1202"},
        {"nr_doc < 'a'", "1201 1202 3100 50%_x", "1201 1202 AB123 3100 50%_x"},
        {"nr_doc >= 'ab'", "AB123 ab45", "ab45"},
        {"nr_doc = 1201", "1201", "1201"},
        // and, or, not, parentheses; keywords and field names in any case.
        {"ruta = 'Sud' or x = True", "1201 3100 50%_x", "1201 3100 50%_x"},
        {"not (ruta = 'Nord' or ruta = Null)", "AB123 ab45 50%_x", "1202 AB123 ab45 50%_x"},
        {"(ruta = 'Nord' or ruta = 'Sud') and not x = False", "1201 50%_x", "1201 50%_x"},
        {"ruta = 'Nord' or ruta = 'Sud' and x = True", "1201 1202", "1201"},  // and binds first
        {"not not x = True", "1201 3100", "1201 3100"},
        {"NR_DOC LIKE '12%' AND X = TRUE", "1201", "1201"},
        {"Nr_Doc Like '12%' And Not Nr_Doc_Baza = NULL", "1201", "1201"},
        {"  x\t=\ntrue  ", "1201 3100", "1201 3100"},
        {"((x = True))", "1201 3100", "1201 3100"},
    };
    // Both settings of the option are checked for every case, including those where the two lines
    // differ only in letter case.
    check(cases, std::size(cases));
}

// One hundred and twenty negations wrapped in parentheses must still compile; the next test
// expects 5000 levels to be refused.
TEST_F(Filter, DeepButReasonableNestingWorks) {
    QString expr = "x = True";
    // Each pass adds a "not (" and a ")", so the depth grows by one per pass.
    for (int i = 0; i < 120; ++i) expr = "not (" + expr + ")";
    // An even number of negations cancels out, so the result equals plain "x = True": rows 1201
    // and 3100.
    EXPECT_EQ(passing(orders(), expr, true), "1201 3100");
}

// Each case must throw db::Error whose message contains the given words; a normal return from
// compile is recorded as a failure.
TEST_F(Filter, MalformedExpressionsThrowWithAMessageNamingTheProblem) {
    // Five thousand opening and closing parentheses around a valid comparison: balanced, but
    // deeper than the compiler accepts.
    const QString deepParens = QString(5000, '(') + "x = True" + QString(5000, ')');
    QString deepNot;
    for (int i = 0; i < 5000; ++i) deepNot += "not ";
    deepNot += "x = True";
    // says holds only a part of the message, so the rest of the wording may change without
    // breaking the test.
    const struct {
        QString expr;
        const char* says;  // part of the message
    } cases[] = {
        {"", "empty"},
        {"   ", "empty"},
        {"nr_doc = 'abc", "not closed"},
        {"ruta='Drumul lui Ion's'", "not closed"},
        {"nume = 'x'", "unknown field \"nume\""},
        {"nr_doc =", "value was expected"},
        {"nr_doc = and x = True", "value was expected"},
        {"nr_doc", "comparison"},
        {"nr_doc 'x'", "comparison"},
        {"= 'x'", "field name was expected"},
        {"'x' = nr_doc", "field name was expected"},
        {"nr_doc like ruta", "value was expected"},
        {"nr_doc = 'x' ruta", "unexpected \"ruta\""},
        {"nr_doc = 'x' 'y'", "unexpected 'y'"},
        {"nr_doc = 'x' and", "field name was expected"},
        {"and nr_doc = 'x'", "field name was expected"},
        {"nr_doc = 'x' and and ruta = 'y'", "field name was expected"},
        {"x = True or", "field name was expected"},
        {"not", "field name was expected"},
        {"()", "empty parentheses"},
        {"x = True and ( )", "empty parentheses"},
        {"(nr_doc = 'x'", "not closed"},
        {"nr_doc = 'x')", "no matching"},
        {"nr_doc # 'x'", "unexpected character '#'"},
        {"nr_doc == 'x'", "value was expected"},
        {"x <> = True", "value was expected"},
        {"nr_doc = \"x\"", "unexpected character '\"'"},
        {"data_doc = 'abc'", "not a date"},
        {"data_doc = '31.02.2024'", "not a date"},
        {"data_doc = 5", "not a date"},
        {"data_doc like Null", "Null"},
        {"data_stoc = '15.01.2024 25:00'", "not a date"},
        {"val_mon = 'abc'", "not a number"},
        {"scv > '1x'", "not a number"},
        {"x = 'maybe'", "not True or False"},
        {"x > True", "= or <>"},
        {"x < 'true'", "= or <>"},
        {"ruta = True", "not a Boolean"},
        {"ruta > Null", "Null"},
        {"ruta like Null", "Null"},
        {deepParens, "nested too deeply"},
        {deepNot, "nested too deeply"},
    };
    // A non-db::Error exception from compile is not caught here and would fail the whole test.
    for (const auto& c : cases) {
        // The trace is cut to 60 characters so the 5000-deep cases do not flood the output.
        SCOPED_TRACE(c.expr.left(60).toStdString());
        try {
            // Only compiling is tested; none of these expressions ever reaches matches().
            db::FilterExpr::compile(c.expr, kFields);
            ADD_FAILURE() << "accepted";
        } catch (const db::Error& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says)))
                << e.message().toStdString();
        }
    }
}

// A filter compiled against kFields must throw db::Error when handed a store whose columns differ,
// or a row index outside the store, instead of reading the wrong cells.
TEST_F(Filter, AFilterRefusesRowsOfAnotherShape) {
    const auto f = db::FilterExpr::compile("scv = 1", kFields);
    db::RowStore narrow;
    narrow.reset({FieldDef::str("nr_doc", 15)});
    // The added row makes index 0 valid, so the throw expected below comes from the single-column
    // layout.
    narrow.addRow();
    EXPECT_THROW(f->matches(narrow, 0, true), db::Error);
    // Same names as kFields up to scv, but scv is text of width 10 and obs is missing, so both the
    // type and the column count differ.
    db::RowStore retyped;  // scv read as text
    retyped.reset({FieldDef::str("nr_doc", 15), FieldDef::str("nr_doc_avzc", 15),
                   FieldDef::str("nr_doc_factc", 15), FieldDef::str("ruta", 50),
                   FieldDef::str("partener_punct_lucru", 50),
                   FieldDef::str("localit_punct_lucru", 30), FieldDef::str("nr_doc_baza", 15),
                   FieldDef::of("x", FieldType::Boolean), FieldDef::of("data_doc", FieldType::Date),
                   FieldDef::of("data_stoc", FieldType::DateTime),
                   FieldDef::of("val_mon", FieldType::Double), FieldDef::str("scv", 10)});
    // Again one row, so the throw at index 0 is about the layout, not about the index.
    retyped.addRow();
    EXPECT_THROW(f->matches(retyped, 0, true), db::Error);
    const db::RowStore rows = orders();
    // Row 0 is order 1201, whose scv is "1", so the same filter matches on the shape it was
    // compiled for.
    EXPECT_TRUE(f->matches(rows, 0, true));
    // The six orders occupy indices 0 to 5, so both 6 and -1 lie outside.
    EXPECT_THROW(f->matches(rows, 6, true), db::Error);
    EXPECT_THROW(f->matches(rows, -1, true), db::Error);
}

// Any text at all either compiles or is refused with db::Error; what compiles evaluates on every
// row.
TEST_F(Filter, RandomInputNeverEscapesAsAnythingButDbError) {
    // Mixes valid words with unknown field names, unclosed quotes, a number that overflows a
    // double, characters the language refuses and a lone letter outside ASCII.
    const char* const pieces[] = {"nr_doc",
                                  "ruta",
                                  "x",
                                  "data_doc",
                                  "data_stoc",
                                  "val_mon",
                                  "scv",
                                  "obs",
                                  "nume",
                                  "=",
                                  "<>",
                                  "<",
                                  ">",
                                  "<=",
                                  ">=",
                                  "like",
                                  "and",
                                  "or",
                                  "not",
                                  "(",
                                  ")",
                                  "'",
                                  "''",
                                  "'12%'",
                                  "'ș*'",
                                  "'15.01.2024'",
                                  "'2024-01-15 10:00'",
                                  "Null",
                                  "True",
                                  "false",
                                  "12",
                                  "-1.5",
                                  "1e400",
                                  ".5",
                                  "'%'",
                                  "#",
                                  "\"",
                                  "'_'",
                                  "\t",
                                  "Ș",
                                  "'abc",
                                  "0x10",
                                  "+",
                                  "-"};
    // Fields, operators and values for well-formed comparisons; the values mix kinds, so many
    // pairings are type errors the compiler must refuse with db::Error.
    const char* const fields[] = {"nr_doc",    "ruta",    "x",   "data_doc",
                                  "data_stoc", "val_mon", "scv", "obs"};
    const char* const ops[] = {"=", "<>", "<", ">", "<=", ">=", "like"};
    const char* const values[] = {"'12%'", "'ș*'", "'15.01.2024'", "'2024-01-15 10:00'",
                                  "Null",  "True", "12",           "-1.5",
                                  "'%'",   "'_'",  "''",           "'O''B'",
                                  "1e400", "'1,5'"};
    // A fixed seed yields the same 20000 expressions each run, so a failure reproduces.
    std::mt19937 rng(20240115);
    // Picks an element by modulo; std::size lets the same lambda serve all four arrays.
    auto any = [&](const auto& list) { return QString::fromUtf8(list[rng() % std::size(list)]); };
    const db::RowStore rows = orders();
    int compiled = 0;
    for (int i = 0; i < 20000; ++i) {
        QString expr;
        // Gives between 1 and 9 pieces.
        const int n = 1 + static_cast<int>(rng() % 9);
        // Odd iterations build word salad; three times in four a piece is followed by a space,
        // otherwise the next piece is glued on, e.g. "x" "=" "True" can come out as "x=True".
        if (i % 2) {  // word salad
            for (int k = 0; k < n; ++k) expr += any(pieces) + (rng() % 4 ? " " : "");
        } else {  // comparisons joined by the language's words, one piece sometimes dropped or
                  // added
            for (int k = 0; k < n % 4 + 1; ++k) {
                // Only comparisons after the first get a joining word, so the joins come out right
                // until the edits below damage them.
                if (k) expr += rng() % 2 ? " and " : " or ";
                if (rng() % 4 == 0) expr += "not ";
                expr += any(fields) + ' ' + any(ops) + ' ' + any(values);
            }
            // The position runs from 0 to the length inclusive, so a piece can also go at the very
            // end.
            if (rng() % 3 == 0)
                expr.insert(static_cast<int>(rng() % (expr.size() + 1)), any(pieces));
            // At least one comparison was appended, so expr is never empty here and the modulo
            // never divides by zero; QString::remove stops at the end when the 1 to 4 characters
            // run past it.
            if (rng() % 3 == 0) expr.remove(static_cast<int>(rng() % expr.size()), 1 + rng() % 4);
        }
        // Either compile or matches may throw db::Error, which counts as a proper refusal; any
        // other exception is recorded along with the expression.
        try {
            const auto f = db::FilterExpr::compile(expr, kFields);
            ++compiled;
            // Each compiled filter is tried on all six rows under both settings of the case
            // option.
            for (int r = 0; r < rows.rowCount(); ++r) {
                f->matches(rows, r, true);
                f->matches(rows, r, false);
            }
        } catch (const db::Error&) {
        } catch (...) {
            ADD_FAILURE() << "another exception for: " << expr.toStdString();
        }
    }
    // Guards the generator itself: if fewer than 1000 of the 20000 compile, the loop mostly tested
    // refusals.
    EXPECT_GT(compiled, 1000);  // the generator does reach valid expressions
}
