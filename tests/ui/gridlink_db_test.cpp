// The grid link on a real query: the routes of the company test database.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include "platform/db/Locale.h"
#include "platform/db/Query.h"
#include "platform/ui/GridLink.h"
#include "tests/support/ModalScript.h"
#include "tests/support/TestEnv.h"
#include "tests/ui/MemRoutes.h"

namespace {

// Runs against the company test database through DbTest; each test starts from the routes as the
// database holds them.
class GridLinkOnRoutes : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        // A fatal failure in the base setup leaves no usable connection, so nothing below may run.
        if (HasFatalFailure()) return;
        testenv::configure(con, testenv::companyDb());
        using db::FieldDef;
        dsRuta.connection = &con;
        // The tests count on this order: Centru at row 0, Drumul lui Ion's at 1, Sud at 4 and Vest
        // at 5, six rows in all.
        dsRuta.setSql("select * from ruta order by ruta ;");
        dsRuta.setFieldDefs({FieldDef::str("ruta", 50, true), FieldDef::str("den_ruta", 100, true),
                             FieldDef::str("eu_punct_lucru", 50, true),
                             FieldDef::of("discontinued", db::FieldType::Boolean)});
        dsRuta.readBack = true;
        dsRuta.open();
        view.resize(800, 300);
        // An empty caption shows the field name, while den_ruta is headed denRuta; the last flag
        // turns the Boolean discontinued column into check boxes.
        link = std::make_unique<ui::GridLink>(
            &view, &dsRuta,
            QList<ui::ColumnSpec>{{"ruta", "", 300, false, false},
                                  {"den_ruta", "denRuta", 300, false, false},
                                  {"discontinued", "", 80, false, true}});
        view.show();
    }
    QString cell(int row, int column) const {
        return view.model()->index(row, column).data().toString();
    }
    // Gives -1 unless exactly one row is selected, so an empty or a multiple selection fails any
    // row comparison.
    int selectedRow() const {
        const auto rows = view.selectionModel()->selectedRows();
        return rows.size() == 1 ? rows[0].row() : -1;
    }
    QRect rect(int row, int column) const {
        return view.visualRect(view.model()->index(row, column));
    }
    // Reads straight from the database rather than through dsRuta, cast to text so a Boolean reads
    // "true" or "false"; the route is a bound parameter, and only the column name is spliced in.
    QString dbValue(const QString& column, const QString& ruta) const {
        return testenv::scalar(testenv::companyDb(),
                               QString("select %1::text from ruta where ruta = $1").arg(column),
                               {ruta});
    }

    // As the first member it is built before and destroyed after the view and the link, so any box
    // they show while being torn down is still recorded.
    testsupport::ModalScript script;
    db::Connection con;
    db::Query dsRuta{"dsRuta"};
    QTableView view;
    std::unique_ptr<ui::GridLink> link;
};

TEST_F(GridLinkOnRoutes, SelectionFollowsTheQueryAndBack) {
    ASSERT_EQ(view.model()->rowCount(), 6);
    EXPECT_EQ(cell(0, 0), "Centru");
    EXPECT_EQ(view.model()->headerData(1, Qt::Horizontal).toString(), "denRuta");
    EXPECT_EQ(selectedRow(), 0);

    // Moving the query's current row moves the grid's selection with it: Sud sits at row 4.
    ASSERT_TRUE(dsRuta.locate("ruta", "Sud"));
    EXPECT_EQ(selectedRow(), 4);
    EXPECT_EQ(cell(4, 1), "Ruta Sud - Prahova, Bucuresti");

    // The other way round: a click on row 1 makes that row the query's current one.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rect(1, 0).center());
    EXPECT_EQ(dsRuta.asString("ruta"), "Drumul lui Ion's");
}

