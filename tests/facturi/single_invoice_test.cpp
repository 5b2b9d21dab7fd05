// "Genereaza Factura": the order on the current row gets its invoice from the database, the
// invoice's XML goes to the EDI provider, and the order is selected again showing its invoice.

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <functional>

#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "tests/facturi/FacturiFixture.h"

namespace {

// Success text the single-invoice command leaves in the status bar.
const QString kDone = QStringLiteral("Factura Generata si trimisa prin EDI");

}  // namespace

using SingleInvoiceTest = FacturiTest;

// Two cases run on one list: plain HTTP with an invoice date two days back, and TLS with today's
// date.
TEST_F(SingleInvoiceTest, QualifyingOrderIsInvoicedUploadedAndSelectedAgain) {
    struct Case {
        peers::HttpPeer::Scheme scheme;
        const char* order;
        const char* note;
        int daysBack;  // of the window's invoice date
    } cases[] = {
        {peers::HttpPeer::Scheme::Http, "700003", "900003", 2},
        {peers::HttpPeer::Scheme::Https, "700015", "900015", 0},
    };
    const QDate today = QDate::currentDate();
    // The list is searched only once; the second case runs on the list as it was read again after
    // the first.
    click(wCmdCKalvo->ButtonCauta101);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        peers::EdiProviderPeer provider(c.scheme);
        // Each case uploads to its own peer, so `provider` sees only this case's request.
        pointProviderAt(provider.scheme(), provider.hostAndPort());
        const QDate invoiceDate = today.addDays(-c.daysBack);
        wCmdCKalvo->DateEditDataFact->setDate(invoiceDate);
        ASSERT_TRUE(selectOrder(c.order));
        // A newer order on the same route, taken meanwhile, comes above it after the reload.
        testenv::query(testenv::companyDb(),
                       "insert into doc (data_doc, tip_doc, nr_doc, partener, "
                       "partener_punct_lucru, cod_partener_departament) select current_date, "
                       "'Cmd_C', $1, partener, partener_punct_lucru, cod_partener_departament "
                       "from doc where tip_doc = 'Cmd_C' and nr_doc = $2",
                       {QStringLiteral("N") + c.order, c.order});
        // Baseline for the single reload the command must do.
        const long long runs = dmKalvo->dsDocKalvo.executions();

        clickGenereazaFactura();

        EXPECT_EQ(script.errors(), QStringList());
        EXPECT_EQ(script.messages(), QStringList());
        // The invoice is in the database with the window's date.
        const Invoice inv = invoiceOf(c.note);
        // The invoice takes the date from DateEditDataFact, e.g. today minus two days in the first
        // case.
        EXPECT_EQ(inv.date, date(invoiceDate));
        ASSERT_FALSE(inv.number.isEmpty());

        // What the provider received: one form, four parts in order, the XML byte for byte.
        ASSERT_EQ(provider.uploads().size(), 1);
        const peers::Upload up = provider.uploads()[0];
        EXPECT_EQ(up.request.method, "POST");
        EXPECT_EQ(up.request.target, "/UploadDocument");
        // The upload sends this header with the value UTF-8.
        EXPECT_EQ(up.request.header("Accept-Encoding"), "UTF-8");
        // The program's name, as the report service gets it.
        EXPECT_EQ(up.request.header("User-Agent"), "wKalvo/" WKALVO_VERSION);
        // Over TLS only HTTP/1.1 is offered: an HTTP/2 answer has no reason phrase to show.
        if (c.scheme == peers::HttpPeer::Scheme::Https) {
            EXPECT_EQ(provider.alpnOffers(), QList<QByteArray>{"http/1.1"});
        }
        // A multipart form; the boundary itself is not checked.
        EXPECT_TRUE(up.request.header("Content-Type").startsWith("multipart/form-data; boundary="));
        EXPECT_EQ(up.formError, QString());
        ASSERT_EQ(up.partNames(), (QList<QByteArray>{"key", "type", "md5", "file"}));
        EXPECT_EQ(up.part("key")->data, "cheie-demo");
        EXPECT_EQ(up.part("type")->data, "INVOIC");
        // The md5 part must be 32 lowercase hex digits.
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$")
                        .match(QString::fromLatin1(up.part("md5")->data))
                        .hasMatch());
        EXPECT_TRUE(up.md5Matches());
        const QByteArray xml = xmlOf(invoiceDate, inv.number);
        EXPECT_EQ(up.part("file")->data, xml);
        // The city name with a diacritic appears as UTF-8 bytes, and the XML has no byte-order
        // mark in front.
        EXPECT_TRUE(xml.contains("<City>Ia\xc8\x99i</City>"));  // hashed and sent as UTF-8
        EXPECT_FALSE(xml.startsWith("\xef\xbb\xbf"));
        // No part carries a file name, and only the "file" part has a Content-Type.
        for (const peers::FormPartSeen& p : up.parts) {
            SCOPED_TRACE(p.name.constData());
            EXPECT_FALSE(p.hasFileName);
            EXPECT_EQ(p.header("Content-Type"),
                      p.name == "file" ? QByteArray("application/octet-stream") : QByteArray());
        }

        // The list was read again and the same order is selected, showing its invoice.
        EXPECT_EQ(dmKalvo->dsDocKalvo.executions(), runs + 1);
        EXPECT_EQ(selectedOrder(), c.order);
        EXPECT_EQ(dmKalvo->dsDocKalvo.asString("nr_doc"), c.order);
        EXPECT_EQ(gridCell(c.order, "nrFact"), inv.number);
        EXPECT_EQ(gridCell(c.order, "dataFact"), date(invoiceDate));
        EXPECT_EQ(wCmdCKalvo->LabelStatusBar->text(), kDone);
        // Clears this case's boxes so the next case starts empty.
        script.clearShown();
    }
}

