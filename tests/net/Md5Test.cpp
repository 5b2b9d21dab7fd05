/*
 * Checks that net::md5Hex turns raw bytes into the lowercase hexadecimal MD5 digest for a table of
 * inputs, from the empty input to multibyte UTF-8 text.
 */
#include <gtest/gtest.h>

#include "platform/net/Md5.h"

TEST(Md5Test, KnownDigestsInLowercaseHex) {
    struct Case {
        QByteArray data;
        QString hex;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},  // RFC 1321 test suite
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {"<Factur\xc4\x83 nr=\"1\"/>", "6ade5e9d1faba1c9476c4167195afac0"},  // UTF-8 bytes
    };
    // The streamed bytes name the failing input in the test output.
    for (const Case& c : cases) EXPECT_EQ(net::md5Hex(c.data), c.hex) << c.data.constData();
}
