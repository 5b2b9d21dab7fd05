#pragma once
// A TCP relay on 127.0.0.1 in front of a test server that keeps every byte a client sends, as it
// went over the wire (before any TLS is taken off), so a test can show what an eavesdropper on
// the connection would read.
//
//   peers::WireTap tap(peer.port());
//   ... client connects to 127.0.0.1:tap.port() ...
//   tap.sent().contains(password)  -> the password went in the clear

#include <QByteArray>
#include <QString>
#include <memory>

namespace peers {

class WireTap {
  public:
    explicit WireTap(int targetPort);  // listens on a free port of 127.0.0.1 at once
    ~WireTap();
    WireTap(const WireTap&) = delete;
    WireTap& operator=(const WireTap&) = delete;

    int port() const;
    // Everything every client sent so far, connection after connection.
    QByteArray sent() const;
    int connections() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace peers
