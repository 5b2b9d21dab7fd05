/*
 * Implements the procedures module. fetchReport runs the listing check through a stored function
 * when the document kind calls for it, builds the access and parameter records from the connection
 * module's globals, and calls the report service's printDoc at an address made from the
 * connection's protocol and host. printDocNume and getB64PrintDocNume both go through fetchReport,
 * so both refuse an empty report: the first saves the report at pdfPath and then opens or prints
 * it, the second returns it as line-broken Base64. The two mail procedures start from a copy of
 * mailOptions and fill in host, port and account, one from settings, the other from the operator's
 * sender record.
 */
#include "documents/u_fmxProcedures.h"

#include <QDir>

#include "connection/u_dmCon.h"
#include "documents/VyrWebReportService.h"
#include "platform/db/Locale.h"
#include "platform/sys/HomePath.h"
#include "platform/sys/ReplacingFile.h"
#include "platform/sys/Settings.h"
#include "platform/sys/Shell.h"

TfmxProcedures* fmxProcedures = nullptr;

namespace {

using VyrWebReportService::Exception;

// Appended to "<protocol>://<host>" in fetchReport; its query stays part of the address that is
// posted to.
const QString kServicePath = QStringLiteral("/VivoDiredoVavudev/VyrWebReportService?WSDL");

// Characters no path may hold; the wildcards pass, as the desktop's path service lets them.
void checkPathText(const QString& text) {
    // Each UTF-16 unit is checked, so tab and newline are refused while ':', '*' and '?' pass; a
    // drive letter such as "C:" is accepted.
    for (const QChar c : text)
        if (c.unicode() < 32 || c == QLatin1Char('"') || c == QLatin1Char('<') ||
            c == QLatin1Char('>') || c == QLatin1Char('|'))
            throw std::runtime_error("Caractere nepermise in cale.");
}

QString mailSetting(const char* key, const QString& defaultValue = QString()) {
    return sys::setting(QString::fromLatin1(key), defaultValue);
}

}  // namespace

TfmxProcedures::TfmxProcedures(QWidget* parent)
    : ui::Form(QStringLiteral("fmxProcedures"), parent) {
    // The module keeps this copy, so the time-limit setting is taken once, when the module is
    // created.
    HTTPRIOprintDoc.httpOptions = VyrWebReportService::VyrWebReportClient::defaultHttpOptions();
    // Both mail procedures copy mailOptions before filling in their account, so this limit holds
    // for each of them.
    mailOptions.timeoutMs = net::timeoutSetting(QStringLiteral("mail/timeout_ms"), 120000);
}

QByteArray TfmxProcedures::fetchReport(const QDateTime& pDataDoc, const QString& pTipDoc,
                                       const QString& pNrDoc, bool pDaNuMarcheazaListarea,
                                       const QString& pRptNume) {
    // 1. Listing check: invoices and delivery notes always, orders only when they get marked.
    // The kinds are compared exactly.
    const bool check = pTipDoc == QLatin1String("FactCI") || pTipDoc == QLatin1String("AVZ_C") ||
                       (pTipDoc == QLatin1String("Cmd_C") && pDaNuMarcheazaListarea);
    if (check) {
        db::StoredFunction& f = dmCon->o_cl_doc_verif_list;
        f.paramByName(QStringLiteral("p_data_doc")).value = pDataDoc.date();
        f.paramByName(QStringLiteral("p_tip_doc")).value = pTipDoc;
        f.paramByName(QStringLiteral("p_nr_doc")).value = pNrDoc;
        f.execute();
        const db::Param& result = f.paramByName(QStringLiteral("result"));
        // A null result is refused just as false is.
        if (result.isNull() || !result.asBoolean())
            throw Exception(QStringLiteral("(SQL o_cl_doc_verif_list) nu se poate lista."));
    }

    // 2.-4. The records; the document date is the given date and time taken as UTC, at noon.
    VyrWebReportService::accessClass access;
    access.setUser(dmCon->glUser);
    access.setPassword(dmCon->glUserPass);
    access.setDataBase(dmCon->conVyr.database);
    access.setFileType(QStringLiteral("pdf"));
    access.setReportName(pRptNume);
    // The date and time fields are stamped UTC, so no local offset is applied; setHour keeps the
    // rest. A document at 23:40 local time goes out as 12:40:00.000Z on the same day.
    auto date = std::make_unique<VyrWebReportService::XSDateTime>(
        QDateTime(pDataDoc.date(), pDataDoc.time(), Qt::UTC));
    date->setHour(12);
    VyrWebReportService::parametersClass params;
    params.setDataDoc(std::move(date));
    params.setTipDoc(pTipDoc);
    params.setNrDoc(pNrDoc);
    params.setMarcheazaListare(pDaNuMarcheazaListarea);

    // 5.-7. The address is posted to as it stands; no WSDL is fetched.
    HTTPRIOprintDoc.URL =
        dmCon->glJasProtocol + QStringLiteral("://") + dmCon->glJasIP + kServicePath;
    // A new client is made for each report and destroyed when this statement ends.
    QByteArray report =
        VyrWebReportService::GetVyrWebReport(HTTPRIOprintDoc.URL, HTTPRIOprintDoc.httpOptions)
            ->printDoc(access, params);
    // An empty answer is no document: saved, it would take the place of a good PDF of that name
    // and be opened or printed as a blank.
    if (report.isEmpty())
        throw Exception(QStringLiteral("Serviciul de rapoarte a intors un document gol pentru "
                                       "%1 %2 din %3")
                            .arg(pTipDoc, pNrDoc, db::locale::formatDate(pDataDoc.date())));
    return report;
}

