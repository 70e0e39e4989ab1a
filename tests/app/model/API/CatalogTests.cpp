// Catalogue pages, search, the watch list, the playback session and bookmark, and the service-status
// probe, against the local back end over TLS.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "API/VLStreamingSessionResponse.h"
#include "Model/VLChannel.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "RequestsTestSupport.h"
#include "foundation/Log.h"
#include "foundation/Packed.h"
#include "foundation/URL.h"
#include "net/Transport.h"
#include "store/Context.h"
#include "store/StoreError.h"

namespace {

using namespace requeststest;

// Exercises the client's catalogue, search, watch list, playback session, bookmark and status
// requests against the back end. The tests start a request through run(), read its Outcome and
// compare it with the request the server recorded and, where rows are stored, with the main
// context. Items come into the store by being fetched, so the watch list and bookmark tests fetch
// first; some then close the store to see which replies still succeed. Requests that are refused
// before sending are told apart by the server's empty request list and by completions that come on
// a later turn.
constexpr const char* kMovie = "movie-cartographers-daughter";
// The asset that belongs to kMovie. The bookmark test never passes it to the client and still
// expects it in the request, so it has to come from the stored item.
constexpr const char* kMovieAsset = "VA-100001";
constexpr const char* kEpisode = "glass-orchard-s1e1";  // followed by s1e2
constexpr const char* kEpisodeAsset = "VA-100089";

class CatalogTest : public RequestsFixture {
  protected:
    // The address of a playback session as a feed would carry it. The extra part is appended as it
    // stands after the asset id, so it must begin with "&" and be escaped already.
    std::string sessionURL(const std::string& guid, const std::string& asset,
                           const std::string& extra = "") const {
        return server_->baseURL() + "/tsoffice/client/ios/session/" + guid + "?assetId=" + asset + extra;
    }

    // The stored item of this guid, fetched from the back end.
    std::shared_ptr<VLItem> fetchItem(VLHTTPClient& client, const std::string& guid) {
        // The fetch stores the reply's items and hands them over as a channel. The loop picks the
        // one with this guid rather than the first; a failed request or a page without it gives
        // null, so callers assert on the result.
        Outcome outcome;
        EXPECT_TRUE(run(outcome, [&](auto done) { client.getItemWithGuid(guid, true, false, done); }));
        auto channel = outcome.resultAs<VLChannel>();
        if (!channel) return nullptr;
        for (const auto& item : channel->items())
            if (item->guid() == guid) return item;
        return nullptr;
    }

