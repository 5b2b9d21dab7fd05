// The report service client against a peer that plays the service: the request bytes it
// receives and what the caller gets back for each kind of answer.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimeZone>
#include <QXmlStreamReader>
#include <cmath>
#include <ctime>
#include <limits>

#include "documents/VyrWebReportService.h"
#include "platform/sys/Settings.h"
#include "tests/peers/Certificates.h"
#include "tests/peers/HttpPeer.h"
#include "tests/peers/RawPeer.h"

using namespace VyrWebReportService;
using peers::Answer;
using peers::HttpPeer;

// Readable failure output for Qt's strings.
static void PrintTo(const QByteArray& b, std::ostream* os) { *os << '"' << b.toStdString() << '"'; }
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The peer answers on this path. The client is given it with "?WSDL" appended, and the recorded
// request target keeps that query.
const QByteArray kPath = "/VivoDiredoVavudev/VyrWebReportService";
// The explicit length keeps the bytes after the embedded NUL, so the decoded result must match
// binary content, not just text.
const QByteArray kPdf("%PDF-1.4\n\x00\xff\xfe binary\n%%EOF", 27);

// Wraps a body the way the service answers: a SOAP 1.1 envelope with the prefix S, with the body
// inserted as is and not escaped.
QByteArray envelope(const QByteArray& body) {
    return "<?xml version=\"1.0\" ?><S:Envelope "
           "xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>" +
           body + "</S:Body></S:Envelope>";
}

// Puts the given result element inside a printDocResponse in the service namespace; tests vary the
// element's name and content.
QByteArray printDocResponse(const QByteArray& resultElement) {
    return envelope("<ns2:printDocResponse xmlns:ns2=\"http://vyrwebreport/\">" + resultElement +
                    "</ns2:printDocResponse>");
}

// An answer with the SOAP content type; the status is 200 unless a test passes a fault or error
// status.
Answer soap(const QByteArray& body, int status = 200) {
    return Answer(status, body, "text/xml; charset=utf-8");
}

// What printDocNume hands over: the access record and the document record.
void fill(accessClass& access, parametersClass& doc) {
    // The password holds all four of < & > " so that a request shows its escaping. The date's hour
    // is set to 12, which goes out as 12:00:00.000Z.
    access.setUser("OP7");
    access.setPassword("p<&>\"s");
    access.setDataBase("vyr_firma");
    access.setFileType("pdf");
    access.setReportName("rFactCI_Brindal_LD_Kalvo");
    auto date = std::make_unique<XSDateTime>(QDate(2024, 6, 13));
    date->setHour(12);
    doc.setDataDoc(std::move(date));
    doc.setTipDoc("FactCI");
    doc.setNrDoc("FCI-0042");
    doc.setMarcheazaListare(true);
}

class ReportServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        sys::setSettingsFile(
            dir.filePath("none.ini"));  // the default namespace, whatever HOME holds
        qunsetenv("WKALVO_TLS_CA_FILE");
        // Every test starts with fill's records in access and doc; tests that need other values
        // build their own records.
        fill(access, doc);
    }
    void TearDown() override {
        // The timeout variable is cleared here as well, so a limit set by one test never reaches
        // the next, whatever path that test takes.
        qunsetenv("WKALVO_REPORT_TIMEOUT_MS");
        sys::setSettingsFile(QString());
    }

    // Returns the peer's URL for kPath with "?WSDL" appended, the form the client takes as its
    // address.
    QString address(const HttpPeer& p) const { return p.url(QString::fromLatin1(kPath) + "?WSDL"); }
    // Needs at least one recorded request, so it is called only after an operation has run.
    QByteArray lastRequestBody() const { return peer.requests().last().body; }

    QTemporaryDir dir;
    HttpPeer peer;
    accessClass access;
    parametersClass doc;
};

