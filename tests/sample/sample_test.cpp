// The run command's sample set-up: the stand-ins for the report service, the EDI provider and
// the mail server started by tools/standins.sh as the run command starts them, the program
// signed in on the sample company with the settings the script writes, and an invoice uploaded,
// printed and delivery notes mailed through them by the order window's commands.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <memory>

#include "app/ModuleRegistry.h"
#include "app/ProgramBlock.h"
#include "app/u_mLogin.h"
#include "app/u_wMenuKalvo.h"
#include "connection/u_dmCon.h"
#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "platform/net/Http.h"
#include "platform/net/Md5.h"
#include "tests/support/ModalScript.h"
#include "tests/support/SysFakes.h"
#include "tests/support/TestEnv.h"

namespace {

const QString kScript = QStringLiteral(WKALVO_SOURCE_DIR "/tools/standins.sh");

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs tools/standins.sh (through `shell`, a bash command line that gets the script as $0);
// its output when it fails.
QString runScript(const QString& shell, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WKALVO_STANDINS_BIN"), QStringLiteral(WKALVO_STANDINS_BIN));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), QStringList{QStringLiteral("-c"), shell, kScript} + args);
    if (!p.waitForFinished(180000)) return QStringLiteral("did not end: ") + p.readAll();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("failed (%1): %2")
            .arg(p.exitCode())
            .arg(QString::fromUtf8(p.readAll()));
    return QString();
}

// The script run as a child of the test program, as the run command runs it: the stand-ins
// it starts live until "stop" or until the test program ends.
const QString kDirect = QStringLiteral("exec bash \"$0\" \"$@\"");

// "export NAME='value'" lines of an env file.
QMap<QByteArray, QString> readEnvFile(const QString& path) {
    QMap<QByteArray, QString> out;
    static const QRegularExpression line(QStringLiteral("^export ([A-Z0-9_]+)=(.*)$"));
    for (const QString& l : QString::fromUtf8(readAll(path)).split('\n')) {
        const QRegularExpressionMatch m = line.match(l);
        if (!m.hasMatch()) continue;
        QString v = m.captured(2);
        if (v.size() >= 2 && v.startsWith('\'') && v.endsWith('\'')) v = v.mid(1, v.size() - 2);
        out.insert(m.captured(1).toLatin1(), v);
    }
    return out;
}

// "name=value" lines of the stand-ins' ready file.
QString readyValue(const QString& dir, const QString& name) {
    for (const QString& l : QString::fromUtf8(readAll(dir + "/ready")).split('\n'))
        if (l.startsWith(name + '=')) return l.mid(name.size() + 1);
    return QString();
}

// Whether the process of a pid file still runs (an ended one nobody has reaped yet does not).
bool processRuns(const QString& pidFile) {
    const int pid = QString::fromLatin1(readAll(pidFile)).trimmed().toInt();
    if (pid <= 0 || kill(pid, 0) != 0) return false;
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 || stat.mid(close + 2, 1) != "Z";
}

bool listens(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// The document title a PDF viewer shows: the /Title text of the document information, which
// the writer stores as UTF-16 with a byte-order mark, escaping "(", ")" and "\".
QString pdfTitle(const QByteArray& pdf) {
    const qsizetype start = pdf.indexOf("/Title (");
    if (start < 0) return QStringLiteral("<no title>");
    QByteArray raw;
    for (qsizetype i = start + 8; i < pdf.size() && pdf[i] != ')'; ++i) {
        if (pdf[i] == '\\' && i + 1 < pdf.size()) ++i;
        raw += pdf[i];
    }
    if (!raw.startsWith("\xFE\xFF")) return QString::fromLatin1(raw);
    QString out;
    for (qsizetype i = 2; i + 1 < raw.size(); i += 2)
        out += QChar(ushort((uchar(raw[i]) << 8) | uchar(raw[i + 1])));
    return out;
}

// A kept mail: its header block and its attachments (file name -> bytes).
struct Mail {
    QByteArray headers;
    QMap<QString, QByteArray> attachments;
};

Mail readMail(const QByteArray& eml) {
    Mail m;
    m.headers = eml.left(eml.indexOf("\r\n\r\n"));
    const QRegularExpressionMatch b = QRegularExpression(QStringLiteral("boundary=\"([^\"]+)\""))
                                          .match(QString::fromLatin1(m.headers));
    if (!b.hasMatch()) return m;
    const QByteArray delimiter = "--" + b.captured(1).toLatin1();
    qsizetype pos = eml.indexOf(delimiter);
    while (pos >= 0) {
        const qsizetype next = eml.indexOf(delimiter, pos + delimiter.size());
        if (next < 0) break;
        const QByteArray part = eml.mid(pos + delimiter.size(), next - pos - delimiter.size());
        const qsizetype bodyAt = part.indexOf("\r\n\r\n");
        const QRegularExpressionMatch f =
            QRegularExpression(
                QStringLiteral("Content-Disposition: attachment; filename=\"([^\"]+)\""))
                .match(QString::fromUtf8(part.left(bodyAt)));
        if (f.hasMatch() && bodyAt >= 0)
            m.attachments.insert(f.captured(1), QByteArray::fromBase64(part.mid(bodyAt + 4)));
        pos = next;
    }
    return m;
}

class SampleStandIns : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(dir_.isValid() && home_.isValid());
        standins_ = dir_.filePath(QStringLiteral("standins"));
        files_ = dir_.filePath(QStringLiteral("sample"));
        // As the run command: the stand-ins, then the settings they say, over the sample's own.
        const QString failed = runScript(kDirect, {QStringLiteral("start"), standins_, files_});
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
        started_ = true;
        const QMap<QByteArray, QString> env = readEnvFile(standins_ + "/env");
        ASSERT_TRUE(env.contains("WKALVO_TLS_CA_FILE"))
            << readAll(standins_ + "/env").toStdString();
        for (auto it = env.begin(); it != env.end(); ++it) setEnv(it.key(), it.value());
        setEnv("HOME", home_.path());
        setEnv("WKALVO_DB_VYR_PASSWORD", testenv::password());
        setEnv("WKALVO_DB_DIRECTORY_HOST", testenv::host());
        setEnv("WKALVO_DB_DIRECTORY_PORT", QString::number(testenv::port()));
        // The run command's start-up copy puts these there; nothing plays them.
        for (const QString& name : TmLogin::soundFiles()) {
            QFile f(home_.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        modules_ = std::make_unique<app::ModuleRegistry>();
        app::registerModules(*modules_);
        modules_->createAll();
        mLogin->setApplicationKey(QStringLiteral("wkalvo"));  // the run command's executable
        modules_->mainWindow()->show();
    }

    void TearDown() override {
        modules_.reset();
        if (started_) {
            const QString failed = runScript(kDirect, {QStringLiteral("stop"), standins_});
            EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
        }
        for (auto it = savedEnv_.rbegin(); it != savedEnv_.rend(); ++it) {
            if (it->second.isNull())
                qunsetenv(it->first.constData());
            else
                qputenv(it->first.constData(), it->second);
        }
    }

    void setEnv(const QByteArray& name, const QString& value) {
        savedEnv_.append({name, qEnvironmentVariableIsSet(name.constData())
                                    ? qgetenv(name.constData())
                                    : QByteArray()});
        qputenv(name.constData(), value.toUtf8());
    }

    // The sample sign-in, typed into the real dialog.
    void signIn() {
        script.onModal(QStringLiteral("mLogin"), [](QWidget*) {
            QTest::keyClicks(mLogin->Edit1, QStringLiteral("DEMO DISTRIBUTIE SRL"));
            QTest::keyClicks(mLogin->Edit2, QStringLiteral("ion"));
            QTest::keyClicks(mLogin->Edit3, QStringLiteral("demo123"));
            QTest::mouseClick(mLogin->Button1, Qt::LeftButton);
            return ui::ModalResult::None;
        });
        QTest::mouseClick(wMenuKalvo->Button1, Qt::LeftButton);
    }

    // Department 102's orders on the order window, its command strip shown.
    void openOrders102() {
        QTest::mouseClick(wMenuKalvo->Button2, Qt::LeftButton);
        QTest::mouseClick(wCmdCKalvo->ButtonMenu, Qt::LeftButton);
        QTest::mouseClick(wCmdCKalvo->ButtonCauta102, Qt::LeftButton);
    }

    static bool selectOrder(const QString& nrDoc) {
        QTableView* grid = wCmdCKalvo->StringGrid1;
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            if (grid->model()->index(r, 3).data().toString() == nrDoc) {
                grid->setCurrentIndex(grid->model()->index(r, 0));
                return true;
            }
        }
        return false;
    }

    QString uploadsLog() const { return QString::fromUtf8(readAll(files_ + "/edi/uploads.log")); }

    QTemporaryDir dir_;
    QTemporaryDir home_;
    QString standins_;
    QString files_;
    bool started_ = false;
    QList<QPair<QByteArray, QByteArray>> savedEnv_;
    std::unique_ptr<app::ModuleRegistry> modules_;
    testsupport::ModalScript script;
    testsupport::RecordingShell shell;
};

TEST_F(SampleStandIns, InvoiceUploadedPrintedAndDeliveryNotesMailed) {
    signIn();
    ASSERT_TRUE(script.errors().isEmpty()) << script.errors().join('\n').toStdString();
    // The sample company's report address now names the stand-in, over https.
    EXPECT_EQ(dmCon->glJasIP, readyValue(standins_, "report"));
    EXPECT_EQ(dmCon->glJasProtocol, "https");

    openOrders102();
    ASSERT_TRUE(selectOrder("700006"));  // its delivery note 900006 has no invoice yet
    QTest::mouseClick(wCmdCKalvo->ButtonGenereazaFactura, Qt::LeftButton);
    ASSERT_TRUE(script.errors().isEmpty()) << script.errors().join('\n').toStdString();
    EXPECT_EQ(wCmdCKalvo->LabelStatusBar->text(), "Factura Generata si trimisa prin EDI");
    const QDate today = QDate::currentDate();
    const QString number = testenv::scalar(
        testenv::companyDb(),
        "select nr_doc from doc where tip_doc = 'FactCI' and nr_doc_baza = '900006'");
    ASSERT_FALSE(number.isEmpty());

    // The provider took it and kept exactly the XML the database made.
    const QStringList logLines = uploadsLog().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(logLines.size(), 1) << uploadsLog().toStdString();
    EXPECT_TRUE(logLines[0].contains("accepted INVOIC")) << logLines[0].toStdString();
    const QStringList kept =
        QDir(files_ + "/edi").entryList({QStringLiteral("*.xml")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    const QByteArray xml = readAll(files_ + "/edi/" + kept[0]);
    EXPECT_TRUE(xml.contains("<Invoice")) << xml.left(200).toStdString();
    EXPECT_TRUE(xml.contains(number.toUtf8()));
    EXPECT_TRUE(logLines[0].contains(net::md5Hex(xml)));

    // "Print Factura": the invoice's PDF, rendered by the report stand-in, in the home folder.
    ASSERT_TRUE(selectOrder("700006"));
    QTest::mouseClick(wCmdCKalvo->ButtonPrintFactura, Qt::LeftButton);
    ASSERT_TRUE(script.errors().isEmpty()) << script.errors().join('\n').toStdString();
    const QString pdfPath =
        home_.filePath("BrindalLD_Fact_" + today.toString("yyyy-MM-dd") + "_nr_" + number + ".pdf");
    const QByteArray pdf = readAll(pdfPath);
    EXPECT_TRUE(pdf.startsWith("%PDF-1.")) << pdf.left(40).toStdString();
    EXPECT_EQ(pdfTitle(pdf),
              "rFactCI_Brindal_LD_Kalvo FactCI " + number + " " + today.toString("dd.MM.yyyy"));
    ASSERT_EQ(shell.calls.size(), 1);
    EXPECT_EQ(shell.calls[0].program, pdfPath);

    // "Email Avize": one mail per delivery note still without an invoice, each with its PDF.
    const testenv::Rows notes = testenv::query(
        testenv::companyDb(),
        "select nr_doc_avzc, data_doc_avzc::text from view_caf_kalvo where partener = 'KALVO "
        "MARKET SRL' and cod_partener_departament = '102' and data_doc between current_date - 5 "
        "and current_date and data_doc_avzc is not null and data_doc_factc is null");
    ASSERT_FALSE(notes.isEmpty());
    QTest::mouseClick(wCmdCKalvo->ButtonEmailAvize, Qt::LeftButton);
    ASSERT_TRUE(script.errors().isEmpty()) << script.errors().join('\n').toStdString();
    EXPECT_EQ(script.messages(), QStringList{"Terminat trimitere mail"});
    const QStringList emls =
        QDir(files_ + "/mail").entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
    ASSERT_EQ(emls.size(), notes.size());
    QMap<QString, QString> titles;  // attachment -> its PDF's title
    for (const QString& name : emls) {
        const Mail mail = readMail(readAll(files_ + "/mail/" + name));
        EXPECT_TRUE(mail.headers.contains("Subject: AICI ESTE SUBIECT")) << name.toStdString();
        EXPECT_TRUE(mail.headers.contains("<kmtr@demo.test>")) << mail.headers.toStdString();
        ASSERT_EQ(mail.attachments.size(), 1) << name.toStdString();
        titles.insert(mail.attachments.firstKey(), pdfTitle(mail.attachments.first()));
    }
    QMap<QString, QString> expected;
    for (const QStringList& n : notes) {
        const QDate date = QDate::fromString(n[1], Qt::ISODate);
        expected.insert("BrindalLD_Aviz_" + date.toString("yyyy-MM-dd") + "_nr_" + n[0] + ".pdf",
                        "rAvzC_KMTR_DConf AVZ_C " + n[0] + " " + date.toString("dd.MM.yyyy"));
    }
    EXPECT_EQ(titles, expected);
}

TEST_F(SampleStandIns, ProviderRefusesAKeyItDidNotIssue) {
    testenv::exec(testenv::companyDb(),
                  "update firma_servicii_web set user_pass = 'alta-cheie' where firma = "
                  "'ExpertSupp_standard'");
    signIn();
    openOrders102();
    ASSERT_TRUE(selectOrder("700030"));
    QTest::mouseClick(wCmdCKalvo->ButtonGenereazaFactura, Qt::LeftButton);
    // The provider's answer, as the error box shows it with its full stop.
    ASSERT_EQ(script.errors().size(), 1);
    EXPECT_TRUE(script.errors()[0].endsWith(
        "eroare la transmitere prin edi={\"error\":true,\"message\":\"invalid key\"}."))
        << script.errors()[0].toStdString();
    EXPECT_TRUE(uploadsLog().contains("refused: invalid key")) << uploadsLog().toStdString();
    EXPECT_TRUE(QDir(files_ + "/edi").entryList({QStringLiteral("*.xml")}, QDir::Files).isEmpty());
}

// The provider's checks, as forms posted straight to it.
struct UploadCase {
    const char* name;
    QList<net::FormPart> parts;
    QByteArray answer;
    const char* logged;
};

void PrintTo(const UploadCase& c, std::ostream* os) { *os << c.name; }

class ProviderChecks : public SampleStandIns, public testing::WithParamInterface<UploadCase> {};

TEST_P(ProviderChecks, AnswerAsAProviderDoes) {
    const UploadCase c = GetParam();
    net::HttpOptions o;
    o.timeoutMs = 60000;
    const net::HttpResponse r = net::HttpClient(o).postMultipart(
        "https://" + readyValue(standins_, "edi") + "/UploadDocument", c.parts);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, c.answer);
    EXPECT_TRUE(uploadsLog().contains(QLatin1String(c.logged))) << uploadsLog().toStdString();
}

const QByteArray kXml = "<?xml version=\"1.0\"?><Invoice>Ș</Invoice>";
const QByteArray kMd5 = net::md5Hex(kXml).toLatin1();

INSTANTIATE_TEST_SUITE_P(
    Forms, ProviderChecks,
    testing::Values(
        UploadCase{"Accepted",
                   {{"key", "cheie-demo", {}},
                    {"type", "INVOIC", {}},
                    {"md5", kMd5, {}},
                    {"file", kXml, {}}},
                   "{\"error\":false}",
                   "accepted INVOIC"},
        UploadCase{
            "WrongKey",
            {{"key", "cheie", {}}, {"type", "INVOIC", {}}, {"md5", kMd5, {}}, {"file", kXml, {}}},
            "{\"error\":true,\"message\":\"invalid key\"}",
            "refused: invalid key"},
        UploadCase{"Md5OfOtherBytes",
                   {{"key", "cheie-demo", {}},
                    {"type", "INVOIC", {}},
                    {"md5", net::md5Hex("x").toLatin1(), {}},
                    {"file", kXml, {}}},
                   "{\"error\":true,\"message\":\"md5 mismatch\"}",
                   "refused: md5 mismatch"},
        UploadCase{"UnknownType",
                   {{"key", "cheie-demo", {}},
                    {"type", "FACTURA", {}},
                    {"md5", kMd5, {}},
                    {"file", kXml, {}}},
                   "{\"error\":true,\"message\":\"unknown document type FACTURA\"}",
                   "refused: unknown document type FACTURA"},
        UploadCase{"NoFile",
                   {{"key", "cheie-demo", {}}, {"type", "INVOIC", {}}, {"md5", kMd5, {}}},
                   "{\"error\":true,\"message\":\"missing field file\"}",
                   "refused: missing field file"}),
    [](const testing::TestParamInfo<UploadCase>& info) { return std::string(info.param.name); });

// Started by a process that then ends (a run command killed at once), the stand-ins end too.
class SampleStandInsAlone : public DbTest {};

TEST_F(SampleStandInsAlone, EndWhenTheirStarterHasEnded) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // bash -c starts the script as a child and ends when it has.
    const QString failed = runScript(QStringLiteral("bash \"$0\" \"$@\"; exit $?"),
                                     {QStringLiteral("start"), dir.path()});
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    const int port = readyValue(dir.path(), "edi").section(':', 1).toInt();
    ASSERT_GT(port, 0);
    for (int i = 0; i < 600 && processRuns(dir.path() + "/pid"); ++i) QThread::msleep(100);
    EXPECT_FALSE(processRuns(dir.path() + "/pid"));
    EXPECT_FALSE(listens(port));
    runScript(kDirect, {QStringLiteral("stop"), dir.path()});  // when they did not end
}

}  // namespace