    // Several rows may carry one guid, so all of them are returned and the callers check each
    // flag.
    std::vector<std::shared_ptr<VLItem>> storedRows(const std::string& guid) {
        auto context = VLCoreDataService::registeredService()->mainContext();
        return vtest::okValue(VLItem::fetch(*context, store::Key(VLItemAttributes::guid) == guid));
    }
};

TEST_F(CatalogTest, BrowseSendsPagingAndSortAndNumbersThePageFromItsOffset) {
    auto client = signedInClient();
    // The order is the expected query value. Ascending gives "asc" and descending "desc", but only
    // beside a sort: the last row passes false without a sort and expects no order at all.
    struct Case {
        std::optional<std::uint64_t> offset, max;
        std::optional<std::string> sort;
        bool ascending;
        std::optional<std::string> order;
    };
    const Case cases[] = {
        {30, 30, "title", false, "desc"},
        {0, 5, "date", true, "asc"},
        {std::nullopt, std::nullopt, std::nullopt, false, std::nullopt},
    };
    for (const Case& c : cases) {
        Outcome outcome;
        ASSERT_TRUE(run(outcome, [&](auto done) {
            client->browseToPath("browse/movies-archive", c.offset, c.max, c.sort, c.ascending, false, false,
                                 done);
        }));
        ASSERT_FALSE(outcome.error) << description(outcome.error);
        auto seen = server_->lastRequest();
        EXPECT_EQ(seen->path, "/tsoffice/client/ios/browse/movies-archive");
        EXPECT_EQ(seen->param("language"), "sv");
        // Both sides are optionals, so a parameter that was not given must be absent. The offset 0
        // of the second row is a real value and must arrive as "0".
        EXPECT_EQ(seen->param("offset"), c.offset ? std::optional(std::to_string(*c.offset)) : std::nullopt);
        EXPECT_EQ(seen->param("max"), c.max ? std::optional(std::to_string(*c.max)) : std::nullopt);
        EXPECT_EQ(seen->param("sort"), c.sort);
        EXPECT_EQ(seen->param("order"), c.order);
        auto channel = outcome.resultAs<VLChannel>();
        ASSERT_TRUE(channel);
        // The smallest index on the page, found without relying on the order of the items. With
        // offset 30 it must be 30, and without an offset it must be 0. If no item had an index it
        // would stay empty and the check would fail.
        std::optional<std::int32_t> first;
        for (const auto& item : channel->items())
            if (auto index = item->indexInChannel()) first = first ? std::min(*first, *index) : *index;
        EXPECT_EQ(first, std::int32_t(c.offset.value_or(0)));
    }

    Outcome item;
    ASSERT_TRUE(run(item, [&](auto done) { client->getItemWithGuid(kMovie, false, false, done); }));
    EXPECT_FALSE(item.error) << description(item.error);
    // A single item is read through the browse path with its guid as the last part, and without
    // paging.
    EXPECT_EQ(server_->lastRequest()->path, std::string("/tsoffice/client/ios/browse/") + kMovie);
    EXPECT_FALSE(server_->lastRequest()->param("offset"));
}

TEST_F(CatalogTest, SearchAndSuggestions) {
    auto client = signedInClient();
    Outcome found;
    // A search without a path falls back to the default one, while suggestions without a path are
    // refused below.
    ASSERT_TRUE(run(found, [&](auto done) { client->searchAtPath(std::nullopt, "Harbour", done); }));
    ASSERT_FALSE(found.error) << description(found.error);
    EXPECT_EQ(server_->lastRequest()->path, "/tsoffice/client/ios/search");
    EXPECT_EQ(server_->lastRequest()->param("query"), "Harbour");
    auto channel = found.resultAs<VLChannel>();
    ASSERT_TRUE(channel);
    EXPECT_FALSE(channel->items().empty());

    // Without a path nothing is sent and the completion runs on the next turn, like every failure.
    Outcome noPath;
    EXPECT_EQ(client->getSuggestionsAtPath(std::nullopt, "Har", noPath.completion()), nullptr);
    EXPECT_EQ(noPath.calls, 0);
    runUntilIdle();
    EXPECT_EQ(noPath.calls, 1);
    ASSERT_TRUE(noPath.error);
    EXPECT_EQ(noPath.error->domain(), kVLHTTPClientErrorDomain);
    EXPECT_EQ(noPath.error->code(), 0);

    Outcome noQuery;
    ASSERT_TRUE(run(
        noQuery, [&](auto done) { client->getSuggestionsAtPath("search/suggestions", std::nullopt, done); }));
    EXPECT_EQ(server_->lastRequest()->path, "/tsoffice/client/ios/search/suggestions");
    // A missing query is not an error: the request goes out without the parameter.
    EXPECT_FALSE(server_->lastRequest()->param("query"));
}

TEST_F(CatalogTest, WatchlistAddAndRemoveUpdateTheBackEndTheStoredFlagsAndNotify) {
    auto client = signedInClient();
    // The flags are kept on stored rows, so the item has to be in the store before they can
    // change.
    ASSERT_TRUE(fetchItem(*client, kMovie));
    std::vector<std::string> notices;
    auto observer = fnd::NotificationCenter::defaultCenter().addObserver(
        kVLNotificationWatchlistChanged, nullptr, [&](const fnd::Notification& n) {
            // The notice carries the guid of the changed item as its object; one without an object
            // would be recorded as an empty string and fail the comparison.
            notices.push_back(n.object ? *std::static_pointer_cast<std::string>(n.object) : "");
        });

    Outcome added;
    ASSERT_TRUE(run(added, [&](auto done) { client->addToWatchlistWithGUID(kMovie, done); }));
    ASSERT_FALSE(added.error) << description(added.error);
    EXPECT_EQ(server_->lastRequest()->method, "POST");
    EXPECT_EQ(server_->lastRequest()->path, "/tsoffice/client/ios/addSavedAsset");
    EXPECT_EQ(server_->watchlist("demo@example.com"), std::vector<std::string>{kMovie});
    // The stored flags are updated by this separate call, which the test makes after the request.
    // The second guid has no row and so must bring no notice.
    VLHTTPClient::updateCacheForAddedWatchlistItemGuids({kMovie, "not-stored"});
    ASSERT_TRUE(loop().runUntil([&] { return !notices.empty(); }));
    EXPECT_EQ(notices, std::vector<std::string>{kMovie});
    // Without this check the loop below would pass on an empty list without testing anything.
    ASSERT_FALSE(storedRows(kMovie).empty());
    for (const auto& row : storedRows(kMovie)) EXPECT_TRUE(row->isInWatchlist());

    Outcome removed;
    ASSERT_TRUE(run(removed, [&](auto done) { client->removeFromWatchlistWithGUID(kMovie, done); }));
    ASSERT_FALSE(removed.error) << description(removed.error);
    EXPECT_EQ(server_->lastRequest()->method, "DELETE");
    EXPECT_EQ(server_->lastRequest()->path, "/tsoffice/client/ios/savedAsset");
    EXPECT_TRUE(server_->watchlist("demo@example.com").empty());
    VLHTTPClient::updateCacheForRemovedWatchlistItemGuids({kMovie});
    // The list is never cleared, so 2 means one notice for the addition and one for the removal.
    ASSERT_TRUE(loop().runUntil([&] { return notices.size() == 2; }));
    for (const auto& row : storedRows(kMovie)) EXPECT_FALSE(row->isInWatchlist());

    // Unmarked rows change nothing but still notify; an empty list does nothing.
    VLHTTPClient::updateCacheForAddedWatchlistItemGuids({});
    VLHTTPClient::updateCacheForRemovedWatchlistItemGuids({kMovie});
    ASSERT_TRUE(loop().runUntil([&] { return notices.size() == 3; }));
    // Gives a surplus notice, such as one from the empty list, time to arrive before the final
    // count.
    waitUntilQuiet();
    EXPECT_EQ(notices.size(), 3u);
}

TEST_F(CatalogTest, CancellingTheTasksCompletesOnTheMainThread) {
    auto client = signedInClient();
    // Keeps the reply back for 3 seconds, so the request is still in flight when it is cancelled
    // and cannot finish normally first.
    server_->setReplyDelay(std::chrono::milliseconds(3000));
    Outcome pending;
    client->browseToPath(std::string("browse"), true, false, pending.completion());
    // -1 means not yet run, 0 run off the main thread and 1 run on it. The flag is shared with the
    // callback, so a late call still writes to live memory.
    auto onMain = std::make_shared<std::atomic<int>>(-1);
    client->cancelTasksWithCompletion([onMain] { *onMain = fnd::isMainThread() ? 1 : 0; });
    // Waits for both completions, as nothing here fixes which of them comes first.
    ASSERT_TRUE(loop().runUntil([&] { return *onMain != -1 && pending.calls > 0; }));
    EXPECT_EQ(*onMain, 1);
    ASSERT_TRUE(pending.error);
    EXPECT_EQ(pending.error->code(), fnd::URLError::Cancelled);
}

TEST_F(CatalogTest, AFailedWatchlistSaveIsLoggedAndPostsNothing) {
    auto client = signedInClient();
    // Fetched while the store is open, so there is a row to flag and the failure comes from the
    // save.
    ASSERT_TRUE(fetchItem(*client, kMovie));
    int notices = 0;
    auto observer = fnd::NotificationCenter::defaultCenter().addObserver(
        kVLNotificationWatchlistChanged, nullptr, [&](const fnd::Notification&) { ++notices; });
    fnd::LogCapture log;
    VLCoreDataService::registeredService()->invalidate();  // every later save fails
    VLHTTPClient::updateCacheForAddedWatchlistItemGuids({kMovie});
    // The logged failure is the event that proves the notice will not come.
    ASSERT_TRUE(loop().runUntil([&] { return log.contains("cannot save the watch list flags"); }));
    // Runs whatever is still queued, so that a notice posted by mistake would be counted.
    runUntilIdle();
    EXPECT_EQ(notices, 0);
}

TEST_F(CatalogTest, WatchlistWithoutAGuidSendsNothing) {
    auto client = signedInClient();
    // A missing guid and an empty one are refused alike, for adding and for removing: four
    // combinations in all.
    for (std::optional<std::string> guid : {std::optional<std::string>(), std::optional<std::string>("")}) {
        for (bool add : {true, false}) {
            Outcome outcome;
            auto task = add ? client->addToWatchlistWithGUID(guid, outcome.completion())
                            : client->removeFromWatchlistWithGUID(guid, outcome.completion());
            // No task is returned because no request exists; the error comes only through the
            // completion, on a later turn.
            EXPECT_EQ(task, nullptr);
            EXPECT_EQ(outcome.calls, 0) << "a failure never completes inline";
            runUntilIdle();
            ASSERT_EQ(outcome.calls, 1);
            EXPECT_EQ(outcome.error->domain(), kVLHTTPClientErrorDomain);
            EXPECT_EQ(outcome.error->code(), 0);
            EXPECT_EQ(outcome.error->userInfo().get(fnd::kUnderlyingErrorKey), fnd::Value("invalid guid"));
        }
    }
    // Signing in goes straight to the server object and not over the network, so an empty list
    // covers all four calls.
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(CatalogTest, SessionSetUpReadsTheSessionReply) {
    auto client = signedInClient();
    Outcome outcome;
    ASSERT_TRUE(run(
        outcome, [&](auto done) { client->setUpSessionAtPath(sessionURL(kEpisode, kEpisodeAsset), done); }));
    ASSERT_FALSE(outcome.error) << description(outcome.error);
    auto seen = server_->lastRequest();
    EXPECT_EQ(seen->method, "GET");
    // The address built above holds only the asset id, so this parameter is one the client adds.
    EXPECT_EQ(seen->param("responseType"), "xml");
    EXPECT_EQ(seen->param("assetId"), kEpisodeAsset);
    EXPECT_TRUE(seen->header("X-Tessaro-DeviceToken"));

    auto document = outcome.resultAs<xml::Document>();
    ASSERT_TRUE(document);
    // The completion delivers the parsed document; turning it into a session is a second step,
    // left to the caller.
    auto session = vtest::okValue(VLStreamingSessionResponse::fromXMLNode(document->documentNode()));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->status(), "success");
    ASSERT_TRUE(session->url());
    EXPECT_EQ(session->url()->absoluteString(), server_->baseURL() + "/streams/" + kEpisode + "/master.m3u8");
    EXPECT_EQ(session->realm(), "vantor-local");
    EXPECT_EQ(session->chainplayTimer(), 15);
    auto cuePoints = session->cuePoints();
    ASSERT_TRUE(cuePoints);
    ASSERT_EQ(cuePoints->size(), 1u);
    EXPECT_EQ((*cuePoints)[0]->cueType(), "credits");
    EXPECT_EQ((*cuePoints)[0]->position(), 2700 - 30);
    ASSERT_TRUE(session->channel());
    ASSERT_EQ(session->channel()->items().size(), 1u);
    // The reply brings the next episode along: s1e1 was asked for and s1e2 is the channel's only
    // item.
    EXPECT_EQ(session->channel()->items()[0]->guid(), "glass-orchard-s1e2");

    // A refused session: the import's error and the document.
    EXPECT_TRUE(sec::PasswordStore::shared().write(kVLKeychainService, kVLKeychainDeviceTokenAccount,
                                                   server_->signInDevice("unpaid@example.com", kDeviceId)));
    // Made after the other device token has been stored, so that this client starts with the
    // unpaid account's sign-in.
    auto unpaid = VLHTTPClient::initSharedClientWithHost(server_->hostAndPort());
    Outcome refused;
    ASSERT_TRUE(
        run(refused, [&](auto done) { unpaid->setUpSessionAtPath(sessionURL(kMovie, kMovieAsset), done); }));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->domain(), kVLServiceErrorDomain);
    // The error's number is that of the document's code without its prefix: "TS2002" below becomes
    // 2002.
    EXPECT_EQ(refused.error->code(), 2002);
    // The document comes with the error, so the caller can still read the reason for the refusal.
    ASSERT_TRUE(refused.resultAs<xml::Document>());
    auto refusal = vtest::okValue(
        VLStreamingSessionResponse::fromXMLNode(refused.resultAs<xml::Document>()->documentNode()));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->errorCode(), "TS2002");
    // Parts missing from the reply are absent values, not an empty list or a timer of 0.
    EXPECT_FALSE(refusal->cuePoints());
    EXPECT_FALSE(refusal->chainplayTimer());
}

