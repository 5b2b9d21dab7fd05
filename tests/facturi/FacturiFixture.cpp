/*
 * Prepares the invoice tests on top of the orders fixture. Once the base setup succeeds, it sets
 * the user and shortens the upload timeouts. It then points TLS at the test CA file, starts a
 * local EDI provider peer and writes that peer's scheme and address into the provider settings
 * row. TearDown reverses this: it destroys the peer, then clears the variable, then runs the base
 * teardown. The static helpers read invoices, counts and XML from the company database and cells
 * from the order grid, and they click the window's invoice commands.
 */
#include "tests/facturi/FacturiFixture.h"

#include <QAbstractItemModel>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "connection/u_dmCon.h"
#include "orders/u_wCmdCKalvo.h"
#include "tests/peers/Certificates.h"

void FacturiTest::SetUp() {
    OrdersTest::SetUp();
    // After a fatal failure in the base setup, nothing else is configured.
    if (HasFatalFailure()) return;
    dmCon->glUser = QStringLiteral("ion");
    // Seconds, not a minute, for the provider that never answers.
    wCmdCKalvo->facturi.timeouts = {2000, 2000, 2000};
    qputenv("WKALVO_TLS_CA_FILE", peers::testCertificates().caFile.toLocal8Bit());
    edi = std::make_unique<peers::EdiProviderPeer>();
    pointProviderAt(edi->scheme(), edi->hostAndPort());
}

void FacturiTest::TearDown() {
    edi.reset();
    qunsetenv("WKALVO_TLS_CA_FILE");
    OrdersTest::TearDown();
}

void FacturiTest::pointProviderAt(const QString& scheme, const QString& address) {
    testenv::query(testenv::companyDb(),
                   "update firma_servicii_web set protocol_transmisie = $1, adresa_ip = $2 "
                   "where firma = 'ExpertSupp_standard'",
                   {scheme, address});
}

// column is spliced by %1 into both the insert and the update, so a repeated call for the same
// note overwrites only that column and keeps the others.
void FacturiTest::setKnob(const QString& nrAvz, const QString& column, const QString& value) {
    // column is one of the test's own literals, never outside input.
    testenv::query(testenv::companyDb(),
                   QStringLiteral("insert into sample_fact_edi (nr_doc_avzc, %1) values ($1, $2) "
                                  "on conflict (nr_doc_avzc) do update set %1 = excluded.%1")
                       .arg(column),
                   {nrAvz, value});
}

FacturiTest::Invoice FacturiTest::invoiceOf(const QString& nrAvz) {
    const testenv::Rows rows = testenv::query(
        testenv::companyDb(),
        "select to_char(data_doc, 'DD.MM.YYYY'), nr_doc from doc where tip_doc = 'FactCI' and "
        "data_anulare is null and tip_doc_baza = 'AVZ_C' and nr_doc_baza = $1",
        {nrAvz});
    // When no live invoice exists, both fields come back empty.
    if (rows.isEmpty()) return {};
    return {rows[0][0], rows[0][1]};
}

int FacturiTest::invoiceCount() {
    return testenv::scalar(testenv::companyDb(),
                           "select count(*) from doc where tip_doc = 'FactCI'")
        .toInt();
}

QByteArray FacturiTest::xmlOf(const QDate& date, const QString& number) {
    return testenv::scalar(testenv::companyDb(), "select o_gen_xml_edi_exp_sup_fact($1, $2, $3)",
                           {date.toString(Qt::ISODate), "FactCI", number})
        .toUtf8();
}

QString FacturiTest::gridCell(const QString& nrDoc, const QString& header) {
    QTableView* grid = wCmdCKalvo->StringGrid1;
    QAbstractItemModel* m = grid->model();
    int column = -1;
    // If several headers match, the last matching column wins.
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal).toString() == header) column = c;
    const int row = gridOrderNumbers().indexOf(nrDoc);
    // Returns a marker instead of an empty string, so an absent cell differs from an empty one.
    if (column < 0 || row < 0) return QStringLiteral("<not shown>");
    return cellText(grid, row, column);
}

QString FacturiTest::selectedOrder() {
    const int row = selectedRow(wCmdCKalvo->StringGrid1);
    // value() gives an empty string if the row lies past the listed orders.
    return row < 0 ? QString() : gridOrderNumbers().value(row);
}

void FacturiTest::clickGenereazaFactura() {
    // Opens the command strip only when it is hidden, then presses the command inside it.
    if (wCmdCKalvo->LayoutMenu->isHidden()) click(wCmdCKalvo->ButtonMenu);
    click(wCmdCKalvo->ButtonGenereazaFactura);
}

void FacturiTest::clickGenereazaFacturi() {
    if (wCmdCKalvo->LayoutMenu->isHidden()) click(wCmdCKalvo->ButtonMenu);
    click(wCmdCKalvo->ButtonGenereazaFacturi);
}
