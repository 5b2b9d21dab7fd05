// The work-points window: the two prefix filters, the edits that write on leaving, the route
// chosen in the routes window, and posts the database refuses.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <functional>

#include "app/u_wMenuKalvo.h"
#include "connection/u_dmCon.h"
#include "orders/u_dmKalvo.h"
#include "orders/u_wKalvoPL.h"
#include "orders/u_wKalvoRute.h"
#include "platform/ui/Navigator.h"
#include "tests/rute_pl_fact/WindowsFixture.h"

namespace {

using ui::NavButton;

// The work-points grid, the dataset behind it and a navigator button by kind.
QTableView* grid() { return wKalvoPL->StringGrid1; }
db::Query& points() { return dmKalvo->dsPartPctLucruKalvo; }
QToolButton* nav(NavButton b) { return wKalvoPL->BindNavigator1->button(b); }

// Only the set of names is compared, not the grid's order, so the shown column is sorted the way
// the expected lists are written.
QStringList sorted(QStringList l) {
    std::sort(l.begin(), l.end());
    return l;
}

// Reads the stored route of one work point of the sample partner straight from the database,
// giving '<null>' when there is none, so an edit not yet posted never shows here.
QString storedRoute(const QString& workPoint) {
    return WindowsTest::sql(
        "select coalesce(ruta, '<null>') from partener_punct_lucru where partener = "
        "'KALVO MARKET SRL' and partener_punct_lucru = $1",
        {workPoint});
}

// The routes window's answer in select mode: move to route (when given) and press
// "Selecteaza"; or close the window.
testsupport::ModalScript::WindowStep choose(const QString& route) {
    // The route is captured by value because the step runs later, when the routes window is shown
    // modally.
    return [route](QWidget*) {
        // A null route leaves the current row as it is, as needed for a list with no rows.
        if (!route.isNull()) {
            EXPECT_TRUE(WindowsTest::selectRow(wKalvoRute->StringGrid1, 0, route))
                << route.toStdString();
        }
        WindowsTest::click(wKalvoRute->ButtonSelecteaza);
        // Selecteaza decides the outcome; the step returns None.
        return ui::ModalResult::None;
    };
}

}  // namespace

class WorkPointsWindowTest : public WindowsTest {
  protected:
    void SetUp() override {
        WindowsTest::SetUp();
        if (HasFatalFailure()) return;
        signedIn();
        click(wMenuKalvo->Button4);
        // The sample has 20 work points, all shown before any filter; every test starts from that.
        ASSERT_EQ(grid()->model()->rowCount(), 20);
    }
};

struct FilterCase {
    // name is typed into Edit4 and locality into Edit5; shown lists the names expected, sorted.
    const char* name;
    const char* locality;
    QStringList shown;
};

TEST_F(WorkPointsWindowTest, FiltersByTheBeginningOfNameAndLocalityIgnoringCase) {
    // Matching is a case-insensitive prefix: "kalvo b" finds both Brasov and both Bucuresti
    // points. In "KALVO_S" the underscore matches the space, giving Sibiu and Sighisoara, and
    // "%iulia" matches inside the name.
    const QList<FilterCase> cases{
        {"kalvo b",
         "",
         {"KALVO Brasov Centru", "KALVO Brasov Tractorul", "KALVO Bucuresti Militari",
          "KALVO Bucuresti Titan"}},
        {"KALVO BRASOV", "", {"KALVO Brasov Centru", "KALVO Brasov Tractorul"}},
        {"", "bra", {"KALVO Brasov Centru", "KALVO Brasov Tractorul"}},
        // A quote is matched literally.
        {"Kalvo D'", "", {"KALVO D'Alba Iulia"}},
        // Wildcards stay wildcards.
        {"%iulia", "", {"KALVO D'Alba Iulia"}},
        {"KALVO_S", "", {"KALVO Sibiu", "KALVO Sighisoara"}},
        // Without a locality a work point passes only while the locality edit is empty.
        {"KALVO P",
         "",
         {"KALVO Pitesti", "KALVO Ploiesti Est", "KALVO Ploiesti Vest", "KALVO Pop-up Mall"}},
        {"KALVO P", "P", {"KALVO Pitesti", "KALVO Ploiesti Est", "KALVO Ploiesti Vest"}},
        {"KALVO Brasov", "Sibiu", {}},
        {"", "x", {}},
        // Odd input filters, it never fails.
        {"   ", "", {}},
        {"KALVO\\B", "", {}},
        {"KALVO B\\", "", {}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.locality);
        // Both edits cleared first, which must show all 20 rows again before the case types.
        wKalvoPL->Edit4->clear();
        wKalvoPL->Edit5->clear();
        EXPECT_EQ(grid()->model()->rowCount(), 20);
        // Key clicks, so the window sees every change as the operator makes it.
        type(wKalvoPL->Edit4, QString::fromUtf8(c.name));
        type(wKalvoPL->Edit5, QString::fromUtf8(c.locality));
        EXPECT_EQ(sorted(column(grid(), 0)), c.shown);
    }
    // A very long text too.
    wKalvoPL->Edit5->clear();
    // setText rather than 1206 key clicks; the window must filter on such a text without an error.
    wKalvoPL->Edit4->setText("KALVO " + QString(1200, 'x'));
    EXPECT_EQ(grid()->model()->rowCount(), 0);
    wKalvoPL->Edit4->setText("KALVO ");
    // Going back to the common prefix shows all 20 again.
    EXPECT_EQ(grid()->model()->rowCount(), 20);
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join('\n').toStdString();
}

