#pragma once
// The client-side filter language evaluated over rows already fetched.
//
//   expr    := andExpr { "or" andExpr }
//   andExpr := unary { "and" unary }
//   unary   := "not" unary | "(" expr ")" | compare
//   compare := field op value
//   op      := "=" | "<>" | "<" | ">" | "<=" | ">=" | "like"
//   value   := 'quoted text' (a quote inside doubled) | number | Null | True | False
//
// Text compared with "=" or "like" is a pattern: "%" and "*" match any run of characters, "_"
// one character. A null field counts as empty text against a pattern. "= Null" tests for null,
// "<> Null" for not null. A quoted date in the short date format compares with a date column as a
// date. Keywords are case-insensitive; field names are matched without regard to case.

#include <QString>
#include <memory>

#include "platform/db/RowStore.h"
#include "platform/db/Types.h"

namespace db {

class FilterExpr {
public:
    virtual ~FilterExpr() = default;
    // Parses text against the dataset's fields; throws db::Error with a clear message for a
    // malformed expression or an unknown field. Never crashes on any input.
    static std::shared_ptr<const FilterExpr> compile(const QString& text, const FieldDefs& fields);
    virtual bool matches(const RowStore& rows, int row, bool caseInsensitive) const = 0;
};

// Encloses s in single quotes, doubling every single quote inside: the one way the windows put a
// typed value into a filter expression.
QString quoteFilterValue(const QString& s);

// Pattern match used by the language ("%", "*" any run, "_" one character).
bool matchPattern(std::string_view text, std::string_view pattern, bool caseInsensitive);

}  // namespace db
