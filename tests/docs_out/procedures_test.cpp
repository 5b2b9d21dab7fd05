// The procedures module over the test database, a local report service over HTTPS and a local
// mail server: the listing check, the report call, the saved file, the launches, Base64, mail.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "connection/u_dmCon.h"
#include "documents/VyrWebReportService.h"
#include "documents/u_fmxProcedures.h"
#include "platform/db/Locale.h"
#include "tests/docs_out/DocsOutFixture.h"
#include "tests/peers/SmtpPeer.h"
#include "tests/peers/WireTap.h"

// Lets gtest print a QByteArray as quoted text in failure messages, so a mismatch in the file and
// PDF comparisons below shows readable contents.
static void PrintTo(const QByteArray& b, std::ostream* os) { *os << '"' << b.toStdString() << '"'; }

namespace {

// The whole refusal text expected from the listing check; tests compare it exactly, so any change
// to the wording fails them.
const QString kRefused = QStringLiteral("(SQL o_cl_doc_verif_list) nu se poate lista.");

// Reads the stored document date as text through data_doc::text so Qt::ISODate can parse it; cases
// about real documents use it so the date sent with the call matches the row.
QDate docDate(const QString& tip, const QString& nr) {
    return QDate::fromString(
        testenv::scalar(testenv::companyDb(),
                        QStringLiteral("select data_doc::text from doc where tip_doc = $1 and "
                                       "nr_doc = $2"),
                        {tip, nr}),
        Qt::ISODate);
}

// Midnight UTC of the given day; the report call is expected to carry the same day at
// T12:00:00.000Z, so the shift to midday happens inside printDocNume.
QDateTime at(const QDate& d) { return QDateTime(d, QTime(0, 0), Qt::UTC); }

// Fixture for printDocNume and getB64PrintDocNume; the report peer, the shell recorder and home()
// come from DocsOutTest.
class ProceduresTest : public DocsOutTest {
  protected:
    // The error text of a printDocNume call; empty when it returned.
    QString printError(const QDateTime& date, const QString& tip, const QString& nr, bool mark,
                       const QString& fileName, QString* path = nullptr) {
        // Any std::exception becomes its what() text; a VyrWebReportService::Exception is caught
        // here only if it derives from std::exception.
        try {
            const QString p =
                fmxProcedures->printDocNume(date, tip, nr, mark, "rTest", fileName, "open", 0);
            // The path is written only on success, so a caller's variable keeps its old value when
            // the call throws.
            if (path) *path = p;
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    }
};

TEST_F(ProceduresTest, ListingCheckDecidesWhetherTheReportIsAsked) {
    const QDate today = QDate::currentDate();
    // One row per document: tip and nr identify it, mark is the listing flag passed through,
    // refused says whether the listing check must stop the call.
    struct Case {
        QString tip;
        bool mark;
        QString nr;
        QDate date;
        bool refused;
    };
    // The rows show the check is case-sensitive on the kind, applies to Cmd_C only when marked,
    // and refuses a FactCI that has no row.
    const QList<Case> cases{
        {"FactCI", true, "500009", docDate("FactCI", "500009"), false},
        {"FactCI", false, "999999", today, true},                       // null: no such document
        {"FactCI", true, "500024", docDate("FactCI", "500024"), true},  // blocked
        {"AVZ_C", false, "900021", docDate("AVZ_C", "900021"), true},   // blocked
        {"AVZ_C", true, "900003", docDate("AVZ_C", "900003"), false},
        {"AVZ_C", false, "900003", docDate("AVZ_C", "900003"), false},
        {"Cmd_C", true, "799999", today, true},    // checked when it is marked
        {"Cmd_C", false, "799999", today, false},  // not checked
        {"factci", true, "999999", today, false},  // another letter case: not checked
        {"AVZ_c", false, "999999", today, false},
        {"FactCE", true, "999999", today, false},  // another kind
    };
    // Each case writes its own file doc1, doc2 and so on, so a PDF left by one case cannot satisfy
    // the file checks of another.
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE((c.tip + ' ' + c.nr + (c.mark ? " marked" : "")).toStdString());
        // Cleared per case so the request count and reportCalls() describe only this call.
        report->clearRequests();
        const QString name = QStringLiteral("doc%1").arg(++i);
        QString path;
        bool exceptionClass = false;
        QString error;
        // The specific handler must stay ahead of the std::exception one; otherwise exceptionClass
        // would never be set and the refused rows would fail.
        try {
            path = fmxProcedures->printDocNume(at(c.date), c.tip, c.nr, c.mark, "rTest", name,
                                               "open", 0);
        } catch (const VyrWebReportService::Exception& e) {
            exceptionClass = true;
            error = e.message();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        if (c.refused) {
            EXPECT_EQ(error, kRefused);
            EXPECT_TRUE(exceptionClass);
            // No request at all proves the listing check runs before the report service is
            // contacted.
            EXPECT_EQ(report->requests().size(), 0);
            EXPECT_FALSE(QFile::exists(home() + '/' + name + ".pdf"));
        } else {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(path, home() + '/' + name + ".pdf");
            EXPECT_EQ(readFile(path), pdfFor(c.tip, c.nr, c.mark));
            ASSERT_EQ(reportCalls().size(), 1);
            const ReportCall r = reportCalls()[0];
            EXPECT_EQ(r.user, "ion");
            EXPECT_EQ(r.password, "demo123");
            EXPECT_EQ(r.dataBase, testenv::companyDb());
            EXPECT_EQ(r.fileType, "pdf");
            EXPECT_EQ(r.reportName, "rTest");
            // For example a document dated 2024-06-13 is sent as "2024-06-13T12:00:00.000Z",
            // although at() passed midnight.
            EXPECT_EQ(r.dataDoc, c.date.toString(Qt::ISODate) + "T12:00:00.000Z");
            EXPECT_EQ(r.tipDoc, c.tip);
            EXPECT_EQ(r.nrDoc, c.nr);
            // The mark goes to the service as the text "true" or "false".
            EXPECT_EQ(r.marcheazaListare, c.mark ? "true" : "false");
        }
    }
    // The address: the configured scheme and host, the service path with its query.
    ASSERT_FALSE(report->requests().isEmpty());
    // Only the last request is inspected; every allowed case uses the same service address.
    EXPECT_EQ(report->requests().last().target, kServicePath + "?WSDL");
}

TEST_F(ProceduresTest, TheFileIsReplacedWhole) {
    // An older file of 10000 bytes, far longer than the new PDF: if the write did not truncate or
    // replace it, trailing 'x' bytes would remain and the comparison below would fail.
    QFile old(home() + "/same.pdf");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(10000, 'x'));
    old.close();

