// Sessions of a connection that serves the operator's action: the statements of one action
// share one session, each still commits by itself, nothing stays connected after the action,
// a session that broke while idle is replaced once, and a statement whose link broke is never
// sent again.
#include <QCoreApplication>
#include <QThread>

#include "platform/sys/Wait.h"
#include "tests/db/DbFixture.h"

namespace {

// The backend of a session, as the server lists it (the action's session asks for its own).
QString backendPid(db::Connection& con) {
    db::Query q("pid");
    q.connection = &con;
    q.setSql("select pg_backend_pid()::text as pid");
    q.open();
    return q.asString("pid");
}

// Ends the server's side of a session and waits until the server no longer lists it, so its
// farewell is on the client's socket before the next statement.
void terminate(const QString& pid) {
    testenv::exec(testenv::companyDb(), QString("select pg_terminate_backend(%1)").arg(pid));
    for (int i = 0; i < 500; ++i) {
        if (testenv::scalar(testenv::companyDb(),
                            "select count(*) from pg_stat_activity where pid = $1", {pid}) == "0")
            return;
        QThread::msleep(10);
    }
    ADD_FAILURE() << "the server still lists backend " << pid.toStdString();
}

class SessionTest : public DataLayerTest {
  protected:
    void SetUp() override {
        DataLayerTest::SetUp();
        if (HasFatalFailure()) return;
        con.unit = db::Connection::Unit::Action;
        testenv::exec(testenv::companyDb(),
                      "drop sequence if exists dl_seq; create sequence dl_seq;");
    }
    void TearDown() override { db::Connection::endAction(); }
};

}  // namespace

TEST_F(SessionTest, AnActionsStatementsShareOneSessionEachCommittingByItself) {
    db::Query items("dsItems");
    items.connection = &con;
    items.setSql("select * from dl_item order by nr");
    items.setFieldDefs(itemFields());
    db::Statement rename("rename");
    rename.connection = &con;
    rename.setSql("update dl_item set name = :n where nr = 'A1'");
    db::StoredFunction next("next");
    next.connection = &con;
    next.params().add("result", db::FieldType::Integer, db::ParamDir::Result);
    next.setSql("SELECT nextval('dl_seq')");

    const long long opened = db::Connection::sessionsOpened();
    items.open();
    rename.paramByName("n").value = "Est";
    rename.execute();
    // Written and committed: another session sees it while the action still runs.
    EXPECT_EQ(testenv::scalar(testenv::companyDb(), "select name from dl_item where nr = 'A1'"),
              "Est");
    next.execute();
    items.refresh();
    items.setValue("name", "Vest");
    items.post();
    EXPECT_EQ(db::Connection::sessionsOpened() - opened, 1);
    EXPECT_EQ(db::Connection::sessionsOpen(), 1);
    EXPECT_EQ(testenv::scalar(testenv::companyDb(), "select name from dl_item where nr = 'A1'"),
              "Vest");

    db::Connection::endAction();
    EXPECT_EQ(db::Connection::sessionsOpen(), 0);
    EXPECT_EQ(items.recordCount(), 4);  // the rows stay
    items.refresh();                    // the next action connects again
    EXPECT_EQ(db::Connection::sessionsOpened() - opened, 2);

    // Settings changed inside an action take effect at the next statement.
    EXPECT_EQ(testenv::scalar(testenv::companyDb(), "select current_database()"),
              testenv::companyDb());
    db::Query where("where");
    where.connection = &con;
    where.setSql("select current_database()::text as db");
    where.open();
    EXPECT_EQ(where.asString("db"), testenv::companyDb());
    con.database = testenv::directoryDb();
    where.refresh();
    EXPECT_EQ(where.asString("db"), testenv::directoryDb());
    EXPECT_EQ(db::Connection::sessionsOpened() - opened, 3);
    EXPECT_EQ(db::Connection::sessionsOpen(), 1);
}

TEST_F(SessionTest, ASessionThatBrokeWhileIdleIsReplacedBeforeTheNextStatement) {
    const QString first = backendPid(con);
    const long long opened = db::Connection::sessionsOpened();
    terminate(first);
    const QString second = backendPid(con);  // no error: a new session took the statement
    EXPECT_NE(second, first);
    EXPECT_EQ(db::Connection::sessionsOpened() - opened, 1);
    EXPECT_EQ(backendPid(con), second);
}

TEST_F(SessionTest, AStatementWhoseLinkBrokeFailsNamingTheServerAndIsNotSentAgain) {
    backendPid(con);  // the action's session is open
    db::StoredFunction dies("dies");
    dies.connection = &con;
    dies.params().add("result", db::FieldType::Integer, db::ParamDir::Result);
    dies.setSql("SELECT nextval('dl_seq') + 0 * pg_terminate_backend(pg_backend_pid())::int");
    try {
        dies.execute();
        ADD_FAILURE() << "no error from a session that ended under its statement";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.message().startsWith(QString("Baza de date (%1): ").arg(con.address())))
            << e.message().toStdString();
    }
    // It ran once, and the broken session is gone.
    EXPECT_EQ(testenv::scalar(testenv::companyDb(),
                              "select case when is_called then last_value else 0 end from dl_seq"),
              "1");
    EXPECT_EQ(db::Connection::sessionsOpen(), 0);
    EXPECT_FALSE(backendPid(con).isEmpty());  // the next statement has a session of its own
}

TEST_F(SessionTest, EveryWaitOnTheServerLetsTheWindowsBePainted) {
    int argc = 1;
    char name[] = "db_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);  // the hook runs on the application's thread only
    int ticks = 0;
    sys::setWaitHook([&] { ++ticks; });
    // The connect (TLS and the password exchange), then a statement the server takes a while
    // over, on the session the connect opened.
    backendPid(con);
    const int connecting = ticks;
    db::Query slow("slow");
    slow.connection = &con;
    slow.setSql("select pg_sleep(0.3)::text as slept");
    slow.open();
    sys::setWaitHook({});
    EXPECT_GT(connecting, 0);
    EXPECT_GT(ticks, connecting);
    EXPECT_EQ(slow.recordCount(), 1);
}