TEST_F(GridLinkOnRoutes, RebuildAfterAFilterShowsTheRowsItLetsThrough) {
    ASSERT_TRUE(dsRuta.locate("ruta", "Nord"));
    dsRuta.setFilterCaseInsensitive(true);
    // With case ignored, both 'NORD' and 'Nord' pass, and Nord stays current after the rebuild,
    // now at row 1 of 2.
    dsRuta.setFilter("ruta = 'nord'");
    dsRuta.setFiltered(true);
    link->rebuild();
    ASSERT_EQ(view.model()->rowCount(), 2);
    EXPECT_EQ(cell(0, 0), "NORD");
    EXPECT_EQ(cell(1, 0), "Nord");
    EXPECT_EQ(dsRuta.asString("ruta"), "Nord");
    EXPECT_EQ(selectedRow(), 1);

    dsRuta.refresh();  // the filter stays over the rows fetched again
    link->rebuild();
    EXPECT_EQ(view.model()->rowCount(), 2);
}

TEST_F(GridLinkOnRoutes, AReadOnlyGridRefusesEditsAndTheDatabaseIsUntouched) {
    link->setReadOnly(true);
    // A read-only grid opens no editor and refuses the check box; the value in the database and
    // the Browse state show nothing was written or begun.
    uitest::doubleClick(view, view.model()->index(0, 1));
    EXPECT_EQ(view.viewport()->findChild<QLineEdit*>(), nullptr);
    EXPECT_FALSE(view.model()->setData(view.model()->index(0, 2), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(dbValue("discontinued", "Centru"), "false");
    EXPECT_EQ(dsRuta.state(), db::Dataset::State::Browse);
}

TEST_F(GridLinkOnRoutes, AnEditIsPostedToTheDatabase) {
    ASSERT_TRUE(dsRuta.locate("ruta", "Sud"));
    uitest::doubleClick(view, view.model()->index(4, 1));
    auto* editor = view.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "Ruta Sud - Ploiesti");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the view commits a closed editor's text when idle
    // Back in Browse means the edit was posted; dbValue confirms it reached the server.
    EXPECT_EQ(dsRuta.state(), db::Dataset::State::Browse);
    EXPECT_EQ(dbValue("den_ruta", "Sud"), "Ruta Sud - Ploiesti");
    EXPECT_EQ(cell(4, 1), "Ruta Sud - Ploiesti");

    // A check box toggled through the model is posted at once, without an editor.
    EXPECT_TRUE(view.model()->setData(view.model()->index(0, 2), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(dbValue("discontinued", "Centru"), "true");
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join(" | ").toStdString();
}

TEST_F(GridLinkOnRoutes, ARefusedWriteShowsTheServersErrorAndKeepsTheEdit) {
    // Renaming a route to one that exists breaks the table's key: the server refuses.
    QAbstractItemModel* m = view.model();
    // setData reports the refused post as false, and the server's message is shown once.
    EXPECT_FALSE(m->setData(m->index(0, 0), "Sud", Qt::EditRole));
    ASSERT_EQ(script.errors().size(), 1);
    EXPECT_TRUE(script.errors()[0].contains("duplicate key")) << script.errors()[0].toStdString();
    // The dataset stays in Edit and the cell keeps the typed key, while the database still holds
    // the old row.
    EXPECT_EQ(dsRuta.state(), db::Dataset::State::Edit);
    EXPECT_EQ(cell(0, 0), "Sud");  // the edit is kept for the operator to fix or cancel
    EXPECT_EQ(dbValue("den_ruta", "Centru"), "Ruta Centru - Arges, Valcea");
    // Escape in the grid drops the pending edit, as in any data grid.
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(dsRuta.state(), db::Dataset::State::Browse);
    EXPECT_EQ(cell(0, 0), "Centru");
}

TEST_F(GridLinkOnRoutes, AGridWithoutAnyOtherWayToCancelDropsARefusedEditAtOnce) {
    // With this set, a refused edit is cancelled straight after its error: the row returns to
    // Browse and shows its stored value.
    link->setCancelRefusedEdits(true);
    QAbstractItemModel* m = view.model();
    EXPECT_FALSE(m->setData(m->index(0, 0), "Sud", Qt::EditRole));
    EXPECT_EQ(script.errors().size(), 1);
    EXPECT_EQ(dsRuta.state(), db::Dataset::State::Browse);
    EXPECT_EQ(cell(0, 0), "Centru");
    // The list stays usable: moving on posts nothing and fails nothing.
    ASSERT_TRUE(dsRuta.locate("ruta", "Vest"));
    EXPECT_EQ(selectedRow(), 5);
    EXPECT_EQ(script.errors().size(), 1);
}

}  // namespace