TEST_F(WorkPointsWindowTest, FilterTextQuotesTheTypedValueAndClearingShowsAll) {
    type(wKalvoPL->Edit4, "Ab");
    // The filter uses * as the prefix wildcard, and an empty edit becomes '*' alone.
    EXPECT_EQ(points().filter(), "partener_punct_lucru = 'Ab*' and localit_punct_lucru = '*'");
    wKalvoPL->Edit4->clear();
    type(wKalvoPL->Edit5, "O'B");
    // The quote in O'B is doubled inside the quoted value: 'O''B*'.
    EXPECT_EQ(points().filter(), "partener_punct_lucru = '*' and localit_punct_lucru = 'O''B*'");
    EXPECT_EQ(grid()->model()->rowCount(), 0);
    // Both empty: filtering off, the last expression kept without effect.
    wKalvoPL->Edit5->clear();
    // Emptying the last edit switches filtering off instead of setting an all-'*' expression.
    EXPECT_FALSE(points().filtered());
    EXPECT_EQ(points().filter(), "partener_punct_lucru = '*' and localit_punct_lucru = 'O''B*'");
    EXPECT_EQ(grid()->model()->rowCount(), 20);
    // A reload keeps the filter.
    type(wKalvoPL->Edit4, "KALVO Brasov");
    // Refresh reloads the rows and the KALVO Brasov filter still applies, leaving 2.
    click(nav(NavButton::Refresh));
    EXPECT_EQ(grid()->model()->rowCount(), 2);
}

TEST_F(WorkPointsWindowTest, ChosenRouteWaitsInEditModeForPostOrCancel) {
    for (const bool post : {true, false}) {
        SCOPED_TRACE(post ? "post" : "cancel");
        // Each pass restores the sample and reloads, so the cancel pass starts from Nord again
        // after the post pass stored Sud.
        testenv::resetSample();
        click(nav(NavButton::Refresh));
        ASSERT_TRUE(selectRow(grid(), 0, "KALVO Sibiu"));
        ASSERT_EQ(wKalvoPL->EditRuta->text(), "Nord");
        script.onModal("wKalvoRute", choose("Sud"));
        click(wKalvoPL->Button1);
        EXPECT_EQ(script.windows().size(), 1);
        // Empties the record of shown windows, so the next pass counts only its own.
        script.clearShown();
        // Choosing a route only puts the row in edit; the database keeps Nord until Post.
        EXPECT_EQ(points().state(), db::Dataset::State::Edit);
        EXPECT_EQ(wKalvoPL->EditRuta->text(), "Sud");
        EXPECT_EQ(storedRoute("KALVO Sibiu"), "Nord");  // nothing posted yet
        click(nav(post ? NavButton::Post : NavButton::Cancel));
        EXPECT_EQ(points().state(), db::Dataset::State::Browse);
        EXPECT_EQ(storedRoute("KALVO Sibiu"), post ? "Sud" : "Nord");
        EXPECT_EQ(wKalvoPL->EditRuta->text(), post ? "Sud" : "Nord");
    }
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join('\n').toStdString();
}

