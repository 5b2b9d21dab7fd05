// The customer-order window as the operator meets it: layout and defaults, the department
// searches, the command strip, "Home Path", refresh-and-reselect and the confirmation dialog.

#include <QApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "connection/u_dmCon.h"
#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "orders/u_wDocPozCmdC.h"
#include "orders/u_wEstiSigur.h"
#include "platform/sys/HomePath.h"
#include "platform/ui/GridLink.h"
#include "tests/orders/OrdersFixture.h"

namespace {

// True only when all three number fields are enabled. It is not the negation of
// numberFieldsDisabled below: a window that enables only some fields fails both checks, so either
// check catches a half-enabled set.
bool numberFieldsEnabled() {
    return wCmdCKalvo->EditFiltruCmd->isEnabled() && wCmdCKalvo->EditFiltruAviz->isEnabled() &&
           wCmdCKalvo->EditFiltruFact->isEnabled();
}
bool numberFieldsDisabled() {
    return !wCmdCKalvo->EditFiltruCmd->isEnabled() && !wCmdCKalvo->EditFiltruAviz->isEnabled() &&
           !wCmdCKalvo->EditFiltruFact->isEnabled();
}

// Captions of the command strip's buttons and group boxes, top to bottom.
QStringList commandStrip() {
    // Walks only the direct items of the strip's layout, in layout order. Spacers and nested
    // layouts have no widget, and qobject_cast of a null pointer yields null, so they add nothing.
    // A group box adds its title in brackets followed by the captions of every button inside it.
    QStringList out;
    QLayout* strip = wCmdCKalvo->LayoutMenu->layout();
    for (int i = 0; i < strip->count(); ++i) {
        QWidget* w = strip->itemAt(i)->widget();
        if (auto* box = qobject_cast<QGroupBox*>(w)) {
            out << "[" + box->title() + "]";
            for (auto* b : box->findChildren<QPushButton*>()) out << b->text();
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            out << b->text();
        }
    }
    return out;
}

}  // namespace

using OrderWindowTest = OrdersTest;

namespace {

// What the grid does when the operator types into a cell and leaves it: the cell's editor
// hands its text to the model.
void typeIntoCell(QTableView* grid, int row, int column, const QString& text) {
    // Drives the delegate by hand instead of sending key events, so the text reaches setModelData
    // whatever the grid's edit triggers, focus or current index are.
    const QModelIndex index = grid->model()->index(row, column);
    QStyleOptionViewItem option;
    option.initFrom(grid->viewport());
    QAbstractItemDelegate* delegate = grid->itemDelegateForIndex(index);
    // The unique_ptr deletes the editor when the helper returns, including when one of the ASSERTs
    // below returns early. A failing ASSERT here leaves only this helper; the calling test goes on
    // to its own checks.
    std::unique_ptr<QWidget> editor(delegate->createEditor(grid->viewport(), option, index));
    ASSERT_NE(editor, nullptr);
    // Loads the stored value first, as the grid does when an edit opens; setText then replaces it
    // whole.
    delegate->setEditorData(editor.get(), index);
    auto* line = qobject_cast<QLineEdit*>(editor.get());
    ASSERT_NE(line, nullptr);
    line->setText(text);
    // The hand-over to the model; whether the value is posted or refused is checked by the caller.
    delegate->setModelData(editor.get(), grid->model(), index);
}

}  // namespace