TEST_F(CatalogTest, TearDownResendsTheSessionParametersUnchanged) {
    auto client = signedInClient();
    struct Case {
        std::int64_t seconds;
        std::optional<std::string> sent;
    };
    // A position of 0 is real and is sent; a negative one means that there is none, and the
    // parameter is left out.
    for (const Case& c : {Case{120, "120"}, Case{0, "0"}, Case{-1, std::nullopt}}) {
        // Each added parameter tests one hazard of rebuilding a query: "=" inside a value, an
        // escaped plus sign, a name without a value, and a language that differs from the
        // client's.
        auto url = fnd::URL::parse(sessionURL(kMovie, kMovieAsset, "&t=abc==&p=%2B&flag&language=xx"));
        ASSERT_TRUE(url);
        Outcome outcome;
        ASSERT_TRUE(run(outcome, [&](auto done) { client->tearDownSessionAtURL(*url, c.seconds, done); }));
        ASSERT_FALSE(outcome.error) << description(outcome.error);
        auto seen = server_->lastRequest();
        EXPECT_EQ(seen->method, "DELETE");
        EXPECT_EQ(seen->path, std::string("/tsoffice/client/ios/session/") + kMovie);
        EXPECT_EQ(seen->param("assetId"), kMovieAsset);
        // Only the first "=" separates name from value, so the two at the end belong to the value.
        EXPECT_EQ(seen->param("t"), "abc==");
        // The escape has to survive the resending: a bare plus sign in a query can be read as a
        // space.
        EXPECT_EQ(seen->param("p"), "+");
        EXPECT_FALSE(seen->param("flag"));
        // The client's own language replaces the "xx" of the address.
        EXPECT_EQ(seen->param("language"), "sv");
        EXPECT_EQ(seen->param("bookmarkSecs"), c.sent);
        // The asset id must arrive once; adding the old query to a rebuilt one would double it.
        EXPECT_EQ(seen->params.count("assetId"), 1u);
    }
    // The rounds sent 120, then 0, then nothing, so the 0 of the second round has replaced 120 and
    // still stands.
    EXPECT_EQ(server_->bookmark("demo@example.com", kMovie), 0);
}

