#include "foundation/OnceCallback.h"

#include <atomic>

#include "foundation/Log.h"

namespace fnd {
namespace {
std::atomic<DroppedCallbackHandler> droppedHandler{nullptr};
}  // namespace

DroppedCallbackHandler setDroppedCallbackHandler(DroppedCallbackHandler handler) {
    return droppedHandler.exchange(handler);
}

namespace detail {
void reportDroppedCallback(const SourceLocation& madeAt) {
    if (auto handler = droppedHandler.load()) {
        handler(madeAt);
        return;
    }
#ifndef NDEBUG
    // A lost completion leaves its caller waiting for ever: say where it was made.
    VLOG_ERROR("a completion made at ", madeAt.file_name(), ":", madeAt.line(), " (", madeAt.function_name(),
               ") was destroyed without running");
#endif
}
}  // namespace detail

}  // namespace fnd
