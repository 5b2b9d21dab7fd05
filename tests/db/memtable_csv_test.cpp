// The in-memory table (JSON save and load) and the CSV export, byte for byte.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/db/Csv.h"
#include "platform/db/Locale.h"
#include "platform/db/MemTable.h"
#include "platform/sys/Wait.h"

using db::FieldDef;
using db::FieldType;

namespace {

struct PinnedFormats {
    PinnedFormats(const QString& date = "dd.MM.yyyy") {
        db::locale::setShortDateFormat(date);
        db::locale::setLongTimeFormat("HH:mm:ss");
    }
    ~PinnedFormats() {
        db::locale::setShortDateFormat(QString());
        db::locale::setLongTimeFormat(QString());
    }
};

void fill(db::MemTable& t) {
    t.setFieldDefs(
        {FieldDef::of("data_doc", FieldType::Date, true), FieldDef::str("nr_doc", 15, true),
         FieldDef::str("obs", 200), FieldDef::of("data_stoc", FieldType::DateTime),
         FieldDef::of("cant", FieldType::Double), FieldDef::of("ok", FieldType::Boolean)});
    t.open();
    auto row = [&](QVariant d, QVariant nr, QVariant obs, QVariant ts, QVariant cant, QVariant ok) {
        t.append();
        t.setValue("data_doc", d);
        t.setValue("nr_doc", nr);
        t.setValue("obs", obs);
        t.setValue("data_stoc", ts);
        t.setValue("cant", cant);
        t.setValue("ok", ok);
        t.post();
    };
    row(QDate(2024, 6, 13), "A1", QString::fromUtf8("ușă, \"mare\""),
        QDateTime(QDate(2024, 6, 13), QTime(9, 5, 7)), 1.5, true);
    row(QDate(2024, 1, 2), "B\r\n2", QVariant(), QDateTime(QDate(2024, 1, 2), QTime(0, 0)),
        QVariant(), QVariant());
    row(QDate(2024, 1, 3), "", "x", QVariant(), -2.0, false);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

}  // namespace

TEST(CsvExport, WritesTheOrderExportFileByteForByte) {
    PinnedFormats formats;
    QTemporaryDir dir;
    db::MemTable t("dsDocKalvo");
    fill(t);
    const QString path = dir.filePath("exportComenziKALVO.csv");
    QFile old(path);  // an existing file is emptied and rewritten
    old.open(QIODevice::WriteOnly);
    old.write(QByteArray(5000, 'z'));
    old.close();

    t.first();
    db::exportCsv(t, path);
    const QByteArray expected =
        "\xEF\xBB\xBF"
        "\"data_doc\",\"nr_doc\",\"obs\",\"data_stoc\",\"cant\",\"ok\"\r\n"
        "13.06.2024,\"A1\",\"u\xC8\x99\xC4\x83, \"\"mare\"\"\",13.06.2024 09:05:07,1.5,True\r\n"
        "02.01.2024,\"B\r\n2\",\"\",02.01.2024,,\r\n"
        "03.01.2024,\"\",\"x\",,-2,False\r\n";
    EXPECT_EQ(readAll(path), expected);
    EXPECT_EQ(t.currentRow(), 2);  // left on the last row
}

TEST(CsvExport, FilteredAndEmptyListsAndQuotedDates) {
    PinnedFormats formats("dd,MM,yyyy");  // a date whose text holds a comma is quoted
    QTemporaryDir dir;
    db::MemTable t("t");
    fill(t);
    t.setFilter("nr_doc = 'A*'");
    t.setFiltered(true);
    db::exportCsv(t, dir.filePath("a.csv"));
    EXPECT_TRUE(readAll(dir.filePath("a.csv"))
                    .endsWith("\r\n\"13,06,2024\",\"A1\",\"u\xC8\x99\xC4\x83, "
                              "\"\"mare\"\"\",\"13,06,2024 09:05:07\",1.5,True\r\n"));

    t.setFilter("nr_doc = 'nothing'");
    db::exportCsv(t, dir.filePath("empty.csv"));
    EXPECT_EQ(readAll(dir.filePath("empty.csv")),
              QByteArray(
                  "\xEF\xBB\xBF\"data_doc\",\"nr_doc\",\"obs\",\"data_stoc\",\"cant\",\"ok\"\r\n"));
}

// A long export is a wait like any other: it ticks the window layer's hook as it writes.
TEST(CsvExport, ALongExportTicks) {
    int argc = 1;
    char name[] = "db_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    int ticks = 0;
    sys::setWaitHook([&] { ++ticks; });
    PinnedFormats formats;
    QTemporaryDir dir;
    db::MemTable t("t");
    t.setFieldDefs({FieldDef::str("obs", 200)});
    t.open();
    const QString text(150, QLatin1Char('x'));
    for (int i = 0; i < 20000; ++i) {  // some 3 MB
        t.append();
        t.setValue("obs", text);
        t.post();
    }
    db::exportCsv(t, dir.filePath("long.csv"));
    sys::setWaitHook({});
    EXPECT_GT(ticks, 1);
    EXPECT_EQ(QFileInfo(dir.filePath("long.csv")).size(), 3 + 7 + 20000 * (150 + 4));
}

// Runs f with the process's file-size limit at `bytes` (a full disk or a quota, seen from the
// program), SIGXFSZ ignored so that a write past it fails instead of ending the process.
template <typename F>
void underFileSizeLimit(rlim_t bytes, F f) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = bytes;
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    f();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);
}

