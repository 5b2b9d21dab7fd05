#include "orders/u_wCmdCKalvo_Facturi.h"

#include <QDateEdit>
#include <QLabel>

#include "connection/u_dmCon.h"
#include "orders/Fail.h"
#include "orders/u_dmEDI.h"
#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "orders/u_wEstiSigur.h"
#include "platform/net/Http.h"
#include "platform/net/Md5.h"
#include "platform/ui/Busy.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/Modal.h"

namespace orders {

namespace {

db::Query& list() { return dmKalvo->dsDocKalvo; }

const QString kFailPrefix = QStringLiteral("eroare la transmitere prin edi=");

}  // namespace

namespace {

QString notSentText(const QString& nrFact, const QString& reason) {
    return (nrFact.isEmpty() ? QStringLiteral("Factura a fost generata")
                             : QStringLiteral("Factura %1 a fost generata").arg(nrFact)) +
           QStringLiteral(", dar nu a fost trimisa prin EDI: ") + reason;
}

}  // namespace

TwCmdCKalvo_Facturi::NotSent::NotSent(const QString& nrFact, const QString& reason)
    : std::runtime_error(notSentText(nrFact, reason).toStdString()),
      message_(notSentText(nrFact, reason)) {}

net::HttpResponse postEdiInvoice(const QString& url, const QByteArray& key, const QByteArray& xml,
                                 const EdiUploadTimeouts& timeouts) {
    net::HttpOptions options;
    options.service = QStringLiteral("Furnizorul EDI");
    options.connectTimeoutMs = timeouts.connectMs;
    options.sendTimeoutMs = timeouts.sendMs;
    options.answerTimeoutMs = timeouts.answerMs;
    options.timeoutMs = timeouts.connectMs + timeouts.sendMs + timeouts.answerMs;
    options.idleTimeoutSec = 0;  // the send and answer limits say it better
    // The failure message carries the status line's reason phrase, which HTTP/2 does not have.
    // (A POST follows no redirect: it would come back as a GET whose 200 looks like success.)
    options.forceHttp11 = true;
    const QList<net::FormPart> parts{
        {"key", key, {}},
        {"type", "INVOIC", {}},
        {"md5", net::md5Hex(xml).toLatin1(), {}},
        {"file", xml, "application/octet-stream"},
    };
    return net::HttpClient(options).postMultipart(url, parts, {{"Accept-Encoding", "UTF-8"}});
}

TwCmdCKalvo_Facturi::Step TwCmdCKalvo_Facturi::invoiceStep() {
    db::Query& ds = list();
    if (ds.isNull(QStringLiteral("data_doc_avzc")) || !ds.isNull(QStringLiteral("data_doc_factc")))
        return Step::Skipped;
    const QDate dataFact = w_.DateEditDataFact->date();
    const QString tipFact = QStringLiteral("FactCI");

    db::StoredFunction& gen = dmKalvo->o_gen_fact_din_avizele_cmdc;
    gen.paramByName(QStringLiteral("pemitent")).value = dmCon->glUser;
    gen.paramByName(QStringLiteral("pdatacmdc")).value = ds.value(QStringLiteral("data_doc"));
    gen.paramByName(QStringLiteral("ptipcmdc")).value = ds.value(QStringLiteral("tip_doc"));
    gen.paramByName(QStringLiteral("pnrcmdc")).value = ds.value(QStringLiteral("nr_doc"));
    gen.paramByName(QStringLiteral("pmodgenerare")).value = QStringLiteral("Necumulat");
    gen.paramByName(QStringLiteral("pdatafact")).value = dataFact;
    gen.paramByName(QStringLiteral("ptipfact")).value = tipFact;
    gen.paramByName(QStringLiteral("pmonedafact")).value = QStringLiteral("Lei");
    gen.paramByName(QStringLiteral("pdataavzc")).value = ds.value(QStringLiteral("data_doc_avzc"));
    gen.paramByName(QStringLiteral("ptipavzc")).value = ds.value(QStringLiteral("tip_doc_avzc"));
    gen.paramByName(QStringLiteral("pnravzc")).value = ds.value(QStringLiteral("nr_doc_avzc"));
    QString failure;
    try {
        gen.execute();
    } catch (const std::exception&) {
        failure = ui::errorMessage(std::current_exception());
    }
    if (!failure.isNull()) {
        // The failed call returned no number: whatever pnrfact still holds belongs to an
        // earlier invoice, so nothing more is asked or sent for this order.
        w_.dropSuccessText();
        ui::showMessage(QStringLiteral("err=") + failure);
        return Step::GenerationFailed;
    }
    // From here on the invoice exists: a failure must say so, not read as if nothing was made.
    QString nrFact;
    try {
        const db::Param& nrFactParam = gen.paramByName(QStringLiteral("pnrfact"));
        if (nrFactParam.isNull())
            fail(
                QStringLiteral("Functia o_gen_fact_din_avizele_cmdc nu a intors numarul facturii "
                               "(pnrfact este null)"));
        nrFact = nrFactParam.asString();
        upload(dataFact, tipFact, nrFact);
    } catch (...) {
        throw NotSent(nrFact, ui::errorMessage(std::current_exception()));
    }
    return Step::Uploaded;
}

void TwCmdCKalvo_Facturi::upload(const QDate& dataFact, const QString& tipFact,
                                 const QString& nrFact) {
    db::StoredFunction& xmlFn = dmEDI->o_gen_xml_edi_exp_sup_fact;
    xmlFn.paramByName(QStringLiteral("pdatadoc")).value = dataFact;
    xmlFn.paramByName(QStringLiteral("ptipdoc")).value = tipFact;
    xmlFn.paramByName(QStringLiteral("pnrdoc")).value = nrFact;
    xmlFn.execute();
    const db::Param& xmlParam = xmlFn.paramByName(QStringLiteral("ptextxml"));
    if (xmlParam.isNull())
        fail(QStringLiteral("Functia o_gen_xml_edi_exp_sup_fact nu a intors XML-ul facturii %1 "
                            "(ptextxml este null)")
                 .arg(nrFact));
    // UTF-8 without a byte-order mark, the text otherwise as the database wrote it.
    const QByteArray xml = xmlParam.asString().toUtf8();

    db::Query& web = dmEDI->dsFirmaServiciiWebExpertSupp;
    if (web.isOpen())
        web.refresh();
    else
        web.open();
    if (web.recordCount() != 1)
        fail(QStringLiteral("In tabela firma_servicii_web ExpSupplier nu este bine configurat."));
    web.first();
    // Joined as they stand: the address may carry a port or a path of the provider's own.
    const QString url = web.asString(QStringLiteral("protocol_transmisie")) +
                        QStringLiteral("://") + web.asString(QStringLiteral("adresa_ip")) +
                        QStringLiteral("/UploadDocument");
    const QByteArray key = web.asString(QStringLiteral("user_pass")).toUtf8();

    const net::HttpResponse answer = postEdiInvoice(url, key, xml, timeouts);
    if (answer.status != 200) fail(kFailPrefix + answer.reason);
    const QString body = QString::fromUtf8(answer.body);
    if (body.left(13) == QLatin1String("{\"error\":true")) fail(kFailPrefix + body);
}

void TwCmdCKalvo_Facturi::reportNotSent(const NotSent& notSent) {
    // The list shows the invoice before the message says it was not sent.
    QString message = notSent.message();
    try {
        w_.refreshAndReselect(false);
    } catch (...) {
        message += QStringLiteral("\n") + ui::errorMessage(std::current_exception());
    }
    fail(message);
}

void TwCmdCKalvo_Facturi::ButtonGenereazaFacturaClick() {
    db::Query& ds = list();
    if (!ds.isOpen() || ds.isEmpty()) return;
    try {
        if (invoiceStep() != Step::Uploaded) return;
    } catch (const NotSent& notSent) {
        reportNotSent(notSent);
    }
    // The order shows its invoice; its delivery-note lines have not changed.
    w_.refreshAndReselect(false);
    w_.showSuccess(QStringLiteral("Factura Generata si trimisa prin EDI"));
}

void TwCmdCKalvo_Facturi::ButtonGenereazaFacturiClick() {
    if (!wEstiSigur->confirmed()) return;
    db::Query& ds = list();
    ds.refresh();  // with no list loaded: the data layer's closed-dataset error
    w_.rebuildGrid();
    // The list is not read again inside the loop, so the cursor walk meets every row once.
    // An error other than the generation's leaves the loop with the cursor on that order.
    ds.first();
    while (!ds.eof()) {
        ui::busyProgress(QStringLiteral("Comanda"), ds.currentRow() + 1, ds.recordCount());
        try {
            invoiceStep();
        } catch (const NotSent& notSent) {
            reportNotSent(notSent);  // the batch ends on that order
        }
        ds.next();
    }
    ds.first();
    w_.rebuildGrid();
    ui::showMessage(QStringLiteral("Terminat Generare facturi si trimitere prin EDI"));
}

}  // namespace orders
