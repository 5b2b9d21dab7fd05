/*
 * Computes the MD5 digest of a byte array through OpenSSL's EVP interface and returns it as hex;
 * any failing step throws.
 */
#include "platform/net/Md5.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace net {

QString md5Hex(const QByteArray& data) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), data.constData(), size_t(data.size())) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        throw std::runtime_error("Calculul MD5 a esuat");
    // MD5 yields 16 bytes, so toHex gives 32 lowercase characters.
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

}  // namespace net
