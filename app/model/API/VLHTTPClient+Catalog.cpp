// Catalogue pages, search, the watch list, the playback session and bookmark, and the service-status
// probe.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "API/VLErrorResponse.h"
#include "API/VLHTTPClient.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Model/VLMediaContent.h"
#include "Model/VLSharedBookmarkCache.h"
#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "foundation/URL.h"
#include "net/Transport.h"
#include "store/Context.h"
#include "store/Predicate.h"
#include "xml/Document.h"

namespace {

constexpr const char* kBrowsePath = "browse";
constexpr const char* kSearchPath = "search";
constexpr const char* kAddToWatchlistPath = "addSavedAsset";
constexpr const char* kRemoveFromWatchlistPath = "savedAsset";

// The task's response is preferred to the one in the error. 0 stands for no known HTTP answer, so
// a test for 403 is false when the service was never reached.
int catalogStatusOf(const std::shared_ptr<net::DataTask>& task, const fnd::ErrorPtr& error) {
    if (task) {
        if (auto response = task->response()) return response->statusCode;
    }
    if (error && error->response()) return error->response()->statusCode;
    return 0;
}

fnd::ErrorPtr catalogServiceError(int code) {
    return fnd::Error::make(kVLServiceErrorDomain, code, fnd::Dictionary{});
}

// How the service answered a request carrying a title's position.
VLSharedBookmarkCache::Answer bookmarkAnswer(const fnd::ErrorPtr& error) {
    using Answer = VLSharedBookmarkCache::Answer;
    // No error means that the position has arrived. This is the one answer that makes
    // bookmarkCompletion send the waiting positions.
    if (!error) return Answer::Taken;
    // The request itself is wrong (no such title, a position it does not accept): sending it again
    // would change nothing.
    const int status = error->response() ? error->response()->statusCode : 0;
    if (status == 400 || status == 404) return Answer::Refused;
    // The same two refusals can come as errors of the service's domain instead of HTTP statuses,
    // so 4000 and 4040 are treated like 400 and 404.
    if (error->is(kVLServiceErrorDomain, 4000) || error->is(kVLServiceErrorDomain, 4040))
        return Answer::Refused;
    // Everything else, such as a 401, a 500 or no response at all, says nothing against the
    // position itself, so it is not given up.
    return Answer::NotTaken;
}

fnd::ErrorPtr invalidGuidError() {
    return fnd::Error::make(kVLHTTPClientErrorDomain, 0,
                            fnd::Dictionary{{fnd::kUnderlyingErrorKey, "invalid guid"}});
}

void updateWatchlistFlags(const std::vector<std::string>& guids, bool inWatchlist) {
    // guids.front() below needs at least one guid, and with none there is nothing to save or
    // announce.
    if (guids.empty()) return;
    auto service = VLCoreDataService::registeredService();
    // The save runs after this function may have returned, so both callbacks hold copies and not
    // references to the caller's vector.
    fnd::Array keys(guids.begin(), guids.end());
    // Not waited for: the main thread would wait behind queued imports. The save's merge into the
    // main context runs before its completion, so an observer that fetches again sees the new flags.
    service->backgroundSave(
        [keys, inWatchlist](store::Context& context) {
            using store::Key;
            store::Predicate predicate = Key(VLItemAttributes::guid).in(keys);
            // A removal touches only items that are flagged now. With guids A and B and only A in
            // the list, just A is fetched and changed; an addition fetches both.
            if (!inWatchlist) predicate = Key(VLItemAttributes::isInWatchlist) == 1 && predicate;
            for (const auto& item :
                 fnd::valueOrLogged(VLItem::fetch(context, predicate), "fetching watch-list items"))
                item->setIsInWatchlist(inWatchlist);
        },
        [first = guids.front()](bool, fnd::ErrorPtr error) {
            // After a failed save there is no new state to show, so observers are not told.
            if (error) {
                VLOG_ERROR("cannot save the watch list flags: ", error->localizedDescription());
                return;
            }
            // The notification carries the first guid even when several changed, so an observer
            // must fetch again and not take it for the full list.
            fnd::NotificationCenter::defaultCenter().post(kVLNotificationWatchlistChanged,
                                                          std::make_shared<std::string>(first));
        });
}

}  // namespace

// MARK: Catalogue

