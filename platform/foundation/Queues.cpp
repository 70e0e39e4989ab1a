#include "foundation/Queues.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/ThreadChecker.h"

namespace fnd {
namespace {

std::atomic<bool> gDeterministic{false};
// Tasks queued or running on every background pool; a waiting main loop is woken when it drops to 0.
std::atomic<long> gBackgroundTasks{0};

void backgroundTaskDone(long count = 1) {
    if (gBackgroundTasks.fetch_sub(count) == count) RunLoop::main().wakeUp();
}

// Asked once: the C library reads /sys for it on every call, and an operation queue asks on every
// scheduling pass.
int coreCount() {
    static const int count = std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
    return count;
}

// Worker threads started lazily, up to `width`, that take tasks in order. Workers share the state
// with the pool, so a worker detached by a shutdown from inside one of its own tasks stays valid.
class ThreadPool {
  public:
    ThreadPool(std::string label, int width) : state_(std::make_shared<State>()) {
        state_->label = std::move(label);
        state_->width = std::max(1, width);
    }
    ~ThreadPool() { shutdown(false); }

    const std::string& label() const { return state_->label; }

    void async(Task task) {
        auto& s = *state_;
        std::lock_guard lock(s.mutex);
        if (s.stopping) return;
        ++gBackgroundTasks;
        s.tasks.push_back(std::move(task));
        if (s.idle == 0 && static_cast<int>(s.workers.size()) < s.width) {
            s.workers.emplace_back([state = state_] { work(*state); });
        } else {
            s.changed.notify_one();
        }
    }

    // Drops the queued tasks (or runs them first, with `drain`) and waits for the workers. A worker
    // that shuts down its own pool is detached instead of joined.
    void shutdown(bool drain) {
        auto& s = *state_;
        std::deque<Task> dropped;
        std::vector<std::thread> workers;
        {
            std::lock_guard lock(s.mutex);
            s.stopping = true;
            s.draining = drain;
            if (!drain) dropped.swap(s.tasks);
            workers.swap(s.workers);
            s.changed.notify_all();
        }
        if (!dropped.empty()) backgroundTaskDone(static_cast<long>(dropped.size()));
        for (auto& worker : workers) {
            if (worker.get_id() == std::this_thread::get_id()) {
                worker.detach();
            } else {
                worker.join();
            }
        }
    }

    bool isWorkerThread() const {
        auto& s = *state_;
        std::lock_guard lock(s.mutex);
        auto self = std::this_thread::get_id();
        return std::any_of(s.workers.begin(), s.workers.end(),
                           [&](const std::thread& t) { return t.get_id() == self; });
    }

    // Waits until nothing is queued and no task runs. Tasks that queue more work are waited for too.
    void waitUntilIdle() {
        auto& s = *state_;
        std::unique_lock lock(s.mutex);
        s.changed.wait(lock, [&] { return s.tasks.empty() && s.running == 0; });
    }

    bool isIdle() const {
        auto& s = *state_;
        std::lock_guard lock(s.mutex);
        return s.tasks.empty() && s.running == 0;
    }

  private:
    struct State {
        std::string label;
        int width = 1;
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<Task> tasks;
        std::vector<std::thread> workers;
        int idle = 0;
        int running = 0;
        bool stopping = false;
        bool draining = false;
    };

    static void work(State& s) {
        std::unique_lock lock(s.mutex);
        for (;;) {
            ++s.idle;
            s.changed.wait(lock, [&] { return !s.tasks.empty() || s.stopping; });
            --s.idle;
            if (s.tasks.empty() || (s.stopping && !s.draining)) return;
            Task task = std::move(s.tasks.front());
            s.tasks.pop_front();
            ++s.running;
            lock.unlock();
            task();
            task = nullptr;  // its captures die outside the lock
            lock.lock();
            --s.running;
            if (s.tasks.empty() && s.running == 0) s.changed.notify_all();
            backgroundTaskDone();
        }
    }

    std::shared_ptr<State> state_;
};

class GlobalQueue final : public DispatchQueue {
  public:
    GlobalQueue() : pool_("global", coreCount()) {}
    void async(Task task) override {
        if (deterministicQueues()) {
            dispatchMain(std::move(task));
        } else {
            pool_.async(std::move(task));
        }
    }
    const std::string& label() const override { return pool_.label(); }
    ThreadPool& pool() { return pool_; }

