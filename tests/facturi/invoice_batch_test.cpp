// "Genereaza Facturi": after "Sigur ?", every listed order that has a delivery note and no
// invoice is invoiced and uploaded, in list order; where it stops when something fails.

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "tests/facturi/FacturiFixture.h"

namespace {

// Text of the final box that closes a batch; the tests expect it as the last entry of messages()
// when the batch runs to its end, and no such entry when an error box stops it.
const QString kDone = QStringLiteral("Terminat Generare facturi si trimitere prin EDI");

// The order number inside each uploaded XML, in the order the uploads arrived.
QStringList uploadedOrders(const peers::EdiProviderPeer& edi) {
    QStringList out;
    // Only the first OrderNumber element of each XML is captured. An upload with no "file" part is
    // matched against an empty string and adds an empty entry, so the result always has one entry
    // per upload, in arrival order.
    const QRegularExpression re("<OrderNumber>([^<]*)</OrderNumber>");
    for (const peers::Upload& u : edi.uploads())
        out << re.match(QString::fromUtf8(u.part("file") ? u.part("file")->data : "")).captured(1);
    return out;
}

// Orders of department 101 in the period that qualify, in list order.
QStringList qualifying101(const QString& extra = QStringLiteral("true")) {
    // The extra condition is ANDed onto the qualifying rule; the default "true" keeps every
    // qualifying order, while e.g. "nr_doc_avzc like '90003%'" keeps only orders whose delivery
    // note number starts with 90003.
    return OrdersTest::expectedOrders(
        "101", 5, "data_doc_avzc is not null and data_doc_factc is null and (" + extra + ")");
}

// Maps an order number to its delivery note number; invoiceOf and setKnob are keyed by the note,
// so the tests go through this to check or prepare an order's invoice.
QString noteOf(const QString& order) {
    return testenv::scalar(testenv::companyDb(),
                           "select nr_doc_avzc from view_caf_kalvo where nr_doc = $1", {order});
}

}  // namespace

using InvoiceBatchTest = FacturiTest;

TEST_F(InvoiceBatchTest, CancelledConfirmationDoesNothing) {
    click(wCmdCKalvo->ButtonCauta101);
    // The status text is read after this click, so the final comparison checks that a cancelled
    // batch leaves whatever this click put there.
    click(wCmdCKalvo->ButtonHomePath);
    const QString status = wCmdCKalvo->LabelStatusBar->text();
    // Counters are read as a baseline because the fixture's data can already hold invoices and
    // reads; the assertions check only what the command adds.
    const long long runs = dmKalvo->dsDocKalvo.executions();
    const int invoices = invoiceCount();
    // Queued before the click; the script gives this answer when the confirmation window opens,
    // and nothing else should open after it.
    script.answerModal("wEstiSigur", ui::ModalResult::Cancel);

    clickGenereazaFacturi();

    EXPECT_EQ(script.windows(), QStringList{"wEstiSigur"});
    EXPECT_EQ(script.errors(), QStringList());
    EXPECT_EQ(script.messages(), QStringList());
    EXPECT_EQ(dmKalvo->dsDocKalvo.executions(), runs);
    EXPECT_EQ(invoiceCount(), invoices);
    EXPECT_TRUE(edi->requests().isEmpty());
    EXPECT_EQ(wCmdCKalvo->LabelStatusBar->text(), status);
}

TEST_F(InvoiceBatchTest, WithTheNumberFilterOnlyTheShownOrdersAreInvoicedInListOrder) {
    click(wCmdCKalvo->ButtonCauta101);
    // The filter changes only what the grid shows; `shown` is read after it so later checks
    // compare against the filtered list.
    type(wCmdCKalvo->EditFiltruAviz, "90003");
    const QStringList shown = gridOrderNumbers();
    ASSERT_FALSE(shown.isEmpty());
    // At least two expected orders are needed to check list order, and at least one hidden order
    // to check that the filter keeps it out of the batch.
    const QStringList expected = qualifying101("nr_doc_avzc like '90003%'");
    ASSERT_GE(expected.size(), 2);
    const QStringList others = qualifying101("nr_doc_avzc not like '90003%'");
    ASSERT_FALSE(others.isEmpty());
    // Starting on the last row lets the final checks show that the batch leaves the cursor on row
    // 0, not where the operator left it.
    ASSERT_TRUE(selectOrder(shown.last()));
    const long long runs = dmKalvo->dsDocKalvo.executions();
    script.answerModal("wEstiSigur", ui::ModalResult::Ok);

    clickGenereazaFacturi();

    EXPECT_EQ(script.errors(), QStringList());
    EXPECT_EQ(script.messages(), QStringList{kDone});
    // Comparing whole lists checks three things at once: only filtered orders were sent, each was
    // sent once, and they went in list order.
    EXPECT_EQ(uploadedOrders(*edi), expected);
    for (const peers::Upload& u : edi->uploads()) EXPECT_TRUE(u.md5Matches());
    for (const QString& order : expected) EXPECT_FALSE(invoiceOf(noteOf(order)).number.isEmpty());
    for (const QString& order : others) EXPECT_TRUE(invoiceOf(noteOf(order)).number.isEmpty());
    // Read once at the start, not at the end: the new invoices are not shown yet.
    EXPECT_EQ(dmKalvo->dsDocKalvo.executions(), runs + 1);
    EXPECT_EQ(gridOrderNumbers(), shown);
    // Because the list is read only at the start, rows invoiced during the batch still show an
    // empty invoice cell afterwards.
    for (const QString& order : expected) EXPECT_EQ(gridCell(order, "nrFact"), "");
    EXPECT_EQ(dmKalvo->dsDocKalvo.currentRow(), 0);
    // After the batch the first shown order is selected, whichever row was selected before.
    EXPECT_EQ(selectedOrder(), shown.first());
}