TEST_F(ReportServiceTest, PrintDocGoesOnTheWireAsTheServiceExpects) {
    // The answer carries kPdf in Base64, and printDoc returns the decoded bytes.
    peer.answer(kPath, soap(printDocResponse("<return>" + kPdf.toBase64() + "</return>")));
    accessClass a;
    a.setDataBase("vyr_firma");
    a.setFileType("pdf");
    a.setPassword("p<&>\"s");
    a.setReportName("");  // set to empty: sent as an empty element
    // user never set: left out
    parametersClass d;
    auto date = std::make_unique<XSDateTime>(QDate(2024, 6, 13));
    date->setHour(12);
    d.setDataDoc(std::move(date));
    d.setMarcheazaListare(false);
    d.setNrDoc("FCI-0042");
    d.setTipDoc("FactCI");

    const QByteArray pdf = GetVyrWebReport(address(peer))->printDoc(a, d);

    EXPECT_EQ(pdf, kPdf);
    ASSERT_EQ(peer.requests().size(), 1);
    const peers::RecordedRequest& r = peer.requests()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, kPath + "?WSDL");
    EXPECT_EQ(r.header("Content-Type"), "text/xml; charset=utf-8");
    // SOAPAction is an empty quoted string, in line with the empty soapAction that
    // RegistersOnceWithTheServiceContract expects.
    EXPECT_EQ(r.header("SOAPAction"), "\"\"");
    EXPECT_EQ(r.header("Accept"), "*/*");
    EXPECT_EQ(r.header("User-Agent"), "wKalvo/" WKALVO_VERSION);
    // The operation element declares the service namespace as its default, and each parameter
    // element resets it with xmlns="". Fields follow in order and the unset user is absent. The
    // password's four special characters become entities. The noon date carries milliseconds and
    // Z, and the document ends with a newline.
    EXPECT_EQ(r.body,
              "<?xml version=\"1.0\"?>"
              "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
              "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
              "<SOAP-ENV:Body>"
              "<printDoc xmlns=\"http://vyrwebreport/\">"
              "<accessPoint xmlns=\"\">"
              "<dataBase>vyr_firma</dataBase>"
              "<fileType>pdf</fileType>"
              "<password>p&lt;&amp;&gt;&quot;s</password>"
              "<reportName></reportName>"
              "</accessPoint>"
              "<paramsCall xmlns=\"\">"
              "<dataDoc>2024-06-13T12:00:00.000Z</dataDoc>"
              "<marcheazaListare>false</marcheazaListare>"
              "<nrDoc>FCI-0042</nrDoc>"
              "<tipDoc>FactCI</tipDoc>"
              "</paramsCall>"
              "</printDoc>"
              "</SOAP-ENV:Body>"
              "</SOAP-ENV:Envelope>\n");
}

TEST_F(ReportServiceTest, OperationIsInTheServiceNamespaceAndEverythingBelowInNone) {
    peer.answer(kPath, soap(printDocResponse("<return></return>")));
    GetVyrWebReport(address(peer))->printDoc(access, doc);

    // Reads the request as XML and lists each start element with its resolved namespace URI;
    // "name=" with nothing after it means no namespace.
    QXmlStreamReader x(lastRequestBody());
    QStringList seen;
    while (!x.atEnd()) {
        if (x.readNext() == QXmlStreamReader::StartElement)
            seen << x.name().toString() + "=" + x.namespaceUri().toString();
    }
    ASSERT_FALSE(x.hasError()) << x.errorString().toStdString();
    const QString env = "http://schemas.xmlsoap.org/soap/envelope/";
    // With fill's records, user is present after reportName, and everything below printDoc is in
    // no namespace.
    EXPECT_EQ(
        seen,
        (QStringList{"Envelope=" + env, "Body=" + env, "printDoc=http://vyrwebreport/",
                     "accessPoint=", "dataBase=", "fileType=", "password=", "reportName=", "user=",
                     "paramsCall=", "dataDoc=", "marcheazaListare=", "nrDoc=", "tipDoc="}));
}

TEST_F(ReportServiceTest, ResultElementIsFoundInAnyLetterCase) {
    // The letter case of the result element's name does not matter.
    for (const QByteArray name : {"return", "Return", "RETURN"}) {
        SCOPED_TRACE(name.constData());
        // Base64 as some servers wrap it, in lines.
        QByteArray wrapped = kPdf.toBase64();
        // The CR LF is inserted after the eighth character, and decoding must still give kPdf.
        wrapped.insert(8, "\r\n");
        peer.answer(kPath, soap(printDocResponse("<" + name + ">" + wrapped + "</" + name + ">")));
        EXPECT_EQ(GetVyrWebReport(address(peer))->printDoc(access, doc), kPdf);
    }
}

