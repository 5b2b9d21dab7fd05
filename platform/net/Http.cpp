/*
 * Carries out each HttpClient call as one Request. The constructor builds a fresh libcurl handle
 * with its protocol, TLS, time-limit, header and callback options. setBody or setForm then turn it
 * into a POST, and perform runs it through curl::performTicking. The handle's callbacks share one
 * Exchange with the Request: onHeader keeps the last status line's reason and headers, onBody
 * fills the body or a sink, and onProgress keeps the send and answer limits. When the transfer
 * fails, fail() turns the CURLcode and what the Exchange saw into an HttpError that names the
 * service and host.
 */
#include "platform/net/Http.h"

#include <curl/curl.h>

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QStringDecoder>
#include <QUrl>
#include <chrono>
#include <memory>

#include "platform/net/Curl.h"
#include "platform/sys/Settings.h"

namespace net {

namespace {

// libcurl's set-up, once per process, before any handle exists.
void initCurlOnce() {
    if (const CURLcode rc = curl::initOnce(); rc != CURLE_OK)
        throw HttpError(curl_easy_strerror(rc), rc);
}

using curl::Easy;
using curl::Mime;
using curl::Slist;

// Reason phrases are meant to be ASCII; a server that sends UTF-8 gets it read as such, and
// anything else is taken as Latin-1 rather than mangled.
QString decodeReason(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // A phrase with any invalid UTF-8 sequence is read again, whole, as Latin-1, which maps every
    // byte to a character, so the fallback itself cannot fail.
    if (utf8.hasError()) text = QString::fromLatin1(bytes);
    return text;
}

using Clock = std::chrono::steady_clock;

// The state one transfer shares between the Request and libcurl's callbacks, which receive its
// address as their user pointer; it is a member of the Request, so its address stays fixed until
// perform returns.
struct Exchange {
    HttpResponse response;
    // Null: the body collects in response.body; otherwise every chunk goes to the sink and
    // response.body stays empty.
    QIODevice* sink = nullptr;
    QString sinkError;

