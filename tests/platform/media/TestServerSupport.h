#pragma once
// What the threads of a test's HTTP server note and do for the test: the requests served, and a reply
// held until the test lets it go. The loop hears of what those threads change, so that a test waits for
// it with waitForNetwork.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/RunLoop.h"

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

}  // namespace mtest
