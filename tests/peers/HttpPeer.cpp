/*
 * Runs an HTTP or HTTPS server from the httplib library on a thread of its own, records each
 * request as a RecordedRequest and answers it with what the test set for its path. The constructor
 * builds a plain or TLS server and, for TLS, hooks ALPN recording. start() then installs the
 * multipart hiding step, the exception handler and a catch-all route for each method, binds a free
 * port and waits for the loop. serve() is the body of every route. The mutex guards the handlers,
 * the fallback, the recorded requests and the ALPN offers, which the test thread reads and changes
 * while requests arrive.
 */
#include "tests/peers/HttpPeer.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <QMap>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tests/peers/Certificates.h"

namespace peers {

namespace {

// The server library parses multipart bodies into parts and keeps no raw bytes. Tests want the
// bytes as they came, so the pre-routing step hides the type behind this mark and the
// recording step takes it off again.
const std::string kHiddenMultipart = "x-peer-raw+";

// Both helpers copy by explicit size, so zero bytes inside a body survive in either direction.
QByteArray bytes(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }
std::string str(const QByteArray& b) { return std::string(b.constData(), size_t(b.size())); }

// Gets the request after pre-routing, so a multipart Content-Type still carries the mark.
// rfind(mark, 0) matches only at the start: "x-peer-raw+multipart/form-data; boundary=b" becomes
// "multipart/form-data; boundary=b", and a value with the mark further in stays as it is.
RecordedRequest record(const httplib::Request& req) {
    RecordedRequest r;
    r.method = bytes(req.method);
    r.target = bytes(req.target);
    r.path = bytes(req.path);
    for (const auto& [name, value] : req.headers) {
        std::string v = value;
        if (v.rfind(kHiddenMultipart, 0) == 0) v.erase(0, kHiddenMultipart.size());
        r.headers.append({bytes(name), bytes(v)});
    }
    // The library saw no multipart type, so it did not split the body into parts and req.body
    // holds the bytes as they came.
    r.body = bytes(req.body);
    return r;
}

}  // namespace

// Scans in recorded order. A missing header and a header with an empty value both give an empty
// array; hasHeader tells them apart.
QByteArray RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

struct HttpPeer::Impl {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = -1;
    bool tls = false;
    // Set by the server thread once listen_after_bind returns, so start() stops waiting even when
    // the loop never ran.
    std::atomic<bool> loopEnded{false};
    // Read by dripping content providers, so stop() does not wait out a slow body.
    std::atomic<bool> stopping{false};

    mutable std::mutex mutex;
    QMap<QByteArray, Handler> handlers;
    Handler others;
    QList<RecordedRequest> requests;
    QList<QByteArray> alpn;

    // Notes what the client offers and picks nothing, so the handshake goes on as HTTP/1.1.
    static int onAlpn(SSL*, const unsigned char**, unsigned char*, const unsigned char* in,
                      unsigned int inlen, void* arg) {
        // The offer is in ALPN wire form: a length byte, then that many bytes of name. For a
        // length byte 2, "h2", a length byte 8 and "http/1.1", the loop reads both names and
        // records "h2,http/1.1". min() clips a length that runs past inlen, so the copy stays
        // inside the buffer.
        auto* self = static_cast<Impl*>(arg);
        QByteArrayList names;
        for (unsigned int i = 0; i < inlen;) {
            const unsigned int n = in[i++];
            names << QByteArray(reinterpret_cast<const char*>(in + i), int(std::min(n, inlen - i)));
            i += n;
        }
        std::lock_guard lock(self->mutex);
        self->alpn << names.join(',');
        // With NOACK, OpenSSL goes on with the handshake without choosing a protocol.
        return SSL_TLSEXT_ERR_NOACK;
    }

    // The cast holds because this is called only after an SSLServer has been made.
    void watchAlpn() {
        // A server whose certificate did not load has no context; start() then refuses it.
        if (SSL_CTX* ctx = static_cast<httplib::SSLServer*>(server.get())->ssl_context())
            SSL_CTX_set_alpn_select_cb(ctx, &Impl::onAlpn, this);
    }