    CURL* easy = nullptr;
    // The send and answer limits, watched from libcurl's progress callback.
    bool tls = false;
    bool uploads = false;  // a request body is sent
    int sendLimitMs = 0;
    int answerLimitMs = 0;
    // connected and sent mark the phase boundaries; phaseStart is when the current phase began
    // (sending after the connection, answering after the request is sent), and each limit counts
    // from it.
    bool connected = false;
    bool sent = false;
    Clock::time_point phaseStart;
    // Tells fail() which limit made onProgress abort, so it can report a time-out rather than a
    // plain abort.
    enum class Limit { None, Send, Answer } limitReached = Limit::None;
};

// libcurl calls this once per received header line, line end included, for every response of the
// exchange; returning the full length accepts the line.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t length = size * count;
    QByteArray line(data, static_cast<qsizetype>(length));
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    if (line.startsWith("HTTP/")) {
        // A new status line (redirect, 100-continue, final answer): forget the previous one.
        ex->response.reason.clear();
        ex->response.headers.clear();
        if (!ex->sent) {  // the server answers: whatever was to be sent is gone
            ex->sent = true;
            ex->phaseStart = Clock::now();
        }
        // Example: "HTTP/1.1 404 Not Found" gives codeStart 8, reasonStart 12 and reason "Not
        // Found"; "HTTP/2 200" has no second blank and leaves the reason empty.
        const qsizetype codeStart = line.indexOf(' ');
        const qsizetype reasonStart = codeStart < 0 ? -1 : line.indexOf(' ', codeStart + 1);
        if (reasonStart >= 0)
            ex->response.reason = decodeReason(line.mid(reasonStart + 1).trimmed());
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        // colon > 0 skips the blank line that ends each header block and any line that starts with
        // a colon.
        ex->response.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return length;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t length = size * count;
    if (ex->sink == nullptr) {
        QByteArray& body = ex->response.body;
        // Room for the announced length at once: growing a large answer step by step copies it
        // again and again and holds two copies at the top. A lying length costs a bounded guess.
        if (body.isEmpty() && ex->easy != nullptr) {
            // Runs only for the first chunk, while the body is still empty, and is capped at 256
            // MiB: an announced 10 000 000 bytes reserves exactly that, while an announced 2 GiB
            // reserves 268 435 456.
            curl_off_t announced = -1;
            if (curl_easy_getinfo(ex->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
                    CURLE_OK &&
                announced > 0)
                body.reserve(qsizetype(qMin<curl_off_t>(announced, curl_off_t(256) << 20)));
        }
        body.append(data, static_cast<qsizetype>(length));
        return length;
    }
    // A short write counts as a failure; whatever was written before it stays in the sink.
    if (ex->sink->write(data, static_cast<qint64>(length)) != static_cast<qint64>(length)) {
        ex->sinkError = ex->sink->errorString();
        return 0;  // makes libcurl stop with CURLE_WRITE_ERROR
    }
    return length;
}

// A limit of 0 or less never runs out.
bool beyond(Clock::time_point since, int limitMs) {
    return limitMs > 0 && Clock::now() - since > std::chrono::milliseconds(limitMs);
}

// Called by libcurl at least once a second while a request runs; a non-zero return stops it.
int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
    auto* ex = static_cast<Exchange*>(user);
    // Nothing is timed before the connection, which the connect limit covers; for https the
    // connection counts only once libcurl reports a non-zero TLS handshake time.
    if (!ex->connected) {
        curl_off_t at = 0;
        curl_easy_getinfo(ex->easy, ex->tls ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T,
                          &at);
        if (at <= 0) return 0;
        ex->connected = true;
        ex->phaseStart = Clock::now();
    }
    if (!ex->sent) {
        // Until libcurl starts the body its total is 0, which is not "all sent" for a POST.
        const bool bodySent = ex->uploads ? ultotal > 0 && ulnow >= ultotal : true;
        // Example: a POST of 1000 bytes at ulnow 600 is still sending, so the send limit is
        // checked; at ulnow 1000, or once any answer byte arrives, the answer phase starts. A
        // request without a body counts as sent at the first call after connecting.
        if (bodySent || dlnow > 0) {
            ex->sent = true;
            ex->phaseStart = Clock::now();
        } else if (beyond(ex->phaseStart, ex->sendLimitMs)) {
            // A non-zero return makes libcurl end with CURLE_ABORTED_BY_CALLBACK, which fail()
            // maps back through limitReached.
            ex->limitReached = Exchange::Limit::Send;
            return 1;
        }
    }
    // The answer limit runs from whichever of onProgress and onHeader first saw the request as
    // sent.
    if (ex->sent && beyond(ex->phaseStart, ex->answerLimitMs)) {
        ex->limitReached = Exchange::Limit::Answer;
        return 1;
    }
    return 0;
}

// "2 s", "1.5 s"
QString seconds(int ms) { return QString::number(ms / 1000.0) + QStringLiteral(" s"); }

// A CR or LF inside header text would start another header line, so such text is refused before
// anything is sent.
void checkHeaderText(const QByteArray& text) {
    if (text.contains('\r') || text.contains('\n'))
        throw std::invalid_argument("Un antet HTTP contine un sfarsit de rand");
}

void appendHeader(Slist& list, const QByteArray& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.constData());
    if (grown == nullptr) throw std::bad_alloc();
    // Once the list is non-empty, curl_slist_append hands back the same head pointer; releasing
    // first keeps reset from freeing the list it is given.
    list.release();
    list.reset(grown);
}

// Case-insensitive, as HTTP header names are; this lets a caller's Content-Type or Expect take the
// place of the blanks this file would add.
bool hasHeader(const HttpHeaders& headers, const QByteArray& name) {
    for (const HttpHeader& h : headers)
        if (h.name.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Single use: construct it, then optionally call setSink, setBody or setForm, then call perform
// once, which moves the response out. The buffers the handle reads during the transfer (error
// text, body, header list, trust, Exchange) are members, so they live as long as the handle.
class Request {
  public:
    Request(const HttpOptions& options, const QString& url, const HttpHeaders& headers)
        : url_(url.toUtf8()), options_(options) {
        const QString service =
            options.service.isEmpty() ? QStringLiteral("Serverul HTTP") : options.service;
        const QString host = hostOf(url);
        who_ = host.isEmpty() ? service : service + QStringLiteral(" (") + host + ')';
        initCurlOnce();
        easy_.reset(curl_easy_init());
        if (!easy_) throw HttpError("Nu se poate pregati cererea HTTP", CURLE_FAILED_INIT);
        CURL* h = easy_.get();
        // Cleared so that fail() can tell whether libcurl wrote a message of its own.
        errorText_[0] = '\0';
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText_);
        curl_easy_setopt(h, CURLOPT_URL, url_.constData());
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        // Addresses come from the databases: nothing but HTTP(S) may be reached through them.
#if LIBCURL_VERSION_NUM >= 0x075500
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
        curl_easy_setopt(h, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectTimeoutMs));
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(options.timeoutMs));
        // The body callback asks the handle for the announced length; the limits below too.
        ex_.easy = h;
        // The progress callback is installed only when a send or answer limit is set; otherwise
        // tls, the limits and the phase flags stay unused.
        if (options.sendTimeoutMs > 0 || options.answerTimeoutMs > 0) {
            ex_.tls = url.startsWith(QStringLiteral("https:"), Qt::CaseInsensitive);
            ex_.sendLimitMs = options.sendTimeoutMs;
            ex_.answerLimitMs = options.answerTimeoutMs;
            curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
            curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ex_);
            curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        }
        if (options.forceHttp11) curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        if (options.idleTimeoutSec > 0) {
            // Less than 1 byte per second over idleTimeoutSec seconds makes libcurl fail with a
            // time-out, so 60 s of silence ends the exchange.
            curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(options.idleTimeoutSec));
        }
        if (!options.userAgent.isEmpty()) {
            checkHeaderText(options.userAgent);
            userAgent_ = options.userAgent;
            curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent_.constData());
        }
        if (options.followRedirects) {
            curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
        }
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex_);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex_);

        // An empty caFile falls back to the setting; when both are empty, only the system store is
        // trusted.
        const QString caFile =
            options.caFile.isEmpty() ? sys::setting(QStringLiteral("tls/ca_file")) : options.caFile;
        useTrust(QFile::encodeName(options.caBundle), QFile::encodeName(caFile));

        for (const HttpHeader& header : headers) {
            checkHeaderText(header.name);
            checkHeaderText(header.value);
            // "Name;" is libcurl's way to send a header with an empty value.
            appendHeader(headers_, header.value.isEmpty() ? header.name + ';'
                                                          : header.name + ": " + header.value);
        }
        // Kept so that setBody and noExpect can leave the caller's own Content-Type or Expect as
        // it was given.
        caller_ = headers;
    }

    void setSink(QIODevice* sink) { ex_.sink = sink; }

    void setBody(const QByteArray& body) {
        // libcurl reads CURLOPT_POSTFIELDS from this buffer during the transfer without copying
        // it, so the copy is held as a member.
        body_ = body;
        // An empty body has nothing to send, so the send phase ends as soon as the connection is
        // up.
        ex_.uploads = !body_.isEmpty();
        noRedirects();
        curl_easy_setopt(easy_.get(), CURLOPT_POST, 1L);
        // The size is set before the data, so libcurl does not measure the body with strlen, which
        // would stop at a zero byte.
        curl_easy_setopt(easy_.get(), CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body_.size()));
        curl_easy_setopt(easy_.get(), CURLOPT_POSTFIELDS, body_.constData());
        // libcurl would label the body as a urlencoded form; without a type of the caller's
        // the body goes unlabelled.
        if (!hasHeader(caller_, "Content-Type")) appendHeader(headers_, "Content-Type:");
        noExpect();
    }

    void setForm(const QList<FormPart>& parts) {
        mime_.reset(curl_mime_init(easy_.get()));
        if (!mime_) throw std::bad_alloc();
        for (const FormPart& p : parts) {
            curl_mimepart* part = curl_mime_addpart(mime_.get());
            if (part == nullptr) throw std::bad_alloc();
            curl_mime_name(part, p.name.constData());
            curl_mime_data(part, p.data.constData(), size_t(p.data.size()));
            if (!p.contentType.isEmpty()) {
                checkHeaderText(p.contentType);
                curl_mime_type(part, p.contentType.constData());
            }
        }
        curl_easy_setopt(easy_.get(), CURLOPT_MIMEPOST, mime_.get());
        ex_.uploads = true;  // boundaries at least
        noRedirects();
        noExpect();
    }

    HttpResponse perform() {
        CURL* h = easy_.get();
        // Set here rather than in the constructor, because setBody, setForm and noExpect may still
        // append headers.
        if (headers_) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_.get());
        const CURLcode rc = curl::performTicking(h);
        if (rc != CURLE_OK) fail(rc);
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        ex_.response.status = int(status);
        // Moved out: the Request is spent after one perform.
        return std::move(ex_.response);
    }

  private:
    // Starts from libcurl's own message and replaces it where the cause is known better. The
    // thrown message is prefixed with who_, while reason() keeps only the cause.
    [[noreturn]] void fail(CURLcode rc) {
        const QString library =
            QString::fromUtf8(errorText_[0] != '\0' ? errorText_ : curl_easy_strerror(rc));
        QString reason = library;
        int code = rc;
        if (rc == CURLE_WRITE_ERROR && !ex_.sinkError.isEmpty()) {
            reason = ex_.sinkError;
        } else if (rc == CURLE_SSL_CACERT_BADFILE) {
            // Name the file that really failed: the caller's extra one, or the system's own.
            reason = trust_.failed == curl::Trust::Failed::Extra
                         ? QStringLiteral("nu se poate citi fisierul de certificate CA ") +
                               QFile::decodeName(trust_.extra)
                         : QStringLiteral("nu se pot citi certificatele CA ale sistemului %1 (%2)")
                               .arg(systemCaBundle(), library);
        } else if (rc == CURLE_ABORTED_BY_CALLBACK && ex_.limitReached != Exchange::Limit::None) {
            // Every limit kept in this file is reported as CURLE_OPERATION_TIMEDOUT, like
            // libcurl's own limits.
            code = CURLE_OPERATION_TIMEDOUT;
            reason = ex_.limitReached == Exchange::Limit::Send
                         ? QStringLiteral("cererea nu a fost trimisa in limita de timp de %1")
                               .arg(seconds(options_.sendTimeoutMs))
                         : QStringLiteral("raspunsul nu a sosit intreg in limita de timp de %1")
                               .arg(seconds(options_.answerTimeoutMs));
        } else if (rc == CURLE_OPERATION_TIMEDOUT && !library.startsWith("Operation too slow")) {
            // Still connecting when the TCP connection (and for https the TLS handshake) was
            // not through.
            curl_off_t through = 0;
            const bool tls = url_.left(6).toLower() == "https:";
            curl_easy_getinfo(easy_.get(),
                              tls ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T, &through);
            const bool connecting = through <= 0;
            const int overall = options_.timeoutMs;
            // Example: not yet connected, connect limit 60 s, overall 120 s: the connect limit ran
            // out and is named. With an overall limit of 30 s, the overall limit came first and is
            // named instead. Once connected, the overall limit is the one named.
            if (connecting && (overall <= 0 || overall > options_.connectTimeoutMs))
                reason = QStringLiteral("nicio conexiune in limita de timp de %1 (%2)")
                             .arg(seconds(options_.connectTimeoutMs), library);
            else
                reason = QStringLiteral("cererea a depasit limita de timp de %1 (%2)")
                             .arg(seconds(overall), library);
        }
        throw HttpError((who_ + QStringLiteral(": ") + reason).toStdString(), code, reason);
    }

    // Used only in error text: the configured bundle, else the path libcurl reports where the
    // build can report one, else a placeholder.
    QString systemCaBundle() const {
        if (!trust_.bundle.isEmpty()) return QFile::decodeName(trust_.bundle);
#if LIBCURL_VERSION_NUM >= 0x075400
        char* path = nullptr;
        if (curl_easy_getinfo(easy_.get(), CURLINFO_CAINFO, &path) == CURLE_OK && path != nullptr)
            return QFile::decodeName(path);
#endif
        return QStringLiteral("(cele implicite ale libcurl)");
    }

    void noRedirects() { curl_easy_setopt(easy_.get(), CURLOPT_FOLLOWLOCATION, 0L); }

    void useTrust(const QByteArray& bundle, const QByteArray& extra) {
        trust_.bundle = bundle;
        trust_.extra = extra;
        if (curl::useTrust(easy_.get(), trust_)) return;
        // A TLS back end without OpenSSL contexts (Schannel): name the files and keep the
        // system store next to them.
        CURL* h = easy_.get();
        // The fallback, taken when curl::useTrust could not hand over a store: the handle is given
        // plain file paths instead.
        if (!bundle.isEmpty()) curl_easy_setopt(h, CURLOPT_CAINFO, trust_.bundle.constData());
        if (!extra.isEmpty()) {
            curl_easy_setopt(h, CURLOPT_CAINFO, trust_.extra.constData());
            curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_NATIVE_CA));
        }
    }

    // A server that ignores "Expect: 100-continue" would cost every upload a second's wait.
    void noExpect() {
        // An empty "Expect:" removes libcurl's own Expect header, so the body goes out at once.
        if (!hasHeader(caller_, "Expect")) appendHeader(headers_, "Expect:");
    }

    Easy easy_;
    Slist headers_;
    Mime mime_;
    HttpHeaders caller_;
    QByteArray url_;
    QByteArray userAgent_;
    curl::Trust trust_;
    QByteArray body_;
    HttpOptions options_;
    QString who_;  // "Serviciul de rapoarte (host:port)"
    Exchange ex_;
    char errorText_[CURL_ERROR_SIZE];
};

}  // namespace

