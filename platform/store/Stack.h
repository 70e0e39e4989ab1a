#pragma once
// The object-store stack: one SQLite store (WAL journal) with a main context for the main thread and a
// background context with its own serial queue, each on its own connection.
//
//   auto stack = store::Stack::create(store::Stack::defaultConfiguration(model), &error);
//   stack->backgroundSave(
//       [rows](store::Context& ctx) { import(ctx, rows); },
//       [](bool saved, fnd::ErrorPtr error) { /* main queue; the main context has the rows */ });
//
// Every background save is merged into the main context on the main queue before the save's
// completion runs there: changed objects the main context holds get the stored values (except the
// properties it has changed itself and not saved: "by property, in-memory wins"), deleted ones are
// dropped (they become invalid), and its observers (fetched-results controllers) hear of the change.
// Saves of the main context are not merged into the background context, whose objects live only as
// long as the block that fetched them.
//
// A store written under another model version or schema is deleted and created anew when the stack
// opens it (the store is a cache of the back end, so no migration is attempted); so is a file that is
// not a database or is damaged.

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "foundation/Error.h"
#include "foundation/OnceCallback.h"
#include "foundation/Result.h"

namespace fnd {
class DispatchQueue;
}

namespace store {

class Context;
class Model;
namespace detail {
class StackState;
}

struct StackConfiguration {
    std::shared_ptr<Model> model{};
    std::string storePath{};  // the SQLite file
    std::string backgroundQueueLabel = "store.background";
    // The log's length in pages past which it is written back into the store file, on a thread of the
    // stack's own rather than by the commit that made it that long.
    int checkpointPages = 1000;
};

class Stack : public std::enable_shared_from_this<Stack> {
  public:
    using Block = std::function<void(Context& context)>;
    // Runs once, on the main queue.
    using SaveCompletion = fnd::OnceCallback<bool /*saved*/, fnd::ErrorPtr>;

    // <data folder>/<CFBundleName>/<model name>.sqlite
    static StackConfiguration defaultConfiguration(std::shared_ptr<Model> model);
    // Opens the store (creating folders and schema), or gives why it cannot be opened.
    static fnd::Result<std::shared_ptr<Stack>> create(StackConfiguration configuration);

    // For subclasses: construct with make_shared, then open().
    explicit Stack(StackConfiguration configuration);
    virtual ~Stack();
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;
    fnd::Result<void> open();

    // Why the last open() failed; empty when the store is open or was never opened.
    const fnd::ErrorPtr& openError() const { return openError_; }

    const StackConfiguration& configuration() const { return configuration_; }
    const std::string& storePath() const { return configuration_.storePath; }
    bool isOpen() const;

    // The main-thread context. After invalidate() it is an invalid context that fetches nothing.
    std::shared_ptr<Context> mainContext() const;

    // Runs the block on the background queue with the background context, saves it, then merges into
    // the main context and runs the completion in one task on the main queue. `saved` is true when changes
    // were written; false with no error when there was nothing to save. A failed save is rolled back in the
    // background context, so later blocks start clean. After invalidate() the block does not run and
    // the completion gets the error "store invalidated"; on a stack that could not be opened it gets
    // the open error.
    void backgroundSave(Block block, SaveCompletion completion = nullptr);
    // The background queue itself, for work that arrives off the main thread and saves there without a
    // trip through it (a network reply, for one); it stays valid as long as it is held.
    std::shared_ptr<fnd::DispatchQueue> backgroundQueue() const;
    // backgroundSave() for a task already running on the background queue: runs the block and saves at
    // once, then merges and completes on the main queue in one task, as backgroundSave() does.
    void saveOnBackgroundQueue(Block block, SaveCompletion completion = nullptr);
    // The same, returning when the block has run and the save is done; the merge into the main context
    // is queued on the main queue and runs later, so this may be called from the main thread.
    // Its value says whether changes were written.
    fnd::Result<bool> backgroundSaveAndWait(Block block);
    // Deletes every row of every entity through the background context; merged like a save.
    void deleteAllData(SaveCompletion completion = nullptr);

    // Stops merging, drops both contexts (every object becomes invalid) and closes the store. Blocks
    // queued afterwards, and blocks queued before that have not started, do not run and complete with
    // the error "store invalidated".
    void invalidate();
    bool isInvalidated() const;

    // Removes the store file and its "-shm" and "-wal" files when the store file exists. Invalidates the
    // stack first when it is still live, so that no connection writes into removed files.
    fnd::Result<void> deleteStoreFile();
    static fnd::Result<void> deleteStoreFiles(const std::string& storePath);

  private:
    // The error of work asked of a stack without a live store: why it could not be opened, else
    // "store invalidated".
    fnd::ErrorPtr unavailableError() const;
    fnd::Result<void> openStore();

    StackConfiguration configuration_;
    std::shared_ptr<detail::StackState> state_;
    fnd::ErrorPtr openError_;
};

}  // namespace store
