#include "tests/peers/Certificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace peers {

namespace {

// Runs openssl with the folder as its working directory, so the relative file names in args are
// read and written there. Channels are merged so the error text carries both outputs. It waits
// with no timeout and throws unless the process starts, exits normally and returns 0.
void openssl(const QDir& dir, const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForStarted() || !p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0)
        throw std::runtime_error("openssl " + args.join(' ').toStdString() + " failed: " +
                                 p.readAll().toStdString() + p.errorString().toStdString());
}

void writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    // A short write counts as a failure, the same as a failed open.
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// EC keys: quick to make, and every TLS stack in use here takes them.
QStringList newKey(const QString& keyFile) {
    // -nodes leaves the private key unencrypted, so the later signing steps and the peers can read
    // it without a pass phrase.
    return {"-newkey", "ec",      "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes",  "-keyout", keyFile};
}

const QByteArray kServerExtensions =
    "basicConstraints=critical,CA:FALSE\n"
    "keyUsage=critical,digitalSignature,keyEncipherment\n"
    "extendedKeyUsage=serverAuth\n"
    "subjectAltName=IP:127.0.0.1,DNS:localhost\n";

std::unique_ptr<TestCertificates> make(const QString& folder) {
    QDir dir(folder);
    auto c = std::make_unique<TestCertificates>();
    c->folder = folder;
    c->caFile = dir.filePath("ca.pem");
    c->serverCert = dir.filePath("server.pem");
    c->serverKey = dir.filePath("server.key");
    c->selfSignedCert = dir.filePath("selfsigned.pem");
    c->selfSignedKey = dir.filePath("selfsigned.key");
    c->otherHostCert = dir.filePath("otherhost.pem");
    c->otherHostKey = dir.filePath("otherhost.key");

    // The CA must be made first, since both x509 -req steps below sign with ca.pem and ca.key.
    openssl(dir, QStringList{"req", "-x509"} + newKey("ca.key") +
                     QStringList{"-days", "3650", "-subj", "/CN=wKalvo test CA", "-addext",
                                 "basicConstraints=critical,CA:TRUE", "-addext",
                                 "keyUsage=critical,keyCertSign,cRLSign", "-out", "ca.pem"});
    openssl(dir, QStringList{"req", "-new"} + newKey("server.key") +
                     QStringList{"-subj", "/CN=127.0.0.1", "-out", "server.csr"});
    // The extension file must exist before the signing step reads it through -extfile.
    writeFile(dir.filePath("server.ext"), kServerExtensions);
    openssl(dir,
            {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-CAcreateserial", "-days", "825", "-extfile", "server.ext", "-out", "server.pem"});
    // The same CA's word for a host that is not the one connected to.
    openssl(dir, QStringList{"req", "-new"} + newKey("otherhost.key") +
                     QStringList{"-subj", "/CN=other.test", "-out", "otherhost.csr"});
    // The copy changes only the names, so otherHostCert differs from serverCert in host alone.
    // replace matches the literal subjectAltName line, so editing kServerExtensions means editing
    // this string too.
    QByteArray otherExtensions = kServerExtensions;
    otherExtensions.replace("subjectAltName=IP:127.0.0.1,DNS:localhost",
                            "subjectAltName=DNS:other.test");
    writeFile(dir.filePath("otherhost.ext"), otherExtensions);
    openssl(dir, {"x509", "-req", "-in", "otherhost.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                  "-CAcreateserial", "-days", "825", "-extfile", "otherhost.ext", "-out",
                  "otherhost.pem"});
    // Not signed by the CA, so a client trusting only caFile rejects it even though its names
    // match.
    openssl(dir,
            QStringList{"req", "-x509"} + newKey("selfsigned.key") +
                QStringList{"-days", "825", "-subj", "/CN=127.0.0.1", "-addext",
                            "subjectAltName=IP:127.0.0.1,DNS:localhost", "-out", "selfsigned.pem"});
    return c;
}

}  // namespace

const TestCertificates& testCertificates() {
    static std::mutex mutex;
    // QTemporaryDir replaces XXXXXX with random characters and removes the folder when the static
    // is destroyed at program exit.
    static QTemporaryDir dir(QDir::temp().filePath("wkalvo-certs-XXXXXX"));
    static std::unique_ptr<TestCertificates> made;
    // The lock is held through make, so concurrent first callers wait for one build instead of
    // running openssl twice in the same folder.
    std::lock_guard lock(mutex);
    if (!made) {
        if (!dir.isValid()) throw std::runtime_error("cannot create a temporary folder");
        made = make(dir.path());
    }
    return *made;
}

}  // namespace peers
