// Queries against the real server: parameters, declared fields, refresh, errors, master-detail.
#include <libpq-fe.h>

#include <QSignalSpy>

#include "tests/db/DbFixture.h"

using db::FieldDef;
using db::FieldType;

namespace {
// Walks the dataset from first to eof, collecting the field as text. It moves the cursor, which
// then stays on the last row.
QStringList column(db::Dataset& ds, const QString& field) {
    QStringList out;
    for (ds.first(); !ds.eof(); ds.next()) out << ds.asString(field);
    return out;
}
}  // namespace

// Two parameters without declared types: one holds a QDate and one holds text in date form, and
// the server compares both as dates. The session counter shows that an open uses exactly one new
// session.
TEST_F(DataLayerTest, UntypedParametersLetTheServerInferTheType) {
    db::Query q("q");
    q.connection = &con;
    q.setSql("select * from dl_item where k between :pDataIncep and :pDataSf order by nr");
    q.setFieldDefs(itemFields());
    q.setParam("pDataIncep", QDate(2024, 6, 13));
    q.setParam("PDATASF", QString("2024-06-13"));  // a date held as text is compared as a date
    const long long sessions = db::Connection::sessionsOpened();
    q.open();
    EXPECT_EQ(column(q, "nr"), (QStringList{"A2", "B10"}));
    EXPECT_EQ(q.asDate("k"), QDate(2024, 6, 13));
    EXPECT_EQ(db::Connection::sessionsOpened() - sessions, 1);  // one session per open
}

namespace {
// The role's own default date style in the company database, put back when the test ends.
struct RoleDateStyle {
    // Sets the datestyle of role vyr in the company database, which new sessions of that role pick
    // up. Since each open starts its own session, the next query runs under it. The destructor
    // resets it even when an assertion ends the test early.
    explicit RoleDateStyle(const QString& style) {
        testenv::exec(testenv::companyDb(), QString("alter role vyr in database %1 set datestyle "
                                                    "= '%2'")
                                                .arg(testenv::companyDb(), style));
    }
    ~RoleDateStyle() {
        testenv::exec(
            testenv::companyDb(),
            QString("alter role vyr in database %1 reset datestyle").arg(testenv::companyDb()));
    }
};
}  // namespace

// The three styles print dates with different separators and day/month orders. The rows found and
// the values read must still be 12 June 2024 and 10:00 each time.
TEST_F(DataLayerTest, DatesAndTimesReadWhateverStyleTheDatabaseSets) {
    for (const char* style : {"SQL, DMY", "German, DMY", "Postgres, MDY"}) {
        SCOPED_TRACE(style);
        RoleDateStyle setting(style);
        // The role's sessions really get that style unless they ask for another one.
        ASSERT_EQ(testenv::scalar(testenv::companyDb(), "show datestyle"), QString(style));
        db::Query q("q");
        q.connection = &con;
        q.setSql("select * from dl_item where k between :a and :b order by nr");
        q.setFieldDefs(itemFields());
        q.setParam("a", QDate(2024, 6, 12));
        q.setParam("b", QDate(2024, 6, 13));
        q.open();
        EXPECT_EQ(column(q, "nr"), (QStringList{"A1", "A2", "B10"}));
        q.first();
        EXPECT_EQ(q.asDate("k"), QDate(2024, 6, 12));
        EXPECT_EQ(q.asDateTime("ts"), QDateTime(QDate(2024, 6, 12), QTime(10, 0)));
    }
}

// The declared fields alone make up the dataset. The extra column is dropped (fieldIndex gives
// -1), and a declared column missing from the result makes open fail with its name in the message,
// leaving the dataset closed.
TEST_F(DataLayerTest, DeclaredFieldsAreExactlyTheDatasetsFields) {
    db::Query q("dsItems");
    q.connection = &con;
    q.setSql("select *, 42 as extra from dl_item order by nr");
    q.setFieldDefs({FieldDef::str("nr", 15), FieldDef::of("qty", FieldType::Double)});
    q.open();
    ASSERT_EQ(q.fieldCount(), 2);
    EXPECT_EQ(q.fieldDefs()[0].name, "nr");
    EXPECT_EQ(q.fieldIndex("extra"), -1);
    EXPECT_DOUBLE_EQ(q.asFloat("qty"), 1.5);

    db::Query bad("dsBad");
    bad.connection = &con;
    bad.setSql("select nr from dl_item");
    bad.setFieldDefs({FieldDef::str("nr", 15), FieldDef::str("missing_col", 5)});
    try {
        bad.open();
        FAIL() << "opened without a declared field";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.message().contains("missing_col")) << e.message().toStdString();
    }
    EXPECT_FALSE(bad.isOpen());
}

