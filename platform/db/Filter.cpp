/*
 * Compiles a filter expression such as "Name like 'ab%' and not Qty > 3" against a list of field
 * definitions into a tree of nodes, then tests rows of a RowStore against it. The text goes
 * through tokenize, then a recursive-descent Parser (or, and, unary, comparison), whose build step
 * picks a node class from the field's type and the value's token kind. CompiledFilter owns the
 * tree and, on each call, checks that the row store still has the column indexes and types the
 * tree was built for before evaluating. Text tests use a fast byte path when everything is ASCII
 * and otherwise decode UTF-8 to code points, case-folded when asked. Every problem is thrown as
 * db::Error.
 */
#include "platform/db/Filter.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Error.h"
#include "platform/db/Locale.h"

namespace db {

namespace {

// ---- text and patterns ----------------------------------------------------------------------

inline bool isWild(char32_t c) { return c == '%' || c == '*'; }

// Only A-Z change; bytes of 0x80 and above pass unchanged, so lowering a UTF-8 string bytewise
// never alters a multi-byte character.
inline unsigned char lowerAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// An empty view counts as ASCII.
bool isAscii(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// ASCII is lowered directly; other code points use Qt's simple case folding, which keeps one code
// point for one.
inline char32_t fold(char32_t c) {
    if (c < 0x80) return lowerAscii(static_cast<unsigned char>(c));
    return QChar::toCaseFolded(c);
}

// UTF-8 to code points, case-folded when asked (simple folding: one code point for one, so "_"
// still stands for one character). A malformed byte counts as one U+FFFD.
void decode(std::string_view s, bool doFold, std::u32string& out) {
    // The output is cleared first because callers reuse the same buffer from row to row.
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* e = p + s.size();
    while (p < e) {
        // The lead byte gives the length: for "é" (C3 A9), c becomes 0x03 with one extra byte, and
        // the loop below builds (0x03 << 6) | 0x29 = 0xE9.
        char32_t c = *p;
        int extra = 0;
        if (c < 0x80) {
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            c &= 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            c &= 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            c &= 0x07;
            extra = 3;
        } else {
            // A stray continuation byte (80-BF) or a byte of F8 and above cannot start a
            // character.
            extra = -1;
        }
        // A sequence cut short by the end of the text, e.g. a final E2 with one byte after it,
        // yields U+FFFD; only the lead byte is skipped, so the bytes after it are read again as
        // starts of their own.
        if (extra < 0 || e - p <= extra) {
            out.push_back(0xFFFD);
            ++p;
            continue;
        }
        bool ok = true;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (p[i] & 0x3F);
        }
        // On a bad continuation byte only the lead byte is consumed; the offending byte is decoded
        // next as a character start.
        if (!ok) {
            out.push_back(0xFFFD);
            ++p;
            continue;
        }
        p += extra + 1;
        out.push_back(doFold ? fold(c) : c);
    }
}

// "%" and "*" any run, "_" one element. Greedy with one backtracking point: linear in practice,
// never worse than text length times pattern length.
template <typename T, typename Eq>
bool wild(const T* s, size_t n, const T* p, size_t m, Eq eq) {
    // star is the pattern index of the latest wildcard and mark the text index it has swallowed up
    // to. For "abcd" against "a%d": "a" matches, "%" sets star=1, mark=1; "d" fails on "b" and on
    // "c", each time mark grows and the wildcard takes one more character, until "d" meets "d" and
    // j reaches m.
    size_t i = 0, j = 0, star = std::string::npos, mark = 0;
    while (i < n) {
        // A wildcard is tested before "_" and before equality, so "%" and "*" are never compared
        // as literals.
        if (j < m && isWild(static_cast<char32_t>(p[j]))) {
            star = j++;
            mark = i;
        } else if (j < m && (p[j] == T('_') || eq(s[i], p[j]))) {
            ++i;
            ++j;
        } else if (star != std::string::npos) {
            j = star + 1;
            i = ++mark;
        } else {
            return false;
        }
    }
    while (j < m && isWild(static_cast<char32_t>(p[j]))) ++j;
    return j == m;
}

// Only ASCII letters are folded here, so callers send only ASCII text and ASCII patterns.
bool wildAscii(std::string_view t, std::string_view p, bool ci) {
    if (ci)
        return wild(t.data(), t.size(), p.data(), p.size(), [](char a, char b) {
            return lowerAscii(static_cast<unsigned char>(a)) ==
                   lowerAscii(static_cast<unsigned char>(b));
        });
    return wild(t.data(), t.size(), p.data(), p.size(), [](char a, char b) { return a == b; });
}

// Exact code point equality: any case folding was already done when both sides were decoded.
bool wildCodePoints(const std::u32string& t, const std::u32string& p) {
    return wild(t.data(), t.size(), p.data(), p.size(),
                [](char32_t a, char32_t b) { return a == b; });
}

// One decode buffer per thread, so evaluating a row does not allocate a new string each time once
// the buffer has grown.
std::u32string& textBuffer() {
    thread_local std::u32string buf;
    return buf;
}

// A pattern analysed once: most filters are a plain value, a prefix or "anything", and a
// re-filter of a whole list must stay within a few milliseconds.
class Pattern {
  public:
    // Classification: "abc" is Exact; "ab%" or "ab%*" is Prefix with literal "ab"; "%" alone is
    // All; "a%c" or "ab_" is General, since an "_" or a literal after the first wildcard needs the
    // full matcher.
    explicit Pattern(std::string utf8) : raw_(std::move(utf8)) {
        ascii_ = isAscii(raw_);
        size_t firstWild = raw_.find_first_of("%*_");
        if (firstWild == std::string::npos) {
            kind_ = Kind::Exact;
            lit_ = raw_;
        } else if (raw_.find_first_not_of("%*", firstWild) != std::string::npos) {
            kind_ = Kind::General;
        } else {
            kind_ = firstWild == 0 ? Kind::All : Kind::Prefix;
            lit_ = raw_.substr(0, firstWild);
        }
        // The lowered literal serves the ASCII case-insensitive fast paths only.
        for (const char c : lit_)
            litLower_ += static_cast<char>(lowerAscii(static_cast<unsigned char>(c)));
        // Both decodings are made once here so that the slow path never decodes the pattern per
        // row and can choose by ci.
        decode(raw_, false, cp_);
        decode(raw_, true, cpFolded_);
    }

