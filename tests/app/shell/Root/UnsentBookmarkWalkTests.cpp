// A position saved by Done while the service answers with its error document, as a person meets it
// against the back end: the player closes as ever and the device resumes there; once the service
// answers again (the next page the person opens) the position reaches it, so another device resumes
// there too, not at the last 30-s bookmark.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "Model/VLSharedBookmarkCache.h"
#include "PlayerWalkTestSupport.h"

namespace unsentbookmarkwalk {

constexpr const char* kTitle = "archive-amber-harbour-1948";
constexpr const char* kSessionPath = "/tsoffice/client/ios/session/archive-amber-harbour-1948";

class UnsentBookmarkWalkTest : public shelltest::PlayerWalkFixture {};

TEST_F(UnsentBookmarkWalkTest, ADoneTheServiceDidNotTakeReachesItWhenItAnswersAgain) {
    vantor::backend::Account account;
    account.userName = "unsent-bookmark@example.com";
    account.password = "unsent-bookmark";
    account.firstName = "Unsent";
    account.lastName = "Bookmark";
    server_->addAccount(account);
    auto stack = launchSignedIn(account.userName);
    ASSERT_TRUE(stack && stack->contentController());
    settleFully();
    stack->toggleMainMenu(false);
    pass(1.0);
    auto& driver = harness_->driver();
    for (const char* title : {"Movies", "Film Archive", "The Amber Harbour"})
        ASSERT_TRUE(tapWhenShown(title)) << title << "\n" << driver.dump();
    ASSERT_TRUE(play()) << driver.dump();
    auto item = playback()->currentItem();
    ASSERT_TRUE(item && item->guid() == kTitle);
    ASSERT_TRUE(seekTo(53.2));
    settleFully();
    const auto before = server_->bookmark(account.userName, kTitle);
    ASSERT_TRUE(before);

    server_->setFaultMode(vantor::backend::FaultMode::ServiceError);
    closePlayer();
    EXPECT_FALSE(playback()) << "Done closes the player as ever";
    // The position Done sent with the session's end.
    std::optional<std::string> sentText;
    for (const auto& request : server_->requests())
        if (request.method == "DELETE" && request.path == kSessionPath)
            sentText = request.param("bookmarkSecs");
    ASSERT_TRUE(sentText);
    const int sent = std::stoi(*sentText);
    ASSERT_GE(sent, 53);
    ASSERT_LT(*before, sent);
    EXPECT_EQ(server_->bookmark(account.userName, kTitle), before) << "the service did not take it";
    auto cache = VLSharedBookmarkCache::sharedCache();
    EXPECT_EQ(cache->bookmarkPositionForAsset(*item), sent) << "the device resumes where the person stopped";

    // The service answers again; the next page the person opens brings the position to it.
    server_->setFaultMode(vantor::backend::FaultMode::None);
    stack->toggleMainMenu(false);
    pass(1.0);
    ASSERT_TRUE(tapWhenShown("Series")) << driver.dump();
    EXPECT_EQ(server_->bookmark(account.userName, kTitle), sent);
    EXPECT_EQ(cache->bookmarkPositionForAsset(*item), sent);
    EXPECT_FALSE(cache->unsentSeconds(kTitle));
}

}  // namespace unsentbookmarkwalk