QByteArray defaultUserAgent() { return QByteArrayLiteral("wKalvo/" WKALVO_VERSION); }

QString hostOf(const QString& url) {
    const QUrl u(url);
    QString host = u.host();
    if (host.isEmpty()) return host;
    if (host.contains(':')) host = '[' + host + ']';
    if (u.port() != -1) host += ':' + QString::number(u.port());
    return host;
}

int timeoutSetting(const QString& key, int defaultMs) {
    const int ms = sys::settingInt(key, defaultMs);
    // A setting of 0, -5 or none at all gives defaultMs, so a positive default always yields a
    // positive limit.
    return ms > 0 ? ms : defaultMs;
}

QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const HttpHeader& h : headers)
        if (h.name.compare(name, Qt::CaseInsensitive) == 0) return h.value;
    return {};
}

HttpClient::HttpClient(HttpOptions options) : options_(std::move(options)) {}

// Each call builds its own Request and handle, so nothing but the options carries over between
// calls.
HttpResponse HttpClient::get(const QString& url, const HttpHeaders& headers) {
    Request request(options_, url, headers);
    return request.perform();
}

HttpResponse HttpClient::get(const QString& url, QIODevice& sink, const HttpHeaders& headers) {
    Request request(options_, url, headers);
    request.setSink(&sink);
    return request.perform();
}

HttpResponse HttpClient::getToFile(const QString& url, const QString& path,
                                   const HttpHeaders& headers) {
    // Truncate empties an existing file. The file closes when QFile leaves scope, whether get
    // returns or throws, and a failed transfer leaves in it whatever had arrived.
    QFile file(path);
    // Unbuffered, so a write error shows while the transfer runs and not at close.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw std::runtime_error(QStringLiteral("Nu se poate crea fisierul %1: %2")
                                     .arg(QDir::toNativeSeparators(path), file.errorString())
                                     .toStdString());
    return get(url, file, headers);
}

HttpResponse HttpClient::post(const QString& url, const QByteArray& body,
                              const HttpHeaders& headers) {
    Request request(options_, url, headers);
    request.setBody(body);
    return request.perform();
}

HttpResponse HttpClient::postMultipart(const QString& url, const QList<FormPart>& parts,
                                       const HttpHeaders& headers) {
    Request request(options_, url, headers);
    request.setForm(parts);
    return request.perform();
}

}  // namespace net
