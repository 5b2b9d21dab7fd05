// "Export comenzi": the save dialog it asks for, the file's bytes, what the operator sees after.
// Dates in the fixed formats dd.MM.yyyy and HH:mm:ss (set by the fixture).

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>

#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "platform/db/Locale.h"
#include "tests/docs_out/DocsOutFixture.h"

// Lets a failed comparison of file bytes print them as quoted text.
static void PrintTo(const QByteArray& b, std::ostream* os) { *os << '"' << b.toStdString() << '"'; }

namespace {

// The UTF-8 byte-order mark, then the 23 column names, each quoted and separated by commas, ending
// in CR LF.
const QByteArray kHeader =
    "\xEF\xBB\xBF\"data_doc\",\"tip_doc\",\"nr_doc\",\"partener\",\"partener_punct_lucru\","
    "\"cod_partener_departament\",\"data_inchidere\",\"data_livrare\",\"data_doc_avzc\","
    "\"tip_doc_avzc\",\"nr_doc_avzc\",\"data_stoc\",\"data_listare_avzc\",\"data_nir_client\","
    "\"data_doc_factc\",\"tip_doc_factc\",\"nr_doc_factc\",\"data_edi_cmdc\","
    "\"data_listare_factc\",\"data_edi_factc\",\"ruta\",\"obs_cmd\",\"obs_avz\"\r\n";

class ExportTest : public DocsOutTest {
  protected:
    void SetUp() override {
        DocsOutTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(out.isValid());
        // Order 700003 with every kind of value: text with quotes and a comma, null text, dates,
        // date-times at midnight and not, null dates.
        testenv::exec(
            testenv::companyDb(),
            QStringLiteral("update doc set obs = 'Spune \"da\", nu', data_inchidere = null, "
                           "data_livrare = data_doc + 1, data_edi = data_doc + time '07:08:09' "
                           "where tip_doc = 'Cmd_C' and nr_doc = '700003';"
                           "update doc set data_stoc = data_doc + time '10:20:30', "
                           "data_listare = data_doc::timestamp, obs = null, data_nir_client = null "
                           "where tip_doc = 'AVZ_C' and nr_doc = '900003';"));
        // The day is read back from the database so the expected row uses the same date the export
        // will write.
        day = QDate::fromString(
            testenv::scalar(testenv::companyDb(),
                            "select data_doc::text from doc where nr_doc = '700003'"),
            Qt::ISODate);
        click(wCmdCKalvo->ButtonMenu);
        click(wCmdCKalvo->ButtonCauta101);
    }

    // Text columns are always quoted, with inner quotes doubled; null text becomes "" and a null
    // date becomes nothing between two commas. Dates and date-times are unquoted unless the format
    // contains a comma, and the midnight data_listare shows the date alone. Example: day
    // 2024-06-03 with "dd.MM.yyyy" starts 03.06.2024,"Cmd_C","700003".
    QByteArray row700003(const QString& dateFormat) const {
        const QByteArray d = day.toString(dateFormat).toUtf8();
        const QByteArray next = day.addDays(1).toString(dateFormat).toUtf8();
        // Quotes a date only when it contains a comma, as the "dd,MM,yyyy" format produces.
        auto plain = [](const QByteArray& v) { return v.contains(',') ? '"' + v + '"' : v; };
        return plain(d) + ",\"Cmd_C\",\"700003\",\"KALVO MARKET SRL\",\"KALVO Sibiu\",\"101\",," +
               plain(next) + ',' + plain(d) + ",\"AVZ_C\",\"900003\"," + plain(d + " 10:20:30") +
               ',' + plain(d) + ",,,\"\",\"\"," + plain(d + " 07:08:09") +
               ",,,\"Nord\",\"Spune \"\"da\"\", nu\",\"\"\r\n";
    }

    // The dialog's answer is queued before the click; the result is the file's bytes, or
    // "<missing>" when it cannot be read.
    QByteArray exportTo(const QString& path) {
        script.answerSave(path);
        click(wCmdCKalvo->ButtonExportComenzi);
        return readFile(path);
    }

    QTemporaryDir out;
    QDate day;
};

// Clicks "Export comenzi" for path with the process's file-size limit at `bytes`, SIGXFSZ
// ignored so that the write fails instead of ending the process.
void exportUnderLimit(testsupport::ModalScript& script, const QString& path, rlim_t bytes) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard limit stays, so the saved limit can be set back
    // afterwards.
    small.rlim_cur = bytes;
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the test
    // process.
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    script.answerSave(path);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    OrdersTest::click(wCmdCKalvo->ButtonExportComenzi);
    // The limit holds only for the click; the limit and then the previous handler are restored
    // right after it.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);
}

TEST_F(ExportTest, WritesTheListAsTheFileDescribes) {
    type(wCmdCKalvo->EditFiltruCmd, "700003");
    const QString path = out.filePath("comenzi.csv");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The export must equal the header and row exactly, so no tail of the 100000 old bytes may
    // remain.
    old.write(QByteArray(100000, 'x'));  // longer than the export: replaced whole
    old.close();

    // The filter "700003" leaves a single row.
    EXPECT_EQ(exportTo(path), kHeader + row700003("dd.MM.yyyy"));

    ASSERT_EQ(script.saveRequests().size(), 1);
    const ui::SaveDialogRequest r = script.saveRequests()[0];
    EXPECT_EQ(r.filter, "*.csv");
    EXPECT_EQ(r.fileName, "exportComenziKALVO.csv");
    EXPECT_EQ(r.initialDir, QDir::tempPath());
    EXPECT_EQ(wCmdCKalvo->LabelStatusBar->text(), "s-au exportat comenzile in fisierul " + path);
    EXPECT_TRUE(script.errors().isEmpty());

    // A short date format with a comma: dates are quoted then.
    db::locale::setShortDateFormat("dd,MM,yyyy");
    EXPECT_EQ(exportTo(path), kHeader + row700003("dd,MM,yyyy"));
}

