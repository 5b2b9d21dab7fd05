// The routes window from the menu (browse: keeping the routes of table ruta) and from the
// work-points window (select: read-only, "Selecteaza"), and the menu's three window buttons.

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "app/u_wMenuKalvo.h"
#include "orders/u_dmKalvo.h"
#include "orders/u_wKalvoFact.h"
#include "orders/u_wKalvoPL.h"
#include "orders/u_wKalvoRute.h"
#include "platform/ui/GridLink.h"
#include "platform/ui/Navigator.h"
#include "tests/rute_pl_fact/WindowsFixture.h"
#include "tests/support/OnScreen.h"
#include "tests/support/Screenshot.h"

namespace {

using ui::NavButton;

QToolButton* nav(NavButton b) { return wKalvoRute->BindNavigator1->button(b); }

QTableView* grid() { return wKalvoRute->StringGrid1; }

// What the operator can do in the grid's route name cell of the first row.
bool nameCellEditable() {
    return grid()->model()->flags(grid()->model()->index(0, 1)).testFlag(Qt::ItemIsEditable);
}
bool checkBoxEditable() {
    return grid()->model()->flags(grid()->model()->index(0, 2)).testFlag(Qt::ItemIsUserCheckable);
}

struct Mode {
    bool navigator, selecteaza, editable;
};
Mode modeShown() {
    return {!wKalvoRute->BindNavigator1->isHidden(), !wKalvoRute->ButtonSelecteaza->isHidden(),
            nameCellEditable() && checkBoxEditable()};
}

QString routeRow(const QString& ruta) {
    return WindowsTest::sql(
        "select den_ruta || '|' || eu_punct_lucru || '|' || coalesce(discontinued::text, 'null') "
        "from ruta where ruta = $1",
        {ruta});
}

// Types into a grid cell the way the cell editor commits it.
void setCell(int row, int column, const QString& text) {
    grid()->model()->setData(grid()->model()->index(row, column), text, Qt::EditRole);
}

}  // namespace

using RoutesWindowTest = WindowsTest;

TEST_F(RoutesWindowTest, MenuShowsBrowseModeAgainAfterASelectModeUse) {
    signedIn();
    click(wMenuKalvo->Button3);
    ASSERT_TRUE(wKalvoRute->isVisible());
    EXPECT_EQ(column(grid(), 0),
              QStringList({"Centru", "Drumul lui Ion's", "NORD", "Nord", "Sud", "Vest"}));
    Mode m = modeShown();
    EXPECT_TRUE(m.navigator);
    EXPECT_FALSE(m.selecteaza);
    EXPECT_TRUE(m.editable);
    wKalvoRute->close();

    click(wMenuKalvo->Button4);
    ASSERT_TRUE(wKalvoPL->isVisible());
    Mode inSelect{};
    script.onModal("wKalvoRute", [&](QWidget*) {
        inSelect = modeShown();
        return ui::ModalResult::Cancel;  // the close box
    });
    click(wKalvoPL->Button1);
    EXPECT_EQ(script.windows(), QStringList({"wKalvoRute"}));
    EXPECT_FALSE(inSelect.navigator);
    EXPECT_TRUE(inSelect.selecteaza);
    EXPECT_FALSE(inSelect.editable);

    click(wMenuKalvo->Button3);
    m = modeShown();
    EXPECT_TRUE(m.navigator);
    EXPECT_FALSE(m.selecteaza);
    EXPECT_TRUE(m.editable);
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join('\n').toStdString();
}

