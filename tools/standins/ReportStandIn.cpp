/*
 * Stands in for a SOAP 1.1 report service with a single printDoc operation. readReportRequest
 * walks the envelope with a stream reader, checking its structure, the service namespace, the
 * operation and the parameters, then the required values. It gives either a filled request or an
 * empty one with the reason in *error. renderReport paints a one-page A4 PDF from the request.
 * serveReports takes POSTs on kPath and answers a SOAP fault with status 500 on any error, or the
 * PDF base64-encoded in a printDocResponse; each outcome is logged to stdout.
 */
#include "tools/standins/ReportStandIn.h"

#include <QBuffer>
#include <QDateTime>
#include <QFont>
#include <QMutex>
#include <QPainter>
#include <QPdfWriter>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cstdio>

namespace standins {

namespace {

// Compared against the namespace of the Envelope and Body elements.
const QString kSoapNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QByteArray kPath = "/VivoDiredoVavudev/VyrWebReportService";

// Three known document codes get a readable title; any other code is shown as it is.
QString kindName(const QString& tipDoc) {
    if (tipDoc == QLatin1String("FactCI")) return QStringLiteral("Factura");
    if (tipDoc == QLatin1String("AVZ_C")) return QStringLiteral("Aviz de insotire a marfii");
    if (tipDoc == QLatin1String("Cmd_C")) return QStringLiteral("Comanda client");
    return tipDoc;
}

// "2024-06-13T12:00:00.000Z" as the operators write dates.
QString shownDate(const QString& dataDoc) {
    // Text that does not parse is returned unchanged; a valid time is converted to UTC first, so
    // the day shown is the UTC day whatever offset was sent.
    const QDateTime t = QDateTime::fromString(dataDoc, Qt::ISODateWithMs);
    return t.isValid() ? t.toUTC().date().toString(QStringLiteral("dd.MM.yyyy")) : dataDoc;
}

// The envelope uses the prefix S, which fault() also uses for its S:Fault element.
QByteArray envelope(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><S:Envelope "
           "xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>" +
           body + "</S:Body></S:Envelope>";
}

// The writer escapes the message, so an error that quotes request text still gives well-formed
// XML.
QByteArray fault(const QString& code, const QString& message) {
    QString text;
    QXmlStreamWriter w(&text);
    w.writeStartElement(QStringLiteral("S:Fault"));
    w.writeTextElement(QStringLiteral("faultcode"), code);
    w.writeTextElement(QStringLiteral("faultstring"), message);
    w.writeEndElement();
    return envelope(text.toUtf8());
}

QByteArray printDocResponse(const QString& serviceNamespace, const QByteArray& pdf) {
    QString text;
    QXmlStreamWriter w(&text);
    // The namespace is declared before the element is opened so that printDocResponse takes the
    // ns2 prefix; return is written without a namespace.
    w.writeNamespace(serviceNamespace, QStringLiteral("ns2"));
    w.writeStartElement(serviceNamespace, QStringLiteral("printDocResponse"));
    w.writeTextElement(QStringLiteral("return"), QString::fromLatin1(pdf.toBase64()));
    w.writeEndElement();
    return envelope(text.toUtf8());
}

// Reads the fields of one record (the reader stands on its element) into the request.
void readRecord(QXmlStreamReader& x, ReportRequest& r) {
    // Each child is read as text, with nested elements skipped; unknown names are ignored, and a
    // name that repeats keeps the last value.
    while (x.readNextStartElement()) {
        const QString name = x.name().toString();
        const QString value = x.readElementText(QXmlStreamReader::SkipChildElements);
        if (name == u"user")
            r.user = value;
        else if (name == u"password")
            r.password = value;
        else if (name == u"dataBase")
            r.dataBase = value;
        else if (name == u"fileType")
            r.fileType = value;
        else if (name == u"reportName")
            r.reportName = value;
        else if (name == u"dataDoc")
            r.dataDoc = value;
        else if (name == u"tipDoc")
            r.tipDoc = value;
        else if (name == u"nrDoc")
            r.nrDoc = value;
        else if (name == u"marcheazaListare")
            r.marcheazaListare = value;
    }
}

// Flushed on each line so the log appears at once when stdout is piped.
void log(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

}  // namespace

// error must not be null and must be empty on entry, since the result at the end depends on
// whether *error is still empty.
ReportRequest readReportRequest(const QByteArray& body, const QString& serviceNamespace,
                                QString* error) {
    ReportRequest r;
    QXmlStreamReader x(body);
    // The first element must be Envelope in the SOAP 1.1 namespace.
    if (!x.readNextStartElement() || x.name() != u"Envelope" || x.namespaceUri() != kSoapNs) {
        *error = QStringLiteral("not a SOAP 1.1 envelope");
        return {};
    }
    bool inBody = false;
    // Header and any other elements before Body are skipped.
    while (x.readNextStartElement()) {
        if (x.name() == u"Body" && x.namespaceUri() == kSoapNs) {
            inBody = true;
            break;
        }
        x.skipCurrentElement();
    }
    // The first element inside Body is taken as the operation.
    if (!inBody || !x.readNextStartElement()) {
        *error = QStringLiteral("the SOAP body holds no request");
        return {};
    }
    // A wrong namespace is reported as "{namespace}name".
    if (x.namespaceUri() != serviceNamespace) {
        *error = QStringLiteral("Cannot find dispatch method for {%1}%2")
                     .arg(x.namespaceUri().toString(), x.name().toString());
        return {};
    }
    r.operation = x.name().toString();
    if (r.operation != QLatin1String("printDoc")) {
        *error = QStringLiteral("the sample report service offers printDoc only, not %1")
                     .arg(r.operation);
        return {};
    }
    // Each child of the operation is a parameter wrapper read by readRecord; several wrappers all
    // fill the same request, so later values overwrite earlier ones.
    while (x.readNextStartElement()) {
        if (!x.namespaceUri().isEmpty()) {
            *error = QStringLiteral("parameter %1 must be unqualified").arg(x.name().toString());
            return {};
        }
        readRecord(x, r);
    }
    while (!x.atEnd()) x.readNext();  // the rest must be well-formed too
    if (x.hasError()) {
        *error = QStringLiteral("malformed request: %1").arg(x.errorString());
        return {};
    }
    // These checks run in order and only the first failure is reported.
    if (r.user.isEmpty() || r.password.isEmpty() || r.dataBase.isEmpty())
        *error = QStringLiteral("access denied: user, password and dataBase are required");
    else if (r.fileType != QLatin1String("pdf"))
        *error = QStringLiteral("fileType \"%1\" is not offered (only pdf)").arg(r.fileType);
    else if (r.reportName.isEmpty() || r.tipDoc.isEmpty() || r.nrDoc.isEmpty())
        *error = QStringLiteral("reportName, tipDoc and nrDoc are required");
    else if (!QDateTime::fromString(r.dataDoc, Qt::ISODateWithMs).isValid())
        *error = QStringLiteral("dataDoc \"%1\" is not a date").arg(r.dataDoc);
    // On failure an empty request goes back, so callers must look at error and not at the fields.
    return error->isEmpty() ? r : ReportRequest{};
}

// Four parts joined by single spaces, with the date in the same form as on the page.
QString reportTitle(const ReportRequest& r) {
    return QStringLiteral("%1 %2 %3 %4").arg(r.reportName, r.tipDoc, r.nrDoc, shownDate(r.dataDoc));
}

QByteArray renderReport(const ReportRequest& r) {
    // Painting on a PDF writer is allowed off the main thread; one at a time all the same.
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&out);
        pdf.setTitle(reportTitle(r));
        pdf.setCreator(QStringLiteral("wKalvo sample report service"));
        pdf.setPageSize(QPageSize(QPageSize::A4));
        // At 72 dpi an A4 page is about 595 by 842 units, so x 56 is the left margin and y 800
        // lies near the bottom.
        pdf.setResolution(72);  // one unit per point
        QPainter p(&pdf);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(22);
        font.setBold(true);
        p.setFont(font);
        // Two lines: the longest kind and a number of 15 characters fit the page's width.
        p.drawText(QPoint(56, 70), kindName(r.tipDoc));
        p.drawText(QPoint(56, 98), QStringLiteral("nr. ") + r.nrDoc + QStringLiteral(" din ") +
                                       shownDate(r.dataDoc));
        font.setPixelSize(13);
        font.setBold(false);
        p.setFont(font);
        const QStringList lines{
            QStringLiteral("Raport: %1").arg(r.reportName),
            QStringLiteral("Tip document: %1").arg(r.tipDoc),
            QStringLiteral("Numar: %1").arg(r.nrDoc),
            QStringLiteral("Data: %1").arg(shownDate(r.dataDoc)),
            QStringLiteral("Baza de date: %1, operator: %2").arg(r.dataBase, r.user),
            QStringLiteral("Marcheaza listarea: %1")
                .arg(r.marcheazaListare == QLatin1String("true") ? QStringLiteral("da")
                                                                 : QStringLiteral("nu")),
        };
        int y = 140;
        for (const QString& line : lines) {
            p.drawText(QPoint(56, y), line);
            y += 22;
        }
        font.setPixelSize(9);
        p.setFont(font);
        p.drawText(QPoint(56, 800),
                   QStringLiteral("Document de proba, randat de serviciul de rapoarte al "
                                  "exemplului wKalvo (tools/standins)."));
    }
    return out.data();
}

