// The company database's link goes dead, no packet coming back (a cable pulled, a VPN dropped):
// loopback is taken down under the program. A statement waiting for its answer, or one sent on
// the action's session after the link died, ends with the error naming the server once the
// short limit of this test has passed (instead of waiting for the system's hours), and the order
// window shows no rows of an older read. A statement that takes longer than the limit on a live
// link completes.
//
// Runs only inside a private network namespace with its own server (in_namespace.sh).

#include <libpq-fe.h>
#include <unistd.h>

#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "connection/u_dmCon.h"
#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "platform/ui/ErrorBox.h"
#include "tests/orders/OrdersFixture.h"

namespace {

constexpr int kLimit = 2;  // seconds a silent link is given in this test

QString netns(const char* pid) { return QFile::symLinkTarget(QString("/proc/%1/ns/net").arg(pid)); }

bool loopback(bool up) {
    return std::system(up ? "ip link set lo up" : "ip link set lo down") == 0;
}

// A libpq session of the test's own over TCP, as vyr.
PGconn* open() {
    const QByteArray port = QByteArray::number(testenv::port()), db = testenv::companyDb().toUtf8(),
                     pwd = testenv::password().toUtf8(), host = testenv::host().toUtf8();
    const char* keys[] = {"host", "port", "dbname", "user", "password", "sslmode", nullptr};
    const char* vals[] = {host.constData(), port.constData(), db.constData(), "vyr",
                          pwd.constData(),  "require",        nullptr};
    return PQconnectdbParams(keys, vals, 0);
}

bool run(PGconn* c, const char* sql) {
    PGresult* r = PQexec(c, sql);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
    return ok;
}

class DeadLinkTest : public OrdersTest {
  protected:
    void SetUp() override {
        // Never anywhere but in a namespace of its own: loopback goes down here.
        ASSERT_FALSE(netns("self").isEmpty());
        ASSERT_NE(netns("self"), netns("1")) << "run through tests/deadlink/in_namespace.sh";
        ASSERT_EQ(geteuid(), 0u);
        qputenv("WKALVO_DB_LINK_TIMEOUT_S", QByteArray::number(kLimit));
        OrdersTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(dmCon->conVyr.linkTimeout, kLimit);
        click(wCmdCKalvo->ButtonCauta101);
        ASSERT_FALSE(gridOrderNumbers().isEmpty());
        ASSERT_TRUE(script.errors().isEmpty());
    }
    void TearDown() override {
        loopback(true);
        OrdersTest::TearDown();
        qunsetenv("WKALVO_DB_LINK_TIMEOUT_S");
    }

    void expectLinkError() {
        ASSERT_EQ(script.errors().size(), 1) << script.errors().join("|").toStdString();
        const QString prefix = QString("Baza de date (%1): ").arg(dmCon->conVyr.address());
        EXPECT_TRUE(script.errors().first().startsWith(prefix))
            << script.errors().first().toStdString();
        EXPECT_GT(script.errors().first().size(), prefix.size() + 1);  // and libpq's reason
        // Nothing of the last good read stands as the answer, and nothing stays connected.
        EXPECT_EQ(gridOrderNumbers(), QStringList());
        EXPECT_EQ(db::Connection::sessionsOpen(), 0);
    }
};

}  // namespace

TEST_F(DeadLinkTest, AStatementWaitingForItsAnswerEndsWithTheServersNameOnceTheLimitHasPassed) {
    // The list's table is locked, so "Cauta" waits on a live server; once it waits, the link
    // goes dead.
    PGconn* holder = open();
    ASSERT_EQ(PQstatus(holder), CONNECTION_OK) << PQerrorMessage(holder);
    ASSERT_TRUE(run(holder, "begin; lock table doc in access exclusive mode"));
    PGconn* watcher = open();
    ASSERT_EQ(PQstatus(watcher), CONNECTION_OK) << PQerrorMessage(watcher);
    std::atomic<bool> cut{false};
    std::thread watch([&] {
        for (int i = 0; i < 3000 && !cut; ++i) {
            PGresult* r = PQexec(watcher,
                                 "select count(*) from pg_stat_activity where application_name = "
                                 "'wKalvo' and wait_event_type = 'Lock'");
            const bool waiting =
                PQresultStatus(r) == PGRES_TUPLES_OK && QByteArray(PQgetvalue(r, 0, 0)) != "0";
            PQclear(r);
            if (waiting) cut = loopback(false);
            if (!cut) QThread::msleep(20);
        }
    });

    click(wCmdCKalvo->ButtonCauta101);
    watch.join();
    ASSERT_TRUE(cut) << "the search never waited on the lock";
    expectLinkError();

    ASSERT_TRUE(loopback(true));
    run(holder, "commit");
    PQfinish(holder);
    PQfinish(watcher);
    script.clearShown();
    click(wCmdCKalvo->ButtonCauta101);  // the link back: the next action connects anew
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join("|").toStdString();
    EXPECT_FALSE(gridOrderNumbers().isEmpty());
}

TEST_F(DeadLinkTest, AStatementSentOnTheActionsSessionAfterTheLinkDiedEndsTheSameWay) {
    // One action: a first statement opens the session, the link dies, the next is sent on it.
    ui::guard([&] {
        dmKalvo->dsRuta.open();
        ASSERT_EQ(db::Connection::sessionsOpen(), 1);
        ASSERT_TRUE(loopback(false));
        wCmdCKalvo->refreshAndReselect();
    });
    expectLinkError();
}

TEST_F(DeadLinkTest, AStatementLongerThanTheLimitOnALiveLinkCompletes) {
    db::Query slow("slow");
    slow.connection = &dmCon->conVyr;
    slow.setSql(QString("select pg_sleep(%1)::text as slept").arg(3 * kLimit));
    EXPECT_TRUE(ui::guard([&] { slow.open(); }));
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join("|").toStdString();
    EXPECT_TRUE(slow.isOpen());
    EXPECT_EQ(slow.recordCount(), 1);
}
