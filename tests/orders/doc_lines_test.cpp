// The three document-line windows: shown from the order window, they follow its current order,
// show nothing for a missing document, run no query while hidden, and accept edits only in the
// columns that take them.

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <vector>

#include "connection/u_dmCon.h"
#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "orders/u_wDocPozAvzC.h"
#include "orders/u_wDocPozCmdC.h"
#include "orders/u_wDocPozFactCI.h"
#include "platform/ui/GridLink.h"
#include "tests/orders/OrdersFixture.h"

namespace {

// The articles a grid of lines shows, top to bottom (column "articol").
QStringList articles(QTableView* grid) {
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out << grid->model()->index(r, 1).data().toString();
    return out;
}

QStringList expectedArticles(const QString& tip, const QString& nr) {
    QStringList out;
    for (const QStringList& row : testenv::query(
             testenv::companyDb(),
             "select articol from doc_poz where tip_doc = $1 and nr_doc = $2 order by scv",
             {tip, nr}))
        out << row.first();
    return out;
}

void showAllThree() {
    if (wCmdCKalvo->LayoutMenu->isHidden()) OrdersTest::click(wCmdCKalvo->ButtonMenu);
    OrdersTest::selectOrder("700009");
    for (QPushButton* b : {wCmdCKalvo->Button2, wCmdCKalvo->Button3, wCmdCKalvo->Button4})
        QTest::mouseClick(b, Qt::LeftButton);
}

// Moves the order grid to the order nrDoc with a click on its row, as the operator does.
bool clickOrder(const QString& nrDoc) {
    const int row = OrdersTest::gridOrderNumbers().indexOf(nrDoc);
    if (row < 0) return false;
    QTableView* grid = wCmdCKalvo->StringGrid1;
    const QModelIndex cell = grid->model()->index(row, 2);
    grid->scrollTo(cell);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    return OrdersTest::selectedRow(grid) == row;
}

// The company database out of reach the way a stopped server is: nothing listens on the port.
struct DatabaseAway {
    DatabaseAway() : port(dmCon->conVyr.port) { dmCon->conVyr.port = 1; }
    ~DatabaseAway() { back(); }
    void back() { dmCon->conVyr.port = port; }
    int port;
};

}  // namespace

using DocLinesTest = OrdersTest;

TEST_F(DocLinesTest, WindowsLayout) {
    struct Case {
        DocPozWindow* window;
        const char* name;
        const char* title;
        int strip;
    } cases[] = {{wDocPozCmdC, "wDocPozCmdC", "Pozitii comanda", 33},
                 {wDocPozAvzC, "wDocPozAvzC", "AVIZ", 49},
                 {wDocPozFactCI, "wDocPozFactCI", "Pozitii factura", 33}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.window->windowTitle(), c.name);
        EXPECT_EQ(c.window->size(), QSize(575, 300));
        EXPECT_TRUE(c.window->stayOnTop());
        EXPECT_EQ(c.window->Label3->text(), c.title);
        EXPECT_EQ(c.window->Layout1->height(), c.strip);
        EXPECT_FALSE(c.window->isVisible());
    }
    EXPECT_EQ(wDocPozAvzC->pos(), QPoint(0, 500));
}