void serveReports(peers::HttpPeer& peer, const QString& serviceNamespace) {
    peer.handle(kPath, [serviceNamespace](const peers::RecordedRequest& req) {
        // Only POST is accepted; other methods get 405 before the body is read.
        if (req.method != "POST") return peers::Answer(405, "POST only");
        QString error;
        const ReportRequest r = readReportRequest(req.body, serviceNamespace, &error);
        if (!error.isEmpty()) {
            log(QStringLiteral("report: refused (%1)").arg(error));
            // Every refusal is a SOAP fault with code S:Client and status 500, carrying the same
            // text that was logged.
            return peers::Answer(500, fault(QStringLiteral("S:Client"), error),
                                 "text/xml; charset=utf-8");
        }
        const QByteArray pdf = renderReport(r);
        log(QStringLiteral("report: %1 (%2, %3 bytes of PDF)")
                .arg(reportTitle(r), r.marcheazaListare == QLatin1String("true")
                                         ? QStringLiteral("marked listed")
                                         : QStringLiteral("not marked"))
                .arg(pdf.size()));
        // The PDF goes back base64-encoded inside the envelope.
        return peers::Answer(200, printDocResponse(serviceNamespace, pdf),
                             "text/xml; charset=utf-8");
    });
    peer.handleOthers(
        [](const peers::RecordedRequest&) { return peers::Answer(404, "Not Found"); });
}

}  // namespace standins