// However the answer writes the Base64 (wrapped in lines, with references, in CDATA, cut by a
// comment, next to other runs of Base64), the caller gets the same bytes.
TEST_F(ReportServiceTest, Base64ResultIsDecodedHoweverTheAnswerWritesIt) {
    const QByteArray b64 = kPdf.toBase64();
    QByteArray lines;
    // Eight characters per line, each line ending in CR LF.
    for (qsizetype i = 0; i < b64.size(); i += 8) lines += b64.mid(i, 8) + "\r\n";
    // This run of 'Q', a valid Base64 character, is three times as long as the real result. A
    // client that picked the longest Base64 run in the answer would take it instead of the result.
    const QByteArray longer = QByteArray(b64.size() * 3, 'Q');
    // The same answer with CR LF after every tag and the result split into lines.
    const QByteArray withCrLf =
        "<?xml version=\"1.0\" ?>\r\n<S:Envelope "
        "xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\">\r\n"
        "<S:Body>\r\n<ns2:printDocResponse xmlns:ns2=\"http://vyrwebreport/\">"
        "\r\n<return>\r\n" +
        lines +
        "</return>\r\n</ns2:printDocResponse>\r\n</S:Body>\r\n"
        "</S:Envelope>\r\n";
    struct Case {
        const char* what;
        QByteArray body;
        QByteArray bytes;
    };
    // In the reference row, the first character is written as a decimal reference and the seventh
    // as a hexadecimal one, with the second to sixth and the rest as is. QByteArray::number turns
    // each char's code into digits, so each reference resolves to the character it replaces. In
    // the comment rows, a '>' inside a comment must not end it. The Base64 inside a comment is
    // ignored, and "AAAA", given as is or with its first 'A' as &#65;, decodes to three zero
    // bytes.
    const Case cases[] = {
        {"one line", printDocResponse("<return>" + b64 + "</return>"), kPdf},
        {"lines ending in CR LF", printDocResponse("<return>\r\n " + lines + "</return>"), kPdf},
        {"CR LF between all elements", withCrLf, kPdf},
        {"character references",
         printDocResponse("<return>&#" + QByteArray::number(b64.at(0)) + ";" + b64.mid(1, 5) +
                          "&#x" + QByteArray::number(b64.at(6), 16) + ";" + b64.mid(7) +
                          "</return>"),
         kPdf},
        {"CDATA", printDocResponse("<return><![CDATA[" + lines + "]]></return>"), kPdf},
        {"cut by a comment",
         printDocResponse("<return>" + b64.left(12) + "<!-- > -->" + b64.mid(12) + "</return>"),
         kPdf},
        {"longer Base64 in an element before it",
         printDocResponse("<note>" + longer + "</note><return>" + b64 + "</return>"), kPdf},
        {"longer Base64 in a comment, result like the stand-in",
         printDocResponse("<!-- >" + longer + "< --><return>AAAA</return>"), QByteArray(3, '\0')},
        {"longer Base64 in a comment, same text by references",
         printDocResponse("<!-- >" + longer + "< --><return>&#65;AAA</return>"),
         QByteArray(3, '\0')},
        {"longer Base64 after it",
         printDocResponse("<return>" + b64 + "</return><n>" + longer + "</n>"), kPdf},
    };
    // Each case installs its answer on kPath before the call.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        peer.answer(kPath, soap(c.body));
        EXPECT_EQ(GetVyrWebReport(address(peer))->printDoc(access, doc), c.bytes);
    }
}

TEST_F(ReportServiceTest, EmptyResultOrEmptyBodyGivesNoBytesAndNoError) {
    // Five forms of nothing: an empty result element, a self-closing one, one marked xsi:nil, a
    // response with an empty Body, and a self-closing Body.
    const QByteArray answers[] = {
        printDocResponse("<return></return>"),
        printDocResponse("<return/>"),
        printDocResponse("<return xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                         "xsi:nil=\"true\"/>"),
        envelope(""),
        "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body/></S:Envelope>",
    };
    for (const QByteArray& answer : answers) {
        SCOPED_TRACE(answer.constData());
        peer.answer(kPath, soap(answer));
        // Starting from a non-empty value shows that the call really returned an empty array
        // rather than leaving pdf untouched.
        QByteArray pdf("not touched");
        ASSERT_NO_THROW(pdf = GetVyrWebReport(address(peer))->printDoc(access, doc));
        EXPECT_TRUE(pdf.isEmpty());
    }
}

TEST_F(ReportServiceTest, FaultReachesTheCallerWithItsFaultstring) {
    const QByteArray fault = envelope(
        "<S:Fault xmlns:ns4=\"http://www.w3.org/2003/05/soap-envelope\">"
        "<faultcode>S:Server</faultcode>"
        "<faultstring>Raportul rX nu exista</faultstring>"
        "<detail><ns2:Exception xmlns:ns2=\"http://vyrwebreport/\">"
        "<message>mesajul din detaliu</message></ns2:Exception></detail>"
        "</S:Fault>");
    // The fault is recognised by its content, whether the status is 500 or 200.
    for (int status : {500, 200}) {
        SCOPED_TRACE(status);
        peer.answer(kPath, soap(fault, status));
        try {
            GetVyrWebReport(address(peer))->printDoc(access, doc);
            ADD_FAILURE() << "no error";
        } catch (const ERemoteFault& e) {
            // what() is the faultstring alone, without the service-and-host prefix that other
            // errors carry.
            EXPECT_STREQ(e.what(), "Raportul rX nu exista");
            EXPECT_EQ(e.faultCode(), "S:Server");
            EXPECT_TRUE(e.faultDetail().contains("mesajul din detaliu"))
                << e.faultDetail().toStdString();
            // ERemoteFault is not the Exception record type, even though the fault's detail holds
            // an element named Exception.
            EXPECT_EQ(dynamic_cast<const Exception*>(&e), nullptr);
        }
    }
}

