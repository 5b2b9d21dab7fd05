// A number in a "like" filter meets the text the grid shows for it, in the regional format.

#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/db/Locale.h"
#include "platform/ui/CellText.h"
#include "tests/filter_dialog/FilterCallers.h"

namespace {

// Sets the process-wide default QLocale for one scope and puts the earlier default back when the
// guard is destroyed, so one case's locale never leaks into the next case or the next test.
class LocaleGuard {
  public:
    // old_ is initialised before the body runs, so QLocale() still reads the previous default at
    // that point; swapping the order would save the new locale and restore nothing.
    explicit LocaleGuard(const QLocale& l) : old_(QLocale()) { QLocale::setDefault(l); }
    ~LocaleGuard() { QLocale::setDefault(old_); }

  private:
    QLocale old_;
};

}  // namespace

// Three forms of one double must agree in each locale: the data layer's text, the grid cell's
// text, and what a "like" filter on the field matches. The cases pin the form: 0.1 + 0.2 is stored
// as 0.30000000000000004 but shows as "0,3"; 1200 gets no decimals; 1e20 takes exponent form;
// 1234567,125 carries no group separator.
TEST(NumberText, GridAndFilterShareOneForm) {
    struct Case {
        QLocale::Language language;
        QLocale::Territory territory;
        double value;
        QString text;
    };
    const Case cases[] = {
        {QLocale::Romanian, QLocale::Romania, 1234.5, "1234,5"},
        {QLocale::Romanian, QLocale::Romania, -3.25, "-3,25"},
        {QLocale::Romanian, QLocale::Romania, 0.1 + 0.2, "0,3"},
        {QLocale::Romanian, QLocale::Romania, 1200, "1200"},
        {QLocale::Romanian, QLocale::Romania, 1e20, "1e+20"},
        {QLocale::German, QLocale::Germany, 1234567.125, "1234567,125"},
        {QLocale::English, QLocale::UnitedStates, 1234.5, "1234.5"},
        {QLocale::English, QLocale::UnitedStates, 99.99, "99.99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The guard lives inside the loop body, so each case runs under its own locale and the
        // default is restored before the next case starts.
        LocaleGuard guard(QLocale(c.language, c.territory));
        EXPECT_EQ(db::locale::formatNumber(c.value), c.text);
        EXPECT_EQ(ui::cellText(c.value, db::FieldType::Double), c.text);

        db::MemTable t;
        t.setFieldDefs({db::FieldDef::of("val_mon", db::FieldType::Double)});
        t.open();
        t.append();
        t.setValue("val_mon", c.value);
        t.post();
        // The filter is built from the exact text the grid shows, so the single posted record is
        // found only if the table turns the double into that same text when it evaluates "like".
        t.setFilter("val_mon like " + db::quoteFilterValue(c.text));
        t.setFiltered(true);
        EXPECT_EQ(t.recordCount(), 1);
    }
}

// Under the Romanian locale the filter dialog's text box on val_mon matches against the grid's
// comma form. "12" is a substring of two rows' values, so both appear. "1234.5" with a dot matches
// nothing because no shown text contains a dot.
TEST_F(FilterDialogTest, NumberColumnFiltersByTheTextTheGridShows) {
    LocaleGuard guard(QLocale(QLocale::Romanian, QLocale::Romania));
    click(caller->ButtonFilter);
    choose("val_mon");
    // Before any typing, this confirms that the grid's fifth column really shows the comma form
    // the cases below are written against.
    ASSERT_EQ(caller->shown(4).first(), "1234,5");
    struct Case {
        QString typed;
        QStringList shown;
    };
    const Case cases[] = {
        {"1234,5", {"5001"}}, {"12", {"5001", "5005"}}, {"-3,2", {"5006"}},
        {"1234.5", {}},       {"0,5", {"5004"}},        {"99,99", {"5002"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // The box is cleared first so each typed value replaces the last one instead of being
        // appended to it.
        mFilterDs->EditFilter->clear();
        type(mFilterDs->EditFilter, c.typed);
        EXPECT_EQ(numbers(), c.shown);
    }
    EXPECT_TRUE(script->errors().isEmpty()) << script->errors().join('\n').toStdString();
}

namespace {
// Reference output for the comparison below. 64 bytes is more than the longest %.15g result, such
// as "-1.79769313486232e+308" at 22 characters.
QString printfG15(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return QString::fromLatin1(buf);
}
}  // namespace

// The number form is the C library's %.15g with the regional separators; checked against it
// over values of every magnitude, short and long.
TEST(NumberText, MatchesPrintfOverManyValues) {
    // The C locale gives '.' as the decimal point, the same as snprintf under the C runtime's
    // default locale, so the two outputs can be compared character for character.
    LocaleGuard guard(QLocale::c());
    // A fixed seed makes every run draw the same 200000 values. next is a 64-bit linear
    // congruential step that returns the top 53 bits of the state.
    uint64_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed >> 11;
    };
    int checked = 0;
    for (int i = 0; i < 200000; ++i) {
        double v;
        switch (i % 4) {
            case 0:  // money: cents
                // next() % 100000000 - 50000000 gives whole cents from -50000000 to 49999999, and
                // dividing by 100 gives amounts from -500000.00 to 499999.99.
                v = static_cast<double>(static_cast<int64_t>(next() % 100000000) - 50000000) / 100;
                break;
            case 1:  // any bit pattern that is a finite number
                do {
                    // The first draw fills bits 11 to 63 and the second adds 11 more bits at the
                    // bottom, so all 64 bits vary. Patterns that decode to NaN or infinity are
                    // drawn again.
                    const uint64_t bits = next() << 11 | next() >> 42;
                    std::memcpy(&v, &bits, sizeof v);
                } while (!std::isfinite(v));
                break;
            case 2:  // a few digits at every scale
                // Up to five significant digits scaled by 10^k with k from -22 to 21. This crosses
                // both points where %g switches to exponent form.
                v = static_cast<double>(next() % 100000) * std::pow(10.0, int(next() % 44) - 22);
                break;
            default:  // arithmetic results with long expansions
                // Dividing by 7 gives repeating decimals, and adding 0.1 * d brings in binary
                // rounding error, so the 15-digit rounding decides the result.
                v = static_cast<double>(next() % 1000) / 7.0 + 0.1 * (next() % 10);
                break;
        }
        const QString expected = printfG15(v);
        // The first mismatch stops the test, and the %.17g message shows the exact double that
        // failed.
        ASSERT_EQ(db::locale::formatNumber(v), expected)
            << QString::asprintf("%.17g", v).toStdString();
        ++checked;
    }
    EXPECT_EQ(checked, 200000);
    // These are boundary values. 0 and -0 test the sign of zero. 1e15 has exponent 15, equal to
    // the precision, so it prints as "1e+15", while 999999999999999 still prints in full. 1e-4
    // prints as "0.0001", but 9.99999999999999e-5 has exponent -5 and goes to exponent form. The
    // smallest subnormal and the largest double test the range ends, and 0.30000000000000004 must
    // round to "0.3".
    for (double v : {0.0, -0.0, 1e15, 999999999999999.0, 1e-4, 9.99999999999999e-5, 1e-5, 5e-324,
                     1.7976931348623157e308, 100.0, 0.30000000000000004}) {
        EXPECT_EQ(db::locale::formatNumber(v), printfG15(v));
    }
}
