// "Genereaza Avize": the route batch through the stock-shortage window and the delivery-notes
// dialog, pressed and filled as the operator does.

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "connection/u_dmCon.h"
#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "orders/u_wKalvoDialogGenAvzC.h"
#include "orders/u_wLipsaStocPeRuta.h"
#include "tests/avize/AvizeFixture.h"
#include "tests/support/OnScreen.h"
#include "tests/support/Screenshot.h"

namespace {

// Formats the date daysBack days before today as dd.MM.yyyy, the form the expected messages and
// grid cells use; day(0) is today.
QString day(int daysBack) {
    return QDate::currentDate().addDays(-daysBack).toString(QStringLiteral("dd.MM.yyyy"));
}

// The exact error text expected when only some of the three dialog fields are filled; only the
// "refused press" case below expects it.
const QString kAllOrNone = QStringLiteral(
    "Pentru a putea genera avizele, cele trei campuri: \"Delegat Nume\", \"Transport Mijloc\", "
    "\"Transport Nr\", trebuie sa le completati integral sau sa nu le completati deloc!");

// The dialog step: types the three texts, presses "Genereaza avize".
testsupport::ModalScript::WindowStep fillDialog(QString a, QString b, QString c) {
    // The texts are captured by value so the step can run later, when the dialog is shown. It
    // returns None so the window is closed by its own button handling, not by the script.
    return [a, b, c](QWidget*) {
        wKalvoDialogGenAvzC->Edit1->setText(a);
        wKalvoDialogGenAvzC->Edit2->setText(b);
        wKalvoDialogGenAvzC->Edit3->setText(c);
        OrdersTest::click(wKalvoDialogGenAvzC->ButtonGenAvzC);
        return ui::ModalResult::None;
    };
}

// Presses "go on" in the stock window so the batch reaches the delivery-notes dialog.
ui::ModalResult goOn(QWidget*) {
    OrdersTest::click(wLipsaStocPeRuta->ButtonMergiMaiDeparte);
    return ui::ModalResult::None;
}

// Joins each model row's cells with "|" so a whole grid compares as one QStringList; an empty
// model gives an empty list, as the "sufficient" cases expect.
QStringList gridRows(QTableView* grid) {
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            cells << OrdersTest::cellText(grid, r, c);
        out << cells.join('|');
    }
    return out;
}

}  // namespace

using GenAvizeTest = AvizeTest;

// Without a route filter the batch is refused before any window opens; the 101 search runs first
// so there is a list to act on.
TEST_F(GenAvizeTest, RefusedWithoutTheRouteFilter) {
    click(wCmdCKalvo->ButtonCauta101);
    const int notes = noteCount();
    click(wCmdCKalvo->ButtonGenAvize);
    EXPECT_EQ(probe.errors(), QStringList{"Trebuie sa filtrati pe o anumita ruta..."});
    EXPECT_TRUE(probe.windows().isEmpty());
    EXPECT_EQ(noteCount(), notes);
}

// Each case filters on the route of one order and checks the route the dialog takes and the listed
// orders. 720004 appears twice because two orders share that number on different dates.
TEST_F(GenAvizeTest, RouteFilterMatchesItsRouteLiterally) {
    loadBatchSample();
    struct Case {
        const char* order;
        const char* route;
        QStringList shown;  // in list order
    };
    const std::vector<Case> cases{
        // "_" is a plain character: NORD-1 stays out; case is ignored, so nord_1 is in.
        {"720001",
         "NORD_1",
         {"720001", "720003", "720002", "720004", "720005", "720004", "720006"}},
        {"720006",
         "nord_1",
         {"720001", "720003", "720002", "720004", "720005", "720004", "720006"}},
        {"720021", "Est%", {"720021"}},
        {"720031", "Est-2", {"720031"}},
    };
    // The route filter is cleared after every case so the next filterRouteOf starts from the whole
    // list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        filterRouteOf(c.order);
        EXPECT_EQ(wKalvoDialogGenAvzC->pRuta, c.route);
        EXPECT_EQ(gridOrderNumbers(), c.shown);
        click(wCmdCKalvo->ButtonDefiltreazaRuta);
    }
    EXPECT_TRUE(probe.errors().isEmpty()) << probe.errors().join("|").toStdString();
}

