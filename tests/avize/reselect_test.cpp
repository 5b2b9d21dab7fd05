// Order numbers repeat on other dates. Every command that reads the list again selects the
// order it acted on by its whole key, not the first of that number, so the next command acts on
// the same order.

#include <QPushButton>
#include <QTableView>
#include <functional>

#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "orders/u_wEstiSigur.h"
#include "tests/avize/AvizeFixture.h"

namespace {

QString day(int daysBack) {
    return QDate::currentDate().addDays(-daysBack).toString(QStringLiteral("dd.MM.yyyy"));
}

// The live note of the order 720004 dated daysBack days ago: "out of stock|listed" as t/f.
QString noteState(int daysBack) {
    return testenv::scalar(
        testenv::companyDb(),
        QStringLiteral("select concat_ws('|', data_stoc is not null, data_listare is not null) "
                       "from doc where tip_doc = 'AVZ_C' and data_anulare is null and "
                       "tip_doc_baza = 'Cmd_C' and nr_doc_baza = '720004' and data_doc_baza = "
                       "current_date - $1::int"),
        {QString::number(daysBack)});
}

}  // namespace

using ReselectTest = AvizeTest;

TEST_F(ReselectTest, EachCommandStaysOnTheOrderItActedOn) {
    loadBatchSample();
    // The older 720004 (23 days back) is listed below the newer one (22 days back); it is no
    // longer cancelled, so it can have its note.
    testenv::exec(testenv::companyDb(),
                  "update doc set data_anulare = null where tip_doc = 'Cmd_C' and nr_doc = "
                  "'720004' and data_doc = current_date - 23");
    click(wCmdCKalvo->ButtonCauta101);
    ASSERT_TRUE(selectOrder("720004", QDate::currentDate().addDays(-23)));
    ASSERT_GT(selectedRow(wCmdCKalvo->StringGrid1), gridOrderNumbers().indexOf("720004"));
    probe.onModal("wEstiSigur", [](QWidget*) {
        OrdersTest::click(wEstiSigur->ButtonOK);
        return ui::ModalResult::None;
    });
    struct Step {
        const char* name;
        QPushButton* button;
        std::function<void()> before;
        QString state;  // of the older order's note after the step; empty: no note
    };
    const auto list = [] {
        testenv::exec(testenv::companyDb(),
                      "update doc set data_listare = now() where tip_doc = 'AVZ_C' and "
                      "nr_doc_baza = '720004' and data_doc_baza = current_date - 23");
    };
    const std::vector<Step> steps{
        {"Genereaza Aviz", wCmdCKalvo->ButtonGenAviz, [] {}, "f|f"},
        {"ScadeStoc", wCmdCKalvo->ButtonScadeStoc, [] {}, "t|f"},
        {"Anuleaza scadere stoc", wCmdCKalvo->ButtonScadeStocAnul, list, "f|t"},
        {"Delisteaza Aviz", wCmdCKalvo->ButtonDelisteazaAviz, [] {}, "f|f"},
        {"Delete Aviz", wCmdCKalvo->ButtonDeleteAvzC, [] {}, ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        probe.clearShown();
        s.before();
        const long long reads = listReads();

        click(s.button);

        EXPECT_TRUE(probe.errors().isEmpty()) << probe.errors().join("|").toStdString();
        EXPECT_EQ(listReads(), reads + 1);
        EXPECT_EQ(currentOrder(), "720004");
        EXPECT_EQ(currentCell("dataCmd"), day(23));
        EXPECT_EQ(noteState(23), s.state.isEmpty() ? QString() : s.state);
        EXPECT_TRUE(noteOf("720004", 22).isEmpty());  // the newer one never got a note
    }
}
