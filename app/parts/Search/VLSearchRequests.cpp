/*
 * Sends the suggestion and search requests and lets a reply through only while it still matters.
 * Each request wraps the caller's reply in a check of its generation and of the cache's current
 * query. Typing and searching have separate counters, so a new keystroke does not by itself
 * outdate a search; the changed query does that. The counters, tasks and cache sit in a shared
 * state that replies hold weakly, so destroying the owner silences them.
 */
#include "Search/VLSearchRequests.h"

#include <optional>
#include <utility>

#include "API/VLHTTPClient.h"
#include "Model/VLItem.h"
#include "Utilities/VLSharedSearchCache.h"
#include "foundation/RunLoop.h"
#include "net/Session.h"

struct VLSearchRequests::State {
    std::shared_ptr<VLSharedSearchCache> cache;
    std::shared_ptr<net::DataTask> searchTask;
    std::shared_ptr<net::DataTask> suggestionsTask;
    // Bumped by every text change, submission and cancel: a reply or a pending start of an older
    // generation is dropped.
    std::uint64_t typingGeneration = 0;
    std::uint64_t searchGeneration = 0;

    bool isCurrentQuery(const std::string& query) const { return query == cache->lastSearchString(); }
};

namespace {

// An empty path is passed on as no path at all, so the client never receives an empty string as a
// path.
std::optional<std::string> pathOrNothing(const std::string& path) {
    if (path.empty()) return std::nullopt;
    return path;
}

// Without a back-end client the reply still comes, on the main queue, with an error.
bool replyWithoutClient(const std::shared_ptr<VLHTTPClient>& client, const VLSearchRequests::Reply& reply) {
    // True means the reply has been taken care of and the caller must stop. It is dispatched
    // rather than called directly, so the caller's function returns before its reply runs.
    if (client) return false;
    fnd::dispatchMain(
        [reply] { reply(fnd::Error::make(kVLHTTPClientErrorDomain, 0, "No back-end client."), nullptr); });
    return true;
}

}  // namespace

VLSearchRequests::VLSearchRequests(std::shared_ptr<VLSharedSearchCache> cache)
    : state_(std::make_shared<State>()) {
    state_->cache = std::move(cache);
}

VLSearchRequests::~VLSearchRequests() {
    cancelAll();
}

std::uint64_t VLSearchRequests::typed() {
    if (state_->suggestionsTask) state_->suggestionsTask->cancel();
    // Going from 4 to 5, for example, makes isCurrentTyping(4) false, so a start still waiting
    // with 4 knows it is outdated.
    return ++state_->typingGeneration;
}

void VLSearchRequests::supersedeTyping() {
    // Only the counter moves. A suggestions request that is already running goes on, but its reply
    // carries an older generation and is dropped.
    ++state_->typingGeneration;
}

bool VLSearchRequests::isCurrentTyping(std::uint64_t generation) const {
    return generation == state_->typingGeneration;
}

void VLSearchRequests::requestSuggestions(const std::shared_ptr<VLItem>& item, const std::string& query,
                                          std::uint64_t generation, Reply reply) {
    if (state_->suggestionsTask) state_->suggestionsTask->cancel();
    // A strong pointer here would keep the state alive after the owner is gone, and a late reply
    // would then pass the checks.
    std::weak_ptr<State> weak = state_;
    auto checked = [weak, query, generation, reply = std::move(reply)](fnd::ErrorPtr error,
                                                                       std::shared_ptr<fnd::Object> result) {
        auto state = weak.lock();
        // A reply for what the user no longer asks.
        if (!state || generation != state->typingGeneration || !state->isCurrentQuery(query)) return;
        reply(std::move(error), std::move(result));
    };
    auto client = VLHTTPClient::sharedClient();
    // The checked reply is handed over, not the raw one, so the missing-client error is also
    // dropped if something newer was typed before it is delivered.
    if (replyWithoutClient(client, checked)) return;
    state_->suggestionsTask = client->getSuggestionsAtPath(
        item ? pathOrNothing(item->suggestions()) : std::nullopt, query, checked);
}

void VLSearchRequests::requestSearch(const std::shared_ptr<VLItem>& item, const std::string& query,
                                     Reply reply) {
    // An earlier search is not cancelled here; its number retires it. If search 2 is running and
    // this one becomes 3, the reply to 2 no longer matches and is dropped.
    const std::uint64_t generation = ++state_->searchGeneration;
    std::weak_ptr<State> weak = state_;
    auto checked = [weak, query, generation, reply = std::move(reply)](fnd::ErrorPtr error,
                                                                       std::shared_ptr<fnd::Object> result) {
        auto state = weak.lock();
        // A superseded search (a later submission, or a query typed since) changes nothing.
        if (!state || generation != state->searchGeneration || !state->isCurrentQuery(query)) return;
        reply(std::move(error), std::move(result));
    };
    auto client = VLHTTPClient::sharedClient();
    if (replyWithoutClient(client, checked)) return;
    state_->searchTask =
        client->searchAtPath(item ? pathOrNothing(item->link()) : std::nullopt, query, checked);
}

void VLSearchRequests::cancelAll() {
    // The counters stay as they are, so cancelling alone does not outdate a reply.
    if (state_->searchTask) state_->searchTask->cancel();
    if (state_->suggestionsTask) state_->suggestionsTask->cancel();
}