// The window as created, before any search. The period runs from five days back to today, and both
// document dates are today. The strip is hidden, and the route buttons are in their off state:
// Filtreaza enabled, Defiltreaza disabled.
TEST_F(OrderWindowTest, CreationDefaultsAndLayout) {
    const QDate today = QDate::currentDate();
    EXPECT_EQ(wCmdCKalvo->windowTitle(), "wCmdCKalvo");
    EXPECT_EQ(wCmdCKalvo->DataIncep->date(), today.addDays(-5));
    EXPECT_EQ(wCmdCKalvo->DataSf->date(), today);
    EXPECT_EQ(wCmdCKalvo->DateEditDataAviz->date(), today);
    EXPECT_EQ(wCmdCKalvo->DateEditDataFact->date(), today);
    EXPECT_TRUE(wCmdCKalvo->LayoutMenu->isHidden());
    EXPECT_TRUE(wCmdCKalvo->ButtonFiltreazaRuta->isEnabled());
    EXPECT_FALSE(wCmdCKalvo->ButtonDefiltreazaRuta->isEnabled());
    EXPECT_TRUE(wCmdCKalvo->LabelStatusBar->text().isEmpty());
    EXPECT_EQ(wCmdCKalvo->Label1->text(), "Comenzi Kalvo");
    EXPECT_EQ(wCmdCKalvo->ButtonCauta101->text(), "Cauta (101)");
    EXPECT_EQ(wCmdCKalvo->ButtonCauta102->text(), "Cauta (102)");
    EXPECT_EQ(wCmdCKalvo->ButtonFiltreazaRuta->text(), "Filtreaza ruta curenta");
    EXPECT_EQ(wCmdCKalvo->ButtonDefiltreazaRuta->text(), "Defiltreaza ruta");
    EXPECT_EQ(wCmdCKalvo->GroupBox3->title(), "Filtreaza");
    EXPECT_EQ(wCmdCKalvo->EditFiltruCmd->placeholderText(), "Nr. comanda");
    EXPECT_EQ(wCmdCKalvo->EditFiltruAviz->placeholderText(), "Nr. aviz");
    EXPECT_EQ(wCmdCKalvo->EditFiltruFact->placeholderText(), "Nr. factura");
    // The designed width, or wider where a caption needs it.
    EXPECT_GE(wCmdCKalvo->LayoutMenu->width(), 137);
    // These two sizes must match exactly; only the strip's width may grow past its design.
    EXPECT_EQ(wCmdCKalvo->Layout1->height(), 49);
    EXPECT_EQ(wCmdCKalvo->ButtonMenu->width(), 48);
    EXPECT_TRUE(wCmdCKalvo->ButtonMenu->text().isEmpty());
    EXPECT_TRUE(wCmdCKalvo->StatusBar1->isSizeGripEnabled());

    // Every command of the strip in its order; all enabled.
    EXPECT_EQ(commandStrip(), QStringList({"[Avize cu data]",    "Genereaza Avize",
                                           "Print Avize",        "Email Avize",
                                           "[Facturi cu data]",  "Genereaza Facturi",
                                           "Print Facturi",      "Genereaza Aviz",
                                           "ScadeStoc",          "Anuleaza scadere stoc",
                                           "Delisteaza Aviz",    "Delete Aviz",
                                           "Genereaza Factura",  "Print Factura",
                                           "Delisteaza Factura", "Vezi comanda",
                                           "Vezi aviz",          "Vezi factura",
                                           "Home Path",          "Export comenzi"}));
    // findChildren reaches buttons inside the group boxes too, so every button in the strip is
    // checked, not only the direct ones.
    for (auto* b : wCmdCKalvo->LayoutMenu->findChildren<QPushButton*>())
        EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
}