    bool matchesAll() const { return kind_ == Kind::All; }
    // Each case either answers at once or breaks out to the decoded, code point match at the end.
    bool matches(std::string_view t, bool ci) const {
        switch (kind_) {
            case Kind::All:
                return true;
            case Kind::Exact:
                // Case-sensitive equality of UTF-8 bytes is equality of characters, so no decoding
                // is needed.
                if (!ci) return t == lit_;
                if (ascii_) {
                    // Each text character is at least one byte, so text with fewer bytes than the
                    // ASCII literal has fewer characters.
                    if (t.size() < lit_.size()) return false;  // fewer bytes, fewer characters
                    if (t.size() == lit_.size()) {
                        bool plain = true;
                        for (size_t i = 0; i < t.size(); ++i) {
                            const auto c = static_cast<unsigned char>(t[i]);
                            if (c >= 0x80) {
                                plain = false;
                                break;
                            }
                            // Both sides are plain ASCII here, so lowered byte equality decides.
                            if (lowerAscii(c) != static_cast<unsigned char>(litLower_[i]))
                                return false;
                        }
                        // A non-ASCII byte stops the loop and the text goes to the decoded path,
                        // since a non-ASCII character may fold onto an ASCII one.
                        if (plain) return true;
                    } else if (isAscii(t)) {
                        // All-ASCII text longer than the literal has more characters, so it cannot
                        // be equal.
                        return false;
                    }
                }
                break;
            case Kind::Prefix:
                // substr stops at the text's end, so a text shorter than the prefix compares
                // unequal.
                if (!ci) return t.substr(0, lit_.size()) == lit_;
                if (ascii_) {
                    // Only the first lit_.size() bytes are checked; whatever follows the prefix is
                    // matched by the trailing wildcards.
                    if (t.size() < lit_.size()) return false;
                    bool plain = true;
                    for (size_t i = 0; i < lit_.size(); ++i) {
                        const auto c = static_cast<unsigned char>(t[i]);
                        if (c >= 0x80) {
                            plain = false;
                            break;
                        }
                        if (lowerAscii(c) != static_cast<unsigned char>(litLower_[i])) return false;
                    }
                    if (plain) return true;
                }
                break;
            case Kind::General:
                // The raw pattern, wildcards included, goes to the byte matcher when both sides
                // are ASCII.
                if (ascii_ && isAscii(t)) return wildAscii(t, raw_, ci);
                break;
        }
        // Slow path: the text is decoded, folded when ci, and matched against the pattern decoded
        // the same way.
        std::u32string& buf = textBuffer();
        decode(t, ci, buf);
        return wildCodePoints(buf, ci ? cpFolded_ : cp_);
    }

