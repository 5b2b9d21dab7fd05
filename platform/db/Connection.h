#pragma once
// A PostgreSQL connection definition in disconnected mode: nothing stays connected. Every
// operation opens a session, runs, and closes it again; fetched rows live in the datasets.

#include <QString>
#include <memory>

typedef struct pg_conn PGconn;

namespace db {

class Session;

class Connection {
public:
    explicit Connection(const QString& name = QString()) : name_(name) {}

    const QString& name() const { return name_; }
    QString server;
    int port = 5432;
    QString database;
    QString user;
    QString password;          // never logged or shown
    QString sslMode = "prefer";  // libpq sslmode: disable, prefer, require, ...
    int connectTimeout = 15;     // seconds

    // Opens a session with the current settings; throws db::Error with the server's text.
    std::unique_ptr<Session> connect() const;

    // Counts every session opened (tests and benchmarks check how much work a step costs).
    static long long sessionsOpened();

private:
    QString name_;
};

// One connected session; closed when destroyed.
class Session {
public:
    explicit Session(PGconn* c) : conn_(c) {}
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    PGconn* pg() const { return conn_; }

private:
    PGconn* conn_;
};

}  // namespace db