    QString path;
    // The document kind "X" is not one the listing check covers, so the call goes straight to the
    // report service.
    EXPECT_EQ(printError(at(QDate(2024, 6, 13)), "X", "A1", true, "same", &path), QString());
    EXPECT_EQ(path, home() + "/same.pdf");
    EXPECT_EQ(readFile(path), pdfFor("X", "A1", true));
    // Nothing else is left in the folder (no temporary file).
    EXPECT_EQ(QDir(home()).entryList(QDir::Files), (QStringList{"same.pdf"}));
}

// An empty report is no document: it is refused naming the document, the older PDF of that name
// stays, nothing is opened or printed, and the Base64 form is refused the same way.
TEST_F(ProceduresTest, AnEmptyReportIsRefusedAndKeepsTheOlderFile) {
    // The older PDF that must survive every refused call unchanged.
    const QByteArray older = "%PDF older";
    const QString path = home() + "/same.pdf";
    // The refusal names kind, number and the locale-formatted date of the stored document.
    const QString refused =
        QStringLiteral("Serviciul de rapoarte a intors un document gol pentru FactCI 500009 din %1")
            .arg(db::locale::formatDate(docDate("FactCI", "500009")));
    struct Case {
        const char* name;
        QByteArray answer;
    };
    // Two ways a report can be empty: a result element with no payload, and a Body with no result
    // element at all.
    const QList<Case> cases{
        {"empty result", soapAnswer(QByteArray())},
        {"empty Body",
         "<?xml version=\"1.0\"?><S:Envelope "
         "xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body/></S:Envelope>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewritten for each case so the check that it stays unchanged does not depend on the
        // previous case.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(older);
        f.close();
        // Overrides the fixture's usual answer for the service path with this case's empty reply.
        report->answer(kServicePath, peers::Answer(200, c.answer, "text/xml"));
        shell.calls.clear();
        // Both verbs with a count of 1: even when a launch was requested, nothing reaches the
        // shell recorder.
        for (const QString verb : {"open", "print"}) {
            SCOPED_TRACE(verb.toStdString());
            QString error;
            try {
                fmxProcedures->printDocNume(at(docDate("FactCI", "500009")), "FactCI", "500009",
                                            true, "rTest", "same", verb, 1);
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
            EXPECT_EQ(error, refused);
            EXPECT_EQ(readFile(path), older);
            EXPECT_EQ(QDir(home()).entryList(QDir::Files), (QStringList{"same.pdf"}));
            EXPECT_TRUE(shell.calls.isEmpty());
        }
        // Only VyrWebReportService::Exception is caught, so a refusal of another type escapes and
        // fails the test; ADD_FAILURE is non-fatal and the loop goes on.
        try {
            fmxProcedures->getB64PrintDocNume(at(docDate("FactCI", "500009")), "FactCI", "500009",
                                              true, "rTest");
            ADD_FAILURE() << "no error";
        } catch (const VyrWebReportService::Exception& e) {
            EXPECT_EQ(e.message(), refused);
        }
    }
}

TEST_F(ProceduresTest, PathRules) {
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    struct Case {
        QString fileName;
        QString path;  // empty: refused with the path error
    };
    // Wildcards and an absolute folder are accepted and ".pdf" is appended; <, |, a double quote
    // and a tab are each refused before any file is written.
    const QList<Case> cases{
        {"plain", home() + "/plain.pdf"},
        {"a*b?c", home() + "/a*b?c.pdf"},  // wildcards pass
        {elsewhere.path() + "/rooted", elsewhere.path() + "/rooted.pdf"},
        {"a<b", ""},
        {"a|b", ""},
        {"a\"b", ""},
        {QStringLiteral("a\tb"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName.toStdString());
        QString path;
        // The fixed date and kind "X" avoid the listing check, so only the file name decides the
        // outcome.
        const QString error = printError(at(QDate(2024, 6, 13)), "X", "1", true, c.fileName, &path);
        if (c.path.isEmpty()) {
            EXPECT_EQ(error, "Caractere nepermise in cale.");
        } else {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(path, c.path);
            EXPECT_EQ(readFile(c.path), pdfFor("X", "1", true));
        }
    }
}

TEST_F(ProceduresTest, LaunchesTheVerbTheGivenNumberOfTimes) {
    struct Case {
        QString verb;
        int count;
        QStringList actions;
    };
    // A count of 0 or below launches nothing; each positive step launches once, and "print" is
    // recorded as the shell action "start".
    const QList<Case> cases{
        {"open", 0, {}},
        {"open", -1, {}},
        {"open", 2, {"open", "open"}},
        {"print", 1, {"start"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.verb + ' ' + QString::number(c.count)).toStdString());
        shell.calls.clear();
        // Launches go through the shell recorder, so nothing is actually opened or printed.
        const QString path = fmxProcedures->printDocNume(at(QDate(2024, 6, 13)), "X", "1", true,
                                                         "rTest", "launch", c.verb, c.count);
        QStringList actions;
        for (const auto& call : shell.calls) {
            actions << call.action;
            // An "open" launch runs the file itself as the program; any other action gets the file
            // as its last argument.
            if (call.action == "open") {
                EXPECT_EQ(call.program, path);
            } else {
                // value() gives an empty string for an empty argument list instead of reading out
                // of range, so that case fails the comparison rather than crashing.
                EXPECT_EQ(call.arguments.value(call.arguments.size() - 1), path);
            }
        }
        EXPECT_EQ(actions, c.actions);
    }
}

TEST_F(ProceduresTest, ReportFailuresLeaveTheOlderFileWhole) {
    const QByteArray older = "%PDF older";
    const QString path = home() + "/kept.pdf";
    struct Case {
        const char* name;
        peers::Answer answer;
        int delayMs;
        const char* messagePart;
    };
    // A SOAP fault whose faultstring must appear in the error text.
    const QByteArray fault =
        "<?xml version=\"1.0\"?><S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<S:Body><S:Fault><faultcode>S:Server</faultcode><faultstring>Raport inexistent"
        "</faultstring></S:Fault></S:Body></S:Envelope>";
    // Truncated cuts the envelope at 120 bytes; "@@" puts characters outside Base64 into the
    // payload; the slow case waits 3000 ms against a 1000 ms timeout, and its empty messagePart
    // matches any text, so only a non-empty error is required.
    const QList<Case> cases{
        {"fault", peers::Answer(500, fault, "text/xml"), 0, "Raport inexistent"},
        {"status 500", peers::Answer(500, "oops"), 0, "500"},
        {"truncated", peers::Answer(200, soapAnswer("%PDF whole").left(120), "text/xml"), 0,
         "Serviciul de rapoarte"},
        {"garbage base64",
         peers::Answer(200, soapAnswer("x").replace("<return>", "<return>@@"), "text/xml"), 0,
         "Base64"},
        {"too slow", peers::Answer(200, soapAnswer("%PDF late"), "text/xml"), 3000, ""},
    };
    // Set once before the loop; only the slow case depends on it.
    fmxProcedures->HTTPRIOprintDoc.httpOptions.timeoutMs = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(older);
        f.close();
        // Copied out of the case so the handler lambda captures its own values instead of
        // referring to the loop variable.
        const peers::Answer answer = c.answer;
        const int delay = c.delayMs;
        report->handle(kServicePath, [answer, delay](const peers::RecordedRequest&) {
            if (delay) QThread::msleep(delay);
            return answer;
        });
        const QString error = printError(at(QDate(2024, 6, 13)), "X", "1", true, "kept");
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.messagePart))) << error.toStdString();
        EXPECT_EQ(readFile(path), older);
        // No temporary or partial file may be left next to the kept one after a failed call.
        EXPECT_EQ(QDir(home()).entryList(QDir::Files), (QStringList{"kept.pdf"}));
    }
}