// Each case scripts how the two windows end. In every one the status bar reads "Canceled...", no
// message is shown, and neither the note count nor the list reads change.
TEST_F(GenAvizeTest, CancelledWindowsGenerateNothing) {
    struct Case {
        const char* name;
        std::function<void(AvizeScript&)> script;
        QStringList errors;
    };
    const std::vector<Case> cases{
        {"stock window cancelled",
         [](AvizeScript& s) { s.answerModal("wLipsaStocPeRuta", ui::ModalResult::Cancel); },
         {}},
        {"stock window closed",
         [](AvizeScript& s) {
             s.onModal("wLipsaStocPeRuta", [](QWidget* w) {
                 w->close();
                 return ui::ModalResult::None;
             });
         },
         {}},
        {"dialog cancelled",
         [](AvizeScript& s) {
             s.onModal("wLipsaStocPeRuta", goOn);
             s.onModal("wKalvoDialogGenAvzC", [](QWidget*) {
                 OrdersTest::click(wKalvoDialogGenAvzC->ButtonCancel);
                 return ui::ModalResult::None;
             });
         },
         {}},
        {"refused press, then cancel",
         [](AvizeScript& s) {
             s.onModal("wLipsaStocPeRuta", goOn);
             s.onModal("wKalvoDialogGenAvzC", [](QWidget* w) {
                 fillDialog("Ionescu Maria", "", "")(w);
                 EXPECT_TRUE(w->isVisible());  // a refused press leaves the dialog open
                 OrdersTest::click(wKalvoDialogGenAvzC->ButtonCancel);
                 return ui::ModalResult::None;
             });
         },
         {kAllOrNone}},
    };
    // One load and filter serve all cases; the loop resets the shown windows and the status label,
    // and each script replaces the handlers of the one before.
    loadBatchSample();
    filterRouteOf("720001");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probe.clearShown();
        wCmdCKalvo->LabelStatusBar->clear();
        c.script(probe);
        // Counts are taken after scripting and just before the press, so each case measures only
        // its own press.
        const int notes = noteCount();
        const long long reads = listReads();
        click(wCmdCKalvo->ButtonGenAvize);
        EXPECT_EQ(probe.errors(), c.errors);
        EXPECT_TRUE(probe.messages().isEmpty());
        EXPECT_EQ(wCmdCKalvo->LabelStatusBar->text(), "Canceled...");
        EXPECT_EQ(noteCount(), notes);
        EXPECT_EQ(listReads(), reads);
    }
    // The refused press still stored what was typed, and a later single note takes none of it.
    EXPECT_EQ(wKalvoDialogGenAvzC->pDelegatNume, "Ionescu Maria");
    EXPECT_TRUE(wKalvoDialogGenAvzC->pTransportMijloc.isEmpty());
    ASSERT_TRUE(selectOrder("720001"));
    click(wCmdCKalvo->ButtonGenAviz);
    // Fields 2 to 4 of noteOf's text are the delegate, vehicle and vehicle-number values (see the
    // vehicle text built below); all three must be null.
    EXPECT_EQ(noteOf("720001", 20).section('|', 2, 4), "<null>|<null>|<null>");
}

