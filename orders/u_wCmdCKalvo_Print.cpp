/*
 * Fetches the invoice or delivery note of the order list's current row as a PDF through the
 * procedures module, then opens, prints or mails that file, or writes the whole list to a CSV
 * file. Every fetch reads the row under the cursor, so the batch commands first reload the list
 * and go to its first row, then move the cursor with next() and fetch at each row. A row takes
 * part only when its date fields show that the document exists.
 */
#include "orders/u_wCmdCKalvo_Print.h"

#include <QDateTime>
#include <QDir>
#include <QLabel>

#include "documents/u_fmxProcedures.h"
#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "platform/db/Csv.h"
#include "platform/sys/Shell.h"
#include "platform/ui/Busy.h"
#include "platform/ui/Modal.h"

namespace orders {

namespace {

const QString kInvoiceReport = QStringLiteral("rFactCI_Brindal_LD_Kalvo");
const QString kInvoicePrefix = QStringLiteral("BrindalLD_Fact_");
const QString kNoteReport = QStringLiteral("rAvzC_KMTR_DConf");
const QString kNotePrefix = QStringLiteral("BrindalLD_Aviz_");
// Each printed PDF, each copy included, is followed by this pause before the next print or row.
constexpr int kPauseAfterPrintMs = 3000;

db::Query& list() { return dmKalvo->dsDocKalvo; }

// Which listed order the batch is at, shown while it runs.
void showProgress() {
    ui::busyProgress(QStringLiteral("Comanda"), list().currentRow() + 1, list().recordCount());
}

// A pure date as the procedures take it: midnight, read by them as UTC.
QDateTime documentDate(const QDate& d) { return QDateTime(d, QTime(0, 0), Qt::UTC); }

// Characters that no file name may hold on the desktops the program runs on, and the escape
// character itself.
bool escapedInFileName(QChar c) {
    // Only characters below 128 are caught, so two hex digits always suffice; '%' is among them so
    // an escaped name cannot be mistaken for one that held the escape literally.
    return c.unicode() < 32 || c.unicode() == 127 || QStringLiteral("/\\:*?\"<>|%").contains(c);
}

}  // namespace

QString CmdCKalvoPrint::pdfFileName(const QString& prefix, const QDate& date,
                                    const QString& number) {
    QString safe;
    safe.reserve(number.size());
    for (const QChar c : number) {
        // Tab (9) gives "%09" through the zero padding; "A:%" gives "A%3A%25".
        if (escapedInFileName(c))
            safe += QLatin1Char('%') +
                    QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            safe += c;
    }
    return prefix + date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("_nr_") + safe;
}

QString CmdCKalvoPrint::fetchInvoice(bool markListed) {
    db::Query& ds = list();
    const QDate date = ds.asDate(QStringLiteral("data_doc_factc"));
    const QString number = ds.asString(QStringLiteral("nr_doc_factc"));
    // The returned path is what the callers open, print or mail; markListed is passed through
    // unchanged.
    return fmxProcedures->printDocNume(
        documentDate(date), ds.asString(QStringLiteral("tip_doc_factc")), number, markListed,
        kInvoiceReport, pdfFileName(kInvoicePrefix, date, number), QStringLiteral("open"), 0);
}

QString CmdCKalvoPrint::fetchDeliveryNote(bool markListed) {
    db::Query& ds = list();
    const QDate date = ds.asDate(QStringLiteral("data_doc_avzc"));
    const QString number = ds.asString(QStringLiteral("nr_doc_avzc"));
    return fmxProcedures->printDocNume(
        documentDate(date), ds.asString(QStringLiteral("tip_doc_avzc")), number, markListed,
        kNoteReport, pdfFileName(kNotePrefix, date, number), QStringLiteral("open"), 0);
}

void CmdCKalvoPrint::reloadForBatch() {
    // Refresh first, so the grid is rebuilt from the re-read rows and the walk starts at the top.
    list().refresh();
    w_.rebuildGrid();
    list().first();
}

// A delivery note that has no invoice yet.
bool CmdCKalvoPrint::takesDeliveryNote() const {
    return !list().isNull(QStringLiteral("data_doc_avzc")) &&
           list().isNull(QStringLiteral("data_doc_factc"));
}

void CmdCKalvoPrint::ButtonPrintFacturaClick() {
    // Before any search there is no current order, so no invoice either.
    if (!list().isOpen() || list().isNull(QStringLiteral("data_doc_factc"))) return;
    sys::shell().open(fetchInvoice(true));
}

void CmdCKalvoPrint::ButtonPrintFacturiClick() {
    db::Query& ds = list();
    reloadForBatch();
    // Ends on the last row: no return to the first, no second rebuild.
    while (!ds.isEmpty() && !ds.eof()) {
        showProgress();
        if (!ds.isNull(QStringLiteral("data_doc_factc"))) {
            sys::printPdf(fetchInvoice(true));
            sys::sleepMs(kPauseAfterPrintMs);
        }
        ds.next();
    }
}

void CmdCKalvoPrint::ButtonPrintAvizeClick() {
    db::Query& ds = list();
    reloadForBatch();
    while (!ds.isEmpty() && !ds.eof()) {
        showProgress();
        if (takesDeliveryNote()) {
            const QString path = fetchDeliveryNote(true);
            // Two copies of each delivery note, each followed by the pause.
            for (int copy = 0; copy < 2; ++copy) {
                sys::printPdf(path);
                sys::sleepMs(kPauseAfterPrintMs);
            }
        }
        ds.next();
    }
    ds.first();
    w_.rebuildGrid();
}

void CmdCKalvoPrint::ButtonEmailAvizeClick() {
    db::Query& ds = list();
    reloadForBatch();
    while (!ds.isEmpty() && !ds.eof()) {
        showProgress();
        // Mailing passes false for markListed, where printing passes true.
        if (takesDeliveryNote()) fmxProcedures->sendMailVYR_Kalvo(fetchDeliveryNote(false));
        ds.next();
    }
    ds.first();
    w_.rebuildGrid();
    ui::showMessage(QStringLiteral("Terminat trimitere mail"));
}

void CmdCKalvoPrint::ButtonExportComenziClick() {
    ui::SaveDialogRequest request;
    request.filter = QStringLiteral("*.csv");
    request.fileName = QStringLiteral("exportComenziKALVO.csv");
    request.initialDir = QDir::tempPath();
    const QString path = ui::modal().saveFileName(request);
    // An empty path ends the command with nothing written.
    if (path.isEmpty()) return;
    // The list is written as it is loaded now, with no reload first.
    db::exportCsv(list(), path);
    w_.showSuccess(QStringLiteral("s-au exportat comenzile in fisierul ") + path);
}

}  // namespace orders
