#pragma once
// The order window with its invoice commands over the test company database, the EDI
// provider's settings row pointed at a local provider peer, and short upload time limits.

#include <QDate>
#include <QString>
#include <memory>

#include "tests/orders/OrdersFixture.h"
#include "tests/peers/EdiProviderPeer.h"

class FacturiTest : public OrdersTest {
  public:
    // The settings row "ExpertSupp_standard" (the sample's only one) now names this provider.
    static void pointProviderAt(const QString& scheme, const QString& address);
    // A test knob of the invoice functions for one delivery note (see the fixtures' README).
    static void setKnob(const QString& nrAvz, const QString& column, const QString& value);

    struct Invoice {
        QString date;  // dd.MM.yyyy; empty when none
        QString number;
    };
    // The live invoice made from a delivery note.
    static Invoice invoiceOf(const QString& nrAvz);
    static int invoiceCount();
    // What the XML function returns for an invoice now.
    static QByteArray xmlOf(const QDate& date, const QString& number);

    // The text of the order grid's row of this order, column by header ("nrFact", ...).
    static QString gridCell(const QString& nrDoc, const QString& header);
    static QString selectedOrder();

    // Shows the command strip and clicks the command.
    static void clickGenereazaFactura();
    static void clickGenereazaFacturi();

    static QString date(const QDate& d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }
    // How a failure after the invoice was made begins: the invoice exists, it was not sent.
    static QString notSent(const QString& nrFact) {
        return QStringLiteral("Factura %1 a fost generata, dar nu a fost trimisa prin EDI: ")
            .arg(nrFact);
    }

  protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<peers::EdiProviderPeer> edi;
};