TEST_F(GenAvizeTest, BatchTriesEveryOrderOnceAndGoesOnAfterFailures) {
    loadBatchSample();
    filterRouteOf("720001");
    // An apostrophe and Romanian diacritics check that the typed texts reach the notes unchanged.
    const QString delegat = QStringLiteral("O'Brien Țăran"), mijloc = QStringLiteral("Dubă"),
                  nr = QStringLiteral("HD-01-ȘȚ");
    QString stockTitle, dialogTitle;
    // The handlers capture the titles by reference so they can be checked once the click returns.
    probe.onModal("wLipsaStocPeRuta", [&](QWidget* w) {
        stockTitle = wLipsaStocPeRuta->Label1->text();
        return goOn(w);
    });
    probe.onModal("wKalvoDialogGenAvzC", [&](QWidget* w) {
        dialogTitle = wKalvoDialogGenAvzC->LabelForma->text();
        return fillDialog(delegat, mijloc, nr)(w);
    });
    const int notes = noteCount();

    click(wCmdCKalvo->ButtonGenAvize);

    EXPECT_EQ(stockTitle, "Stoc suficient la codDepartament = 101, ruta = NORD_1");
    EXPECT_EQ(dialogTitle, "Genereaza avize pentru ruta NORD_1");
    EXPECT_TRUE(probe.errors().isEmpty()) << probe.errors().join("|").toStdString();
    // Both refused orders are tried once (the second 720004 shares its number with a
    // generated one); the walk goes on after each.
    EXPECT_EQ(probe.messages(), (QStringList{"err =Comanda 720003 din " + day(21) + " este anulata",
                                             "err =Comanda 720004 din " + day(23) + " este anulata",
                                             "Terminat Generare avize"}));
    const QString vehicle = "|" + delegat + "|" + mijloc + "|" + nr + "|";
    // Each pair is an order and how many days back it is dated; 720004 at 22 is the newer of the
    // two orders with that number.
    for (auto [order, back] : {std::pair{"720001", 20}, std::pair{"720002", 21},
                               std::pair{"720004", 22}, std::pair{"720006", 22}}) {
        SCOPED_TRACE(order);
        EXPECT_TRUE(noteOf(order, back).contains(vehicle)) << noteOf(order, back).toStdString();
        // Notes made by this run are numbered from 9000; the existing note of 720005 begins with
        // 920005, which shows it was left in place.
        EXPECT_TRUE(noteOf(order, back).startsWith("9000"));
        EXPECT_TRUE(noteOf(order, back).contains("|" + day(0) + "|"));
    }
    EXPECT_EQ(noteOf("720005", 23).left(6), "920005");  // had one: skipped
    EXPECT_TRUE(noteOf("720011", 20).isEmpty());        // route NORD-1
    EXPECT_EQ(noteCount(), notes + 4);
    // The cursor ends on the list's last row; the grid shows the new notes.
    EXPECT_EQ(dmKalvo->dsDocKalvo.currentRow(), dmKalvo->dsDocKalvo.recordCount() - 1);
    EXPECT_EQ(currentOrder(), "720006");
    EXPECT_FALSE(currentCell("nrAviz").isEmpty());

    // Again: every listed order that can have a note has one; nothing more is made.
    probe.clearShown();
    // All three fields empty is allowed. Only the same two refusals recur, and the count shows no
    // note is added.
    probe.onModal("wLipsaStocPeRuta", goOn);
    probe.onModal("wKalvoDialogGenAvzC", fillDialog("", "", ""));
    click(wCmdCKalvo->ButtonGenAvize);
    EXPECT_EQ(probe.windows(), (QStringList{"wLipsaStocPeRuta", "wKalvoDialogGenAvzC"}));
    EXPECT_EQ(probe.messages(), (QStringList{"err =Comanda 720003 din " + day(21) + " este anulata",
                                             "err =Comanda 720004 din " + day(23) + " este anulata",
                                             "Terminat Generare avize"}));
    EXPECT_EQ(noteCount(), notes + 4);
}