TEST_F(DocLinesTest, FollowTheCurrentOrderAndShowNothingForMissingDocuments) {
    click(wCmdCKalvo->ButtonCauta101);
    showAllThree();
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join("|").toStdString();
    for (QWidget* w : {static_cast<QWidget*>(wDocPozCmdC), static_cast<QWidget*>(wDocPozAvzC),
                       static_cast<QWidget*>(wDocPozFactCI)})
        EXPECT_TRUE(w->isVisible());

    struct Case {
        const char* order;
        const char* note;     // "" when the order has none
        const char* invoice;  // "" when none
    } cases[] = {{"700009", "900009", "500009"},
                 {"700001", "", ""},
                 {"700003", "900003", ""},
                 {"700009", "900009", "500009"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        ASSERT_TRUE(selectOrder(c.order));
        EXPECT_EQ(articles(wDocPozCmdC->StringGrid1), expectedArticles("Cmd_C", c.order));
        EXPECT_EQ(articles(wDocPozAvzC->StringGrid1), expectedArticles("AVZ_C", c.note));
        EXPECT_EQ(articles(wDocPozFactCI->StringGrid1), expectedArticles("FactCI", c.invoice));
        const QString workPoint =
            *c.note ? testenv::scalar(testenv::companyDb(),
                                      "select partener_punct_lucru from doc where tip_doc = "
                                      "'AVZ_C' and nr_doc = $1",
                                      {c.note})
                    : QString();
        EXPECT_EQ(wDocPozAvzC->Edit1->text(), workPoint);
    }
    EXPECT_FALSE(articles(wDocPozFactCI->StringGrid1).isEmpty());

    // The number filter moves the list too: the windows follow.
    QTest::keyClicks(wCmdCKalvo->EditFiltruCmd, "700003");
    EXPECT_EQ(articles(wDocPozAvzC->StringGrid1), expectedArticles("AVZ_C", "900003"));
}

TEST_F(DocLinesTest, HiddenWindowsRunNoQueriesAndShowTheNewOrderWhenShownAgain) {
    click(wCmdCKalvo->ButtonCauta101);
    showAllThree();

    // A move is one action: its statements (three lines queries and the note's header) share
    // one session, and none is held once the move is over. By a click and by the keyboard.
    const db::Query* detail[] = {&dmKalvo->dsDocPozCmdCKalvo, &dmKalvo->dsDocPozAvzCKalvo,
                                 &dmKalvo->dsDocPozFactCIKalvo, &dmKalvo->dsDocAvzC_Kalvo};
    const auto statements = [&] {
        long long n = 0;
        for (const db::Query* q : detail) n += q->executions();
        return n;
    };
    struct Move {
        const char* order;
        bool byKey;
        int statements;  // without an invoice its lines query asks nothing
    } moves[] = {{"700027", false, 4}, {"700003", false, 3}, {"700027", true, 4}};
    QTableView* grid = wCmdCKalvo->StringGrid1;
    for (const Move& m : moves) {
        SCOPED_TRACE(m.order);
        const int row = gridOrderNumbers().indexOf(m.order);
        ASSERT_GT(row, 0);
        if (m.byKey) {
            ASSERT_TRUE(clickOrder(gridOrderNumbers()[row - 1]));
        }
        const long long sessions = db::Connection::sessionsOpened();
        const long long ran = statements();
        if (m.byKey) {
            QTest::keyClick(grid, Qt::Key_Down);
            ASSERT_EQ(selectedRow(grid), row);
        } else {
            ASSERT_TRUE(clickOrder(m.order));
        }
        EXPECT_EQ(statements() - ran, m.statements);
        EXPECT_EQ(db::Connection::sessionsOpened() - sessions, 1);
        EXPECT_EQ(db::Connection::sessionsOpen(), 0);
    }

    wDocPozAvzC->close();
    wDocPozCmdC->close();
    wDocPozFactCI->close();
    EXPECT_FALSE(wDocPozAvzC->isVisible());
    for (db::Query* q : {&dmKalvo->dsDocPozCmdCKalvo, &dmKalvo->dsDocPozAvzCKalvo,
                         &dmKalvo->dsDocPozFactCIKalvo, &dmKalvo->dsDocAvzC_Kalvo})
        EXPECT_FALSE(q->isOpen()) << q->name().toStdString();
    const long long hidden = db::Connection::sessionsOpened();
    ASSERT_TRUE(selectOrder("700009"));
    ASSERT_TRUE(selectOrder("700015"));
    EXPECT_EQ(db::Connection::sessionsOpened(), hidden);

    click(wCmdCKalvo->Button3);
    EXPECT_TRUE(wDocPozAvzC->isVisible());
    EXPECT_EQ(articles(wDocPozAvzC->StringGrid1), expectedArticles("AVZ_C", "900015"));
    EXPECT_FALSE(wDocPozAvzC->Edit1->text().isEmpty());
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join("|").toStdString();
}

TEST_F(DocLinesTest, EditableColumnsAndEditsWrittenToTheDatabase) {
    click(wCmdCKalvo->ButtonCauta101);
    showAllThree();

    struct Case {
        DocPozWindow* window;
        QList<bool> editable;  // scv, articol, cant, pret, um, %TVA
    } cases[] = {{wDocPozCmdC, {true, true, true, true, true, true}},
                 {wDocPozAvzC, {false, false, true, false, false, false}},
                 {wDocPozFactCI, {false, false, false, false, false, false}}};
    const QStringList headers{"scv", "articol", "cant", "pret", "um", "%TVA"};
    const QList<int> widths{30, 300, 45, 70, 55, 50};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window->objectName().toStdString());
        const double scale = ui::GridLink::designScale(c.window->StringGrid1);
        QAbstractItemModel* m = c.window->StringGrid1->model();
        ASSERT_EQ(m->columnCount(), 6);
        ASSERT_GT(m->rowCount(), 0);
        for (int col = 0; col < 6; ++col) {
            EXPECT_EQ(m->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString(), headers[col]);
            EXPECT_NEAR(c.window->StringGrid1->horizontalHeader()->sectionSize(col),
                        widths[col] * scale, 1.0);
            EXPECT_EQ(m->index(0, col).flags().testFlag(Qt::ItemIsEditable), c.editable[col]);
            if (!c.editable[col]) {
                EXPECT_FALSE(m->setData(m->index(0, col), "1", Qt::EditRole));
            }
        }
    }

    // The quantity of the note's first line, edited in the grid, is in the database at once.
    QAbstractItemModel* lines = wDocPozAvzC->StringGrid1->model();
    ASSERT_TRUE(lines->setData(lines->index(0, 2), "42", Qt::EditRole));
    EXPECT_EQ(testenv::scalar(testenv::companyDb(),
                              "select cant::text from doc_poz where tip_doc = 'AVZ_C' and nr_doc "
                              "= '900009' and scv = 1"),
              "42");

    // The work point typed into the note's field is written when the field is left, not while
    // it is typed.
    const QString workPoint =
        "select partener_punct_lucru from doc where tip_doc = 'AVZ_C' and "
        "nr_doc = '900009'";
    const QString before = testenv::scalar(testenv::companyDb(), workPoint);
    ASSERT_NE(before, "KALVO Turda");
    wDocPozAvzC->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wDocPozAvzC));
    QTest::mouseClick(wDocPozAvzC->Edit1, Qt::LeftButton);
    ASSERT_TRUE(wDocPozAvzC->Edit1->hasFocus());
    QTest::keyClick(wDocPozAvzC->Edit1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(wDocPozAvzC->Edit1, "KALVO Turda");
    EXPECT_EQ(testenv::scalar(testenv::companyDb(), workPoint), before);
    // Being edited from the first keystroke on, the field itself not written yet.
    EXPECT_TRUE(dmKalvo->dsDocAvzC_Kalvo.editing());
    EXPECT_EQ(dmKalvo->dsDocAvzC_Kalvo.asString("partener_punct_lucru"), before);
    QTest::mouseClick(wDocPozAvzC->StringGrid1->viewport(), Qt::LeftButton);  // leaves the field
    ASSERT_FALSE(wDocPozAvzC->Edit1->hasFocus());
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join("|").toStdString();
    EXPECT_EQ(testenv::scalar(testenv::companyDb(),
                              "select partener_punct_lucru from doc where tip_doc = 'AVZ_C' and "
                              "nr_doc = '900009'"),
              "KALVO Turda");
    EXPECT_FALSE(dmKalvo->dsDocAvzC_Kalvo.editing());
}

