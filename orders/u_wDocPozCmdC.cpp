/*
 * Shows the current order's lines from the order data module. On show it binds, then refreshes or
 * opens the lines query; on close it hands that query to the base's postAndClose.
 */
#include "orders/u_wDocPozCmdC.h"

#include "orders/u_dmKalvo.h"

TwDocPozCmdC* wDocPozCmdC = nullptr;

TwDocPozCmdC::TwDocPozCmdC(QWidget* parent)
    : DocPozWindow(QStringLiteral("wDocPozCmdC"), QStringLiteral("Pozitii comanda"), 33,
                   {"scv", "articol", "cant", "pret", "um", "proc_tva"}, parent) {}

db::Query* TwDocPozCmdC::lines() const { return dmKalvo ? &dmKalvo->dsDocPozCmdCKalvo : nullptr; }

void TwDocPozCmdC::FormShow() {
    bind();
    refreshOrOpen(dmKalvo->dsDocPozCmdCKalvo);
}

void TwDocPozCmdC::FormClose() { postAndClose({&dmKalvo->dsDocPozCmdCKalvo}); }
