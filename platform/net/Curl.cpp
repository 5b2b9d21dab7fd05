#include "platform/net/Curl.h"

namespace net::curl {

CURLcode initOnce() {
    static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    return rc;
}

}  // namespace net::curl