// The delivery-note lines may be read again only as often as the order lines are, i.e. only by
// following the list.
TEST_F(SingleInvoiceTest, ReselectionDoesNotReadTheDeliveryNoteLinesAgainOnItsOwn) {
    click(wCmdCKalvo->ButtonCauta101);
    ASSERT_TRUE(selectOrder("700003"));
    if (wCmdCKalvo->LayoutMenu->isHidden()) click(wCmdCKalvo->ButtonMenu);
    click(wCmdCKalvo->Button2);  // order lines and delivery-note lines follow the list alike
    click(wCmdCKalvo->Button3);
    // Both line datasets must be open; otherwise their execution counts would show nothing.
    ASSERT_TRUE(dmKalvo->dsDocPozCmdCKalvo.isOpen());
    ASSERT_TRUE(dmKalvo->dsDocPozAvzCKalvo.isOpen());
    const long long cmd = dmKalvo->dsDocPozCmdCKalvo.executions();
    const long long avz = dmKalvo->dsDocPozAvzCKalvo.executions();

    clickGenereazaFactura();

    ASSERT_EQ(wCmdCKalvo->LabelStatusBar->text(), kDone);
    // The reselection makes the order lines be read again at least once.
    EXPECT_GT(dmKalvo->dsDocPozCmdCKalvo.executions(), cmd);
    // Equal counts mean the note lines were read exactly as often as the order lines, with no read
    // of their own.
    EXPECT_EQ(dmKalvo->dsDocPozAvzCKalvo.executions() - avz,
              dmKalvo->dsDocPozCmdCKalvo.executions() - cmd);
}

// The cases share state and run in order: the last case selects 700009 on the list loaded by the
// third case.
TEST_F(SingleInvoiceTest, RowsThatDoNotQualifyDoNothingVisible) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
    } cases[] = {
        {"no list loaded", [] {}},
        {"empty list",
         [] {
             // A start date of tomorrow is expected to give an empty list.
             wCmdCKalvo->DataIncep->setDate(QDate::currentDate().addDays(1));
             click(wCmdCKalvo->ButtonCauta101);
         }},
        {"order without delivery note",
         [] {
             // Five days back makes a list where 700001 is an order without a delivery note.
             wCmdCKalvo->DataIncep->setDate(QDate::currentDate().addDays(-5));
             click(wCmdCKalvo->ButtonCauta101);
             ASSERT_TRUE(selectOrder("700001"));
         }},
        {"order already invoiced", [] { ASSERT_TRUE(selectOrder("700009")); }},
    };
    // Baseline taken once: no case may add an invoice or change the status text.
    const int invoices = invoiceCount();
    click(wCmdCKalvo->ButtonHomePath);
    const QString status = wCmdCKalvo->LabelStatusBar->text();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        const long long runs = dmKalvo->dsDocKalvo.executions();
        const QString selected = selectedOrder();

        clickGenereazaFactura();

        // No box of any kind: an error, a message or a confirmation.
        EXPECT_TRUE(script.shown().isEmpty());
        EXPECT_EQ(invoiceCount(), invoices);
        EXPECT_TRUE(edi->requests().isEmpty());
        EXPECT_EQ(dmKalvo->dsDocKalvo.executions(), runs);
        EXPECT_EQ(selectedOrder(), selected);
        EXPECT_EQ(wCmdCKalvo->LabelStatusBar->text(), status);
    }
}

