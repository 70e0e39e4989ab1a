// fnd::Subscription: an observation lives exactly as long as its token.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/Subscription.h"

namespace {

TEST(SubscriptionTest, EndsOnceWhenResetDestroyedOrReplaced) {
    int ended = 0;
    auto make = [&ended] { return fnd::Subscription([&ended] { ++ended; }); };
    {
        fnd::Subscription token = make();
        EXPECT_TRUE(token.isActive());
        fnd::Subscription moved = std::move(token);
        EXPECT_FALSE(token.isActive());  // NOLINT(bugprone-use-after-move): moving empties it
        EXPECT_EQ(ended, 0);
    }
    EXPECT_EQ(ended, 1);  // the moved-to token ended it, the moved-from one did nothing

    fnd::Subscription token = make();
    token.reset();
    token.reset();
    EXPECT_EQ(ended, 2);
    EXPECT_FALSE(token.isActive());

    token = make();
    token = make();  // replacing ends the first
    EXPECT_EQ(ended, 3);
    token = fnd::Subscription();
    EXPECT_EQ(ended, 4);
}

TEST(SubscriptionTest, OutlivingItsSourceIsHarmless) {
    auto source = std::make_shared<std::vector<int>>(std::vector<int>{1});
    fnd::Subscription token([weak = std::weak_ptr<std::vector<int>>(source)] {
        if (auto alive = weak.lock()) alive->clear();
    });
    source.reset();
    token.reset();  // the source is gone: ending does nothing
    EXPECT_FALSE(token.isActive());
}

}  // namespace