TEST_F(CatalogTest, BookmarkPostsThePosition) {
    auto client = signedInClient();
    // The bookmark call is given an item and a position but no address, so it needs an item whose
    // content came with the feed.
    auto item = fetchItem(*client, kMovie);
    ASSERT_TRUE(item);
    Outcome outcome;
    ASSERT_TRUE(run(outcome, [&](auto done) { client->postBookmarkForAssetItem(*item, 95, done); }));
    ASSERT_FALSE(outcome.error) << description(outcome.error);
    auto seen = server_->lastRequest();
    EXPECT_EQ(seen->method, "POST");
    EXPECT_EQ(seen->param("assetId"), kMovieAsset);
    EXPECT_EQ(seen->param("bookmarkSecs"), "95");
    EXPECT_EQ(server_->bookmark("demo@example.com", kMovie), 95);

    // No HLS content: nothing is sent and nothing is reported.
    auto folder =
        VLItem::insertInManagedObjectContext(*VLCoreDataService::registeredService()->mainContext());
    Outcome none;
    EXPECT_EQ(client->postBookmarkForAssetItem(*folder, 95, none.completion()), nullptr);
    // This completion never comes, so the test waits for the network to fall quiet instead of
    // waiting for a call.
    ASSERT_TRUE(waitUntilNetworkQuiet());
    EXPECT_EQ(none.calls, 0);
}

