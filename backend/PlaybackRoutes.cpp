/*
 * Answers playback session requests for two URL families that differ only in their pattern and in
 * the stream path they hand out. registerPlaybackRoutes supplies both, and registerPlaybackSession
 * installs the GET, POST and DELETE handlers for each. Every handler starts with the shared
 * playable check and stops if that returns null, because the error reply has then been written
 * already. GET assembles its XML from the catalogue and the account state, while POST and DELETE
 * store the signed-in user's position in the title.
 */
#include "ServerImpl.h"
#include "Xml.h"

namespace vantor::backend {

namespace {

// Ten days is 864000 seconds, which fits an int; the handlers narrow the parsed position to int
// before storing it.
constexpr long long kMaxBookmarkSeconds = 10LL * 24 * 60 * 60;
constexpr int kChainplaySeconds = 15;
constexpr int kCreditsBeforeEnd = 30;  // the next-episode cue point sits this long before the end

}  // namespace

// Both stream contents of a playable item are playback sessions. The HLS one is the device's:
//   "${BASE}/tsoffice/client/ios/session/<guid>?assetId=<houseId>", its stream the HLS playlist;
// the Smooth one is a receiver's, set up by the receiver with the device headers the sender gives it
// and closed by the sender when it leaves the receiver:
//   "${BASE}/tsoffice/client/cast/session/<guid>?assetId=<houseId>", its stream the Smooth manifest.
// GET with "responseType" = "xml" sets the session up; POST with "bookmarkSecs" saves the position;
// DELETE (optionally with "bookmarkSecs") ends it. Each carries the URL's own "assetId" again.
void Server::Impl::registerPlaybackRoutes() {
    // The first capture group must stay the guid, because the playable check reads it as
    // matches[1].
    registerPlaybackSession(R"(/tsoffice/client/ios/session/([A-Za-z0-9._-]{1,128}))",
                            [](const std::string& guid) { return "/streams/" + guid + "/master.m3u8"; });
    registerPlaybackSession(R"(/tsoffice/client/cast/session/([A-Za-z0-9._-]{1,128}))",
                            [](const std::string& guid) { return "/smooth/" + guid + "/manifest"; });
}

void Server::Impl::registerPlaybackSession(const std::string& pattern,
                                           std::function<std::string(const std::string& guid)> streamPath) {
    // Finds the title named in the URL and checks it against the assetId parameter. The handlers
    // keep their own copies of this lambda, as they run long after this function has returned. It
    // captures only this, so the server object must outlive the routes.
    auto playable = [this](const httplib::Request& req, httplib::Response& res) -> const CatalogueItem* {
        const CatalogueItem* item = catalogue->item(std::string(req.matches[1]));
        if (!item || !item->isPlayable()) {
            replyError(res, 404, codes::kNotFound, "The title could not be found.",
                       "no playable item " + std::string(req.matches[1]));
            return nullptr;
        }
        // The assetId is compared with the item's houseId, not with the guid from the URL path.
        if (req.get_param_value("assetId") != item->houseId) {
            replyError(res, 400, codes::kBadRequest, "The request could not be handled.",
                       "assetId is missing or does not match the title");
            return nullptr;
        }
        return item;
    };

    content(
        "GET", pattern, Access::SignedIn,
        [this, playable, streamPath](const httplib::Request& req, httplib::Response& res,
                                     RequestContext& context) {
            const CatalogueItem* item = playable(req, res);
            if (!item) return;
            {
                // A configured canned reply replaces the whole answer, including the responseType
                // and account checks below, but not the playable check above. It is copied and the
                // lock released before replying, so the mutex is not held while the response is
                // built.
                std::unique_lock lock(mutex);
                if (sessionReply) {
                    std::string canned = *sessionReply;
                    const int status = sessionReplyStatus;
                    lock.unlock();
                    return replyXml(res, status, std::move(canned));
                }
            }
            if (req.get_param_value("responseType") != "xml")
                return replyError(res, 400, codes::kBadRequest, "The request could not be handled.",
                                  "responseType must be xml");
            auto account = state.account(context.session->userName);
            // This refusal is sent with status 200, unlike the 4xx replies for bad requests, and
            // it takes precedence over the request to sign in again.
            if (account && account->paymentRequired)
                return replyError(res, 200, codes::kPaymentRequired,
                                  "Please update your payment information to activate your subscription.",
                                  "the account has no active subscription");
            // The sign-in is too old for playback: the client signs in again.
            if (account && account->playbackNeedsSignIn)
                return replyXml(res, 200,
                                std::string(xml::kDeclaration) + "<result" + xml::namespaceDeclarations() +
                                    ">" + xml::element("status", "authenticate") + "</result>\n");

            // The result element stays open until the end of the handler, so everything appended
            // in between becomes its child. The prefixed elements below rely on the namespaces
            // declared here.
            std::string body =
                std::string(xml::kDeclaration) + "<result" + xml::namespaceDeclarations() + ">";
            body += xml::element("status", "success");
            body += xml::element("url", std::string(kBasePlaceholder) + streamPath(item->guid));
            body += xml::element("realm", "vantor-local");
            // Null when no episode follows; the timer and the feed at the end are then both left
            // out, while the cue point is still written.
            const CatalogueItem* next = catalogue->nextEpisode(*item);
            if (next)
                body += "<tessaro:chainplayTimer>" + std::to_string(kChainplaySeconds) +
                        "</tessaro:chainplayTimer>";
            // The strict comparison keeps the cue point above zero: a title of 30 seconds or less
            // gets none. One of 1800 seconds gets (1800 - 30) * 1000 = 1770000 milliseconds.
            if (item->durationSeconds > kCreditsBeforeEnd) {
                long long ms = (item->durationSeconds - kCreditsBeforeEnd) * 1000LL;
                body += "<tessaro:cuePoints><tessaro:cuePoint type=\"credits\">" + std::to_string(ms) +
                        "</tessaro:cuePoint></tessaro:cuePoints>";
            }
            if (next) {
                ItemDecoration decoration;
                // The callbacks hold their own copy of the user name, so they do not depend on the
                // request context.
                const std::string user = context.session->userName;
                decoration.isSaved = [this, user](const std::string& guid) {
                    return state.isSaved(user, guid);
                };
                decoration.bookmark = [this, user](const std::string& guid) {
                    return state.bookmark(user, guid);
                };
                // The next episode travels as a feed with a single item, decorated with this
                // user's saved flag and bookmark, so the client needs no second request for them.
                body +=
                    "<rss version=\"2.0\">" +
                    renderChannel(channelHeader("next-" + item->guid, "Up Next", "browse/" + next->guid, 1),
                                  {next}, 1, decoration) +
                    "</rss>";
            }
            body += "</result>\n";
            replyXml(res, 200, std::move(body));
        });

    content("POST", pattern, Access::SignedIn,
            [this, playable](const httplib::Request& req, httplib::Response& res, RequestContext& context) {
                const CatalogueItem* item = playable(req, res);
                if (!item) return;
                auto seconds = parseNonNegative(req.get_param_value("bookmarkSecs"), kMaxBookmarkSeconds);
                if (!seconds)
                    return replyError(res, 400, codes::kBadRequest, "The request could not be handled.",
                                      "bookmarkSecs must be a whole number of seconds");
                // The position is stored per user and title, not per session, so a later save for
                // the same title addresses the same entry whichever URL family it came through.
                state.setBookmark(context.session->userName, item->guid, int(*seconds));
                replyXml(res, 200, xml::resultDocument("success"));
            });

    // No session record is kept here, so ending one changes nothing except the optional bookmark.
    content("DELETE", pattern, Access::SignedIn,
            [this, playable](const httplib::Request& req, httplib::Response& res, RequestContext& context) {
                const CatalogueItem* item = playable(req, res);
                if (!item) return;
                // Without the parameter the stored position is left alone. With an unusable value
                // the request fails with 400 and nothing is written.
                if (req.has_param("bookmarkSecs")) {
                    auto seconds = parseNonNegative(req.get_param_value("bookmarkSecs"), kMaxBookmarkSeconds);
                    if (!seconds)
                        return replyError(res, 400, codes::kBadRequest, "The request could not be handled.",
                                          "bookmarkSecs must be a whole number of seconds");
                    state.setBookmark(context.session->userName, item->guid, int(*seconds));
                }
                replyXml(res, 200, xml::resultDocument("success"));
            });
}

}  // namespace vantor::backend