QString TfmxProcedures::pdfPath(const QString& pFileName) {
    const QString home = sys::homePath();
    checkPathText(home);
    checkPathText(pFileName);
    QString path;
    // A rooted name is used as given. Otherwise one separator joins it to home: home "/home/u"
    // with "fact" gives "/home/u/fact.pdf", and a home that already ends in '/' or '\' gets no
    // second one.
    if (QDir::isAbsolutePath(pFileName) || pFileName.startsWith(QLatin1Char('/')) ||
        pFileName.startsWith(QLatin1Char('\\')))
        path = pFileName;
    else if (home.endsWith(QLatin1Char('/')) || home.endsWith(QLatin1Char('\\')))
        path = home + pFileName;
    else
        path = home + QLatin1Char('/') + pFileName;
    // ".pdf" is always appended, so "x.pdf" becomes "x.pdf.pdf".
    return path + QStringLiteral(".pdf");
}

QString TfmxProcedures::printDocNume(const QDateTime& pDataDoc, const QString& pTipDoc,
                                     const QString& pNrDoc, bool pDaNuMarcheazaListarea,
                                     const QString& pRptNume, const QString& pFileName,
                                     const QString& pPrintOpen, int pNrExemplare) {
    const QByteArray pdf = fetchReport(pDataDoc, pTipDoc, pNrDoc, pDaNuMarcheazaListarea, pRptNume);

    // 8. Written under a temporary name beside it that takes the PDF's name only when whole, so
    // a failed write leaves an older PDF of that name whole.
    const QString path = pdfPath(pFileName);
    // If write throws, commit is never reached.
    sys::ReplacingFile file(path);
    file.write(pdf);
    file.commit();

    // 9. The shell's answer is not looked at.
    for (int i = 0; i < pNrExemplare; ++i) {
        // Both verbs are compared exactly. Any other verb, or a count of zero or less, leaves the
        // file saved with nothing started.
        if (pPrintOpen == QLatin1String("open"))
            sys::shell().open(path);
        else if (pPrintOpen == QLatin1String("print"))
            sys::printPdf(path);
    }
    return path;
}

QString TfmxProcedures::base64Lines(const QByteArray& data) {
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    // Two extra bytes per full line: 100 bytes give 136 characters, reserved as 136 + 136/76*2 =
    // 138, which is one full line with CR LF plus 60 characters.
    out.reserve(b64.size() + b64.size() / 76 * 2);
    for (qsizetype i = 0; i < b64.size(); i += 76) {
        const QByteArray line = b64.mid(i, 76);
        out += line;
        // A final short line gets no CR LF. Output whose length is an exact multiple of 76 ends
        // with CR LF.
        if (line.size() == 76) out += "\r\n";
    }
    return QString::fromLatin1(out);
}