TEST_F(ReportServiceTest, HttpErrorWithoutFaultCarriesStatusAndReason) {
    struct Case {
        int status;
        QByteArray body;
        QString reason;
    };
    // None of these bodies is a fault: one is HTML, one is empty, and one is an envelope with no
    // Fault in it. The error carries the standard reason phrase for each status.
    const Case cases[] = {
        {500, "<html><body>Internal error</body></html>", "Internal Server Error"},
        {404, "", "Not Found"},
        {503, envelope("<x/>"), "Service Unavailable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        peer.answer(kPath, Answer(c.status, c.body, "text/html"));
        try {
            GetVyrWebReport(address(peer))->printDoc(access, doc);
            ADD_FAILURE() << "no error";
        } catch (const SoapHttpError& e) {
            EXPECT_EQ(e.status(), c.status);
            EXPECT_EQ(e.reason(), c.reason);
            // The message form is the service name, the peer's host and port, then the HTTP status
            // and reason.
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("Serviciul de rapoarte (%1): HTTP %2 %3")
                          .arg(peer.hostAndPort())
                          .arg(c.status)
                          .arg(c.reason));
        }
    }
}

TEST_F(ReportServiceTest, UnusableAnswersThrowClearErrors) {
    // left(indexOf("</return>") - 3) ends three characters before the closing tag, inside the
    // Base64. The second cut ends just before </ns2:printDocResponse>, after the result but before
    // the envelope closes. Both must fail as XML rather than give a partial PDF.
    const QByteArray full = printDocResponse("<return>" + kPdf.toBase64() + "</return>");
    struct Case {
        const char* what;
        QByteArray body;
        QString text;
    };
    // Refused Base64 covers characters outside the alphabet, a '=' followed by more data whether
    // early or late, and a tab or '-' after a line break.
    const Case cases[] = {
        {"truncated inside the result", full.left(full.indexOf("</return>") - 3),
         "nu este XML corect"},
        {"truncated after the result", full.left(full.indexOf("</ns2:printDocResponse>")),
         "nu este XML corect"},
        {"empty", "", "raspuns gol"},
        {"not XML", "PDF bytes instead of XML", "nu este XML corect"},
        {"not SOAP", "<html><body>hello</body></html>", "nu este un plic SOAP"},
        {"no Body",
         "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Header/>"
         "</S:Envelope>",
         "nu are element SOAP Body"},
        {"no result element", printDocResponse("<rezultat>QUJD</rezultat>"),
         "printDocResponse nu are element de rezultat"},
        {"result not Base64", printDocResponse("<return>@@not base64@@</return>"),
         "nu este Base64 valid"},
        {"padding inside the result", printDocResponse("<return>QUJD=QUJD</return>"),
         "nu este Base64 valid"},
        {"padding early in a longer result",
         printDocResponse("<return>QUJD=QUJDQUJDQUJDQUJD</return>"), "nu este Base64 valid"},
        {"result not Base64 after a CR LF", printDocResponse("<return>\r\nQU\tJD-</return>"),
         "nu este Base64 valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        peer.answer(kPath, soap(c.body));
        try {
            GetVyrWebReport(address(peer))->printDoc(access, doc);
            ADD_FAILURE() << "no error";
        } catch (const SoapHttpError& e) {
            ADD_FAILURE() << "HTTP error for a 200 answer: " << e.what();
        } catch (const SoapError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Serviciul de rapoarte (" +
                                                               peer.hostAndPort() + "): "))
                << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.text)) << e.what();
        }
    }
}

TEST_F(ReportServiceTest, ServerCertificateIsVerified) {
    // The certificate this peer serves is not vouched for by the test CA. Even with withCa the
    // client refuses it, and the peer sees no request because the handshake fails first.
    HttpPeer untrusted(HttpPeer::Scheme::UntrustedHttps);
    untrusted.answer(kPath, soap(printDocResponse("<return>QUJD</return>")));
    net::HttpOptions withCa;
    withCa.caFile = peers::testCertificates().caFile;
    EXPECT_THROW(GetVyrWebReport(address(untrusted), withCa)->printDoc(access, doc),
                 net::HttpError);
    EXPECT_TRUE(untrusted.requests().isEmpty());

    HttpPeer trusted(HttpPeer::Scheme::Https);
    trusted.answer(kPath, soap(printDocResponse("<return>QUJD</return>")));
    // QUJD is the Base64 of "ABC".
    EXPECT_EQ(GetVyrWebReport(address(trusted), withCa)->printDoc(access, doc), "ABC");
}

