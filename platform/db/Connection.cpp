#include "platform/db/Connection.h"

#include <libpq-fe.h>

#include <QDeadlineTimer>
#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/db/Error.h"
#include "platform/sys/Wait.h"

#ifdef _WIN32
#include <winsock2.h>
#define poll WSAPoll
#else
#include <poll.h>
#endif

namespace db {

namespace {

std::atomic<long long> g_opened{0};
std::atomic<int> g_open{0};

// The connections that hold a session for the current action.
std::vector<Connection*>& holders() {
    static std::vector<Connection*> list;
    return list;
}

QString linkMessage(const QString& address, const QString& reason) {
    return QStringLiteral("Baza de date (%1): %2").arg(address, reason);
}

// Waits until fd is ready for events or ms have passed; true when it is ready (or in error,
// which the next libpq call reads and reports).
bool pollSocket(int fd, short events, int ms) {
    if (fd < 0) return true;
    pollfd p{};
    p.fd = fd;
    p.events = events;
    const int n = poll(&p, 1, ms);
    return n != 0;  // ready, or an error libpq will meet too
}

}  // namespace

long long Connection::sessionsOpened() { return g_opened.load(); }
int Connection::sessionsOpen() { return g_open.load(); }

Connection::~Connection() {
    auto& list = holders();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

QString Connection::address() const {
    return QStringLiteral("%1:%2")
        .arg(server.isEmpty() ? QStringLiteral("localhost") : server)
        .arg(port);
}

QByteArray Connection::settingsKey() const {
    // Everything a session was opened with: a change takes effect at the next statement.
    QByteArray key;
    for (const QString& part : {server, QString::number(port), database, user, password, sslMode,
                                QString::number(connectTimeout), QString::number(linkTimeout)}) {
        key += part.toUtf8();
        key += '\0';
    }
    return key;
}

void Connection::endAction() {
    if (holders().empty()) return;  // called after every event: nothing to do is the rule
    const std::vector<Connection*> list = holders();
    for (Connection* c : list) {
        Held& h = c->held_;
        h.failure.clear();
        if (h.session && h.session->busy()) {
            h.releaseWhenDone = true;  // closed by the statement that still uses it
            continue;
        }
        h.session.reset();
        h.releaseWhenDone = false;
        auto& l = holders();
        l.erase(std::remove(l.begin(), l.end(), c), l.end());
    }
}

std::unique_ptr<Session> Connection::connect() const {
    // Keyword arrays: no connection string is ever built from values.
    const QByteArray host = server.toUtf8(), portText = QByteArray::number(port),
                     db = database.toUtf8(), usr = user.toUtf8(), pwd = password.toUtf8(),
                     ssl = sslMode.isEmpty() ? QByteArray("prefer") : sslMode.toUtf8(),
                     timeout = QByteArray::number(connectTimeout);
    // A silent link: probes start after half the limit, every tenth of it, and the kernel gives
    // up once the limit has passed without an answer (tcp_user_timeout, in milliseconds, also
    // bounds data the server never acknowledges). A live server answers probes at once.
    const int limit = std::max(0, linkTimeout);
    const QByteArray keepalives = limit > 0 ? "1" : "0",
                     idle = QByteArray::number(std::max(1, limit / 2)),
                     interval = QByteArray::number(std::max(1, limit / 10)),
                     count = QByteArray::number(
                         std::max(1, limit - limit / 2) / std::max(1, limit / 10) + 1),
                     userTimeout = QByteArray::number(qint64(limit) * 1000);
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
                          "keepalives",
                          "keepalives_idle",
                          "keepalives_interval",
                          "keepalives_count",
                          "tcp_user_timeout",
                          nullptr};
    const char* vals[] = {host.constData(), portText.constData(), db.constData(), usr.constData(),
                          pwd.constData(), ssl.constData(), timeout.constData(), "UTF8", "wKalvo",
                          // Dates and times are read in ISO form whatever the database or role
                          // sets as its default style ("SQL, DMY" would give "12/06/2024").
                          "-c DateStyle=ISO", keepalives.constData(), idle.constData(),
                          interval.constData(), count.constData(), userTimeout.constData(),
                          nullptr};
    const QString where = address();
    PGconn* c = PQconnectStartParams(keys, vals, 0);
    ++g_opened;
    if (!c) throw Error(linkMessage(where, QStringLiteral("out of memory")));
    const auto fail = [&](const QString& reason) {
        QString msg =
            reason.isEmpty() ? messageLines(QString::fromUtf8(PQerrorMessage(c))) : reason;
        PQfinish(c);
        if (msg.isEmpty()) msg = QStringLiteral("conectarea a esuat");
        throw Error(linkMessage(where, msg));
    };
    if (PQstatus(c) == CONNECTION_BAD) fail(QString());
    // libpq's own connect_timeout holds only for a blocking connect: this one keeps the time.
    const QDeadlineTimer deadline(std::chrono::seconds(std::max(1, connectTimeout)));
    PostgresPollingStatusType st = PGRES_POLLING_WRITING;
    while (st != PGRES_POLLING_OK) {
        if (st == PGRES_POLLING_FAILED) fail(QString());
        const short events = st == PGRES_POLLING_READING ? POLLIN : POLLOUT;
        bool ready = false;
        while (!ready) {
            const qint64 left = deadline.remainingTime();
            if (left == 0)
                fail(QStringLiteral("conectarea nu s-a incheiat in %1 s").arg(connectTimeout));
            ready = pollSocket(PQsocket(c), events, int(std::min<qint64>(left, sys::kWaitTickMs)));
            sys::waitTick();
        }
        st = PQconnectPoll(c);
    }
    if (PQsetnonblocking(c, 1) != 0) fail(QString());
    return std::make_unique<Session>(c, where);
}

// ---- Session --------------------------------------------------------------------------------

Session::Session(PGconn* c, const QString& address) : conn_(c), address_(address) { ++g_open; }

Session::~Session() {
    if (conn_) PQfinish(conn_);
    --g_open;
}

void Session::failLink() {
    broken_ = true;
    busy_ = false;
    QString reason = messageLines(QString::fromUtf8(PQerrorMessage(conn_)));
    if (reason.isEmpty()) reason = QStringLiteral("legatura cu serverul s-a intrerupt");
    throw Error(linkMessage(address_, reason));
}

void Session::waitSocket(bool forWrite) {
    pollSocket(PQsocket(conn_), forWrite ? short(POLLIN | POLLOUT) : short(POLLIN),
               sys::kWaitTickMs);
    sys::waitTick();
}

void Session::flush() {
    for (;;) {
        const int r = PQflush(conn_);
        if (r == 0) return;
        if (r < 0) failLink();
        waitSocket(true);
        // The server may answer (or complain) before it has read everything.
        if (!PQconsumeInput(conn_)) failLink();
    }
}

bool Session::usable() {
    if (broken_ || PQstatus(conn_) != CONNECTION_OK || PQtransactionStatus(conn_) != PQTRANS_IDLE)
        return false;
    pollfd p{};
    p.fd = PQsocket(conn_);
    p.events = POLLIN;
    if (p.fd < 0) return false;
    // Nothing is expected while idle: what arrives is the server's farewell (a session it
    // ended) or the end of the stream.
    return poll(&p, 1, 0) == 0;
}

void Session::send(const QByteArray& sql, const QList<QByteArray>& values, bool singleRow) {
    std::vector<const char*> ptrs(values.size());
    for (int i = 0; i < values.size(); ++i)
        ptrs[i] = values[i].isNull() ? nullptr : values[i].constData();
    if (!PQsendQueryParams(conn_, sql.constData(), static_cast<int>(values.size()), nullptr,
                           ptrs.data(), nullptr, nullptr, 0)) {
        if (PQstatus(conn_) != CONNECTION_OK) failLink();
        QString msg = messageLines(QString::fromUtf8(PQerrorMessage(conn_)));
        throw Error(msg.isEmpty() ? QStringLiteral("The database statement failed") : msg);
    }
    busy_ = true;
    if (singleRow) PQsetSingleRowMode(conn_);
    flush();
}

PGresult* Session::nextResult() {
    while (PQisBusy(conn_)) {
        waitSocket(false);
        if (!PQconsumeInput(conn_)) failLink();
    }
    PGresult* r = PQgetResult(conn_);
    if (!r) {
        busy_ = false;
        if (PQstatus(conn_) != CONNECTION_OK) failLink();
        return nullptr;
    }
    // libpq reports a link lost while reading as an error result of the statement.
    if (PQresultStatus(r) == PGRES_FATAL_ERROR && PQstatus(conn_) != CONNECTION_OK) {
        PQclear(r);
        failLink();
    }
    return r;
}

QString serverMessage(PGresult* res, PGconn* conn) {
    if (res) {
        const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
        if (primary && *primary) return messageLines(QString::fromUtf8(primary));
        const QString all = messageLines(QString::fromUtf8(PQresultErrorMessage(res)));
        if (!all.isEmpty()) return all;
    }
    return messageLines(QString::fromUtf8(PQerrorMessage(conn)));
}

PGresult* Session::exec(const QByteArray& sql, const QList<QByteArray>& values) {
    send(sql, values, false);
    PGresult* kept = nullptr;
    QString failure;
    // Every result is read, so the session is idle again for the next statement.
    while (PGresult* r = nextResult()) {
        const ExecStatusType st = PQresultStatus(r);
        if (failure.isEmpty() && st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
            failure = serverMessage(r, conn_);
            if (failure.isEmpty()) failure = QStringLiteral("The database statement failed");
        }
        if (!kept && failure.isEmpty()) {
            kept = r;
        } else {
            PQclear(r);
        }
    }
    if (!failure.isEmpty()) {
        if (kept) PQclear(kept);
        throw Error(failure);
    }
    if (!kept) throw Error(QStringLiteral("The database statement failed"));
    return kept;
}

// ---- SessionUse -----------------------------------------------------------------------------

SessionUse::SessionUse(Connection& c) : con_(c) {
    Connection::Held& h = c.held_;
    if (c.unit == Connection::Unit::Statement || (h.session && h.session->busy())) {
        // One statement's own session (or a statement that runs while the action's session
        // waits for another: it never shares a session in the middle of an answer).
        own_ = c.connect();
        session_ = own_.get();
        return;
    }
    const QByteArray key = c.settingsKey();
    if (h.session && (h.key != key || !h.session->usable())) h.session.reset();
    if (!h.session) {
        if (!h.failure.isEmpty() && h.key == key) throw Error(h.failure);
        h.key = key;
        h.failure.clear();
        auto& list = holders();
        if (std::find(list.begin(), list.end(), &c) == list.end()) list.push_back(&c);
        try {
            h.session = c.connect();
        } catch (const Error& e) {
            h.failure = e.message();
            throw;
        }
    }
    session_ = h.session.get();
}

SessionUse::~SessionUse() {
    if (own_) return;  // closes with this object
    Connection::Held& h = con_.held_;
    if (h.session.get() != session_) return;
    // A statement that stopped half-way (its answer not read to the end) leaves a session that
    // cannot take the next one: it goes, like a broken one.
    if (session_->broken() || session_->busy() || h.releaseWhenDone) {
        h.session.reset();
        h.releaseWhenDone = false;
    }
}

}  // namespace db