  private:
    enum class Kind { All, Exact, Prefix, General };
    std::string raw_;
    Kind kind_ = Kind::General;
    bool ascii_ = true;
    std::string lit_, litLower_;  // Exact: the whole text; Prefix: the part before the wildcards
    std::u32string cp_, cpFolded_;
};

// Returns -1, 0 or 1. Equal leading bytes leave the longer text greater: "ab" against "abc" gives
// -1. Non-ASCII text is compared by code point after optional folding.
int compareText(std::string_view a, std::string_view b, bool ci) {
    if (isAscii(a) && isAscii(b)) {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            unsigned char x = static_cast<unsigned char>(a[i]),
                          y = static_cast<unsigned char>(b[i]);
            if (ci) x = lowerAscii(x), y = lowerAscii(y);
            if (x != y) return x < y ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
    std::u32string x, y;
    decode(a, ci, x);
    decode(b, ci, y);
    return x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
}

// ---- tokens ---------------------------------------------------------------------------------

enum class Op { Eq, Ne, Lt, Gt, Le, Ge, Like };

// Oper covers all comparisons, "like" included; And, Or, Not, Null, True and False are keywords
// matched without regard to case.
enum class Tok {
    End,
    Ident,
    String,
    Number,
    LParen,
    RParen,
    Oper,
    And,
    Or,
    Not,
    Null,
    True,
    False
};

struct Token {
    Tok kind = Tok::End;
    // For String tokens the text is already unquoted, with doubled quotes made single.
    QString text;  // identifier, literal value, number as written, operator as written
    Op op = Op::Eq;
    // The End token carries the length plus one, so messages can point just past the expression.
    int pos = 0;  // 1-based character position
};

// Gives each comparison a canonical spelling for token text and messages, so "<>" typed anywhere
// reads the same in errors.
QString opText(Op op) {
    switch (op) {
        case Op::Eq:
            return QStringLiteral("=");
        case Op::Ne:
            return QStringLiteral("<>");
        case Op::Lt:
            return QStringLiteral("<");
        case Op::Gt:
            return QStringLiteral(">");
        case Op::Le:
            return QStringLiteral("<=");
        case Op::Ge:
            return QStringLiteral(">=");
        case Op::Like:
            return QStringLiteral("like");
    }
    return QString();
}

// Carries the whole expression so every message quotes it; being [[noreturn]], a call to it can
// end a branch or function without a return.
class Failure {
  public:
    explicit Failure(const QString& expr) : expr_(expr) {}
    [[noreturn]] void operator()(const QString& problem) const {
        throw Error(QStringLiteral("Invalid filter \"%1\": %2").arg(expr_, problem));
    }

  private:
    QString expr_;
};

// Quoted values are shown in single quotes, other tokens in double quotes, each with its position.
QString describe(const Token& t) {
    switch (t.kind) {
        case Tok::End:
            return QStringLiteral("the end of the expression");
        case Tok::String:
            return QStringLiteral("'%1' at position %2").arg(t.text).arg(t.pos);
        default:
            return QStringLiteral("\"%1\" at position %2").arg(t.text).arg(t.pos);
    }
}

// Always ends the list with an End token, which the parser relies on never to read past the
// vector.
std::vector<Token> tokenize(const QString& s, const Failure& fail) {
    std::vector<Token> out;
    const int n = static_cast<int>(s.size());
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        t.pos = i + 1;
        // A quoted value runs to the next single quote; "'it''s'" gives the value it's.
        if (c == '\'') {
            QString v;
            int j = i + 1;
            bool closed = false;
            while (j < n) {
                if (s[j] == '\'') {
                    if (j + 1 < n && s[j + 1] == '\'') {  // a quote written twice is one quote
                        v += '\'';
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                v += s[j++];
            }
            if (!closed)
                fail(QStringLiteral("the quoted text starting at position %1 is not closed")
                         .arg(t.pos));
            t.kind = Tok::String;
            t.text = v;
            // Skips the closing quote.
            i = j + 1;
        } else if (c == '(' || c == ')') {
            t.kind = c == '(' ? Tok::LParen : Tok::RParen;
            t.text = c;
            ++i;
        } else if (c == '=' || c == '<' || c == '>') {
            t.kind = Tok::Oper;
            // A null QChar past the end makes the two-character checks fail harmlessly.
            const QChar d = i + 1 < n ? s[i + 1] : QChar();
            if (c == '<' && d == '>') {
                t.op = Op::Ne;
                i += 2;
            } else if (c == '<' && d == '=') {
                t.op = Op::Le;
                i += 2;
            } else if (c == '>' && d == '=') {
                t.op = Op::Ge;
                i += 2;
            } else {
                t.op = c == '=' ? Op::Eq : c == '<' ? Op::Lt : Op::Gt;
                ++i;
            }
            t.text = opText(t.op);
        } else if (c.isDigit() || (c == '.' && i + 1 < n && s[i + 1].isDigit()) ||
                   ((c == '-' || c == '+') && i + 1 < n &&
                    (s[i + 1].isDigit() || s[i + 1] == '.'))) {
            // A sign right before a digit or "." starts a number, so "Qty>-1" gives the number -1;
            // there is no minus operator. Within a number "e" is taken only before a digit or
            // sign, and a sign only after "e": "1.5e-3" is one token, while "1e" stops before the
            // "e". Repeated dots are kept here and rejected by parseNumber.
            int j = i + 1;
            while (j < n &&
                   (s[j].isDigit() || s[j] == '.' ||
                    ((s[j] == 'e' || s[j] == 'E') && j + 1 < n &&
                     (s[j + 1].isDigit() || s[j + 1] == '-' || s[j + 1] == '+')) ||
                    ((s[j] == '-' || s[j] == '+') && (s[j - 1] == 'e' || s[j - 1] == 'E'))))
                ++j;
            t.kind = Tok::Number;
            t.text = s.mid(i, j - i);
            i = j;
        } else if (c.isLetter() || c == '_') {
            int j = i + 1;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == '_')) ++j;
            t.text = s.mid(i, j - i);
            const QString k = t.text.toLower();
            t.kind = k == u"and"     ? Tok::And
                     : k == u"or"    ? Tok::Or
                     : k == u"not"   ? Tok::Not
                     : k == u"null"  ? Tok::Null
                     : k == u"true"  ? Tok::True
                     : k == u"false" ? Tok::False
                                     : Tok::Ident;
            // "like" is spelled as a word but behaves as an operator.
            if (k == u"like") {
                t.kind = Tok::Oper;
                t.op = Op::Like;
            }
            i = j;
        } else {
            fail(QStringLiteral("unexpected character '%1' at position %2").arg(c).arg(t.pos));
        }
        out.push_back(t);
    }
    // The End token's pos is one past the last character.
    Token end;
    end.pos = n + 1;
    out.push_back(end);
    return out;
}

// ---- evaluation tree ------------------------------------------------------------------------

struct Node {
    // Each node answers for one row; ci asks for case-insensitive text tests.
    virtual ~Node() = default;
    virtual bool eval(const RowStore& rows, int row, bool ci) const = 0;
};
using NodePtr = std::unique_ptr<Node>;

// Stops at the first false child. Only built with two or more children.
struct AndNode : Node {
    std::vector<NodePtr> kids;
    bool eval(const RowStore& rows, int row, bool ci) const override {
        for (const NodePtr& k : kids)
            if (!k->eval(rows, row, ci)) return false;
        return true;
    }
};

// Stops at the first true child.
struct OrNode : Node {
    std::vector<NodePtr> kids;
    bool eval(const RowStore& rows, int row, bool ci) const override {
        for (const NodePtr& k : kids)
            if (k->eval(rows, row, ci)) return true;
        return false;
    }
};

struct NotNode : Node {
    NodePtr kid;
    bool eval(const RowStore& rows, int row, bool ci) const override {
        return !kid->eval(rows, row, ci);
    }
};

struct NullNode : Node {
    int f;
    bool wantNull;
    // wantNull is true for "= null" and false for "<> null"; this works on any field type.
    NullNode(int f, bool w) : f(f), wantNull(w) {}
    bool eval(const RowStore& rows, int row, bool) const override {
        return rows.col(f).isNull(row) == wantNull;
    }
};

// Maps an operator onto a comparison of two values; ordering nodes pass compareText's -1/0/1
// against 0, so "<" is true when the field text sorts first.
template <typename T>
bool compare(Op op, T a, T b) {
    switch (op) {
        case Op::Eq:
            return a == b;
        case Op::Ne:
            return a != b;
        case Op::Lt:
            return a < b;
        case Op::Gt:
            return a > b;
        case Op::Le:
            return a <= b;
        case Op::Ge:
            return a >= b;
        case Op::Like:
            return a == b;
    }
    return false;
}

// "=" / "like" with text on a text field; "<>" is its negation. Null reads as empty text.
struct TextPatternNode : Node {
    // Built for "=" and "<>" as well as "like" on text fields, so "Name = 'a%'" matches "abc": the
    // value is always read as a pattern.
    int f;
    Pattern pattern;
    bool negate;
    TextPatternNode(int f, std::string p, bool neg) : f(f), pattern(std::move(p)), negate(neg) {}
    bool eval(const RowStore& rows, int row, bool ci) const override {
        // "%" takes every row, null too, without reading its text.
        if (pattern.matchesAll()) return !negate;
        return pattern.matches(rows.col(f).utf8(row), ci) != negate;
    }
};

// Handles <, >, <= and >= on text fields; a null row fails every such comparison.
struct TextOrderNode : Node {
    int f;
    Op op;
    std::string value;
    TextOrderNode(int f, Op op, std::string v) : f(f), op(op), value(std::move(v)) {}
    bool eval(const RowStore& rows, int row, bool ci) const override {
        const Column& c = rows.col(f);
        if (c.isNull(row)) return false;
        return compare(op, compareText(c.utf8(row), value, ci), 0);
    }
};

// "like" on a field that is not text: the pattern meets the value as the list shows it.
struct DisplayPatternNode : Node {
    int f;
    FieldType type;
    Pattern pattern;
    QString dateFormat, timeFormat;
    locale::NumberFormat numberFormat;
    // The key is the day number for Date fields and the microsecond count for DateTime fields;
    // consecutive rows with the same key reuse lastText.
    mutable int64_t lastKey = 0;  // dates repeat down a list: format each run once
    mutable bool haveLast = false;
    mutable std::string lastText;