// Whatever fails below HTTP, the message says which service on which host, then why.
TEST_F(ReportServiceTest, TransportErrorsNameTheServiceAndHost) {
    // gone is started only to obtain an address and host, then stopped, so connecting to it is
    // refused.
    HttpPeer gone;
    const QString goneAddress = address(gone);
    const QString goneHost = gone.hostAndPort();
    gone.stop();
    // This peer accepts the connection and closes it without a reply.
    peers::RawPeer hangsUp(peers::RawPeer::Mode::CloseWithoutAnswer);
    HttpPeer untrusted(HttpPeer::Scheme::UntrustedHttps);
    HttpPeer slow;  // 2 bytes a second: never slow enough for the idle rule
    slow.answer(kPath,
                soap(printDocResponse("<return>" + kPdf.toBase64() + "</return>")).dripping(500));
    // The limit comes from the setting; a second here instead of two minutes.
    qputenv("WKALVO_REPORT_TIMEOUT_MS", "1000");

    struct Case {
        const char* what;
        QString address;
        QString host;
        QString reason;
    };
    // Each reason is the start of the text after "(host:port): "; the time-limit text reports the
    // 1000 ms as "1 s".
    const Case cases[] = {
        {"refused", goneAddress, goneHost, "Failed to connect to 127.0.0.1 port"},
        {"empty reply", hangsUp.url(QString::fromLatin1(kPath)), hangsUp.hostAndPort(),
         "Empty reply from server"},
        {"untrusted certificate", address(untrusted), untrusted.hostAndPort(),
         "SSL certificate problem: self-signed certificate"},
        {"time limit", address(slow), slow.hostAndPort(),
         "cererea a depasit limita de timp de 1 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            GetVyrWebReport(c.address)->printDoc(access, doc);
            ADD_FAILURE() << "no error";
        } catch (const net::HttpError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Serviciul de rapoarte (" + c.host +
                                                               "): " + c.reason))
                << e.what();
        }
    }
    qunsetenv("WKALVO_REPORT_TIMEOUT_MS");
    // There is exactly one connection: the client made no second attempt after the empty reply.
    EXPECT_EQ(hangsUp.connections(), 1);
    EXPECT_TRUE(untrusted.requests().isEmpty());
}

TEST_F(ReportServiceTest, DoublesGoAsXsdDoubleWithSpecialValues) {
    peer.answer(kPath, soap(envelope("<r><return>QUJD</return></r>")));
    struct Case {
        double value;
        QByteArray text;
    };
    // Special values use XML Schema's spellings NaN, INF and -INF. Finite values go in their
    // shortest form, and 1e21 keeps an exponent with an explicit sign.
    const Case cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
        {4.9765, "4.9765"},
        {-0.1, "-0.1"},
        {1e21, "1e+21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.constData());
        // A fresh record each time, so cursRaportare is the only field set.
        paramDataList p;
        p.setCursRaportare(c.value);
        GetVyrWebReport(address(peer))->printRaportDataList(access, p);
        EXPECT_TRUE(lastRequestBody().contains("<paramDataList xmlns=\"\"><cursRaportare>" +
                                               c.text + "</cursRaportare></paramDataList>"))
            << lastRequestBody().constData();
    }
}

TEST_F(ReportServiceTest, ParamDataListWritesItsSetFieldsInDeclaredOrder) {
    peer.answer(kPath, soap(envelope("<r><return>QUJD</return></r>")));
    paramDataList p;
    // Set out of order, some left unset: the wire keeps the declared order.
    p.setWhereClause("id < 5 & x");
    p.setDataSf(std::make_unique<XSDateTime>(QDate(2024, 12, 31)));
    p.setMonedaRaportare("EUR");
    p.setDataIncep(std::make_unique<XSDateTime>(QDateTime(QDate(2024, 1, 1), QTime(8, 5, 9, 7))));
    p.setCursRaportare(4.97);

    GetVyrWebReport(address(peer))->printRaportDataListOLD(access, p);

    // printRaportDataListOLD wraps its parameters like the other operations: the operation element
    // is in the service namespace, with accessPoint first.
    EXPECT_TRUE(lastRequestBody().contains(
        "<printRaportDataListOLD xmlns=\"http://vyrwebreport/\"><accessPoint xmlns=\"\">"));
    // The declared order holds whatever order the setters ran in. dataSf from a bare date reads
    // 00:00:00.000, and dataIncep's 7 ms show as .007. < and & in whereClause become entities, and
    // unset fields such as titluRaport are absent.
    EXPECT_TRUE(
        lastRequestBody().contains("<paramDataList xmlns=\"\"><cursRaportare>4.97</cursRaportare>"
                                   "<dataIncep>2024-01-01T08:05:09.007Z</dataIncep>"
                                   "<dataSf>2024-12-31T00:00:00.000Z</dataSf>"
                                   "<monedaRaportare>EUR</monedaRaportare>"
                                   "<whereClause>id &lt; 5 &amp; x</whereClause></paramDataList>"))
        << lastRequestBody().constData();
}

