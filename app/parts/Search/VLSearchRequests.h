#pragma once
// The search screen's two requests to the back end: suggestions while the user types and the search
// itself, at the suggestions and search paths of the root menu's search item. It keeps the replies in
// order: a keystroke cancels the running suggestions request and supersedes a start still pending, a
// submission cancels both requests, and a reply of a superseded generation, or whose query is no
// longer the cache's lastSearchString, is not handed on. Destroying it cancels both. Main thread only.
//
//   VLSearchRequests requests(cache);
//   const auto typed = requests.typed();                      // a keystroke
//   if (requests.isCurrentTyping(typed))                      // its turn came, nothing typed since
//       requests.requestSuggestions(item, query, typed, reply);
//   requests.requestSearch(item, query, reply);               // supersedes every earlier search

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/Error.h"
#include "foundation/Value.h"

class VLItem;
class VLSharedSearchCache;

class VLSearchRequests {
  public:
    using Reply = std::function<void(fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result)>;

    explicit VLSearchRequests(std::shared_ptr<VLSharedSearchCache> cache);
    ~VLSearchRequests();
    VLSearchRequests(const VLSearchRequests&) = delete;
    VLSearchRequests& operator=(const VLSearchRequests&) = delete;

    // ---- Typing ----
    // A keystroke: the running suggestions request is cancelled; answers the keystroke's generation.
    std::uint64_t typed();
    // A submission or a cleared query: every keystroke so far is superseded.
    void supersedeTyping();
    // Whether nothing was typed or submitted since the keystroke of `generation`.
    bool isCurrentTyping(std::uint64_t generation) const;
    // Asks for suggestions for `query` on behalf of the keystroke of `generation`, cancelling the
    // running request. `reply` is called on the main queue (with the no-client error when there is no
    // back-end client) only while that keystroke is the latest and `query` is the cache's query.
    void requestSuggestions(const std::shared_ptr<VLItem>& item, const std::string& query,
                            std::uint64_t generation, Reply reply);

    // ---- Searching ----
    // Starts a search for `query`, superseding every earlier one. `reply` is called on the main queue
    // only while it is the latest search and `query` is the cache's query (a cancellation too).
    void requestSearch(const std::shared_ptr<VLItem>& item, const std::string& query, Reply reply);

    // Cancels both running requests; their replies (cancelled) still pass the checks above.
    void cancelAll();

  private:
    struct State;
    // Shared with the replies, which hold it weakly: a reply after the owner is gone is dropped.
    std::shared_ptr<State> state_;
};
