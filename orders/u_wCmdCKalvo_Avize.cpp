#include "orders/u_wCmdCKalvo_Avize.h"

#include <QDateEdit>
#include <QLabel>
#include <exception>

#include "connection/u_dmCon.h"
#include "orders/Fail.h"
#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "orders/u_wKalvoDialogGenAvzC.h"
#include "orders/u_wLipsaStocPeRuta.h"
#include "platform/ui/Busy.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/Modal.h"

namespace orders {

namespace {

db::Query& list() { return dmKalvo->dsDocKalvo; }

const QString kData = QStringLiteral("data_doc");
const QString kTip = QStringLiteral("tip_doc");
const QString kNr = QStringLiteral("nr_doc");
const QString kDataAviz = QStringLiteral("data_doc_avzc");

}  // namespace

void AvizeCommands::genereazaAviz() {
    db::Query& ds = list();
    if (!ds.isOpen() || ds.isEmpty()) return;
    if (!ds.isNull(kDataAviz)) fail(QStringLiteral("Avizul este deja generat!"));
    const QDate dataAviz = w_.DateEditDataAviz->date();

    // From here on the list is re-read whatever happens: a note the function made before it
    // failed, or one another operator made meanwhile, must show.
    std::exception_ptr error;
    try {
        // The delegate goes on the note only when the dialog's last press gave all three.
        QString delegat, mijloc, nr;
        if (wKalvoDialogGenAvzC) {
            const TwKalvoDialogGenAvzC& d = *wKalvoDialogGenAvzC;
            if (!d.pDelegatNume.isEmpty() && !d.pTransportMijloc.isEmpty() &&
                !d.pTransportNr.isEmpty()) {
                delegat = d.pDelegatNume;
                mijloc = d.pTransportMijloc;
                nr = d.pTransportNr;
            }
        }
        // Empty text, never null: the function stores an empty delegate as none.
        const auto text = [](const QString& s) { return s.isNull() ? QStringLiteral("") : s; };
        db::StoredFunction& f = dmKalvo->o_gen_avzc_din_cmdc_kalvo;
        f.paramByName(QStringLiteral("pemitent")).value = text(dmCon->glKalvo_userName);
        f.paramByName(QStringLiteral("pdatacmdc")).value = ds.value(kData);
        f.paramByName(QStringLiteral("ptipcmdc")).value = text(ds.asString(kTip));
        f.paramByName(QStringLiteral("pnrcmdc")).value = text(ds.asString(kNr));
        f.paramByName(QStringLiteral("pdatadoc")).value = dataAviz;
        f.paramByName(QStringLiteral("ptipdoc")).value = QStringLiteral("AVZ_C");
        f.paramByName(QStringLiteral("pnrdoc")).clear();  // the database numbers the note
        f.paramByName(QStringLiteral("pnumedelegat")).value = text(delegat);
        f.paramByName(QStringLiteral("ptransportmijloc")).value = text(mijloc);
        f.paramByName(QStringLiteral("ptransportnr")).value = text(nr);
        f.execute();
    } catch (...) {
        error = std::current_exception();
    }
    w_.refreshAndReselect();
    if (error) std::rethrow_exception(error);
}

void AvizeCommands::genereazaAvize() {
    if (!w_.routeFilterOn()) fail(QStringLiteral("Trebuie sa filtrati pe o anumita ruta..."));
    db::Query& ds = list();

    // The period as the fields show it now; partner, department and route from the row.
    wLipsaStocPeRuta->pDataIncep = w_.DataIncep->date();
    wLipsaStocPeRuta->pDataSf = w_.DataSf->date();
    wLipsaStocPeRuta->pPartener = ds.asString(QStringLiteral("partener"));
    wLipsaStocPeRuta->pCodPartenerDepartament =
        ds.asString(QStringLiteral("cod_partener_departament"));
    wLipsaStocPeRuta->pRuta = ds.asString(QStringLiteral("ruta"));
    // Read before the window shows: when the shortage cannot be read, its error ends the
    // command, and no window offers to go on without it.
    wLipsaStocPeRuta->loadShortage();
    if (ui::modal().showModal(wLipsaStocPeRuta) != ui::ModalResult::Ok ||
        ui::modal().showModal(wKalvoDialogGenAvzC) != ui::ModalResult::Ok) {
        w_.LabelStatusBar->setText(QStringLiteral("Canceled..."));
        return;
    }

    ds.refresh();  // the route filter stays
    ds.first();
    // A snapshot of the full keys: re-reading the list after each note can then neither skip
    // an order nor visit one twice, also when two listed orders share a number.
    const std::vector<TwCmdCKalvo::OrderKey> keys = w_.listedKeys();
    std::vector<bool> noted(keys.size());  // had its note when the walk began
    const int fa = ds.fieldIndexOrThrow(kDataAviz);
    for (size_t i = 0; i < keys.size(); ++i) noted[i] = !ds.valueAt(int(i), fa).isNull();
    int hint = 0;
    // A failed re-read leaves the list empty: the orders still to come are then not "gone from
    // the list"; each reads it again, and one that cannot is reported like any other failure.
    bool listLost = false;
    const auto report = [this] {
        w_.dropSuccessText();
        ui::showMessage(QStringLiteral("err =") + ui::errorMessage(std::current_exception()));
    };
    for (size_t i = 0; i < keys.size(); ++i) {
        ui::busyProgress(QStringLiteral("Comanda"), int(i) + 1, int(keys.size()));
        if (listLost) {
            if (noted[i]) continue;
            try {
                ds.refresh();
                listLost = false;
            } catch (...) {
                report();
                continue;
            }
        }
        const std::optional<int> row = w_.findOrder(keys[i], hint);
        if (!row) continue;  // gone from the list meanwhile
        ds.setCurrentRow(*row);
        if (ds.isNull(kDataAviz)) {
            try {
                genereazaAviz();
            } catch (...) {
                report();
                listLost = ds.isEmpty();
            }
        }
        hint = ds.currentRow() + 1;
    }
    ds.last();
    ui::showMessage(QStringLiteral("Terminat Generare avize"));
}

}  // namespace orders
