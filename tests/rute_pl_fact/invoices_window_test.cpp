// The invoices window: the default period, "Cauta" loading the invoices and the totals per
// department, and "Filter" handing the invoice list to the filter dialog.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <memory>

#include "app/u_wMenuKalvo.h"
#include "connection/u_dmCon.h"
#include "filter/u_mFilterDs.h"
#include "orders/u_wKalvoFact.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/GridLink.h"
#include "tests/rute_pl_fact/WindowsFixture.h"

namespace {

// As the tests read them, Grid1 holds one row per invoice and Grid2 the totals per department.
QTableView* invoices() { return wKalvoFact->Grid1; }
QTableView* totals() { return wKalvoFact->Grid2; }

// The first day of the month before the current one (the sample's invoice month).
QDate previousMonth() {
    const QDate today = QDate::currentDate();
    // Moving to day 1 before subtracting a month keeps the result on the first of a month: today
    // 2024-03-31 gives 2024-03-01, then 2024-02-01.
    return QDate(today.year(), today.month(), 1).addMonths(-1);
}

void setPeriod(const QDate& start, const QDate& end) {
    // Sets the date editors directly, without keystrokes.
    wKalvoFact->dataIncep->setDate(start);
    wKalvoFact->dataSf->setDate(end);
}

QStringList totalsShown() {
    QStringList out;
    for (int r = 0; r < totals()->model()->rowCount(); ++r)
        out << WindowsTest::cellText(totals(), r, 0) + "=" + WindowsTest::cellText(totals(), r, 1);
    return out;
}

}  // namespace

class InvoicesWindowTest : public WindowsTest {
  protected:
    void SetUp() override {
        WindowsTest::SetUp();
        if (HasFatalFailure()) return;
        signedIn();
        // Button5 on the menu shows the invoices window, so every test here starts with it open.
        click(wMenuKalvo->Button5);
    }
};

struct PeriodCase {
    // today is the date the window is made to see, start and end the default period it must show
    // for it.
    QDate today, start, end;
};

TEST_F(InvoicesWindowTest, DefaultPeriodIsThePreviousCalendarMonth) {
    // The cases cross a year, take February in a leap year (29 days) and in a common one (28), and
    // start from the first and the last day of a month; 2024-03-31 gives 2024-02-01 to 2024-02-29.
    const QList<PeriodCase> cases{
        {{2024, 1, 15}, {2023, 12, 1}, {2023, 12, 31}},
        {{2024, 3, 31}, {2024, 2, 1}, {2024, 2, 29}},
        {{2024, 3, 1}, {2024, 2, 1}, {2024, 2, 29}},
        {{2023, 3, 20}, {2023, 2, 1}, {2023, 2, 28}},
        {{2023, 12, 31}, {2023, 11, 1}, {2023, 11, 30}},
        {{2024, 5, 31}, {2024, 4, 1}, {2024, 4, 30}},
    };
    // The hook is saved and put back after the loop; only EXPECTs run in between, so the restore
    // is always reached.
    const auto realToday = TwKalvoFact::today;
    for (const PeriodCase& c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
        // The lambda refers to the current case, and the real hook is restored before anything
        // else reads it.
        TwKalvoFact::today = [&c] { return c.today; };
        // A separate window, not the registry's one, so every case gets its default period
        // computed from its own today.
        auto window = std::make_unique<TwKalvoFact>();
        EXPECT_EQ(window->dataIncep->date(), c.start);
        EXPECT_EQ(window->dataSf->date(), c.end);
        // The text also checks the editor's display format, the dd.MM.yyyy the fixture sets.
        EXPECT_EQ(window->dataSf->text(), c.end.toString("dd.MM.yyyy"));
    }
    TwKalvoFact::today = realToday;
}

TEST_F(InvoicesWindowTest, PeriodIsNotRecomputedWhenShownAgain) {
    // A period months away from the default, so a recomputed default cannot equal it by chance.
    const QDate start = previousMonth().addMonths(-3);
    setPeriod(start, start.addDays(3));
    wKalvoFact->close();
    // Closing and pressing the menu button again brings back the same window.
    click(wMenuKalvo->Button5);
    EXPECT_EQ(wKalvoFact->dataIncep->date(), start);
    EXPECT_EQ(wKalvoFact->dataSf->date(), start.addDays(3));
}