TEST_F(SingleInvoiceTest, FailedGenerationShowsErrAndAsksNothingMore) {
    click(wCmdCKalvo->ButtonCauta101);
    // A first invoice leaves its number in the function's output.
    ASSERT_TRUE(selectOrder("700003"));
    // A successful first invoice, so there is an earlier invoice number the refused command could
    // wrongly reuse.
    clickGenereazaFactura();
    ASSERT_EQ(edi->uploads().size(), 1);
    click(wCmdCKalvo->ButtonHomePath);
    const QString status = wCmdCKalvo->LabelStatusBar->text();
    const int invoices = invoiceCount();
    // The knob makes the generation for note 900015 refuse with this text.
    setKnob("900015", "eroare_generare", "Generarea facturii este blocata (test)");
    ASSERT_TRUE(selectOrder("700015"));

    clickGenereazaFactura();

    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].startsWith("err=")) << script.messages()[0].toStdString();
    EXPECT_TRUE(script.messages()[0].contains("Generarea facturii este blocata (test)"));
    EXPECT_EQ(script.errors(), QStringList());
    EXPECT_EQ(invoiceCount(), invoices);
    // The count stays at 1: the refused order sends nothing, not even the earlier invoice.
    EXPECT_EQ(edi->uploads().size(), 1);  // nothing sent again for the earlier number
    EXPECT_EQ(wCmdCKalvo->LabelStatusBar->text(), status);
    EXPECT_EQ(selectedOrder(), "700015");
}

