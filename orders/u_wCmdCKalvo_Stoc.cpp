/*
 * Takes a delivery note's stock out or back, and unlists or deletes an order's delivery note or
 * invoice, all keyed by the current row of the order list. setKey copies the chosen document's
 * date, kind and number into the parameters of a database function or statement. stockMove checks
 * the row's state first, then re-reads the list even when the call fails and rethrows afterwards;
 * the statement path re-reads only after a statement that succeeded.
 */
#include "orders/u_wCmdCKalvo_Stoc.h"

#include <exception>

#include "orders/Fail.h"
#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "orders/u_wEstiSigur.h"

namespace orders {

namespace {

db::Query& list() { return dmKalvo->dsDocKalvo; }

// A document key of the current order row into three parameters: the date as a date (null
// stays null), kind and number as text (null gives empty text).
void setKey(db::Params& ps, const QStringList& names, const char* suffix) {
    const db::Query& ds = list();
    const QString sfx = QString::fromLatin1(suffix);
    const auto text = [](const QString& s) { return s.isNull() ? QStringLiteral("") : s; };
    // With suffix "avzc" the fields read are data_doc_avzc, tip_doc_avzc and nr_doc_avzc; names
    // must list date, kind and number in that order.
    ps.byName(names[0]).value = ds.value(QStringLiteral("data_doc_") + sfx);
    ps.byName(names[1]).value = text(ds.asString(QStringLiteral("tip_doc_") + sfx));
    ps.byName(names[2]).value = text(ds.asString(QStringLiteral("nr_doc_") + sfx));
}

// The stock functions and the statements name the same three parameters differently.
const QStringList kFunctionKey{"vData_Doc", "vTip_Doc", "vNr_Doc"};
const QStringList kStatementKey{"pDataDoc", "pTipDoc", "pNrDoc"};

}  // namespace

void StocCommands::scadeStoc() { stockMove(Move::Out); }

void StocCommands::scadeStocAnul() { stockMove(Move::Back); }

void StocCommands::stockMove(Move move) {
    const db::Query& ds = list();
    // A non-null data_stoc means the note's stock is already taken out.
    const bool outOfStock = !ds.isNull(QStringLiteral("data_stoc"));
    if (move == Move::Out && outOfStock) fail(QStringLiteral("Avizul este deja scazut din stoc!"));
    if (move == Move::Back && !outOfStock) fail(QStringLiteral("Avizul nu este scazut din stoc!"));
    if (ds.isNull(QStringLiteral("data_doc_avzc"))) fail(QStringLiteral("Avizul inexistent!"));

    // The list is re-read also after a refused move, so what the database did shows.
    std::exception_ptr error;
    try {
        db::StoredFunction& f =
            move == Move::Out ? dmKalvo->o_stoc_scad : dmKalvo->o_stoc_scad_anul;
        setKey(f.params(), kFunctionKey, "avzc");
        f.execute();
    } catch (...) {
        error = std::current_exception();
    }
    // Re-read before rethrowing, so the list shows what the database holds after a failed move
    // too.
    w_.refreshAndReselect();
    if (error) std::rethrow_exception(error);
}

void StocCommands::delisteazaAviz() { statementOn(Doc::Aviz, false); }

void StocCommands::delisteazaFactura() { statementOn(Doc::Factura, false); }

void StocCommands::deleteAviz() {
    if (!wEstiSigur->confirmed()) return;
    statementOn(Doc::Aviz, true);
}

void StocCommands::statementOn(Doc doc, bool deletion) {
    db::Statement& s = deletion ? dmKalvo->PgSQLStergeUnDoc : dmKalvo->PgSQLDelistareDoc;
    setKey(s.params(), kStatementKey, doc == Doc::Aviz ? "avzc" : "factc");
    // When execute throws, the re-read below is skipped and the error leaves unchanged.
    s.execute();
    w_.refreshAndReselect();
}

}  // namespace orders
