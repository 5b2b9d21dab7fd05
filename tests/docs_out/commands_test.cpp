// The order window's print and mail commands, clicked as the operator clicks them: which rows
// each takes, the reports asked, the files written, what the shell is asked to do, the pauses,
// where the cursor ends and what is shown.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QToolButton>

#include "connection/u_dmCon.h"
#include "documents/u_fmxProcedures.h"
#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "orders/u_wCmdCKalvo_Print.h"
#include "tests/docs_out/DocsOutFixture.h"
#include "tests/peers/SmtpPeer.h"

namespace {

// The one error text a refused listing must show; ARefusedListingStopsTheBatchOnItsRow expects
// exactly this list.
const QString kRefused = QStringLiteral("(SQL o_cl_doc_verif_list) nu se poate lista.");

// A document the list shows: its order, date and number.
struct Doc {
    QString order;
    QDate date;
    QString number;
};

// The invoices ("factc") or delivery notes ("avzc") of a department's list, in list order, that
// pass where (SQL over the view's columns).
QList<Doc> listed(const QString& department, const QString& kind, const QString& where) {
    // Only the department goes as parameter $1; kind is spliced into the column names
    // (data_doc_factc, nr_doc_factc) and where is spliced raw inside parentheses. The order by
    // ruta, data_doc desc, tip_doc, nr_doc desc is the order the batches are expected to follow,
    // so tests compare lists element by element. Only documents of the last five days of KALVO
    // MARKET SRL are taken.
    const QString sql =
        QStringLiteral(
            "select nr_doc, data_doc_%1::text, nr_doc_%1 from view_caf_kalvo where partener = "
            "'KALVO MARKET SRL' and cod_partener_departament = $1 and data_doc between "
            "current_date - 5 and current_date and (%2) order by ruta, data_doc desc, tip_doc, "
            "nr_doc desc")
            .arg(kind, where);
    QList<Doc> out;
    // Each row is the order number, the document date as ISO text and the document number; a date
    // not in ISO form parses to an invalid QDate.
    for (const QStringList& r : testenv::query(testenv::companyDb(), sql, {department}))
        out.append({r[0], QDate::fromString(r[1], Qt::ISODate), r[2]});
    return out;
}

const QString kInvoices = QStringLiteral("data_doc_factc is not null");
// A note whose order already has an invoice is left out: the set Print Avize and Email Avize are
// expected to cover.
const QString kNotesWithoutInvoice =
    QStringLiteral("data_doc_avzc is not null and data_doc_factc is null");

class CommandsTest : public DocsOutTest {
  protected:
    void SetUp() override {
        DocsOutTest::SetUp();
        if (HasFatalFailure()) return;
        click(wCmdCKalvo->ButtonMenu);  // the command strip
    }

    // The order list's dataset; currentOrder reads nr_doc at its cursor and gridRow the grid's
    // selected row, and tests check that both agree after a batch.
    static db::Query& list() { return dmKalvo->dsDocKalvo; }
    static QString currentOrder() { return list().asString("nr_doc"); }
    static int gridRow() { return selectedRow(wCmdCKalvo->StringGrid1); }