// Design widths are given at the design font; designScale converts them to the font in use. A
// section may be wider than its scaled design width or its header's hint, never narrower.
TEST_F(OrderWindowTest, GridColumnsHeadersWidthsAndEditableColumns) {
    QTableView* grid = wCmdCKalvo->StringGrid1;
    QAbstractItemModel* model = grid->model();
    ASSERT_NE(model, nullptr);
    struct Column {
        const char* header;
        int width;
        bool editable;
    } expected[] = {
        {"departament", 40, true},    {"ruta", 100, false},
        {"dataCmd", 65, false},       {"nrCmd", 120, false},
        {"PunctLucru", 100, false},   {"obsCmd", 60, true},
        {"dataInchidere", 65, false}, {"dataLivrare", 65, false},
        {"dataAviz", 65, false},      {"nrAviz", 120, false},
        {"dataStoc", 65, false},      {"dataListAviz", 65, true},
        {"obsAvz", 60, true},         {"dataFact", 65, false},
        {"nrFact", 120, false},       {"data_listare_factc", 65, true},
        {"dataEdiFact", 65, false},
    };
    click(wCmdCKalvo->ButtonCauta101);
    const double scale = ui::GridLink::designScale(grid);
    // Stops the test before the loop if the count differs, so expected[c] is never read past its
    // 17 entries.
    ASSERT_EQ(model->columnCount(), 17);
    ASSERT_GT(model->rowCount(), 0);
    for (int c = 0; c < 17; ++c) {
        SCOPED_TRACE(expected[c].header);
        EXPECT_EQ(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                  expected[c].header);
        // The designed width scaled to the font, wider where the caption needs it.
        EXPECT_GE(grid->horizontalHeader()->sectionSize(c), qRound(expected[c].width * scale));
        EXPECT_GE(grid->horizontalHeader()->sectionSize(c),
                  grid->horizontalHeader()->sectionSizeHint(c));
        // ruta's column is open to edits but its field is not: the edit is refused all the same.
        const bool editable = model->index(0, c).flags().testFlag(Qt::ItemIsEditable);
        EXPECT_EQ(editable, expected[c].editable);
    }
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(grid->alternatingRowColors());
    EXPECT_TRUE(grid->horizontalHeader()->sectionsMovable());
}

TEST_F(OrderWindowTest, SearchLoadsTheDepartmentAndEnablesTheNumberFields) {
    // Until the first search the list is closed and the number fields disabled.
    EXPECT_TRUE(numberFieldsDisabled());
    // The 101 search runs first, so the 102 search replaces a filled list and must leave the
    // number fields enabled as well.
    for (const QString dep : {"101", "102"}) {
        SCOPED_TRACE(dep.toStdString());
        click(dep == "101" ? wCmdCKalvo->ButtonCauta101 : wCmdCKalvo->ButtonCauta102);
        EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join("|").toStdString();
        db::Query& ds = dmKalvo->dsDocKalvo;
        EXPECT_EQ(ds.paramByName("pDataIncep").value.toDate(), QDate::currentDate().addDays(-5));
        EXPECT_EQ(ds.paramByName("pDataSf").value.toDate(), QDate::currentDate());
        EXPECT_EQ(ds.paramByName("pPartener").value.toString(), "KALVO MARKET SRL");
        EXPECT_EQ(ds.paramByName("pCodPartenerDepartament").value.toString(), dep);
        const QStringList expected = expectedOrders(dep);
        EXPECT_GT(expected.size(), 10);
        EXPECT_EQ(gridOrderNumbers(), expected);
        EXPECT_TRUE(numberFieldsEnabled());
        // Stops at the first row of another department instead of reporting every row.
        for (int r = 0; r < wCmdCKalvo->StringGrid1->model()->rowCount(); ++r)
            ASSERT_EQ(cellText(wCmdCKalvo->StringGrid1, r, 0), dep);
    }

    // Another period: the same button searches again with the new dates.
    wCmdCKalvo->DataIncep->setDate(QDate::currentDate().addDays(-9));
    click(wCmdCKalvo->ButtonCauta101);
    // The 9 matches the start date set nine days back just above, as 5 matches the default period.
    EXPECT_EQ(gridOrderNumbers(), expectedOrders("101", 9));
    // A start after the end is not refused: the list is empty.
    wCmdCKalvo->DataIncep->setDate(QDate::currentDate().addDays(1));
    click(wCmdCKalvo->ButtonCauta101);
    EXPECT_TRUE(gridOrderNumbers().isEmpty());
    EXPECT_TRUE(script.errors().isEmpty());
}

