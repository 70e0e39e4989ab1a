#pragma once
// What the threads of a test's HTTP server note and do for the test: the requests served, a reply held
// until the test lets it go, and one that lingers; and a probe of the server. The loop hears of what
// those threads change, so that a test waits for it with waitForNetwork.

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/RunLoop.h"
#include "net/Transport.h"

namespace mtest {

// The requests served, each noted by a name of the test's ("<variant>/<index>", "master", …).
class RequestLog {
  public:
    // On a server's thread: notes a request; how many there were of it so far.
    std::size_t note(const std::string& what) {
        std::size_t count;
        {
            std::lock_guard lock(mutex_);
            served_.push_back(what);
            count = std::size_t(std::count(served_.begin(), served_.end(), what));
        }
        fnd::RunLoop::main().post([] {});
        return count;
    }
    // In the order served.
    std::vector<std::string> all() const {
        std::lock_guard lock(mutex_);
        return served_;
    }
    std::size_t count(const std::string& what) const {
        std::lock_guard lock(mutex_);
        return std::size_t(std::count(served_.begin(), served_.end(), what));
    }
    void forget() {
        std::lock_guard lock(mutex_);
        served_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> served_;
};

// A reply held at hold() until the test lets it go; the loop hears as each hold begins and ends.
class HeldReply {
  public:
    // On a server's thread: waits until the test lets go (30 s at the most).
    void hold() {
        std::unique_lock lock(mutex_);
        ++holding_;
        ++held_;
        fnd::RunLoop::main().post([] {});
        letGo_.wait_for(lock, std::chrono::seconds(30), [this] { return lettingGo_; });
        --holding_;
        fnd::RunLoop::main().post([] {});
    }
    // How many replies wait now.
    int holding() const {
        std::lock_guard lock(mutex_);
        return holding_;
    }
    // How many replies have come to hold() since forget(), let go since or not.
    int held() const {
        std::lock_guard lock(mutex_);
        return held_;
    }
    // Lets the replies waiting go, and those to come pass.
    void letGo() {
        {
            std::lock_guard lock(mutex_);
            lettingGo_ = true;
        }
        letGo_.notify_all();
    }
    // From now on a reply waits again.
    void forget() {
        std::lock_guard lock(mutex_);
        held_ = 0;
        lettingGo_ = false;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable letGo_;
    int holding_ = 0;
    int held_ = 0;
    bool lettingGo_ = false;
};

// A reply that lingers: at its request `lingerOn` since forget() it sends its first 8 bytes at once, then
// is held until the test lets it go. After that it writes `filler` until the client is gone (a write
// fails: a client that cancelled its transfer has closed the connection) or has taken `limit` bytes,
// notes which, and ends with the rest if the client is still there. The loop hears of each request and
// of what the writer notes.
class LingeringReply : public HeldReply {
  public:
    LingeringReply(std::string filler, std::size_t limit) : filler_(std::move(filler)), limit_(limit) {}

    // On a server's thread: counts a request; whether this one lingers.
    bool lingers() {
        bool lingering;
        {
            std::lock_guard lock(lingerMutex_);
            lingering = ++asked_ == lingerOn_;
        }
        fnd::RunLoop::main().post([] {});
        return lingering;
    }
    // Answers with `body`, lingering.
    void answer(httplib::Response& res, const std::string& body, const char* type) {
        constexpr std::size_t kHead = 8;
        res.set_chunked_content_provider(
            type, [this, head = body.substr(0, kHead), rest = body.substr(kHead)](std::size_t offset,
                                                                                  httplib::DataSink& sink) {
                if (offset == 0) return sink.write(head.data(), head.size());
                hold();
                bool left = false;
                for (std::size_t sent = 0; sent < limit_ && !left; sent += filler_.size())
                    left = !sink.write(filler_.data(), filler_.size());
                {
                    std::lock_guard lock(lingerMutex_);
                    clientLeft_ = left;
                }
                fnd::RunLoop::main().post([] {});
                if (left) return false;
                sink.write(rest.data(), rest.size());
                sink.done();
                return true;
            });
    }
    // How many requests there were since forget().
    int asked() const {
        std::lock_guard lock(lingerMutex_);
        return asked_;
    }
    // Whether the client had left, once the writer says (none before).
    std::optional<bool> clientLeft() const {
        std::lock_guard lock(lingerMutex_);
        return clientLeft_;
    }
    // From now on request `lingerOn`, counted from here, lingers, and is held again.
    void forget(int lingerOn = 1) {
        {
            std::lock_guard lock(lingerMutex_);
            asked_ = 0;
            lingerOn_ = lingerOn;
            clientLeft_.reset();
        }
        HeldReply::forget();
    }

  private:
    const std::string filler_;
    const std::size_t limit_;
    mutable std::mutex lingerMutex_;
    int asked_ = 0;
    int lingerOn_ = 1;
    std::optional<bool> clientLeft_;
};

// A GET of `url` (a test server's), started at once. The network thread ends the transfers cancelled so
// far before it starts a new one, and hands each reply to the loop as it completes: once the probe is
// answered, those transfers have ended and every reply sent before has been handed over.
class Probe {
  public:
    explicit Probe(const std::string& url) {
        net::Request request;
        request.method = "GET";
        request.url = url;
        net::Transport::shared().start(request, [state = state_](net::TransferResult) {
            {
                std::lock_guard lock(state->mutex);
                state->answered = true;
            }
            state->came.notify_all();
            fnd::RunLoop::main().post([] {});
        });
    }
    // Whether it has been answered, which the loop hears of.
    bool operator()() const {
        std::lock_guard lock(state_->mutex);
        return state_->answered;
    }
    // Waits, without running the loop, until it is answered (20 s at the most); whether it was.
    bool answeredWithoutTheLoop() const {
        std::unique_lock lock(state_->mutex);
        return state_->came.wait_for(lock, std::chrono::seconds(20), [this] { return state_->answered; });
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable came;
        bool answered = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Lets `reply` go once every transfer cancelled so far has ended (a probe of the server on `port` has been
// answered, within `seconds` of real time); whether they had. Let go before that, a reply could fill the
// buffers of a connection about to close and be taken for one whose client stayed.
inline bool letGoAfterTheCancels(HeldReply& reply, int port, double seconds) {
    const bool ended =
        fnd::RunLoop::main().runUntil(Probe("http://127.0.0.1:" + std::to_string(port) + "/probe"), seconds);
    reply.letGo();
    return ended;
}

}  // namespace mtest
