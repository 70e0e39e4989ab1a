#pragma once
// Background queues: the global pool, serial and concurrent named queues, and operation queues with a
// concurrency limit and cooperative cancellation.
//
//   fnd::globalQueue().async([] { parse(); fnd::dispatchMain([] { show(); }); });
//   fnd::SerialQueue drm("DRM Queue");
//
// setDeterministicQueues(true) (tests) turns every background queue into tasks posted on the main run
// loop, so runUntilIdle() runs them in a known order.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace fnd {

using Task = std::function<void()>;

class DispatchQueue {
  public:
    virtual ~DispatchQueue() = default;
    virtual void async(Task task) = 0;
    virtual const std::string& label() const = 0;
};

// A pool sized to the cores. At exit its queued tasks run to their end before the program's libraries
// are torn down; tasks queued after that are dropped.
DispatchQueue& globalQueue();
// Waits until the global queue has nothing queued and nothing running (tests, between cases).
void waitUntilGlobalQueueIdle();
bool globalQueueIsIdle();
// Tasks queued or running on every background queue (global, serial, concurrent, operations). When it
// drops to zero the main loop is woken, so tests can wait for it with RunLoop::runUntil.
std::size_t backgroundTaskCount();

class SerialQueue final : public DispatchQueue {
  public:
    explicit SerialQueue(std::string label);
    ~SerialQueue() override;  // waits for the task that is running; drops queued ones
    void async(Task task) override;
    // Runs the task on the queue and waits for it. Calling it from the queue itself would wait for
    // itself: that asserts (debug builds and tests).
    void sync(Task task);
    const std::string& label() const override;

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

class ConcurrentQueue final : public DispatchQueue {
  public:
    explicit ConcurrentQueue(std::string label, int width = 0);  // 0: the number of cores
    ~ConcurrentQueue() override;
    void async(Task task) override;
    const std::string& label() const override;

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

void setDeterministicQueues(bool deterministic);
bool deterministicQueues();

class OperationQueue;

class Operation : public std::enable_shared_from_this<Operation> {
  public:
    virtual ~Operation() = default;
    // Synchronous operations do their work in main(); asynchronous ones start it there and call
    // finish() when done.
    virtual void main() {}
    virtual bool isAsynchronous() const { return false; }

    virtual void cancel();
    bool isCancelled() const { return cancelled_.load(); }
    bool isExecuting() const { return executing_.load(); }
    bool isFinished() const { return finished_.load(); }
    // Runs once when the operation finishes (cancelled or not), on the thread that finishes it.
    void setCompletionBlock(Task block);

  protected:
    void finish();

  private:
    friend class OperationQueue;
    void start();  // by the queue only
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    Task completion_;
    std::function<void()> onFinished_;  // set by the queue
};

class BlockOperation : public Operation {
  public:
    explicit BlockOperation(Task block) : block_(std::move(block)) {}
    void main() override {
        if (!isCancelled() && block_) block_();
    }

  private:
    Task block_;
};

class OperationQueue {
  public:
    explicit OperationQueue(std::string name = {});
    ~OperationQueue();                               // cancels what is queued and waits for what runs
    void setMaxConcurrentOperationCount(int count);  // -1: the number of cores
    int maxConcurrentOperationCount() const;
    void addOperation(std::shared_ptr<Operation> operation);
    void addOperation(Task block);
    // Cancels every queued and running operation; queued ones finish without running main().
    void cancelAllOperations();
    std::size_t operationCount() const;
    const std::string& name() const;

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace fnd
