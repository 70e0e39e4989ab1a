// Kept-alive connections that the server drops: a request on a reused connection that the server
// closed gets its answer on a new one; a request whose own new connection is dropped fails once and
// is not repeated.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "foundation/RunLoop.h"
#include "net/Transport.h"

namespace {

// Plain http on loopback. Each connection's first request gets a kept-alive "ok" and the connection
// is then reset at its next request; with `dropFirst` the first request is reset already.
class DroppingServer {
  public:
    explicit DroppingServer(bool dropFirst = false) : dropFirst_(dropFirst) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        ::listen(fd_, 8);
        thread_ = std::thread([this] { serve(); });
    }
    ~DroppingServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/x"; }
    int connections() const { return connections_.load(); }
    int requests() const { return requests_.load(); }

  private:
    // Reads one request head; false when the peer closed or time ran out.
    bool readRequest(int client) const {
        std::string request;
        char buffer[4096];
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!stop_ && request.find("\r\n\r\n") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            request.append(buffer, static_cast<size_t>(n));
        }
        return request.find("\r\n\r\n") != std::string::npos;
    }
    static void reset(int client) {
        linger hard{1, 0};
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(client);
    }
    void serve() {
        static const std::string ok =
            "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nok";
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            ++connections_;
            if (readRequest(client)) {
                ++requests_;
                if (!dropFirst_) {
                    ::send(client, ok.data(), ok.size(), MSG_NOSIGNAL);
                    if (readRequest(client)) ++requests_;
                }
            }
            reset(client);
        }
    }

    bool dropFirst_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

class TransportRetryTest : public vtest::Fixture {
  protected:
    TransportRetryTest() : Fixture(vtest::Queues::Threaded) {}

    struct Result {
        bool done = false;
        net::TransferResult transfer;
    };
    std::shared_ptr<Result> fetch(const std::string& url) {
        auto result = std::make_shared<Result>();
        net::Request request;
        request.url = url;
        net::Transport::shared().start(request, [result](net::TransferResult transfer) {
            // Handed to the main loop, which wakes for it.
            fnd::dispatchMain([result, transfer = std::move(transfer)] {
                result->transfer = transfer;
                result->done = true;
            });
        });
        EXPECT_TRUE(loop().runUntil([result] { return result->done; }, 10));
        return result;
    }
};

TEST_F(TransportRetryTest, AReusedConnectionThatTheServerDroppedStillGetsTheAnswer) {
    DroppingServer server;
    for (int n = 0; n < 3; ++n) {
        auto result = fetch(server.url());
        ASSERT_FALSE(result->transfer.error) << n << ": " << result->transfer.error->description();
        EXPECT_EQ(result->transfer.body, "ok") << n;
    }
    EXPECT_EQ(server.connections(), 3);
}

TEST_F(TransportRetryTest, ARequestDroppedOnItsOwnNewConnectionFailsOnce) {
    DroppingServer server(/*dropFirst=*/true);
    auto result = fetch(server.url());
    ASSERT_TRUE(result->transfer.error);
    EXPECT_EQ(result->transfer.error->code(), fnd::URLError::NetworkConnectionLost);
    EXPECT_EQ(server.requests(), 1) << "not sent again";
}

}  // namespace