TEST_F(ExportTest, EveryRowThatPassesTheFilterAndTheCursorEndsOnTheLast) {
    type(wCmdCKalvo->EditFiltruCmd, "70000");
    const QStringList shown = gridOrderNumbers();
    ASSERT_GE(shown.size(), 3);
    // The cursor starts on the second row, yet the export walks all shown rows and leaves it on
    // the last.
    ASSERT_TRUE(selectOrder(shown[1]));

    const QByteArray bytes = exportTo(out.filePath("filtrate.csv"));

    QList<QByteArray> lines = bytes.split('\n');
    // Splitting on '\n' leaves an empty last piece only because the file ends in a line break.
    ASSERT_EQ(lines.takeLast(), QByteArray());  // the last line ends with CR LF too
    // One header line plus one line per shown row, in grid order.
    ASSERT_EQ(lines.size(), shown.size() + 1);
    for (int i = 0; i < shown.size(); ++i) {
        EXPECT_TRUE(lines[i + 1].endsWith('\r'));
        EXPECT_TRUE(lines[i + 1].contains(",\"Cmd_C\",\"" + shown[i].toUtf8() + "\","))
            << lines[i + 1].toStdString();
    }
    EXPECT_EQ(dmKalvo->dsDocKalvo.currentRow(), shown.size() - 1);
    EXPECT_EQ(selectedRow(wCmdCKalvo->StringGrid1), shown.size() - 1);
}

TEST_F(ExportTest, CancelEmptyListAndANameWithoutExtension) {
    wCmdCKalvo->LabelStatusBar->setText("inainte");
    // An empty answer stands for a cancelled dialog: no file, no error, and the status text stays.
    script.answerSave(QString());
    click(wCmdCKalvo->ButtonExportComenzi);
    EXPECT_EQ(wCmdCKalvo->LabelStatusBar->text(), "inainte");
    EXPECT_TRUE(script.errors().isEmpty());
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());

    type(wCmdCKalvo->EditFiltruCmd, "zzz");
    const QString bare = out.filePath("export");
    // An empty list still writes the header, and a name without an extension is kept as given,
    // with no ".csv" added.
    EXPECT_EQ(exportTo(bare), kHeader);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"export"});
    EXPECT_EQ(wCmdCKalvo->LabelStatusBar->text(), "s-au exportat comenzile in fisierul " + bare);
}

TEST_F(ExportTest, AFileThatCannotBeWrittenLeavesTheStatusBar) {
    wCmdCKalvo->LabelStatusBar->setText("inainte");
    QFile plain(out.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A plain file cannot serve as a folder, so opening this path fails; the error names it and
    // the status bar keeps "inainte".
    script.answerSave(out.filePath("plain/sub.csv"));
    click(wCmdCKalvo->ButtonExportComenzi);
    ASSERT_EQ(script.errors().size(), 1);
    EXPECT_TRUE(script.errors()[0].contains("plain/sub.csv")) << script.errors()[0].toStdString();
    EXPECT_EQ(wCmdCKalvo->LabelStatusBar->text(), "inainte");
}

// A full disk or a quota (here the process's file-size limit) cuts the export short: the error
// names the file and the system's reason, the older file stays whole with nothing beside it, and
// the status bar keeps its text, except an earlier export's success, which would now read as
// this one's.
TEST_F(ExportTest, AWriteCutShortKeepsTheOlderFileAndSaysWhy) {
    const QString path = out.filePath("comenzi.csv");
    const QByteArray older = "older export";
    struct Case {
        const char* name;
        std::function<void()> before;
        bool statusKept;
    };
    // A status that is not an export's success survives a failed export. A success message,
    // whether from another file or the same one, is cleared so it cannot read as this export's.
    const QList<Case> cases{
        {"home path shown", [] { click(wCmdCKalvo->ButtonHomePath); }, true},
        {"an earlier export's success",
         [&] {
             script.answerSave(out.filePath("alta.csv"));
             click(wCmdCKalvo->ButtonExportComenzi);
             ASSERT_TRUE(wCmdCKalvo->LabelStatusBar->text().startsWith("s-au exportat"));
         },
         false},
        {"the same file exported before",
         [&] {
             script.answerSave(path);
             click(wCmdCKalvo->ButtonExportComenzi);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed at the start of each case so that only the earlier-export case has it, and the
        // listing below ignores it either way.
        QFile::remove(out.filePath("alta.csv"));
        c.before();
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(older);
        }
        const QString status = wCmdCKalvo->LabelStatusBar->text();
        ASSERT_FALSE(status.isEmpty());
        script.clearShown();

        // 600 bytes is below the size of a full export, so the write is cut short.
        exportUnderLimit(script, path, 600);

        // Example: "Nu se poate scrie fisierul \"<path>\": " followed by the system's text for
        // EFBIG and a period.
        EXPECT_EQ(script.errors(), QStringList{"Nu se poate scrie fisierul \"" + path + "\": " +
                                               QString::fromLocal8Bit(std::strerror(EFBIG)) + "."});
        EXPECT_EQ(readFile(path), older);
        // Hidden files are listed too, so a dot-named file left beside comenzi.csv would also be
        // caught.
        QStringList files = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);
        files.removeAll("alta.csv");
        EXPECT_EQ(files, QStringList{"comenzi.csv"});
        EXPECT_EQ(wCmdCKalvo->LabelStatusBar->text(), c.statusKept ? status : QString());
    }
}

}  // namespace
