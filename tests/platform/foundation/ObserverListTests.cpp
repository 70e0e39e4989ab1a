// fnd::ObserverList: observers come and go while the list notifies.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/ObserverList.h"

namespace {

TEST(ObserverListTest, AnObserverAddedDuringARoundWaitsForTheNextOne) {
    fnd::ObserverList<int> list;
    std::vector<std::string> seen;
    fnd::Subscription late;
    auto first = list.add([&](int n) {
        seen.push_back("first" + std::to_string(n));
        // The token lives outside the lambda, so the subscription outlasts this call, and the
        // isActive test keeps round 2 from adding another. Round 1 gives only "first1"; round 2
        // gives "first2" and then "late2".
        if (!late.isActive()) late = list.add([&seen](int m) { seen.push_back("late" + std::to_string(m)); });
    });
    list.notify(1);
    list.notify(2);
    EXPECT_EQ(seen, (std::vector<std::string>{"first1", "first2", "late2"}));
}

TEST(ObserverListTest, ClearingDuringARoundStopsItAndLeavesTheTokensHarmless) {
    fnd::ObserverList<> list;
    int called = 0;
    auto first = list.add([&] {
        ++called;
        // The second observer has not had its turn yet, so a count of 1 shows that clearing also
        // ends the round in progress.
        list.clear();
    });
    auto second = list.add([&] { ++called; });
    list.notify();
    EXPECT_EQ(called, 1);
    EXPECT_TRUE(list.empty());
    first.reset();
    second.reset();
    list.notify();
    EXPECT_EQ(called, 1);
}

TEST(ObserverListTest, AnObserverMayEndItsOwnTokenAndTheListsOwnerWhileCalled) {
    auto list = std::make_unique<fnd::ObserverList<std::string>>();
    std::vector<std::string> seen;
    fnd::Subscription own;
    // Declared first and assigned here, because the lambda needs a reference to the token that add
    // returns only afterwards.
    own = list->add([&](const std::string& s) {
        seen.push_back(s);
        own.reset();   // the running observer's function stays alive until it returns
        list.reset();  // so do the list's entries, for the rest of the round
    });
    auto after = list->add([&seen](const std::string& s) { seen.push_back("after " + s); });
    list->notify("x");
    EXPECT_EQ(seen, (std::vector<std::string>{"x", "after x"}));
    // The list is already gone, so this token is released after what it subscribed to.
    after.reset();
}

}  // namespace