// The cases cover no settings row, two rows for the same firm, and one row among others pointing
// at the same address; only exactly one row lets the upload go through.
TEST_F(SingleInvoiceTest, SettingsRowsMustBeExactlyOne) {
    const QString refused =
        QStringLiteral("In tabela firma_servicii_web ExpSupplier nu este bine configurat.");
    struct Case {
        const char* what;
        const char* sql;   // run before the command
        const char* knob;  // "xml_dat" for a null XML, else nothing
        QString error;     // empty: the upload goes through
        QByteArray key;    // of the upload, when there is one
    } cases[] = {
        {"none",
         "delete from firma_servicii_web where firma = 'ExpertSupp_standard'",
         "",
         notSent("500049") + refused,
         {}},
        {"two",
         "insert into firma_servicii_web (firma, client_id, user_name, user_pass, adresa_ip, "
         "protocol_transmisie) select firma, 'KALVO2', user_name, 'alta', adresa_ip, "
         "protocol_transmisie from firma_servicii_web where firma = 'ExpertSupp_standard'",
         "",
         notSent("500049") + refused,
         {}},
        {"one among others, all pointing here",
         "update firma_servicii_web set adresa_ip = (select adresa_ip from firma_servicii_web "
         "where firma = 'ExpertSupp_standard'), protocol_transmisie = 'http'",
         "",
         {},
         "cheie-demo"},
        // The XML is asked for before the settings are read.
        {"none, and the XML function returns null",
         "delete from firma_servicii_web where firma = 'ExpertSupp_standard'",
         "xml_dat",
         notSent("500049") +
             "Functia o_gen_xml_edi_exp_sup_fact nu a intors XML-ul facturii 500049 (ptextxml "
             "este null)",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testenv::resetSample();
        pointProviderAt(edi->scheme(), edi->hostAndPort());
        // Each case's SQL runs on a freshly reset sample.
        testenv::exec(testenv::companyDb(), c.sql);
        // An empty knob string means no knob is set.
        if (*c.knob) setKnob("900003", c.knob, "true");
        const int before = edi->uploads().size();
        click(wCmdCKalvo->ButtonCauta101);
        ASSERT_TRUE(selectOrder("700003"));

        clickGenereazaFactura();

        EXPECT_EQ(script.errors(), c.error.isEmpty() ? QStringList() : QStringList{c.error});
        // The invoice was made before the settings were looked at, and stays.
        EXPECT_EQ(invoiceOf("900003").number, "500049");
        if (c.error.isEmpty()) {
            ASSERT_EQ(edi->uploads().size(), before + 1);
            // Checked before the dereference below, which would otherwise crash on a missing part.
            ASSERT_NE(edi->uploads().last().part("key"), nullptr);
            EXPECT_EQ(edi->uploads().last().part("key")->data, c.key);
        } else {
            EXPECT_EQ(edi->uploads().size(), before);
            // Even without an upload the list is read again and shows the invoice.
            EXPECT_EQ(gridCell("700003", "nrFact"), "500049");  // the list shows it
        }
        script.clearShown();
    }
}

TEST_F(SingleInvoiceTest, NullInvoiceNumberOrXmlStopsBeforeTheUpload) {
    struct Case {
        const char* knob;
        QString error;
    } cases[] = {
        // The invoice is made, but its number is not known here.
        {"nr_fact_null",
         "Factura a fost generata, dar nu a fost trimisa prin EDI: Functia "
         "o_gen_fact_din_avizele_cmdc nu a intors numarul facturii (pnrfact este null)"},
        {"xml_dat",
         notSent("500049") +
             "Functia o_gen_xml_edi_exp_sup_fact nu a intors XML-ul facturii 500049 (ptextxml "
             "este null)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knob);
        testenv::resetSample();
        pointProviderAt(edi->scheme(), edi->hostAndPort());
        setKnob("900003", c.knob, "true");
        click(wCmdCKalvo->ButtonCauta101);
        ASSERT_TRUE(selectOrder("700003"));

        clickGenereazaFactura();

        EXPECT_EQ(script.errors(), QStringList{c.error});
        EXPECT_EQ(invoiceOf("900003").number, "500049");
        // Nothing reaches the provider in either case.
        EXPECT_TRUE(edi->requests().isEmpty());
        EXPECT_EQ(gridCell("700003", "nrFact"), "500049");
        // Expected to be empty after either stop.
        EXPECT_EQ(wCmdCKalvo->LabelStatusBar->text(), "");
        script.clearShown();
    }
}

TEST_F(SingleInvoiceTest, TheInvoiceCarriesTheOperatorModeAndCurrency) {
    click(wCmdCKalvo->ButtonCauta101);
    ASSERT_TRUE(selectOrder("700003"));

    clickGenereazaFactura();

    ASSERT_EQ(wCmdCKalvo->LabelStatusBar->text(), kDone);
    // Exactly one live invoice document must exist for note 900003, holding the expected operator,
    // generation mode and currency.
    const testenv::Rows rows =
        testenv::query(testenv::companyDb(),
                       "select emitent, mod_generare, moneda from doc where tip_doc = 'FactCI' "
                       "and data_anulare is null and tip_doc_baza = 'AVZ_C' and nr_doc_baza = $1",
                       {QStringLiteral("900003")});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], (QStringList{"ion", "Necumulat", "Lei"}));
}