  private:
    ThreadPool pool_;
};

GlobalQueue& theGlobalQueue() {
    // Never destroyed: tasks may still be posted while the program exits. At exit the queued tasks run
    // to their end before the libraries they use are torn down, and later ones are dropped.
    static GlobalQueue* queue = [] {
        auto* made = new GlobalQueue;
        std::atexit([] { theGlobalQueue().pool().shutdown(true); });
        return made;
    }();
    return *queue;
}

}  // namespace

DispatchQueue& globalQueue() {
    return theGlobalQueue();
}

void waitUntilGlobalQueueIdle() {
    theGlobalQueue().pool().waitUntilIdle();
}

bool globalQueueIsIdle() {
    return theGlobalQueue().pool().isIdle();
}

std::size_t backgroundTaskCount() {
    return static_cast<std::size_t>(std::max(0L, gBackgroundTasks.load()));
}

void setDeterministicQueues(bool deterministic) {
    gDeterministic.store(deterministic);
}
bool deterministicQueues() {
    return gDeterministic.load();
}

// ---- Serial and concurrent queues ----

struct SerialQueue::Impl {
    explicit Impl(std::string label) : pool(std::move(label), 1) {}
    ThreadPool pool;
    std::atomic<bool> alive{true};
};

struct ConcurrentQueue::Impl {
    Impl(std::string label, int width) : pool(std::move(label), width > 0 ? width : coreCount()) {}
    ThreadPool pool;
    std::atomic<bool> alive{true};
};

namespace {

// In deterministic mode a queue's work runs on the main loop, and is dropped when the queue is gone.
template <class ImplT>
void postDeterministic(const std::shared_ptr<ImplT>& impl, Task task) {
    dispatchMain([weak = std::weak_ptr<ImplT>(impl), task = std::move(task)] {
        auto alive = weak.lock();
        if (alive && alive->alive.load()) task();
    });
}

}  // namespace

SerialQueue::SerialQueue(std::string label) : impl_(std::make_shared<Impl>(std::move(label))) {}

SerialQueue::~SerialQueue() {
    impl_->alive = false;
    impl_->pool.shutdown(false);
}

void SerialQueue::async(Task task) {
    if (deterministicQueues()) {
        postDeterministic(impl_, std::move(task));
    } else {
        impl_->pool.async(std::move(task));
    }
}

void SerialQueue::sync(Task task) {
    if (impl_->pool.isWorkerThread()) {
        // A programming error: it would wait for itself. Running inline beats a hang when unchecked.
        if (threadChecksEnabled()) threadCheckFailed("fnd::SerialQueue::sync on its own queue");
        VLOG_ERROR("SerialQueue::sync called on its own queue \"", label(), "\"");
        task();
        return;
    }
    if (deterministicQueues()) {
        // Deterministic queues are the main loop itself: waiting for it from the main thread would
        // never end.
        task();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    impl_->pool.async([&] {  // capture: synchronous, the future below is waited for
        task();
        done.set_value();
    });
    finished.wait();
}

const std::string& SerialQueue::label() const {
    return impl_->pool.label();
}

ConcurrentQueue::ConcurrentQueue(std::string label, int width)
    : impl_(std::make_shared<Impl>(std::move(label), width)) {}

ConcurrentQueue::~ConcurrentQueue() {
    impl_->alive = false;
    impl_->pool.shutdown(false);
}

void ConcurrentQueue::async(Task task) {
    if (deterministicQueues()) {
        postDeterministic(impl_, std::move(task));
    } else {
        impl_->pool.async(std::move(task));
    }
}

const std::string& ConcurrentQueue::label() const {
    return impl_->pool.label();
}

// ---- Operations ----

void Operation::cancel() {
    cancelled_.store(true);
}

void Operation::setCompletionBlock(Task block) {
    completion_ = std::move(block);
}

void Operation::start() {
    if (finished_.load() || executing_.exchange(true)) return;
    if (isCancelled()) {
        finish();
        return;
    }
    main();
    if (!isAsynchronous()) finish();
}

void Operation::finish() {
    if (finished_.exchange(true)) return;
    executing_.store(false);
    auto self = weak_from_this().lock();  // the completion may drop the last outside reference
    Task onFinished = std::move(onFinished_);
    Task completion = std::move(completion_);
    onFinished_ = nullptr;
    completion_ = nullptr;
    if (onFinished) onFinished();
    if (completion) completion();
}

struct OperationQueue::Impl : std::enable_shared_from_this<OperationQueue::Impl> {
    explicit Impl(std::string n) : name(std::move(n)), pool(name.empty() ? "operations" : name, 64) {}

    std::string name;
    ThreadPool pool;
    mutable std::mutex mutex;
    std::deque<std::shared_ptr<Operation>> pending;
    std::vector<std::shared_ptr<Operation>> started;  // started and not yet finished
    int maxConcurrent = -1;
    int executing = 0;  // started without being cancelled first; counts against the limit
    bool closed = false;

    int limit() const { return maxConcurrent < 0 ? coreCount() : std::max(1, maxConcurrent); }

    // Starts what the limit allows; cancelled operations start at once (they finish without running).
    void schedule() {
        std::vector<std::pair<std::shared_ptr<Operation>, bool>> toStart;
        {
            std::lock_guard lock(mutex);
            for (auto it = pending.begin(); it != pending.end();) {
                bool cancelled = (*it)->isCancelled();
                if (!cancelled && executing >= limit()) {
                    ++it;
                    continue;
                }
                if (!cancelled) ++executing;
                started.push_back(*it);
                toStart.emplace_back(*it, !cancelled);
                it = pending.erase(it);
            }
        }
        for (auto& [operation, counted] : toStart) {
            operation->onFinished_ = [weak = weak_from_this(), op = operation.get(), counted = counted] {
                if (auto self = weak.lock()) self->finished(op, counted);
            };
            Task run = [operation = operation] { operation->start(); };
            if (deterministicQueues()) {
                dispatchMain(std::move(run));
            } else {
                pool.async(std::move(run));
            }
        }
    }

    void finished(Operation* operation, bool counted) {
        std::shared_ptr<Operation> keep;  // released outside the lock
        {
            std::lock_guard lock(mutex);
            auto it = std::find_if(started.begin(), started.end(),
                                   [&](const auto& op) { return op.get() == operation; });
            if (it != started.end()) {
                keep = std::move(*it);
                started.erase(it);
            }
            if (counted) --executing;
            if (closed) return;
        }
        schedule();
    }
};

OperationQueue::OperationQueue(std::string name) : impl_(std::make_shared<Impl>(std::move(name))) {}

OperationQueue::~OperationQueue() {
    std::deque<std::shared_ptr<Operation>> pending;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->closed = true;
        pending.swap(impl_->pending);
        for (auto& operation : impl_->started)
            if (!operation->isExecuting()) operation->cancel();  // dispatched, not yet running
    }
    for (auto& operation : pending) {
        operation->cancel();
        operation->start();  // finishes at once, calling its completion block
    }
    // Lets already dispatched starts run (their operations may be cancelled by now) and waits for
    // every synchronous main() in progress. Asynchronous operations finish later on their own.
    impl_->pool.shutdown(true);
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->maxConcurrent = count;
    }
    impl_->schedule();
}

int OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->maxConcurrent;
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation) {
    if (!operation) return;
    if (operation->isExecuting() || operation->isFinished()) {
        VLOG_ERROR("operation added to queue \"", impl_->name, "\" after it started; ignored");
        return;
    }
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->closed) return;
        impl_->pending.push_back(std::move(operation));
    }
    impl_->schedule();
}

void OperationQueue::addOperation(Task block) {
    addOperation(std::make_shared<BlockOperation>(std::move(block)));
}

void OperationQueue::cancelAllOperations() {
    std::vector<std::shared_ptr<Operation>> all;
    {
        std::lock_guard lock(impl_->mutex);
        all.assign(impl_->pending.begin(), impl_->pending.end());
        all.insert(all.end(), impl_->started.begin(), impl_->started.end());
    }
    for (auto& operation : all) operation->cancel();
    impl_->schedule();
}

std::size_t OperationQueue::operationCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->pending.size() + impl_->started.size();
}

const std::string& OperationQueue::name() const {
    return impl_->name;
}

}  // namespace fnd