TEST_F(WorkPointsWindowTest, SelectModeClosedWithoutSelecteazaChangesNothing) {
    ASSERT_TRUE(selectRow(grid(), 0, "KALVO Turda"));
    // The routes window is closed by its close box after moving to Sud, which must leave the work
    // point's route and browse state as they were.
    script.onModal("wKalvoRute", [](QWidget*) {
        EXPECT_TRUE(WindowsTest::selectRow(wKalvoRute->StringGrid1, 0, "Sud"));
        return ui::ModalResult::Cancel;
    });
    click(wKalvoPL->Button1);
    EXPECT_EQ(script.windows(), QStringList({"wKalvoRute"}));
    EXPECT_EQ(points().state(), db::Dataset::State::Browse);
    EXPECT_EQ(wKalvoPL->EditRuta->text(), "Drumul lui Ion's");
}

TEST_F(WorkPointsWindowTest, EmptyRouteListStoresNoRoute) {
    // With the routes table empty, the select-mode list shows no rows.
    testenv::exec(testenv::companyDb(), "delete from ruta");
    ASSERT_TRUE(selectRow(grid(), 0, "KALVO Turda"));
    // Selecteaza with no current row gives an empty route in edit mode, which Post stores as NULL.
    script.onModal("wKalvoRute", choose(QString()));
    click(wKalvoPL->Button1);
    EXPECT_EQ(wKalvoRute->StringGrid1->model()->rowCount(), 0);
    EXPECT_EQ(points().state(), db::Dataset::State::Edit);
    EXPECT_EQ(wKalvoPL->EditRuta->text(), "");
    click(nav(NavButton::Post));
    EXPECT_EQ(storedRoute("KALVO Turda"), "<null>");
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join('\n').toStdString();
}

TEST_F(WorkPointsWindowTest, EditsWriteOnLeavingAndARefusedPostKeepsTheEdit) {
    ASSERT_TRUE(selectRow(grid(), 0, "KALVO Iasi"));
    // The window is made active so that the focus changes below reach the edit.
    QApplication::setActiveWindow(wKalvoPL);
    wKalvoPL->Edit2->setFocus();
    // Selecting everything makes the typed code replace the old one instead of adding to it.
    wKalvoPL->Edit2->selectAll();
    type(wKalvoPL->Edit2, "KLV-IS-1");
    // Being edited from the first keystroke (Post offered), the field written only on leaving.
    EXPECT_EQ(points().state(), db::Dataset::State::Edit);
    EXPECT_TRUE(nav(NavButton::Post)->isEnabled());
    // While the edit has the focus, the dataset still holds the old code.
    EXPECT_EQ(points().asString("cod_partener_punct_lucru"), "KLV-018");
    wKalvoPL->EditRuta->setFocus();  // leaving the edit writes it
    EXPECT_EQ(points().asString("cod_partener_punct_lucru"), "KLV-IS-1");
    // Leaving writes into the dataset row only; the table keeps the old code until Post.
    EXPECT_EQ(sql("select cod_partener_punct_lucru from partener_punct_lucru where "
                  "partener_punct_lucru = 'KALVO Iasi'"),
              "KLV-018");

    // Vest is discontinued: the database refuses the work point on it.
    script.onModal("wKalvoRute", choose("Vest"));
    click(wKalvoPL->Button1);
    // The modal routes window took the activation, so the work-points window is made active again
    // before Post.
    QApplication::setActiveWindow(wKalvoPL);
    click(nav(NavButton::Post));
    ASSERT_EQ(script.errors().size(), 1);
    EXPECT_TRUE(script.errors().first().contains("Ruta Vest este desfiintata"))
        << script.errors().first().toStdString();
    // After the refusal the row stays in edit with the chosen route and the typed code shown, and
    // the stored route is still Centru.
    EXPECT_EQ(points().state(), db::Dataset::State::Edit);
    EXPECT_EQ(wKalvoPL->EditRuta->text(), "Vest");
    EXPECT_EQ(wKalvoPL->Edit2->text(), "KLV-IS-1");
    EXPECT_EQ(storedRoute("KALVO Iasi"), "Centru");

    // Typed instead, the route goes in with the code.
    wKalvoPL->EditRuta->setFocus();
    wKalvoPL->EditRuta->selectAll();
    type(wKalvoPL->EditRuta, "Sud");
    // Moving the focus away writes the typed route into the row before Post.
    wKalvoPL->Edit2->setFocus();
    click(nav(NavButton::Post));
    // No new message: the count stays at the one from the refused post.
    EXPECT_EQ(script.errors().size(), 1);
    EXPECT_EQ(points().state(), db::Dataset::State::Browse);
    // One post stores both the code and the route typed before it.
    EXPECT_EQ(sql("select cod_partener_punct_lucru || '|' || ruta from partener_punct_lucru "
                  "where partener_punct_lucru = 'KALVO Iasi'"),
              "KLV-IS-1|Sud");
}

