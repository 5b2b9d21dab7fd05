#include "platform/db/Connection.h"

#include <libpq-fe.h>

#include <atomic>

#include "platform/db/Error.h"

namespace db {

namespace {
std::atomic<long long> g_sessions{0};
}

long long Connection::sessionsOpened() { return g_sessions.load(); }

Session::~Session() {
    if (conn_) PQfinish(conn_);
}

std::unique_ptr<Session> Connection::connect() const {
    // Keyword arrays: no connection string is ever built from values.
    const QByteArray host = server.toUtf8(), portText = QByteArray::number(port),
                     db = database.toUtf8(), usr = user.toUtf8(), pwd = password.toUtf8(),
                     ssl = sslMode.isEmpty() ? QByteArray("prefer") : sslMode.toUtf8(),
                     timeout = QByteArray::number(connectTimeout);
    const char* keys[] = {"host",
                          "port",
                          "dbname",
                          "user",
                          "password",
                          "sslmode",
                          "connect_timeout",
                          "client_encoding",
                          "application_name",
                          "options",
                          nullptr};
    const char* vals[] = {host.constData(), portText.constData(), db.constData(), usr.constData(),
                          pwd.constData(), ssl.constData(), timeout.constData(), "UTF8", "wKalvo",
                          // Dates and times are read in ISO form whatever the database or role
                          // sets as its default style ("SQL, DMY" would give "12/06/2024").
                          "-c DateStyle=ISO", nullptr};
    PGconn* c = PQconnectdbParams(keys, vals, 0);
    ++g_sessions;
    if (!c) throw Error(QStringLiteral("Out of memory while connecting"));
    if (PQstatus(c) != CONNECTION_OK) {
        QString msg = messageLines(QString::fromUtf8(PQerrorMessage(c)));
        PQfinish(c);
        if (msg.isEmpty()) msg = QStringLiteral("Cannot connect to the database server");
        throw Error(msg);
    }
    return std::make_unique<Session>(c);
}

}  // namespace db