TEST_F(DocLinesTest, ClosingTheWindowWritesWhatIsStillBeingTyped) {
    const QString quantity =
        "select cant::text from doc_poz where tip_doc = 'AVZ_C' and nr_doc = '900009' and scv = 1";
    const QString workPoint =
        "select partener_punct_lucru from doc where tip_doc = 'AVZ_C' and nr_doc = '900009'";
    struct Case {
        const char* name;
        std::function<void()> type;  // leaves the typing open
        QString statement;
        QString stored;
    };
    const std::vector<Case> cases{
        {"a quantity in its cell",
         [] {
             QTableView* grid = wDocPozAvzC->StringGrid1;
             grid->setFocus();
             grid->setCurrentIndex(grid->model()->index(0, 2));
             QTest::keyClick(grid, '7');  // the first key opens the cell's editor
             QTest::keyClick(QApplication::focusWidget(), '5');
             ASSERT_NE(QApplication::focusWidget(), grid) << "no cell editor open";
         },
         quantity, "75"},
        {"the work point in its field",
         [] {
             wDocPozAvzC->Edit1->setFocus();
             QTest::keyClick(wDocPozAvzC->Edit1, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(wDocPozAvzC->Edit1, "KALVO Turda");
         },
         workPoint, "KALVO Turda"},
    };
    click(wCmdCKalvo->ButtonCauta101);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showAllThree();  // order 700009 and its note 900009
        wDocPozAvzC->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(wDocPozAvzC));
        c.type();
        ASSERT_NE(testenv::scalar(testenv::companyDb(), c.statement), c.stored);
        wDocPozAvzC->close();
        EXPECT_EQ(testenv::scalar(testenv::companyDb(), c.statement), c.stored);
        EXPECT_FALSE(dmKalvo->dsDocPozAvzCKalvo.isOpen());
    }
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join("|").toStdString();
}

