// The order window and the document-line windows as the operator reads them: every caption,
// prompt and date shown whole at full size, at the window's minimum and on a 1366x768 screen;
// route buttons that look disabled when they are; typing that never moves the current order;
// widths set by hand that survive a search; dates typed as people type them.

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "orders/u_wDocPozAvzC.h"
#include "orders/u_wDocPozCmdC.h"
#include "orders/u_wDocPozFactCI.h"
#include "platform/db/Locale.h"
#include "platform/ui/CellText.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/GridLink.h"
#include "platform/ui/Style.h"
#include "tests/orders/OrdersFixture.h"
#include "tests/support/OnScreen.h"
#include "tests/support/Screenshot.h"

namespace {

// What of window is cut: widgets narrower than their caption, prompt or date needs, grid
// headers narrower than their caption, date cells narrower than their date.
QStringList cutTexts(QWidget* window) {
    QStringList cut;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window)) continue;
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            if (b->width() < b->sizeHint().width()) cut << b->text();
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            if (!l->text().isEmpty() && l->width() < l->sizeHint().width()) cut << l->text();
        } else if (auto* d = qobject_cast<ui::DateEdit*>(w)) {
            if (d->width() < ui::style::lineEditWidthFor(d, d->text())) cut << d->text();
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            const QString shown = e->text().isEmpty() ? e->placeholderText() : e->text();
            if (e->width() < ui::style::lineEditWidthFor(e, shown)) cut << shown;
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            if (g->width() < g->fontMetrics().horizontalAdvance(g->title()) + 8) cut << g->title();
        } else if (auto* grid = qobject_cast<QTableView*>(w)) {
            QHeaderView* h = grid->horizontalHeader();
            const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
            for (int c = 0; c < grid->model()->columnCount(); ++c) {
                const QString caption = grid->model()->headerData(c, Qt::Horizontal).toString();
                if (h->sectionSize(c) < h->sectionSizeHint(c)) cut << "header " + caption;
                for (int r = 0; r < qMin(grid->model()->rowCount(), 30); ++r) {
                    const QString text = grid->model()->index(r, c).data().toString();
                    // A date or a date and time must show whole.
                    if (db::locale::parseDateTime(text).isValid() &&
                        grid->fontMetrics().horizontalAdvance(text) + 2 * margin >
                            h->sectionSize(c) - 1)
                        cut << caption + " " + text;
                }
            }
        }
    }
    cut.removeDuplicates();
    return cut;
}

// The editor open in a cell of grid, if any.
QLineEdit* cellEditor(QTableView* grid) {
    for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible()) return e;
    return nullptr;
}

void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

}  // namespace

using OperatorViewTest = OrdersTest;

TEST_F(OperatorViewTest, CaptionsPromptsAndDatesShowWholeAtEverySize) {
    click(wCmdCKalvo->ButtonCauta101);
    click(wCmdCKalvo->ButtonMenu);
    ASSERT_TRUE(selectOrder("700009"));
    for (QPushButton* b : {wCmdCKalvo->Button2, wCmdCKalvo->Button3, wCmdCKalvo->Button4}) click(b);
    ASSERT_TRUE(script.errors().isEmpty()) << script.errors().join("|").toStdString();

    struct Case {
        const char* name;
        QSize size;  // empty: the window's minimum
    } cases[] = {{"full", QSize(1360, 654)}, {"minimum", QSize()}, {"1366x768", QSize(1366, 738)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wCmdCKalvo->resize(c.size.isEmpty() ? QSize(1, 1) : c.size);
        settle();
        if (c.size.isEmpty()) {
            // Small enough for the screens the operators have.
            EXPECT_LE(wCmdCKalvo->width(), 1366);
        }
        EXPECT_EQ(cutTexts(wCmdCKalvo), QStringList()) << c.name;
        testsupport::screenshot(wCmdCKalvo, QStringLiteral("wCmdCKalvo-") + c.name);
    }

    for (DocPozWindow* w :
         {static_cast<DocPozWindow*>(wDocPozCmdC), static_cast<DocPozWindow*>(wDocPozAvzC),
          static_cast<DocPozWindow*>(wDocPozFactCI)}) {
        SCOPED_TRACE(w->objectName().toStdString());
        settle();
        EXPECT_EQ(cutTexts(w), QStringList());
        // The six columns they were designed to show side by side still do.
        EXPECT_GE(w->width(), 575);
        EXPECT_EQ(w->height(), 300);
        EXPECT_FALSE(w->StringGrid1->horizontalScrollBar()->isVisible());
        EXPECT_EQ(testsupport::columnsOutOfView(w->StringGrid1), QStringList());
        EXPECT_EQ(testsupport::outsideScreen(w), QString());
        testsupport::screenshot(w, w->objectName());
    }
}

TEST_F(OperatorViewTest, TheNoteWindowKeepsItsPlaceAsFarAsTheScreenAllows) {
    click(wCmdCKalvo->ButtonCauta101);
    ASSERT_TRUE(selectOrder("700009"));
    // Designed at the left edge, 500 down, 300 high: on a 768-high screen its frame would run
    // past the bottom; it moves up just as far as it must, and keeps its size.
    const QRect area = wDocPozAvzC->screen()->availableGeometry();
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        click(wCmdCKalvo->Button3);
        settle();
        const QRect frame = wDocPozAvzC->frameGeometry();
        EXPECT_EQ(testsupport::outsideScreen(wDocPozAvzC), QString());
        EXPECT_EQ(frame.left(), area.left());
        EXPECT_EQ(frame.bottom(), area.bottom());
        EXPECT_EQ(wDocPozAvzC->height(), 300);
        EXPECT_TRUE(wDocPozAvzC->stayOnTop());
        wDocPozAvzC->close();
    }
}

