#include "platform/net/Curl.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <mutex>

#include "platform/sys/Wait.h"

namespace net::curl {

CURLcode initOnce() {
    static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    return rc;
}

namespace {

struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
using Multi = std::unique_ptr<CURLM, MultiDeleter>;

CURLcode fromMulti(CURLMcode mc) {
    return mc == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
}

}  // namespace

CURLcode performTicking(CURL* h) {
    Multi multi(curl_multi_init());
    if (!multi) return CURLE_OUT_OF_MEMORY;
    if (const CURLMcode mc = curl_multi_add_handle(multi.get(), h); mc != CURLM_OK)
        return fromMulti(mc);
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (const CURLMcode mc = curl_multi_perform(multi.get(), &running); mc != CURLM_OK) {
            result = fromMulti(mc);
            break;
        }
        if (running == 0) {
            int left = 0;
            result = CURLE_FAILED_INIT;  // a transfer that ended without saying how
            while (const CURLMsg* msg = curl_multi_info_read(multi.get(), &left))
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) result = msg->data.result;
            break;
        }
        // Returns as soon as a socket of the transfer stirs or a timer of libcurl's is due.
        if (const CURLMcode mc =
                curl_multi_poll(multi.get(), nullptr, 0, sys::kWaitTickMs, nullptr);
            mc != CURLM_OK) {
            result = fromMulti(mc);
            break;
        }
        sys::waitTick();
    }
    curl_multi_remove_handle(multi.get(), h);
    return result;
}

namespace {

struct StoreDeleter {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
using Store = std::unique_ptr<X509_STORE, StoreDeleter>;

// What says a file is still the one that was read.
struct Stamp {
    bool exists = false;
    qint64 size = -1;
    qint64 modifiedMs = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const QByteArray& path) {
    if (path.isEmpty()) return {};
    const QFileInfo info(QFile::decodeName(path));
    if (!info.exists()) return {};
    return {true, info.size(), info.lastModified().toMSecsSinceEpoch()};
}

bool loadFile(X509_STORE* store, const QByteArray& path) {
#if OPENSSL_VERSION_NUMBER >= 0x30000000L
    return X509_STORE_load_file(store, path.constData()) == 1;
#else
    return X509_STORE_load_locations(store, path.constData(), nullptr) == 1;
#endif
}

bool loadFolder(X509_STORE* store, const QByteArray& path) {
#if OPENSSL_VERSION_NUMBER >= 0x30000000L
    return X509_STORE_load_path(store, path.constData()) == 1;
#else
    return X509_STORE_load_locations(store, nullptr, path.constData()) == 1;
#endif
}

// The one store in use, with what it was read from.
struct Cache {
    std::mutex lock;
    QByteArray bundle, folder, extra;
    Stamp bundleStamp, extraStamp;
    Store store;
};

Cache& cache() {
    static Cache c;
    return c;
}

// A store holding what `trust` names, shared: the caller owns one reference.
X509_STORE* sharedStore(Trust& trust) {
    Cache& c = cache();
    const Stamp bundleStamp = stampOf(trust.bundle);
    const Stamp extraStamp = stampOf(trust.extra);
    std::lock_guard guard(c.lock);
    if (!c.store || c.bundle != trust.bundle || c.folder != trust.folder ||
        c.extra != trust.extra || c.bundleStamp != bundleStamp || c.extraStamp != extraStamp) {
        Store fresh(X509_STORE_new());
        if (!fresh) return nullptr;
        // The extra file is read first, so when both are missing it is the one named.
        if (!trust.extra.isEmpty() && !loadFile(fresh.get(), trust.extra)) {
            ERR_clear_error();
            trust.failed = Trust::Failed::Extra;
            return nullptr;
        }
        if ((!trust.bundle.isEmpty() && !loadFile(fresh.get(), trust.bundle)) ||
            (!trust.folder.isEmpty() && !loadFolder(fresh.get(), trust.folder))) {
            ERR_clear_error();
            trust.failed = Trust::Failed::Bundle;
            return nullptr;
        }
        // A libcurl that does not tell its built-in places: OpenSSL's own.
        if (trust.bundle.isEmpty() && trust.folder.isEmpty())
            X509_STORE_set_default_paths(fresh.get());
        // As libcurl sets up a store of its own: a chain ends at the first trusted
        // certificate, and an intermediate that is trusted itself is enough.
        X509_STORE_set_flags(fresh.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
        c.store = std::move(fresh);
        c.bundle = trust.bundle;
        c.folder = trust.folder;
        c.extra = trust.extra;
        c.bundleStamp = bundleStamp;
        c.extraStamp = extraStamp;
    }
    X509_STORE_up_ref(c.store.get());
    return c.store.get();
}

CURLcode installTrust(CURL*, void* sslContext, void* user) {
    auto& trust = *static_cast<Trust*>(user);
    X509_STORE* store = sharedStore(trust);
    if (store == nullptr)
        return trust.failed == Trust::Failed::None ? CURLE_OUT_OF_MEMORY : CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), store);
    X509_STORE_free(store);  // the context holds its own reference now
    return CURLE_OK;
}

QByteArray builtIn([[maybe_unused]] CURL* h, [[maybe_unused]] CURLINFO what) {
#if LIBCURL_VERSION_NUM >= 0x075400
    char* path = nullptr;
    if (curl_easy_getinfo(h, what, &path) == CURLE_OK && path != nullptr) return path;
#endif
    return {};
}

}  // namespace

bool useTrust(CURL* h, Trust& trust) {
    if (curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, installTrust) != CURLE_OK) return false;
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &trust);
    if (trust.bundle.isEmpty()) trust.bundle = builtIn(h, CURLINFO_CAINFO);
    if (trust.folder.isEmpty()) trust.folder = builtIn(h, CURLINFO_CAPATH);
    // libcurl reads nothing itself: the context gets the shared store instead.
    curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    return true;
}

}  // namespace net::curl