TEST_F(ReportServiceTest, OtherOperationsWrapTheirParametersTheSameWay) {
    peer.answer(kPath, soap(envelope("<r><return>QUJD</return></r>")));
    auto service = GetVyrWebReport(address(peer));
    parametersClassListaDocCuData lista;
    lista.setPartener("KALVO MARKET SRL");

    // Plain string parameters get elements of their own, with xmlns="" and escaped text, just as
    // records do.
    service->printRaportDoiParam(access, "Titlu", "a < b");
    service->printConfInstPlata(access, lista);
    // A default accessClass with nothing set still goes out as an empty accessPoint element.
    service->printSalRaportFaraParam(accessClass());
    service->printDocFaraTip(access, parametersClass());

    const auto r = peer.requests();
    ASSERT_EQ(r.size(), 4);
    EXPECT_TRUE(
        r[0].body.contains("<pTitluRaport xmlns=\"\">Titlu</pTitluRaport>"
                           "<pWhere xmlns=\"\">a &lt; b</pWhere></printRaportDoiParam>"));
    EXPECT_TRUE(
        r[1].body.contains("<paramsCall xmlns=\"\"><partener>KALVO MARKET SRL</partener>"
                           "</paramsCall></printConfInstPlata>"));
    EXPECT_TRUE(
        r[2].body.contains("<printSalRaportFaraParam xmlns=\"http://vyrwebreport/\">"
                           "<accessPoint xmlns=\"\"></accessPoint></printSalRaportFaraParam>"));
    // printDocFaraTip's record goes in an element named parametersClass, not paramsCall as in
    // printDoc.
    EXPECT_TRUE(r[3].body.contains("<parametersClass xmlns=\"\"></parametersClass>"));
}

TEST_F(ReportServiceTest, VersionReturnsTheText) {
    peer.answer(kPath, soap(envelope("<ns2:versionResponse xmlns:ns2=\"http://vyrwebreport/\">"
                                     "<return>2.4 &amp; more</return></ns2:versionResponse>")));
    // The result text comes back with its entity resolved.
    EXPECT_EQ(GetVyrWebReport(address(peer))->version(), "2.4 & more");
    // An operation without parameters goes out as a self-closing element.
    EXPECT_TRUE(lastRequestBody().contains(
        "<SOAP-ENV:Body><version xmlns=\"http://vyrwebreport/\"/></SOAP-ENV:Body>"));
}

TEST_F(ReportServiceTest, TextsThatXmlCannotCarryAreRefusedBeforeSending) {
    accessClass a;
    // U+0001 cannot be carried by XML 1.0, even as a character reference, so the client refuses it
    // with SoapError and sends nothing.
    a.setUser(QString("OP") + QChar(0x01));
    EXPECT_THROW(GetVyrWebReport(address(peer))->printSalRaportFaraParam(a), SoapError);
    EXPECT_TRUE(peer.requests().isEmpty());
}

TEST_F(ReportServiceTest, CarriageReturnsSurviveTheTrip) {
    paramDataList p;
    p.setTitluRaport("rand 1\r\nrand 2");
    // buildRequest works without a network and gives the body as it would be sent.
    const QByteArray body =
        VyrWebReportClient::buildRequest("printRaportDataList", {{&access, {}}, {&p, {}}});
    // The CR goes out as &#13; because an XML parser turns a raw CR LF into LF; the LF stays raw.
    EXPECT_TRUE(body.contains("<titluRaport>rand 1&#13;\nrand 2</titluRaport>"));
}