// The store is closed as the program ends, while replies are still on their way: one that stores
// nothing (a bookmark's, a session's DELETE) is answered as the back end answered it; a page, which
// would be stored, reports the closed store.
TEST_F(CatalogTest, AReplyThatStoresNothingNeedsNoOpenStore) {
    auto client = signedInClient();
    auto item = fetchItem(*client, kMovie);
    ASSERT_TRUE(item);
    // Closed only after the fetch: the item in hand is still used below, and its content must stay
    // readable.
    VLCoreDataService::registeredService()->invalidate();

    Outcome posted;
    ASSERT_TRUE(run(posted, [&](auto done) { client->postBookmarkForAssetItem(*item, 95, done); }));
    EXPECT_FALSE(posted.error) << description(posted.error);
    auto url = fnd::URL::parse(sessionURL(kMovie, kMovieAsset));
    ASSERT_TRUE(url);
    Outcome deleted;
    ASSERT_TRUE(run(deleted, [&](auto done) { client->tearDownSessionAtURL(*url, 120, done); }));
    EXPECT_FALSE(deleted.error) << description(deleted.error);
    // The bookmark posted 95 and the DELETE then sent 120, so finding 120 shows that the later
    // request also took effect on the server.
    EXPECT_EQ(server_->bookmark("demo@example.com", kMovie), 120);

    Outcome page;
    ASSERT_TRUE(run(page, [&](auto done) { client->getItemWithGuid(kEpisode, true, false, done); }));
    // This reply would have to be stored, so the closed store is reported even though the back end
    // answered.
    ASSERT_TRUE(page.error);
    EXPECT_EQ(page.error->domain(), store::kStoreErrorDomain);
    EXPECT_EQ(page.error->code(), store::StoreError::Invalidated);
}

