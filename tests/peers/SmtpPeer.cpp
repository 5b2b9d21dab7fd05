/*
 * Runs smtp_peer.py under /usr/bin/python3 as a child process, passing Config as command-line
 * options. It then reads what the script recorded from a JSON Lines log in a new temporary folder.
 * The constructor blocks until the script prints its port as the first line of standard output.
 * Each accessor rereads and parses the whole log, so it sees what the script has written so far,
 * and selects entries by the key they carry. The destructor stops the process before it deletes
 * the folder.
 */
#include "tests/peers/SmtpPeer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <stdexcept>

#include "tests/peers/Certificates.h"

namespace peers {

namespace {

QString makeFolder() {
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/smtppeer-XXXXXX"));
    // With auto-removal off, the folder outlives the QTemporaryDir object; the destructor deletes
    // it.
    dir.setAutoRemove(false);
    if (!dir.isValid()) throw std::runtime_error("SmtpPeer: cannot make a folder");
    return dir.path();
}

}  // namespace

SmtpPeer::SmtpPeer(const Config& config) : folder_(makeFolder()) {
    logFile_ = folder_ + QStringLiteral("/log.jsonl");
    QStringList args{QStringLiteral(WKALVO_SOURCE_DIR "/tests/peers/smtp_peer.py"),
                     QStringLiteral("--log"),
                     logFile_,
                     QStringLiteral("--auth"),
                     config.auth,
                     QStringLiteral("--user"),
                     config.user,
                     QStringLiteral("--password"),
                     config.password};
    if (config.startTls) {
        const TestCertificates& certs = testCertificates();
        args << QStringLiteral("--cert")
             << (config.otherHostCertificate ? certs.otherHostCert : certs.serverCert)
             << QStringLiteral("--key")
             << (config.otherHostCertificate ? certs.otherHostKey : certs.serverKey);
    }
    if (config.closeInData) args << QStringLiteral("--close-in-data");
    if (config.authRequired) args << QStringLiteral("--auth-required");
    if (!config.emlFolder.isEmpty()) args << QStringLiteral("--eml-dir") << config.emlFolder;
    // Zero or a negative value adds no option at all.
    if (config.silentAfterDataSec > 0)
        args << QStringLiteral("--silent-after-data") << QString::number(config.silentAfterDataSec);
    process_ = std::make_unique<QProcess>();
    // Standard error stays apart, so the port line on standard output is not mixed with it and can
    // be quoted when startup fails.
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    // The PATH python may lack Debian's modules; the system one has aiosmtpd.
    process_->start(QStringLiteral("/usr/bin/python3"), args);
    if (!process_->waitForStarted(10000))
        throw std::runtime_error("SmtpPeer: cannot start /usr/bin/python3");
    QByteArray line;
    // Output can arrive in pieces, so it is gathered until a newline; each wait allows up to 15
    // seconds.
    while (!line.contains('\n')) {
        if (!process_->waitForReadyRead(15000)) {
            const QByteArray err = process_->readAllStandardError();
            throw std::runtime_error("SmtpPeer: no port announced: " + err.toStdString());
        }
        line += process_->readAllStandardOutput();
    }
    // "2525\n" trims to 2525. Text that is not a number gives 0 from toInt, which the check below
    // refuses.
    port_ = line.trimmed().toInt();
    if (port_ <= 0) throw std::runtime_error("SmtpPeer: bad port line " + line.toStdString());
}

SmtpPeer::~SmtpPeer() {
    if (process_ && process_->state() != QProcess::NotRunning) {
        // terminate() asks the process to stop; kill() follows only if it has not finished within
        // 5 seconds.
        process_->terminate();
        if (!process_->waitForFinished(5000)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
    QDir(folder_).removeRecursively();
}

QList<QJsonObject> SmtpPeer::entries() const {
    QList<QJsonObject> out;
    QFile f(logFile_);
    // Before the script writes anything there is no file, and the result is empty.
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty()) out.append(QJsonDocument::fromJson(line).object());
    return out;
}

QStringList SmtpPeer::commands() const {
    QStringList out;
    for (const QJsonObject& e : entries())
        if (e.contains(QStringLiteral("command")))
            out << e.value(QStringLiteral("command")).toString();
    return out;
}

QStringList SmtpPeer::commandsOverTls() const {
    QStringList out;
    for (const QJsonObject& e : entries())
        if (e.contains(QStringLiteral("command")) && e.value(QStringLiteral("tls")).toBool())
            out << e.value(QStringLiteral("command")).toString();
    return out;
}

QList<SmtpPeer::SignIn> SmtpPeer::signIns() const {
    QList<SignIn> out;
    for (const QJsonObject& e : entries())
        if (e.contains(QStringLiteral("auth")))
            out.append({e.value(QStringLiteral("session")).toInt(),
                        e.value(QStringLiteral("auth")).toString(),
                        e.value(QStringLiteral("user")).toString(),
                        e.value(QStringLiteral("password")).toString()});
    return out;
}

QList<SmtpPeer::Message> SmtpPeer::messages() const {
    QList<Message> out;
    for (const QJsonObject& e : entries()) {
        if (!e.contains(QStringLiteral("data_b64"))) continue;
        QStringList rcpt;
        for (const QJsonValue& v : e.value(QStringLiteral("rcpt_tos")).toArray())
            rcpt << v.toString();
        out.append(
            {e.value(QStringLiteral("session")).toInt(),
             e.value(QStringLiteral("mail_from")).toString(), rcpt,
             QByteArray::fromBase64(e.value(QStringLiteral("data_b64")).toString().toLatin1())});
    }
    return out;
}

int SmtpPeer::sessions() const {
    int n = 0;
    // Takes the highest session number rather than counting entries: sessions numbered 1 to 3 give
    // 3, and an empty log gives 0.
    for (const QJsonObject& e : entries()) n = qMax(n, e.value(QStringLiteral("session")).toInt());
    return n;
}

QStringList SmtpPeer::events() const {
    QStringList out;
    for (const QJsonObject& e : entries())
        if (e.contains(QStringLiteral("event"))) out << e.value(QStringLiteral("event")).toString();
    return out;
}

}  // namespace peers
