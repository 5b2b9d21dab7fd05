#pragma once
// What the benchmarks share: where the test server is (the variables tools/testdb.sh writes)
// and enough sample orders on it.

#include <QDate>
#include <QString>
#include <cstdlib>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace bench {

inline QString env(const char* name, const char* fallback = "") {
    const char* v = std::getenv(name);
    return QString::fromUtf8(v ? v : fallback);
}

// The company database of the test server, under the program's own account.
inline void configure(db::Connection& con) {
    con.server = env("WKALVO_TEST_PGHOST", "127.0.0.1");
    con.port = env("WKALVO_TEST_PGPORT", "5432").toInt();
    con.database = env("WKALVO_TEST_COMPANY_DB", "vyr_demo");
    con.user = "vyr";
    con.password = env("WKALVO_DB_PASSWORD");
    con.sslMode = "require";
}

// At least rows orders of the customer's department 101 dated in the last daysBack days.
inline void ensureOrders(db::Connection& con, int rows, int daysBack) {
    db::Query count("count");
    count.connection = &con;
    count.setSql(
        "select count(*) as n from view_caf_kalvo where data_doc between current_date - "
        ":d::int and current_date and partener = 'KALVO MARKET SRL' and "
        "cod_partener_departament = '101'");
    count.params().set("d", daysBack);
    count.open();
    const qint64 have = count.asInteger("n");
    if (have >= rows) return;
    db::Statement fill("fill");
    fill.connection = &con;
    fill.setSql("select sample_bench(:n)");
    fill.paramByName("n").value = 2 * (rows - have) + 2;  // departments alternate
    fill.execute();
}

}  // namespace bench