TEST_F(OrderWindowTest, FailedSearchShowsTheErrorAndLeavesTheNumberFieldsAsTheyWere) {
    // A database name the server does not have makes the search fail. Exactly one error must name
    // it, the number fields stay disabled as before the search, and the dataset stays closed.
    dmCon->conVyr.database = "nu_exista_baza";
    click(wCmdCKalvo->ButtonCauta101);
    ASSERT_EQ(script.errors().size(), 1);
    EXPECT_TRUE(script.errors().first().contains("nu_exista_baza"))
        << script.errors().first().toStdString();
    EXPECT_TRUE(numberFieldsDisabled());
    EXPECT_FALSE(dmKalvo->dsDocKalvo.isOpen());

    // Points the connection back at the company database so the next search succeeds.
    testenv::configure(dmCon->conVyr, testenv::companyDb());
    click(wCmdCKalvo->ButtonCauta101);
    EXPECT_TRUE(numberFieldsEnabled());
    ASSERT_FALSE(gridOrderNumbers().isEmpty());
    // A search that fails on a filled list: no order of the last good read (department 101)
    // stands as the answer to this one, in the list or in the line windows.
    click(wCmdCKalvo->Button2);
    // Button2 must have filled the order-line window, so there are lines the failed search below
    // has to clear.
    ASSERT_GT(wDocPozCmdC->StringGrid1->model()->rowCount(), 0);
    dmCon->conVyr.database = "nu_exista_baza";
    click(wCmdCKalvo->ButtonCauta102);
    // The first error was never cleared, so the second failure makes two. The fields stay enabled
    // here because they were enabled before this search.
    EXPECT_EQ(script.errors().size(), 2);
    EXPECT_TRUE(numberFieldsEnabled());
    EXPECT_EQ(gridOrderNumbers(), QStringList());
    EXPECT_EQ(dmKalvo->dsDocKalvo.recordCount(), 0);
    EXPECT_EQ(wDocPozCmdC->StringGrid1->model()->rowCount(), 0);
    // Closes the line window opened above.
    wDocPozCmdC->close();
}

TEST_F(OrderWindowTest, NumberFieldsFollowTheListWhenTheWindowIsShownAgain) {
    wCmdCKalvo->hide();
    wCmdCKalvo->show();
    // Showing the window again before any search keeps the fields disabled. After a search they
    // come back enabled on each show, with the same list and a case-insensitive filter on the
    // dataset.
    EXPECT_TRUE(numberFieldsDisabled());
    click(wCmdCKalvo->ButtonCauta102);
    wCmdCKalvo->close();
    EXPECT_FALSE(wCmdCKalvo->isVisible());
    wCmdCKalvo->show();
    EXPECT_TRUE(numberFieldsEnabled());
    // Hiding and showing keeps the list.
    EXPECT_EQ(gridOrderNumbers(), expectedOrders("102"));
    EXPECT_TRUE(dmKalvo->dsDocKalvo.filterCaseInsensitive());
}

TEST_F(OrderWindowTest, CommandStripToggleAndHomePath) {
    const int gridWidth = wCmdCKalvo->Layout2->width();
    click(wCmdCKalvo->ButtonMenu);
    EXPECT_FALSE(wCmdCKalvo->LayoutMenu->isHidden());
    EXPECT_TRUE(wCmdCKalvo->LayoutMenu->isVisible());
    // The layout change is applied through events, so widths are read only after they are
    // processed.
    QApplication::processEvents();
    // Opening the strip takes its exact width from the grid's area; closing it gives that width
    // back.
    EXPECT_EQ(wCmdCKalvo->Layout2->width(), gridWidth - wCmdCKalvo->LayoutMenu->width());
    click(wCmdCKalvo->ButtonMenu);
    EXPECT_TRUE(wCmdCKalvo->LayoutMenu->isHidden());
    QApplication::processEvents();
    EXPECT_EQ(wCmdCKalvo->Layout2->width(), gridWidth);

    // Home Path lives in the strip, which is opened again first. It writes sys::homePath() to the
    // status label and shows no message.
    click(wCmdCKalvo->ButtonMenu);
    click(wCmdCKalvo->ButtonHomePath);
    EXPECT_EQ(wCmdCKalvo->LabelStatusBar->text(), sys::homePath());
    EXPECT_FALSE(sys::homePath().isEmpty());
    EXPECT_TRUE(script.shown().isEmpty());
}

