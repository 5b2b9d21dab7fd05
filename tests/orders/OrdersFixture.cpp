/*
 * Gives the order tests a fixture that rebuilds the program's order windows and data modules on
 * top of the database fixture. SetUp stops if the base setup failed, fixes the date and time
 * formats, registers the modules in a fixed order and creates them, then points the connection at
 * the test company database and shows the order window. TearDown drops the registry. The static
 * helpers drive widgets through QTest and read either the order grid of wCmdCKalvo or its list
 * query dsDocKalvo, whose rows stand row for row with the grid's.
 */
#include "tests/orders/OrdersFixture.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include "connection/u_dmCon.h"
#include "orders/u_dmEDI.h"
#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "orders/u_wDocPozAvzC.h"
#include "orders/u_wDocPozCmdC.h"
#include "orders/u_wDocPozFactCI.h"
#include "orders/u_wEstiSigur.h"
#include "orders/u_wKalvoDialogGenAvzC.h"
#include "orders/u_wLipsaStocPeRuta.h"
#include "platform/db/Locale.h"

void OrdersTest::SetUp() {
    DbTest::SetUp();
    // A fatal assertion inside DbTest::SetUp only ends that call, so this check keeps the modules
    // from being built over a failed base.
    if (HasFatalFailure()) return;
    db::locale::setShortDateFormat(QStringLiteral("dd.MM.yyyy"));
    db::locale::setLongTimeFormat(QStringLiteral("HH:mm:ss"));
    registry_ = std::make_unique<app::ModuleRegistry>();
    // The program's order; the modules of other subsystems are left out.
    registry_->add(dmCon);
    registry_->add(wCmdCKalvo);
    registry_->add(dmKalvo);
    registry_->add(wDocPozCmdC);
    registry_->add(wDocPozAvzC);
    registry_->add(wDocPozFactCI);
    registry_->add(dmEDI);
    registry_->add(wEstiSigur);
    registry_->add(wKalvoDialogGenAvzC);
    registry_->add(wLipsaStocPeRuta);
    // Creation runs once, after every module is registered.
    registry_->createAll();
    // The connection is configured after creation and before the order window is shown.
    testenv::configure(dmCon->conVyr, testenv::companyDb());
    wCmdCKalvo->show();
}

void OrdersTest::TearDown() { registry_.reset(); }

void OrdersTest::click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

void OrdersTest::type(QWidget* widget, const QString& text) { QTest::keyClicks(widget, text); }

QString OrdersTest::cellText(QTableView* view, int row, int column) {
    return view->model()->index(row, column).data(Qt::DisplayRole).toString();
}

QStringList OrdersTest::gridOrderNumbers() {
    QTableView* grid = wCmdCKalvo->StringGrid1;
    QStringList out;
    // Column 3 holds the order number; a grid with no rows gives an empty list.
    for (int r = 0; r < grid->model()->rowCount(); ++r) out << cellText(grid, r, 3);  // nrCmd
    return out;
}

bool OrdersTest::selectOrder(const QString& nrDoc) {
    // indexOf takes the first match, so when a number repeats on other dates the top row wins; the
    // dated overload tells them apart.
    const int row = gridOrderNumbers().indexOf(nrDoc);
    if (row < 0) return false;
    QTableView* grid = wCmdCKalvo->StringGrid1;
    // Column 0 is enough: setCurrentIndex moves the current row, which is what the other windows
    // follow.
    grid->setCurrentIndex(grid->model()->index(row, 0));
    return true;
}

bool OrdersTest::selectOrder(const QString& nrDoc, const QDate& date) {
    const db::Query& ds = dmKalvo->dsDocKalvo;
    const int nr = ds.fieldIndexOrThrow(QStringLiteral("nr_doc"));
    const int data = ds.fieldIndexOrThrow(QStringLiteral("data_doc"));
    // Both the number and the date must match; the first such row is taken, and none gives false.
    for (int row = 0; row < ds.recordCount(); ++row)
        if (ds.valueAt(row, nr).toString() == nrDoc && ds.valueAt(row, data).toDate() == date) {
            QTableView* grid = wCmdCKalvo->StringGrid1;  // its rows are the list's rows
            grid->setCurrentIndex(grid->model()->index(row, 0));
            return true;
        }
    return false;
}

int OrdersTest::selectedRow(QTableView* view) {
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    // None selected and several selected both give -1.
    return rows.size() == 1 ? rows.first().row() : -1;
}

QStringList OrdersTest::expectedOrders(const QString& department, int daysBack,
                                       const QString& extraWhere) {
    // $2 is cast to int; with the default daysBack of 5 the window runs from five days before
    // today through today, six calendar days.
    QString sql = QStringLiteral(
        "select nr_doc from view_caf_kalvo where partener = 'KALVO MARKET SRL' and "
        "cod_partener_departament = $1 and data_doc between current_date - $2::int and "
        "current_date");
    // The parentheses keep an "or" inside extraWhere from escaping the fixed conditions; the text
    // goes into the SQL as written.
    if (!extraWhere.isEmpty()) sql += QStringLiteral(" and (%1)").arg(extraWhere);
    // Route, then newest date first, then type, then highest number first.
    sql += QStringLiteral(" order by ruta, data_doc desc, tip_doc, nr_doc desc");
    QStringList out;
    // Only the first column, nr_doc, is kept from each row.
    for (const QStringList& row :
         testenv::query(testenv::companyDb(), sql, {department, QString::number(daysBack)}))
        out << row.first();
    return out;
}