    // The handler is copied under the lock and called outside it. A slow handler then holds up
    // neither the test thread's accessors nor the recording of other requests. handlers.value
    // falls back to the handleOthers handler, and when that is empty too, the answer is 404 naming
    // the path.
    void serve(const httplib::Request& req, httplib::Response& res) {
        RecordedRequest r = record(req);
        Handler handler;
        {
            std::lock_guard lock(mutex);
            requests.append(r);
            handler = handlers.value(r.path, others);
        }
        const Answer a = handler ? handler(r) : Answer(404, "no answer set for " + r.path);
        res.status = a.status;
        for (const auto& [name, value] : a.headers) res.set_header(str(name), str(value));
        // Without dripping, the whole body goes out in one piece.
        if (a.dripMs <= 0) {
            res.set_content(str(a.body), str(a.contentType));
            return;
        }
        // The library calls the provider with the offset of the next byte. Each call waits dripMs
        // in 10 ms steps, checking stopping, then writes one byte. The steps round the wait up: 15
        // ms per byte waits 20 ms, so a 3-byte body takes about 60 ms. Returning false, whether
        // from stopping or from a sink the client left, ends the answer.
        res.set_content_provider(
            size_t(a.body.size()), str(a.contentType),
            [this, body = a.body, ms = a.dripMs](size_t offset, size_t, httplib::DataSink& sink) {
                for (int waited = 0; waited < ms; waited += 10) {
                    if (stopping) return false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                return sink.is_writable() && sink.write(body.constData() + offset, 1);
            });
    }

    void start() {
        // is_valid is false for an SSLServer whose certificate or key did not load.
        if (!server->is_valid()) throw std::runtime_error("the test HTTP server cannot start");
        // Prefixing the mark keeps the library from taking the body apart as multipart. Unhandled
        // lets routing go on to the catch-all routes.
        server->set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
            auto it = req.headers.find("Content-Type");
            if (it != req.headers.end() && it->second.rfind("multipart/form-data", 0) == 0) {
                // The request object is the server's own, not a constant one.
                const_cast<std::string&>(it->second).insert(0, kHiddenMultipart);
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // An exception thrown in a handler becomes a 500 answer whose body is the exception's
        // message.
        server->set_exception_handler(
            [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
                std::string what = "handler failed";
                try {
                    std::rethrow_exception(ep);
                } catch (const std::exception& e) {
                    what = e.what();
                } catch (...) {
                }
                res.status = 500;
                res.set_content(what, "text/plain");
            });
        auto serveFn = [this](const httplib::Request& req, httplib::Response& res) {
            serve(req, res);
        };
        // The regex matches every path, so all requests reach serve(), which does the lookup by
        // exact path.
        const std::string any = ".*";
        server->Get(any, serveFn);
        server->Post(any, serveFn);
        server->Put(any, serveFn);
        server->Patch(any, serveFn);
        server->Delete(any, serveFn);
        server->Options(any, serveFn);

        // Each write goes out at once, as production HTTP servers send (TCP_NODELAY). With
        // Nagle's algorithm the last piece of a large answer waits for the client's acknowledgment,
        // which a client that reads as fast as it arrives delays by about 40 ms, at random.
        server->set_tcp_nodelay(true);
        // Port selection is left to the system; the call returns zero or less when binding fails.
        port = server->bind_to_any_port("127.0.0.1");
        if (port <= 0) throw std::runtime_error("the test HTTP server cannot bind 127.0.0.1");
        thread = std::thread([this] {
            server->listen_after_bind();
            loopEnded = true;
        });
        // stop() only reaches a server that has entered its loop.
        while (!server->is_running() && !loopEnded) std::this_thread::yield();
    }
};

// UntrustedHttps is the last branch of both choices, so it gets the self-signed pair. The local
// arrays keep the path bytes alive while the SSLServer constructor reads them.
HttpPeer::HttpPeer(Scheme scheme) : d(std::make_unique<Impl>()) {
    if (scheme == Scheme::Http) {
        d->server = std::make_unique<httplib::Server>();
    } else {
        const TestCertificates& c = testCertificates();
        const QString certFile = scheme == Scheme::Https            ? c.serverCert
                                 : scheme == Scheme::OtherHostHttps ? c.otherHostCert
                                                                    : c.selfSignedCert;
        const QString keyFile = scheme == Scheme::Https            ? c.serverKey
                                : scheme == Scheme::OtherHostHttps ? c.otherHostKey
                                                                   : c.selfSignedKey;
        const QByteArray cert = certFile.toLocal8Bit();
        const QByteArray key = keyFile.toLocal8Bit();
        d->server = std::make_unique<httplib::SSLServer>(cert.constData(), key.constData());
        d->tls = true;
        d->watchAlpn();
    }
    d->start();
}

// The toLocal8Bit temporaries live until the end of the full expression, which covers the
// constructor call.
HttpPeer::HttpPeer(const QString& certFile, const QString& keyFile) : d(std::make_unique<Impl>()) {
    d->server = std::make_unique<httplib::SSLServer>(certFile.toLocal8Bit().constData(),
                                                     keyFile.toLocal8Bit().constData());
    d->tls = true;
    d->watchAlpn();
    d->start();
}

HttpPeer::~HttpPeer() { stop(); }

// A joined thread is no longer joinable, so a second call returns at once. stopping is set before
// server->stop() so that dripping answers quit instead of keeping the loop busy.
void HttpPeer::stop() {
    if (!d->thread.joinable()) return;
    d->stopping = true;
    d->server->stop();
    d->thread.join();
}

int HttpPeer::port() const { return d->port; }

QString HttpPeer::hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(d->port); }

QString HttpPeer::baseUrl() const {
    return (d->tls ? QStringLiteral("https://") : QStringLiteral("http://")) + hostAndPort();
}

QString HttpPeer::url(const QString& pathAndQuery) const { return baseUrl() + pathAndQuery; }

void HttpPeer::answer(const QByteArray& path, const Answer& answer) {
    // The answer is copied into the handler, so every request to the path gets the same answer.
    handle(path, [answer](const RecordedRequest&) { return answer; });
}

void HttpPeer::handle(const QByteArray& path, Handler handler) {
    std::lock_guard lock(d->mutex);
    // insert replaces any earlier handler for the same path.
    d->handlers.insert(path, std::move(handler));
}

void HttpPeer::handleOthers(Handler handler) {
    std::lock_guard lock(d->mutex);
    d->others = std::move(handler);
}

QList<RecordedRequest> HttpPeer::requests() const {
    std::lock_guard lock(d->mutex);
    return d->requests;
}

QList<QByteArray> HttpPeer::alpnOffers() const {
    std::lock_guard lock(d->mutex);
    return d->alpn;
}

// Only the requests are cleared; the ALPN offers stay.
void HttpPeer::clearRequests() {
    std::lock_guard lock(d->mutex);
    d->requests.clear();
}

}  // namespace peers
