/*
 * Keeps checkpoint work off the committing threads. A commit's page count arrives through the
 * observer set by watch(), passes two atomic flags and at most becomes one task on the serial
 * queue. That task alone uses the connection, and closing goes through the same queue, so it
 * cannot overtake a running checkpoint.
 */
#include "store/detail/Checkpointer.h"

#include <sqlite3.h>

#include "foundation/Log.h"
#include "foundation/Queues.h"
#include "store/detail/Database.h"

namespace store::detail {

fnd::Result<std::shared_ptr<Checkpointer>> Checkpointer::open(const std::string& path, int thresholdPages,
                                                              const std::string& queueLabel) {
    auto connection = VANTOR_TRY(Connection::open(path));
    return std::shared_ptr<Checkpointer>(new Checkpointer(std::move(connection), thresholdPages, queueLabel));
}

// A threshold of 0 or below falls back to the default, so -5 gives 1000.
Checkpointer::Checkpointer(std::unique_ptr<Connection> connection, int thresholdPages,
                           const std::string& queueLabel)
    : connection_(std::move(connection)),
      thresholdPages_(thresholdPages > 0 ? thresholdPages : kDefaultThresholdPages),
      queue_(std::make_unique<fnd::SerialQueue>(queueLabel)) {}

Checkpointer::~Checkpointer() {
    closed_ = true;
    queue_.reset();
}

void Checkpointer::watch(Connection& connection) {
    connection.observeLog([self = shared_from_this()](int pages) { self->logGrew(pages); });
}

void Checkpointer::logGrew(int pages) {
    if (pages < thresholdPages_ || closed_.load()) return;
    // exchange() returns the earlier value, so of two threads committing at once just one queues a
    // task.
    if (requested_.exchange(true)) return;
    queue_->async([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->checkpoint();
    });
}

void Checkpointer::checkpoint() {
    // Checked again because close() may have come after this task was queued.
    if (closed_.load() || !connection_) return;
    int logPages = 0;
    int copiedPages = 0;
    int rc = sqlite3_wal_checkpoint_v2(connection_->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages,
                                       &copiedPages);
    if (rc != SQLITE_OK) {
        VLOG_WARNING("store checkpoint failed: ",
                     connection_->lastError("checkpoint")->localizedDescription());
    }
    // Only now: no request is queued while one runs.
    requested_ = false;
}

void Checkpointer::closeConnection() {
    connection_.reset();
}

void Checkpointer::close() {
    if (closed_.exchange(true)) return;
    queue_->async([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->closeConnection();
    });
}

// Has no early return, unlike close(): called after it, this still waits behind the close already
// queued, and the second reset does nothing.
void Checkpointer::closeAndWait() {
    closed_ = true;
    queue_->sync([weak = weak_from_this()] {  // capture: synchronous, sync() waits for it
        if (auto self = weak.lock()) self->closeConnection();
    });
}

}  // namespace store::detail
