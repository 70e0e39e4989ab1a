#pragma once
// Test support of data tasks with a completion queue.

#include <functional>

namespace net::testing {

// Called on the network thread after a task's outcome was handed to its completion queue: a test that
// holds that queue (behind a save, say) learns that the reply waits there. Nothing in the program sets
// it; nothing clears it.
void setHandedToCompletionQueueObserver(std::function<void()> observer);

}  // namespace net::testing
