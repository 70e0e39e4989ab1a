// A title's position that the service did not take, against the local back end over TLS: the bookmark
// POST or the tear-down DELETE carrying it answered with the service's error document, maintenance or
// a failure keeps it unsent, and it goes out again when the service next answers; a request the service
// refuses for good (a title it does not know) does not.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Model/VLChannel.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "Model/VLSharedBookmarkCache.h"
#include "RequestsTestSupport.h"
#include "app/model/Model/ClassificationTestSupport.h"
#include "foundation/URL.h"

namespace unsentbookmarks {

using namespace requeststest;

constexpr const char* kUser = "demo@example.com";
constexpr const char* kMovie = "movie-cartographers-daughter";
constexpr const char* kMovieAsset = "VA-100001";
constexpr const char* kPage = "glass-orchard-s1e1";

class UnsentBookmarkTest : public RequestsFixture {
  protected:
    std::string sessionPath(const std::string& guid) const { return "/tsoffice/client/ios/session/" + guid; }
    std::string sessionURL(const std::string& guid) const {
        return server_->baseURL() + sessionPath(guid) + "?assetId=" + kMovieAsset;
    }
    // A stored title whose HLS stream is the session URL of `guid` on the back end.
    std::shared_ptr<VLItem> title(const std::string& guid) {
        auto item =
            VLItem::insertInManagedObjectContext(*VLCoreDataService::registeredService()->mainContext());
        item->setGuid(guid);
        item->setValue("groupData", classtest::archived(classtest::group({classtest::content(
                                        "video", "VTLM-HLS-FPS", sessionURL(guid), 7020)})));
        return item;
    }
    // The positions the back end was sent for `guid` (POST and DELETE), in order.
    std::vector<std::string> positionsSent(const std::string& guid) {
        std::vector<std::string> sent;
        for (const auto& request : server_->requests())
            if (request.path == sessionPath(guid) && request.param("bookmarkSecs"))
                sent.push_back(request.method + " " + *request.param("bookmarkSecs"));
        return sent;
    }
    // A catalogue page stored: the service answers again.
    void browse(VLHTTPClient& client) {
        Outcome page;
        ASSERT_TRUE(run(page, [&](auto done) { client.getItemWithGuid(kPage, true, false, done); }));
        ASSERT_FALSE(page.error) << description(page.error);
        ASSERT_TRUE(waitUntilNetworkQuiet());
    }
};

TEST_F(UnsentBookmarkTest, APositionTheServiceDidNotTakeGoesAgainWhenItNextAnswers) {
    auto client = signedInClient();
    using Send = std::function<void(VLHTTPClient&, const VLItem&, std::int64_t, VLHTTPClient::Completion)>;
    const Send post = [](VLHTTPClient& c, const VLItem& item, std::int64_t seconds, auto done) {
        c.postBookmarkForAssetItem(item, seconds, done);
    };
    const Send close = [this](VLHTTPClient& c, const VLItem& item, std::int64_t seconds, auto done) {
        c.tearDownSessionAtURL(*fnd::URL::parse(sessionURL(item.guid())), seconds, item.guid(), done);
    };
    struct Case {
        const char* name;
        std::function<void(const std::string& method)> fault;
        Send send;
        const char* method;
    };
    const Case cases[] = {
        {"the error document to a POST", [](auto) { server_->setFaultMode(FaultMode::ServiceError); }, post,
         "POST"},
        {"the error document to the DELETE", [](auto) { server_->setFaultMode(FaultMode::ServiceError); },
         close, "DELETE"},
        {"maintenance", [](auto) { server_->setFaultMode(FaultMode::Maintenance); }, close, "DELETE"},
        {"HTTP 500",
         [this](const std::string& method) { server_->failNextRequestTo(method, sessionPath(kMovie)); }, post,
         "POST"},
    };
    std::int64_t seconds = 50;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++seconds;
        server_->clearRequests();
        auto item = title(kMovie);
        VLSharedBookmarkCache::sharedCache()->setBookmarkSecondsForAsset(seconds, *item);
        const auto before = server_->bookmark(kUser, kMovie);
        c.fault(c.method);
        Outcome refused;
        ASSERT_TRUE(run(refused, [&](auto done) { c.send(*client, *item, seconds, done); }));
        EXPECT_TRUE(refused.error) << "not taken";
        EXPECT_EQ(server_->bookmark(kUser, kMovie), before);
        EXPECT_EQ(VLSharedBookmarkCache::sharedCache()->unsentSeconds(kMovie), seconds);

        // While the service still fails, a page brings nothing; once it answers, the position goes.
        Outcome failing;
        ASSERT_TRUE(run(failing, [&](auto done) { client->getItemWithGuid(kPage, true, false, done); }));
        server_->setFaultMode(FaultMode::None);
        browse(*client);
        EXPECT_EQ(server_->bookmark(kUser, kMovie), seconds);
        const std::string sent = std::string(c.method) + " " + std::to_string(seconds);
        const std::string again = "POST " + std::to_string(seconds);
        EXPECT_EQ(positionsSent(kMovie), (std::vector<std::string>{sent, again}));
        EXPECT_FALSE(VLSharedBookmarkCache::sharedCache()->unsentSeconds(kMovie));
        browse(*client);
        EXPECT_EQ(positionsSent(kMovie).size(), 2u) << "taken: not sent a third time";
    }
}

TEST_F(UnsentBookmarkTest, ATitleTheServiceDoesNotKnowIsNotSentAgain) {
    auto client = signedInClient();
    auto unknown = title("no-such-title");
    VLSharedBookmarkCache::sharedCache()->setBookmarkSecondsForAsset(40, *unknown);
    Outcome refused;
    ASSERT_TRUE(run(refused, [&](auto done) { client->postBookmarkForAssetItem(*unknown, 40, done); }));
    ASSERT_TRUE(refused.error);
    EXPECT_FALSE(VLSharedBookmarkCache::sharedCache()->unsentSeconds("no-such-title"));
    browse(*client);
    EXPECT_EQ(positionsSent("no-such-title").size(), 1u);
}

// A later position of the title taken while the first is unsent ends it: the resend never carries an
// older position over a newer one.
TEST_F(UnsentBookmarkTest, ALaterPositionTakenMeanwhileEndsTheUnsentOne) {
    auto client = signedInClient();
    server_->clearRequests();
    auto item = title(kMovie);
    VLSharedBookmarkCache::sharedCache()->setBookmarkSecondsForAsset(53, *item);
    server_->setFaultMode(FaultMode::ServiceError);
    Outcome refused;
    ASSERT_TRUE(run(refused, [&](auto done) { client->postBookmarkForAssetItem(*item, 53, done); }));
    ASSERT_TRUE(VLSharedBookmarkCache::sharedCache()->unsentSeconds(kMovie));
    server_->setFaultMode(FaultMode::None);
    VLSharedBookmarkCache::sharedCache()->setBookmarkSecondsForAsset(300, *item);
    Outcome taken;
    ASSERT_TRUE(run(taken, [&](auto done) { client->postBookmarkForAssetItem(*item, 300, done); }));
    ASSERT_FALSE(taken.error) << description(taken.error);
    ASSERT_TRUE(waitUntilNetworkQuiet());
    browse(*client);
    EXPECT_EQ(positionsSent(kMovie), (std::vector<std::string>{"POST 53", "POST 300"}));
    EXPECT_EQ(server_->bookmark(kUser, kMovie), 300);
}

}  // namespace unsentbookmarks
