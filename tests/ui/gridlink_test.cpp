// The grid link over an in-memory dataset: columns as defined, cells as the operator reads them,
// the selected row and the dataset's current row kept together, the rebuild, edits.
#include "platform/ui/GridLink.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include "platform/ui/CellText.h"
#include "platform/ui/OpenEdits.h"
#include "tests/support/ModalScript.h"
#include "tests/ui/MemRoutes.h"

namespace {

QList<ui::ColumnSpec> routeColumns() {
    return {{"ruta", "", 120, false, false},          {"den_ruta", "denRuta", 300, false, false},
            {"data_doc", "dataDoc", 80, true, false}, {"val_mon", "valMon", 90, false, false},
            {"discontinued", "", 80, false, true},    {"nr", "", 40, false, false}};
}

class GridLinkTest : public testing::Test {
  protected:
    void SetUp() override {
        table = uitest::makeRoutes();
        view.resize(900, 300);
        link = std::make_unique<ui::GridLink>(&view, table.get(), routeColumns());
        view.show();
    }
    QString cell(int row, int column) const {
        return view.model()->index(row, column).data().toString();
    }
    int selectedRow() const {
        const auto rows = view.selectionModel()->selectedRows();
        return rows.size() == 1 ? rows[0].row() : -1;
    }
    // The cell editor open now (closed ones wait hidden for their deletion).
    QLineEdit* openEditor() const {
        for (QLineEdit* e : view.viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) return e;
        return nullptr;
    }
    // Clicks a cell as the operator does.
    void click(int row, int column) {
        const QRect r = view.visualRect(view.model()->index(row, column));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, r.center());
    }

    testsupport::ModalScript script;
    std::unique_ptr<db::MemTable> table;
    QTableView view;
    std::unique_ptr<ui::GridLink> link;
};