// Values are read by their declared types. For a null name, isNull is true while asString gives an
// empty string. An apostrophe and a non-ASCII letter read back intact.
TEST_F(DataLayerTest, ValuesAreTypedAndNullsTested) {
    db::Query q("q");
    q.connection = &con;
    q.setSql("select * from dl_item order by nr");
    q.setFieldDefs(itemFields());
    q.open();
    ASSERT_EQ(q.recordCount(), 4);
    EXPECT_EQ(q.asDateTime("ts"), QDateTime(QDate(2024, 6, 12), QTime(10, 0)));
    EXPECT_TRUE(q.asBoolean("ok"));
    q.locate("nr", QString("B10"));
    EXPECT_TRUE(q.isNull("name"));
    EXPECT_EQ(q.asString("name"), QString());
    EXPECT_EQ(q.asString("note"), QString("O'Brien"));
    q.locate("nr", QString("B11"));
    EXPECT_EQ(q.asString("note"), QString::fromUtf8("ș"));
}

// locate matches the whole value and its case: "nord" misses "NORD", and "B1" is not taken as a
// prefix of "B10". A miss leaves the cursor on the row it was on.
TEST_F(DataLayerTest, LocateIsExactAndCaseSensitive) {
    db::Query q("q");
    q.connection = &con;
    q.setSql("select * from dl_item order by nr");
    q.setFieldDefs(itemFields());
    q.open();
    q.last();
    EXPECT_FALSE(q.locate("name", QString("nord")));
    EXPECT_EQ(q.asString("nr"), "B11");  // a miss leaves the cursor where it was
    EXPECT_FALSE(q.locate("nr", QString("B1")));
    EXPECT_TRUE(q.locate("name", QString("NORD")));
    EXPECT_EQ(q.asString("nr"), "A2");
}

// refresh runs the query again with the same :pDe value and keeps the filter and its case option.
// C1 (20 June) appears while C0 (1 June) is outside k >= 13 June. Without the filter there are
// four rows, C1 and the three from 13 June on.
TEST_F(DataLayerTest, RefreshRunsAgainAndKeepsParametersAndFilter) {
    db::Query q("q");
    q.connection = &con;
    q.setSql("select * from dl_item where k >= :pDe order by nr");
    q.setFieldDefs(itemFields());
    q.setParam("pDe", QDate(2024, 6, 13));
    q.open();
    q.setFilterCaseInsensitive(true);
    q.setFilter("name = 'nord'");
    q.setFiltered(true);
    EXPECT_EQ(column(q, "nr"), (QStringList{"A2"}));

    testenv::exec(
        testenv::companyDb(),
        "insert into dl_item(k, kind, nr, name) values ('2024-06-20','Cmd_C','C1','Nord'),"
        "('2024-06-01','Cmd_C','C0','Nord')");
    q.refresh();
    EXPECT_TRUE(q.filtered());
    EXPECT_EQ(column(q, "nr"), (QStringList{"A2", "C1"}));  // C0 is outside the parameters
    q.setFiltered(false);
    EXPECT_EQ(q.recordCount(), 4);
}

// Operations on a dataset that was never opened throw a "closed dataset" error. A server error
// arrives as the server's own text. An unreachable server gives a message that starts with host
// and port.
TEST_F(DataLayerTest, ClosedDatasetAndServerErrorsAreClear) {
    db::Query q("dsClosed");
    q.connection = &con;
    q.setSql("select * from dl_item");
    q.setFieldDefs(itemFields());
    for (auto op : std::initializer_list<std::function<void()>>{
             [&] { q.refresh(); }, [&] { q.next(); }, [&] { (void)q.value("nr"); },
             [&] { q.edit(); }}) {
        try {
            op();
            ADD_FAILURE() << "no error on a closed dataset";
        } catch (const db::Error& e) {
            EXPECT_TRUE(e.message().contains("closed dataset")) << e.message().toStdString();
        }
    }

    db::Query bad("dsBad");
    bad.connection = &con;
    bad.setSql("select * from no_such_table");
    try {
        bad.open();
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_EQ(e.message(), QString("relation \"no_such_table\" does not exist"));
    }
    q.open();  // the failed operation left nothing behind: the next one connects again
    EXPECT_EQ(q.recordCount(), 4);

    // Nothing listens on port 1, so connecting is refused at once.
    db::Connection nowhere;
    nowhere.server = "127.0.0.1";
    nowhere.port = 1;
    nowhere.database = "x";
    nowhere.user = "vyr";
    db::Query lost("dsLost");
    lost.connection = &nowhere;
    lost.setSql("select 1 as a");
    try {
        lost.open();
        FAIL();
    } catch (const db::Error& e) {
        // The server is named first; libpq's continuation line comes as a line of its own,
        // not after a raw tab.
        EXPECT_EQ(e.message(),
                  QString("Baza de date (127.0.0.1:1): connection to server at \"127.0.0.1\", port "
                          "1 failed: Connection "
                          "refused\nIs the server running on that host and accepting TCP/IP "
                          "connections?"));
    }
}

