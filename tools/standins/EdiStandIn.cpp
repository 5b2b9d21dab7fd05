/*
 * Stands in for an EDI provider's upload endpoint. judgeUpload checks one request in a fixed order
 * (method, form parsing, the four fields, key, document type, non-empty file, MD5) and stops at
 * the first failure. serveEdi registers a handler that judges each request. Under a lock, the
 * handler saves an accepted file with a unique name and appends one line per upload to the log.
 * Every other path gets 404.
 */
#include "tools/standins/EdiStandIn.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSaveFile>
#include <QStringList>

#include "tests/peers/EdiProviderPeer.h"

namespace standins {

namespace {

// The EDIFACT messages the provider relays.
const QStringList kTypes{QStringLiteral("INVOIC"), QStringLiteral("DESADV"),
                         QStringLiteral("ORDERS"), QStringLiteral("ORDRSP")};

// The provider's refusal; the log also gets the detail.
EdiVerdict refuse(const QString& message, const QString& detail = QString()) {
    // status stays 200: the provider's refusals are ordinary answers whose JSON carries "error":
    // true.
    EdiVerdict v;
    v.body = QJsonDocument(
                 QJsonObject{{QStringLiteral("error"), true}, {QStringLiteral("message"), message}})
                 .toJson(QJsonDocument::Compact);
    v.summary = QStringLiteral("refused: ") + message;
    if (!detail.isEmpty()) v.summary += QStringLiteral(" (") + detail + QLatin1Char(')');
    return v;
}

}  // namespace

EdiVerdict judgeUpload(const peers::RecordedRequest& request, const QString& key) {
    // The method is checked before the body is parsed at all.
    if (request.method != "POST") {
        EdiVerdict v;
        v.status = 405;
        v.body = "POST only";
        v.summary = QStringLiteral("refused: method %1").arg(QString::fromLatin1(request.method));
        return v;
    }
    const peers::Upload up = peers::parseUpload(request);
    // A non-empty formError means the multipart body could not be parsed; this is answered with
    // 400 and plain text, not the JSON refusal.
    if (!up.formError.isEmpty()) {
        EdiVerdict v;
        v.status = 400;
        v.body = "malformed multipart/form-data: " + up.formError.toUtf8();
        v.summary = QStringLiteral("refused: malformed form (%1)").arg(up.formError);
        return v;
    }
    // The first missing field in this order is the one named, e.g. with both "md5" and "file"
    // missing only "md5" is reported.
    for (const char* name : {"key", "type", "md5", "file"})
        if (!up.part(name)) return refuse(QStringLiteral("missing field %1").arg(name));
    // Exact, case-sensitive comparison of the UTF-8 text.
    if (QString::fromUtf8(up.part("key")->data) != key)
        return refuse(QStringLiteral("invalid key"));
    const QString type = QString::fromUtf8(up.part("type")->data);
    // Only the four types in kTypes are accepted, spelled exactly.
    if (!kTypes.contains(type)) return refuse(QStringLiteral("unknown document type %1").arg(type));
    const QByteArray& file = up.part("file")->data;
    if (file.isEmpty()) return refuse(QStringLiteral("empty file"));
    // toHex gives lowercase hex, so a sent MD5 in uppercase fails the byte-for-byte comparison
    // below.
    const QByteArray md5 = QCryptographicHash::hash(file, QCryptographicHash::Md5).toHex();
    // Only the first 64 bytes of the sent value go into the log detail, so a huge field cannot
    // bloat the line.
    if (up.part("md5")->data != md5)
        return refuse(
            QStringLiteral("md5 mismatch"),
            QStringLiteral("sent %1, the file's is %2")
                .arg(QString::fromLatin1(up.part("md5")->data.left(64)), QString::fromLatin1(md5)));
    EdiVerdict v;
    v.body = "{\"error\":false}";
    v.accepted = true;
    v.summary = QStringLiteral("accepted %1, %2 bytes, md5 %3")
                    .arg(type)
                    .arg(file.size())
                    .arg(QString::fromLatin1(md5));
    return v;
}

// The handler captures key and folder by value, so it works with copies of the caller's strings.
void serveEdi(peers::HttpPeer& peer, const QString& key, const QString& folder) {
    peer.handle("/UploadDocument", [key, folder](const peers::RecordedRequest& request) {
        // Function-local statics in the lambda are shared by every handler that serveEdi installs
        // in the process, so the counter and the lock span all of them.
        static QMutex mutex;
        static int count = 0;
        EdiVerdict v = judgeUpload(request, key);
        // Judging runs outside the lock; only the counter, the saved file and the log append are
        // serialized.
        QMutexLocker lock(&mutex);
        const QDateTime now = QDateTime::currentDateTime();
        QString line = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + v.summary;
        if (v.accepted) {
            // The verdict holds no parts, so the request is parsed again to get the type and file.
            const peers::Upload up = peers::parseUpload(request);
            // A timestamp to the second plus the counter, so two uploads in the same second still
            // get different names.
            const QString name = QStringLiteral("%1-%2-%3.xml")
                                     .arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss")))
                                     .arg(++count)
                                     .arg(QString::fromUtf8(up.part("type")->data));
            // QSaveFile writes to a temporary file that commit renames into place; "kept as" is
            // added only when open, write and commit all succeed.
            QSaveFile f(QDir(folder).filePath(name));
            if (f.open(QIODevice::WriteOnly) && f.write(up.part("file")->data) >= 0 && f.commit())
                line += QStringLiteral(", kept as ") + name;
        }
        QFile log(QDir(folder).filePath(QStringLiteral("uploads.log")));
        // The log is opened for append on each request; if it cannot be opened the line is dropped
        // silently.
        if (log.open(QIODevice::Append)) log.write(line.toUtf8() + '\n');
        // Refusals from refuse() also have status 200, so they go out as JSON too.
        return peers::Answer(v.status, v.body, v.status == 200 ? "application/json" : "text/plain");
    });
    peer.handleOthers(
        [](const peers::RecordedRequest&) { return peers::Answer(404, "Not Found"); });
}

}  // namespace standins
