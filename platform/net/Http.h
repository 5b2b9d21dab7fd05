#pragma once
// Synchronous HTTP(S) client over libcurl, used for the sound files, the EDI upload and the
// report service. Every call blocks until the answer is in, ticking sys::waitTick() while it
// waits. TLS always verifies the peer and its host name against the system store plus an
// optional extra CA file; nothing turns that off. Every request has time limits (HttpOptions).
// Transport failures (name, connection, TLS, time-out) throw HttpError; an HTTP error status is
// an answer like any other and is returned to the caller.

#include <QByteArray>
#include <QList>
#include <QString>
#include <stdexcept>

class QIODevice;

namespace net {

// A failure below HTTP. The message names the service and its host, then the reason:
// "Serviciul de rapoarte (10.0.0.5:8443): SSL certificate problem: self-signed certificate".
// code() is libcurl's CURLcode (CURLE_OPERATION_TIMEDOUT, 28, for every time limit).
class HttpError : public std::runtime_error {
  public:
    HttpError(const std::string& message, int code, QString reason = {})
        : std::runtime_error(message), code_(code), reason_(std::move(reason)) {}
    int code() const { return code_; }
    const QString& reason() const { return reason_; }  // without service and host

  private:
    int code_;
    QString reason_;
};

struct HttpHeader {
    QByteArray name;
    QByteArray value;
};
using HttpHeaders = QList<HttpHeader>;

// One part of a multipart/form-data body (RFC 7578): a name and the data, no file name.
struct FormPart {
    QByteArray name;
    QByteArray data;
    QByteArray contentType;  // empty: the part carries no Content-Type
};

struct HttpResponse {
    int status = 0;
    QString reason;       // the reason phrase of the last status line, as the server sent it
    HttpHeaders headers;  // of the last response (after redirects and 100-continue)
    QByteArray body;      // empty for getToFile, whose body went into the file

    QByteArray header(const QByteArray& name) const;  // first match, case-insensitive
};

// "wKalvo/<version>": the User-Agent every request of the program carries unless told otherwise.
QByteArray defaultUserAgent();

// Options of a request. A client is cheap: make one per request when a request needs its own.
struct HttpOptions {
    // Named with the host in every error; empty: "Serverul HTTP".
    QString service;
    int connectTimeoutMs = 60000;
    // The whole exchange, connection included; 0: no limit. Callers take it from their
    // service's setting, so a server that answers slowly but steadily cannot hold a window.
    int timeoutMs = 120000;
    // From the connection until the request is sent, and from then until the whole answer is
    // in; 0: no limit of its own (the overall one still holds).
    int sendTimeoutMs = 0;
    int answerTimeoutMs = 0;
    // An exchange that moves no byte for this long fails (0: never), so a silent server
    // cannot hold the window forever.
    int idleTimeoutSec = 60;
    QByteArray userAgent = defaultUserAgent();  // empty: no User-Agent header
    // Extra trusted CA certificates (PEM), on top of the system store. Empty: the setting
    // "tls/ca_file", which is itself empty by default.
    QString caFile;
    // The system store as a PEM bundle; empty: libcurl's own (on Debian the ca-certificates
    // package's /etc/ssl/certs/ca-certificates.crt).
    QString caBundle;
    // GETs only, at most 5, http and https only. A POST never follows one: it would be sent
    // again, or turned into a GET.
    bool followRedirects = true;
    // HTTP/1.1 even where HTTP/2 could be negotiated, so every answer has a reason phrase.
    bool forceHttp11 = false;
};

// A time-limit setting in milliseconds ("report/timeout_ms"); a missing, malformed or
// non-positive value gives the default, so no request is ever left without a limit.
int timeoutSetting(const QString& key, int defaultMs);

// "host:port" as the URL names it (the port only when it names one), as errors show it.
QString hostOf(const QString& url);

class HttpClient {
  public:
    explicit HttpClient(HttpOptions options = {});

    HttpOptions& options() { return options_; }
    const HttpOptions& options() const { return options_; }

    HttpResponse get(const QString& url, const HttpHeaders& headers = {});
    // Writes the body into `sink` whatever the status; what arrived before a transport error
    // stays written.
    HttpResponse get(const QString& url, QIODevice& sink, const HttpHeaders& headers = {});
    // Creates (or empties) the file at `path`, then as get(url, sink).
    HttpResponse getToFile(const QString& url, const QString& path,
                           const HttpHeaders& headers = {});

    HttpResponse post(const QString& url, const QByteArray& body, const HttpHeaders& headers = {});
    // The client writes Content-Type multipart/form-data with a random boundary; don't pass
    // one in `headers`.
    HttpResponse postMultipart(const QString& url, const QList<FormPart>& parts,
                               const HttpHeaders& headers = {});

  private:
    HttpOptions options_;
};

}  // namespace net