QString TfmxProcedures::getB64PrintDocNume(const QDateTime& pDataDoc, const QString& pTipDoc,
                                           const QString& pNrDoc, bool pDaNuMarcheazaListarea,
                                           const QString& pRptNume) {
    return base64Lines(fetchReport(pDataDoc, pTipDoc, pNrDoc, pDaNuMarcheazaListarea, pRptNume));
}

void TfmxProcedures::sendMailVYR_Kalvo(const QString& fileAttachment) {
    net::SmtpOptions o = mailOptions;
    o.host = mailSetting("mail/kalvo_host");
    o.port = sys::settingInt(QStringLiteral("mail/kalvo_port"), 25);
    const QString address = mailSetting("mail/kalvo_address");
    // Both values are read before either is checked. A value of spaces counts as unset.
    if (o.host.trimmed().isEmpty())
        throw std::runtime_error("Contul de mail nu este configurat (mail/kalvo_host)");
    if (address.trimmed().isEmpty())
        throw std::runtime_error("Contul de mail nu este configurat (mail/kalvo_address)");
    o.user = address;
    o.password = mailSetting("mail/kalvo_password");
    // This account always requires STARTTLS, unlike the operator's account, where it depends on
    // the record.
    o.requireStartTls = true;

    net::MailMessage m;
    m.from = {QStringLiteral("KMTR"), address};
    const QString contact = mailSetting("mail/kalvo_contact").trimmed();
    // The account mails itself; the display name is "KMTR", or "KMTR <contact>" when a contact is
    // set.
    m.to = {
        {contact.isEmpty() ? QStringLiteral("KMTR") : QStringLiteral("KMTR ") + contact, address}};
    m.subject = QStringLiteral("AICI ESTE SUBIECT");
    m.body = QStringLiteral("AICI ESTE BODY");
    m.attachments = {fileAttachment};
    net::sendMail(o, m);
}

void TfmxProcedures::sendMailVYR(const QString& pSubject, const QString& pBody,
                                 const QString& pToEmailAdress,
                                 const QStringList& pListaFisiereDeAtasat) {
    db::Query& ds = dmCon->dsEmitent;
    // The dataset is closed first so the new parameters take effect when it is opened again.
    if (ds.isOpen()) ds.close();
    ds.setParam(QStringLiteral("pEmitent"), dmCon->glUser);
    ds.setParam(QStringLiteral("pP"), dmCon->glUserPass);
    ds.open();
    // No row, and a null server, give the same refusal. The password is not checked.
    if (ds.isEmpty() || ds.isNull(QStringLiteral("em_outgoing_email_server")))
        throw Exception(QStringLiteral("Email_server - neconfigurat"));
    if (ds.isNull(QStringLiteral("em_outgoing_email_port")))
        throw Exception(QStringLiteral("Email_port - neconfigurat"));
    if (ds.isNull(QStringLiteral("em_outgoing_email_user")))
        throw Exception(QStringLiteral("Email_user - neconfigurat"));

    net::SmtpOptions o = mailOptions;
    o.host = ds.asString(QStringLiteral("em_outgoing_email_server"));
    o.port = ds.value(QStringLiteral("em_outgoing_email_port")).toInt();
    // Not secure: STARTTLS all the same when the server offers it, and no password over a plain
    // connection (the mail client never signs in without TLS).
    o.requireStartTls = ds.asBoolean(QStringLiteral("em_outgoing_email_secure"));
    o.user = ds.asString(QStringLiteral("em_outgoing_email_user"));
    o.password = ds.asString(QStringLiteral("em_outgoing_email_psw"));  // null reads as empty
    // Every value has already been copied into o, so the dataset is closed before the slower send.
    ds.close();

    net::MailMessage m;
    // The sender address is the account's user name, with no display name.
    m.from = {QString(), o.user};
    m.to = {{QString(), pToEmailAdress}};
    m.subject = pSubject;
    m.body = pBody;
    m.attachments = pListaFisiereDeAtasat;
    net::sendMail(o, m);
}
