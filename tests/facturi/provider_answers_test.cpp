// What the EDI provider answers, or fails to, and what the operator then sees; what goes on the
// wire when the XML, the key or the address hold unusual characters.

#include <QLabel>
#include <QPushButton>

#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "tests/facturi/FacturiFixture.h"
#include "tests/peers/RawPeer.h"

namespace {

// Success text of the single-invoice command; the tests read it from the status bar, not from a
// box.
const QString kDone = QStringLiteral("Factura Generata si trimisa prin EDI");

// A port on which nothing listens any more.
int closedPort() {
    // Opens a listener only to get a port the system hands out, then stops it so that connecting
    // to that port is expected to be refused.
    peers::HttpPeer gone;
    const int port = gone.port();
    gone.stop();
    return port;
}

}  // namespace

using ProviderAnswersTest = FacturiTest;

// A failure after the invoice was made shows the order again with its invoice, then says the
// invoice exists and was not sent; the status bar keeps a text that is no success.
TEST_F(ProviderAnswersTest, EachAnswerGivesItsMessageAndAFailureShowsTheInvoiceNotSent) {
    using peers::Answer;
    using Scheme = peers::HttpPeer::Scheme;
    // Provider body with error true and a message holding UTF-8 bytes; the expected error text
    // shows this body decoded as UTF-8.
    const QByteArray refusal = "{\"error\":true,\"message\":\"Cheie necunoscut\xc4\x83\"}";
    // The table expects a body with a blank before true, and an empty body, to count as success
    // just like an accepted one; TLS failures expect 0 requests because nothing reaches the peer.
    struct Case {
        const char* what;
        Scheme scheme;
        Answer answer;
        QString error;      // empty: success; else the error box's text, or its start
        bool exact = true;  // error is the whole text, not its start
        int requests = 1;   // what reached the provider
    } cases[] = {
        {"refused by the provider", Scheme::Http, Answer(200, refusal),
         notSent("500049") + "eroare la transmitere prin edi=" + QString::fromUtf8(refusal) + "."},
        {"accepted", Scheme::Http, Answer(200, "{\"error\":false}"), {}},
        {"error member with a blank", Scheme::Http, Answer(200, "{\"error\": true}"), {}},
        {"empty body", Scheme::Http, Answer(200, ""), {}},
        {"accepted over TLS", Scheme::Https, Answer(200, "{\"error\":false}"), {}},
        {"not found", Scheme::Http, Answer(404, "{\"error\":false}"),
         notSent("500049") + "eroare la transmitere prin edi=Not Found."},
        {"not found over TLS", Scheme::Https, Answer(404),
         notSent("500049") + "eroare la transmitere prin edi=Not Found."},
        // Followed, the POST would become a GET of the other address and its 200 a success.
        {"redirect", Scheme::Http, Answer(302).withHeader("Location", "/elsewhere"),
         notSent("500049") + "eroare la transmitere prin edi=Found."},
        {"server error", Scheme::Http, Answer(500, "{\"error\":true}"),
         notSent("500049") + "eroare la transmitere prin edi=Internal Server Error."},
        {"certificate nobody trusts", Scheme::UntrustedHttps, Answer(),
         "): SSL certificate problem", false, 0},
        {"trusted CA, another host's certificate", Scheme::OtherHostHttps, Answer(),
         "): SSL: no alternative certificate subject name matches target host name '127.0.0.1'",
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testenv::resetSample();
        // A fresh sample and a peer of the case's scheme each time, so order 700003 is uninvoiced
        // again and its invoice is always 500049.
        peers::EdiProviderPeer provider(c.scheme);
        provider.setAnswer(c.answer);
        pointProviderAt(provider.scheme(), provider.hostAndPort());
        click(wCmdCKalvo->ButtonCauta101);
        ASSERT_TRUE(selectOrder("700003"));
        click(wCmdCKalvo->ButtonHomePath);
        // Status text read after ButtonHomePath; on failure the command must leave it as it was.
        const QString status = wCmdCKalvo->LabelStatusBar->text();
        const long long runs = dmKalvo->dsDocKalvo.executions();
        script.clearShown();

        clickGenereazaFactura();

        EXPECT_EQ(provider.requests().size(), c.requests);
        EXPECT_EQ(invoiceOf("900003").number, "500049");  // made, whatever the upload did
        // Success shows no box at all: only the status bar text and the grid cell report it.
        if (c.error.isEmpty()) {
            EXPECT_TRUE(script.shown().isEmpty());
            EXPECT_EQ(wCmdCKalvo->LabelStatusBar->text(), kDone);
            EXPECT_EQ(gridCell("700003", "nrFact"), "500049");
            continue;
        }
        ASSERT_EQ(script.errors().size(), 1);
        // TLS failures carry the transfer library's wording, so those cases check only a fragment
        // with contains().
        if (c.exact)
            EXPECT_EQ(script.errors()[0], c.error);
        else
            EXPECT_TRUE(script.errors()[0].contains(c.error)) << script.errors()[0].toStdString();
        EXPECT_TRUE(script.errors()[0].startsWith(notSent("500049")))
            << script.errors()[0].toStdString();
        EXPECT_EQ(script.messages(), QStringList());
        EXPECT_EQ(wCmdCKalvo->LabelStatusBar->text(), status);
        // The list is read again once even on failure, so the grid shows the new invoice and the
        // same order stays selected.
        EXPECT_EQ(dmKalvo->dsDocKalvo.executions(), runs + 1);
        EXPECT_EQ(gridCell("700003", "nrFact"), "500049");
        EXPECT_EQ(selectedOrder(), "700003");
    }
}

TEST_F(ProviderAnswersTest, ProviderOutOfReachGivesTheTransportError) {
    // The peer accepts the upload but never answers, so the request reaches it while the command
    // hits the 2 s limit for the answer.
    peers::EdiProviderPeer silent;
    silent.holdAnswers();
    peers::StalledListener stalled;
    // A peer that accepts the connection and closes it without sending a reply.
    peers::RawPeer hangsUp(peers::RawPeer::Mode::CloseWithoutAnswer);
    struct Case {
        const char* what;
        QString address;
        QString error;  // part of the error box's text
        int requests;   // what reached the silent provider
    } cases[] = {
        {"answer never comes", silent.hostAndPort(),
         "raspunsul nu a sosit intreg in limita de timp de 2 s", 1},
        {"connection never completes", stalled.hostAndPort(),
         "nicio conexiune in limita de timp de 2 s", 0},
        {"connection refused", QStringLiteral("127.0.0.1:%1").arg(closedPort()),
         "Couldn't connect to server", 0},
        {"closed without an answer", hangsUp.hostAndPort(), "Empty reply from server", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testenv::resetSample();
        // Every case uses plain http and only changes the address; the address also appears in the
        // expected error prefix.
        pointProviderAt(QStringLiteral("http"), c.address);
        click(wCmdCKalvo->ButtonCauta101);
        ASSERT_TRUE(selectOrder("700003"));
        click(wCmdCKalvo->ButtonHomePath);
        const QString status = wCmdCKalvo->LabelStatusBar->text();
        const int before = silent.uploads().size();
        script.clearShown();

        clickGenereazaFactura();

        ASSERT_EQ(script.errors().size(), 1);
        // The prefix shows that transport errors name the configured provider address after the
        // notSent text.
        EXPECT_TRUE(script.errors()[0].startsWith(notSent("500049") + "Furnizorul EDI (" +
                                                  c.address + "): "))
            << script.errors()[0].toStdString();
        EXPECT_TRUE(script.errors()[0].contains(c.error)) << script.errors()[0].toStdString();
        // Only the "answer never comes" case adds an upload on the silent peer; in every other
        // case nothing reaches it.
        EXPECT_EQ(silent.uploads().size(), before + c.requests);
        EXPECT_EQ(invoiceOf("900003").number, "500049");
        EXPECT_EQ(wCmdCKalvo->LabelStatusBar->text(), status);
        EXPECT_EQ(gridCell("700003", "nrFact"), "500049");
    }
}

TEST_F(ProviderAnswersTest, XmlKeyAndAddressGoOutAsTheyStand) {
    struct Case {
        const char* what;
        QString xml;        // null: the database's own XML
        QString key;        // null: user_pass is null
        QString path;       // appended to the address
        QByteArray target;  // where the upload arrives
    } cases[] = {
        {"XML with diacritics, a CDATA end and CR LF",
         QStringLiteral("<?xml version=\"1.0\"?>\r\n<Invoice><Note>Șos. Păcurari ]]> "
                        "&amp; \u20ac</Note>\r\n</Invoice>"),
         QStringLiteral("cheie \"cu\" ghilimele & 'apostrof'"), "", "/UploadDocument"},
        {"null key, address with a path", QString(), QString(), "/edi/v2",
         "/edi/v2/UploadDocument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testenv::resetSample();
        // The path goes after host and port; e.g. "/edi/v2" makes the upload arrive at
        // "/edi/v2/UploadDocument".
        pointProviderAt(edi->scheme(), edi->hostAndPort() + c.path);
        // A null QString bound here stores a null user_pass; the upload's key part is then
        // compared with the empty bytes of c.key.toUtf8().
        testenv::query(testenv::companyDb(),
                       "update firma_servicii_web set user_pass = $1 where firma = "
                       "'ExpertSupp_standard'",
                       {c.key});
        // The xml knobs are set for note 900003 only when the case brings its own XML; otherwise
        // the database's XML is used.
        if (!c.xml.isNull()) {
            setKnob("900003", "xml_dat", "true");
            setKnob("900003", "xml", c.xml);
        }
        const int before = edi->uploads().size();
        click(wCmdCKalvo->ButtonCauta101);
        ASSERT_TRUE(selectOrder("700003"));

        clickGenereazaFactura();

        EXPECT_EQ(script.errors(), QStringList());
        ASSERT_EQ(edi->uploads().size(), before + 1);
        const peers::Upload up = edi->uploads().last();
        EXPECT_EQ(up.request.target, c.target);
        EXPECT_EQ(up.formError, QString());
        ASSERT_EQ(up.partNames(), (QList<QByteArray>{"key", "type", "md5", "file"}));
        EXPECT_EQ(up.part("key")->data, c.key.toUtf8());
        // Expected file bytes: the case's XML as UTF-8, sent as it stands (CR LF, "]]>" and
        // "&amp;" untouched), or the database's XML for today's date and invoice 500049.
        const QByteArray xml =
            c.xml.isNull() ? xmlOf(QDate::currentDate(), "500049") : c.xml.toUtf8();
        EXPECT_EQ(up.part("file")->data, xml);
        EXPECT_TRUE(up.md5Matches());
    }
}