TEST(ReportServiceRecords, FlagsAreSetByTheSettersOnly) {
    accessClass a;
    parametersClass d;
    parametersClassListaDocCuData l;
    paramDataList p;
    Exception2 e2;
    EXPECT_FALSE(a.user_Specified() || a.password_Specified() || a.dataBase_Specified() ||
                 a.fileType_Specified() || a.reportName_Specified());
    EXPECT_FALSE(d.dataDoc_Specified() || d.marcheazaListare_Specified() || d.nrDoc_Specified() ||
                 d.tipDoc_Specified());
    EXPECT_FALSE(l.dataList_Specified() || l.numeLista_Specified() || l.partener_Specified());
    EXPECT_FALSE(p.cursRaportare_Specified() || p.dataIncep_Specified() ||
                 p.dataIncepBal_Specified() || p.dataIncepFin_Specified() || p.dataSf_Specified() ||
                 p.dataSfBal_Specified() || p.dataSfFin_Specified() ||
                 p.monedaRaportare_Specified() || p.titluRaport_Specified() ||
                 p.whereClause_Specified());
    EXPECT_FALSE(e2.message__Specified());

    // Setting an empty string, false or zero still marks the field as specified, so a value equal
    // to the default is sent. dataIncep stays unset because no setter touched it.
    a.setUser("");
    d.setMarcheazaListare(false);
    p.setCursRaportare(0);
    e2.setMessage_("m");
    EXPECT_TRUE(a.user_Specified());
    EXPECT_TRUE(d.marcheazaListare_Specified());
    EXPECT_TRUE(p.cursRaportare_Specified());
    EXPECT_FALSE(p.dataIncep_Specified());
    EXPECT_TRUE(e2.message__Specified());

    // Exception2's property goes on the wire as "message".
    const QByteArray body =
        VyrWebReportClient::buildRequest("printSalRaportFaraParam", {{&e2, {}}});
    // Passed as the operation's first parameter, the record appears inside accessPoint, with its
    // member written as message.
    EXPECT_TRUE(body.contains("<accessPoint xmlns=\"\"><message>m</message></accessPoint>"));
}

TEST(ReportServiceRecords, ARecordOwnsItsDateTimeAndTakesANewOne) {
    parametersClass d;
    d.setDataDoc(std::make_unique<XSDateTime>(QDate(2024, 6, 13)));
    d.setDataDoc(std::make_unique<XSDateTime>(QDate(2024, 6, 14)));  // the first is released
    ASSERT_NE(d.dataDoc(), nullptr);
    // The replacing date goes out at midnight UTC with milliseconds.
    EXPECT_EQ(d.dataDoc()->nativeToXS(), "2024-06-14T00:00:00.000Z");
}

// The service refuses a document with a fault; the caller's error box shows its faultstring,
// decoded, and nothing else.
TEST_F(ReportServiceTest, RefusalOfTheServiceReachesTheCallerAsItsFaultstring) {
    // The expected text is the faultstring with its entities resolved and its UTF-8 read as UTF-8;
    // the detail's "alt text" is not part of it.
    const QString refusal = QString::fromUtf8(
        "(SQL o_cl_doc_verif_list) Documentul FCI-0042 nu se poate lista: \xe2\x80\x9e<stare>"
        "\xe2\x80\x9d & \xc3\xaenchis.");
    peer.answer(kPath,
                soap(envelope("<S:Fault><faultcode>S:Server</faultcode><faultstring>"
                              "(SQL o_cl_doc_verif_list) Documentul FCI-0042 nu se poate lista: "
                              "\xe2\x80\x9e&lt;stare&gt;\xe2\x80\x9d &amp; \xc3\xaenchis."
                              "</faultstring><detail><ns2:Exception "
                              "xmlns:ns2=\"http://vyrwebreport/\"><message>alt text</message>"
                              "</ns2:Exception></detail></S:Fault>"),
                     500));
    try {
        GetVyrWebReport(address(peer))->printDoc(access, doc);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        // Caught as std::exception, so any other error type still reaches the failure output with
        // its text.
        const auto* fault = dynamic_cast<const ERemoteFault*>(&e);
        ASSERT_NE(fault, nullptr) << e.what();
        EXPECT_EQ(fault->message(), refusal);
        EXPECT_EQ(QString::fromUtf8(e.what()), refusal);
    }
    ASSERT_EQ(peer.requests().size(), 1);
    // The refusal came after the request had gone out with the document's number.
    EXPECT_TRUE(peer.requests()[0].body.contains("<nrDoc>FCI-0042</nrDoc>"));
}

