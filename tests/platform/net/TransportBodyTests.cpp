// Reply bodies: what their announced length sets aside, and the body limit, against a plain-http
// server on loopback that sends whatever reply a case scripts.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "foundation/RunLoop.h"
#include "net/Transport.h"
#include "platform/net/LoopbackListener.h"

namespace {

// Unit for the sizes below: 3 * kMB is 3145728 bytes.
constexpr std::size_t kMB = 1024 * 1024;

// Answers one connection's request with `reply`, then closes it.
class OneReplyServer {
  public:
    // The descriptor and the port are set before the thread starts, so serve() reads them without
    // a lock.
    explicit OneReplyServer(std::string reply) : reply_(std::move(reply)) {
        fd_ = nettest::listenOnLoopback(4, port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~OneReplyServer() {
        // The order matters: the flag ends serve(), join() waits for it, and only then is the
        // listening socket closed. Closed earlier, the thread could poll a descriptor number that
        // something else had taken meanwhile.
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/body"; }

  private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // A wait of at most 20 ms, so that the destructor's stop flag is noticed even when no
            // client connects.
            if (::poll(&p, 1, 20) <= 0) continue;
            int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            std::string request;
            char buffer[4096];
            // A request may come in several pieces, so they are gathered until the blank line that
            // ends the head. Only the head is awaited; the reply does not depend on what it says.
            while (!stop_ && request.find("\r\n\r\n") == std::string::npos) {
                pollfd c{client, POLLIN, 0};
                if (::poll(&c, 1, 20) <= 0) continue;
                ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            // The client may stop reading (a body over the limit): a failed send ends the reply.
            for (std::size_t sent = 0; sent < reply_.size() && !stop_;) {
                // One send may take only part of a reply of several megabytes, hence the loop.
                // MSG_NOSIGNAL turns a write to a closed connection into an error return; a
                // SIGPIPE would end the whole test process.
                ssize_t n = ::send(client, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            ::close(client);
        }
    }

    std::string reply_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The announced length is independent of the body's real one, so a case can announce too much.
// With nullopt the header is left out, and only the closing of the connection marks the end of the
// body.
std::string reply(const std::string& body, std::optional<std::size_t> announced) {
    std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    if (announced) head += "Content-Length: " + std::to_string(*announced) + "\r\n";
    return head + "\r\n" + body;
}

// A body of `size` bytes that is not one byte repeated, so a misplaced piece shows.
std::string pattern(std::size_t size) {
    std::string body(size, '\0');
    // Neighbouring bytes differ by 7 letters, and every 251 bytes the sequence shifts by one more:
    // index 0 gives 'a', 1 gives 'h', 251 gives (1757 + 1) % 26 = 16, 'q'.
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return body;
}

class TransportBodyTest : public vtest::Fixture {
  protected:
    TransportBodyTest() : Fixture(vtest::Queues::Threaded) {}
    // The transport is shared by the whole process, so a limit that a test lowered is put back for
    // the tests after it.
    ~TransportBodyTest() override { net::Transport::shared().setMaxBodySize(savedLimit_); }

    net::TransferResult fetch(const std::string& url) {
        // Shared with the callback, so a reply that comes after the wait below gave up still has
        // somewhere to be written.
        auto result = std::make_shared<std::optional<net::TransferResult>>();
        net::Request request;
        request.url = url;
        net::Transport::shared().start(request, [result](net::TransferResult transfer) {
            // The result is stored on the main loop, the same one that checks it below, so it
            // needs no lock.
            fnd::dispatchMain([result, transfer = std::move(transfer)] { *result = transfer; });
        });
        EXPECT_TRUE(loop().runUntil([result] { return result->has_value(); }, 10));
        return result->value_or(net::TransferResult{});
    }

  private:
    std::size_t savedLimit_ = net::Transport::shared().maxBodySize();
};

TEST(BodyReserve, AnnouncedLengthIsSetAsideWithinBounds) {
    struct Case {
        const char* what;
        std::int64_t announced;
        std::size_t limit;
        std::size_t atLeast, atMost;
    };
    // A length of -1 means that none was announced. An honest 600 KB must be reserved exactly,
    // while the 60 MB and terabyte claims may cost between 1 and 8 MB. In the last case the limit
    // of 1000 bytes is the tighter bound.
    const Case cases[] = {
        {"not announced", -1, 64 * kMB, 0, 0},
        {"announced empty", 0, 64 * kMB, 0, 0},
        {"a segment's length, all of it", 600 * 1024, 64 * kMB, 600 * 1024, 600 * 1024},
        {"a lying header under the limit: bounded", std::int64_t(60 * kMB), 64 * kMB, 1 * kMB, 8 * kMB},
        {"a lying header of a terabyte: bounded", std::int64_t(1) << 40, 64 * kMB, 1 * kMB, 8 * kMB},
        {"never beyond the body limit", std::int64_t(1) << 40, 1000, 0, 1000},
    };
    for (const auto& c : cases) {
        const std::size_t reserve = net::bodyReserve(c.announced, c.limit);
        EXPECT_GE(reserve, c.atLeast) << c.what;
        EXPECT_LE(reserve, c.atMost) << c.what;
    }
}

TEST_F(TransportBodyTest, BodiesArriveWholeWithOrWithoutAnAnnouncedLength) {
    const std::string body = pattern(3 * kMB + 12345);
    for (bool announced : {true, false}) {
        OneReplyServer server(reply(body, announced ? std::optional(body.size()) : std::nullopt));
        auto result = fetch(server.url());
        ASSERT_FALSE(result.error) << "announced " << announced << ": " << result.error->description();
        ASSERT_EQ(result.body.size(), body.size()) << "announced " << announced;
        EXPECT_TRUE(result.body == body) << "announced " << announced;
        // Set aside once from the header, not grown by doubling as it arrived.
        if (announced) {
            // The body has 3158073 bytes, so the capacity must stay under 3158073 + 394759 =
            // 3552832. Doubling through powers of two would end at 4194304 and fail here.
            EXPECT_LT(result.body.capacity(), body.size() + body.size() / 8);
        }
    }
}

TEST_F(TransportBodyTest, ABodyShorterThanAnnouncedFailsInsteadOfArrivingCut) {
    // Announces 60 MB (under the limit) and sends a few bytes.
    OneReplyServer server(reply("only this", 60 * kMB));
    auto result = fetch(server.url());
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code(), fnd::URLError::NetworkConnectionLost);
    EXPECT_TRUE(result.body.empty());
}

TEST_F(TransportBodyTest, ABodyOverTheLimitFailsWithTooLargeAnnouncedOrNot) {
    // The body is three times this limit. With a header the excess is known before the body comes;
    // without one it shows only while the bytes arrive, and both ways must end in the same error
    // and an empty body.
    net::Transport::shared().setMaxBodySize(100 * 1024);
    const std::string body = pattern(300 * 1024);
    for (bool announced : {true, false}) {
        OneReplyServer server(reply(body, announced ? std::optional(body.size()) : std::nullopt));
        auto result = fetch(server.url());
        ASSERT_TRUE(result.error) << "announced " << announced;
        EXPECT_EQ(result.error->code(), fnd::URLError::DataLengthExceedsMaximum) << "announced " << announced;
        EXPECT_TRUE(result.body.empty()) << "announced " << announced;
    }
}

}  // namespace