TEST_F(OrderWindowTest, RefreshAndReselectFindsTheSameOrderAgain) {
    click(wCmdCKalvo->ButtonCauta101);
    db::Query& ds = dmKalvo->dsDocKalvo;
    // 700009's remark is changed and order 700099 is inserted under the list, so the refresh must
    // find 700009 by value rather than by its old row.
    ASSERT_TRUE(selectOrder("700009"));
    // The database changes under the list: a new order sorts in before the current one.
    testenv::exec(testenv::companyDb(),
                  "update doc set obs = 'schimbat' where tip_doc = 'Cmd_C' and nr_doc = "
                  "'700009'; insert into doc (data_doc, tip_doc, nr_doc, partener, "
                  "partener_punct_lucru, cod_partener_departament) values (current_date, "
                  "'Cmd_C', '700099', 'KALVO MARKET SRL', 'KALVO Brasov Centru', '101')");
    // Opening the delivery-note lines and recording their execution count gives a baseline for
    // counting reads.
    dmKalvo->dsDocPozAvzCKalvo.open();
    const long long avzRuns = dmKalvo->dsDocPozAvzCKalvo.executions();

    wCmdCKalvo->refreshAndReselect();
    EXPECT_EQ(ds.asString("nr_doc"), "700009");
    EXPECT_EQ(ds.asString("obs_cmd"), "schimbat");
    EXPECT_EQ(gridOrderNumbers(), expectedOrders("101"));
    EXPECT_EQ(selectedRow(wCmdCKalvo->StringGrid1), gridOrderNumbers().indexOf("700009"));
    // The delivery-note lines followed the order and were read once more at the end.
    EXPECT_GT(dmKalvo->dsDocPozAvzCKalvo.executions(), avzRuns);
    // The open line dataset now holds the lines of delivery note 900009.
    EXPECT_EQ(dmKalvo->dsDocPozAvzCKalvo.asString("nr_doc"), "900009");
    const long long afterFull = dmKalvo->dsDocPozAvzCKalvo.executions();

    // Without the last step the open lines follow the order row only.
    wCmdCKalvo->refreshAndReselect(false);
    const long long followOnly = dmKalvo->dsDocPozAvzCKalvo.executions() - afterFull;
    wCmdCKalvo->refreshAndReselect(true);
    // The call with true costs exactly one read more than the call with false. For example, if the
    // false call reads twice, the two calls add 2 + 3 = 5 reads after afterFull.
    EXPECT_EQ(dmKalvo->dsDocPozAvzCKalvo.executions() - afterFull, 2 * followOnly + 1);
}

TEST_F(OrderWindowTest, RefreshAndReselectLeavesTheRowWhereTheRefreshPutItWhenTheOrderIsGone) {
    click(wCmdCKalvo->ButtonCauta101);
    db::Query& ds = dmKalvo->dsDocKalvo;
    const QStringList before = gridOrderNumbers();
    const int row = before.indexOf("700007");
    // The deleted order is neither first nor last, so before[row + 1] exists. The refresh keeps
    // the same row index, which now holds the order that followed the deleted one.
    ASSERT_GT(row, 0);
    ASSERT_LT(row, before.size() - 1);
    ASSERT_TRUE(selectOrder("700007"));
    testenv::exec(testenv::companyDb(),
                  "delete from doc where tip_doc = 'Cmd_C' and nr_doc = '700007'");

    wCmdCKalvo->refreshAndReselect();
    EXPECT_EQ(ds.currentRow(), row);
    EXPECT_EQ(ds.asString("nr_doc"), before[row + 1]);
    EXPECT_EQ(selectedRow(wCmdCKalvo->StringGrid1), row);
    EXPECT_FALSE(gridOrderNumbers().contains("700007"));
}