    // The date and time formats are read once at construction, so the display form stays fixed for
    // the life of the compiled filter.
    DisplayPatternNode(int f, FieldType t, std::string p)
        : f(f),
          type(t),
          pattern(std::move(p)),
          dateFormat(locale::shortDateFormat()),
          timeFormat(locale::longTimeFormat()) {}

    bool eval(const RowStore& rows, int row, bool ci) const override {
        const Column& c = rows.col(f);
        // A null value is matched as empty text, so "%" matches and "a%" does not.
        if (c.isNull(row)) return pattern.matches(std::string_view(), ci);
        char buf[32];
        switch (type) {
            case FieldType::Integer: {
                // Integers are written as plain digits with no grouping; 32 bytes hold any 64-bit
                // value.
                auto r = std::to_chars(buf, buf + sizeof buf, c.i64(row));
                return pattern.matches(std::string_view(buf, static_cast<size_t>(r.ptr - buf)), ci);
            }
            case FieldType::Double: {
                char text[locale::NumberFormat::kBufferSize];
                return pattern.matches(numberFormat.format(c.f64(row), text), ci);
            }
            case FieldType::Boolean:
                // Booleans show as "True" or "False", so "like 't%'" matches true rows only when
                // ci is set.
                return pattern.matches(c.i32(row) ? "True" : "False", ci);
            case FieldType::Date:
            case FieldType::DateTime: {
                const int64_t key = type == FieldType::Date ? c.i32(row) : c.i64(row);
                if (!haveLast || key != lastKey) {
                    lastText = display(key).toStdString();
                    lastKey = key;
                    haveLast = true;
                }
                return pattern.matches(lastText, ci);
            }
            default:
                return pattern.matches(c.utf8(row), ci);
        }
    }