// A certificate that does not prove the report service's name fails the call before anything is
// sent: one nobody trusts, and one from the trusted CA for another host.
TEST_F(ProceduresTest, AnUnverifiedReportCertificateFailsTheCall) {
    struct Case {
        const char* name;
        peers::HttpPeer::Scheme scheme;
        const char* reason;
    };
    const QList<Case> cases{
        {"nobody trusts it", peers::HttpPeer::Scheme::UntrustedHttps, "SSL certificate problem"},
        {"another host's", peers::HttpPeer::Scheme::OtherHostHttps,
         "SSL: no alternative certificate subject name matches target host name '127.0.0.1'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate peer per case, each presenting its own certificate.
        peers::HttpPeer peer(c.scheme);
        peer.answer(kServicePath, peers::Answer(200, soapAnswer("%PDF"), "text/xml"));
        // Points the report service at this peer, so the call below uses its scheme and
        // certificate.
        dmCon->glJasIP = peer.hostAndPort();
        const QString error = printError(at(QDate(2024, 6, 13)), "X", "1", true, "cert");
        EXPECT_TRUE(
            error.startsWith("Serviciul de rapoarte (" + peer.hostAndPort() + "): " + c.reason))
            << error.toStdString();
        // Zero recorded requests show the TLS handshake failed before any HTTP request was sent.
        EXPECT_EQ(peer.requests().size(), 0);
        EXPECT_FALSE(QFile::exists(home() + "/cert.pdf"));
    }
}

TEST_F(ProceduresTest, AFileThatCannotBeWrittenIsAClearError) {
    // A name that is an existing folder.
    ASSERT_TRUE(QDir(home()).mkdir("folder.pdf"));
    QString error = printError(at(QDate(2024, 6, 13)), "X", "1", true, "folder");
    EXPECT_TRUE(error.contains("folder.pdf")) << error.toStdString();
    // The folder is left in place, not removed or replaced by the PDF.
    EXPECT_TRUE(QFileInfo(home() + "/folder.pdf").isDir());

    // A home folder under a regular file.
    QFile plain(home() + "/plain");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The home folder is then placed under the empty file "plain", which cannot hold a folder, so
    // creating the PDF must fail.
    qputenv("HOME", (home() + "/plain/sub").toUtf8());
    error = printError(at(QDate(2024, 6, 13)), "X", "1", true, "x");
    EXPECT_TRUE(error.startsWith("Nu se poate crea fisierul")) << error.toStdString();
    // Only "plain" remains in the fixture folder: no partial PDF was created.
    EXPECT_EQ(QDir(home()).entryList(QDir::Files), (QStringList{"plain"}));
}

// A write that fails part-way (here at the process's file-size limit) leaves the older PDF
// whole, with its permissions, and nothing else beside it; a good write then replaces it.
TEST_F(ProceduresTest, AFailedWriteLeavesTheOlderFileWhole) {
    const QString path = home() + "/half.pdf";
    const QByteArray older = "%PDF older";
    // Permissions that differ from the usual defaults, so it shows whether a replacement keeps
    // them.
    const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(older);
        f.close();
        ASSERT_TRUE(f.setPermissions(permissions));
    }
    // Read back from the file system, since what is stored can differ from what was requested.
    const QFile::Permissions before = QFile::permissions(path);
    const QByteArray pdf = pdfFor("X", "1", true);
    // The new PDF must be longer than the 6-byte limit set below, or the write would not fail.
    ASSERT_GT(pdf.size(), 6);

    // The soft file-size limit drops to 6 bytes; writing past it raises SIGXFSZ, which ends the
    // process by default, so the signal is ignored first and the write fails with EFBIG instead.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 6;
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);  // the write fails instead
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString error = printError(at(QDate(2024, 6, 13)), "X", "1", true, "half");
    // Limit and handler are restored before any check runs, so later writes and other tests are
    // not held to 6 bytes.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);

    // The message quotes the full path and ends with the system text for EFBIG.
    EXPECT_EQ(error, "Nu se poate scrie fisierul \"" + path +
                         "\": " + QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_EQ(readFile(path), older);
    EXPECT_EQ(QDir(home()).entryList(QDir::Files), (QStringList{"half.pdf"}));

    // With the limit restored the same call succeeds, and the replacing file takes over the older
    // file's permissions.
    EXPECT_EQ(printError(at(QDate(2024, 6, 13)), "X", "1", true, "half"), QString());
    EXPECT_EQ(readFile(path), pdf);
    EXPECT_EQ(QFile::permissions(path), before);
    EXPECT_EQ(QDir(home()).entryList(QDir::Files), (QStringList{"half.pdf"}));
}