TEST_F(CatalogTest, FeedURLsThatAreNotHttpsAreRefusedBeforeAnythingIsSent) {
    auto client = signedInClient();
    const std::string plain = "http://streams.example.com/tsoffice/client/ios/session/x?assetId=1";
    // Built by hand in the shape of feed content, with a single video entry, so that the bookmark
    // call finds the plain http address in the item.
    auto group = fnd::Value::dictionary(
        {{"content", fnd::Value::array({fnd::Value::dictionary({{"url", plain}, {"medium", "video"}})})},
         {"thumbnails", fnd::Value(fnd::Array{})}});
    auto item = VLItem::insertInManagedObjectContext(*VLCoreDataService::registeredService()->mainContext());
    item->setValue("groupData", fnd::Value(*fnd::packed::pack(group)));

    // Each entry starts one request and passes the completion on, so that the session, bookmark
    // and DELETE paths are all held to the same refusal.
    const std::function<void(VLHTTPClient::Completion)> requests[] = {
        [&](auto done) { client->setUpSessionAtPath(plain, done); },
        [&](auto done) { client->tearDownSessionAtURL(*fnd::URL::parse(plain), 10, done); },
        [&](auto done) { client->postBookmarkForAssetItem(*item, 10, done); },
        [&](auto done) { client->setUpSessionAtPath("ftp://streams.example.com/s?assetId=1", done); },
        // A name posing as a loopback address is no loopback address.
        [&](auto done) {
            // An IPv4 part goes up to 255, so 256 makes this a host name that merely looks like an
            // address, and the exception for plain http on loopback must not apply.
            client->setUpSessionAtPath("http://127.0.0.256:1/tsoffice/client/ios/session/x", done);
        },
    };
    for (const auto& start : requests) {
        Outcome outcome;
        ASSERT_TRUE(run(outcome, start));
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain(), fnd::kURLErrorDomain);
        EXPECT_EQ(outcome.error->code(), net::kErrorAppTransportSecurityRequiresSecureConnection);
    }
    EXPECT_TRUE(server_->requests().empty());
    // A refusal made before sending says nothing about the sign-in, so the token stays.
    EXPECT_TRUE(keychainItem(kVLKeychainDeviceTokenAccount));
}

TEST_F(CatalogTest, TheServiceStatusProbe) {
    // A null domain stands for a probe that reports no error, and the code is then not compared.
    struct Case {
        const char* name;
        FaultMode fault;
        bool unauthorized;
        const char* domain;
        int code;  // 0: no error
    };
    const Case cases[] = {
        {"a feed page", FaultMode::None, false, nullptr, 0},
        {"maintenance", FaultMode::Maintenance, false, kVLServiceErrorDomain, VLServiceError::Maintenance},
        {"geo-blocked (403)", FaultMode::GeoBlock, false, kVLServiceErrorDomain, VLServiceError::GeoBlocked},
        {"another code", FaultMode::ServiceError, false, nullptr, 0},
        {"401, passed on", FaultMode::None, true, fnd::kURLErrorDomain, fnd::URLError::BadServerResponse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = signedInClient();
        server_->setFaultMode(c.fault);
        if (c.unauthorized) server_->failNextRequestWithUnauthorized();
        Outcome outcome;
        ASSERT_TRUE(run(outcome, [&](auto done) { client->checkErrorStatusWithCompletion(done); }));
        // The probe is an ordinary read of the top browse page, judged only by how it fails.
        EXPECT_EQ(server_->lastRequest()->path, "/tsoffice/client/ios/browse");
        // An error document with another code counts as no error here: the service did answer, and
        // only maintenance, geo-blocking and a failed request such as the 401 are passed on.
        if (!c.domain) {
            EXPECT_FALSE(outcome.error) << description(outcome.error);
        } else {
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->domain(), c.domain);
            EXPECT_EQ(outcome.error->code(), c.code);
        }
        EXPECT_TRUE(keychainItem(kVLKeychainDeviceTokenAccount)) << "the probe never signs out";
    }
}

}  // namespace
