/*
 * Builds the program's windows for each test over the test company database, and gives tests
 * static helpers that act like an operator's mouse and keyboard and read grids and the database.
 * SetUp fixes the date and time formats and the Romanian default locale, registers the modules in
 * the program's order, creates them all and then points the connection at the test database.
 * TearDown destroys the registry and restores the earlier default locale. The key helpers send
 * each keystroke to whichever widget holds the focus at that moment, so a test activates a window
 * before typing into it.
 */
#include "tests/rute_pl_fact/WindowsFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>

#include "app/u_wMenuKalvo.h"
#include "connection/u_dmCon.h"
#include "filter/u_mFilterDs.h"
#include "orders/u_dmKalvo.h"
#include "orders/u_wKalvoFact.h"
#include "orders/u_wKalvoPL.h"
#include "orders/u_wKalvoRute.h"
#include "platform/db/Locale.h"

void WindowsTest::SetUp() {
    DbTest::SetUp();
    // Without the base fixture's database there is nothing to build the windows over, so the rest
    // of the setup is skipped.
    if (HasFatalFailure()) return;
    db::locale::setShortDateFormat(QStringLiteral("dd.MM.yyyy"));
    db::locale::setLongTimeFormat(QStringLiteral("HH:mm:ss"));
    // Saved before it is replaced, so TearDown can give the next test the default locale it had.
    previousLocale_ = QLocale();
    QLocale::setDefault(QLocale(QLocale::Romanian, QLocale::Romania));
    // A new registry in every test, so each test starts from freshly created modules.
    registry_ = std::make_unique<app::ModuleRegistry>();
    // The program's order; the modules these windows do not use are left out.
    registry_->add(wMenuKalvo);
    registry_->add(dmCon);
    registry_->add(dmKalvo);
    registry_->add(wKalvoRute);
    registry_->add(wKalvoPL);
    registry_->add(wKalvoFact);
    registry_->add(mFilterDs);
    registry_->createAll();
    // dmCon is reached only after createAll; its connection is pointed at the test company
    // database before any window is shown.
    testenv::configure(dmCon->conVyr, testenv::companyDb());
}

void WindowsTest::TearDown() {
    // The modules are destroyed first, then the default locale goes back.
    registry_.reset();
    QLocale::setDefault(previousLocale_);
}

void WindowsTest::signedIn() {
    wMenuKalvo->show();
    // The sign-in is answered as OK directly, so no login box has to be driven.
    wMenuKalvo->mLoginModalResult(ui::ModalResult::Ok);
}

void WindowsTest::click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

void WindowsTest::type(QWidget* widget, const QString& text) { QTest::keyClicks(widget, text); }

QString WindowsTest::cellText(QTableView* view, int row, int column) {
    // Returns the model's display text, so it gives what the grid shows (formatted numbers and
    // dates), not the stored value; an index outside the model gives an empty string.
    return view->model()->index(row, column).data(Qt::DisplayRole).toString();
}

QStringList WindowsTest::column(QTableView* view, int column) {
    QStringList out;
    for (int r = 0; r < view->model()->rowCount(); ++r) out << cellText(view, r, column);
    return out;
}

bool WindowsTest::selectRow(QTableView* view, int col, const QString& text) {
    // The first row with exactly this text wins, so with duplicate texts a later row is never
    // selected.
    const int row = column(view, col).indexOf(text);
    if (row < 0) return false;
    view->setCurrentIndex(view->model()->index(row, col));
    return true;
}

QString WindowsTest::sql(const QString& statement, const QStringList& params) {
    return testenv::scalar(testenv::companyDb(), statement, params);
}

void WindowsTest::activate(QWidget* window) {
    window->raise();
    window->activateWindow();
    // As an ASSERT in a void helper, a window that does not become active in time fails the test
    // and returns here; the message names the window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << window->objectName().toStdString();
}

void WindowsTest::keys(const QString& text) {
    for (const QChar c : text) {
        QWidget* focus = QApplication::focusWidget();
        // Each character looks the focus up again, and a missing focus widget stops the helper at
        // that character.
        ASSERT_NE(focus, nullptr) << "no widget has the focus";
        // toLatin1 turns a character outside Latin-1 into 0.
        QTest::keyClick(focus, c.toLatin1());
    }
}

void WindowsTest::key(Qt::Key k, Qt::KeyboardModifiers modifiers) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "no widget has the focus";
    QTest::keyClick(focus, k, modifiers);
}

void WindowsTest::clickCell(QTableView* view, int row, int column) {
    // visualRect is in viewport coordinates, which is why the click goes to the viewport and not
    // to the view.
    const QRect cell = view->visualRect(view->model()->index(row, column));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

void WindowsTest::clickCheckBox(QTableView* view, int row, int column) {
    // Where the style draws a cell's check box.
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = view->visualRect(view->model()->index(row, column));
    // The option is filled as for a checkable item, so the style returns the indicator's rectangle
    // inside the cell; the cell's centre need not lie on the box.
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    const QRect box =
        view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
}