TEST_F(ProceduresTest, Base64HasALineBreakAfterEvery76Characters) {
    struct Case {
        int bytes;
        int lines;
        bool endsWithBreak;
    };
    // 57 bytes make exactly 76 characters.
    const QList<Case> cases{
        {0, 0, false}, {10, 1, false}, {57, 1, true}, {58, 2, false}, {114, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        QByteArray data;
        // char(i * 37) wraps modulo 256, giving bytes spread over the whole range.
        for (int i = 0; i < c.bytes; ++i) data.append(char(i * 37));
        const QString text = TfmxProcedures::base64Lines(data);
        // Breaks equal the line count when the text ends with one, otherwise one fewer, so 58
        // bytes give 1 and 0 bytes give 0.
        EXPECT_EQ(text.count("\r\n"), c.endsWithBreak ? c.lines : qMax(0, c.lines - 1));
        EXPECT_EQ(text.endsWith("\r\n"), c.endsWithBreak);
        for (const QString& line : text.split("\r\n", Qt::SkipEmptyParts))
            EXPECT_LE(line.size(), 76);
        // fromBase64 in its default mode skips the CRLFs, so the round trip must restore the bytes
        // exactly.
        EXPECT_EQ(QByteArray::fromBase64(text.toLatin1()), data);
    }

    // The Base64 form comes from the same report call, but no file is written and nothing is
    // launched.
    const QString b64 =
        fmxProcedures->getB64PrintDocNume(at(QDate(2024, 6, 13)), "X", "12", true, "rTest");
    EXPECT_EQ(b64, TfmxProcedures::base64Lines(pdfFor("X", "12", true)));
    EXPECT_TRUE(QDir(home()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(shell.calls.isEmpty());

    // The same listing check first.
    try {
        fmxProcedures->getB64PrintDocNume(at(QDate::currentDate()), "FactCI", "999999", true,
                                          "rTest");
        FAIL() << "not refused";
    } catch (const VyrWebReportService::Exception& e) {
        EXPECT_EQ(e.message(), kRefused);
    }
}

// ---- mail ----------------------------------------------------------------------------------

class MailTest : public DocsOutTest {
  protected:
    // Writes the attachment the tests send; the early return skips that when the base fixture has
    // already failed fatally.
    void SetUp() override {
        DocsOutTest::SetUp();
        if (HasFatalFailure()) return;
        attachment = home() + "/BrindalLD_Aviz_2024-06-13_nr_900003.pdf";
        QFile f(attachment);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdfBytes);
    }
    // Removes the account variables so a later test does not inherit this test's server or
    // password.
    void TearDown() override {
        for (const char* key :
             {"WKALVO_MAIL_KALVO_HOST", "WKALVO_MAIL_KALVO_PORT", "WKALVO_MAIL_KALVO_ADDRESS",
              "WKALVO_MAIL_KALVO_PASSWORD", "WKALVO_MAIL_KALVO_CONTACT"})
            qunsetenv(key);
        DocsOutTest::TearDown();
    }
    // The fixed account is read from these environment variables; the port is the local peer's.
    void configureAccount(int port) {
        qputenv("WKALVO_MAIL_KALVO_HOST", "127.0.0.1");
        qputenv("WKALVO_MAIL_KALVO_PORT", QByteArray::number(port));
        qputenv("WKALVO_MAIL_KALVO_ADDRESS", "kmtr@mail.test");
        qputenv("WKALVO_MAIL_KALVO_PASSWORD", "nine-char");
        qputenv("WKALVO_MAIL_KALVO_CONTACT", "Ana");
    }
    // Looks only at header lines before the first blank line; trimmed() removes the '\r' left by
    // splitting on '\n'. An absent header gives an empty array.
    static QByteArray header(const QByteArray& message, const QByteArray& name) {
        for (const QByteArray& line : message.left(message.indexOf("\r\n\r\n")).split('\n'))
            if (line.startsWith(name + ": ")) return line.mid(name.size() + 2).trimmed();
        return {};
    }

    QString attachment;
    // The explicit length 16 keeps the NUL byte; repeated 300 times it makes 4800 bytes, which
    // spans many Base64 lines.
    const QByteArray pdfBytes = QByteArray("%PDF-1.7\r\n.\r\n\x00\x01", 16).repeated(300);
};

TEST_F(MailTest, TheFixedAccountMailsTheFileToItself) {
    // A peer that offers STARTTLS and both LOGIN and PLAIN and accepts this account.
    peers::SmtpPeer peer({true, "LOGIN,PLAIN", "kmtr@mail.test", "nine-char"});
    configureAccount(peer.port());

    fmxProcedures->sendMailVYR_Kalvo(attachment);

    // EHLO is sent again after STARTTLS, and AUTH comes only after it.
    EXPECT_EQ(peer.commands(),
              (QStringList{"EHLO", "STARTTLS", "EHLO", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"}));
    ASSERT_EQ(peer.signIns().size(), 1);
    // Offered LOGIN and PLAIN, the procedure picks LOGIN.
    EXPECT_EQ(peer.signIns()[0].mechanism, "LOGIN");
    EXPECT_EQ(peer.signIns()[0].user, "kmtr@mail.test");
    EXPECT_EQ(peer.signIns()[0].password, "nine-char");
    ASSERT_EQ(peer.messages().size(), 1);
    const peers::SmtpPeer::Message m = peer.messages()[0];
    EXPECT_EQ(m.mailFrom, "kmtr@mail.test");
    EXPECT_EQ(m.rcptTos, QStringList{"kmtr@mail.test"});
    EXPECT_EQ(header(m.data, "From"), "KMTR <kmtr@mail.test>");
    EXPECT_EQ(header(m.data, "To"), "KMTR Ana <kmtr@mail.test>");
    EXPECT_EQ(header(m.data, "Subject"), "AICI ESTE SUBIECT");
    EXPECT_TRUE(m.data.contains("\r\n\r\nAICI ESTE BODY\r\n"));
    // The attachment starts right after its part headers, with a first line of exactly 76
    // characters.
    EXPECT_TRUE(m.data.contains(
        "filename=\"BrindalLD_Aviz_2024-06-13_nr_900003.pdf\"\r\nContent-Transfer-Encoding: "
        "base64\r\n\r\n" +
        pdfBytes.toBase64().left(76) + "\r\n"));
    // The attachment byte for byte.
    const qsizetype start = m.data.indexOf("base64\r\n\r\n", m.data.indexOf("filename=")) + 10;
    // Base64 has no '-', so the first "--" after start begins the closing boundary.
    const qsizetype end = m.data.indexOf("--", start);
    EXPECT_EQ(QByteArray::fromBase64(m.data.mid(start, end - start)), pdfBytes);
}

TEST_F(MailTest, AServerWithoutStartTlsGetsNeitherSignInNorMessage) {
    // The first flag turns STARTTLS off; the account and password are otherwise valid.
    peers::SmtpPeer peer({false, "LOGIN", "kmtr@mail.test", "nine-char"});
    configureAccount(peer.port());
    try {
        fmxProcedures->sendMailVYR_Kalvo(attachment);
        FAIL() << "sent";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("STARTTLS"), std::string::npos) << e.what();
        // The error must not repeat the configured password.
        EXPECT_EQ(std::string(e.what()).find("nine-char"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(peer.commands().contains("AUTH"));
    EXPECT_TRUE(peer.messages().isEmpty());
}

TEST_F(MailTest, TheOperatorsSettingsAreCheckedInOrder) {
    struct Case {
        const char* update;
        QString message;
    };
    // Settings are checked in the order server, port, user, so two missing ones report the server;
    // an empty server gives a different message.
    const QList<Case> cases{
        {"em_outgoing_email_server = null", "Email_server - neconfigurat"},
        {"em_outgoing_email_port = null", "Email_port - neconfigurat"},
        {"em_outgoing_email_user = null", "Email_user - neconfigurat"},
        {"em_outgoing_email_server = null, em_outgoing_email_port = null",
         "Email_server - neconfigurat"},
        {"em_outgoing_email_server = ''", "Serverul de e-mail nu este configurat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.update);
        // The sample data is reset per case so only this row's update is in effect.
        testenv::resetSample();
        testenv::exec(testenv::companyDb(),
                      QStringLiteral("update emitent set %1 where emitent = 'ion'")
                          .arg(QLatin1String(c.update)));
        QString error;
        bool exceptionClass = false;
        try {
            fmxProcedures->sendMailVYR("S", "B", "to@demo.test", {});
        } catch (const VyrWebReportService::Exception& e) {
            exceptionClass = true;
            error = e.message();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(error, c.message);
        // Only the "Email_" messages come as VyrWebReportService::Exception; the empty-server
        // message is some other exception type.
        EXPECT_EQ(exceptionClass, c.message.startsWith("Email_"));
    }
}

TEST_F(MailTest, TheOperatorsSettingsSendFromItsMailUser) {
    peers::SmtpPeer peer({true, "LOGIN", "ion@demo.test", "mail-ion"});
    // The operator row keeps its sample server and user; only the port is moved to the peer.
    testenv::exec(testenv::companyDb(),
                  QStringLiteral("update emitent set em_outgoing_email_port = %1 where emitent "
                                 "= 'ion'")
                      .arg(peer.port()));
    const QString second = home() + "/lista.csv";
    QFile f(second);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a,b\r\n");
    f.close();

    // Two attachments in list order, the second a CSV.
    fmxProcedures->sendMailVYR("Subiect", "Corp", "client@demo.test", {attachment, second});

    ASSERT_EQ(peer.signIns().size(), 1);
    EXPECT_EQ(peer.signIns()[0].user, "ion@demo.test");
    ASSERT_EQ(peer.messages().size(), 1);
    const peers::SmtpPeer::Message m = peer.messages()[0];
    EXPECT_EQ(m.mailFrom, "ion@demo.test");
    EXPECT_EQ(m.rcptTos, QStringList{"client@demo.test"});
    EXPECT_EQ(header(m.data, "To"), "client@demo.test");
    EXPECT_EQ(header(m.data, "Subject"), "Subiect");
    // The parts keep the order of the list: the PDF part comes before the CSV part.
    const qsizetype first = m.data.indexOf("name=\"BrindalLD_Aviz_2024-06-13_nr_900003.pdf\"");
    const qsizetype csv = m.data.indexOf("Content-Type: text/csv; name=\"lista.csv\"");
    EXPECT_GE(first, 0);
    EXPECT_GT(csv, first);
    // The operator settings dataset is closed again once the mail has been sent.
    EXPECT_FALSE(dmCon->dsEmitent.isOpen());
}

// The operator's secure flag says whether TLS is required; STARTTLS is used whenever the server
// offers it, and the password never crosses a plain connection: without TLS the message goes
// without a sign-in, and a server that wants one refuses it in its own words.
TEST_F(MailTest, TheOperatorsPasswordGoesOnlyOverTls) {
    // The commands expected over the encrypted link once STARTTLS has succeeded.
    const QStringList overTls{"EHLO", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"};
    struct Case {
        const char* name;
        bool secure;
        bool startTls;
        bool authRequired;
        QStringList commandsOverTls;
        QString error;  // empty: sent; else part of the error
    };
    const QList<Case> cases{
        {"secure, STARTTLS offered", true, true, false, overTls, ""},
        {"not secure, STARTTLS offered", false, true, false, overTls, ""},
        {"not secure, no STARTTLS", false, false, false, {}, ""},
        {"not secure, no STARTTLS, a sign-in required",
         false,
         false,
         true,
         {},
         "(530 5.7.0 Authentication required)"},
        {"secure, no STARTTLS", true, false, false, {}, "STARTTLS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The peer config also sets STARTTLS and whether a sign-in is required; the account is the
        // operator's mail user.
        peers::SmtpPeer peer(
            {c.startTls, "LOGIN", "ion@demo.test", "mail-ion", false, false, c.authRequired});
        // The procedure is sent to the tap's port, so every byte it sends passes through the tap
        // on its way to the peer.
        peers::WireTap tap(peer.port());
        testenv::exec(testenv::companyDb(),
                      QStringLiteral("update emitent set em_outgoing_email_port = %1, "
                                     "em_outgoing_email_secure = %2 where emitent = 'ion'")
                          .arg(tap.port())
                          .arg(c.secure ? "true" : "false"));
        QString error;
        try {
            fmxProcedures->sendMailVYR("Subiect", "Corp", "client@demo.test", {attachment});
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        if (c.error.isEmpty()) {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(peer.messages().size(), 1);
        } else {
            EXPECT_TRUE(error.startsWith(
                QStringLiteral("Serverul de e-mail (127.0.0.1:%1): ").arg(tap.port())))
                << error.toStdString();
            EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
            EXPECT_TRUE(peer.messages().isEmpty());
        }
        // With no STARTTLS nothing is sent over TLS, so the expected list is empty.
        EXPECT_EQ(peer.commandsOverTls(), c.commandsOverTls);
        // AUTH appears only when TLS was used, so the plain-connection cases never sign in.
        EXPECT_EQ(peer.commands().count("AUTH"), c.commandsOverTls.count("AUTH"));
        EXPECT_FALSE(tap.sent().contains("mail-ion"));
        // The password is checked in both raw and Base64 form, since a LOGIN sign-in sends it
        // Base64-encoded.
        EXPECT_FALSE(tap.sent().contains(QByteArray("mail-ion").toBase64()));
    }
}

}  // namespace

namespace {

TEST_F(ProceduresTest, ADatabaseThatIsGoneStopsBeforeTheReport) {
    // Only the database port changes, so the listing check cannot query the database.
    dmCon->conVyr.port = 1;  // nothing listens there
    const QString error = printError(at(QDate::currentDate()), "FactCI", "500009", true, "gone");
    EXPECT_FALSE(error.isEmpty());
    // A dead database must not be reported as a listing refusal.
    EXPECT_NE(error, kRefused);
    // No request was made: the failed check stops the call before the report service.
    EXPECT_EQ(report->requests().size(), 0);
    EXPECT_FALSE(QFile::exists(home() + "/gone.pdf"));
}

}  // namespace
