#pragma once
// A mail server on 127.0.0.1 for the tests: smtp_peer.py (aiosmtpd) run as a child process on a
// free port, started by the constructor and stopped by the destructor. It records every command,
// sign-in and message it receives; the accessors read that record.
//
//   peers::SmtpPeer peer({.user = "kmtr@test", .password = "secret"});
//   ... client sends to 127.0.0.1:peer.port() ...
//   peer.commands()  -> {"EHLO", "STARTTLS", "EHLO", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"}

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QProcess;

namespace peers {

class SmtpPeer {
  public:
    struct Config {
        bool startTls = true;  // offered, with the test CA's server certificate
        QString auth = QStringLiteral("LOGIN,PLAIN");  // mechanisms offered, or "none"
        QString user;                                  // the one account accepted
        QString password;
        bool closeInData = false;           // closes the connection inside the message data
        bool otherHostCertificate = false;  // STARTTLS with the test CA's certificate for
                                            // another host (testCertificates().otherHostCert)
        bool authRequired = false;          // MAIL without a sign-in is refused (530)
        QString emlFolder{};  // when set, each message is also kept there as an .eml file
        // Keeps silent this many seconds after the message's final "." before it answers
        // (0: answers at once); whether the client left during the silence is in events().
        int silentAfterDataSec = 0;
    };
    struct SignIn {
        int session;
        QString mechanism;
        QString user;
        QString password;
    };
    struct Message {
        int session;
        QString mailFrom;
        QStringList rcptTos;
        QByteArray data;  // as received, dot-stuffing undone
    };

    explicit SmtpPeer(const Config& config);
    ~SmtpPeer();
    SmtpPeer(const SmtpPeer&) = delete;
    SmtpPeer& operator=(const SmtpPeer&) = delete;

    int port() const { return port_; }

    QList<QJsonObject> entries() const;
    // Command words in the order received, over every session ("EHLO", "STARTTLS", ...).
    QStringList commands() const;
    // Commands received over TLS only.
    QStringList commandsOverTls() const;
    QList<SignIn> signIns() const;
    QList<Message> messages() const;
    // What happened after a message's final ".": "client left during the silence" or
    // "answered after the silence".
    QStringList events() const;
    int sessions() const;

  private:
    std::unique_ptr<QProcess> process_;
    QString logFile_;
    QString folder_;
    int port_ = 0;
};

}  // namespace peers
