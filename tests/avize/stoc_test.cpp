// "ScadeStoc", "Anuleaza scadere stoc", "Delisteaza Aviz", "Delisteaza Factura" and "Delete
// Aviz" on the current order row, checked in the database and in the grid.

#include <QPushButton>
#include <QTableView>

#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "orders/u_wDocPozAvzC.h"
#include "orders/u_wEstiSigur.h"
#include "tests/avize/AvizeFixture.h"

namespace {

// Selects expr from the doc row with that type and number. expr is spliced into the text, while
// tip and nr are bound as $1 and $2. A missing row reads as null, which the tests use through
// isNull.
QString docField(const QString& nr, const QString& tip, const QString& expr) {
    return testenv::scalar(
        testenv::companyDb(),
        QStringLiteral("select %1 from doc where tip_doc = $1 and nr_doc = $2").arg(expr),
        {tip, nr});
}

// Everything the five commands could change, in one text.
QString documentsState() {
    // Hashes every doc row's date, type, number and the two marks, in key order, then appends a
    // hash of the whole stoc_curent table. Any change to a document's marks or to a stock quantity
    // changes the text.
    return testenv::scalar(
        testenv::companyDb(),
        "select md5(string_agg(concat_ws(',', data_doc, tip_doc, nr_doc, data_stoc, "
        "data_listare), ';' order by data_doc, tip_doc, nr_doc)) || (select md5(string_agg("
        "concat_ws(',', articol, magazie, cant), ';' order by articol, magazie)) from "
        "stoc_curent) from doc");
}

// Finds a button on the orders window by its object name, so cases can name buttons as strings.
QPushButton* button(const char* name) {
    return wCmdCKalvo->findChild<QPushButton*>(QString::fromLatin1(name));
}

// Answers the confirmation window with OK or Cancel.
ui::ModalResult pressInSigur(QWidget*, bool ok) {
    OrdersTest::click(ok ? wEstiSigur->ButtonOK : wEstiSigur->ButtonCancel);
    return ui::ModalResult::None;
}

}  // namespace

using StocTest = AvizeTest;

// Each refused command shows exactly its error, leaves documents and stock as they were, and does
// not read the list again.
TEST_F(StocTest, StockChecksInTheirOrder) {
    struct Case {
        const char* button;
        const char* department;
        const char* order;
        const char* error;
    };
    const std::vector<Case> cases{
        // No note: the stock test passes for "ScadeStoc", fails first for its undo.
        {"ButtonScadeStoc", "101", "700001", "Avizul inexistent!"},
        {"ButtonScadeStocAnul", "101", "700001", "Avizul nu este scazut din stoc!"},
        {"ButtonScadeStoc", "101", "700009", "Avizul este deja scazut din stoc!"},
        {"ButtonScadeStocAnul", "101", "700003", "Avizul nu este scazut din stoc!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + c.order);
        probe.clearShown();
        // The department text chooses which search fills the list.
        click(QString(c.department) == "101" ? wCmdCKalvo->ButtonCauta101
                                             : wCmdCKalvo->ButtonCauta102);
        ASSERT_TRUE(selectOrder(c.order));
        const QString before = documentsState();
        const long long reads = listReads();
        click(button(c.button));
        EXPECT_EQ(probe.errors(), QStringList{c.error});
        EXPECT_EQ(documentsState(), before);
        EXPECT_EQ(listReads(), reads);
    }
}

TEST_F(StocTest, OutOfStockAndBack) {
    click(wCmdCKalvo->ButtonCauta102);
    ASSERT_TRUE(selectOrder("700006"));  // note 900006, in stock, enough in M1
    const QString stockBefore = docField("900006", "AVZ_C", "data_stoc");
    ASSERT_TRUE(stockBefore.isNull());
    click(wCmdCKalvo->ButtonScadeStoc);
    EXPECT_TRUE(probe.errors().isEmpty()) << probe.errors().join("|").toStdString();
    EXPECT_FALSE(docField("900006", "AVZ_C", "data_stoc").isNull());
    EXPECT_EQ(currentOrder(), "700006");
    // Only the first 10 characters are compared because the cell can hold a time after the date.
    EXPECT_EQ(currentCell("dataStoc").left(10),
              QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));

    click(wCmdCKalvo->ButtonScadeStocAnul);
    EXPECT_TRUE(probe.errors().isEmpty()) << probe.errors().join("|").toStdString();
    EXPECT_TRUE(docField("900006", "AVZ_C", "data_stoc").isNull());
    EXPECT_EQ(currentOrder(), "700006");
    EXPECT_TRUE(currentCell("dataStoc").isEmpty());
}

// obs is changed after the search, so "vazut" in the grid shows the list was read again.
// listReadsAtBox records the read count whenever an error box appears, proving the one read
// happened before the error.
TEST_F(StocTest, RefusedStockMoveRereadsTheListBeforeTheError) {
    click(wCmdCKalvo->ButtonCauta101);
    ASSERT_TRUE(selectOrder("700033"));  // note 900033 needs more coffee than M1 holds
    testenv::exec(testenv::companyDb(),
                  "update doc set obs = 'vazut' where tip_doc = 'Cmd_C' and nr_doc = '700033'");
    const QString before = documentsState();
    const long long reads = listReads();
    click(wCmdCKalvo->ButtonScadeStoc);
    ASSERT_EQ(probe.errors().size(), 1);
    EXPECT_TRUE(probe.errors().first().startsWith("Stoc insuficient pentru articolul"))
        << probe.errors().first().toStdString();
    EXPECT_EQ(probe.listReadsAtBox, std::vector<long long>{reads + 1});
    EXPECT_EQ(documentsState(), before);
    EXPECT_EQ(currentOrder(), "700033");
    EXPECT_EQ(currentCell("obsCmd"), "vazut");
}