// With sslMode "require", pg_stat_ssl for the query's own backend must report the session as
// encrypted.
TEST_F(DataLayerTest, TlsRequiredConnectionIsEncrypted) {
    db::Query q("q");
    q.connection = &con;
    ASSERT_EQ(con.sslMode, "require");
    q.setSql("select ssl from pg_stat_ssl where pid = pg_backend_pid()");
    q.open();
    EXPECT_TRUE(q.asBoolean("ssl"));
}

// setMaster binds the detail's :k, :kind and :nr to the master fields of the same names. Each
// master move runs the detail once, and a closed detail is not run. A null key value empties the
// detail without a query.
TEST_F(DataLayerTest, DetailFollowsTheMasterRow) {
    db::Query master("dsMaster");
    master.connection = &con;
    master.setSql("select * from dl_item order by nr");
    master.setFieldDefs(itemFields());
    // The detail's parameters bear the master's field names.
    db::Query lines("dsLines");
    lines.connection = &con;
    lines.setSql(
        "select k, kind, nr, scv, art from dl_line where k = :k and kind = :kind and nr = :nr "
        "order by scv");
    lines.setFieldDefs({FieldDef::of("k", FieldType::Date, true), FieldDef::str("kind", 7, true),
                        FieldDef::str("nr", 15, true),
                        FieldDef::of("scv", FieldType::Integer, true), FieldDef::str("art", 20)});
    lines.setMaster(&master, {"k", "kind", "nr"});
    master.open();
    lines.open();
    EXPECT_EQ(column(lines, "art"), (QStringList{"mere", "pere"}));

    const auto runs = lines.executions();
    master.next();                            // A2
    EXPECT_EQ(lines.executions(), runs + 1);  // one query per move, nothing more
    EXPECT_EQ(column(lines, "art"), (QStringList{"prune"}));
    master.next();  // B10: no lines
    EXPECT_EQ(lines.recordCount(), 0);

    lines.close();
    const auto closedRuns = lines.executions();
    master.first();
    EXPECT_EQ(lines.executions(), closedRuns);  // a closed detail does nothing

    // A null master key gives an empty detail without asking the server.
    testenv::exec(testenv::companyDb(),
                  "alter table dl_item drop constraint dl_item_pkey;"
                  "alter table dl_item alter column nr drop not null;"
                  "insert into dl_item(k, kind, nr) values ('2024-06-15','Cmd_C',null)");
    master.refresh();
    lines.open();
    ASSERT_TRUE(master.locate("k", QDate(2024, 6, 15)));
    EXPECT_EQ(lines.recordCount(), 0);
    const auto before = lines.executions();
    master.refresh();
    master.locate("k", QDate(2024, 6, 15));
    // Refreshing and landing on the null-key row again runs no detail query.
    EXPECT_EQ(lines.executions(), before);
}

// Open already puts the cursor on row 0, so first() emits nothing. The three nexts that move emit
// currentChanged three times, and the last next, past B11, emits nothing. Closing empties the
// dataset and sets eof.
TEST_F(DataLayerTest, CursorWalksTheVisibleRows) {
    db::Query q("q");
    q.connection = &con;
    q.setSql("select * from dl_item order by nr");
    q.setFieldDefs(itemFields());
    q.open();
    QSignalSpy moved(&q, &db::Dataset::currentChanged);
    q.first();
    EXPECT_FALSE(q.eof());
    int n = 0;
    while (!q.eof()) {
        ++n;
        q.next();
    }
    EXPECT_EQ(n, 4);
    EXPECT_EQ(q.asString("nr"), "B11");  // past the end the cursor stays on the last row
    EXPECT_EQ(moved.count(), 3);
    q.close();
    EXPECT_EQ(q.recordCount(), 0);
    EXPECT_TRUE(q.eof());
}