    // A date-time at midnight shows only its date; any other time adds the time in the long time
    // format after a space.
    QString display(int64_t key) const {
        const QLocale loc = QLocale::system();
        if (type == FieldType::Date) return loc.toString(QDate::fromJulianDay(key), dateFormat);
        const QDateTime dt = Column::fromUs(key);
        QString s = loc.toString(dt.date(), dateFormat);
        if (dt.time().msecsSinceStartOfDay() != 0) s += ' ' + loc.toString(dt.time(), timeFormat);
        return s;
    }
};

// Used when the value parses exactly as a 64-bit integer on an Integer field. Null fails every
// operator, "<>" included.
struct IntNode : Node {
    int f;
    Op op;
    int64_t value;
    IntNode(int f, Op op, int64_t v) : f(f), op(op), value(v) {}
    bool eval(const RowStore& rows, int row, bool) const override {
        const Column& c = rows.col(f);
        return !c.isNull(row) && compare(op, c.i64(row), value);
    }
};

// Covers Double fields and Integer fields compared with a non-integer value such as "2.5" or
// "1e3", where the stored integer is converted to double first.
struct RealNode : Node {
    int f;
    Op op;
    double value;
    bool integerField;
    RealNode(int f, Op op, double v, bool intField)
        : f(f), op(op), value(v), integerField(intField) {}
    bool eval(const RowStore& rows, int row, bool) const override {
        const Column& c = rows.col(f);
        if (c.isNull(row)) return false;
        return compare(op, integerField ? static_cast<double>(c.i64(row)) : c.f64(row), value);
    }
};

// The null check comes before negate, so a null row matches neither "= True" nor "<> True".
struct BoolNode : Node {
    int f;
    bool value;
    bool negate;
    BoolNode(int f, bool v, bool neg) : f(f), value(v), negate(neg) {}
    bool eval(const RowStore& rows, int row, bool) const override {
        const Column& c = rows.col(f);
        return !c.isNull(row) && ((c.i32(row) != 0) == value) != negate;
    }
};

// A day against a date field, or against the day of a date-time field.
struct DayNode : Node {
    int f;
    Op op;
    int32_t day;
    bool stamp;
    DayNode(int f, Op op, int32_t d, bool s) : f(f), op(op), day(d), stamp(s) {}
    bool eval(const RowStore& rows, int row, bool) const override {
        const Column& c = rows.col(f);
        if (c.isNull(row)) return false;
        return compare(op, stamp ? Column::julianDay(c.i64(row)) : c.i32(row), day);
    }
};

// Compares the stored microsecond value exactly against the parsed moment.
struct StampNode : Node {
    int f;
    Op op;
    int64_t us;
    StampNode(int f, Op op, int64_t v) : f(f), op(op), us(v) {}
    bool eval(const RowStore& rows, int row, bool) const override {
        const Column& c = rows.col(f);
        return !c.isNull(row) && compare(op, c.i64(row), us);
    }
};

// ---- parser ---------------------------------------------------------------------------------

constexpr int kMaxDepth = 256;  // each "not" and "(" is one level

// Accepts a single comma as the decimal mark when no "." is present: "1,5" reads as 1.5, while
// "1,234.5" fails. A leading "+" is skipped since from_chars rejects it, and the whole text must
// be consumed.
bool parseNumber(QString text, double& out) {
    text = text.trimmed();
    if (!text.contains('.') && text.count(',') == 1) text.replace(',', '.');
    const QByteArray b = text.toLatin1();
    const char* p = b.constData();
    const char* e = p + b.size();
    if (p < e && *p == '+') ++p;
    if (p == e) return false;
    auto r = std::from_chars(p, e, out);
    return r.ec == std::errc() && r.ptr == e;
}

// Grammar: or-list of and-lists of unary terms; unary is "not" unary, a parenthesised or-list, or
// "field op value". "and" therefore binds tighter than "or". Chains of "and"/"or" are loops; only
// "not" and "(" recurse and add depth.
class Parser {
  public:
    // fail_ is declared before toks_, so it exists when tokenize receives it in the initialiser
    // list.
    Parser(const QString& text, const FieldDefs& fields)
        : fail_(text), fields_(fields), toks_(tokenize(text, fail_)) {}