TEST_F(InvoicesWindowTest, CautaListsTheMonthsInvoicesAndTotalsPerDepartment) {
    // Checks that the default period is the sample's invoice month before searching it.
    ASSERT_EQ(wKalvoFact->dataIncep->date(), previousMonth());
    click(wKalvoFact->Button1);
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join('\n').toStdString();
    EXPECT_EQ(column(invoices(), 2), QStringList({"490001", "490002", "490003", "490004"}));
    // The invoice whose base note is missing has no department.
    EXPECT_EQ(column(invoices(), 3), QStringList({"101", "101", "102", ""}));
    // Decimal comma from the Romanian locale. Rounded one by one, 100,005 becomes 100,01 and
    // 200,125 becomes 200,13, which gives the 300,14 for department 101 below.
    EXPECT_EQ(column(invoices(), 4), QStringList({"100,005", "200,125", "50,5", "10"}));
    // The fourth invoice is dated day 21 of that month (the first plus 20 days).
    EXPECT_EQ(cellText(invoices(), 3, 0), previousMonth().addDays(20).toString("dd.MM.yyyy"));
    EXPECT_EQ(cellText(invoices(), 3, 8), "899999");
    // Each value rounded to two decimals before adding; no department last.
    EXPECT_EQ(totalsShown(), QStringList({"101=300,14", "102=50,5", "=10"}));
}

TEST_F(InvoicesWindowTest, PeriodTypedAsTheOperatorTypesItAndAHalfTypedDateRefused) {
    // The whole period typed as digits, the way dates are typed at the keyboard.
    const QDate start = previousMonth().addDays(9), end = previousMonth().addDays(15);
    // Each field is clicked, its text selected with Ctrl+A and replaced by eight digits without
    // separators, such as 10052024.
    for (auto [field, date] :
         {std::pair{wKalvoFact->dataIncep, start}, {wKalvoFact->dataSf, end}}) {
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        type(field, date.toString("ddMMyyyy"));
    }
    click(wKalvoFact->Button1);
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join('\n').toStdString();
    // Days 9 to 15 after the first hold only invoices 490002 and 490003.
    EXPECT_EQ(column(invoices(), 2), QStringList({"490002", "490003"}));

    // A date left half-typed is not swapped for the last good one: "Cauta" says which field.
    QTest::mouseClick(wKalvoFact->dataSf, Qt::LeftButton);
    QTest::keyClick(wKalvoFact->dataSf, Qt::Key_A, Qt::ControlModifier);
    // A three-digit year, so the field holds no complete date.
    type(wKalvoFact->dataSf, "01.06.202");
    click(wKalvoFact->Button1);
    ASSERT_EQ(script.errors().size(), 1);
    EXPECT_TRUE(script.errors().first().contains("Data sfarsit"))
        << script.errors().first().toStdString();
    // The rows of the last good search stay shown.
    EXPECT_EQ(column(invoices(), 2), QStringList({"490002", "490003"}));
}

struct LoadCase {
    int startDay, endDay;  // days after the first of the previous month
    QStringList shown;
    QStringList totals;
};

TEST_F(InvoicesWindowTest, PeriodIncludesBothEndsAndAnEndBeforeTheStartGivesEmptyLists) {
    // Both ends count: a one-day period on day 2 finds 490001 (100,005 shown as 100,01). An end
    // before the start, and days 0 to 1, give no rows in either list.
    const QList<LoadCase> cases{
        {2, 2, {"490001"}, {"101=100,01"}},
        {9, 15, {"490002", "490003"}, {"101=200,13", "102=50,5"}},
        {20, 20, {"490004"}, {"=10"}},  // the cancelled one of that day stays out
        {20, 2, {}, {}},
        {0, 1, {}, {}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.startDay) + ".." + std::to_string(c.endDay));
        // The cases run one after another on the same window, so each search must replace the rows
        // of the case before.
        setPeriod(previousMonth().addDays(c.startDay), previousMonth().addDays(c.endDay));
        click(wKalvoFact->Button1);
        EXPECT_EQ(column(invoices(), 2), c.shown);
        EXPECT_EQ(totalsShown(), c.totals);
    }
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join('\n').toStdString();
}

TEST_F(InvoicesWindowTest, FilterBeforeTheFirstSearchAsksForCauta) {
    // Before any search the invoice dataset is not open; Filter answers with a message and the
    // dialog stays hidden.
    click(wKalvoFact->ButtonFilter);
    EXPECT_EQ(script.errors(), QStringList({"Apasati butonul \"Cauta\""}));
    EXPECT_FALSE(mFilterDs->isVisible());
}

