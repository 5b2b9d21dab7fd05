// The pattern rules of the filter language, on their own and as the compiled filter applies them.
#include <gtest/gtest.h>

#include "platform/db/Error.h"
#include "platform/db/Filter.h"

namespace {

struct PatternCase {
    const char* text;  // nullptr: a null field (empty text for the pattern)
    const char* pattern;
    bool ci;
    bool expected;
};

const PatternCase kCases[] = {
    {"", "", false, true},
    {"", "%", false, true},
    {"", "*", false, true},
    {"", "_", false, false},
    {nullptr, "%", false, true},
    {nullptr, "*", true, true},
    {nullptr, "", false, true},
    {nullptr, "_%", false, false},
    {nullptr, "12%", true, false},
    {"abc", "abc", false, true},
    {"abc", "ab", false, false},
    {"abc", "abcd", false, false},
    {"abc", "a_c", false, true},
    {"abc", "a__c", false, false},
    {"abc", "a%", false, true},
    {"abc", "A%", false, false},
    {"abc", "A%", true, true},
    {"ABC", "abc", true, true},
    {"abc", "*c", false, true},
    {"abc", "%b", false, false},
    {"abc", "%b%", false, true},
    {"aXbXc", "a*b*c", false, true},
    {"ab", "a*b*c", false, false},
    {"aaa", "%a%a%a%", false, true},
    {"aa", "%a%a%a%", false, false},
    {"1201", "12%", true, true},
    {"3120", "12%", true, false},
    {"12", "12%", false, true},
    {"1", "12%", false, false},
    {"50%_x", "50%", false, true},  // a wildcard in the data is just a character
    {"AB123", "ab%", true, true},
    {"AB123", "ab%", false, false},
    {"Nord", "NORD", true, true},
    {"Nord", "NORD", false, false},
    // Two bytes, one character.
    {"ș", "_", false, true},
    {"șa", "__", false, true},
    {"șa", "___", false, false},
    {"Șoseaua", "ș%", true, true},
    {"Șoseaua", "ș%", false, false},
    {"ȘOSEAUA NORD", "șoseaua nord", true, true},
    {"ȘOSEAUA NORD", "%nord", true, true},
    {"ÎNCĂ", "încă", true, true},
    {"ŞOSEA", "ş%", true, true},   // the cedilla letters fold too
    {"ŞOSEA", "ș%", true, false},  // but a cedilla is not a comma below
    {"Iași", "IAȘI", true, true},
    {"Iași", "ia_i", true, true},
    {"\xE2\x84\xAA", "k", true, true},  // KELVIN SIGN folds to an ASCII letter
    {"\xE2\x84\xAA", "k%", true, true},
    {"\xE2\x84\xAAx", "kx", true, true},
    {"k", "\xE2\x84\xAA", true, true},
    {"Straße", "STRASSE", true, false},  // simple folding: one character for one
    {"\xFF", "_", false, true},          // a malformed byte is one character
    {"a\xC3", "a_", false, true},
    {"a\xC3", "a_", true, true},
};

db::RowStore oneRow(const char* text) {
    db::RowStore rows;
    rows.reset({db::FieldDef::str("f", 50)});
    rows.col(0).appendText(text, text ? static_cast<int>(std::strlen(text)) : 0);
    rows.finishRow();
    return rows;
}

}  // namespace

TEST(Pattern, MatchPatternFollowsTheLanguagesRules) {
    for (const PatternCase& c : kCases) {
        const std::string_view text = c.text ? std::string_view(c.text) : std::string_view();
        EXPECT_EQ(db::matchPattern(text, c.pattern, c.ci), c.expected)
            << (c.text ? c.text : "<null>") << " ~ " << c.pattern << (c.ci ? " (ci)" : "");
    }
}

TEST(Pattern, CompiledEqualsAndLikeAgreeWithMatchPattern) {
    for (const PatternCase& c : kCases) {
        const db::RowStore rows = oneRow(c.text);
        const QString lit = db::quoteFilterValue(QString::fromUtf8(c.pattern));
        for (const QString& op : {QStringLiteral("="), QStringLiteral("like")}) {
            const auto f =
                db::FilterExpr::compile("f " + op + " " + lit, {db::FieldDef::str("f", 50)});
            EXPECT_EQ(f->matches(rows, 0, c.ci), c.expected)
                << (c.text ? c.text : "<null>") << " " << op.toStdString() << " " << c.pattern
                << (c.ci ? " (ci)" : "");
        }
        // "<>" is the negation of "=", nulls included.
        const auto ne = db::FilterExpr::compile("f <> " + lit, {db::FieldDef::str("f", 50)});
        EXPECT_EQ(ne->matches(rows, 0, c.ci), !c.expected) << c.pattern;
    }
}

TEST(Pattern, QuoteFilterValueDoublesQuotesAndSurvivesTheParser) {
    const struct {
        QString in, out;
    } cases[] = {
        {"", "''"},
        {"abc", "'abc'"},
        {"O'B", "'O''B'"},
        {"''", "''''''"},
        {"Drumul lui Ion's", "'Drumul lui Ion''s'"},
        {"a' or f like '%", "'a'' or f like ''%'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(db::quoteFilterValue(c.in), c.out);
        // The quoted value compares as that one value: the text itself matches, nothing is
        // injected.
        const QByteArray u = c.in.toUtf8();
        const db::RowStore same = oneRow(u.constData());
        const db::RowStore other = oneRow("zzz");
        const auto f = db::FilterExpr::compile("f = " + db::quoteFilterValue(c.in),
                                               {db::FieldDef::str("f", 50)});
        EXPECT_TRUE(f->matches(same, 0, false)) << c.in.toStdString();
        EXPECT_FALSE(f->matches(other, 0, false)) << c.in.toStdString();
    }
}
