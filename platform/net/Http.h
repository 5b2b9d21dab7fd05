#pragma once
// Synchronous HTTP(S) client over libcurl, used for the sound files, the EDI upload and the
// report service. Every call blocks until the answer is in. TLS always verifies the peer and
// its host name against the system store plus an optional extra CA file; nothing turns that
// off. Transport failures (name, connection, TLS, time-out) throw HttpError; an HTTP error
// status is an answer like any other and is returned to the caller.

#include <QByteArray>
#include <QList>
#include <QString>
#include <stdexcept>

class QIODevice;

namespace net {

// A failure below HTTP. The message is libcurl's own text; code() is its CURLcode.
class HttpError : public std::runtime_error {
  public:
    HttpError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

  private:
    int code_;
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

struct HttpOptions {
    int connectTimeoutMs = 60000;
    int timeoutMs = 0;  // whole exchange; 0: no limit
    // An exchange that moves no byte for this long fails (0: never), so a silent server
    // cannot hold the window forever.
    int idleTimeoutSec = 60;
    QByteArray userAgent;  // empty: no User-Agent header
    // Extra trusted CA certificates (PEM), on top of the system store. Empty: the setting
    // "tls/ca_file", which is itself empty by default.
    QString caFile;
    bool followRedirects = true;  // at most 5, http and https only
};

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
