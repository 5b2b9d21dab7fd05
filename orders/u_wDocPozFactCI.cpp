/*
 * Shows the lines of the current order's invoice, with an empty field list given to its base. On
 * show it binds, then refreshes or opens the lines query; on close it hands that query to
 * postAndClose.
 */
#include "orders/u_wDocPozFactCI.h"

#include "orders/u_dmKalvo.h"

TwDocPozFactCI* wDocPozFactCI = nullptr;

TwDocPozFactCI::TwDocPozFactCI(QWidget* parent)
    : DocPozWindow(QStringLiteral("wDocPozFactCI"), QStringLiteral("Pozitii factura"), 33, {},
                   parent) {}

db::Query* TwDocPozFactCI::lines() const {
    return dmKalvo ? &dmKalvo->dsDocPozFactCIKalvo : nullptr;
}

void TwDocPozFactCI::FormShow() {
    bind();
    refreshOrOpen(dmKalvo->dsDocPozFactCIKalvo);
}

void TwDocPozFactCI::FormClose() { postAndClose({&dmKalvo->dsDocPozFactCIKalvo}); }
