#pragma once
// Names of parameterised cases, for test listings and failure reports: the case's own words,
// not the bytes of its parameter.

#include <cstddef>
#include <string>
#include <string_view>

namespace testsupport {

// The index (which keeps names unique) and the words, each run of characters other than ASCII
// letters and digits made one '_': (3, "tls/ca_file") gives "3_tls_ca_file".
inline std::string caseName(std::size_t index, std::string_view words) {
    std::string name = std::to_string(index);
    bool gap = true;
    for (const char c : words) {
        const bool keep =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (keep) {
            if (gap) name += '_';
            name += c;
        }
        gap = !keep;
    }
    return name;
}

}  // namespace testsupport
