// A screen turned is laid out as the same screen opened turned. Each screen that turns (a phone's player
// with its controls shown, the subtitle picker over it and the player shrunk into the next-episode
// panel; a tablet's pages and the same player screens) is walked to as a person does against the back
// end: opened held upright and held sideways, then turned sideways and back, and turned upright. After
// each turn the frames of what is in sight (views, and the picture's layer) are those of the screen
// opened held that way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

#include "MoviePlayer/VLNativeVideoPlayer.h"
#include "MoviePlayer/VLPlaybackViewController.h"
#include "MoviePlayer/VLVideoPlayerController.h"
#include "PlayerWalkTestSupport.h"
#include "foundation/TypeName.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "platform/media/MediaTestSupport.h"
#include "ui/Driver.h"
#include "ui/Layer.h"
#include "ui/ScrollView.h"
#include "ui/VideoLayer.h"
#include "ui/Window.h"

namespace turnedscreens {

constexpr double kCreditsBeforeEnd = 30;  // the back end's credits cue point, before the end of an episode

using Orientation = fnd::InterfaceOrientation;
constexpr auto kPortrait = Orientation::Portrait;
constexpr auto kLandscape = Orientation::LandscapeLeft;

// What is done on the screen the titles lead to: nothing, play (the controls shown at each turn), play
// and open the subtitle picker, or play to the credits, where the player shrinks into the next-episode
// panel.
enum class Then { Nothing, Play, Pick, NextEpisode };

struct Screen {
    const char* name;
    bool pad;
    std::vector<std::string> titles;  // the menu row, then what is tapped on each screen
    Then then;
};

void PrintTo(const Screen& screen, std::ostream* os) {
    *os << screen.name;
}

std::string orientationName(Orientation o) {
    return fnd::isLandscape(o) ? "landscape" : "portrait";
}

// A view in sight: the classes and identifiers from the window down and its frame in its superview (so
// a scroll view's offset does not move its content's frames), with the scroll views it lies in.
struct Sighted {
    std::string line;
    std::vector<std::string> scrolledBy;  // the lines of the scroll views above it
    bool operator<(const Sighted& other) const { return line < other.line; }
};

// What a run has in sight, sorted (views are matched by place and frame, not by their order among their
// siblings, which reuse changes), and where each scroll view in sight is scrolled to.
struct Sight {
    std::vector<Sighted> views;
    std::map<std::string, gfx::Point> offsets;
};

Sight viewsInSight() {
    Sight sight;
    auto visit = [&sight](auto& self, const std::shared_ptr<ui::View>& view, const std::string& above,
                          std::vector<std::string> scrolledBy, gfx::Rect clip) -> void {
        if (view->isHidden() || view->alpha() < 0.01) return;
        const auto inWindow = view->convertRectToView(view->bounds(), nullptr);
        if (!inWindow.intersects(clip)) return;
        const ui::View& seen = *view;
        std::string path = above + "/" + fnd::unqualifiedTypeName(typeid(seen));
        if (!view->accessibilityIdentifier().empty()) path += "#" + view->accessibilityIdentifier();
        const auto f = view->frame();
        char frame[96];
        std::snprintf(frame, sizeof frame, " {%.1f,%.1f %.1fx%.1f}", f.origin.x, f.origin.y, f.size.width,
                      f.size.height);
        std::string line = path + frame;
        auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(view);
        if (scroll) {
            const auto size = scroll->contentSize();
            std::snprintf(frame, sizeof frame, " content %.1fx%.1f", size.width, size.height);
            line += frame;
            sight.offsets[line] = scroll->contentOffset();
        }
        sight.views.push_back({line, scrolledBy});
        // Layers of its own that are no view's: the picture, with the band its captions keep clear of.
        for (const auto& layer : view->layer()->sublayers()) {
            if (layer->owningView() || layer->isHidden() || layer->opacity() < 0.01) continue;
            const auto l = layer->frame();
            std::snprintf(frame, sizeof frame, " {%.1f,%.1f %.1fx%.1f}", l.origin.x, l.origin.y, l.size.width,
                          l.size.height);
            std::string sublayer = path + "/" + layer->className() + frame;
            if (auto video = std::dynamic_pointer_cast<ui::VideoLayer>(layer)) {
                std::snprintf(frame, sizeof frame, " captions above %.1f", video->captionBottomInset());
                sublayer += frame;
            }
            sight.views.push_back({sublayer, scrolledBy});
        }
        if (scroll) scrolledBy.push_back(line);
        if (view->clipsToBounds()) clip = clip.intersection(inWindow);
        for (const auto& sub : view->subviews()) self(self, sub, path, scrolledBy, clip);
    };
    for (const auto& window : ui::Application::shared().visibleWindows())
        if (window->alpha() >= 0.01) visit(visit, window, "", {}, window->bounds());
    std::sort(sight.views.begin(), sight.views.end());
    return sight;
}

// What one run has in sight and the other has not, leaving out what lies in a scroll view scrolled
// differently in the two.
std::string difference(const Sight& turned, const Sight& opened) {
    auto scrolledDifferently = [&](const Sighted& view) {
        return std::any_of(view.scrolledBy.begin(), view.scrolledBy.end(), [&](const std::string& scroll) {
            const auto a = turned.offsets.find(scroll), b = opened.offsets.find(scroll);
            return a != turned.offsets.end() && b != opened.offsets.end() && !(a->second == b->second);
        });
    };
    std::vector<Sighted> onlyTurned, onlyOpened;
    std::set_difference(turned.views.begin(), turned.views.end(), opened.views.begin(), opened.views.end(),
                        std::back_inserter(onlyTurned));
    std::set_difference(opened.views.begin(), opened.views.end(), turned.views.begin(), turned.views.end(),
                        std::back_inserter(onlyOpened));
    std::string out;
    for (const auto& view : onlyTurned)
        if (!scrolledDifferently(view)) out += "turned only: " + view.line + "\n";
    for (const auto& view : onlyOpened)
        if (!scrolledDifferently(view)) out += "opened only: " + view.line + "\n";
    return out;
}

class TurnedScreenLayoutTest : public shelltest::PlayerWalkFixture,
                               public ::testing::WithParamInterface<Screen> {
  protected:
    // Launched held as `held` says first, on an account of the launch's own (so that another launch's
    // playing leaves it no bookmark), walked to the screen and turned to each next orientation: what is
    // in sight once launched, and after each turn.
    std::vector<Sight> walkAndTurn(const std::vector<Orientation>& held) {
        const Screen& screen = GetParam();
        std::string run;
        for (auto o : held) run += "-" + orientationName(o);
        vantor::backend::Account account;
        account.userName = std::string("turned-") + screen.name + run + "@example.com";
        account.password = "turned" + run;
        account.firstName = "Turned";
        account.lastName = screen.name;
        server_->addAccount(account);
        harness_.reset();
        prepareSignedInLaunch(account.userName);
        fnd::Device::current().setScreen(screen.pad ? fnd::ScreenEnvironment::pad768x1024()
                                                    : fnd::ScreenEnvironment::phone375x667());
        fnd::Device::current().setOrientation(held.front());
        auto stack = launchToMainWindow();
        if (!stack) return {};
        EXPECT_TRUE(passUntil([&] { return stack->contentController() != nullptr; })) << "no content";
        settleFully();
        stack->toggleMainMenu(false);
        pass(1.0);
        auto& driver = harness_->driver();
        for (const auto& title : screen.titles) {
            EXPECT_TRUE(tapWhenShown(title)) << title << "\n" << driver.dump();
        }
        if (screen.then != Then::Nothing) {
            EXPECT_TRUE(play()) << driver.dump();
        }
        if (screen.then == Then::NextEpisode) {
            EXPECT_TRUE(playToTheCredits()) << driver.dump();
        }
        if (screen.then == Then::Pick) {
            showControls();
            EXPECT_TRUE(driver.tap(ui::Query::id("subtitleButton"))) << driver.lastError();
            settleFully();
        }
        // With the controls shown before each turn and after it (the picker keeps them up; the shrunk
        // player has none, and a tap on it would give the screen back).
        const bool controls = screen.then == Then::Play;
        std::vector<Sight> seen;
        for (std::size_t i = 0; i < held.size(); ++i) {
            if (i > 0) {
                EXPECT_TRUE(driver.rotate(held[i], true)) << driver.lastError();
                settleFully();
            }
            if (controls) showControls();
            snapshot(std::string(screen.name) + run + "-" + std::to_string(i));
            seen.push_back(viewsInSight());
        }
        return seen;
    }
    // Moved on to just before the credits and played into them, until the player has shrunk.
    bool playToTheCredits() {
        auto item = engine()->player()->currentItem();
        const double credits = item->duration().seconds() - kCreditsBeforeEnd;
        if (!seekTo(credits - 2)) return false;
        if (!mtest::playTo(*engine()->player(), *item, credits + 1)) return false;
        if (!passUntil([] { return playback() && playback()->chainPlayFocus(); }, 5)) return false;
        settle(VLPlaybackViewController::kShrinkDuration);
        runUntilIdle();
        return true;
    }
    // The player's controls, shown again if they have slid away.
    void showControls() {
        auto& driver = harness_->driver();
        if (!driver.exists(ui::Query::id("doneButton"))) {
            EXPECT_TRUE(driver.tap(ui::Query::id("playerView"))) << driver.lastError();
            pass(1.0);
        }
    }
};

TEST_P(TurnedScreenLayoutTest, IsLaidOutAsTheScreenOpenedTurned) {
    const auto portrait = walkAndTurn({kPortrait}), landscape = walkAndTurn({kLandscape});
    ASSERT_EQ(portrait.size(), 1u);
    ASSERT_EQ(landscape.size(), 1u);
    ASSERT_FALSE(portrait.front().views.empty());
    const auto thereAndBack = walkAndTurn({kPortrait, kLandscape, kPortrait});
    ASSERT_EQ(thereAndBack.size(), 3u);
    EXPECT_EQ(difference(thereAndBack[1], landscape.front()), "") << "held upright, turned sideways";
    EXPECT_EQ(difference(thereAndBack[2], portrait.front()), "") << "held upright, turned sideways and back";
    const auto upright = walkAndTurn({kLandscape, kPortrait});
    ASSERT_EQ(upright.size(), 2u);
    EXPECT_EQ(difference(upright[1], portrait.front()), "") << "held sideways, turned upright";
}

// A page whose grid is at its top keeps it at its top through a turn, as the page opened turned shows
// it: the table above leaves out what a scroll view scrolled differently shows; here the offsets count
// too (a lettered grid's first line lies below its pinned header and the section's inset; a grid its
// tiles do not fill stays where it opened).
class TurnedGridAtItsTopTest : public TurnedScreenLayoutTest {};

std::string offsets(const Sight& sight) {
    std::string out;
    for (const auto& [scroll, offset] : sight.offsets) out += gfx::toString(offset) + " " + scroll + "\n";
    return out;
}

TEST_P(TurnedGridAtItsTopTest, IsScrolledAsTheGridOpenedTurned) {
    const auto portrait = walkAndTurn({kPortrait}), landscape = walkAndTurn({kLandscape});
    ASSERT_EQ(portrait.size(), 1u);
    ASSERT_EQ(landscape.size(), 1u);
    const auto sideways = walkAndTurn({kPortrait, kLandscape}),
               upright = walkAndTurn({kLandscape, kPortrait});
    ASSERT_EQ(sideways.size(), 2u);
    ASSERT_EQ(upright.size(), 2u);
    EXPECT_EQ(offsets(sideways[1]), offsets(landscape.front())) << "held upright, turned sideways";
    EXPECT_EQ(difference(sideways[1], landscape.front()), "") << "held upright, turned sideways";
    EXPECT_EQ(offsets(upright[1]), offsets(portrait.front())) << "held sideways, turned upright";
    EXPECT_EQ(difference(upright[1], portrait.front()), "") << "held sideways, turned upright";
}

const Screen kGrids[] = {
    {"TabletFilmArchive", true, {"Movies", "Film Archive"}, Then::Nothing},
    // Six films without headers, fewer than fill the grid held either way.
    {"TabletNewReleases", true, {"Movies", "New Releases"}, Then::Nothing},
};

INSTANTIATE_TEST_SUITE_P(Grids, TurnedGridAtItsTopTest, ::testing::ValuesIn(kGrids),
                         [](const auto& info) { return std::string(info.param.name); });

const Screen kScreens[] = {
    {"PhonePlayer", false, {"Movies", "Film Archive", "The Amber Harbour"}, Then::Play},
    {"PhonePicker", false, {"Movies", "Film Archive", "The Amber Harbour"}, Then::Pick},
    {"TabletPlayer", true, {"Movies", "Film Archive", "The Amber Harbour"}, Then::Play},
    {"TabletPicker", true, {"Movies", "Film Archive", "The Amber Harbour"}, Then::Pick},
    {"PhoneNextEpisode",
     false,
     {"Series", "Harbour Lights", "Season 1", "The Tide Table"},
     Then::NextEpisode},
    {"TabletNextEpisode",
     true,
     {"Series", "Harbour Lights", "Season 1", "The Tide Table"},
     Then::NextEpisode},
    {"TabletHome", true, {"Home"}, Then::Nothing},
    {"TabletFeatured", true, {"Featured"}, Then::Nothing},
    {"TabletWatchlist", true, {"Watchlist"}, Then::Nothing},
    {"TabletMovies", true, {"Movies"}, Then::Nothing},
    {"TabletFilmArchive", true, {"Movies", "Film Archive"}, Then::Nothing},
    {"TabletMovie", true, {"Movies", "Film Archive", "The Amber Harbour"}, Then::Nothing},
    {"TabletSeries", true, {"Series"}, Then::Nothing},
    {"TabletSeriesOverview", true, {"Series", "Harbour Lights"}, Then::Nothing},
    {"TabletSeason", true, {"Series", "Harbour Lights", "Season 1"}, Then::Nothing},
    {"TabletEpisode", true, {"Series", "Harbour Lights", "Season 1", "The Tide Table"}, Then::Nothing},
};

INSTANTIATE_TEST_SUITE_P(Screens, TurnedScreenLayoutTest, ::testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace turnedscreens
