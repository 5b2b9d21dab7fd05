#pragma once
// The sample report service: answers printDoc as the real one does, over SOAP 1.1
// document/literal, with a PDF rendered on the spot that shows the report's name and the
// document's kind, number and date. Any other operation, or a request it cannot read, gets a
// SOAP fault.

#include <QByteArray>
#include <QString>

#include "tests/peers/HttpPeer.h"

namespace standins {

// The printDoc fields of a request (the access record and the document record).
struct ReportRequest {
    QString operation;
    QString user, password, dataBase, fileType, reportName;
    QString dataDoc, tipDoc, nrDoc, marcheazaListare;
};

// Reads a SOAP request; an empty result with *error set when it is not one this service takes.
ReportRequest readReportRequest(const QByteArray& body, const QString& serviceNamespace,
                                QString* error);

// The PDF of a document; the same text is its title.
QByteArray renderReport(const ReportRequest& request);
QString reportTitle(const ReportRequest& request);

// Serves the report service's path; each document asked is logged on standard output.
void serveReports(peers::HttpPeer& peer, const QString& serviceNamespace);

}  // namespace standins