    NodePtr parse() {
        // Only the End token present means the text was empty or all whitespace.
        if (toks_.front().kind == Tok::End) fail_(QStringLiteral("the expression is empty"));
        NodePtr root = parseOr(0);
        if (cur().kind != Tok::End) {
            // A ")" left over after a complete expression gets its own message.
            if (cur().kind == Tok::RParen)
                fail_(QStringLiteral("the \")\" at position %1 has no matching \"(\"")
                          .arg(cur().pos));
            fail_(QStringLiteral("unexpected %1").arg(describe(cur())));
        }
        return root;
    }

    // Every field the expression reads, with the type the tree was built for.
    const std::vector<std::pair<int, FieldType>>& used() const { return used_; }

  private:
    const Token& cur() const { return toks_[at_]; }
    // Never moves past the End token: at the end every take() keeps returning End.
    const Token& take() { return toks_[at_ < toks_.size() - 1 ? at_++ : at_]; }

    NodePtr parseOr(int depth) {
        NodePtr first = parseAnd(depth);
        if (cur().kind != Tok::Or) return first;
        auto node = std::make_unique<OrNode>();
        node->kids.push_back(std::move(first));
        while (cur().kind == Tok::Or) {
            take();
            node->kids.push_back(parseAnd(depth));
        }
        return node;
    }

    NodePtr parseAnd(int depth) {
        NodePtr first = parseUnary(depth);
        if (cur().kind != Tok::And) return first;
        auto node = std::make_unique<AndNode>();
        node->kids.push_back(std::move(first));
        while (cur().kind == Tok::And) {
            take();
            node->kids.push_back(parseUnary(depth));
        }
        return node;
    }

    NodePtr parseUnary(int depth) {
        // Depth is bounded so a long run of "not" or "(" fails with a message instead of
        // exhausting the stack.
        if (depth > kMaxDepth) fail_(QStringLiteral("the expression is nested too deeply"));
        if (cur().kind == Tok::Not) {
            take();
            auto node = std::make_unique<NotNode>();
            node->kid = parseUnary(depth + 1);
            return node;
        }
        if (cur().kind == Tok::LParen) {
            const Token open = take();
            if (cur().kind == Tok::RParen)
                fail_(QStringLiteral("empty parentheses at position %1").arg(open.pos));
            NodePtr inner = parseOr(depth + 1);
            if (cur().kind != Tok::RParen)
                fail_(QStringLiteral("the \"(\" at position %1 is not closed (found %2)")
                          .arg(open.pos)
                          .arg(describe(cur())));
            take();
            return inner;
        }
        return parseCompare();
    }

