/*
 * Checks that the notification center delivers posts by name and sender, and that observers can
 * come and go at any time. addObserver returns a Subscription that keeps the observer registered
 * until it is reset or destroyed, so the tests hold on to each token for as long as they expect
 * calls. Handlers run within post(), which lets the tests compare the record directly after it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/NotificationCenter.h"

namespace {

constexpr const char* kChanged = "VLNotificationWatchlistChanged";

TEST(NotificationCenterTest, DeliversByNameAndSender) {
    fnd::NotificationCenter center;
    auto sender = std::make_shared<int>(1);
    auto other = std::make_shared<int>(2);
    std::vector<std::string> got;
    // A null sender accepts posts from any sender.
    auto any = center.addObserver(kChanged, nullptr, [&](const fnd::Notification& n) {
        got.push_back("any:" + n.userInfo["guid"].stringValue());
    });
    auto filtered = center.addObserver(kChanged, sender.get(),
                                       [&](const fnd::Notification&) { got.push_back("filtered"); });
    // The name matches but the sender does not, so only the first observer hears this post.
    center.post(kChanged, other, {{"guid", "g1"}});
    center.post(kChanged, sender, {{"guid", "g2"}});
    center.post("SomethingElse", sender);
    // The second post reaches both observers in the order they were added, and the post with
    // another name reaches neither.
    EXPECT_EQ(got, (std::vector<std::string>{"any:g1", "any:g2", "filtered"}));
}

TEST(NotificationCenterTest, TokensUnregister) {
    fnd::NotificationCenter center;
    int calls = 0;
    auto counting = [&](const fnd::Notification&) { ++calls; };
    // An optional lets the test destroy the token before the end of its scope.
    std::optional<fnd::Subscription> token = center.addObserver(kChanged, nullptr, counting);
    auto other = center.addObserver("Other", nullptr, counting);
    // The registration moves along with the token, so from here on only "moved" can end it.
    fnd::Subscription moved = std::move(*token);
    token.reset();  // the moved-from token unregisters nothing
    center.post(kChanged);
    EXPECT_EQ(calls, 1);
    moved.reset();
    EXPECT_FALSE(moved.isActive());
    center.post(kChanged);
    EXPECT_EQ(calls, 1);
    center.post("Other");  // a token's removal leaves the others
    EXPECT_EQ(calls, 2);
}

TEST(NotificationCenterTest, HandlersMayAddAndRemoveObserversDuringAPost) {
    fnd::NotificationCenter center;
    std::vector<std::string> got;
    // The tokens are declared before the handlers that capture them by reference, so that the
    // handlers can reset or fill them during a post.
    fnd::Subscription second;
    fnd::Subscription added;
    auto first = center.addObserver(kChanged, nullptr, [&](const fnd::Notification&) {
        got.push_back("first");
        second.reset();  // removed before its turn: not called
        // The check keeps the second post from replacing the observer that the first one added.
        if (!added.isActive())
            added = center.addObserver(kChanged, nullptr,
                                       [&](const fnd::Notification&) { got.push_back("added"); });
    });
    second =
        center.addObserver(kChanged, nullptr, [&](const fnd::Notification&) { got.push_back("second"); });
    fnd::Subscription self;
    self = center.addObserver(kChanged, nullptr, [&](const fnd::Notification&) {
        got.push_back("self");
        self.reset();  // removing itself while running is safe
    });
    center.post(kChanged);
    // "second" was removed before its turn, and "added" is missing because an observer registered
    // during a post is first called by the next one.
    EXPECT_EQ(got, (std::vector<std::string>{"first", "self"}));
    got.clear();
    center.post(kChanged);
    // "self" removed its own registration in the first post, so only the first handler and the
    // added one remain.
    EXPECT_EQ(got, (std::vector<std::string>{"first", "added"}));
}

}  // namespace