TEST_F(InvoicesWindowTest, FilterHandsTheInvoiceListToTheDialogNonModally) {
    click(wKalvoFact->Button1);
    click(wKalvoFact->ButtonFilter);
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join('\n').toStdString();
    // No modal window was shown: the filter dialog is non-modal.
    EXPECT_TRUE(script.windows().isEmpty());
    EXPECT_TRUE(mFilterDs->isVisible());
    EXPECT_EQ(mFilterDs->windowTitle(), "Filtru - Facturi Kalvo");
    // The dialog gets the button, the grid link with its dataset, and the label that shows the
    // filter expression.
    EXPECT_EQ(mFilterDs->b, wKalvoFact->ButtonFilter);
    EXPECT_EQ(mFilterDs->lk, wKalvoFact->LinkGridToDataSourceBindSourceDB1);
    EXPECT_EQ(mFilterDs->lk->dataset(), &wKalvoFact->dsKalvoFact);
    EXPECT_EQ(mFilterDs->LabelFilter, wKalvoFact->LabelFilterF);
    // The names up the button's parents make the dialog's caller key.
    QString key;
    // Joins the object names from the button up to the top window; an object with no name adds
    // nothing.
    for (QObject* o = mFilterDs->b; o; o = o->parent()) key += o->objectName();
    EXPECT_EQ(key, "ButtonFilterLayout1wKalvoFact");
    EXPECT_EQ(wKalvoFact->LabelFilterF->parent(), wKalvoFact->ButtonFilter);
    EXPECT_EQ(wKalvoFact->LabelFilterF->text(), "No filtering...");
    // Both windows stay usable.
    click(wKalvoFact->Button1);
    EXPECT_TRUE(mFilterDs->isVisible());
}

TEST_F(InvoicesWindowTest, AReloadKeepsTheDialogsFilterAndItsLabel) {
    click(wKalvoFact->Button1);
    click(wKalvoFact->ButtonFilter);
    // The dialog must be active before keys are typed into it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(mFilterDs));
    QComboBox* columns = mFilterDs->ComboBoxFilter;
    const int i = columns->findText("cod_partener_departament");
    ASSERT_GE(i, 0);
    columns->setCurrentIndex(i);
    // setCurrentIndex does not emit activated, which Qt sends only for the user's choice, so the
    // signal is emitted by hand.
    emit columns->activated(i);
    type(mFilterDs->EditFilter, "101");
    const QString filter = "cod_partener_departament like '101%'";
    EXPECT_EQ(wKalvoFact->LabelFilterF->text(), filter);
    EXPECT_EQ(column(invoices(), 2), QStringList({"490001", "490002"}));

    // Days 5 to 30 leave out 490001 (day 2), so under the 101 filter only 490002 remains.
    setPeriod(previousMonth().addDays(5), previousMonth().addDays(30));
    click(wKalvoFact->Button1);
    EXPECT_EQ(column(invoices(), 2), QStringList({"490002"}));
    EXPECT_EQ(wKalvoFact->LabelFilterF->text(), filter);
    // The totals are not filtered.
    EXPECT_EQ(totalsShown(), QStringList({"101=200,13", "102=50,5", "=10"}));
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join('\n').toStdString();
}

TEST_F(InvoicesWindowTest, DatabaseDownAtCautaShowsTheMessageAndTheWindowStaysUsable) {
    click(wKalvoFact->Button1);
    ASSERT_EQ(invoices()->model()->rowCount(), 4);
    ASSERT_FALSE(totalsShown().isEmpty());
    // The real port is kept to put back later in the test.
    const int port = dmCon->conVyr.port;
    dmCon->conVyr.port = 1;  // nothing listens there
    // Another period, which cannot be read: neither list goes on showing the last one's rows
    // as its answer, and the box names the server once.
    setPeriod(previousMonth().addMonths(-1), previousMonth().addDays(-1));
    // The failed search must empty both lists rather than keep the previous period's rows.
    click(wKalvoFact->Button1);
    ASSERT_EQ(script.errors().size(), 1);
    EXPECT_TRUE(script.errors().first().startsWith("Baza de date ("))
        << script.errors().first().toStdString();
    EXPECT_EQ(script.errors().first().count("Baza de date"), 1);
    EXPECT_EQ(invoices()->model()->rowCount(), 0);
    EXPECT_EQ(totalsShown(), QStringList());
    // With the port back, a search works again and adds no message: the count stays at 1.
    dmCon->conVyr.port = port;
    setPeriod(previousMonth().addDays(2), previousMonth().addDays(2));
    click(wKalvoFact->Button1);
    EXPECT_EQ(script.errors().size(), 1);
    EXPECT_EQ(column(invoices(), 2), QStringList({"490001"}));
}