TEST_F(RoutesWindowTest, MenuButtonsShowEachWindowOnceNonModally) {
    signedIn();
    for (int press = 0; press < 2; ++press) {
        click(wMenuKalvo->Button3);
        click(wMenuKalvo->Button4);
        click(wMenuKalvo->Button5);
    }
    EXPECT_TRUE(wKalvoRute->isVisible());
    EXPECT_TRUE(wKalvoPL->isVisible());
    EXPECT_TRUE(wKalvoFact->isVisible());
    EXPECT_TRUE(script.windows().isEmpty());
    EXPECT_EQ(wKalvoPL->StringGrid1->model()->rowCount(), 20);
    // The invoices wait for "Cauta".
    EXPECT_FALSE(wKalvoFact->dsKalvoFact.isOpen());
    // Closing only hides; the menu shows the same window again with its rows.
    wKalvoRute->close();
    EXPECT_FALSE(wKalvoRute->isVisible());
    // Shown again, the list is read again.
    testenv::exec(testenv::companyDb(),
                  "insert into ruta (ruta, den_ruta, eu_punct_lucru) values ('Est', 'Ruta Est', "
                  "'SEDIUL CENTRAL')");
    click(wMenuKalvo->Button3);
    EXPECT_TRUE(wKalvoRute->isVisible());
    EXPECT_EQ(grid()->model()->rowCount(), 7);
    EXPECT_TRUE(column(grid(), 0).contains("Est"));
}

TEST_F(RoutesWindowTest, InsertEditToggleAndDeleteReachTheTable) {
    signedIn();
    click(wMenuKalvo->Button3);

    // A new route starts with the central work point; typed cells wait for Post.
    click(nav(NavButton::Insert));
    EXPECT_EQ(dmKalvo->dsRuta.asString("eu_punct_lucru"), "SEDIUL CENTRAL");
    const int row = dmKalvo->dsRuta.currentRow();
    setCell(row, 0, "Est");
    setCell(row, 1, "Ruta Est - Constanta");
    EXPECT_EQ(sql("select count(*) from ruta where ruta = 'Est'"), "0");
    click(nav(NavButton::Post));
    // The database's default comes back into the row.
    EXPECT_EQ(routeRow("Est"), "Ruta Est - Constanta|SEDIUL CENTRAL|false");
    EXPECT_EQ(dmKalvo->dsRuta.value("discontinued"), QVariant(false));

    // A browsed row's edited cell and check box are written at once.
    ASSERT_TRUE(selectRow(grid(), 0, "Sud"));
    setCell(dmKalvo->dsRuta.currentRow(), 1, "Ruta Sud noua");
    EXPECT_EQ(routeRow("Sud"), "Ruta Sud noua|SEDIUL CENTRAL|false");
    ASSERT_TRUE(selectRow(grid(), 0, "Centru"));
    grid()->model()->setData(grid()->model()->index(dmKalvo->dsRuta.currentRow(), 2), Qt::Checked,
                             Qt::CheckStateRole);
    EXPECT_EQ(routeRow("Centru"), "Ruta Centru - Arges, Valcea|SEDIUL CENTRAL|true");

    // Delete asks first; Cancel keeps the row, OK removes it.
    ASSERT_TRUE(selectRow(grid(), 0, "Vest"));
    script.answerConfirm(false);
    click(nav(NavButton::Delete));
    EXPECT_EQ(sql("select count(*) from ruta where ruta = 'Vest'"), "1");
    script.answerConfirm(true);
    click(nav(NavButton::Delete));
    EXPECT_EQ(sql("select count(*) from ruta where ruta = 'Vest'"), "0");
    EXPECT_FALSE(column(grid(), 0).contains("Vest"));
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join('\n').toStdString();
}

TEST_F(RoutesWindowTest, RefusedRouteStaysBeingInsertedWithTheServersMessage) {
    signedIn();
    click(wMenuKalvo->Button3);
    click(nav(NavButton::Insert));
    const int row = dmKalvo->dsRuta.currentRow();
    setCell(row, 0, "Nord");  // taken
    setCell(row, 1, "Alta ruta");
    click(nav(NavButton::Post));
    ASSERT_EQ(script.errors().size(), 1);
    EXPECT_TRUE(script.errors().first().contains("ruta_pkey"))
        << script.errors().first().toStdString();
    EXPECT_EQ(dmKalvo->dsRuta.state(), db::Dataset::State::Insert);
    EXPECT_EQ(cellText(grid(), row, 1), "Alta ruta");
    EXPECT_EQ(routeRow("Nord"), "Ruta Nord - Brasov, Sibiu|SEDIUL CENTRAL|false");

    // Corrected, the same row goes in.
    setCell(row, 0, "Nord-Est");
    click(nav(NavButton::Post));
    EXPECT_EQ(dmKalvo->dsRuta.state(), db::Dataset::State::Browse);
    EXPECT_EQ(routeRow("Nord-Est"), "Alta ruta|SEDIUL CENTRAL|false");
}

