/*
 * Answers the catalogue requests of the signed-in client: browsing, search, suggestions and
 * watchlist changes. A browse or search request is checked by readPaging first, then gathered into
 * a list of catalogue item pointers, cut to one page by pageOf and rendered as a feed. The feed
 * also carries the number of matches before the cut, so the count is taken before the list is
 * moved into pageOf. Account-specific marks reach the renderer as callbacks built per user, while
 * the items themselves come from the shared catalogue.
 */
#include <algorithm>

#include "ServerImpl.h"
#include "Xml.h"

namespace vantor::backend {

namespace {

constexpr long long kDefaultPageSize = 100;
constexpr long long kMaxPageSize = 200;
constexpr size_t kMaxSuggestions = 8;
constexpr int kDynamicTtlMinutes = 1;  // watchlist, recently watched and search change with the account

// The defaults stand when a request names no paging at all: the first 100 items in the order they
// were gathered. An empty sort means that order is kept.
struct Paging {
    size_t offset = 0;
    size_t max = kDefaultPageSize;
    std::string sort;
    bool descending = false;
};

// "offset", "max", "sort" ("name", "title" or "date") and "order" ("asc" or "desc").
std::optional<Paging> readPaging(const httplib::Request& req, std::string& why) {
    Paging paging;
    if (req.has_param("offset")) {
        auto offset = parseNonNegative(req.get_param_value("offset"), 1000000);
        // The comma expression fills in the reason first and then returns nullopt, so an empty
        // result comes with a text for the 400 reply.
        if (!offset) return why = "offset must be a whole number", std::nullopt;
        paging.offset = size_t(*offset);
    }
    if (req.has_param("max")) {
        auto max = parseNonNegative(req.get_param_value("max"), kMaxPageSize);
        // Zero passes the parser, so it is refused separately; a page holds at least one item.
        if (!max || *max == 0) return why = "max must be a whole number from 1 to 200", std::nullopt;
        paging.max = size_t(*max);
    }
    if (req.has_param("sort")) {
        paging.sort = req.get_param_value("sort");
        if (paging.sort != "name" && paging.sort != "title" && paging.sort != "date")
            return why = "unknown sort key \"" + paging.sort + "\"", std::nullopt;
        // The order is looked at only when a sort key is given; without one it is neither applied
        // nor checked.
        const std::string order = req.has_param("order") ? req.get_param_value("order") : "asc";
        if (order != "asc" && order != "desc") return why = "order must be asc or desc", std::nullopt;
        paging.descending = order == "desc";
    }
    return paging;
}

// Takes the list by value because sorting reorders it, and callers may pass on a copy of a
// folder's own list.
std::vector<const CatalogueItem*> pageOf(std::vector<const CatalogueItem*> items, const Paging& paging) {
    if (!paging.sort.empty()) {
        auto key = [&](const CatalogueItem* item) {
            // "name" and "title" give the same order: both compare the sort title without regard
            // to ASCII case.
            return paging.sort == "date" ? item->available : lowerAscii(item->sortTitle);
        };
        std::stable_sort(items.begin(), items.end(), [&](const CatalogueItem* a, const CatalogueItem* b) {
            // Descending swaps the operands instead of negating the result. Equal keys then still
            // compare as equal, which std::stable_sort requires, and they keep their incoming
            // order in both directions.
            return paging.descending ? key(b) < key(a) : key(a) < key(b);
        });
    }
    // An offset at or past the end gives an empty page, not an error, and keeps the iterator below
    // within the list. With 250 items, offset 200 and max 100, the page runs from 200 to min(250,
    // 300) and holds 50 items.
    if (paging.offset >= items.size()) return {};
    auto first = items.begin() + std::ptrdiff_t(paging.offset);
    auto last = items.begin() + std::ptrdiff_t(std::min(items.size(), paging.offset + paging.max));
    return {first, last};
}

}  // namespace

// The handlers capture this and read the catalogue and state when a request arrives, so the Impl
// must outlive them. They also dereference context.session, which must be set before they run.
void Server::Impl::registerCatalogueRoutes() {
    auto decorationFor = [this](const std::string& user) {
        ItemDecoration decoration;
        // The user name is captured by copy, since the callbacks are returned and outlive the
        // parameter they were made from.
        decoration.isSaved = [this, user](const std::string& guid) { return state.isSaved(user, guid); };
        decoration.bookmark = [this, user](const std::string& guid) { return state.bookmark(user, guid); };
        return decoration;
    };
    // Turns stored guids into items in the order given. A guid the catalogue does not know is
    // dropped, so it counts neither towards the page nor the total.
    auto itemsOf = [this](const std::vector<std::string>& guids) {
        std::vector<const CatalogueItem*> items;
        for (const auto& guid : guids)
            if (const auto* item = catalogue->item(guid)) items.push_back(item);
        return items;
    };

    // "browse" is the root menu; "browse/<guid>" a folder, one item, or the account's own lists
    // "watchlist" and "recently-watched".
    auto browse = [this, decorationFor, itemsOf](const httplib::Request& req, httplib::Response& res,
                                                 RequestContext& context) {
        std::string why;
        auto paging = readPaging(req, why);
        if (!paging)
            return replyError(res, 400, codes::kBadRequest, "The request could not be handled.", why);
        // The plain route has no capture group, so matches holds just the whole path and the root
        // menu is chosen.
        const std::string guid = req.matches.size() > 1 ? std::string(req.matches[1]) : "ROOT";
        const std::string& user = context.session->userName;

        std::string header;
        std::vector<const CatalogueItem*> items;
        // Folders are looked up first, so a folder with the guid "watchlist" or "recently-watched"
        // would take the place of the account's list.
        if (const auto* folder = catalogue->folder(guid)) {
            header = folder->channelXml;
            items = folder->items;
        } else if (guid == "watchlist") {
            header = channelHeader(guid, "Watchlist", "browse/watchlist", kDynamicTtlMinutes);
            items = itemsOf(state.watchlist(user));
        } else if (guid == "recently-watched") {
            header = channelHeader(guid, "Recently Watched", "browse/recently-watched", kDynamicTtlMinutes);
            items = itemsOf(state.recentlyWatched(user));
        } else if (const auto* item = catalogue->item(guid)) {
            header = channelHeader(guid, item->title, "browse/" + guid, 15);
            items = {item};
        } else {
            return replyError(res, 404, codes::kNotFound, "The page could not be found.",
                              "no folder or item " + guid);
        }
        // Taken in its own statement because the arguments of one call have no fixed order, and
        // the move could empty the list before it was counted.
        const size_t total = items.size();
        replyXml(res, 200, renderFeed(header, pageOf(std::move(items), *paging), total, decorationFor(user)));
    };
    content("GET", "/tsoffice/client/ios/browse", Access::SignedIn, browse);
    content("GET", R"(/tsoffice/client/ios/browse/([A-Za-z0-9._-]{1,128}))", Access::SignedIn, browse);

    // Titles and series whose title, series name or credited names contain the query.
    content(
        "GET", "/tsoffice/client/ios/search", Access::SignedIn,
        [this, decorationFor](const httplib::Request& req, httplib::Response& res, RequestContext& context) {
            if (!req.has_param("query"))
                return replyError(res, 400, codes::kBadRequest, "The request could not be handled.",
                                  "missing parameter query");
            std::string why;
            auto paging = readPaging(req, why);
            if (!paging)
                return replyError(res, 400, codes::kBadRequest, "The request could not be handled.", why);
            // A missing query was refused above, but one that folds to nothing is answered with an
            // empty feed. Without the empty check below it would match any text, as find("")
            // succeeds at 0.
            const std::string query = foldForSearch(req.get_param_value("query"));
            waitSlowSearch(query);
            std::vector<const CatalogueItem*> found;
            if (!query.empty()) {
                for (const auto& item : catalogue->items()) {
                    if (item->isSaveable() &&
                        std::any_of(item->searchTexts.begin(), item->searchTexts.end(),
                                    [&](const std::string& t) { return t.find(query) != t.npos; }))
                        found.push_back(item.get());
                }
            }
            const size_t total = found.size();
            replyXml(res, 200,
                     renderFeed(channelHeader("search", "Search", "search", kDynamicTtlMinutes),
                                pageOf(std::move(found), *paging), total,
                                decorationFor(context.session->userName)));
        });

    // Titles beginning with the query, then titles containing it; a missing query suggests nothing.
    content(
        "GET", "/tsoffice/client/ios/search/suggestions", Access::SignedIn,
        [this, decorationFor](const httplib::Request& req, httplib::Response& res, RequestContext& context) {
            const std::string query = foldForSearch(req.get_param_value("query"));
            waitSlowSearch(query);
            // Two lists keep the ranking while the catalogue is walked once; within each,
            // catalogue order remains. For the folded query "star", "starlight" goes to starts and
            // "lone star" to contains.
            std::vector<const CatalogueItem*> starts, contains;
            if (!query.empty()) {
                for (const auto& item : catalogue->items()) {
                    if (!item->isSaveable()) continue;
                    const std::string title = foldForSearch(item->title);
                    // Searching backwards from position 0 can match only there, which makes this a
                    // prefix test that does not scan the rest of the title.
                    if (title.rfind(query, 0) == 0)
                        starts.push_back(item.get());
                    else if (title.find(query) != std::string::npos)
                        contains.push_back(item.get());
                }
            }
            starts.insert(starts.end(), contains.begin(), contains.end());
            // Cutting after the join drops the weaker matches first: 6 prefix matches and 5 others
            // leave 6 and 2. The total sent is the size after this cut, unlike in search.
            if (starts.size() > kMaxSuggestions) starts.resize(kMaxSuggestions);
            replyXml(res, 200,
                     renderFeed(channelHeader("search-suggestions", "Suggestions", "search/suggestions",
                                              kDynamicTtlMinutes),
                                starts, starts.size(), decorationFor(context.session->userName)));
        });

    // Builds the handler for both routes; add is copied into it and settles whether it saves or
    // removes.
    auto watchlistChange = [this](bool add) {
        return [this, add](const httplib::Request& req, httplib::Response& res, RequestContext& context) {
            const std::string guid = req.get_param_value("guid");
            if (!isValidGuid(guid))
                return replyError(res, 400, codes::kBadRequest, "The request could not be handled.",
                                  "missing or malformed parameter guid");
            const CatalogueItem* item = catalogue->item(guid);
            if (!item)
                return replyError(res, 404, codes::kNotFound, "The title could not be found.",
                                  "no item " + guid);
            // Only adding asks for a title or series. Removing skips the test, so an entry can be
            // taken off whatever kind of item it is.
            if (add && !item->isSaveable())
                return replyError(res, 400, codes::kBadRequest, "This cannot be added to the watchlist.",
                                  guid + " is neither a title nor a series");
            if (add)
                state.addToWatchlist(context.session->userName, guid);
            else
                state.removeFromWatchlist(context.session->userName, guid);
            replyXml(res, 200, xml::resultDocument("success"));
        };
    };
    content("POST", "/tsoffice/client/ios/addSavedAsset", Access::SignedIn, watchlistChange(true));
    content("DELETE", "/tsoffice/client/ios/savedAsset", Access::SignedIn, watchlistChange(false));
}

}  // namespace vantor::backend