// A write that fails part-way raises an error naming the file and the system's reason, leaves
// the older file of that name whole with its permissions and nothing beside it, and leaves the
// cursor where it was; the same export without the limit then replaces the file.
TEST(CsvExport, AFailedWriteLeavesTheOlderFileWhole) {
    PinnedFormats formats;
    struct Case {
        const char* name;
        int rows;      // beyond the three of fill()
        rlim_t limit;  // bytes the file may reach
    };
    // Small: the whole file fits in one block written at the end. Large: the limit falls in a
    // later block of several written along the way.
    const Case cases[] = {{"small, cut in the header", 0, 20},
                          {"small, cut in a row", 0, 100},
                          {"large", 60000, 2500000}};
    const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        db::MemTable t("dsDocKalvo");
        fill(t);
        for (int i = 0; i < c.rows; ++i) {
            t.append();
            t.setValue("data_doc", QDate(2024, 6, 13));
            t.setValue("nr_doc", QString::number(1000000 + i));
            t.setValue("obs", QStringLiteral("o observatie oarecare, \"lunga\" de tot"));
            t.post();
        }
        t.setCurrentRow(1);
        const QString path = dir.filePath("exportComenziKALVO.csv");
        const QByteArray older = "older export";
        const QFile::Permissions permissions =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(older);
            f.close();
            ASSERT_TRUE(f.setPermissions(permissions));
        }
        const QFile::Permissions before = QFile::permissions(path);

        QString error;
        underFileSizeLimit(c.limit, [&] {
            try {
                db::exportCsv(t, path);
            } catch (const db::Error& e) {
                error = e.message();
            }
        });

        EXPECT_EQ(error, "Nu se poate scrie fisierul \"" + path + "\": " + reason);
        EXPECT_EQ(readAll(path), older);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"exportComenziKALVO.csv"});
        EXPECT_EQ(t.currentRow(), 1);

        db::exportCsv(t, path);
        const QByteArray written = readAll(path);
        EXPECT_TRUE(written.startsWith("\xEF\xBB\xBF\"data_doc\""));
        // The header, the rows, and the line break inside one of fill()'s values.
        EXPECT_EQ(written.count("\r\n"), 1 + 3 + c.rows + 1);
        EXPECT_GT(written.size(), qint64(c.limit));
        EXPECT_EQ(QFile::permissions(path), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"exportComenziKALVO.csv"});
        EXPECT_EQ(t.currentRow(), t.recordCount() - 1);
    }
}