    NodePtr parseCompare() {
        // A field name is matched without regard to case; the first matching definition wins.
        const Token name = take();
        if (name.kind != Tok::Ident)
            fail_(QStringLiteral("a field name was expected, found %1").arg(describe(name)));
        int f = -1;
        for (int i = 0; i < fields_.size(); ++i) {
            if (fields_[i].name.compare(name.text, Qt::CaseInsensitive) == 0) {
                f = i;
                break;
            }
        }
        if (f < 0) fail_(QStringLiteral("unknown field \"%1\"").arg(name.text));
        // Each field is recorded once, with the type the node will be built for, so CompiledFilter
        // can check it per row.
        if (std::find_if(used_.begin(), used_.end(), [f](const auto& u) { return u.first == f; }) ==
            used_.end())
            used_.emplace_back(f, fields_[f].type);
        const Token op = take();
        if (op.kind != Tok::Oper)
            fail_(
                QStringLiteral(
                    "a comparison (=, <>, <, >, <=, >=, like) was expected after \"%1\", found %2")
                    .arg(name.text, describe(op)));
        const Token value = take();
        switch (value.kind) {
            case Tok::String:
            case Tok::Number:
            case Tok::Null:
            case Tok::True:
            case Tok::False:
                break;
            default:
                fail_(QStringLiteral("a value was expected after \"%1 %2\", found %3")
                          .arg(name.text, op.text, describe(value)));
        }
        return build(f, fields_[f], op.op, value);
    }

    // Order of decisions: a null value fits any field; unquoted True/False need a Boolean field;
    // "like" is decided next; otherwise the field type picks the node. A Number token on a text
    // field is used as its written text.
    NodePtr build(int f, const FieldDef& def, Op op, const Token& v) {
        const QString& field = def.name;
        if (v.kind == Tok::Null) {
            if (op != Op::Eq && op != Op::Ne)
                fail_(QStringLiteral("Null can only be tested with = or <> (field %1)").arg(field));
            return std::make_unique<NullNode>(f, op == Op::Eq);
        }
        if (v.kind == Tok::True || v.kind == Tok::False) {
            if (def.type != FieldType::Boolean)
                fail_(QStringLiteral("%1 is not a Boolean field and cannot be compared with %2")
                          .arg(field, v.text));
            if (op != Op::Eq && op != Op::Ne)
                fail_(QStringLiteral("%1 can only be compared with = or <> (field %2)")
                          .arg(v.text, field));
            return std::make_unique<BoolNode>(f, v.kind == Tok::True, op == Op::Ne);
        }
        const std::string utf8 = v.text.toStdString();
        // "like" on text or untyped fields matches the stored text; on other types it matches the
        // formatted value.
        if (op == Op::Like) {
            if (isTextType(def.type) || def.type == FieldType::Unknown)
                return std::make_unique<TextPatternNode>(f, utf8, false);
            return std::make_unique<DisplayPatternNode>(f, def.type, utf8);
        }
        switch (def.type) {
            case FieldType::String:
            case FieldType::Memo:
            case FieldType::Unknown:
                if (op == Op::Eq || op == Op::Ne)
                    return std::make_unique<TextPatternNode>(f, utf8, op == Op::Ne);
                return std::make_unique<TextOrderNode>(f, op, utf8);
            case FieldType::Integer:
            case FieldType::Double: {
                double d;
                // The value is first checked as any number; on an Integer field "12" then gives an
                // IntNode, while "12.5", "1e2" or a value beyond 64 bits falls back to a RealNode.
                if (!parseNumber(v.text, d))
                    fail_(QStringLiteral("'%1' is not a number (field %2)").arg(v.text, field));
                if (def.type == FieldType::Integer) {
                    int64_t i;
                    const QByteArray b = v.text.trimmed().toLatin1();
                    const char* p = b.constData() + (b.startsWith('+') ? 1 : 0);
                    auto r = std::from_chars(p, b.constData() + b.size(), i);
                    if (r.ec == std::errc() && r.ptr == b.constData() + b.size())
                        return std::make_unique<IntNode>(f, op, i);
                }
                return std::make_unique<RealNode>(f, op, d, def.type == FieldType::Integer);
            }
            case FieldType::Boolean: {
                // Quoted or numeric forms are accepted here: true, t, 1, false, f or 0, in any
                // case.
                const QString s = v.text.trimmed().toLower();
                if (op != Op::Eq && op != Op::Ne)
                    fail_(QStringLiteral("%1 is a Boolean field: compare it with = or <>")
                              .arg(field));
                if (s == u"true" || s == u"t" || s == u"1")
                    return std::make_unique<BoolNode>(f, true, op == Op::Ne);
                if (s == u"false" || s == u"f" || s == u"0")
                    return std::make_unique<BoolNode>(f, false, op == Op::Ne);
                fail_(QStringLiteral("'%1' is not True or False (field %2)").arg(v.text, field));
            }
            case FieldType::Date:
            case FieldType::DateTime: {
                // Only quoted values are read as dates; a value that parses as a day gives a
                // whole-day comparison even on a DateTime field.
                const QDate day = v.kind == Tok::String ? locale::parseDate(v.text) : QDate();
                if (day.isValid()) {
                    const qint64 jd = day.toJulianDay();
                    // DayNode keeps the day as int32, so a Julian day outside that range is
                    // refused.
                    if (jd < std::numeric_limits<int32_t>::min() ||
                        jd > std::numeric_limits<int32_t>::max())
                        fail_(QStringLiteral("'%1' is out of range (field %2)").arg(v.text, field));
                    return std::make_unique<DayNode>(f, op, static_cast<int32_t>(jd),
                                                     def.type == FieldType::DateTime);
                }
                if (def.type == FieldType::DateTime && v.kind == Tok::String) {
                    // The database's own form first: it carries the microseconds a stored time
                    // has; the operator's format after it.
                    Column exact(FieldType::DateTime);
                    const QByteArray u = v.text.trimmed().toUtf8();
                    try {
                        exact.appendText(u.constData(), static_cast<int>(u.size()));
                    } catch (const Error&) {
                    }
                    // Taken only when the column's own reader produced exactly one non-null value;
                    // an Error it threw is swallowed and the locale form is tried next.
                    if (exact.size() == 1 && !exact.isNull(0))
                        return std::make_unique<StampNode>(f, op, exact.i64(0));
                    const QDateTime dt = locale::parseDateTime(v.text);
                    if (dt.isValid()) return std::make_unique<StampNode>(f, op, Column::toUs(dt));
                }
                fail_(QStringLiteral("'%1' is not a date (expected %2 or yyyy-MM-dd; field %3)")
                          .arg(v.text, locale::shortDateFormat(), field));
            }
        }
        // Reached for field types not handled above.
        fail_(QStringLiteral("field %1 cannot be compared").arg(field));
    }