TEST_F(RoutesWindowTest, EveryColumnShowsItsHeaderWholeAndAGlnFits) {
    signedIn();
    click(wMenuKalvo->Button3);
    click(wMenuKalvo->Button4);
    click(wMenuKalvo->Button5);
    click(wKalvoFact->Button1);
    for (QTableView* view :
         {wKalvoRute->StringGrid1, wKalvoPL->StringGrid1, wKalvoFact->Grid1, wKalvoFact->Grid2}) {
        QFont font = view->horizontalHeader()->font();
        font.setBold(true);
        const QFontMetrics metrics(font);
        for (int c = 0; c < view->model()->columnCount(); ++c) {
            const QString caption = view->model()->headerData(c, Qt::Horizontal).toString();
            EXPECT_GE(view->columnWidth(c), metrics.horizontalAdvance(caption) + 8)
                << view->window()->objectName().toStdString() << " " << caption.toStdString();
        }
    }
    QTableView* points = wKalvoPL->StringGrid1;
    // The text and the cell's margins.
    EXPECT_GE(points->columnWidth(2), points->fontMetrics().horizontalAdvance("5940000000018") + 8);
    // Widths the form gives, where they fit already, keep their proportions at the font in use.
    EXPECT_NEAR(wKalvoRute->StringGrid1->columnWidth(0),
                300 * ui::GridLink::designScale(wKalvoRute->StringGrid1), 1.0);
    EXPECT_NEAR(wKalvoFact->Grid1->columnWidth(5),
                200 * ui::GridLink::designScale(wKalvoFact->Grid1), 1.0);
}

TEST_F(RoutesWindowTest, PostWritesWhatTheCellEditorShowsAndCancelDropsIt) {
    signedIn();
    click(wMenuKalvo->Button3);
    activate(wKalvoRute);
    db::Query& routes = dmKalvo->dsRuta;

    // A new route whose name is still in its cell editor when Post is pressed.
    click(nav(NavButton::Insert));
    const int added = routes.currentRow();
    grid()->setFocus();
    key(Qt::Key_Home);  // its first cell
    ASSERT_EQ(grid()->currentIndex(), grid()->model()->index(added, 0));
    keys("Est");
    key(Qt::Key_Tab);  // on to the name's cell
    keys("Ruta Est - Constanta");
    ASSERT_NE(grid()->viewport()->findChild<QLineEdit*>(), nullptr) << "no cell editor open";
    click(nav(NavButton::Post));
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join('\n').toStdString();
    EXPECT_EQ(routeRow("Est"), "Ruta Est - Constanta|SEDIUL CENTRAL|false");
    EXPECT_EQ(routes.state(), db::Dataset::State::Browse);

    // An existing name retyped: Post is offered from the first keystroke and stores the new name.
    const int sud = column(grid(), 0).indexOf("Sud");
    clickCell(grid(), sud, 1);
    keys("Ruta Sud noua");
    EXPECT_EQ(routes.state(), db::Dataset::State::Edit);
    EXPECT_TRUE(nav(NavButton::Post)->isEnabled());
    EXPECT_TRUE(nav(NavButton::Cancel)->isEnabled());
    EXPECT_EQ(routeRow("Sud"), "Ruta Sud - Prahova, Bucuresti|SEDIUL CENTRAL|false");
    click(nav(NavButton::Post));
    EXPECT_EQ(routeRow("Sud"), "Ruta Sud noua|SEDIUL CENTRAL|false");
    EXPECT_EQ(cellText(grid(), sud, 1), "Ruta Sud noua");
    EXPECT_FALSE(nav(NavButton::Post)->isEnabled());

    // Cancel drops the typed name: not written then, nor when the grid is left later.
    const int nord = column(grid(), 0).indexOf("Nord");
    clickCell(grid(), nord, 1);
    keys("Alt nume");
    click(nav(NavButton::Cancel));
    EXPECT_EQ(routes.state(), db::Dataset::State::Browse);
    EXPECT_EQ(cellText(grid(), nord, 1), "Ruta Nord - Brasov, Sibiu");
    key(Qt::Key_Return);
    clickCell(grid(), sud, 0);
    EXPECT_EQ(routeRow("Nord"), "Ruta Nord - Brasov, Sibiu|SEDIUL CENTRAL|false");

    // Escape in the cell editor drops the edit its keystroke started.
    const int vest = column(grid(), 0).indexOf("Vest");
    clickCell(grid(), vest, 1);
    keys("Alt nume");
    key(Qt::Key_Escape);
    EXPECT_EQ(routes.state(), db::Dataset::State::Browse);
    EXPECT_FALSE(nav(NavButton::Post)->isEnabled());
    EXPECT_EQ(routeRow("Vest"), "Ruta Vest (desfiintata)|SEDIUL CENTRAL|true");
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join('\n').toStdString();
}