std::shared_ptr<net::DataTask> VLHTTPClient::browseToPath(const std::optional<std::string>& path,
                                                          std::optional<std::uint64_t> offset,
                                                          std::optional<std::uint64_t> maxResults,
                                                          const std::optional<std::string>& sortKey,
                                                          bool ascending, bool ignoreCache,
                                                          bool clearExistingItems, Completion completion) {
    // Only what the caller gave is sent, and an order goes only with a sort key. Offset 20, max
    // 10, key "title" and ascending false give offset=20, max=10, sort=title and order=desc.
    fnd::Dictionary parameters;
    if (offset) parameters.set("offset", std::to_string(*offset));
    if (maxResults) parameters.set("max", std::to_string(*maxResults));
    if (sortKey) {
        parameters.set("sort", *sortKey);
        parameters.set("order", ascending ? "asc" : "desc");
    }
    // The offset is passed a second time, outside the parameters, because the import needs it as
    // well as the service.
    return getPageAndImport(path.value_or(kBrowsePath), parameters, offset, clearExistingItems,
                            std::move(completion));
}

std::shared_ptr<net::DataTask> VLHTTPClient::getItemWithGuid(const std::string& guid, bool ignoreCache,
                                                             bool clearExistingItems, Completion completion) {
    // A guid is one path segment, whatever it holds.
    const std::string segment = fnd::percentEncode(guid, fnd::URLCharacterSet::pathAllowed().removing("/"));
    // The slash is taken out of the allowed set, so guid a/b gives browse/a%2Fb and not a path
    // with one segment more.
    return browseToPath(fnd::formatTemplate("browse/%@", {segment}), ignoreCache, clearExistingItems,
                        std::move(completion));
}

// MARK: Search

std::shared_ptr<net::DataTask> VLHTTPClient::searchAtPath(const std::optional<std::string>& path,
                                                          const std::string& query, Completion completion) {
    // Without a path the search goes to the default one. Suggestions have no such default and fail
    // instead.
    return getPath(path.value_or(kSearchPath), fnd::Dictionary{{"query", query}}, true,
                   searchOnSuccess(completion), onFailure(completion));
}

std::shared_ptr<net::DataTask> VLHTTPClient::getSuggestionsAtPath(const std::optional<std::string>& path,
                                                                  const std::optional<std::string>& query,
                                                                  Completion completion) {
    if (!path) {
        // Like every other failure: on the next turn of the main queue, never inline.
        if (completion)
            fnd::dispatchMain([completion] {
                completion(fnd::Error::make(kVLHTTPClientErrorDomain, 0, "No suggestions path."), nullptr);
            });
        // A null task does not mean that the completion is dropped: if there is one, it has just
        // been queued.
        return nullptr;
    }
    fnd::Dictionary parameters;
    // A missing query leaves the parameter out, while an empty one is sent as an empty value.
    if (query) parameters.set("query", *query);
    return getPath(*path, parameters, false, searchOnSuccess(completion), onFailure(completion));
}

// MARK: Watch list

std::shared_ptr<net::DataTask> VLHTTPClient::addToWatchlistWithGUID(const std::optional<std::string>& guid,
                                                                    Completion completion) {
    // A missing and an empty guid are refused alike, before any request is made.
    if (!guid || guid->empty()) {
        // Like every other failure: on the next turn of the main queue, never inline.
        if (completion) fnd::dispatchMain([completion] { completion(invalidGuidError(), nullptr); });
        return nullptr;
    }
    // Only the service's list is changed by this request. The flags in the local store are set
    // separately, by updateCacheForAddedWatchlistItemGuids.
    return postPath(kAddToWatchlistPath, fnd::Dictionary{{"guid", *guid}}, true, onSuccess(completion),
                    onFailure(completion));
}

std::shared_ptr<net::DataTask> VLHTTPClient::removeFromWatchlistWithGUID(
    const std::optional<std::string>& guid, Completion completion) {
    if (!guid || guid->empty()) {
        // Like every other failure: on the next turn of the main queue, never inline.
        if (completion) fnd::dispatchMain([completion] { completion(invalidGuidError(), nullptr); });
        return nullptr;
    }
    // The guid travels as a parameter and not as a part of the path, so it needs no escaping here
    // as it does in getItemWithGuid.
    return commonRequestWithMethod("DELETE", kRemoveFromWatchlistPath, fnd::Dictionary{{"guid", *guid}}, true,
                                   onSuccess(completion), onFailure(completion));
}

// Returns before the flags are saved: a caller that needs the new state waits for
// kVLNotificationWatchlistChanged.
void VLHTTPClient::updateCacheForAddedWatchlistItemGuids(const std::vector<std::string>& guids) {
    updateWatchlistFlags(guids, true);
}

void VLHTTPClient::updateCacheForRemovedWatchlistItemGuids(const std::vector<std::string>& guids) {
    updateWatchlistFlags(guids, false);
}

// MARK: Playback session