    Failure fail_;
    const FieldDefs& fields_;
    std::vector<Token> toks_;
    size_t at_ = 0;
    std::vector<std::pair<int, FieldType>> used_;
};

// Owns the tree for the life of the shared pointer; matches may be called on any row of a store
// shaped like the field list given to compile.
class CompiledFilter : public FilterExpr {
  public:
    CompiledFilter(NodePtr root, std::vector<std::pair<int, FieldType>> used)
        : root_(std::move(root)), used_(std::move(used)) {}

    bool matches(const RowStore& rows, int row, bool caseInsensitive) const override {
        // The tree reads columns by index and type: refuse rows of another shape rather than
        // read past a column.
        for (const auto& [f, type] : used_) {
            // Each recorded field must exist, hold the recorded type and contain the row, or the
            // whole call throws.
            if (f >= rows.fieldCount() || rows.col(f).type() != type || row < 0 ||
                static_cast<size_t>(row) >= rows.col(f).size())
                throw Error(QStringLiteral("The filter does not fit the rows it is applied to"));
        }
        return root_->eval(rows, row, caseInsensitive);
    }

  private:
    NodePtr root_;
    std::vector<std::pair<int, FieldType>> used_;
};

}  // namespace

// Throws Error for a bad expression. The tree keeps field indexes and types, not the FieldDefs,
// which are only read during this call.
std::shared_ptr<const FilterExpr> FilterExpr::compile(const QString& text,
                                                      const FieldDefs& fields) {
    Parser p(text, fields);
    NodePtr root = p.parse();
    return std::make_shared<CompiledFilter>(std::move(root), p.used());
}

// Produces a literal the tokenizer reads back unchanged: it's becomes 'it''s'.
QString quoteFilterValue(const QString& s) {
    QString q = s;
    q.replace('\'', QStringLiteral("''"));
    return '\'' + q + '\'';
}

// Unlike Pattern, nothing is precomputed: both sides are checked and, when either is not ASCII,
// decoded on every call.
bool matchPattern(std::string_view text, std::string_view pattern, bool caseInsensitive) {
    if (isAscii(text) && isAscii(pattern)) return wildAscii(text, pattern, caseInsensitive);
    std::u32string t, p;
    decode(text, caseInsensitive, t);
    decode(pattern, caseInsensitive, p);
    return wildCodePoints(t, p);
}

}  // namespace db
