#pragma once
// A TCP server on 127.0.0.1 that misbehaves below HTTP, for the failures a client must name:
// it closes the connection without a word once the request's headers are in, or it accepts the
// connection and never reads from it, so a request body stalls.

#include <QString>
#include <memory>

namespace peers {

class RawPeer {
  public:
    enum class Mode {
        CloseWithoutAnswer,  // reads the request's headers, then closes: an empty reply
        NeverRead,           // keeps the connection open and reads nothing until stopped
    };

    explicit RawPeer(Mode mode);
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    int port() const;
    QString url(const QString& pathAndQuery) const;  // "http://127.0.0.1:<port>" + path
    QString hostAndPort() const;                     // "127.0.0.1:<port>"
    int connections() const;                         // accepted so far

    void stop();  // idempotent; the destructor calls it

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace peers
