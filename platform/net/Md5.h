#pragma once
// MD5 digest (RFC 1321) as the EDI provider wants it next to an upload.

#include <QByteArray>
#include <QString>

namespace net {

// 32 lowercase hexadecimal characters.
QString md5Hex(const QByteArray& data);

}  // namespace net