// A folder that cannot take a new file, or a name that is a folder: the older file, if any,
// stays, and the message names what was chosen.
TEST(CsvExport, AFileThatCannotBeCreatedIsAClearError) {
    QTemporaryDir dir;
    db::MemTable t("t");
    fill(t);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.csv"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("locked"));
    const QString kept = dir.filePath("locked/kept.csv");
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }
    ASSERT_TRUE(QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner));
    const bool asRoot = QFileInfo(dir.filePath("locked")).isWritable();
    struct Case {
        QString path;
        QString reason;
    };
    QList<Case> cases{
        {dir.filePath("folder.csv"), "este un folder"},
        {dir.filePath("no/such/x.csv"), QString::fromLocal8Bit(std::strerror(ENOENT))},
    };
    if (!asRoot)  // root writes into any folder
        cases.append({kept, QString::fromLocal8Bit(std::strerror(EACCES))});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            db::exportCsv(t, c.path);
            ADD_FAILURE() << "no error";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.message(), "Nu se poate crea fisierul \"" + c.path + "\": " + c.reason);
        }
    }
    QFile::setPermissions(dir.filePath("locked"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(readAll(kept), "kept");
    EXPECT_TRUE(QFileInfo(dir.filePath("folder.csv")).isDir());
}

TEST(MemTable, SavesAndLoadsJson) {
    PinnedFormats formats;
    QTemporaryDir dir;
    db::MemTable t("dsLogin");
    fill(t);
    const QString path = dir.filePath("vyrmob.json");
    t.saveToFile(path);

    db::MemTable u("dsLogin2");
    u.setFieldDefs(t.fieldDefs());
    u.loadFromFile(path);
    ASSERT_TRUE(u.isOpen());
    ASSERT_EQ(u.recordCount(), 3);
    for (int r = 0; r < 3; ++r)
        for (int f = 0; f < t.fieldCount(); ++f)
            EXPECT_EQ(u.valueAt(r, f), t.valueAt(r, f)) << r << "," << f;

    // loading replaces what the table held
    u.loadFromFile(path);
    EXPECT_EQ(u.recordCount(), 3);

    QFile bad(dir.filePath("bad.json"));
    bad.open(QIODevice::WriteOnly);
    bad.write("{ not json");
    bad.close();
    EXPECT_THROW(u.loadFromFile(dir.filePath("bad.json")), db::Error);
    EXPECT_THROW(u.loadFromFile(dir.filePath("missing.json")), db::Error);
}

// A file that cannot be written or read is named in the message, with the system's reason.
TEST(MemTable, AFileThatCannotBeUsedIsNamed) {
    QTemporaryDir dir;
    db::MemTable t("dsLogin");
    fill(t);
    QFile bad(dir.filePath("bad.json"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{\"rows\": 1}");
    bad.close();
    struct Case {
        const char* name;
        bool save;
        QString path;
        QString start;
    };
    const QList<Case> cases{
        {"save into a missing folder", true, dir.filePath("none/vyrmob.json"),
         "Nu se poate crea fisierul \"" + dir.filePath("none/vyrmob.json") + "\". "},
        {"load a missing file", false, dir.filePath("missing.json"),
         "Nu se poate deschide fisierul \"" + dir.filePath("missing.json") + "\". "},
        {"load what is no saved table", false, dir.filePath("bad.json"),
         "Nu se poate incarca \"" + dir.filePath("bad.json") +
             "\": nu este un tabel salvat (fara randuri)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            if (c.save)
                t.saveToFile(c.path);
            else
                t.loadFromFile(c.path);
            ADD_FAILURE() << "no error";
        } catch (const db::Error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(c.start)) << e.what();
        }
    }
}

TEST(MemTable, EditingRules) {
    db::MemTable t("t");
    t.setFieldDefs({FieldDef::str("company", 200), FieldDef::str("userName", 200, true)});
    t.open();
    t.edit();  // an empty table starts a new row
    EXPECT_EQ(t.state(), db::Dataset::State::Insert);
    t.setValue("company", QString("Firma"));
    try {
        t.post();
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_EQ(e.message(), QString("Field 'userName' must have a value"));
    }
    t.setValue("username", QString("ion"));
    t.post();
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.asString("company"), "Firma");
}

TEST(MemTable, RequiredFieldsAreCheckedForNewRowsAndChangedFields) {
    QTemporaryDir dir;
    QFile f(dir.filePath("t.json"));
    f.open(QIODevice::WriteOnly);
    f.write(R"({"fields":["nr_doc","nr_doc_avzc","obs_cmd"],
               "rows":[{"nr_doc":"C1","nr_doc_avzc":null,"obs_cmd":null}]})");
    f.close();
    db::MemTable t("dsDocKalvo");
    t.setFieldDefs({FieldDef::str("nr_doc", 15, true), FieldDef::str("nr_doc_avzc", 15, true),
                    FieldDef::str("obs_cmd", 200)});
    t.loadFromFile(dir.filePath("t.json"));
    // An order without a delivery note: its remark can still be edited.
    t.setValue("obs_cmd", QString("de livrat dimineata"));
    t.post();
    EXPECT_EQ(t.asString("obs_cmd"), "de livrat dimineata");
    // Emptying a required field is refused before anything is written.
    t.setValue("nr_doc", QVariant());
    EXPECT_THROW(t.post(), db::Error);
    t.cancel();
    EXPECT_EQ(t.asString("nr_doc"), "C1");
}

TEST(MemTable, AFilterRecordHandlerMayChangeTheOptions) {
    db::MemTable t("dsPartPctLucruKalvo");
    t.setFieldDefs({FieldDef::str("partener_punct_lucru", 50, true)});
    t.open();
    for (const char* name : {"Abc", "ABD", "xyz"}) {
        t.append();
        t.setValue("partener_punct_lucru", QString(name));
        t.post();
    }
    int calls = 0;
    t.onFilterRecord = [&](db::Dataset& ds) {
        ++calls;
        ds.setFilterCaseInsensitive(true);
        return true;
    };
    t.setFilter("partener_punct_lucru = 'ab*'");
    t.setFiltered(true);
    EXPECT_EQ(t.recordCount(), 2);
    EXPECT_EQ(calls, 3);  // one pass over the rows, not a pass inside a pass
}

TEST(MemTable, SavesEveryRowWhateverTheFilterShows) {
    PinnedFormats formats;
    QTemporaryDir dir;
    db::MemTable t("dsLogin");
    fill(t);
    t.setFilter("nr_doc = 'A*'");
    t.setFiltered(true);
    t.saveToFile(dir.filePath("all.json"));
    EXPECT_EQ(t.recordCount(), 1);  // the filter stays as it was
    db::MemTable u("u");
    u.setFieldDefs(t.fieldDefs());
    u.loadFromFile(dir.filePath("all.json"));
    EXPECT_EQ(u.recordCount(), 3);
}
