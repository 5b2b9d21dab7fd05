#pragma once
// The EDI provider on 127.0.0.1 (HTTP, HTTPS or HTTPS with a certificate nobody trusts): it
// takes every POST, whatever its path, reads the multipart/form-data body as a server would
// (RFC 7578: boundary from the Content-Type, parts with their headers and bytes) and records
// each upload, then answers as the test says.
//
//   peers::EdiProviderPeer edi;
//   edi.setAnswer(peers::Answer(404));
//   ... the program uploads to edi.scheme() + "://" + edi.hostAndPort() ...
//   edi.uploads()[0].part("file")->data  -> the bytes of the file part
//
// holdAnswers() keeps every answer back until the peer is destroyed (a provider that never
// answers); the upload is recorded all the same.

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "tests/peers/HttpPeer.h"

namespace peers {

struct FormPartSeen {
    QByteArray name;  // from Content-Disposition
    bool hasFileName = false;
    QByteArray fileName;                           // when hasFileName
    QList<QPair<QByteArray, QByteArray>> headers;  // as sent, in order
    QByteArray data;

    QByteArray header(const QByteArray& name) const;  // first match, case-insensitive
};

struct Upload {
    RecordedRequest request;
    // Empty when the body was read without a fault; else what was wrong with it.
    QString formError;
    QList<FormPartSeen> parts;

    const FormPartSeen* part(const QByteArray& name) const;  // first of that name
    QList<QByteArray> partNames() const;
    // The "md5" part equals the lowercase hexadecimal MD5 of the "file" part's bytes.
    bool md5Matches() const;
};

// Reads a multipart/form-data body; formError explains a malformed one.
Upload parseUpload(const RecordedRequest& request);

class EdiProviderPeer {
  public:
    explicit EdiProviderPeer(HttpPeer::Scheme scheme = HttpPeer::Scheme::Http);
    ~EdiProviderPeer();
    EdiProviderPeer(const EdiProviderPeer&) = delete;
    EdiProviderPeer& operator=(const EdiProviderPeer&) = delete;

    QString scheme() const;       // "http" or "https": protocol_transmisie
    QString hostAndPort() const;  // "127.0.0.1:<port>": adresa_ip
    int port() const;

    // What every upload gets from now on (default: 200 {"error":false}).
    void setAnswer(const Answer& answer);
    // Answers the uploads in turn; the last one answers every upload after it.
    void setAnswers(const QList<Answer>& answers);
    void holdAnswers();
    // Runs on the provider's thread once an upload is recorded, before it is answered, with the
    // upload's number (from 1): a provider that takes its time, or lets the test act meanwhile.
    void beforeAnswer(std::function<void(int upload)> step);

    QList<Upload> uploads() const;
    QList<RecordedRequest> requests() const;  // everything that arrived, uploads or not
    QList<QByteArray> alpnOffers() const;     // as HttpPeer::alpnOffers

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A listening socket on 127.0.0.1 that never accepts, with its backlog already full, so a
// connection to it never completes (the client's connection time-out is what ends it).
class StalledListener {
  public:
    StalledListener();
    ~StalledListener();
    StalledListener(const StalledListener&) = delete;
    StalledListener& operator=(const StalledListener&) = delete;
    int port() const { return port_; }
    QString hostAndPort() const;

  private:
    int listener_ = -1;
    int port_ = -1;
    QList<int> fillers_;
};

}  // namespace peers