fnd::Result<std::string> VLHTTPClient::secureFeedURLString(const std::string& urlString) const {
    // The path is resolved first, so the check is made on the full URL that will be requested and
    // not on a relative form without a scheme.
    const std::string resolved = URLStringForPath(urlString);
    auto url = fnd::URL::parse(resolved);
    const std::string scheme = url ? fnd::lowercase(url->scheme()) : "";
    const bool secure =
        scheme == "https" || (scheme == "http" && url->host() && net::isLoopbackHost(*url->host()));
    if (url && url->host() && secure) return resolved;
    VLOG_WARNING("Refusing a session URL that is not https");
    return fnd::Error::make(fnd::kURLErrorDomain, net::kErrorAppTransportSecurityRequiresSecureConnection,
                            fnd::Dictionary{{fnd::kLocalizedDescriptionKey,
                                             "The resource could not be loaded because the secure connection "
                                             "policy requires a secure connection."}});
}

std::shared_ptr<net::DataTask> VLHTTPClient::setUpSessionAtPath(const std::string& urlString,
                                                                Completion completion) {
    // Counted before the URL is checked, so a refused attempt counts too. The key is the resolved
    // URL: a relative path and its absolute form share one count.
    ++sessionSetUps_[URLStringForPath(urlString)];
    auto url = secureFeedURLString(urlString);
    if (!url) return failAtOnce("GET", urlString, url.error(), onFailure(completion));
    return getPath(*url, fnd::Dictionary{{"responseType", "xml"}}, true, onSuccess(completion),
                   onFailure(completion));
}

std::uint64_t VLHTTPClient::sessionSetUpsAtPath(const std::string& urlString) const {
    const auto found = sessionSetUps_.find(URLStringForPath(urlString));
    // Looks up without inserting, so asking about a path leaves no entry behind; one never set up
    // gives 0.
    return found == sessionSetUps_.end() ? 0 : found->second;
}

std::shared_ptr<net::DataTask> VLHTTPClient::tearDownSessionAtURL(const fnd::URL& url,
                                                                  std::int64_t bookmarkSeconds,
                                                                  Completion completion) {
    auto target = secureFeedURLString(absolutePathWithoutQuery(url));
    if (!target) return failAtOnce("DELETE", url.absoluteString(), target.error(), onFailure(completion));
    fnd::Dictionary parameters = getParametersFromURL(url);
    if (bookmarkSeconds >= 0) parameters.set("bookmarkSecs", std::to_string(bookmarkSeconds));
    return commonRequestWithMethod("DELETE", *target, parameters, true, onSuccess(completion),
                                   onFailure(completion));
}

std::shared_ptr<net::DataTask> VLHTTPClient::tearDownSessionAtURL(const fnd::URL& url,
                                                                  std::int64_t bookmarkSeconds,
                                                                  const std::string& guid,
                                                                  Completion completion) {
    // Only a teardown that carries a position is tracked, as there is otherwise no bookmark to be
    // answered for. The wrapped completion then goes to the overload above, so a refused URL is
    // recorded as well.
    if (bookmarkSeconds >= 0)
        completion = bookmarkCompletion(guid, url.absoluteString(), std::move(completion));
    return tearDownSessionAtURL(url, bookmarkSeconds, std::move(completion));
}

std::shared_ptr<net::DataTask> VLHTTPClient::postBookmarkForAssetItem(const VLItem& item,
                                                                      std::int64_t bookmarkSeconds,
                                                                      Completion completion) {
    // The position belongs to the stream's own URL, so it is looked up in the item's HLSFairPlay
    // movie content.
    auto content = VLItemClassification::movieMediaContentForType(item, VLMediaContentType::HLSFairPlay);
    auto url = content ? fnd::URL::parse(content->url()) : std::nullopt;
    const std::string withoutQuery = url ? absolutePathWithoutQuery(*url) : "";
    // With no usable URL nothing is sent, and the completion does not run. A caller must take the
    // null task as the end of it and not wait.
    if (withoutQuery.empty()) return nullptr;
    // Wrapped before the URL is checked, so that the cache also hears of a position that was
    // refused here. The full URL goes in, query included, because sending it again needs the same
    // parameters.
    completion = bookmarkCompletion(item.guid(), url->absoluteString(), std::move(completion));
    auto target = secureFeedURLString(withoutQuery);
    if (!target) return failAtOnce("POST", withoutQuery, target.error(), onFailure(completion));
    fnd::Dictionary parameters = getParametersFromURL(*url);
    parameters.set("bookmarkSecs", std::to_string(bookmarkSeconds));
    return postPath(*target, parameters, true, onSuccess(completion), onFailure(completion));
}

// MARK: Positions the service has not taken