TEST_F(OrderWindowTest, ConfirmationDialogAnswersOkOnlyForOk) {
    // Three ways to end the dialog: only OK confirms. Cancel sits left of OK and holds the focus
    // when the dialog opens.
    EXPECT_EQ(wEstiSigur->windowTitle(), "wEstiSigur");
    EXPECT_EQ(wEstiSigur->Label1->text(), "Sigur ?");
    EXPECT_EQ(wEstiSigur->size(), QSize(304, 129));

    struct Case {
        const char* press;  // "OK", "Cancel" or "" (closed another way)
        bool confirmed;
    } cases[] = {{"OK", true}, {"Cancel", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press);
        bool cancelHadFocus = false;
        script.onModal("wEstiSigur", [&](QWidget* w) {
            EXPECT_LT(wEstiSigur->ButtonCancel->x(), wEstiSigur->ButtonOK->x());
            // hasFocus is true only while the dialog's window is active. focusWidget still names
            // the widget that holds the focus, so the check does not depend on window activation.
            cancelHadFocus = wEstiSigur->ButtonCancel->hasFocus() ||
                             w->focusWidget() == wEstiSigur->ButtonCancel;
            const QString press = c.press;
            if (press == "OK") click(wEstiSigur->ButtonOK);
            if (press == "Cancel") click(wEstiSigur->ButtonCancel);
            // Closing the dialog without pressing either button must leave confirmed() false, as
            // Cancel does.
            if (press.isEmpty()) w->close();
            return ui::ModalResult::None;
        });
        EXPECT_EQ(wEstiSigur->confirmed(), c.confirmed);
        EXPECT_TRUE(cancelHadFocus);
        EXPECT_FALSE(wEstiSigur->isVisible());
    }
}

// Each case types into a cell through the delegate. A refused edit shows one error naming the
// cause and the cell shows the stored value again; an accepted one shows the typed text. A new
// search and another selection must then run without errors.
TEST_F(OrderWindowTest, GridEditsArePostedAndRefusedOnesUndone) {
    click(wCmdCKalvo->ButtonCauta101);
    struct Case {
        const char* order;
        int column;
        const char* text;
        const char* error;  // part of the refusal; "" when the edit is accepted
    } cases[] = {
        {"700003", 5, "schimbat", ""},                   // obsCmd
        {"700003", 12, "palet lipsa", ""},               // obsAvz
        {"700003", 15, "01.01.2030", "nu are factura"},  // the company database refuses
        // an order without a delivery note: the note's empty key does not block its remark
        {"700001", 5, "alt text", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.order) + " column " + std::to_string(c.column));
        ASSERT_TRUE(selectOrder(c.order));
        const int row = gridOrderNumbers().indexOf(c.order);
        const QString before = cellText(wCmdCKalvo->StringGrid1, row, c.column);
        typeIntoCell(wCmdCKalvo->StringGrid1, row, c.column, c.text);
        // Checked in both outcomes: an accepted edit has been posted and a refused one cancelled,
        // so the dataset is never left in edit mode.
        EXPECT_FALSE(dmKalvo->dsDocKalvo.editing());
        // An empty error string has '\0' as its first character, so its case takes the accepted
        // branch.
        if (*c.error) {
            ASSERT_EQ(script.errors().size(), 1);
            EXPECT_TRUE(script.errors().first().contains(c.error))
                << script.errors().first().toStdString();
            // Back to the stored value, and the list goes on working.
            EXPECT_EQ(cellText(wCmdCKalvo->StringGrid1, row, c.column), before);
        } else {
            EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join("|").toStdString();
            EXPECT_EQ(cellText(wCmdCKalvo->StringGrid1, row, c.column), c.text);
        }
        // Clears the messages so only errors from the new search below are counted.
        script.clearShown();
        click(wCmdCKalvo->ButtonCauta101);
        EXPECT_TRUE(selectOrder("700005"));
        EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join("|").toStdString();
    }
    // The three accepted edits reached the company database: the order's remark, delivery note
    // 900003's remark and order 700001's remark. The refused date edit is checked only in the
    // grid.
    EXPECT_EQ(testenv::scalar(testenv::companyDb(),
                              "select obs from doc where tip_doc = 'Cmd_C' and nr_doc = '700003'"),
              "schimbat");
    EXPECT_EQ(testenv::scalar(testenv::companyDb(),
                              "select obs from doc where tip_doc = 'AVZ_C' and nr_doc = '900003'"),
              "palet lipsa");
    EXPECT_EQ(testenv::scalar(testenv::companyDb(),
                              "select obs from doc where tip_doc = 'Cmd_C' and nr_doc = '700001'"),
              "alt text");
}
