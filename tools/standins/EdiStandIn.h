#pragma once
// The sample EDI provider: takes "/UploadDocument" as a provider does (a multipart form of
// "key", "type", "md5" and "file"), checks the key, the document type and the MD5 of the file,
// answers {"error":false} or {"error":true,"message":...}, keeps each accepted file and logs
// every upload.

#include <QByteArray>
#include <QString>

#include "tests/peers/HttpPeer.h"

namespace standins {

struct EdiVerdict {
    int status = 200;
    QByteArray body;  // the provider's answer
    QString summary;  // for the log
    bool accepted = false;
};

// What the provider answers to one request, given the key it issued to the company.
EdiVerdict judgeUpload(const peers::RecordedRequest& request, const QString& key);

// Serves "/UploadDocument"; accepted files and "uploads.log" go into folder.
void serveEdi(peers::HttpPeer& peer, const QString& key, const QString& folder);

}  // namespace standins
