#pragma once
// What the HTTP and mail clients share of libcurl: its set-up, once per process, and owners of
// its handles.

#include <curl/curl.h>

#include <memory>

namespace net::curl {

// libcurl's global set-up, run once before any handle exists; every call returns its result.
CURLcode initOnce();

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

}  // namespace net::curl
