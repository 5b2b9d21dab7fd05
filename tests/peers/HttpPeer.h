#pragma once
// An HTTP or HTTPS server on 127.0.0.1 (ephemeral port, background thread) that answers each
// path with what the test has set and records every request as it arrived.
//
//   peers::HttpPeer peer(peers::HttpPeer::Scheme::Https);
//   peer.answer("/UploadDocument", peers::Answer(200, "ok"));
//   peer.answer("/old", peers::Answer(302).withHeader("Location", "/new"));
//   ... client posts to peer.url("/UploadDocument") ...
//   peer.requests()[0].body  -> the bytes on the wire (multipart bodies included)
//
// The reason phrase of an answer is the standard one of its status code ("Not Found" for 404),
// which is what the server library writes. A path without an answer gets 404.

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace peers {

struct RecordedRequest {
    QByteArray method;
    QByteArray target;                             // path with query, as on the request line
    QByteArray path;                               // without the query
    QList<QPair<QByteArray, QByteArray>> headers;  // sorted by name, case-insensitively
    QByteArray body;                               // exactly as received

    QByteArray header(const QByteArray& name) const;  // first match, case-insensitive
    bool hasHeader(const QByteArray& name) const;
};

struct Answer {
    Answer(int status = 200, QByteArray body = {}, QByteArray contentType = "text/plain")
        : status(status), body(std::move(body)), contentType(std::move(contentType)) {}
    Answer& withHeader(const QByteArray& name, const QByteArray& value) {
        headers.append({name, value});
        return *this;
    }
    // Sends the body one byte at a time, this many milliseconds apart: a server that answers
    // slowly but steadily. The peer stops sending when the client goes or the peer stops.
    Answer& dripping(int msPerByte) {
        dripMs = msPerByte;
        return *this;
    }

    int status;
    QByteArray body;
    QByteArray contentType;
    QList<QPair<QByteArray, QByteArray>> headers;  // extra headers
    int dripMs = 0;
};

using Handler = std::function<Answer(const RecordedRequest&)>;

class HttpPeer {
  public:
    enum class Scheme {
        Http,
        Https,           // certificate for 127.0.0.1 signed by testCertificates().caFile
        UntrustedHttps,  // self-signed certificate for 127.0.0.1 that nobody trusts
        OtherHostHttps,  // signed by the test CA, but for another host name than 127.0.0.1
    };

    explicit HttpPeer(Scheme scheme = Scheme::Http);
    HttpPeer(const QString& certFile, const QString& keyFile);  // HTTPS with these files
    ~HttpPeer();
    HttpPeer(const HttpPeer&) = delete;
    HttpPeer& operator=(const HttpPeer&) = delete;

    int port() const;
    QString baseUrl() const;                         // "http://127.0.0.1:<port>" (or https)
    QString url(const QString& pathAndQuery) const;  // baseUrl() + pathAndQuery
    QString hostAndPort() const;                     // "127.0.0.1:<port>"

    // Canned answer (or handler) for one path, any method; the query is not looked at.
    void answer(const QByteArray& path, const Answer& answer);
    void handle(const QByteArray& path, Handler handler);
    // The handler of every path that has none of its own (instead of the 404).
    void handleOthers(Handler handler);

    QList<RecordedRequest> requests() const;
    // The application protocols (ALPN) each TLS client offered, one entry per handshake that
    // offered any, e.g. "h2,http/1.1". The peer itself always speaks HTTP/1.1.
    QList<QByteArray> alpnOffers() const;
    void clearRequests();

    void stop();  // idempotent; the destructor calls it

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace peers
