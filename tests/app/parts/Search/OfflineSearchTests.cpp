// Search and browsing with no route to the back end: the HTTP layer answers -1009 without sending
// anything, so the search screen shows the connection message, not "Failed to find results".

#include <gtest/gtest.h>

#include "SearchTestSupport.h"
#include "net/Reachability.h"
#include "net/RouteTable.h"

namespace {

class OfflineSearchTest : public searchtest::SearchScreenFixture {
  protected:
    void TearDown() override {
        net::ReachabilityManager::shared().setRouteTableForTesting(std::nullopt);
        SearchScreenFixture::TearDown();
    }
    static void setRoutes(const char* routes) {
        net::ReachabilityManager::shared().setRouteTableForTesting(net::RouteTable::fromText(routes));
    }
};

TEST_F(OfflineSearchTest, WithoutARouteSearchShowsTheConnectionMessageAndWorksOnceARouteIsBack) {
    auto screen = show();
    server_->clearRequests();
    setRoutes("");  // no route, not even the loopback one the local back end needs
    type("Café");
    submit();
    ASSERT_TRUE(quiet());
    EXPECT_EQ(screen->displayState(), VLSearchDisplayState::NoConnection);
    EXPECT_EQ(message(), "Please check your connection and try again.");
    EXPECT_EQ(requests(kSuggestionsPath) + requests(kSearchPath), 0u) << "nothing left the machine";
    EXPECT_FALSE(net::ReachabilityManager::shared().isReachable());

    setRoutes("default, 127.0.0.0/8 local");
    clear();
    type("Café");
    submit();
    ASSERT_TRUE(quiet());
    EXPECT_NE(screen->displayState(), VLSearchDisplayState::NoConnection);
    EXPECT_NE(screen->displayState(), VLSearchDisplayState::Failed);
    EXPECT_EQ(message(), "");
    EXPECT_GT(requests(kSearchPath), 0u);
}

// Browsing reaches the same answer through the same client: every screen reads -1009.
TEST_F(OfflineSearchTest, WithoutARouteBrowsingFailsAsNotConnected) {
    setRoutes("10.0.0.0/8");  // a network, but none that leads to the back end on this machine
    apitest::Outcome browsed;
    client_->browseToPath(std::string("browse"), true, true, browsed.completion());
    ASSERT_TRUE(wait(browsed));
    ASSERT_TRUE(browsed.error);
    EXPECT_EQ(browsed.error->code(), fnd::URLError::NotConnectedToInternet);
}

}  // namespace