TEST_F(RoutesWindowTest, AClickOnACheckBoxMakesItsCellCurrent) {
    signedIn();
    click(wMenuKalvo->Button3);
    activate(wKalvoRute);
    const QStringList keysBefore = column(grid(), 0);
    const int centru = keysBefore.indexOf("Centru");
    const int sud = keysBefore.indexOf("Sud");
    clickCell(grid(), centru, 0);
    ASSERT_EQ(grid()->currentIndex(), grid()->model()->index(centru, 0));

    clickCheckBox(grid(), sud, 2);
    EXPECT_EQ(routeRow("Sud"), "Ruta Sud - Prahova, Bucuresti|SEDIUL CENTRAL|true");
    EXPECT_EQ(grid()->currentIndex(), grid()->model()->index(sud, 2));
    EXPECT_EQ(dmKalvo->dsRuta.asString("ruta"), "Sud");

    // Space works on that box, not on the cell that was current before.
    key(Qt::Key_Space);
    key(Qt::Key_Return);
    EXPECT_EQ(routeRow("Sud"), "Ruta Sud - Prahova, Bucuresti|SEDIUL CENTRAL|false");
    EXPECT_EQ(column(grid(), 0), keysBefore);
    EXPECT_EQ(sql("select string_agg(ruta, ',' order by ruta) from ruta"),
              "Centru,Drumul lui Ion's,NORD,Nord,Sud,Vest");
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join('\n').toStdString();
}

TEST_F(RoutesWindowTest, EveryColumnInViewAtTheWindowsOwnSize) {
    signedIn();
    click(wMenuKalvo->Button3);
    click(wMenuKalvo->Button5);
    click(wKalvoFact->Button1);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    ASSERT_GT(wKalvoFact->Grid2->model()->rowCount(), 0);
    // Each window was designed to show its columns side by side: at the font in use it shows
    // them whole, at no less than their designed proportions, and still fits the screen.
    const struct {
        QWidget* window;
        QTableView* grid;
        QSize designed;  // the window's client size; the totals grid's own
        QList<int> widths;
    } cases[] = {
        {wKalvoRute, wKalvoRute->StringGrid1, {704, 485}, {300, 300, 80}},
        {wKalvoFact, wKalvoFact->Grid1, {1008, 574}, {80, 80, 120, 120, 100, 200, 80, 80, 120}},
        {wKalvoFact, wKalvoFact->Grid2, {329, 145}, {150, 150}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.window->objectName() + " " + c.grid->objectName()).toStdString());
        EXPECT_EQ(testsupport::columnsOutOfView(c.grid), QStringList());
        const double scale = ui::GridLink::designScale(c.grid);
        ASSERT_EQ(c.grid->model()->columnCount(), c.widths.size());
        for (int col = 0; col < c.widths.size(); ++col)
            EXPECT_GE(c.grid->columnWidth(col), qRound(c.widths[col] * scale)) << col;
        // Widened where the columns need it, never narrowed; a window keeps its height.
        const bool ownGrid = c.grid == wKalvoFact->Grid2;
        EXPECT_GE((ownGrid ? c.grid : c.window)->width(), c.designed.width());
        if (!ownGrid) {
            EXPECT_EQ(c.window->height(), c.designed.height());
        }
        EXPECT_EQ(testsupport::outsideScreen(c.window), QString());
        testsupport::screenshot(c.window, c.window->objectName());
    }
}