// Two details follow one master. When one fails on a move, the master still moves, the other
// detail still follows, and the failed detail shows no rows until a later move succeeds.
TEST_F(DataLayerTest, EveryDetailFollowsEachMoveAndAFailedOneShowsNoRows) {
    db::Query master("dsMaster");
    master.connection = &con;
    master.setSql("select * from dl_item order by nr");
    master.setFieldDefs(itemFields());
    const db::FieldDefs lineFields{FieldDef::of("k", FieldType::Date, true),
                                   FieldDef::str("kind", 7, true), FieldDef::str("nr", 15, true),
                                   FieldDef::of("scv", FieldType::Integer, true),
                                   FieldDef::str("art", 20)};
    // dsPicky fails for the order A2 only (a division by zero on the server); dsPlain never does.
    db::Query picky("dsPicky"), plain("dsPlain");
    // The case expression divides by zero only when :nr is 'A2', so this detail fails for that
    // order alone.
    picky.setSql(
        "select k, kind, nr, scv, art from dl_line where k = :k and kind = :kind and nr = :nr "
        "and 1 / (case when :nr = 'A2' then 0 else 1 end) = 1 order by scv");
    plain.setSql(
        "select k, kind, nr, scv, art from dl_line where k = :k and kind = :kind and nr = :nr "
        "order by scv");
    for (db::Query* q : {&picky, &plain}) {
        q->connection = &con;
        q->setFieldDefs(lineFields);
        q->setMaster(&master, {"k", "kind", "nr"});
    }
    master.open();
    picky.open();
    plain.open();
    ASSERT_EQ(column(picky, "art"), (QStringList{"mere", "pere"}));

    struct Step {
        const char* order;
        QStringList picky, plain;
        const char* error;  // "" when the move succeeds
    } steps[] = {
        {"A2", {}, {"prune"}, "division by zero"},       // the other detail still follows
        {"A1", {"mere", "pere"}, {"mere", "pere"}, ""},  // and the failed one comes back
        {"A2", {}, {"prune"}, "division by zero"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.order);
        QString error;
        try {
            // locate moves the master first; the detail's error then comes out of this call.
            master.locate("nr", s.order);
        } catch (const db::Error& e) {
            error = e.message();
        }
        EXPECT_EQ(master.asString("nr"), s.order);  // the master moved all the same
        EXPECT_EQ(error, s.error);
        EXPECT_EQ(column(picky, "art"), s.picky);
        EXPECT_EQ(column(plain, "art"), s.plain);
    }

    // The operator reads each cause once, without the names of the queries that met it: two
    // causes give two messages, two details failing alike one.
    db::Connection nowhere = con;
    nowhere.port = 1;
    const QString refused =
        QString(
            "Baza de date (%1:1): connection to server at \"%1\", port 1 failed: Connection "
            "refused\nIs the server running on that host and accepting TCP/IP connections?")
            .arg(con.server);
    // For A1, both details meet the same refused connection, giving one message. For A2, picky
    // divides by zero while plain is refused, giving the two causes on separate lines in that
    // order.
    const struct {
        const char* order;
        db::Connection* pickyCon;
        QString error;
    } away[] = {
        {"A1", &nowhere, refused},
        {"A2", &con, "division by zero\n" + refused},
    };
    for (const auto& a : away) {
        SCOPED_TRACE(a.order);
        picky.connection = a.pickyCon;
        plain.connection = &nowhere;
        try {
            master.locate("nr", a.order);
            ADD_FAILURE() << "no error with the server away";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.message(), a.error);
        }
    }
    EXPECT_EQ(picky.recordCount(), 0);
    EXPECT_EQ(plain.recordCount(), 0);

    // A detail opened while the server is away is open and empty, and follows once it is back.
    plain.close();
    // Open throws, but the dataset stays open and empty, so a later master move can fill it.
    EXPECT_THROW(plain.open(), db::Error);
    EXPECT_TRUE(plain.isOpen());
    EXPECT_EQ(plain.recordCount(), 0);
    picky.connection = plain.connection = &con;
    master.locate("nr", "B10");
    master.locate("nr", "A1");
    EXPECT_EQ(column(plain, "art"), (QStringList{"mere", "pere"}));
    EXPECT_EQ(column(picky, "art"), (QStringList{"mere", "pere"}));
}

// A query that fails while rows are arriving, or whose result lacks a declared field, leaves the
// dataset closed with no rows. The failed open is not counted as an execution; the missing field's
// message starts with the dataset name.
TEST_F(DataLayerTest, AnAnswerThatFailsPartWayOpensNothing) {
    const struct {
        const char* sql;
        const char* error;
    } cases[] = {
        // The server stops on the third row, after sending two.
        {"select g as nr from generate_series(1, 5) g where 1 / (3 - g) <> 0 or g < 3",
         "division by zero"},
        {"select 1 as other", "q: Field 'nr' not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        db::Query q("q");
        q.connection = &con;
        q.setSql(c.sql);
        q.setFieldDefs({FieldDef::of("nr", FieldType::Integer)});
        try {
            q.open();
            ADD_FAILURE() << "opened";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.message(), QString(c.error));
        }
        EXPECT_FALSE(q.isOpen());
        EXPECT_EQ(q.recordCount(), 0);
        EXPECT_EQ(q.executions(), 0);
    }
    // The session of a failed answer is gone: the next open starts afresh and reads every row.
    db::Query q("q");
    q.connection = &con;
    // 5000 rows read through one fresh open check that the earlier failures left no half-read
    // session behind.
    q.setSql("select g as nr from generate_series(1, 5000) g order by g");
    q.open();
    EXPECT_EQ(q.recordCount(), 5000);
    q.last();
    EXPECT_EQ(q.asInteger("nr"), 5000);
}