TEST_F(OperatorViewTest, GridWidthsKeepTheirProportionsAndFitDatesAndCaptions) {
    click(wCmdCKalvo->ButtonCauta101);
    QHeaderView* h = wCmdCKalvo->StringGrid1->horizontalHeader();
    const double scale = ui::GridLink::designScale(wCmdCKalvo->StringGrid1);
    // A date column of the design holds a whole date at the font in use.
    EXPECT_GE(qRound(65 * scale), ui::dateCellWidth(wCmdCKalvo->StringGrid1));
    // Columns whose caption is narrower than their share keep the design's proportions.
    struct Case {
        int column;
        int designed;
    } cases[] = {{1, 100}, {2, 65}, {3, 120}, {4, 100}, {9, 120}, {14, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_NEAR(h->sectionSize(c.column), c.designed * scale, 1.0);
    }
}

TEST_F(OperatorViewTest, DisabledRouteButtonLooksDisabledAfterEitherWasPressed) {
    click(wCmdCKalvo->ButtonCauta101);
    ASSERT_TRUE(selectOrder("700009"));
    const auto greyed = [](QPushButton* b) {
        const QPalette standard = QApplication::palette(b);
        return b->palette().color(QPalette::Disabled, QPalette::ButtonText) ==
               standard.color(QPalette::Disabled, QPalette::ButtonText);
    };
    click(wCmdCKalvo->ButtonFiltreazaRuta);
    ASSERT_FALSE(wCmdCKalvo->ButtonFiltreazaRuta->isEnabled());
    EXPECT_TRUE(greyed(wCmdCKalvo->ButtonFiltreazaRuta));
    testsupport::screenshot(wCmdCKalvo->Layout1, "route-filter-on");
    click(wCmdCKalvo->ButtonDefiltreazaRuta);
    ASSERT_FALSE(wCmdCKalvo->ButtonDefiltreazaRuta->isEnabled());
    EXPECT_TRUE(greyed(wCmdCKalvo->ButtonDefiltreazaRuta));
    EXPECT_TRUE(greyed(wCmdCKalvo->ButtonFiltreazaRuta));
    testsupport::screenshot(wCmdCKalvo->Layout1, "route-filter-off");
    // The enabled one is drawn in the enabled text colour again.
    EXPECT_NE(
        wCmdCKalvo->ButtonFiltreazaRuta->palette().color(QPalette::Active, QPalette::ButtonText),
        ui::style::tomato());
}

TEST_F(OperatorViewTest, TypingInAReadOnlyCellNeverMovesTheCurrentOrder) {
    click(wCmdCKalvo->ButtonCauta101);
    QTableView* grid = wCmdCKalvo->StringGrid1;
    ASSERT_TRUE(selectOrder("700009"));
    const int row = gridOrderNumbers().indexOf("700009");
    // nrCmd, PunctLucru, dataCmd: read-only; the letters and digits begin other rows' values.
    for (int column : {3, 4, 2}) {
        SCOPED_TRACE(column);
        grid->setCurrentIndex(grid->model()->index(row, column));
        QTest::keyClicks(grid, "7000");
        QTest::keyClicks(grid, "KALVO T");
        EXPECT_EQ(dmKalvo->dsDocKalvo.asString("nr_doc"), "700009");
        EXPECT_EQ(selectedRow(grid), row);
        EXPECT_EQ(cellEditor(grid), nullptr);
    }
    // In a cell that takes edits, typing still starts the edit.
    grid->setCurrentIndex(grid->model()->index(row, 5));  // obsCmd
    QTest::keyClicks(grid, "x");
    ASSERT_NE(cellEditor(grid), nullptr);
    EXPECT_EQ(cellEditor(grid)->text(), "x");
    EXPECT_EQ(dmKalvo->dsDocKalvo.asString("nr_doc"), "700009");
}

TEST_F(OperatorViewTest, AWidthSetByHandSurvivesSearchesAndFilters) {
    click(wCmdCKalvo->ButtonCauta101);
    QTableView* grid = wCmdCKalvo->StringGrid1;
    QHeaderView* h = grid->horizontalHeader();
    const int designed = h->sectionSize(4);  // PunctLucru, narrower than its longest value
    // Double-click on the column's right border: the column takes its content's width.
    const QPoint border(h->sectionViewportPosition(4) + h->sectionSize(4) - 1, h->height() / 2);
    QTest::mouseDClick(h->viewport(), Qt::LeftButton, {}, border);
    const int byHand = h->sectionSize(4);
    ASSERT_GT(byHand, designed);

    click(wCmdCKalvo->ButtonCauta102);
    EXPECT_EQ(h->sectionSize(4), byHand);
    type(wCmdCKalvo->EditFiltruCmd, "7");
    EXPECT_EQ(h->sectionSize(4), byHand);
    click(wCmdCKalvo->ButtonCauta101);
    EXPECT_EQ(h->sectionSize(4), byHand);
    // The other columns keep their widths as laid out.
    EXPECT_EQ(h->sectionSize(3), wCmdCKalvo->LinkGridToDataSourceBindSourceDB1->columnWidth(3));
}

TEST_F(OperatorViewTest, DatesTypedWholeOrHalfInTheSearchPeriod) {
    ui::DateEdit* start = wCmdCKalvo->DataIncep;
    const QDate today = QDate::currentDate();
    // Focus moves as on the desktop: pressing a button leaves the date field.
    wCmdCKalvo->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wCmdCKalvo));
    // Select all, then the digits alone.
    start->setFocus();
    QTest::keyClick(start, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(start, today.addDays(-3).toString("ddMMyyyy"));
    click(wCmdCKalvo->ButtonCauta101);
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join("|").toStdString();
    EXPECT_EQ(dmKalvo->dsDocKalvo.paramByName("pDataIncep").value.toDate(), today.addDays(-3));
    EXPECT_EQ(gridOrderNumbers(), expectedOrders("101", 3));
    EXPECT_EQ(start->text(), today.addDays(-3).toString("dd.MM.yyyy"));

    // Half a date: the search refuses, naming the field, and the text stays as typed.
    const QStringList before = gridOrderNumbers();
    QTest::mouseClick(start, Qt::LeftButton);
    QTest::keyClicks(start, "01.06.202");
    click(wCmdCKalvo->ButtonCauta102);
    ASSERT_EQ(script.errors().size(), 1);
    EXPECT_EQ(script.errors().first(), "Data inceput: '01.06.202' is not a valid date.");
    EXPECT_EQ(start->text(), "01.06.202");
    EXPECT_EQ(gridOrderNumbers(), before);
    EXPECT_EQ(dmKalvo->dsDocKalvo.paramByName("pCodPartenerDepartament").value.toString(), "101");
}

TEST_F(OperatorViewTest, StatusTextIsShownAsTyped) {
    wCmdCKalvo->LabelStatusBar->setText("<b>x</b>");
    EXPECT_EQ(wCmdCKalvo->LabelStatusBar->textFormat(), Qt::PlainText);
    EXPECT_GE(wCmdCKalvo->LabelStatusBar->sizeHint().width(),
              wCmdCKalvo->LabelStatusBar->fontMetrics().horizontalAdvance("<b>x</b>"));
}
