#pragma once
// Certificates for the HTTPS peers, made once per test program with the openssl command in a
// temporary folder that lives until the program ends.

#include <QString>

namespace peers {

struct TestCertificates {
    QString folder;
    QString caFile;      // the test CA (PEM): trust it to accept serverCert
    QString serverCert;  // for IP 127.0.0.1 and localhost, signed by the test CA
    QString serverKey;
    QString selfSignedCert;  // also for 127.0.0.1, but signed by itself: trusted by no one
    QString selfSignedKey;
    QString otherHostCert;  // signed by the test CA, but for another host ("other.test") only
    QString otherHostKey;
};

// Throws std::runtime_error with openssl's output when the certificates cannot be made.
const TestCertificates& testCertificates();

}  // namespace peers