TEST_F(InvoiceBatchTest, EveryOrderAlreadyInvoicedStillEndsWithTheMessage) {
    click(wCmdCKalvo->ButtonCauta102);
    // Department 102 with an invoice filter gives a list whose orders, as the test's name says,
    // already have invoices, so the batch finds nothing to do.
    type(wCmdCKalvo->EditFiltruFact, "5");
    ASSERT_FALSE(gridOrderNumbers().isEmpty());
    const int invoices = invoiceCount();
    const long long runs = dmKalvo->dsDocKalvo.executions();
    script.answerModal("wEstiSigur", ui::ModalResult::Ok);

    clickGenereazaFacturi();

    EXPECT_EQ(script.errors(), QStringList());
    EXPECT_EQ(script.messages(), QStringList{kDone});
    EXPECT_EQ(invoiceCount(), invoices);
    EXPECT_TRUE(edi->requests().isEmpty());
    // The list is still read once, and the final message still appears, even though no row
    // qualified.
    EXPECT_EQ(dmKalvo->dsDocKalvo.executions(), runs + 1);
}

TEST_F(InvoiceBatchTest, AnErrorAfterTheGenerationEndsTheBatchOnThatOrder) {
    const QStringList all = qualifying101();
    // Three orders make sure at least one order comes after the failing one for every failsAt used
    // below, so "nothing after it" is actually checked.
    ASSERT_GE(all.size(), 3);
    // Each case sets up one failure that happens after an invoice was made. `error` is the single
    // error box expected, and the notSent number follows the sample's sequence: the first invoice
    // is 500049 and the second is 500050.
    struct Case {
        const char* what;
        std::function<void()> prepare;
        QString error;
        int failsAt;  // index in `all` of the order it stops on
    } cases[] = {
        {"upload refused on the second",
         [&] {
             // The first upload gets a success answer and the second gets 404, so order 0 is
             // invoiced and sent, and order 1 is invoiced but stops the batch.
             edi->setAnswers({peers::Answer(200, "{\"error\":false}"), peers::Answer(404)});
         },
         notSent("500050") + "eroare la transmitere prin edi=Not Found.", 1},
        {"no XML for the second", [&] { setKnob(noteOf(all[1]), "xml_dat", "true"); },
         notSent("500050") +
             "Functia o_gen_xml_edi_exp_sup_fact nu a intors XML-ul facturii 500050 (ptextxml "
             "este null)",
         1},
        {"no provider settings",
         [] {
             // With no settings row, the first order's invoice is made but can't be sent, so the
             // batch stops at index 0.
             testenv::exec(testenv::companyDb(),
                           "delete from firma_servicii_web where firma = 'ExpertSupp_standard'");
         },
         notSent("500049") + "In tabela firma_servicii_web ExpSupplier nu este bine configurat.",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh sample and a fresh provider peer, so earlier cases leave
        // no invoices, knobs or queued answers behind; pointProviderAt must follow because the new
        // peer has its own address.
        testenv::resetSample();
        edi = std::make_unique<peers::EdiProviderPeer>();
        pointProviderAt(edi->scheme(), edi->hostAndPort());
        c.prepare();
        click(wCmdCKalvo->ButtonCauta101);
        // Clears boxes recorded by earlier cases, so errors() and messages() hold only this run's
        // boxes.
        script.clearShown();
        script.answerModal("wEstiSigur", ui::ModalResult::Ok);

        clickGenereazaFacturi();

        EXPECT_EQ(script.errors(), QStringList{c.error});
        EXPECT_EQ(script.messages(), QStringList());  // no final message
        for (int i = 0; i < all.size(); ++i) {
            SCOPED_TRACE(all[i].toStdString());
            // Invoiced up to the order it stopped on, nothing after it.
            EXPECT_EQ(invoiceOf(noteOf(all[i])).number.isEmpty(), i > c.failsAt);
        }
        // The list was read again: the order it stopped on is selected and shows its invoice.
        EXPECT_EQ(dmKalvo->dsDocKalvo.asString("nr_doc"), all[c.failsAt]);
        EXPECT_EQ(selectedOrder(), all[c.failsAt]);
        // The stopping order's cell shows its own number: 500049 when it was the first invoice,
        // 500050 when it was the second.
        EXPECT_EQ(gridCell(all[c.failsAt], "nrFact"), c.failsAt == 0 ? "500049" : "500050");
    }
}

TEST_F(InvoiceBatchTest, FailedGenerationShowsErrAndTheBatchGoesOn) {
    const QStringList all = qualifying101();
    ASSERT_GE(all.size(), 3);
    // The knob makes the generation for order 1 refuse with this text, before any invoice exists
    // for it.
    setKnob(noteOf(all[1]), "eroare_generare", "Aviz blocat la facturare (test)");
    click(wCmdCKalvo->ButtonCauta101);
    script.answerModal("wEstiSigur", ui::ModalResult::Ok);

    clickGenereazaFacturi();

    EXPECT_EQ(script.errors(), QStringList());
    // ASSERT rather than EXPECT, because the two lines below index both entries.
    ASSERT_EQ(script.messages().size(), 2);
    EXPECT_TRUE(script.messages()[0].startsWith("err=")) << script.messages()[0].toStdString();
    EXPECT_TRUE(script.messages()[0].contains("Aviz blocat la facturare (test)"));
    EXPECT_EQ(script.messages()[1], kDone);
    // Every qualifying order except the refused one is uploaded, still in list order, so the
    // refusal only skips its own row.
    QStringList uploaded = all;
    uploaded.removeAt(1);
    EXPECT_EQ(uploadedOrders(*edi), uploaded);
    EXPECT_TRUE(invoiceOf(noteOf(all[1])).number.isEmpty());
    EXPECT_EQ(dmKalvo->dsDocKalvo.currentRow(), 0);
}

// No search button is clicked, so the list dataset is closed and the data layer's own error
// reaches the operator as the only box.
TEST_F(InvoiceBatchTest, WithNoListLoadedTheDataLayerRefuses) {
    const int invoices = invoiceCount();
    script.answerModal("wEstiSigur", ui::ModalResult::Ok);

    clickGenereazaFacturi();

    EXPECT_EQ(script.errors(),
              QStringList{"dsDocKalvo: Cannot perform this operation on a closed dataset."});
    EXPECT_EQ(script.messages(), QStringList());
    EXPECT_EQ(invoiceCount(), invoices);
    EXPECT_TRUE(edi->requests().isEmpty());
}

namespace {

// Answers like the fixture's script, and moves the window's invoice date while the first "err="
// box is up, as an operator could between two rows.
class DateMovedAtFirstErr : public testsupport::ModalScript {
  public:
    explicit DateMovedAtFirstErr(QDate to) : to_(to) {}
    // Records the box through the base class first, so messages() still lists it, and only then
    // moves the date. moved_ limits the change to the first "err=" box, so later ones don't set
    // the date again.
    void messageBox(const QString& text) override {
        ModalScript::messageBox(text);
        if (text.startsWith(QStringLiteral("err=")) && !moved_) {
            moved_ = true;
            // The date changes while the batch is paused on the box, so only orders handled after
            // it can see the new value.
            wCmdCKalvo->DateEditDataFact->setDate(to_);
        }
    }

  private:
    // Date the window's invoice date is moved to.
    QDate to_;
    // Set once the date has been moved.
    bool moved_ = false;
};

}  // namespace

TEST_F(InvoiceBatchTest, EachOrderTakesTheInvoiceDateShownWhenItsTurnComes) {
    const QStringList all = qualifying101();
    ASSERT_GE(all.size(), 3);
    setKnob(noteOf(all[1]), "eroare_generare", "Aviz blocat la facturare (test)");
    // Two distinct past dates, three days and one day back, so each invoice can be matched to the
    // date it got.
    const QDate first = QDate::currentDate().addDays(-3);
    const QDate later = QDate::currentDate().addDays(-1);
    wCmdCKalvo->DateEditDataFact->setDate(first);
    click(wCmdCKalvo->ButtonCauta101);
    // This test records boxes through operatorScript, so its messages() and errors() are read
    // instead of script's.
    DateMovedAtFirstErr operatorScript(later);
    operatorScript.answerModal("wEstiSigur", ui::ModalResult::Ok);

    clickGenereazaFacturi();

    // The generation's own message, word for word, then the batch went on.
    EXPECT_EQ(operatorScript.messages(),
              (QStringList{"err=Aviz blocat la facturare (test)", kDone}));
    EXPECT_EQ(operatorScript.errors(), QStringList());
    // Order 0 is handled before the "err=" box and gets `first`; order 1 gets no invoice; every
    // later order gets `later`, which shows the date is read per order, not once per batch.
    EXPECT_EQ(invoiceOf(noteOf(all[0])).date, date(first));
    EXPECT_TRUE(invoiceOf(noteOf(all[1])).number.isEmpty());
    for (qsizetype i = 2; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].toStdString());
        EXPECT_EQ(invoiceOf(noteOf(all[i])).date, date(later));
    }
}
