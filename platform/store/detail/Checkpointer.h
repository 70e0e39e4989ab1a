#pragma once
// Writes the store's log back into the store file on a connection and a serial queue of its own, so
// that no commit waits for it. The store's connections report the log's length after each commit;
// past the threshold one passive checkpoint is queued. Reports made while one is queued or running
// are dropped: the next commit reports again if the log is still long.
//
// A passive checkpoint blocks no reader or writer and waits for none. It copies the pages no reader
// still needs from the log; once it has copied them all, the next commit starts the log over from its
// beginning, so the log file stays near the threshold. While a reader keeps an old snapshot open the
// log grows (as it would under SQLite's own checkpoints) and every later commit asks again, until the
// reader lets go.

#include <atomic>
#include <memory>
#include <string>

#include "foundation/Result.h"

namespace fnd {
class SerialQueue;
}

namespace store::detail {

class Connection;

class Checkpointer : public std::enable_shared_from_this<Checkpointer> {
  public:
    // SQLite's own threshold.
    static constexpr int kDefaultThresholdPages = 1000;

    static fnd::Result<std::shared_ptr<Checkpointer>> open(const std::string& path, int thresholdPages,
                                                           const std::string& queueLabel);
    ~Checkpointer();
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    // Commits on `connection` report here from now on; the connection keeps this checkpointer alive.
    void watch(Connection& connection);
    // No checkpoint starts afterwards. The connection is closed on the queue, after the checkpoint that
    // runs, if any.
    void close();
    // The same, returning once the connection is closed.
    void closeAndWait();

  private:
    Checkpointer(std::unique_ptr<Connection> connection, int thresholdPages, const std::string& queueLabel);
    void logGrew(int pages);  // on a committing thread
    void checkpoint();        // on the queue
    void closeConnection();   // on the queue

    std::unique_ptr<Connection> connection_;  // used on the queue only
    const int thresholdPages_;
    std::atomic<bool> requested_{false};
    std::atomic<bool> closed_{false};
    // Declared last, so destroyed first: waits for the task that runs and drops the queued ones while the
    // connection is still open.
    std::unique_ptr<fnd::SerialQueue> queue_;
};

}  // namespace store::detail