// A command that fails leaves no earlier order's "Factura Generata si trimisa prin EDI" in the
// status bar, where it would read as its own; one that does nothing keeps it.
TEST_F(SingleInvoiceTest, AFailureClearsAnEarlierOrdersSuccessText) {
    // "status" is the text expected afterwards: empty for each failure and kDone when there is
    // nothing to do.
    struct Case {
        const char* what;
        std::function<void()> prepare;
        bool batch;
        QString status;  // afterwards
    } cases[] = {
        {"upload refused", [this] { edi->setAnswer(peers::Answer(404)); }, false, ""},
        {"generation refused",
         [] { setKnob("900015", "eroare_generare", "Generarea facturii este blocata (test)"); },
         false, ""},
        {"no provider settings",
         [] {
             testenv::exec(testenv::companyDb(),
                           "delete from firma_servicii_web where firma = 'ExpertSupp_standard'");
         },
         false, ""},
        {"batch, upload refused", [this] { edi->setAnswer(peers::Answer(404)); }, true, ""},
        {"batch, generation refused",
         [] { setKnob("900015", "eroare_generare", "Generarea facturii este blocata (test)"); },
         true, ""},
        {"nothing to do", [] { ASSERT_TRUE(selectOrder("700009")); }, false, kDone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testenv::resetSample();
        // A fresh peer per case, so a 404 answer set in one case can't affect the next.
        edi = std::make_unique<peers::EdiProviderPeer>();
        pointProviderAt(edi->scheme(), edi->hostAndPort());
        click(wCmdCKalvo->ButtonCauta101);
        ASSERT_TRUE(selectOrder("700003"));
        clickGenereazaFactura();
        // Precondition: a successful invoice for 700003 leaves kDone in the status bar before the
        // case's command runs.
        ASSERT_EQ(wCmdCKalvo->LabelStatusBar->text(), kDone);
        ASSERT_TRUE(selectOrder("700015"));
        // Runs after 700015 is selected, so "nothing to do" can move the selection to the already
        // invoiced 700009.
        c.prepare();
        script.clearShown();

        if (c.batch) {
            script.answerModal("wEstiSigur", ui::ModalResult::Ok);
            clickGenereazaFacturi();
        } else {
            clickGenereazaFactura();
        }

        EXPECT_EQ(wCmdCKalvo->LabelStatusBar->text(), c.status);
        // A box was shown exactly when the status bar was emptied, tying the cleared text to a
        // real failure.
        EXPECT_EQ(script.errors().size() + script.messages().size() > 0, c.status.isEmpty());
    }
}

// Order numbers repeat on other dates: after its invoice, sent or not, the same order (by its
// date too) is selected and shows the invoice.
TEST_F(SingleInvoiceTest, TheOrderStaysSelectedWhenItsNumberRepeats) {
    // The period runs from 25 to 19 days back, so the older 720004, 23 days back, is in the list.
    const QDate older = QDate::currentDate().addDays(-23);
    wCmdCKalvo->DataIncep->setDate(QDate::currentDate().addDays(-25));
    wCmdCKalvo->DataSf->setDate(QDate::currentDate().addDays(-19));
    struct Case {
        const char* what;
        peers::Answer answer;
        QString error;
    } cases[] = {
        {"sent", peers::Answer(200, "{\"error\":false}"), ""},
        {"not sent", peers::Answer(404),
         notSent("500049") + "eroare la transmitere prin edi=Not Found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The older 720004 (listed below the newer one) is no longer cancelled and has a note.
        testenv::resetSample();
        // The note sample is rebuilt, the older 720004 is made active again, and a delivery note
        // is generated for it.
        testenv::exec(testenv::companyDb(),
                      "select sample_avize();"
                      "update doc set data_anulare = null where tip_doc = 'Cmd_C' and nr_doc = "
                      "'720004' and data_doc = current_date - 23;"
                      "select o_gen_avzc_din_cmdc_kalvo('ion', current_date - 23, 'Cmd_C', "
                      "'720004', current_date, 'AVZ_C', null, '', '', '')");
        pointProviderAt(edi->scheme(), edi->hostAndPort());
        edi->setAnswer(c.answer);
        script.clearShown();
        click(wCmdCKalvo->ButtonCauta101);
        // The date picks the older of the two 720004 rows; the assertion below confirms it sits
        // below the first 720004 in the grid.
        ASSERT_TRUE(selectOrder("720004", older));
        ASSERT_GT(selectedRow(wCmdCKalvo->StringGrid1), gridOrderNumbers().indexOf("720004"));

        clickGenereazaFactura();

        EXPECT_EQ(script.errors(), c.error.isEmpty() ? QStringList() : QStringList{c.error});
        const db::Query& ds = dmKalvo->dsDocKalvo;
        EXPECT_EQ(ds.asString("nr_doc"), "720004");
        EXPECT_EQ(ds.asDate("data_doc"), older);
        EXPECT_EQ(ds.asString("nr_doc_factc"), "500049");
        // The grid's selected row must be the dataset's current row, so what is shown matches the
        // record checked above.
        EXPECT_EQ(selectedRow(wCmdCKalvo->StringGrid1), ds.currentRow());
    }
}
