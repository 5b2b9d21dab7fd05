/*
 * Relays TCP connections from a free loopback port to targetPort on 127.0.0.1. It keeps a copy of
 * every byte clients send, from all connections, in one buffer in arrival order. An acceptor
 * thread polls the listener and starts one relay thread per client. Each relay connects to the
 * target and copies both ways until a side closes or the tap stops. The mutex guards the relay
 * list and the sent buffer.
 */
#include "tests/peers/WireTap.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace peers {

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

// Writes all of data; false when the other side is gone.
bool writeAll(int fd, const char* data, ssize_t n) {
    while (n > 0) {
        // MSG_NOSIGNAL makes a closed socket return an error instead of raising SIGPIPE; short
        // writes go on from where they stopped.
        const ssize_t w = ::send(fd, data, size_t(n), MSG_NOSIGNAL);
        if (w <= 0) return false;
        data += w;
        n -= w;
    }
    return true;
}

}  // namespace

struct WireTap::Impl {
    int listener = -1;
    int port = 0;
    int targetPort = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> accepted{0};
    std::thread acceptor;
    std::mutex mutex;
    std::vector<std::thread> relays;
    QByteArray sent;

    void acceptLoop() {
        while (!stopping) {
            pollfd p{listener, POLLIN, 0};
            // The 50 ms poll lets the loop see stopping soon after the destructor sets it.
            if (::poll(&p, 1, 50) <= 0) continue;
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0) continue;
            ++accepted;
            // The destructor swaps this list out, so adding to it needs the lock.
            std::lock_guard lock(mutex);
            relays.emplace_back([this, client] { relay(client); });
        }
    }

    void relay(int client) {
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in to = loopback(targetPort);
        // When the target cannot be reached, the client's connection is closed at once.
        if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&to), sizeof to)) {
            if (server >= 0) ::close(server);
            ::close(client);
            return;
        }
        char buffer[16384];
        while (!stopping) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(p, 2, 50) <= 0) continue;
            if (p[0].revents) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                {
                    std::lock_guard lock(mutex);
                    // Client bytes are kept before forwarding, so they are in sent() even when
                    // forwarding to the target fails.
                    sent.append(buffer, n);
                }
                if (!writeAll(server, buffer, n)) break;
            }
            if (p[1].revents) {
                // Bytes from the target are passed on but not kept.
                const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
                if (n <= 0 || !writeAll(client, buffer, n)) break;
            }
        }
        ::close(server);
        ::close(client);
    }
};

WireTap::WireTap(int targetPort) : d(std::make_unique<Impl>()) {
    d->targetPort = targetPort;
    d->listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    if (d->listener < 0 || ::bind(d->listener, reinterpret_cast<sockaddr*>(&a), sizeof a) ||
        ::listen(d->listener, 16) ||
        ::getsockname(d->listener, reinterpret_cast<sockaddr*>(&a), &len))
        throw std::runtime_error("WireTap: cannot listen on 127.0.0.1");
    // Port 0 let the system choose; getsockname gave the chosen port.
    d->port = ntohs(a.sin_port);
    d->acceptor = std::thread([this] { d->acceptLoop(); });
}

WireTap::~WireTap() {
    d->stopping = true;
    // The acceptor is joined first, so no relay can be added once the list is swapped out.
    d->acceptor.join();
    std::vector<std::thread> relays;
    {
        std::lock_guard lock(d->mutex);
        relays.swap(d->relays);
    }
    for (std::thread& t : relays) t.join();
    ::close(d->listener);
}

int WireTap::port() const { return d->port; }

QByteArray WireTap::sent() const {
    std::lock_guard lock(d->mutex);
    return d->sent;
}

// Counts connections whose target could not be reached as well.
int WireTap::connections() const { return d->accepted; }

}  // namespace peers
