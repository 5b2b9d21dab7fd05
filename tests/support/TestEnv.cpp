/*
 * Reaches a PostgreSQL test server named by environment variables, runs SQL on a database given by
 * name, and resets the sample data of the company and directory databases before each database
 * test. Each call opens its own connection for one statement and the owning pointers close it and
 * free the result on every path, including a throw. Every failure, from incomplete settings to an
 * error result, becomes a db::Error.
 */
#include "tests/support/TestEnv.h"

#include <libpq-fe.h>

#include <QByteArray>
#include <memory>
#include <vector>

#include "platform/db/Error.h"

namespace testenv {

namespace {

// An empty variable counts as unset, so it gets the fallback.
QString env(const char* name, const QString& fallback = QString()) {
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

struct PgConnDeleter {
    void operator()(PGconn* c) const { PQfinish(c); }
};
struct PgResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using ConnPtr = std::unique_ptr<PGconn, PgConnDeleter>;
using ResultPtr = std::unique_ptr<PGresult, PgResultDeleter>;

ConnPtr connectTo(const QString& database) {
    // Incomplete settings fail before any connection is tried, with the message telling how to
    // start a server.
    if (!available()) throw db::Error(missingMessage());
    // Keyword arrays, so no value is ever pasted into a connection string.
    const QByteArray h = host().toUtf8(), p = QByteArray::number(port()), d = database.toUtf8(),
                     pw = password().toUtf8();
    const char* keys[] = {"host",
                          "port",
                          "dbname",
                          "user",
                          "password",
                          "sslmode",
                          "connect_timeout",
                          "client_encoding",
                          "application_name",
                          nullptr};
    const char* vals[] = {h.constData(),  p.constData(), d.constData(), "vyr",
                          pw.constData(), "require",     "10",          "UTF8",
                          "wkalvo-tests", nullptr};
    // Only running out of memory gives a null connection; every other failure comes back as a
    // connection whose status is checked next.
    ConnPtr c(PQconnectdbParams(keys, vals, 0));
    if (!c) throw db::Error(QStringLiteral("out of memory while connecting to the test server"));
    if (PQstatus(c.get()) != CONNECTION_OK) {
        throw db::Error(QStringLiteral("cannot connect to test database %1: %2")
                            .arg(database, QString::fromUtf8(PQerrorMessage(c.get())).trimmed()));
    }
    return c;
}

void check(PGconn* c, PGresult* r, const QString& database) {
    // A null result counts as a fatal error, so it is reported and never passes.
    const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return;
    // The message prefers the primary diagnostic text, then the whole result message, then the
    // connection's message, and always names the database: "... (on vyr_demo)".
    const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const QString msg = QString::fromUtf8(primary ? primary
                                          : r     ? PQresultErrorMessage(r)
                                                  : PQerrorMessage(c));
    throw db::Error(QStringLiteral("%1 (on %2)").arg(msg.trimmed(), database));
}

}  // namespace

bool available() {
    // All three settings are required; a missing or non-numeric port reads as 0 and makes the
    // server unavailable.
    return !host().isEmpty() && port() > 0 && !qEnvironmentVariable("WKALVO_DB_PASSWORD").isEmpty();
}

QString missingMessage() {
    return QStringLiteral(
        "no test database: start one with `tools/testdb.sh start DIR && source DIR/env` "
        "(WKALVO_TEST_PGHOST, WKALVO_TEST_PGPORT and WKALVO_DB_PASSWORD must be set)");
}

QString host() { return env("WKALVO_TEST_PGHOST"); }
int port() { return env("WKALVO_TEST_PGPORT").toInt(); }
QString password() { return env("WKALVO_DB_PASSWORD"); }
QString companyDb() { return env("WKALVO_TEST_COMPANY_DB", QStringLiteral("vyr_demo")); }
QString directoryDb() { return env("WKALVO_TEST_DIRECTORY_DB", QStringLiteral("vyr_mob")); }
QString socketDir() { return env("WKALVO_TEST_PGSOCKET"); }
QString sslRootCert() { return env("WKALVO_TEST_PGSSLROOTCERT"); }

// Only fills the fields; nothing is opened here, and the timeout is 15 s, not the 10 s used by the
// helpers' own connections.
void configure(db::Connection& connection, const QString& database, const QString& sslMode) {
    connection.server = host();
    connection.port = port();
    connection.database = database;
    connection.user = QStringLiteral("vyr");
    connection.password = password();
    connection.sslMode = sslMode;
    connection.connectTimeout = 15;
}

void exec(const QString& database, const QString& sql) {
    ConnPtr c = connectTo(database);
    ResultPtr r(PQexec(c.get(), sql.toUtf8().constData()));
    check(c.get(), r.get(), database);
}

Rows query(const QString& database, const QString& sql, const QStringList& params) {
    ConnPtr c = connectTo(database);
    std::vector<QByteArray> bytes;
    std::vector<const char*> values;
    // The reserve keeps push_back from moving the arrays, so the pointers already taken into
    // values stay valid until the call.
    bytes.reserve(params.size());
    for (const QString& p : params) {
        bytes.push_back(p.toUtf8());
        // A null QString is sent as SQL NULL, while an empty but non-null one is sent as ''.
        values.push_back(p.isNull() ? nullptr : bytes.back().constData());
    }
    // No parameter types: the server infers each one, as it does for the application.
    ResultPtr r(PQexecParams(c.get(), sql.toUtf8().constData(), static_cast<int>(values.size()),
                             nullptr, values.data(), nullptr, nullptr, 0));
    check(c.get(), r.get(), database);
    Rows rows;
    const int n = PQntuples(r.get()), m = PQnfields(r.get());
    for (int i = 0; i < n; ++i) {
        QStringList row;
        for (int j = 0; j < m; ++j) {
            // A NULL cell comes back as a null QString, kept apart from an empty text value.
            row << (PQgetisnull(r.get(), i, j) ? QString()
                                               : QString::fromUtf8(PQgetvalue(r.get(), i, j)));
        }
        rows << row;
    }
    return rows;
}

QString scalar(const QString& database, const QString& sql, const QStringList& params) {
    const Rows rows = query(database, sql, params);
    // No rows, or a row without columns, gives a null QString, the same as a NULL first cell.
    if (rows.isEmpty() || rows.first().isEmpty()) return QString();
    return rows.first().first();
}

void resetSample() {
    // The company database is reset first; if that throws, the directory database is left as it
    // was.
    exec(companyDb(), QStringLiteral("SELECT sample_reset()"));
    exec(directoryDb(), QStringLiteral("SELECT sample_reset()"));
}

}  // namespace testenv

// A null QString prints as <null> and an empty one as "", so failure reports tell the two apart.
void PrintTo(const QString& value, std::ostream* os) {
    if (value.isNull()) {
        *os << "<null>";
    } else {
        *os << '"' << value.toStdString() << '"';
    }
}

// A fatal failure in SetUp keeps the test body from running, so no test runs on missing settings
// or stale sample data.
void DbTest::SetUp() {
    if (!testenv::available()) {
        FAIL() << testenv::missingMessage().toStdString();
    }
    try {
        testenv::resetSample();
    } catch (const std::exception& e) {
        FAIL() << "cannot reset the sample data: " << e.what();
    }
}
