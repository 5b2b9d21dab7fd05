// Rewriting of :named parameters into $n, and the text form values travel in.
#include "platform/db/Params.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <cmath>

#include "platform/db/Error.h"

using db::parseNamedSql;

// Each case gives the input SQL, the expected rewritten text, and the parameter names in order of
// first appearance. Only a colon name outside string literals, E-strings, dollar quotes, quoted
// identifiers and comments becomes $n. A "::" cast and ":=" stay as they are, and so does an
// unterminated literal.
TEST(NamedSql, RewritesOnlyRealParameters) {
    struct Case {
        const char* sql;
        const char* text;
        // Names that differ only in case share one $n and are listed once, with the first spelling
        // kept ("pX").
        QStringList names;
    } cases[] = {
        {"select * from t where a = :pA and b = :pB",
         "select * from t where a = $1 and b = $2",
         {"pA", "pB"}},
        // the same name twice, in another case, is one parameter
        {"where a = :pX or b = :px", "where a = $1 or b = $1", {"pX"}},
        // casts, literals, quoted identifiers and comments are left alone
        {"select :a::date, ':b', \":c\" -- :d\n, /* :e */ 1",
         "select $1::date, ':b', \":c\" -- :d\n, /* :e */ 1",
         {"a"}},
        {"select 'it''s :x', :y", "select 'it''s :x', $1", {"y"}},
        {"select E'\\' :x', :y", "select E'\\' :x', $1", {"y"}},
        {"select $$ :x $$, :y", "select $$ :x $$, $1", {"y"}},
        {"select a:=1", "select a:=1", {}},
        {"SELECT o_stoc_scad(:vdata_doc, :vtip_doc, :vnr_doc)",
         "SELECT o_stoc_scad($1, $2, $3)",
         {"vdata_doc", "vtip_doc", "vnr_doc"}},
        {"select ':unterminated", "select ':unterminated", {}},
    };
    for (const Case& c : cases) {
        const auto p = parseNamedSql(QString::fromUtf8(c.sql));
        EXPECT_EQ(p.text.toStdString(), std::string(c.text)) << c.sql;
        EXPECT_EQ(p.names, c.names) << c.sql;
    }
}

// A parameter added as "pdatacmdc" is set as "pDataCmdC" and read as "PDATACMDC". An unknown name
// throws instead of creating a parameter.
TEST(NamedSql, ParametersAreFoundWithoutRegardToCase) {
    db::Params ps;
    ps.add("pdatacmdc", db::FieldType::Date);
    ps.set("pDataCmdC", QDate(2024, 6, 13));
    EXPECT_EQ(ps.byName("PDATACMDC").value.toDate(), QDate(2024, 6, 13));
    EXPECT_THROW(ps.byName("nope"), db::Error);
}

// Values go to the server as text. Null stays a null string while an empty string does not, and
// dates use ISO order. A datetime always carries three millisecond digits (20 ms gives ".020"). A
// double is written with 17 significant digits, so 0.1 reads back as the same double, and NaN is
// spelled as PostgreSQL accepts it. Text goes as its UTF-8 bytes, quotes untouched, since it is
// never spliced into the SQL.
TEST(NamedSql, ValuesTravelAsText) {
    EXPECT_TRUE(db::paramText(QVariant()).isNull());
    EXPECT_FALSE(db::paramText(QString("")).isNull());  // empty text is not null
    EXPECT_EQ(db::paramText(QDate(2024, 6, 13)), "2024-06-13");
    EXPECT_EQ(db::paramText(QDateTime(QDate(2024, 6, 13), QTime(8, 5, 1, 20))),
              "2024-06-13 08:05:01.020");
    EXPECT_EQ(db::paramText(true), "true");
    EXPECT_EQ(db::paramText(0.1), "0.10000000000000001");
    EXPECT_EQ(db::paramText(std::nan("")), "NaN");
    EXPECT_EQ(db::paramText(QString::fromUtf8("ș'\"")), QString::fromUtf8("ș'\"").toUtf8());
}
