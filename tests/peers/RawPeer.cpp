/*
 * Accepts TCP connections on a free loopback port in one background thread and never writes a byte
 * back. In NeverRead mode it keeps each accepted socket open and unread until stop. Otherwise it
 * reads a request to its declared end, then closes. serve() runs the accept loop, and readable()
 * is its only wait, polling in 100 ms slices, so stop() is seen within about a tenth of a second.
 * Connections are handled one after another, so a second client waits in the backlog while one
 * request is read.
 */
#include "tests/peers/RawPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace peers {

struct RawPeer::Impl {
    Mode mode;
    int listener = -1;
    int port = -1;
    std::atomic<bool> stopping{false};
    std::atomic<int> accepted{0};
    std::thread thread;

    // Waits for `fd` to be readable, a tenth of a second at a time, until the peer stops.
    bool readable(int fd) {
        while (!stopping) {
            pollfd p{fd, POLLIN, 0};
            // A timeout of zero loops back to check stopping; a poll error ends the wait as not
            // readable.
            const int n = ::poll(&p, 1, 100);
            if (n > 0) return true;
            if (n < 0) return false;
        }
        return false;
    }

    // The headers and as many body bytes as Content-Length says.
    static bool complete(const std::string& got) {
        // The headers end at the first blank line. The head is lower-cased so the search ignores
        // case, and the leading "\r\n" skips the request line. 17 is the needle's length, so stoul
        // starts after the colon and skips spaces. With the blank line at 100 and "Content-Length:
        // 5", the request is complete at 100 + 4 + 5 = 109 bytes. Without the header it is
        // complete at the blank line.
        const size_t end = got.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        std::string head = got.substr(0, end);
        for (char& c : head) c = char(std::tolower(static_cast<unsigned char>(c)));
        const size_t at = head.find("\r\ncontent-length:");
        if (at == std::string::npos) return true;
        const size_t length = std::stoul(head.substr(at + 17));
        return got.size() >= end + 4 + length;
    }

    void serve() {
        std::vector<int> held;
        // The loop ends when stopping is set or polling the listener fails; held sockets are
        // closed only then.
        while (readable(listener)) {
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0) continue;
            ++accepted;
            if (mode == Mode::NeverRead) {
                // An unread socket lets the client's sent data fill the buffers until its writes
                // stall.
                held.push_back(fd);
                continue;
            }
            // The whole request is read first: closing on unread bytes would reset the
            // connection instead of ending it quietly.
            std::string got;
            char buffer[4096];
            while (!complete(got) && readable(fd)) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                // A closed connection or a receive error ends reading early, with whatever
                // arrived.
                if (n <= 0) break;
                got.append(buffer, size_t(n));
            }
            ::close(fd);
        }
        for (int fd : held) ::close(fd);
    }
};

RawPeer::RawPeer(Mode mode) : d(std::make_unique<Impl>()) {
    d->mode = mode;
    d->listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (d->listener < 0) throw std::runtime_error("the raw test peer has no socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    // Port 0 lets the system choose, and getsockname reads the chosen port back.
    if (::bind(d->listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(d->listener, 8) != 0 ||
        ::getsockname(d->listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(d->listener);
        throw std::runtime_error("the raw test peer cannot listen on 127.0.0.1");
    }
    d->port = ntohs(addr.sin_port);
    // The thread starts last, after port and listener are set.
    d->thread = std::thread([this] { d->serve(); });
}

RawPeer::~RawPeer() { stop(); }

void RawPeer::stop() {
    // The listener is closed only after the join, so serve() never polls a closed descriptor.
    if (!d->thread.joinable()) return;
    d->stopping = true;
    d->thread.join();
    ::close(d->listener);
}

int RawPeer::port() const { return d->port; }
// Counts every accepted connection in both modes.
int RawPeer::connections() const { return d->accepted; }
QString RawPeer::hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(d->port); }
QString RawPeer::url(const QString& pathAndQuery) const {
    return QStringLiteral("http://") + hostAndPort() + pathAndQuery;
}

}  // namespace peers