    // Example: date 2024-06-03 and number 500009 give
    // <home>/BrindalLD_Fact_2024-06-03_nr_500009.pdf; the number is appended raw, so this only
    // matches numbers that pdfFileName leaves as they are.
    QString invoicePath(const Doc& d) const {
        return home() + "/BrindalLD_Fact_" + d.date.toString("yyyy-MM-dd") + "_nr_" + d.number +
               ".pdf";
    }
    QString notePath(const Doc& d) const {
        return home() + "/BrindalLD_Aviz_" + d.date.toString("yyyy-MM-dd") + "_nr_" + d.number +
               ".pdf";
    }
    QStringList reportedNumbers() const {
        QStringList out;
        for (const ReportCall& c : reportCalls()) out << c.nrDoc;
        return out;
    }
    static QStringList numbers(const QList<Doc>& docs) {
        QStringList out;
        for (const Doc& d : docs) out << d.number;
        return out;
    }
    // Clears blocat_listare on every document with that number, of any type. Batches that must run
    // to the end call it for 900021 (notes) or 500024 (invoices) first, while
    // ARefusedListingStopsTheBatchOnItsRow leaves 900021 as it is and expects the stop there.
    static void unblock(const QString& number) {
        testenv::exec(testenv::companyDb(),
                      QStringLiteral("update doc set blocat_listare = false where nr_doc = '%1'")
                          .arg(number));
    }
};

TEST_F(CommandsTest, PrintFacturaOpensTheCurrentOrdersInvoiceOnly) {
    // Clicking before the list is filled must neither fail nor ask the report service for
    // anything.
    click(wCmdCKalvo->ButtonPrintFactura);  // before any search: nothing to print
    EXPECT_TRUE(script.errors().isEmpty());
    EXPECT_EQ(report->requests().size(), 0);
    click(wCmdCKalvo->ButtonCauta101);
    // value(0) gives an empty Doc when nothing is listed, so the assertion below fails instead of
    // indexing out of range.
    const Doc invoice = listed("101", "factc", "nr_doc = '700009'").value(0);
    ASSERT_EQ(invoice.number, "500009");
    struct Case {
        QString order;
        bool fetched;
    };
    // Of the three orders, only 700009 is expected to fetch an invoice. The report and shell
    // records are cleared per case so each case counts only its own click.
    for (const Case& c : QList<Case>{{"700003", false}, {"700001", false}, {"700009", true}}) {
        SCOPED_TRACE(c.order.toStdString());
        report->clearRequests();
        shell.calls.clear();
        ASSERT_TRUE(selectOrder(c.order));
        click(wCmdCKalvo->ButtonPrintFactura);
        EXPECT_TRUE(script.errors().isEmpty());
        EXPECT_TRUE(script.messages().isEmpty());
        EXPECT_EQ(currentOrder(), c.order);
        if (!c.fetched) {
            EXPECT_EQ(report->requests().size(), 0);
            EXPECT_TRUE(shell.calls.isEmpty());
            continue;
        }
        ASSERT_EQ(reportCalls().size(), 1);
        const ReportCall r = reportCalls()[0];
        EXPECT_EQ(r.reportName, "rFactCI_Brindal_LD_Kalvo");
        EXPECT_EQ(r.tipDoc, "FactCI");
        EXPECT_EQ(r.nrDoc, "500009");
        EXPECT_EQ(r.marcheazaListare, "true");
        // The date goes out as the ISO day with a fixed noon UTC time.
        EXPECT_EQ(r.dataDoc, invoice.date.toString(Qt::ISODate) + "T12:00:00.000Z");
        // A single invoice is opened with the "open" action and no pause, while the batches use
        // "start" with the file as the last argument.
        ASSERT_EQ(shell.calls.size(), 1);
        EXPECT_EQ(shell.calls[0].action, "open");
        EXPECT_EQ(shell.calls[0].program, invoicePath(invoice));
        EXPECT_EQ(readFile(invoicePath(invoice)), pdfFor("FactCI", "500009", true));
        EXPECT_TRUE(sleeper.sleeps.isEmpty());
    }
}

TEST_F(CommandsTest, PrintFacturiPrintsEveryInvoiceOnceAndEndsOnTheLastRow) {
    unblock("500024");
    click(wCmdCKalvo->ButtonCauta102);
    const QList<Doc> invoices = listed("102", "factc", kInvoices);
    // At least three invoices, so that the list order and the last-row cursor check are
    // meaningful.
    ASSERT_GE(invoices.size(), 3);

    click(wCmdCKalvo->ButtonPrintFacturi);

    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join('|').toStdString();
    EXPECT_EQ(reportedNumbers(), numbers(invoices));
    QStringList printed;
    for (const auto& call : shell.calls) {
        EXPECT_EQ(call.action, "start");
        // value() gives an empty string for a call without arguments, which then fails the
        // comparison rather than crashing.
        printed << call.arguments.value(call.arguments.size() - 1);
    }
    QStringList expected;
    for (const Doc& d : invoices) expected << invoicePath(d);
    EXPECT_EQ(printed, expected);
    // One 3000 ms pause per invoice: four invoices give {3000, 3000, 3000, 3000}.
    EXPECT_EQ(sleeper.sleeps, QList<int>(invoices.size(), 3000));
    for (const Doc& d : invoices)
        EXPECT_EQ(readFile(invoicePath(d)), pdfFor("FactCI", d.number, true));
    // Print Facturi leaves the cursor on the list's last row, and the grid selection follows it.
    EXPECT_EQ(list().currentRow(), list().recordCount() - 1);
    EXPECT_EQ(gridRow(), list().recordCount() - 1);
    EXPECT_TRUE(script.messages().isEmpty());
}

// Each case starts clean. DefiltreazaRuta drops the previous case's route filter, the number
// filter is emptied and 101 is searched again, then the case's filter is applied. The expected
// notes are read with the matching where.
TEST_F(CommandsTest, PrintAvizePrintsEachNoteWithoutInvoiceTwiceWithFilters) {
    unblock("900021");
    struct Case {
        const char* name;
        std::function<void()> filter;
        QString where;
    };
    const QList<Case> cases{
        {"no filter", [] {}, "true"},
        {"number filter", [] { OrdersTest::type(wCmdCKalvo->EditFiltruAviz, "90003"); },
         "nr_doc_avzc like '90003%'"},
        {"route filter",
         [] {
             // An ASSERT inside this lambda returns only from the lambda, so a failure here marks
             // the test but the loop still clicks Print Avize.
             ASSERT_TRUE(selectOrder("700003"));
             click(wCmdCKalvo->ButtonFiltreazaRuta);
         },
         "ruta = 'Nord' or ruta = 'NORD'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        click(wCmdCKalvo->ButtonDefiltreazaRuta);  // ignored while disabled
        wCmdCKalvo->EditFiltruAviz->clear();
        click(wCmdCKalvo->ButtonCauta101);
        c.filter();
        // Cleared after the filter is applied so the records hold only what the batch itself did.
        report->clearRequests();
        shell.calls.clear();
        sleeper.sleeps.clear();
        const QList<Doc> notes =
            listed("101", "avzc", kNotesWithoutInvoice + " and (" + c.where + ")");
        ASSERT_FALSE(notes.isEmpty());

        click(wCmdCKalvo->ButtonPrintAvize);

        EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join('|').toStdString();
        EXPECT_EQ(reportedNumbers(), numbers(notes));
        for (const ReportCall& r : reportCalls()) {
            EXPECT_EQ(r.reportName, "rAvzC_KMTR_DConf");
            EXPECT_EQ(r.tipDoc, "AVZ_C");
            EXPECT_EQ(r.marcheazaListare, "true");
        }
        QStringList printed;
        for (const auto& call : shell.calls)
            printed << call.action + ' ' + call.arguments.value(call.arguments.size() - 1);
        QStringList expected;
        // Each note is started twice, each start with its pause: three notes give six calls and
        // six 3000 ms sleeps. Unlike Print Facturi, the cursor ends back on row 0.
        for (const Doc& d : notes) expected << "start " + notePath(d) << "start " + notePath(d);
        EXPECT_EQ(printed, expected);
        EXPECT_EQ(sleeper.sleeps, QList<int>(2 * notes.size(), 3000));
        EXPECT_EQ(list().currentRow(), 0);
        EXPECT_EQ(gridRow(), 0);
    }
}

TEST_F(CommandsTest, ARefusedListingStopsTheBatchOnItsRow) {
    click(wCmdCKalvo->ButtonCauta101);
    const QList<Doc> notes = listed("101", "avzc", kNotesWithoutInvoice);
    const int blocked = numbers(notes).indexOf("900021");
    // Greater than zero so that at least one note prints before the refusal.
    ASSERT_GT(blocked, 0);

    click(wCmdCKalvo->ButtonPrintAvize);

    // Example: with 900021 at index 2, two notes are fetched, four start calls are made, one error
    // shows and the cursor rests on the blocked note's order.
    EXPECT_EQ(script.errors(), QStringList{kRefused});
    EXPECT_EQ(reportedNumbers(), numbers(notes).mid(0, blocked));
    EXPECT_EQ(shell.calls.size(), 2 * blocked);
    EXPECT_EQ(currentOrder(), notes[blocked].order);
}

// pdfFileName keeps characters a file name can carry and writes every other character, and '%'
// itself, as '%' plus its code in two uppercase hex digits. For example, "/" becomes %2F, "100%"
// becomes "100%25" and "F%2F1" becomes "F%252F1". Dots stay, "..", too, because no '/' survives to
// make them a path.
TEST_F(CommandsTest, DocumentNumbersMakeSafeFileNamesOneForEach) {
    struct Case {
        QString number;
        QString name;
    };
    const QList<Case> cases{
        // Numbers a file name can carry stand as they are.
        {"500009", "P_2024-06-03_nr_500009"},
        {"AV_2024_001", "P_2024-06-03_nr_AV_2024_001"},
        {"v1.2", "P_2024-06-03_nr_v1.2"},
        {"a..b", "P_2024-06-03_nr_a..b"},
        {"F 1-Ș", "P_2024-06-03_nr_F 1-Ș"},
        // The others, and the escape itself, by their code.
        {"AV/2024/001", "P_2024-06-03_nr_AV%2F2024%2F001"},
        {"F/1", "P_2024-06-03_nr_F%2F1"},
        {"F:1", "P_2024-06-03_nr_F%3A1"},
        {"../../etc", "P_2024-06-03_nr_..%2F..%2Fetc"},
        {"a\\b*d?e", "P_2024-06-03_nr_a%5Cb%2Ad%3Fe"},
        {"x<y>|\"z", "P_2024-06-03_nr_x%3Cy%3E%7C%22z"},
        {"t\tn\x7f", "P_2024-06-03_nr_t%09n%7F"},
        {"100%", "P_2024-06-03_nr_100%25"},
        {"F%2F1", "P_2024-06-03_nr_F%252F1"},
    };
    QSet<QString> names;
    for (const Case& c : cases) {
        const QString name = orders::CmdCKalvoPrint::pdfFileName("P_", QDate(2024, 6, 3), c.number);
        EXPECT_EQ(name, c.name) << c.number.toStdString();
        names.insert(name);
    }
    // No two numbers share a name: "F/1", "F:1", "F_1", "F%2F1" and "F%3A1" included.
    for (const char* more : {"F_1", "F%3A1", "AV%2F2024%2F001", "100%25"}) {
        const QString name = orders::CmdCKalvoPrint::pdfFileName("P_", QDate(2024, 6, 3), more);
        EXPECT_FALSE(names.contains(name)) << more;
        names.insert(name);
    }
    // Fourteen cases plus four extras must give eighteen distinct names.
    EXPECT_EQ(names.size(), cases.size() + 4);

    // End to end: two invoices whose numbers differ only where a file name cannot follow them
    // are two files at home, each fetched again into its own.
    testenv::exec(testenv::companyDb(),
                  "update doc set nr_doc = 'F/1' where tip_doc = 'FactCI' and nr_doc = '500009';"
                  "update doc set nr_doc = 'F:1' where tip_doc = 'FactCI' and nr_doc = '500027'");
    // The list is searched again after the renumbering so that it shows F/1 and F:1.
    click(wCmdCKalvo->ButtonCauta101);
    // Order 700009 is printed twice. The third click fetches again into the same file, so home
    // holds two files while the shell gets three calls.
    for (const char* order : {"700009", "700027", "700009"}) {
        ASSERT_TRUE(selectOrder(order));
        click(wCmdCKalvo->ButtonPrintFactura);
    }
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join('|').toStdString();
    EXPECT_EQ(reportedNumbers(), (QStringList{"F/1", "F:1", "F/1"}));
    const QStringList files = QDir(home()).entryList(QDir::Files);
    // Home is the fixture's own temporary folder, so these PDFs are the only files in it.
    ASSERT_EQ(files.size(), 2) << files.join('|').toStdString();
    const QString f1 = files.filter("_nr_F%2F1.pdf").value(0);
    const QString f2 = files.filter("_nr_F%3A1.pdf").value(0);
    ASSERT_FALSE(f1.isEmpty());
    ASSERT_FALSE(f2.isEmpty());
    EXPECT_EQ(readFile(home() + '/' + f1), pdfFor("FactCI", "F/1", true));
    EXPECT_EQ(readFile(home() + '/' + f2), pdfFor("FactCI", "F:1", true));
    ASSERT_EQ(shell.calls.size(), 3);
    EXPECT_EQ(shell.calls[0].program, home() + '/' + f1);
    EXPECT_EQ(shell.calls[1].program, home() + '/' + f2);
    EXPECT_EQ(shell.calls[2].program, home() + '/' + f1);
}

class EmailCommandTest : public CommandsTest {
  protected:
    // Removes the four mail-account variables configureAccount sets before the base fixture tears
    // down.
    void TearDown() override {
        for (const char* key : {"WKALVO_MAIL_KALVO_HOST", "WKALVO_MAIL_KALVO_PORT",
                                "WKALVO_MAIL_KALVO_ADDRESS", "WKALVO_MAIL_KALVO_PASSWORD"})
            qunsetenv(key);
        CommandsTest::TearDown();
    }
    // Points the KALVO mail account at the local SMTP peer on the given port, with the credentials
    // the peer expects.
    void configureAccount(int port) {
        qputenv("WKALVO_MAIL_KALVO_HOST", "127.0.0.1");
        qputenv("WKALVO_MAIL_KALVO_PORT", QByteArray::number(port));
        qputenv("WKALVO_MAIL_KALVO_ADDRESS", "kmtr@mail.test");
        qputenv("WKALVO_MAIL_KALVO_PASSWORD", "nine-char");
    }
};

TEST_F(EmailCommandTest, MailsEachNoteWithoutInvoiceUnmarkedAndSaysWhenDone) {
    unblock("900021");
    // The first field is what AMailServerWithoutStartTlsStopsTheCommand sets to false to get the
    // STARTTLS error.
    peers::SmtpPeer peer({true, "LOGIN", "kmtr@mail.test", "nine-char"});
    configureAccount(peer.port());
    click(wCmdCKalvo->ButtonCauta101);
    const QList<Doc> notes = listed("101", "avzc", kNotesWithoutInvoice);
    ASSERT_GE(notes.size(), 3);

    click(wCmdCKalvo->ButtonEmailAvize);

    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join('|').toStdString();
    EXPECT_EQ(script.messages(), QStringList{"Terminat trimitere mail"});
    EXPECT_EQ(reportedNumbers(), numbers(notes));
    // Mailed notes are fetched with marcheazaListare false, unlike the printed ones.
    for (const ReportCall& r : reportCalls()) EXPECT_EQ(r.marcheazaListare, "false");
    const QList<peers::SmtpPeer::Message> mails = peer.messages();
    ASSERT_EQ(mails.size(), notes.size());
    for (int i = 0; i < notes.size(); ++i) {
        // Mails come in list order, and each carries its note's PDF as base64 under the file name
        // notePath would give.
        const QString name = QFileInfo(notePath(notes[i])).fileName();
        EXPECT_TRUE(mails[i].data.contains("filename=\"" + name.toUtf8() + "\""));
        EXPECT_TRUE(mails[i].data.contains(pdfFor("AVZ_C", notes[i].number, false).toBase64()));
    }
    // Mailing starts nothing in the shell and leaves the cursor on row 0.
    EXPECT_TRUE(shell.calls.isEmpty());
    EXPECT_EQ(list().currentRow(), 0);
    EXPECT_EQ(gridRow(), 0);
}

TEST_F(EmailCommandTest, AnEmptyListStillSaysWhenDone) {
    peers::SmtpPeer peer({true, "LOGIN", "kmtr@mail.test", "nine-char"});
    configureAccount(peer.port());
    click(wCmdCKalvo->ButtonCauta101);
    // "zzz" filters every order out, so the command meets an empty list.
    type(wCmdCKalvo->EditFiltruCmd, "zzz");
    click(wCmdCKalvo->ButtonEmailAvize);
    EXPECT_TRUE(script.errors().isEmpty());
    EXPECT_EQ(script.messages(), QStringList{"Terminat trimitere mail"});
    EXPECT_EQ(report->requests().size(), 0);
    // With nothing to send, the command neither fetches a report nor opens an SMTP session, yet
    // still shows the closing message.
    EXPECT_EQ(peer.sessions(), 0);
}

TEST_F(EmailCommandTest, AMailServerWithoutStartTlsStopsTheCommand) {
    peers::SmtpPeer peer({false, "LOGIN", "kmtr@mail.test", "nine-char"});
    configureAccount(peer.port());
    click(wCmdCKalvo->ButtonCauta101);
    const QList<Doc> notes = listed("101", "avzc", kNotesWithoutInvoice);

    click(wCmdCKalvo->ButtonEmailAvize);

    ASSERT_EQ(script.errors().size(), 1);
    EXPECT_TRUE(script.errors()[0].contains("STARTTLS")) << script.errors()[0].toStdString();
    EXPECT_TRUE(script.messages().isEmpty());
    // The command stops before AUTH, so the credentials never cross the unencrypted session, and
    // no mail is sent.
    EXPECT_FALSE(peer.commands().contains("AUTH"));
    EXPECT_TRUE(peer.messages().isEmpty());
    EXPECT_EQ(currentOrder(), notes[0].order);
    // The first note's PDF is already fetched and written at home before the mail step fails, and
    // the cursor stays on that note's order.
    EXPECT_EQ(readFile(notePath(notes[0])), pdfFor("AVZ_C", notes[0].number, false));
}

// Another operator changes the documents after the search: each batch reads the list again
// before its loop and works on what the database now holds.
TEST_F(EmailCommandTest, EachBatchWorksOnTheListReadAgain) {
    peers::SmtpPeer peer({true, "LOGIN", "kmtr@mail.test", "nine-char"});
    configureAccount(peer.port());
    // Invoice 500009 is cancelled meanwhile (the list no longer shows it, and it may not be
    // listed); note 900003 gets its invoice meanwhile (no longer a note without one).
    const QString cancelInvoice = QStringLiteral(
        "update doc set data_anulare = current_date where tip_doc = 'FactCI' and nr_doc = "
        "'500009'");
    // Generates an invoice from order 700003's note, which takes that note out of the
    // notes-without-invoice list.
    const QString invoiceNote = QStringLiteral(
        "select o_gen_fact_din_avizele_cmdc('ion', data_doc, tip_doc, nr_doc, 'Necumulat', "
        "current_date, 'FactCI', 'Lei', data_doc_avzc, tip_doc_avzc, nr_doc_avzc) from "
        "view_caf_kalvo where nr_doc = '700003'");
    struct Case {
        const char* name;
        QPushButton* button;
        QString kind, where, meanwhile;
    };
    const QList<Case> cases{
        {"Print Facturi", wCmdCKalvo->ButtonPrintFacturi, "factc", kInvoices, cancelInvoice},
        {"Print Avize", wCmdCKalvo->ButtonPrintAvize, "avzc", kNotesWithoutInvoice, invoiceNote},
        {"Email Avize", wCmdCKalvo->ButtonEmailAvize, "avzc", kNotesWithoutInvoice, invoiceNote},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the sample data, with 900021 unblocked and the list searched
        // before the change.
        testenv::resetSample();
        unblock("900021");
        click(wCmdCKalvo->ButtonCauta101);
        const QStringList before = numbers(listed("101", c.kind, c.where));
        testenv::exec(testenv::companyDb(), c.meanwhile);
        const QStringList after = numbers(listed("101", c.kind, c.where));
        // The change made after the search must remove exactly one document from the expected set.
        ASSERT_EQ(after.size(), before.size() - 1);
        report->clearRequests();
        script.clearShown();

        click(c.button);

        EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join('|').toStdString();
        // The fetched numbers match the list as it stands after the change, not as the search
        // showed it.
        EXPECT_EQ(reportedNumbers(), after);
    }
}

}  // namespace
