#include "platform/net/Http.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QStringDecoder>
#include <memory>
#include <mutex>

#include "platform/sys/Settings.h"

namespace net {

namespace {

// libcurl wants its global set-up once per process, before any handle exists.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (rc != CURLE_OK) throw HttpError(curl_easy_strerror(rc), rc);
    });
}

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;
using Mime = std::unique_ptr<curl_mime, MimeDeleter>;

// Reason phrases are meant to be ASCII; a server that sends UTF-8 gets it read as such, and
// anything else is taken as Latin-1 rather than mangled.
QString decodeReason(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) text = QString::fromLatin1(bytes);
    return text;
}

struct Exchange {
    HttpResponse response;
    QIODevice* sink = nullptr;
    QString sinkError;
    QByteArray caFile;
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t length = size * count;
    QByteArray line(data, static_cast<qsizetype>(length));
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    if (line.startsWith("HTTP/")) {
        // A new status line (redirect, 100-continue, final answer): forget the previous one.
        ex->response.reason.clear();
        ex->response.headers.clear();
        const qsizetype codeStart = line.indexOf(' ');
        const qsizetype reasonStart = codeStart < 0 ? -1 : line.indexOf(' ', codeStart + 1);
        if (reasonStart >= 0)
            ex->response.reason = decodeReason(line.mid(reasonStart + 1).trimmed());
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        ex->response.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return length;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t length = size * count;
    if (ex->sink == nullptr) {
        ex->response.body.append(data, static_cast<qsizetype>(length));
        return length;
    }
    if (ex->sink->write(data, static_cast<qint64>(length)) != static_cast<qint64>(length)) {
        ex->sinkError = ex->sink->errorString();
        return 0;  // makes libcurl stop with CURLE_WRITE_ERROR
    }
    return length;
}

// Adds the extra CA file to the store that libcurl has already filled with the system's
// certificates, so both are trusted.
CURLcode addCaFile(CURL*, void* sslContext, void* user) {
    const auto* ex = static_cast<const Exchange*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
#if OPENSSL_VERSION_NUMBER >= 0x30000000L
    const int ok = X509_STORE_load_file(store, ex->caFile.constData());
#else
    const int ok = X509_STORE_load_locations(store, ex->caFile.constData(), nullptr);
#endif
    if (ok != 1) {
        ERR_clear_error();
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

void checkHeaderText(const QByteArray& text) {
    if (text.contains('\r') || text.contains('\n'))
        throw std::invalid_argument("HTTP header holds a line break");
}

void appendHeader(Slist& list, const QByteArray& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.constData());
    if (grown == nullptr) throw std::bad_alloc();
    list.release();
    list.reset(grown);
}

bool hasHeader(const HttpHeaders& headers, const QByteArray& name) {
    for (const HttpHeader& h : headers)
        if (h.name.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

class Request {
  public:
    Request(const HttpOptions& options, const QString& url, const HttpHeaders& headers)
        : url_(url.toUtf8()) {
        initCurlOnce();
        easy_.reset(curl_easy_init());
        if (!easy_) throw HttpError("cannot create an HTTP handle", CURLE_FAILED_INIT);
        CURL* h = easy_.get();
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
        if (options.idleTimeoutSec > 0) {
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

        const QString caFile =
            options.caFile.isEmpty() ? sys::setting(QStringLiteral("tls/ca_file")) : options.caFile;
        if (!caFile.isEmpty()) useCaFile(caFile);

        for (const HttpHeader& header : headers) {
            checkHeaderText(header.name);
            checkHeaderText(header.value);
            // "Name;" is libcurl's way to send a header with an empty value.
            appendHeader(headers_, header.value.isEmpty() ? header.name + ';'
                                                          : header.name + ": " + header.value);
        }
        caller_ = headers;
    }

    void setSink(QIODevice* sink) { ex_.sink = sink; }

    void setBody(const QByteArray& body) {
        body_ = body;
        curl_easy_setopt(easy_.get(), CURLOPT_POST, 1L);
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
        noExpect();
    }

    HttpResponse perform() {
        CURL* h = easy_.get();
        if (headers_) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_.get());
        const CURLcode rc = curl_easy_perform(h);
        if (rc != CURLE_OK) {
            if (rc == CURLE_WRITE_ERROR && !ex_.sinkError.isEmpty())
                throw HttpError(ex_.sinkError.toStdString(), rc);
            if (rc == CURLE_SSL_CACERT_BADFILE && !ex_.caFile.isEmpty())
                throw HttpError("cannot read the CA file " + ex_.caFile.toStdString(), rc);
            throw HttpError(errorText_[0] != '\0' ? errorText_ : curl_easy_strerror(rc), rc);
        }
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        ex_.response.status = int(status);
        return std::move(ex_.response);
    }

  private:
    void useCaFile(const QString& path) {
        ex_.caFile = QFile::encodeName(path);
        CURL* h = easy_.get();
        if (curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, addCaFile) == CURLE_OK) {
            curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &ex_);
            return;
        }
        // A TLS back end without OpenSSL contexts (Schannel): name the file and keep the
        // system store next to it.
        curl_easy_setopt(h, CURLOPT_CAINFO, ex_.caFile.constData());
        curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_NATIVE_CA));
    }

    // A server that ignores "Expect: 100-continue" would cost every upload a second's wait.
    void noExpect() {
        if (!hasHeader(caller_, "Expect")) appendHeader(headers_, "Expect:");
    }

    Easy easy_;
    Slist headers_;
    Mime mime_;
    HttpHeaders caller_;
    QByteArray url_;
    QByteArray userAgent_;
    QByteArray body_;
    Exchange ex_;
    char errorText_[CURL_ERROR_SIZE];
};

}  // namespace

QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const HttpHeader& h : headers)
        if (h.name.compare(name, Qt::CaseInsensitive) == 0) return h.value;
    return {};
}

HttpClient::HttpClient(HttpOptions options) : options_(std::move(options)) {}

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
    QFile file(path);
    // Unbuffered, so a write error shows while the transfer runs and not at close.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw std::runtime_error(QStringLiteral("Cannot create %1: %2")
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
