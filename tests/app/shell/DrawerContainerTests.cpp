// The drawer container on a signed-in launch against the back end: the loading cover and its two
// retries (every 10 s, and when the network returns), which stop with the first landing page, when
// the container leaves its window and when it is released; and the start-up chain's decision.
#include <gtest/gtest.h>

#include "DrawerTestSupport.h"
#include "Root/VLFullScreenLoadingViewController.h"
#include "Sections/KidsMode/CatalogChangeKidsModeExitViewController.h"
#include "Sections/KidsMode/ProfileSelectionViewController.h"
#include "foundation/RunLoop.h"
#include "ui/Driver.h"

namespace {

using shelltest::DrawerFixture;

class DrawerContainerTest : public DrawerFixture {
  protected:
    static void setNetwork(net::ReachabilityStatus status) {
        net::ReachabilityManager::shared().setStatusForTesting(status);
    }
    void networkDropsAndReturns() {
        setNetwork(net::ReachabilityStatus::NotReachable);
        runUntilIdle();
        setNetwork(net::ReachabilityStatus::ReachableViaWiFi);
        runUntilIdle();
    }
    static void landingPageLoaded() {
        fnd::NotificationCenter::defaultCenter().post(kVLNotificationLandingPageLoaded);
    }
};

// Every retry reloads the root menu and installs the selected row's screen again, so each one shows as
// a new route to the home item.
TEST_F(DrawerContainerTest, TheRootMenuIsRetriedEveryTenSecondsAndOnANetworkReturnOnlyWhileTheCoverIsUp) {
    auto stack = launchToMenu();
    ASSERT_TRUE(stack);
    ASSERT_EQ(routes_->size(), 1u);
    EXPECT_EQ(routes_->front().guid, "home");
    EXPECT_TRUE(routes_->front().atTopLevel);
    EXPECT_TRUE(stack->initialLoadController()) << "the cover stays until a landing page loads";
    EXPECT_TRUE(stack->isDisplayingFullScreenModal());

    pass(9.0);
    EXPECT_EQ(routes_->size(), 1u) << "not before 10 s";
    pass(1.5);
    ASSERT_EQ(routes_->size(), 2u) << "the 10 s retry";
    EXPECT_EQ(routes_->back().guid, "home") << "the selected row again";

    // A network that was reachable and changes to reachable again is no return.
    setNetwork(net::ReachabilityStatus::ReachableViaWWAN);
    runUntilIdle();
    EXPECT_EQ(routes_->size(), 2u);
    EXPECT_EQ(stack->previousReachabilityStatus(), 1);

    // One process-wide monitor: a replaced back-end client leaves the callback in place.
    VLHTTPClient::initSharedClientWithHost(server_->hostAndPort());
    networkDropsAndReturns();
    EXPECT_EQ(routes_->size(), 3u) << "one retry when the network returns";
    EXPECT_EQ(stack->previousReachabilityStatus(), 2);

    std::weak_ptr<ui::View> cover = stack->initialLoadController()->view();
    landingPageLoaded();
    runUntilIdle();
    EXPECT_FALSE(stack->initialLoadRetryTimer()) << "the timer goes with the first landing page";
    pass(0.5);
    EXPECT_TRUE(stack->initialLoadController()) << "still fading";
    pass(0.2);
    EXPECT_FALSE(stack->initialLoadController()) << "the cover has faded out and gone";
    EXPECT_TRUE(cover.expired() || !cover.lock()->superview());

    const auto routed = routes_->size();
    networkDropsAndReturns();
    pass(25.0);
    EXPECT_EQ(routes_->size(), routed) << "no retry of either kind after the first landing page";
    landingPageLoaded();
    runUntilIdle();
    EXPECT_EQ(routes_->size(), routed) << "later landing pages change nothing";
}

TEST_F(DrawerContainerTest, AContainerThatLeavesItsWindowOrIsReleasedRetriesNothing) {
    auto stack = launchToMenu();
    ASSERT_TRUE(stack);
    auto window = app()->window();
    ASSERT_TRUE(stack->initialLoadRetryTimer());
    std::weak_ptr<fnd::Timer> timer = stack->initialLoadRetryTimer();

    window->setRootViewController(ui::ViewController::create());
    runUntilIdle();
    EXPECT_FALSE(stack->initialLoadRetryTimer()) << "out of its window";
    EXPECT_TRUE(timer.expired() || !timer.lock()->isValid());
    const auto routed = routes_->size();
    pass(21.0);
    EXPECT_EQ(routes_->size(), routed);

    // Released while still loading: neither the timer nor the network callback reaches it.
    std::weak_ptr<VLStackViewController> weak = stack;
    stack.reset();
    EXPECT_TRUE(weak.expired()) << "the timer and the reachability callback hold it weakly";
    networkDropsAndReturns();
    pass(11.0);
    EXPECT_EQ(routes_->size(), routed);
}

}  // namespace