VLHTTPClient::Completion VLHTTPClient::bookmarkCompletion(const std::string& guid, const std::string& url,
                                                          Completion completion) {
    // Without a guid there is no title to keep the position for, so the caller's completion is
    // used as it is.
    if (guid.empty()) return completion;
    // Taken when the request is made and not when it is answered: by then another user may have
    // signed in or a newer position may have been sent. The value from bookmarkSent() goes back to
    // the cache with the answer.
    const VLSharedBookmarkCache::BookmarkRequest request{
        guid, url, userName_.value_or(""), VLSharedBookmarkCache::sharedCache()->bookmarkSent()};
    return [request, completion = std::move(completion)](fnd::ErrorPtr error,
                                                         std::shared_ptr<fnd::Object> result) {
        // Has to be worked out before the error is moved into the caller's completion.
        const auto answer = bookmarkAnswer(error);
        VLSharedBookmarkCache::sharedCache()->bookmarkAnswered(request, answer);
        if (completion) completion(std::move(error), std::move(result));
        // A position that was taken shows that the service accepts them again, so only then is it
        // worth sending the others.
        if (answer != VLSharedBookmarkCache::Answer::Taken) return;
        // The shared client is asked for at this moment instead of capturing this one, which may
        // be gone when the answer comes.
        if (auto client = sharedClient()) client->sendUnsentBookmarks();
    };
}

// Sends the positions the cache still holds for the present user, all at once and without waiting
// for one another. Without a token or a user name it does nothing, and the cache keeps them for
// later.
void VLHTTPClient::sendUnsentBookmarks() {
    if (!deviceToken_ || deviceToken_->empty() || !userName_) return;
    auto cache = VLSharedBookmarkCache::sharedCache();
    for (const auto& [request, seconds] : cache->unsentBookmarksToSend(*userName_)) {
        auto url = fnd::URL::parse(request.url);
        // A URL it may not send to (none, or not https) stays so.
        std::optional<std::string> target;
        if (url)
            if (auto secure = secureFeedURLString(absolutePathWithoutQuery(*url)))
                target = std::move(*secure);
        if (!target) {
            // Answered without a request, in the same way as a 400 or 404, so that every request
            // taken from the cache gets an answer.
            cache->bookmarkAnswered(request, VLSharedBookmarkCache::Answer::Refused);
            continue;
        }
        // url is set here: a target exists only if the URL was parsed.
        fnd::Dictionary parameters = getParametersFromURL(*url);
        parameters.set("bookmarkSecs", std::to_string(seconds));
        // This does not use bookmarkCompletion: a position taken here would otherwise start
        // another round of sending from within this one. The request is copied because the answer
        // comes after the loop has moved on.
        Completion answered = [sent = request](fnd::ErrorPtr error, std::shared_ptr<fnd::Object>) {
            VLSharedBookmarkCache::sharedCache()->bookmarkAnswered(sent, bookmarkAnswer(error));
            if (error) VLOG_WARNING("The service did not take a bookmark sent again: ", error->description());
        };
        VLOG_INFO("Sending again a bookmark the service did not take");
        postPath(*target, parameters, true, onSuccess(answered), onFailure(answered));
    }
}

// MARK: Service status

std::shared_ptr<net::DataTask> VLHTTPClient::checkErrorStatusWithCompletion(Completion completion) {
    Success success = [completion](const std::shared_ptr<net::DataTask>&, const fnd::Value& object) {
        if (!completion) return;
        fnd::ErrorPtr error;
        if (auto document = std::dynamic_pointer_cast<xml::Document>(object.asObject())) {
            auto reply = VLErrorResponse::fromXMLNode(document->documentNode());
            // The adapter's error stands unless a known code replaces it. When reading failed
            // there is no code, so neither line below applies; a page without an error code leaves
            // the error null.
            error = reply.error();
            const std::optional<std::string> code = reply && *reply ? (*reply)->errorCode() : std::nullopt;
            if (code == "TS1005") error = catalogServiceError(VLServiceError::GeoBlocked);
            if (code == "TS1009") error = catalogServiceError(VLServiceError::Maintenance);
        }
        // The raw reply is passed on in every case, and one that is not XML counts as no error.
        completion(error, object.asObject());
    };
    Failure failure = [completion](const std::shared_ptr<net::DataTask>& task, const fnd::Value&,
                                   fnd::ErrorPtr error) {
        if (!completion) return;
        // Gives the same error as TS1005 in a successful reply, so the caller has one test for a
        // geo-block. Any other failure keeps its own error.
        if (catalogStatusOf(task, error) == 403) error = catalogServiceError(VLServiceError::GeoBlocked);
        completion(std::move(error), nullptr);
    };
    // Asks for the same page as browseToPath does by default, but looks only for an error code in
    // it and does not go through the import.
    return getPath(kBrowsePath, std::nullopt, true, std::move(success), std::move(failure));
}
