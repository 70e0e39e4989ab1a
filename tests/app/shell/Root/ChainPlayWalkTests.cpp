// The next-episode countdown left by a tap on the shrunk picture, as a person meets it on a phone
// against the back end: Series, Harbour Lights, Season 1, Netmaker played into its credits; the
// picture shrinks into the panel; a tap on it gives the player back; Done closes the player.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PlayerWalkTestSupport.h"

namespace {

class ChainPlayWalkTest : public shelltest::PlayerWalkFixture {};

TEST_F(ChainPlayWalkTest, OnAPhoneDoneClosesThePlayerAfterTheCountdownIsLeft) {
    ASSERT_TRUE(launchToTheMenu());
    auto& driver = harness_->driver();
    for (const char* title : {"Series", "Harbour Lights", "Season 1", "Netmaker"})
        ASSERT_TRUE(tapWhenShown(title)) << title << "\n" << driver.dump();
    ASSERT_TRUE(play()) << driver.dump();
    auto item = engine()->player()->currentItem();
    const double duration = item->duration().seconds();
    ASSERT_TRUE(seekTo(duration - 32));
    ASSERT_TRUE(mtest::playTo(*engine()->player(), *item, duration - 28));
    ASSERT_TRUE(passUntil([] { return playback() && playback()->chainPlayFocus(); }, 5)) << driver.dump();
    settleFully();
    snapshot("ChainPlayWalk-phone-panel");

    ASSERT_TRUE(driver.tap(ui::Query::id("chainPlayVideoContainer"))) << driver.dump();
    settleFully();
    ASSERT_TRUE(playback());
    EXPECT_FALSE(playback()->chainPlayFocus()) << driver.dump();
    snapshot("ChainPlayWalk-phone-back");
    closePlayer();
    snapshot("ChainPlayWalk-phone-closed");
    EXPECT_FALSE(playback()) << "Done closed the player\n" << driver.dump();
}

}  // namespace
