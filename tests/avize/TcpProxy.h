#pragma once
// A TCP relay on 127.0.0.1 in front of the test database server, for the failures a user
// meets when the server goes away: close() stops listening and cuts every live connection,
// so the next connection attempt is refused, as when the server is stopped.

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

class TcpProxy {
  public:
    TcpProxy(const char* targetHost, int targetPort);  // listens on a free port at once
    ~TcpProxy();
    TcpProxy(const TcpProxy&) = delete;
    TcpProxy& operator=(const TcpProxy&) = delete;

    int port() const { return port_; }
    int connections() const { return accepted_.load(); }
    void close();

  private:
    void acceptLoop();
    void relay(int client);

    int listen_ = -1;
    int port_ = 0;
    int targetPort_;
    unsigned targetAddr_;
    std::atomic<bool> closed_{false};
    std::atomic<int> accepted_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<int> live_;
    std::vector<std::thread> relays_;
};

}  // namespace testsupport