TEST_F(WorkPointsWindowTest, PostWhileTheDatabaseIsDownKeepsTheEditForLater) {
    ASSERT_TRUE(selectRow(grid(), 0, "KALVO Sibiu"));
    script.onModal("wKalvoRute", choose("Centru"));
    click(wKalvoPL->Button1);
    const int port = dmCon->conVyr.port;
    // Port 1 makes the post fail to connect; the real port is kept to put back.
    dmCon->conVyr.port = 1;  // nothing listens there
    click(nav(NavButton::Post));
    ASSERT_EQ(script.errors().size(), 1);
    // A failed connection keeps the row in edit, as a refusal does.
    EXPECT_EQ(points().state(), db::Dataset::State::Edit);
    EXPECT_EQ(wKalvoPL->EditRuta->text(), "Centru");
    dmCon->conVyr.port = port;
    // With the port back, the same edit posts and adds no second message.
    click(nav(NavButton::Post));
    EXPECT_EQ(script.errors().size(), 1);
    EXPECT_EQ(storedRoute("KALVO Sibiu"), "Centru");
}

TEST_F(WorkPointsWindowTest, PostWritesTheCodeStillBeingTypedAndCancelDropsIt) {
    ASSERT_TRUE(selectRow(grid(), 0, "KALVO Sibiu"));
    script.onModal("wKalvoRute", choose("Sud"));
    click(wKalvoPL->Button1);
    activate(wKalvoPL);
    QTest::mouseClick(wKalvoPL->Edit2, Qt::LeftButton);
    // Asserted because key and keys send to whichever widget has the focus.
    ASSERT_TRUE(wKalvoPL->Edit2->hasFocus());
    key(Qt::Key_A, Qt::ControlModifier);
    keys("KLV-SB-9");
    click(nav(NavButton::Post));  // the field is not left
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join('\n').toStdString();
    // Post takes the code still in the focused edit, together with the chosen route Sud.
    EXPECT_EQ(points().state(), db::Dataset::State::Browse);
    EXPECT_EQ(sql("select cod_partener_punct_lucru || '|' || ruta from partener_punct_lucru "
                  "where partener_punct_lucru = 'KALVO Sibiu'"),
              "KLV-SB-9|Sud");
    EXPECT_EQ(wKalvoPL->Edit2->text(), "KLV-SB-9");

    // Cancel drops what is typed; leaving the field afterwards writes nothing.
    key(Qt::Key_A, Qt::ControlModifier);
    keys("KLV-X");
    EXPECT_TRUE(nav(NavButton::Cancel)->isEnabled());
    click(nav(NavButton::Cancel));
    // Cancel puts the last posted code back into the edit.
    EXPECT_EQ(wKalvoPL->Edit2->text(), "KLV-SB-9");
    // Leaving the field after Cancel must not write KLV-X into the row.
    wKalvoPL->EditRuta->setFocus();
    EXPECT_EQ(points().state(), db::Dataset::State::Browse);
    // Refresh reloads from the database, showing KLV-X was never stored.
    click(nav(NavButton::Refresh));
    EXPECT_EQ(sql("select cod_partener_punct_lucru from partener_punct_lucru "
                  "where partener_punct_lucru = 'KALVO Sibiu'"),
              "KLV-SB-9");
    EXPECT_EQ(wKalvoPL->Edit2->text(), "KLV-SB-9");

    // A code typed before the route button belongs to the row the chosen route goes into.
    wKalvoPL->Edit2->setFocus();
    key(Qt::Key_A, Qt::ControlModifier);
    keys("KLV-SB-10");
    script.onModal("wKalvoRute", choose("Centru"));
    click(wKalvoPL->Button1);
    activate(wKalvoPL);
    // The code typed before the routes window was used is still there, and one post stores it with
    // Centru.
    EXPECT_EQ(wKalvoPL->Edit2->text(), "KLV-SB-10");
    EXPECT_EQ(wKalvoPL->EditRuta->text(), "Centru");
    click(nav(NavButton::Post));
    EXPECT_EQ(sql("select cod_partener_punct_lucru || '|' || ruta from partener_punct_lucru "
                  "where partener_punct_lucru = 'KALVO Sibiu'"),
              "KLV-SB-10|Centru");
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join('\n').toStdString();
}

