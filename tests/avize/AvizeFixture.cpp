/*
 * Test support for the order window: AvizeScript is a modal script that, at every error or
 * information box, records how many times the order list dataset had been executed, and AvizeTest
 * is a fixture whose setup opens the command strip. The fixture helpers load the batch sample,
 * filter a route, and read delivery notes back from the company database. They also read the
 * current grid cell and the current order. Tests compare `listReads()` taken before an action with
 * `listReadsAtBox` to see whether the list was re-read before a box appeared.
 */
#include "tests/avize/AvizeFixture.h"

#include <QAbstractItemModel>
#include <QDateEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"

void AvizeScript::errorBox(const QString& text) {
    // The count is taken before the base script records the box, so it is the value at the moment
    // the box opened; -1 marks a box shown while no data module exists.
    listReadsAtBox.push_back(dmKalvo ? dmKalvo->dsDocKalvo.executions() : -1);
    ModalScript::errorBox(text);
}

void AvizeScript::messageBox(const QString& text) {
    listReadsAtBox.push_back(dmKalvo ? dmKalvo->dsDocKalvo.executions() : -1);
    // The hook runs before the base call, so a test can react to the text, for instance by cutting
    // the database, before the box is recorded and closed.
    if (onMessage) onMessage(text);
    ModalScript::messageBox(text);
}

void AvizeTest::SetUp() {
    OrdersTest::SetUp();
    // A fatal failure in the base setup leaves no window to drive, so the strip is not opened.
    if (HasFatalFailure()) return;
    click(wCmdCKalvo->ButtonMenu);
    ASSERT_FALSE(wCmdCKalvo->LayoutMenu->isHidden());
}

void AvizeTest::loadBatchSample() {
    testenv::exec(testenv::companyDb(), QStringLiteral("select sample_avize()"));
    // The period from 25 to 19 days back covers the sample orders, which are 20 to 23 days back.
    wCmdCKalvo->DataIncep->setDate(QDate::currentDate().addDays(-25));
    wCmdCKalvo->DataSf->setDate(QDate::currentDate().addDays(-19));
}

void AvizeTest::filterRouteOf(const QString& nrDoc) {
    click(wCmdCKalvo->ButtonCauta101);
    ASSERT_TRUE(selectOrder(nrDoc)) << nrDoc.toStdString();
    click(wCmdCKalvo->ButtonFiltreazaRuta);
    // A failed ASSERT here ends only this helper; the calling test goes on unless it checks for a
    // fatal failure.
    ASSERT_FALSE(wCmdCKalvo->ButtonFiltreazaRuta->isEnabled());
}

QString AvizeTest::noteOf(const QString& nr, int daysBack) {
    const testenv::Rows rows = testenv::query(
        testenv::companyDb(),
        QStringLiteral(
            "select nr_doc, to_char(data_doc, 'DD.MM.YYYY'), coalesce(delegat_nume, '<null>'), "
            "coalesce(transport_mijloc, '<null>'), coalesce(transport_nr, '<null>'), "
            "coalesce(emitent, '<null>') from doc where tip_doc = 'AVZ_C' and data_anulare is "
            "null and tip_doc_baza = 'Cmd_C' and nr_doc_baza = $1 and data_doc_baza = "
            "current_date - $2::int"),
        {nr, QString::number(daysBack)});
    // Only the first matching row is used, joined with '|', for example
    // "900049|dd.mm.yyyy|<null>|<null>|<null>|ion".
    return rows.isEmpty() ? QString() : rows.first().join('|');
}

int AvizeTest::noteCount() {
    // Cancelled notes are counted as well, since there is no filter on data_anulare.
    return testenv::scalar(testenv::companyDb(),
                           QStringLiteral("select count(*) from doc where tip_doc = 'AVZ_C'"))
        .toInt();
}

long long AvizeTest::listReads() { return dmKalvo->dsDocKalvo.executions(); }

QString AvizeTest::currentCell(const QString& header) {
    QTableView* grid = wCmdCKalvo->StringGrid1;
    QAbstractItemModel* m = grid->model();
    // The first column whose display header equals `header` wins; a missing column is a non-fatal
    // failure that yields empty text.
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == header)
            return cellText(grid, selectedRow(grid), c);
    ADD_FAILURE() << "no column " << header.toStdString();
    return QString();
}

QString AvizeTest::currentOrder() { return dmKalvo->dsDocKalvo.asString(QStringLiteral("nr_doc")); }
