#pragma once
// A PostgreSQL connection definition in disconnected mode: nothing stays connected while the
// program is idle. A session is opened when a statement needs the server and closed again
// either after that statement or, for a connection whose unit is the operator's action, when
// the action ends (endAction(), called where control goes back to the event loop). Fetched rows
// live in the datasets; every statement commits by itself.
//
// Every wait on the server (connect, send, answer) polls the socket and calls sys::waitTick()
// at least every sys::kWaitTickMs. A link that goes silent (no packet comes back) ends with an
// error after about linkTimeout seconds, through TCP keepalives and the TCP user time-out; a
// server that is alive and busy keeps answering those, so a long statement is not cut off.

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace db {

class Session;

class Connection {
  public:
    explicit Connection(const QString& name = QString()) : name_(name) {}
    ~Connection();
    // A copy takes the settings, never the session held.

    const QString& name() const { return name_; }
    QString server;
    int port = 5432;
    QString database;
    QString user;
    QString password;            // never logged or shown
    QString sslMode = "prefer";  // libpq sslmode: disable, prefer, require, ...
    int connectTimeout = 15;     // seconds for the whole connect
    int linkTimeout = 30;        // seconds a silent link is given; 0: the system's own rules

    // What a session serves: one statement, or every statement of the operator's action.
    enum class Unit { Statement, Action };
    Unit unit = Unit::Statement;

    // Opens a session with the current settings; throws db::Error naming the server.
    std::unique_ptr<Session> connect() const;

    // "host:port", as errors name the server.
    QString address() const;

    // Ends the operator's action: closes every session held for it. A statement still waiting
    // on its session (a wait hook that ran an event loop) keeps it until it is done.
    static void endAction();

    // Counts every session opened, and those open now (tests and benchmarks check how much work
    // a step costs and that nothing stays connected).
    static long long sessionsOpened();
    static int sessionsOpen();

  private:
    friend class SessionUse;
    QByteArray settingsKey() const;

    QString name_;
    // The current action's session (unit Action only): the settings it was opened with, and a
    // connect that failed in this action, which its later statements meet without trying again.
    struct Held {
        std::unique_ptr<Session> session;
        QByteArray key;
        QString failure;
        bool releaseWhenDone = false;
        Held() = default;
        Held(const Held&) {}
        Held& operator=(const Held&) { return *this; }
    };
    Held held_;
};

// One connected session; closed when destroyed. Sends statements and waits for their answers
// without blocking on the socket.
class Session {
  public:
    Session(PGconn* c, const QString& address);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    PGconn* pg() const { return conn_; }

    // Runs sql ($n placeholders, values as text, null QByteArray for SQL null) and returns its
    // one result; throws db::Error with the server's text, or naming the server when the link
    // broke. The caller clears the result.
    PGresult* exec(const QByteArray& sql, const QList<QByteArray>& values);

    // The same in steps: send, then take results until nextResult() gives nullptr. With
    // singleRow the rows come one result each.
    void send(const QByteArray& sql, const QList<QByteArray>& values, bool singleRow);
    PGresult* nextResult();

    // The link broke: the session must not be used again.
    bool broken() const { return broken_; }
    // True while a statement waits for its answer.
    bool busy() const { return busy_; }
    // Whether the session can take a statement: still connected, idle, and nothing arrived
    // since its last answer (a server that ends a session says so on the socket).
    bool usable();

    // The error of a broken link: "Baza de date (host:port): <libpq's reason>".
    [[noreturn]] void failLink();

  private:
    void flush();
    void waitSocket(bool forWrite);

    PGconn* conn_;
    QString address_;
    bool broken_ = false;
    bool busy_ = false;
};

// The text of a failed statement as the operator reads it: the server's primary message when
// the result has one, else the result's whole message, else the connection's, one line each.
QString serverMessage(PGresult* res, PGconn* conn);

// One statement's use of its connection's session: the action's session when the connection
// keeps one (opened now when there is none, or when the one held is broken or was opened with
// other settings), else a session of its own that closes with this object. A session whose
// link broke is dropped, never used again.
class SessionUse {
  public:
    explicit SessionUse(Connection& c);
    ~SessionUse();
    SessionUse(const SessionUse&) = delete;
    SessionUse& operator=(const SessionUse&) = delete;
    Session& operator*() const { return *session_; }
    Session* operator->() const { return session_; }

  private:
    Connection& con_;
    std::unique_ptr<Session> own_;
    Session* session_ = nullptr;
};

}  // namespace db