TEST(XSDateTimeTest, FieldsAreTakenAsUtcAndTheHourSetKeepsTheRest) {
    struct Case {
        QDateTime value;
        QString text;
    };
    // Fields are kept as given and labelled Z, with no shift for local time or an offset. setHour
    // changes only the hour, so the second case keeps its minutes, seconds and 7 ms as
    // 12:45:10.007. Year 1 is written with four digits.
    const Case cases[] = {
        {QDateTime(QDate(2024, 6, 13), QTime(0, 0)), "2024-06-13T12:00:00.000Z"},
        {QDateTime(QDate(2024, 6, 13), QTime(23, 45, 10, 7), Qt::LocalTime),
         "2024-06-13T12:45:10.007Z"},
        {QDateTime(QDate(2024, 2, 29), QTime(3, 0), Qt::OffsetFromUTC, 3 * 3600),
         "2024-02-29T12:00:00.000Z"},
        {QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC), "0001-01-01T12:00:00.000Z"},
    };
    for (const Case& c : cases) {
        XSDateTime dt(c.value);
        dt.setHour(12);
        EXPECT_EQ(dt.nativeToXS(), c.text);
    }
    // An invalid date or date-time is refused at construction, and hour 24 is refused by setHour.
    EXPECT_THROW(XSDateTime{QDate()}, std::invalid_argument);
    EXPECT_THROW(XSDateTime{QDateTime()}, std::invalid_argument);
    EXPECT_THROW(XSDateTime(QDate(2024, 1, 1)).setHour(24), std::invalid_argument);
}

// A local time that its own zone skips (clocks go from 03:00 to 04:00 in Bucharest on
// 31 March 2024) is still a set of fields, and they go out as UTC.
TEST(XSDateTimeTest, LocalTimeInADaylightSavingGapIsTakenAsUtcFields) {
    const QTimeZone bucharest("Europe/Bucharest");
    ASSERT_TRUE(bucharest.isValid()) << "no time zone data (tzdata)";
    // TZ is saved and restored around the cases, with tzset after each change so the C library
    // rereads it.
    const QByteArray oldTz = qgetenv("TZ");
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Europe/Bucharest");
    tzset();
    struct Case {
        const char* what;
        QDateTime value;
    };
    const Case cases[] = {
        {"local time", QDateTime(QDate(2024, 3, 31), QTime(3, 30), Qt::LocalTime)},
        {"time zone", QDateTime(QDate(2024, 3, 31), QTime(3, 30), bucharest)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.value.isValid());  // the gap: Qt itself calls it invalid
        std::unique_ptr<XSDateTime> dt;
        ASSERT_NO_THROW(dt = std::make_unique<XSDateTime>(c.value));
        // The fields go out unchanged, 03:30 with Z, even though that local time does not exist;
        // setHour then keeps the 30 minutes.
        EXPECT_EQ(dt->nativeToXS(), "2024-03-31T03:30:00.000Z");
        dt->setHour(12);
        EXPECT_EQ(dt->nativeToXS(), "2024-03-31T12:30:00.000Z");
    }
    if (hadTz)
        qputenv("TZ", oldTz);
    else
        qunsetenv("TZ");
    tzset();
}

TEST(ReportServiceRegistration, RegistersOnceWithTheServiceContract) {
    RegisterReportServiceTypes();
    const ServiceRegistration* first = &reportServiceRegistration();
    // A second call reuses the first registration: the returned reference points to the same
    // object.
    RegisterReportServiceTypes();
    EXPECT_EQ(&reportServiceRegistration(), first);

    const ServiceRegistration& r = *first;
    EXPECT_EQ(r.iid, "{E1E647A0-804B-3C4B-EBFA-2963E28D9E0D}");
    EXPECT_EQ(r.encoding, "UTF-8");
    EXPECT_EQ(r.soapAction, "");
    EXPECT_TRUE(r.documentStyle);
    QStringList ops;
    for (const auto& op : r.operations) {
        ops << op.name;
        EXPECT_EQ(op.resultName, "return");
    }
    // Operations are expected in this order, each with the result element "return".
    EXPECT_EQ(ops,
              (QStringList{"printConfInstPlata", "printDoc", "printDocFaraTip", "printFoaieParcurs",
                           "printRaportUnParam", "printRaportDoiParam", "printRaportDataList",
                           "printRaportDataListOLD", "printSalRaportFaraParam", "version"}));
    EXPECT_EQ(r.operation("printDoc").parameters, (QStringList{"accessPoint", "paramsCall"}));
    EXPECT_EQ(r.operation("printRaportDoiParam").parameters,
              (QStringList{"accessPoint", "pTitluRaport", "pWhere"}));
    QStringList records;
    for (const auto& rec : r.records) records << rec.name + ":" + rec.xmlName;
    // Record type names map to XML names, and Exception2 and Exception both go by the XML name
    // Exception.
    EXPECT_EQ(records, (QStringList{"parametersClass:parametersClass", "accessClass:accessClass",
                                    "parametersClassListaDocCuData:parametersClassListaDocCuData",
                                    "paramDataList:paramDataList", "Exception2:Exception",
                                    "Exception:Exception"}));
}

}  // namespace