TEST_F(DocLinesTest, WithTheDatabaseAwayEveryWindowIsTriedEmptiedAndFollowsAgainOnceItIsBack) {
    click(wCmdCKalvo->ButtonCauta101);
    showAllThree();  // order 700009: lines, a note and an invoice
    ASSERT_FALSE(articles(wDocPozFactCI->StringGrid1).isEmpty());
    script.clearShown();
    const QString refused = "Baza de date (" + dmCon->conVyr.server +
                            ":1): connection to server at \"" + dmCon->conVyr.server +
                            "\", port 1 failed: Connection refused\nIs the server running on "
                            "that host and accepting TCP/IP connections?";

    DatabaseAway away;
    // Each move: one error box with the database's message once, no names of our own queries
    // before it, and no window shows the order left behind. 700015 has no invoice: its window
    // asks nothing.
    for (const char* order : {"700027", "700015"}) {
        SCOPED_TRACE(order);
        ASSERT_TRUE(clickOrder(order));
        EXPECT_EQ(script.errors(), QStringList{refused + "."});
        script.clearShown();
        for (DocPozWindow* w :
             {static_cast<DocPozWindow*>(wDocPozCmdC), static_cast<DocPozWindow*>(wDocPozAvzC),
              static_cast<DocPozWindow*>(wDocPozFactCI)})
            EXPECT_EQ(w->StringGrid1->model()->rowCount(), 0) << w->objectName().toStdString();
        EXPECT_EQ(wDocPozAvzC->Edit1->text(), "");
    }

    // The note's window, opened while the database is away, shows nothing and says so once.
    wDocPozAvzC->close();
    click(wCmdCKalvo->Button3);
    EXPECT_TRUE(wDocPozAvzC->isVisible());
    EXPECT_EQ(script.errors(), QStringList{refused + "."});
    script.clearShown();

    // Back again: the next move shows that order's documents in every window.
    away.back();
    ASSERT_TRUE(clickOrder("700009"));
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join("|").toStdString();
    EXPECT_EQ(articles(wDocPozCmdC->StringGrid1), expectedArticles("Cmd_C", "700009"));
    EXPECT_EQ(articles(wDocPozAvzC->StringGrid1), expectedArticles("AVZ_C", "900009"));
    EXPECT_EQ(articles(wDocPozFactCI->StringGrid1), expectedArticles("FactCI", "500009"));
    EXPECT_FALSE(wDocPozAvzC->Edit1->text().isEmpty());
}