TEST_F(StocTest, UncheckedCommandsOnARowWithoutTheDocument) {
    struct Case {
        const char* button;
        bool confirm;
    };
    const std::vector<Case> cases{
        {"ButtonDelisteazaAviz", false},
        {"ButtonDelisteazaFactura", false},
        {"ButtonDeleteAvzC", true},
    };
    click(wCmdCKalvo->ButtonCauta101);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // The order is selected again on every pass because each command reads the list again.
        ASSERT_TRUE(selectOrder("700001"));  // neither note nor invoice
        if (c.confirm)
            probe.onModal("wEstiSigur", [](QWidget* w) { return pressInSigur(w, true); });
        const QString before = documentsState();
        const long long reads = listReads();
        click(button(c.button));
        // The statement names no document (a null date, not an unreadable one): no error,
        // nothing changed, the list read again.
        EXPECT_TRUE(probe.errors().isEmpty()) << probe.errors().join("|").toStdString();
        EXPECT_EQ(documentsState(), before);
        EXPECT_EQ(listReads(), reads + 1);
        EXPECT_EQ(currentOrder(), "700001");
    }
}

TEST_F(StocTest, DelistingClearsTheMarkOfTheNoteOrTheInvoice) {
    struct Case {
        const char* button;
        const char* order;
        const char* tip;
        const char* nr;
        const char* column;
    };
    const std::vector<Case> cases{
        {"ButtonDelisteazaAviz", "700012", "AVZ_C", "900012", "dataListAviz"},
        {"ButtonDelisteazaFactura", "700012", "FactCI", "500012", "data_listare_factc"},
    };
    click(wCmdCKalvo->ButtonCauta102);
    // With the lines window's query open, delisting must also run that query again, which the
    // executions count checks.
    click(wCmdCKalvo->Button3);  // the note's lines window opens its queries
    ASSERT_TRUE(dmKalvo->dsDocPozAvzCKalvo.isOpen());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        probe.clearShown();
        ASSERT_TRUE(selectOrder(c.order));
        ASSERT_FALSE(docField(c.nr, c.tip, "data_listare").isNull());
        ASSERT_FALSE(currentCell(c.column).isEmpty());
        const long long lineReads = dmKalvo->dsDocPozAvzCKalvo.executions();
        click(button(c.button));
        EXPECT_TRUE(probe.errors().isEmpty()) << probe.errors().join("|").toStdString();
        // The document stays, only its mark is gone (a deleted row would read as null too).
        EXPECT_EQ(docField(c.nr, c.tip, "count(*)"), "1");
        EXPECT_TRUE(docField(c.nr, c.tip, "data_listare").isNull());
        EXPECT_EQ(currentOrder(), c.order);
        EXPECT_TRUE(currentCell(c.column).isEmpty());
        EXPECT_GT(dmKalvo->dsDocPozAvzCKalvo.executions(), lineReads);
    }
}

// The cancelled press runs first on the same note, so the confirmed press still finds it; a cancel
// leaves the note in place and does not read the list again.
TEST_F(StocTest, DeleteAvizOnlyAfterOk) {
    struct Case {
        const char* name;
        bool ok;
    };
    click(wCmdCKalvo->ButtonCauta102);
    for (const Case& c : {Case{"cancelled", false}, Case{"confirmed", true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(selectOrder("700006"));  // note 900006, free to delete
        probe.onModal("wEstiSigur", [ok = c.ok](QWidget* w) { return pressInSigur(w, ok); });
        const long long reads = listReads();
        click(wCmdCKalvo->ButtonDeleteAvzC);
        EXPECT_TRUE(probe.errors().isEmpty()) << probe.errors().join("|").toStdString();
        EXPECT_EQ(docField("900006", "AVZ_C", "count(*)"), c.ok ? "0" : "1");
        EXPECT_EQ(listReads(), reads + (c.ok ? 1 : 0));
        EXPECT_EQ(currentCell("nrAviz"), c.ok ? "" : "900006");
    }
}

// The deletion is refused by the database because the note is out of stock; the error is shown
// without reading the list again, and the note stays.
TEST_F(StocTest, RefusedDeletionShowsTheErrorWithoutRereading) {
    click(wCmdCKalvo->ButtonCauta101);
    ASSERT_TRUE(selectOrder("700009"));  // note 900009 is out of stock
    probe.onModal("wEstiSigur", [](QWidget* w) { return pressInSigur(w, true); });
    const long long reads = listReads();
    click(wCmdCKalvo->ButtonDeleteAvzC);
    ASSERT_EQ(probe.errors().size(), 1);
    EXPECT_TRUE(probe.errors().first().contains("este scazut din stoc"));
    EXPECT_EQ(listReads(), reads);
    EXPECT_EQ(docField("900009", "AVZ_C", "count(*)"), "1");
}
