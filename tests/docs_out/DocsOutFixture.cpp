/*
 * Builds the document-output fixture on top of the orders fixture. SetUp points HOME and the
 * settings file at a temporary folder and starts an HTTPS peer. For each printDoc request at the
 * service path, the peer answers with a SOAP envelope carrying a base64 fake PDF made from the
 * request's tipDoc, nrDoc and marcheazaListare. SetUp then creates the procedures module with the
 * test CA and fixed timeouts, and points the connection module's report address at the peer.
 * TearDown undoes this in reverse order, and reportCalls reads the peer's recorded bodies back
 * with the same element and unescape helpers the handler uses.
 */
#include "tests/docs_out/DocsOutFixture.h"

#include <QFile>
#include <QRegularExpression>

#include "connection/u_dmCon.h"
#include "documents/VyrWebReportService.h"
#include "documents/u_fmxProcedures.h"
#include "platform/sys/Settings.h"
#include "tests/peers/Certificates.h"

const QByteArray DocsOutTest::kServicePath = "/VivoDiredoVavudev/VyrWebReportService";

namespace {

// Returns the text of the first <name>…</name> in the body, or an empty string when there is none;
// the capture stops at any '<', so an element holding child elements gives no match, and the text
// comes back still escaped.
QString element(const QByteArray& body, const char* name) {
    const QRegularExpression re(QStringLiteral("<%1>([^<]*)</%1>").arg(QLatin1String(name)));
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(body));
    return m.hasMatch() ? m.captured(1) : QString();
}

// "&amp;" is replaced last so that "&amp;lt;" becomes the literal "&lt;" and not "<"; replacing it
// first would decode such text twice.
QString unescape(QString s) {
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&apos;"), QLatin1String("'"));
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

}  // namespace

// Example: pdfFor("FactCI", "500009", true) gives "%PDF FactCI 500009 true", the bytes the tests
// compare written files and mail attachments against.
QByteArray DocsOutTest::pdfFor(const QString& tipDoc, const QString& nrDoc, bool marked) {
    return "%PDF " + tipDoc.toUtf8() + ' ' + nrDoc.toUtf8() + (marked ? " true" : " false");
}

// The PDF travels base64-encoded inside <return>, so the client must decode it to get pdfFor's
// bytes back.
QByteArray DocsOutTest::soapAnswer(const QByteArray& pdf) {
    return "<?xml version=\"1.0\" ?><S:Envelope "
           "xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
           "<ns2:printDocResponse xmlns:ns2=\"http://vyrwebreport/\"><return>" +
           pdf.toBase64() + "</return></ns2:printDocResponse></S:Body></S:Envelope>";
}

void DocsOutTest::SetUp() {
    OrdersTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(home_.isValid());
    // HOME is saved before it is overridden so TearDown can restore it; files the commands write
    // under the home folder land in the temporary directory.
    savedHome_ = qgetenv("HOME");
    qputenv("HOME", home_.path().toUtf8());
    sys::setSettingsFile(home_.filePath("none.ini"));
    // Removed for the test's run; TearDown does not put it back.
    qunsetenv("WKALVO_TLS_CA_FILE");

    report = std::make_unique<peers::HttpPeer>(peers::HttpPeer::Scheme::Https);
    report->handle(kServicePath, [](const peers::RecordedRequest& r) {
        const QString tip = unescape(element(r.body, "tipDoc"));
        const QString nr = unescape(element(r.body, "nrDoc"));
        // Only the exact text "true" counts as marked; any other value, or a missing element,
        // yields a PDF ending in " false".
        const bool marked = element(r.body, "marcheazaListare") == QLatin1String("true");
        return peers::Answer(200, soapAnswer(pdfFor(tip, nr, marked)), "text/xml; charset=utf-8");
    });

    // Created with new; TearDown deletes it and nulls the pointer.
    fmxProcedures = new TfmxProcedures();
    fmxProcedures->HTTPRIOprintDoc.httpOptions.caFile = peers::testCertificates().caFile;
    fmxProcedures->HTTPRIOprintDoc.httpOptions.connectTimeoutMs = 5000;
    fmxProcedures->HTTPRIOprintDoc.httpOptions.timeoutMs = 20000;
    fmxProcedures->mailOptions.caFile = peers::testCertificates().caFile;
    fmxProcedures->mailOptions.connectTimeoutMs = 5000;
    fmxProcedures->mailOptions.timeoutMs = 20000;

    dmCon->glUser = QStringLiteral("ion");
    dmCon->glKalvo_userName = QStringLiteral("ion");
    dmCon->glUserPass = QStringLiteral("demo123");
    dmCon->glJasIP = report->hostAndPort();
    dmCon->glJasProtocol = QStringLiteral("https");
}

void DocsOutTest::TearDown() {
    delete fmxProcedures;
    fmxProcedures = nullptr;
    report.reset();
    sys::setSettingsFile(QString());
    qputenv("HOME", savedHome_);
    OrdersTest::TearDown();
}

QList<DocsOutTest::ReportCall> DocsOutTest::reportCalls() const {
    QList<ReportCall> out;
    for (const peers::RecordedRequest& r : report->requests()) {
        ReportCall c;
        c.user = unescape(element(r.body, "user"));
        c.password = unescape(element(r.body, "password"));
        c.dataBase = unescape(element(r.body, "dataBase"));
        c.fileType = unescape(element(r.body, "fileType"));
        c.reportName = unescape(element(r.body, "reportName"));
        // dataDoc and marcheazaListare are kept as received, not unescaped, and tests compare them
        // as raw text.
        c.dataDoc = element(r.body, "dataDoc");
        c.tipDoc = unescape(element(r.body, "tipDoc"));
        c.nrDoc = unescape(element(r.body, "nrDoc"));
        c.marcheazaListare = element(r.body, "marcheazaListare");
        out.append(c);
    }
    return out;
}

QByteArray DocsOutTest::readFile(const QString& path) const {
    QFile f(path);
    // "<missing>" stands in for an unreadable file so a comparison with expected bytes fails
    // visibly rather than matching an empty result.
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll();
}
