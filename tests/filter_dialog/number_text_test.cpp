// A number in a "like" filter meets the text the grid shows for it, in the regional format.

#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include "platform/db/Locale.h"
#include "platform/ui/CellText.h"
#include "tests/filter_dialog/FilterCallers.h"

namespace {

class LocaleGuard {
  public:
    explicit LocaleGuard(const QLocale& l) : old_(QLocale()) { QLocale::setDefault(l); }
    ~LocaleGuard() { QLocale::setDefault(old_); }

  private:
    QLocale old_;
};

}  // namespace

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
        LocaleGuard guard(QLocale(c.language, c.territory));
        EXPECT_EQ(db::locale::formatNumber(c.value), c.text);
        EXPECT_EQ(ui::cellText(c.value, db::FieldType::Double), c.text);

        db::MemTable t;
        t.setFieldDefs({db::FieldDef::of("val_mon", db::FieldType::Double)});
        t.open();
        t.append();
        t.setValue("val_mon", c.value);
        t.post();
        t.setFilter("val_mon like " + db::quoteFilterValue(c.text));
        t.setFiltered(true);
        EXPECT_EQ(t.recordCount(), 1);
    }
}

TEST_F(FilterDialogTest, NumberColumnFiltersByTheTextTheGridShows) {
    LocaleGuard guard(QLocale(QLocale::Romanian, QLocale::Romania));
    click(caller->ButtonFilter);
    choose("val_mon");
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
        mFilterDs->EditFilter->clear();
        type(mFilterDs->EditFilter, c.typed);
        EXPECT_EQ(numbers(), c.shown);
    }
    EXPECT_TRUE(script->errors().isEmpty()) << script->errors().join('\n').toStdString();
}