// Each case checks the stock window's title and shortage rows, then cancels. With DataSf moved 30
// days back, 700003 shows no shortage: the window uses the period end at the time of the press,
// not of the search.
TEST_F(GenAvizeTest, StockWindowTitleAndShortage) {
    struct Case {
        const char* name;
        const char* order;
        int periodEndBack;  // DataSf changed after the search: the window takes it as it is
        QString title;
        QStringList rows;
    };
    const std::vector<Case> cases{
        {"short",
         "700003",
         0,
         "Lipsa stoc la codDepartament = 101, ruta = Nord",
         {"Cafea macinata 250g|M1|11|5|6"}},
        {"sufficient", "700007", 0, "Stoc suficient la codDepartament = 101, ruta = Sud", {}},
        {"period moved", "700003", 30, "Stoc suficient la codDepartament = 101, ruta = Nord", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The period end is reset to today before filtering so the search itself always covers the
        // same period.
        wCmdCKalvo->DataSf->setDate(QDate::currentDate());
        filterRouteOf(c.order);
        wCmdCKalvo->DataSf->setDate(QDate::currentDate().addDays(-c.periodEndBack));
        QString title;
        QStringList rows;
        probe.onModal("wLipsaStocPeRuta", [&](QWidget*) {
            title = wLipsaStocPeRuta->Label1->text();
            // The title and rows are read before Cancel, while the window is still open.
            rows = gridRows(wLipsaStocPeRuta->StringGrid1);
            OrdersTest::click(wLipsaStocPeRuta->ButtonCancel);
            return ui::ModalResult::None;
        });
        click(wCmdCKalvo->ButtonGenAvize);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(wCmdCKalvo->LabelStatusBar->text(), "Canceled...");
        click(wCmdCKalvo->ButtonDefiltreazaRuta);
    }
    EXPECT_TRUE(probe.errors().isEmpty()) << probe.errors().join("|").toStdString();
}

// The database changes run inside the dialog handler, after the stock window and before the batch
// reads the list again.
TEST_F(GenAvizeTest, BatchWorksOnTheListReadAgainAfterTheDialog) {
    loadBatchSample();
    filterRouteOf("720001");
    // While the operator answers the two windows, another one gives 720002 its note and a new
    // order of the route comes in: the batch sees both, as the list read again shows them.
    const auto meanwhile = [](QWidget* w) {
        // Gives 720002 its note directly through the database function as user 'alt', so the batch
        // must find that note and skip the order.
        testenv::scalar(testenv::companyDb(),
                        "select o_gen_avzc_din_cmdc_kalvo('alt', current_date - 21, 'Cmd_C', "
                        "'720002', current_date, 'AVZ_C', null, '', '', '')");
        // Adds order 720007, dated 20 days back, for department 101.
        testenv::scalar(testenv::companyDb(),
                        "insert into doc (data_doc, tip_doc, nr_doc, partener, "
                        "partener_punct_lucru, cod_partener_departament, magazie_sursa, moneda, "
                        "emitent) values (current_date - 20, 'Cmd_C', '720007', 'KALVO MARKET "
                        "SRL', 'KALVO Hunedoara', '101', 'M1', 'Lei', 'EDI') returning nr_doc");
        return fillDialog("", "", "")(w);
    };
    probe.onModal("wLipsaStocPeRuta", goOn);
    probe.onModal("wKalvoDialogGenAvzC", meanwhile);
    // Notes made by the batch carry this user name, so "ion" marks 720007's note as the batch's
    // and "alt" marks 720002's as made meanwhile.
    dmCon->glKalvo_userName = QStringLiteral("ion");

    click(wCmdCKalvo->ButtonGenAvize);

    EXPECT_TRUE(probe.errors().isEmpty()) << probe.errors().join("|").toStdString();
    // No "err =" for 720002: its note was seen and the order skipped.
    EXPECT_EQ(probe.messages(), (QStringList{"err =Comanda 720003 din " + day(21) + " este anulata",
                                             "err =Comanda 720004 din " + day(23) + " este anulata",
                                             "Terminat Generare avize"}));
    EXPECT_TRUE(noteOf("720002", 21).endsWith("|alt")) << noteOf("720002", 21).toStdString();
    EXPECT_TRUE(noteOf("720007", 20).endsWith("|ion")) << noteOf("720007", 20).toStdString();
}

TEST_F(GenAvizeTest, CursorEndsOnTheLastRowAlsoWhenTheLastOrderLeftTheList) {
    loadBatchSample();
    filterRouteOf("720001");
    probe.onModal("wLipsaStocPeRuta", goOn);
    probe.onModal("wKalvoDialogGenAvzC", fillDialog("", "", ""));
    // The list's last order is removed meanwhile; the next note's re-read no longer shows it,
    // and the last failing order (the second 720004) was reselected on the first 720004.
    probe.onMessage = [](const QString& text) {
        if (!text.startsWith("err =Comanda 720003")) return;
        // Deletes 720006's lines and then its header in one statement.
        testenv::scalar(testenv::companyDb(),
                        "with l as (delete from doc_poz where tip_doc = 'Cmd_C' and nr_doc = "
                        "'720006' returning 1) delete from doc where tip_doc = 'Cmd_C' and "
                        "nr_doc = '720006' returning nr_doc");
    };

    click(wCmdCKalvo->ButtonGenAvize);

    // The hook is cleared so it cannot fire in a later test.
    probe.onMessage = nullptr;
    EXPECT_TRUE(probe.errors().isEmpty()) << probe.errors().join("|").toStdString();
    // Three messages are expected: the two refusals and the closing "Terminat Generare avize".
    ASSERT_EQ(probe.messages().size(), 3) << probe.messages().join("\n").toStdString();
    EXPECT_EQ(probe.messages().last(), "Terminat Generare avize");
    const db::Query& ds = dmKalvo->dsDocKalvo;
    EXPECT_EQ(ds.currentRow(), ds.recordCount() - 1);
    EXPECT_EQ(selectedRow(wCmdCKalvo->StringGrid1), ds.recordCount() - 1);
    // The last row is dated 23 days back: the older 720004, which becomes the last row once 720006
    // is gone.
    EXPECT_EQ(currentCell("dataCmd"), day(23));
}

TEST_F(GenAvizeTest, BothWindowsShowEveryColumnWholeInsideTheScreen) {
    filterRouteOf("700003");  // Nord: a shortage
    // The stock window was designed to show need, stock and shortage side by side; the dialog
    // the delegates with their vehicles.
    const auto inView = [](QWidget* window, QTableView* grid, QSize designed) {
        SCOPED_TRACE(window->objectName().toStdString());
        EXPECT_GT(grid->model()->rowCount(), 0);
        EXPECT_EQ(testsupport::columnsOutOfView(grid), QStringList());
        EXPECT_EQ(testsupport::outsideScreen(window), QString());
        EXPECT_GE(window->width(), designed.width());
        EXPECT_EQ(window->height(), designed.height());
        testsupport::screenshot(window, window->objectName());
    };
    probe.onModal("wLipsaStocPeRuta", [&](QWidget* w) {
        inView(w, wLipsaStocPeRuta->StringGrid1, {840, 480});
        return goOn(w);
    });
    probe.onModal("wKalvoDialogGenAvzC", [&](QWidget* w) {
        // The delegates are searched first so the dialog's grid has rows before it is measured.
        click(wKalvoDialogGenAvzC->ButtonCautaDelegati);
        inView(w, wKalvoDialogGenAvzC->StringGrid1, {640, 420});
        click(wKalvoDialogGenAvzC->ButtonCancel);
        return ui::ModalResult::None;
    });
    click(wCmdCKalvo->ButtonGenAvize);
    EXPECT_EQ(probe.windows(), (QStringList{"wLipsaStocPeRuta", "wKalvoDialogGenAvzC"}));
    EXPECT_TRUE(probe.errors().isEmpty()) << probe.errors().join("|").toStdString();
}
