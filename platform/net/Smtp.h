#pragma once
// Synchronous SMTP client over libcurl, and the MIME message it sends.
//
// libcurl speaks the protocol (EHLO, STARTTLS, AUTH, MAIL, RCPT, DATA with dot-stuffing, QUIT);
// the message itself is composed here, because libcurl encodes no display names and adds no
// Date or Message-ID. STARTTLS is used whenever the server offers it; with STARTTLS required, a
// server that does not offer it gets no AUTH and no message. AUTH never goes over an unencrypted
// connection: where TLS is not required and the server has none, the message goes without a
// sign-in. The client signs in only with AUTH LOGIN and only when the server offers LOGIN; a
// server that offers other mechanisms only gets the message without a sign-in. TLS always
// verifies the server's certificate and host name (system store plus an optional CA file),
// TLS 1.2 at least. Addresses are plain ASCII (no SMTPUTF8). Every failure throws SmtpError,
// whose text names the mail server and keeps the server's own words for a refusal. The call
// blocks until the exchange is over, ticking sys::waitTick() while it waits.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace net {

class SmtpError : public std::runtime_error {
  public:
    SmtpError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }  // the CURLcode; 0 for our own checks

  private:
    int code_;
};

struct MailAddress {
    QString name;     // display name; empty: the address alone
    QString address;  // addr-spec, e.g. "ion@demo.test"
};

struct MailMessage {
    MailAddress from;
    QList<MailAddress> to;
    QString subject;
    QString body;             // plain text; line ends become CR LF
    QStringList attachments;  // file paths, read when the message is composed, attached in
                              // order under their own file names
};

// The content type a file is sent with, from its extension ("application/octet-stream" when
// the extension is not known).
QByteArray contentTypeForFile(const QString& fileName);

// The message as it goes after DATA: headers (Date, From, To, Subject, Message-ID, MIME), the
// body and the attachments in Base64, every line ending in CR LF. Display names and a subject
// that are not plain ASCII go as RFC 2047 encoded words. An attachment that cannot be read
// throws SmtpError.
QByteArray composeMessage(const MailMessage& message,
                          const QDateTime& date = QDateTime::currentDateTime(),
                          const QByteArray& messageId = QByteArray());

struct SmtpOptions {
    QString host;
    int port = 25;
    QString user;      // empty: never sign in
    QString password;  // never logged or shown
    // false: STARTTLS when the server offers it, else the message goes without a sign-in.
    bool requireStartTls = true;
    int connectTimeoutMs = 30000;
    // The whole exchange, from the connection to the end of QUIT (0: no limit).
    int timeoutMs = 120000;
    // Extra trusted CA certificates (PEM) on top of the system store. Empty: the setting
    // "tls/ca_file".
    QString caFile;
};

// Sends message from message.from.address to every address of message.to.
void sendMail(const SmtpOptions& options, const MailMessage& message);
// Sends already composed bytes (see composeMessage).
void sendMail(const SmtpOptions& options, const QString& from, const QStringList& to,
              const QByteArray& composed);

}  // namespace net