TEST_F(GridLinkTest, ShowsTheColumnsAsDefined) {
    QAbstractItemModel* m = view.model();
    ASSERT_EQ(m->columnCount(), 6);
    QStringList headers;
    for (int c = 0; c < 6; ++c) headers << m->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"ruta", "denRuta", "dataDoc", "valMon", "discontinued", "nr"}));
    // The designed widths, scaled alike to the font in use; a date column holds a whole date.
    const double scale = ui::GridLink::designScale(&view);
    EXPECT_NEAR(view.columnWidth(0), 120 * scale, 1.0);
    EXPECT_NEAR(view.columnWidth(1), 300 * scale, 1.0);
    EXPECT_GE(view.columnWidth(2), ui::dateCellWidth(&view));
    // Every caption is shown whole.
    for (int c = 0; c < 6; ++c)
        EXPECT_GE(view.columnWidth(c), view.horizontalHeader()->sectionSizeHint(c)) << c;
    EXPECT_EQ(view.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(view.alternatingRowColors());
    EXPECT_TRUE(view.horizontalHeader()->sectionsMovable());
    EXPECT_EQ(view.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
}

TEST_F(GridLinkTest, CellsShowRegionalDatesAndNullsAsEmpty) {
    ASSERT_EQ(view.model()->rowCount(), 4);
    EXPECT_EQ(cell(0, 0), "Centru");
    EXPECT_EQ(cell(0, 2), "13.06.2024");
    EXPECT_EQ(cell(0, 3), "12.5");
    EXPECT_EQ(cell(1, 3), "1000000.25");
    EXPECT_EQ(cell(2, 1), "");  // null
    EXPECT_EQ(cell(2, 2), "");
    EXPECT_EQ(view.model()->index(2, 4).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(view.model()->index(0, 4).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(cell(0, 4), "");  // a check-box column shows no text
}

TEST_F(GridLinkTest, SelectionFollowsTheDatasetAndBack) {
    EXPECT_EQ(selectedRow(), 0);
    table->locate("ruta", "Sud");
    EXPECT_EQ(selectedRow(), 2);
    table->last();
    EXPECT_EQ(selectedRow(), 3);

    click(1, 1);
    EXPECT_EQ(table->currentRow(), 1);
    EXPECT_EQ(table->asString("ruta"), "Nord");
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(table->asString("ruta"), "Sud");
}

TEST_F(GridLinkTest, RebuildAfterAFilterKeepsTheCurrentRow) {
    table->locate("ruta", "Vest");
    table->setFilterCaseInsensitive(true);
    table->setFilter("discontinued = True");
    table->setFiltered(true);
    link->rebuild();
    ASSERT_EQ(view.model()->rowCount(), 2);
    EXPECT_EQ(cell(0, 0), "Sud");
    EXPECT_EQ(cell(1, 0), "Vest");
    EXPECT_EQ(table->asString("ruta"), "Vest");
    EXPECT_EQ(selectedRow(), 1);

    // Off: the grid is empty and ignores the dataset; on again it shows what is there now.
    link->setActive(false);
    EXPECT_EQ(view.model()->rowCount(), 0);
    table->setFiltered(false);
    EXPECT_EQ(view.model()->rowCount(), 0);
    link->setActive(true);
    EXPECT_EQ(view.model()->rowCount(), 4);
    EXPECT_EQ(selectedRow(), table->currentRow());
}

TEST_F(GridLinkTest, RowSetChangesKeepTheOperatorsColumnLayout) {
    view.horizontalHeader()->moveSection(1, 0);
    view.setColumnWidth(0, 200);
    table->setFilter("ruta = 'N*'");
    table->setFiltered(true);
    EXPECT_EQ(view.model()->rowCount(), 1);
    EXPECT_EQ(view.columnWidth(0), 200);
    EXPECT_EQ(view.horizontalHeader()->visualIndex(1), 0);
    // The rebuild puts the columns back in their defined order; the width set by hand stays,
    // the others are laid out as defined.
    const int defined = view.columnWidth(2);
    view.setColumnWidth(2, 30);
    view.setColumnWidth(2, defined);
    link->rebuild();
    EXPECT_EQ(view.columnWidth(0), 200);
    EXPECT_EQ(view.columnWidth(1), link->columnWidth(1));
    EXPECT_EQ(view.horizontalHeader()->visualIndex(1), 1);
    // A column the operator set back to its defined width keeps that too.
    EXPECT_EQ(view.columnWidth(2), defined);
}

TEST_F(GridLinkTest, ReadOnlyColumnsFieldsAndGridsRefuseEdits) {
    QAbstractItemModel* m = view.model();
    EXPECT_FALSE(m->flags(m->index(0, 2)) & Qt::ItemIsEditable);  // read-only column
    EXPECT_FALSE(m->flags(m->index(0, 5)) & Qt::ItemIsEditable);  // read-only field
    EXPECT_FALSE(m->setData(m->index(0, 2), "01.01.2020", Qt::EditRole));
    EXPECT_EQ(cell(0, 2), "13.06.2024");

    // A double click opens no editor on a read-only cell.
    uitest::doubleClick(view, m->index(0, 2));
    EXPECT_EQ(view.viewport()->findChild<QLineEdit*>(), nullptr);

    link->setReadOnly(true);
    EXPECT_FALSE(m->flags(m->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->flags(m->index(0, 4)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(m->setData(m->index(0, 1), "x", Qt::EditRole));
    EXPECT_EQ(table->state(), db::Dataset::State::Browse);
}

TEST_F(GridLinkTest, AnEditTypedIntoACellIsPosted) {
    QAbstractItemModel* m = view.model();
    uitest::doubleClick(view, m->index(1, 1));
    auto* editor = view.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "Ruta Nord - Brasov");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the view commits a closed editor's text when idle
    EXPECT_EQ(table->state(), db::Dataset::State::Browse);
    EXPECT_EQ(table->currentRow(), 1);
    EXPECT_EQ(table->asString("den_ruta"), "Ruta Nord - Brasov");
    EXPECT_EQ(cell(1, 1), "Ruta Nord - Brasov");

    // The check box toggles and posts too.
    EXPECT_TRUE(m->setData(m->index(0, 4), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(table->asBoolean("discontinued"));
    EXPECT_EQ(table->currentRow(), 0);
    EXPECT_EQ(table->state(), db::Dataset::State::Browse);
}

TEST_F(GridLinkTest, TextThatDoesNotFitTheFieldShowsTheErrorAndChangesNothing) {
    QAbstractItemModel* m = view.model();
    EXPECT_FALSE(m->setData(m->index(0, 3), "doisprezece", Qt::EditRole));
    EXPECT_EQ(script.errors(), QStringList({"'doisprezece' is not a valid floating point value."}));
    EXPECT_EQ(cell(0, 3), "12.5");
    EXPECT_EQ(table->state(), db::Dataset::State::Browse);
}

TEST_F(GridLinkTest, ARefusedPostKeepsTheRowAndTheSelection) {
    // Editing a cell of a row being inserted leaves it in the buffer; leaving the row posts it,
    // and a missing required field refuses the move.
    table->append();
    EXPECT_EQ(selectedRow(), 4);
    QAbstractItemModel* m = view.model();
    EXPECT_TRUE(m->setData(m->index(4, 1), "Ruta noua", Qt::EditRole));
    EXPECT_EQ(table->state(), db::Dataset::State::Insert);
    EXPECT_EQ(cell(4, 1), "Ruta noua");
    click(0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(script.errors(), QStringList({"Field 'ruta' must have a value."}));
    EXPECT_EQ(table->currentRow(), 4);
    EXPECT_EQ(selectedRow(), 4);
    EXPECT_EQ(table->state(), db::Dataset::State::Insert);
}

TEST_F(GridLinkTest, ACommandEndsTheOpenCellEditFirst) {
    struct Case {
        const char* name;
        int column;
        const char* typed;
        bool commit;  // else discard
        bool accepted;
        QString stored;  // the cell's text in the row afterwards
    };
    const Case cases[] = {
        {"commit", 1, "Ruta noua", true, true, "Ruta noua"},
        {"discard", 1, "Ruta noua", false, true, "Ruta Nord"},
        {"refused", 3, "doisprezece", true, false, "1000000.25"},
    };
    QApplication::setActiveWindow(&view);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table->cancel();
        table->setCurrentRow(1);
        table->setValue("den_ruta", "Ruta Nord");
        table->post();
        script.clearShown();
        view.setFocus();
        view.setCurrentIndex(view.model()->index(1, c.column));
        QTest::keyClick(&view, c.typed[0]);  // the first key opens the editor
        QLineEdit* editor = openEditor();
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, c.typed + 1);
        // Being edited from the first keystroke on; nothing written yet.
        EXPECT_EQ(table->state(), db::Dataset::State::Edit);
        bool ok = true;
        if (c.commit)
            ok = ui::commitOpenEdits(table.get());
        else
            ui::discardOpenEdits(table.get());
        QCoreApplication::processEvents();
        EXPECT_EQ(ok, c.accepted);
        EXPECT_EQ(table->state(), db::Dataset::State::Browse);
        EXPECT_EQ(cell(1, c.column), c.stored);
        // A refused text stays in its open editor for the operator to correct.
        QLineEdit* left = openEditor();
        EXPECT_EQ(left != nullptr, !c.accepted);
        if (left) {
            EXPECT_EQ(left->text(), c.typed);
        }
        EXPECT_EQ(script.errors().size(), c.accepted ? 0 : 1);
        if (left) ui::discardOpenEdits(table.get());
    }
}

TEST_F(GridLinkTest, TypingNeverMovesTheCurrentRow) {
    // The routes' first letters: typed into cells that take no edit, they find no row.
    struct Case {
        bool readOnlyGrid;
        int column;
    } cases[] = {{true, 0}, {true, 1}, {false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        link->setReadOnly(c.readOnlyGrid);
        table->first();
        view.setCurrentIndex(view.model()->index(0, c.column));
        for (const char* typed : {"S", "Sud", "N", "v", "1"}) QTest::keyClicks(&view, typed);
        EXPECT_EQ(table->currentRow(), 0);
        EXPECT_EQ(table->asString("ruta"), "Centru");
        EXPECT_FALSE(table->editing());
    }
    link->setReadOnly(false);
}

TEST_F(GridLinkTest, KeysTypedRightAfterAClickOnTheCurrentRowEditItsCell) {
    QApplication::setActiveWindow(&view);
    ASSERT_EQ(table->currentRow(), 0);
    click(0, 0);  // a cell of the row already current and selected
    QTest::keyClick(&view, 'S');
    QLineEdit* editor = openEditor();
    ASSERT_NE(editor, nullptr) << "the key did not open the cell's editor";
    QTest::keyClicks(editor, "ud2");
    EXPECT_EQ(table->currentRow(), 0);
    EXPECT_EQ(editor->text(), "Sud2");
}

TEST(GridLinkLarge, ServesAHundredThousandRowsOnDemand) {
    auto table = uitest::makeRoutes(100000);
    QTableView view;
    view.resize(600, 400);
    ui::GridLink link(&view, table.get(), {{"ruta", "", 100, false, false}});
    view.show();
    EXPECT_EQ(view.model()->rowCount(), 100004);
    table->last();
    EXPECT_EQ(view.selectionModel()->selectedRows().value(0).row(), 100003);
    EXPECT_EQ(view.model()->index(100003, 0).data().toString(), "R099999");
    EXPECT_TRUE(view.viewport()->findChildren<QWidget*>().isEmpty());  // no widget per cell
}

}  // namespace