TEST_F(WorkPointsWindowTest, TheRoutesListAnswersEnterEscapeAndTabInSelectMode) {
    struct Case {
        const char* name;
        // keysInList runs inside the routes window after the route Sud's name cell is clicked;
        // route is the work point's route afterwards, null when nothing is chosen.
        std::function<void()> keysInList;  // with the route Sud clicked
        QString route;                     // the work point's route afterwards (edit mode)
    };
    // In the list's order Centru, Drumul lui Ion's, NORD, Nord, Sud, Vest, Down from Sud reaches
    // Vest.
    const std::vector<Case> cases{
        {"Enter chooses", [] { key(Qt::Key_Return); }, "Sud"},
        {"Tab leaves the list, the route stays; Enter on Selecteaza",
         [] {
             key(Qt::Key_Tab);
             EXPECT_EQ(dmKalvo->dsRuta.asString("ruta"), "Sud");
             EXPECT_EQ(QApplication::focusWidget(), wKalvoRute->ButtonSelecteaza);
             key(Qt::Key_Return);
         },
         "Sud"},
        {"Down, Enter",
         [] {
             key(Qt::Key_Down);
             key(Qt::Key_Return);
         },
         "Vest"},
        {"Escape closes as the close box does", [] { key(Qt::Key_Escape); }, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cancel ends the edit the previous case left, so each case starts in browse on KALVO
        // Turda.
        click(nav(NavButton::Cancel));
        ASSERT_TRUE(selectRow(grid(), 0, "KALVO Turda"));
        bool closed = false;
        script.onModal("wKalvoRute", [&](QWidget* w) {
            // The routes window is activated so the clicks and keys of the case reach it.
            activate(w);
            const int sud = column(wKalvoRute->StringGrid1, 0).indexOf("Sud");
            clickCell(wKalvoRute->StringGrid1, sud, 1);
            c.keysInList();
            closed = !w->isVisible();
            // The step closes the window itself when the keys did not, so the modal window does
            // not stay open waiting.
            if (!closed) w->close();
            return ui::ModalResult::None;
        });
        click(wKalvoPL->Button1);
        EXPECT_TRUE(closed);
        // A null route means nothing was chosen: browse state and the old route still shown.
        EXPECT_EQ(points().state(),
                  c.route.isNull() ? db::Dataset::State::Browse : db::Dataset::State::Edit);
        EXPECT_EQ(wKalvoPL->EditRuta->text(), c.route.isNull() ? "Drumul lui Ion's" : c.route);
    }
    // No case posts, so the stored route is the original one.
    EXPECT_EQ(storedRoute("KALVO Turda"), "Drumul lui Ion's");

    // Browse mode: Escape in the list closes nothing, Tab walks the cells to edit them.
    click(nav(NavButton::Cancel));
    // The edit of the last case is cancelled before the routes window is opened from the menu, in
    // browse mode.
    click(wMenuKalvo->Button3);
    activate(wKalvoRute);
    clickCell(wKalvoRute->StringGrid1, 0, 0);
    // In browse mode Escape leaves the window open and Tab moves from column 0 to column 1.
    key(Qt::Key_Escape);
    EXPECT_TRUE(wKalvoRute->isVisible());
    key(Qt::Key_Tab);
    EXPECT_EQ(wKalvoRute->StringGrid1->currentIndex().column(), 1);
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join('\n').toStdString();
}
