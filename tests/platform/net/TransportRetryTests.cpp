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
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "foundation/RunLoop.h"
#include "net/Transport.h"
#include "platform/net/LoopbackListener.h"

namespace {

// Plain http on loopback. Each connection's first request gets a kept-alive "ok" and the connection
// is then reset at its next request; with `dropFirst` the first request is reset already.
class DroppingServer {
  public:
    explicit DroppingServer(bool dropFirst = false) : dropFirst_(dropFirst) {
        fd_ = nettest::listenOnLoopback(8, port_);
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

namespace {

// Plain http on loopback, each connection following its own script: one step for each request it
// reads (a full kept-alive reply, a reply cut off after its head, or a reset without any reply), then
// a reset. Connections beyond the scripts get one reply. Every request's method is recorded.
class ScriptedServer {
  public:
    enum class Step { Reply, CutReply, Reset };

    explicit ScriptedServer(std::vector<std::vector<Step>> scripts) : scripts_(std::move(scripts)) {
        fd_ = nettest::listenOnLoopback(8, port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/x"; }
    int connections() const { return connections_.load(); }
    std::vector<std::string> methods() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return methods_;
    }

  private:
    // Reads one request, head and body; its method, or nothing when the peer closed or time ran out.
    std::optional<std::string> readRequest(int client) {
        std::string data;
        char buffer[4096];
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        auto complete = [&data]() -> bool {
            auto end = data.find("\r\n\r\n");
            if (end == std::string::npos) return false;
            std::size_t length = 0;
            auto field = data.find("Content-Length: ");
            if (field != std::string::npos && field < end) length = std::stoul(data.substr(field + 16));
            return data.size() >= end + 4 + length;
        };
        while (!stop_ && !complete() && std::chrono::steady_clock::now() < deadline) {
            // Until a request begins, a new connection waiting means that the client left this one
            // idle (a POST never takes a kept-alive connection): serve that one.
            pollfd p[2]{{client, POLLIN, 0}, {fd_, POLLIN, 0}};
            if (::poll(p, data.empty() ? 2 : 1, 20) <= 0) continue;
            if (!p[0].revents) return std::nullopt;
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return std::nullopt;
            data.append(buffer, static_cast<size_t>(n));
        }
        if (!complete()) return std::nullopt;
        return data.substr(0, data.find(' '));
    }
    static void reset(int client) {
        linger hard{1, 0};
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(client);
    }
    void serve() {
        static const std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nok";
        static const std::string cut =
            "HTTP/1.1 200 OK\r\nContent-Length: 20\r\nConnection: keep-alive\r\n\r\nok";
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            const std::size_t index = static_cast<std::size_t>(connections_++);
            const std::vector<Step> script =
                index < scripts_.size() ? scripts_[index] : std::vector{Step::Reply};
            for (Step step : script) {
                auto method = readRequest(client);
                if (!method) break;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    methods_.push_back(*method);
                }
                if (step == Step::Reset) break;
                const std::string& answer = step == Step::Reply ? reply : cut;
                ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
                if (step == Step::CutReply) break;
            }
            reset(client);
        }
    }

    std::vector<std::vector<Step>> scripts_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> methods_;
    std::thread thread_;
};

class TransportRetrySoundnessTest : public vtest::Fixture {
  protected:
    TransportRetrySoundnessTest() : Fixture(vtest::Queues::Threaded) {}

    net::TransferResult send(const std::string& method, const std::string& url, std::string body = {}) {
        auto result = std::make_shared<std::optional<net::TransferResult>>();
        net::Request request;
        request.method = method;
        request.url = url;
        request.body = std::move(body);
        net::Transport::shared().start(request, [result](net::TransferResult transfer) {
            fnd::dispatchMain([result, transfer = std::move(transfer)] { *result = transfer; });
        });
        EXPECT_TRUE(loop().runUntil([result] { return result->has_value(); }, 10));
        return result->value_or(net::TransferResult{});
    }
};

// The second request goes on the kept-alive connection of the first, which the server then drops.
TEST_F(TransportRetrySoundnessTest, OnlyAnIdempotentRequestThatGotNothingIsSentOnceMore) {
    using Step = ScriptedServer::Step;
    struct Case {
        const char* what;
        std::string method;
        std::vector<Step> firstConnection;
        std::vector<Step> secondConnection;
        bool succeeds;
        std::vector<std::string> sent;  // the methods the server read, in order
    };
    const Case cases[] = {
        {"a GET dropped without a reply goes again on a new connection",
         "GET",
         {Step::Reply, Step::Reset},
         {Step::Reply},
         true,
         {"GET", "GET", "GET"}},
        {"a DELETE too",
         "DELETE",
         {Step::Reply, Step::Reset},
         {Step::Reply},
         true,
         {"GET", "DELETE", "DELETE"}},
        // A POST never takes a kept-alive connection, which could die under it and make it go twice.
        {"a POST goes on a connection of its own",
         "POST",
         {Step::Reply, Step::Reset},
         {Step::Reply},
         true,
         {"GET", "POST"}},
        {"a POST dropped without a reply is not sent again",
         "POST",
         {Step::Reply, Step::Reset},
         {Step::Reset},
         false,
         {"GET", "POST"}},
        {"a GET whose reply had begun is not sent again",
         "GET",
         {Step::Reply, Step::CutReply},
         {Step::Reply},
         false,
         {"GET", "GET"}},
        {"a GET goes once more only: the new connection dropped too fails it",
         "GET",
         {Step::Reply, Step::Reset},
         {Step::Reset},
         false,
         {"GET", "GET", "GET"}},
    };
    for (const auto& c : cases) {
        ScriptedServer server({c.firstConnection, c.secondConnection});
        auto first = send("GET", server.url());
        ASSERT_FALSE(first.error) << c.what;
        auto second = send(c.method, server.url(), c.method == "POST" ? "payload" : "");
        EXPECT_EQ(!second.error, c.succeeds) << c.what;
        if (c.succeeds) {
            EXPECT_EQ(second.body, "ok") << c.what;
        }
        EXPECT_EQ(server.methods(), c.sent) << c.what;
    }
}

}  // namespace
