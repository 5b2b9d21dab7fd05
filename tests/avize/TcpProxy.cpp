/*
 * Relays TCP from a loopback port chosen by the kernel to a fixed IPv4 target. The constructor
 * binds and listens, then starts an acceptor thread that polls every 50 ms and starts one relay
 * thread per client. Each relay thread connects to the target and copies bytes both ways until
 * either side ends. `live_`, `relays_` and the socket list are shared under `mutex_`. `close()`
 * sets `closed_` once and shuts down the listening socket and every registered socket, which wakes
 * the pollers so the threads exit. The destructor closes, then joins the acceptor before the
 * relays, so `relays_` no longer grows while it is walked.
 */
#include "tests/avize/TcpProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

TcpProxy::TcpProxy(const char* targetHost, int targetPort) : targetPort_(targetPort) {
    // `inet_pton` writes the address in network byte order, which is how `relay` puts it straight
    // into `sin_addr`.
    if (inet_pton(AF_INET, targetHost, &targetAddr_) != 1)
        throw std::runtime_error("TcpProxy: the target must be an IPv4 address");
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, and `getsockname` below reads back which one it
    // chose.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listen_, 16) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("TcpProxy: cannot listen on 127.0.0.1");
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

TcpProxy::~TcpProxy() {
    close();
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread& t : relays_) t.join();
}

void TcpProxy::close() {
    // `exchange` makes only the first call act; later calls, including the one from the
    // destructor, return at once.
    if (closed_.exchange(true)) return;
    ::shutdown(listen_, SHUT_RDWR);
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : live_) ::shutdown(fd, SHUT_RDWR);
}

void TcpProxy::acceptLoop() {
    while (!closed_) {
        pollfd p{listen_, POLLIN, 0};
        // The 50 ms timeout bounds how long the loop takes to notice `closed_`.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int client = ::accept(listen_, nullptr, nullptr);
        if (client < 0) continue;
        // A client accepted while `close()` ran is dropped at once, and it is not counted in
        // `accepted_`.
        if (closed_) {
            ::close(client);
            break;
        }
        ++accepted_;
        std::lock_guard<std::mutex> lock(mutex_);
        relays_.emplace_back([this, client] { relay(client); });
    }
    ::close(listen_);
}

void TcpProxy::relay(int client) {
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = targetAddr_;
    a.sin_port = htons(static_cast<unsigned short>(targetPort_));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Both sockets are registered before `connect`, so a `close()` during a slow connect still
        // shuts them down.
        live_.push_back(client);
        live_.push_back(server);
    }
    if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        char buf[16384];
        bool open = true;
        while (open && !closed_) {
            if (::poll(p, 2, 50) <= 0) continue;
            for (int i = 0; i < 2 && open; ++i) {
                // POLLHUP and POLLERR also lead to a read, which then returns 0 or an error and
                // ends the relay.
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
                // End of stream or a read error on either side stops both directions.
                if (n <= 0) {
                    open = false;
                    break;
                }
                const int to = p[1 - i].fd;
                // `send` may write less than asked, so the loop keeps going until all `n` bytes
                // are out.
                for (ssize_t sent = 0; sent < n;) {
                    // A peer already gone must end this relay, not the test program (SIGPIPE).
                    const ssize_t w = ::send(to, buf + sent, n - sent, MSG_NOSIGNAL);
                    if (w <= 0) {
                        open = false;
                        break;
                    }
                    sent += w;
                }
            }
        }
    }
    // The relay removes its own sockets before closing them, so `close()` never shuts down a
    // descriptor number that has since been reused.
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase(live_, client);
    std::erase(live_, server);
    ::close(client);
    ::close(server);
}

}  // namespace testsupport
