#pragma once
// What the HTTP and mail clients share of libcurl: its set-up, once per process, owners of its
// handles, and the certificates a TLS connection trusts.

#include <curl/curl.h>

#include <QByteArray>
#include <memory>

namespace net::curl {

// libcurl's global set-up, run once before any handle exists; every call returns its result.
CURLcode initOnce();

// Runs the transfer of `h` to its end on this thread, as curl_easy_perform would, but through
// libcurl's multi interface so that sys::waitTick() runs at least every sys::kWaitTickMs while
// the transfer waits. The handle's own time limits end it as they would end curl_easy_perform.
CURLcode performTicking(CURL* h);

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

// The certificates one handle trusts: the system's (a PEM bundle and a hashed folder) plus an
// optional extra PEM file. Reading the system bundle costs more than a whole local exchange,
// so the certificates are read once per process into one store that every connection shares,
// and read again when a file changes (its size or time). Must outlive the handle's transfer.
struct Trust {
    QByteArray bundle;  // empty: libcurl's built-in bundle
    QByteArray folder;  // empty: libcurl's built-in folder
    QByteArray extra;   // empty: none
    enum class Failed { None, Bundle, Extra } failed = Failed::None;
};

// Hands the handle's TLS set-up to `trust`. False when the TLS back end takes no certificate
// store (Schannel, Secure Transport): then the handle is left as it was.
bool useTrust(CURL* h, Trust& trust);

}  // namespace net::curl
