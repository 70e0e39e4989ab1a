// A series overview's START WATCHING once its first episode has been watched to its end (and the next
// one begun by the countdown), as a person meets it against the back end: it offers the first episode still
// (S1 / E1), its progress bar full (the title counts as watched to the end), and plays it again from its
// start, not from its end.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PlayerWalkTestSupport.h"
#include "Series/Overview/VLOverviewCells.h"
#include "Series/VLEpisodeThumbnail.h"
#include "Views/VLPlayProgressBar.h"
#include "ui/Label.h"

namespace {

class StartWatchingTest : public shelltest::PlayerWalkFixture {
  protected:
    // The overview's START WATCHING row, once in sight.
    std::shared_ptr<VLSeriesOverviewEpisodeThumbnail> row() {
        auto& driver = harness_->driver();
        std::shared_ptr<VLSeriesOverviewEpisodeThumbnail> found;
        passUntil([&] {
            found = std::dynamic_pointer_cast<VLSeriesOverviewEpisodeThumbnail>(
                driver.find(ui::Query::className("VLSeriesOverviewEpisodeThumbnail")));
            return found && found->thumbnail();
        });
        return found;
    }
};

TEST_F(StartWatchingTest, AFirstEpisodeWatchedToItsEndIsOfferedAgainFullAndPlaysFromItsStart) {
    // An account of its own, which no other launch has left a bookmark.
    vantor::backend::Account account;
    account.userName = "start-watching@example.com";
    account.password = "start-watching";
    account.firstName = "Start";
    account.lastName = "Watching";
    server_->addAccount(account);
    ASSERT_TRUE(launchToTheMenu(account.userName));
    auto& driver = harness_->driver();
    for (const char* title : {"Series", "Harbour Lights"}) ASSERT_TRUE(tapWhenShown(title)) << driver.dump();

    auto offered = row();
    ASSERT_TRUE(offered) << driver.dump();
    EXPECT_EQ(offered->infoLabel()->text(), "S1 / E1");
    EXPECT_TRUE(offered->thumbnail()->playProgressBar()->isHidden()) << "not started";

    // Played from START WATCHING to its very end; the next episode's countdown runs out, as a person
    // leaves it, and Done closes the second episode's player.
    ASSERT_TRUE(play(ui::Query::text("START WATCHING"))) << driver.dump();
    ASSERT_TRUE(playback() && playback()->currentItem());
    EXPECT_EQ(playback()->currentItem()->guid(), "harbour-lights-s1e1");
    auto item = engine()->player()->currentItem();
    const double duration = item->duration().seconds();
    ASSERT_TRUE(seekTo(duration - 2));
    ASSERT_TRUE(mtest::playTo(*engine()->player(), *item, duration));
    ASSERT_TRUE(passUntil([] { return playback() && playback()->chainPlayFocus(); }, 5)) << driver.dump();
    ASSERT_TRUE(passUntil(
        [] { return playback() && playback()->currentItem()->guid() == "harbour-lights-s1e2" && engine(); },
        30))
        << driver.dump();
    settleFully();
    closePlayer();
    snapshot("StartWatchingAfterTheEnd-episode");

    // Back from the episode page the player left to the overview.
    ASSERT_TRUE(driver.tap(ui::Query::id("Back"))) << driver.dump();
    settleFully();
    offered = row();
    ASSERT_TRUE(offered) << driver.dump();
    snapshot("StartWatchingAfterTheEnd-overview");
    EXPECT_EQ(offered->infoLabel()->text(), "S1 / E1") << "the first episode, still";
    auto bar = offered->thumbnail()->playProgressBar();
    EXPECT_FALSE(bar->isHidden());
    ASSERT_TRUE(bar->playPosition() && bar->duration());
    EXPECT_EQ(*bar->playPosition(), *bar->duration()) << "full";

    // Played again: from its start.
    ASSERT_TRUE(play(ui::Query::text("START WATCHING"))) << driver.dump();
    EXPECT_EQ(playback()->currentItem()->guid(), "harbour-lights-s1e1");
    EXPECT_LT(engine()->player()->currentItem()->currentTime().seconds(), 10);
    closePlayer();
}

}  // namespace
