// The episode screen's detail panel: the detail line and its tint, texts, which metadata rows show
// and how they stack in one or two columns, the duration format, credits, and the watch-list button
// by flag and profile.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "API/VLDiscriminator.h"
#include "EpisodeTestSupport.h"
#include "Model/ProfileManager.h"
#include "Model/VLChannel.h"
#include "Model/VLItem+Classification.h"
#include "Series/VLEpisodeDetailView.h"
#include "Theme/AdultModeTheme.h"
#include "Views/VLLabel.h"
#include "Views/VLPlayProgressBar.h"
#include "app/model/Model/ModelTestSupport.h"
#include "shared/VLRatingView.h"
#include "ui/Button.h"
#include "ui/NibLoading.h"

namespace {

using namespace episodetest;

// Loads the detail panel straight from its nib, with no screen around it, and reads back its
// labels, constraints and frames. A test describes an item by its attributes, sends it through
// panelFor and compares what shows. Device, discriminator and profile are app-wide, so a test that
// needs another value sets it before building the panel it should affect.
class EpisodeDetailViewTest : public Fixture {
  protected:
    // The order matters: content and theme go in first because texts and hidden rows decide the
    // fitted height, then the frame takes that height, and only after layoutIfNeeded do the
    // subviews have frames worth comparing. 9999 is just a height bound the panel should never
    // reach.
    std::shared_ptr<VLEpisodeDetailView> panelFor(const std::shared_ptr<VLItem>& shown, double width = 375) {
        auto panel = ui::loadInstanceFromNib<VLEpisodeDetailView>();
        EXPECT_TRUE(panel);
        panel->configureWithAssetItem(shown);
        panel->apply(*AdultModeTheme::singleton());
        const double height = panel->systemLayoutSizeFittingSize({width, 9999}).height;
        panel->setFrame({0, 0, width, height});
        panel->layoutIfNeeded();
        return panel;
    }
    // Folds visibility into the text: a hidden label gives nullopt, a visible empty one gives "".
    // One comparison with a string therefore fails both on a wrong text and on a label that is
    // hidden.
    static std::optional<std::string> shownText(const std::shared_ptr<VLLabel>& label) {
        if (label->isHidden()) return std::nullopt;
        return label->text();
    }
};

TEST_F(EpisodeDetailViewTest, TheDetailLineNamesSeriesSeasonAndEpisodeAndTintsTheSeries) {
    struct Case {
        const char* name;
        // Values rather than strings, so that a case can tell an absent attribute, written {},
        // from an empty string or a 0. The three give different lines.
        fnd::Value series, season, episode;
        std::optional<std::string> line;
    };
    // The slash depends on the season being present, not on its having text: "" still yields "/
    // Episode 5", while {} yields "Episode 5" alone. The series is upper-cased and the words after
    // it are not.
    const Case cases[] = {
        {"all three", "Northern Lights", "2", 5, "NORTHERN LIGHTS Season 2 / Episode 5"},
        {"no season", "Northern Lights", {}, 5, "NORTHERN LIGHTS Episode 5"},
        {"an empty season still adds the slash", "Northern Lights", "", 5, "NORTHERN LIGHTS / Episode 5"},
        {"episode 0 adds nothing", "Northern Lights", "2", 0, "NORTHERN LIGHTS Season 2"},
        {"season alone", {}, "3", {}, "Season 3"},
        {"a movie", {}, {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fnd::Dictionary attributes;
        // An absent value is left out of the dictionary altogether, so the item really lacks the
        // attribute instead of holding an empty one.
        if (!c.series.isAbsent()) attributes.set("series", c.series);
        if (!c.season.isAbsent()) attributes.set("season", c.season);
        if (!c.episode.isAbsent()) attributes.set("episodeInSeason", c.episode);
        auto panel = panelFor(item(attributes));
        EXPECT_EQ(shownText(panel->seriesNameLabel()), c.line);
        // Without a series the line starts with "Season", so there is no tinted part to look for.
        if (!c.series.isAbsent()) {
            const auto tint = AdultModeTheme::singleton()->colorForThemeTextColor(ThemeTextColor::Tint);
            const auto secondary =
                AdultModeTheme::singleton()->colorForThemeTextColor(ThemeTextColor::Secondary);
            const auto text = panel->seriesNameLabel()->attributedText();
            // The first and last characters stand for the two colour runs. This works because
            // every case with a series has something after it, such as the "5" of "Episode 5".
            EXPECT_EQ(text.foregroundColorAt(0), tint) << "the series name";
            EXPECT_EQ(text.foregroundColorAt(text.length() - 1), secondary) << "the rest of the line";
        }
        const auto& titleFont = panel->titleLabel()->font();
        const auto& captionFont = panel->castLabel()->font();
        // Ascender minus cap height is the blank space a font leaves above its capitals. If the
        // caption font left 15 - 10 = 5 and the title font 30 - 20 = 10, the margin would be 5 -
        // 10 = -5: the title moves up by the extra blank it brings along.
        EXPECT_DOUBLE_EQ(panel->titleTopMargin()->constant(),
                         c.line ? VLEpisodeDetailView::kTitleTopMargin
                                : (captionFont.ascender() - captionFont.capHeight()) -
                                      (titleFont.ascender() - titleFont.capHeight()))
            << "without a line the title's capitals start where the line's would";
    }
}

TEST_F(EpisodeDetailViewTest, TitleAndDescriptionShowOnOneLineOrHide) {
    // No title is given here, so item() fills in its default. The line break in the description
    // must come out as a space.
    auto panel = panelFor(item({{"itemDescription", "Two lines\nof text."}}));
    EXPECT_EQ(shownText(panel->titleLabel()), "The Amber Harbour");
    EXPECT_EQ(shownText(panel->descriptionLabel()), "Two lines of text.");

    // item() adds its default title only when the key is missing, so this explicit empty title
    // reaches the panel.
    auto bare = panelFor(item({{"title", ""}}));
    EXPECT_TRUE(bare->titleLabel()->isHidden());
    EXPECT_TRUE(bare->descriptionLabel()->isHidden());
}

TEST_F(EpisodeDetailViewTest, RatingRowByValueAndTenant) {
    // Both discriminators start from an empty dictionary and get their tenant by hand, so the
    // tenant is the only thing that differs between them.
    auto southern = std::make_shared<VLDiscriminator>(fnd::Value(fnd::Dictionary{}));
    southern->setCurrentTenant(VLRegionTenant::Solara);
    auto northern = std::make_shared<VLDiscriminator>(fnd::Value(fnd::Dictionary{}));
    northern->setCurrentTenant(VLRegionTenant::Lumeno);
    struct Case {
        const char* name;
        std::optional<std::string> value;
        std::shared_ptr<VLDiscriminator> tenant;
        bool shown;
        // When an icon is expected the badge's text is not compared, so the empty text in that row
        // is only a filler. With nullopt the text is what counts.
        std::optional<VLRating> icon;
        std::string text;
    };
    const Case cases[] = {
        {"no rating", std::nullopt, northern, false, std::nullopt, ""},
        {"unrated", "NR", northern, false, std::nullopt, ""},
        {"unrated in the south", "XXX", southern, false, std::nullopt, ""},
        {"empty", "", northern, false, std::nullopt, ""},
        {"southern tenant: the icon", "15", southern, true, VLRatingHelper::from("15"), ""},
        {"elsewhere: the text", "15", northern, true, std::nullopt, "15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before panelFor, because the panel is configured under whichever tenant is current
        // then. The last case leaves the northern tenant in place, and the check after the loop
        // relies on that to find its rating as text.
        VLAppEnvironment::current().setDiscriminator(c.tenant);
        fnd::Dictionary attributes;
        // "no rating" leaves out ratingsData entirely, while "empty" archives one entry whose
        // ratingValue is "". Both must hide the row, but they reach the panel as different data.
        if (c.value)
            attributes.set("ratingsData", classtest::archived(fnd::Value(fnd::Array{rating(*c.value)})));
        auto panel = panelFor(item(attributes));
        EXPECT_EQ(!panel->ratingsContainerView()->isHidden(), c.shown);
        EXPECT_EQ(!panel->ratingLabel()->isHidden(), c.shown);
        if (!c.shown) continue;
        EXPECT_EQ(panel->rating()->activeRating(), c.icon);
        if (!c.icon) {
            EXPECT_EQ(panel->rating()->ratingLabel()->text(), c.text);
        }
    }
    // Configured again on every appearance: one badge, not a second one.
    auto panel = panelFor(item({{"ratingsData", classtest::archived(fnd::Value(fnd::Array{rating("15")}))}}));
    // The second rating differs from the first on purpose. The subview count alone would also pass
    // if the panel ignored the second call; the text "11" shows that the badge was really updated.
    panel->configureWithAssetItem(
        item({{"ratingsData", classtest::archived(fnd::Value(fnd::Array{rating("11")}))}}));
    EXPECT_EQ(panel->ratingsContainerView()->subviews().size(), 1u);
    EXPECT_EQ(panel->rating()->ratingLabel()->text(), "11");
}

TEST_F(EpisodeDetailViewTest, DurationIsMinutesAndSecondsWithHoursFromAnHour) {
    // The values sit on both sides of the switch at 3600. 5025 is 1 × 3600 + 23 × 60 + 45, hence
    // "1:23:45": hours are not padded, minutes and seconds are always two digits.
    const std::pair<int, const char*> cases[] = {
        {0, "00:00"}, {59, "00:59"}, {3599, "59:59"}, {3600, "1:00:00"}, {5025, "1:23:45"}};
    for (const auto& [seconds, text] : cases) {
        SCOPED_TRACE(seconds);
        auto panel = panelFor(item({{"groupData", hlsGroup(seconds)}}));
        EXPECT_EQ(shownText(panel->duration()), text);
        EXPECT_FALSE(panel->durationLabel()->isHidden());
    }
    // An entry with an absent duration is still media content, so its row stays and reads zero.
    // The plain item() below has no groupData at all, and that is what hides the row.
    auto missing = panelFor(item({{"groupData", hlsGroup({})}}));
    EXPECT_EQ(shownText(missing->duration()), "00:00") << "a stream without a duration counts 0";
    auto none = panelFor(item());
    EXPECT_TRUE(none->duration()->isHidden()) << "no media content, no row";
    EXPECT_TRUE(none->durationLabel()->isHidden());
}

// The feed's numbers as a broken or hostile back end may send them, imported and shown: a length or
// bookmark that is no count of seconds shows no negative or garbage time and nothing watched.
TEST_F(EpisodeDetailViewTest, AFeedsHugeOrNegativeDurationAndBookmarkShowNoTime) {
    // Builds one feed entry. The guid also names the stream, and it is the key by which the loop
    // below finds the imported item again.
    auto entry = [](const char* guid, const char* bookmark, const char* duration) {
        return std::string("<item><guid>") + guid + "</guid><title>T</title><tessaro:bookmark>" + bookmark +
               "</tessaro:bookmark><media:group><media:content url=\"https://s/" + guid +
               ".m3u8\" medium=\"video\" profile=\"VTLM-HLS-FPS\" duration=\"" + duration +
               "\"/></media:group></item>";
    };
    // 4294967396 is 2^32 + 100, so cutting it to 32 bits would leave a believable 100 seconds.
    // 1e30 and the row of nines both exceed what 64 bits can count, and -5 covers the sign.
    const fnd::Value page = modeltest::mapPage(modeltest::feed(
        "<guid>F</guid>" + entry("huge", "4294967396", "1e30") + entry("negative", "-5", "-5") +
        entry("beyond", "99999999999999999999", "99999999999999999999")));
    ASSERT_TRUE(VLChannel::createFromJSON(page, context()));
    for (const char* guid : {"huge", "negative", "beyond"}) {
        SCOPED_TRACE(guid);
        // Fetched from the store by guid, so the values checked have passed through the import and
        // not merely through the panel's formatting.
        auto imported = vtest::okValue(
            VLItem::fetchFirstByAttribute(context(), VLItemAttributes::guid, std::string(guid)));
        ASSERT_TRUE(imported);
        EXPECT_EQ(shownText(panelFor(imported)->duration()), "00:00");
        EXPECT_EQ(imported->bookmarkPosition(), 0u);
        // With position and length both 0, a bare "position is at least some share of the length"
        // would hold, so a zero length needs to be told apart from a finished title.
        EXPECT_FALSE(VLItemClassification::isAlmostCompleted(*imported));
        auto bar = ui::View::create<VLPlayProgressBar>();
        bar->configureWithAssetItem(*imported);
        EXPECT_FALSE(bar->isStarted()) << "nothing watched";
    }
}

TEST_F(EpisodeDetailViewTest, CreditsJoinByRoleOnePerLineOnATablet) {
    // Names keep the order of the list, not the alphabet. Roles match by exact case, so "Actor"
    // adds nobody to the cast, and "producer" turns up in none of the rows.
    const fnd::Value credits = classtest::archived(fnd::Value(
        fnd::Array{credit("actor", "Nils Holt"), credit("director", "Dorian Holt"),
                   credit("actor", "Greer Grieve"), credit("year", "1948"), credit("producer", "Nobody"),
                   credit("Actor", "Wrong Case"), credit("actor", "Astrid Vik"), credit("year", "1949")}));
    auto shown = item({{"creditsData", credits}, {"keywords", "Movie, Classic"}});
    auto phone = panelFor(shown);
    EXPECT_EQ(shownText(phone->cast()), "Nils Holt, Greer Grieve, Astrid Vik");
    EXPECT_EQ(shownText(phone->director()), "Dorian Holt");
    EXPECT_EQ(shownText(phone->year()), "1948, 1949");
    EXPECT_EQ(shownText(phone->genre()), "Classic") << "the kind of entry is no genre";
    EXPECT_TRUE(phone->creator()->isHidden());
    EXPECT_TRUE(phone->creatorLabel()->isHidden());

    // Switching to the tablet registers the nibs anew, so it has to come before the second panel
    // is loaded. The item is the same one, which leaves the idiom and width as the only
    // differences.
    useTablet(fnd::InterfaceOrientation::Portrait);
    auto pad = panelFor(shown, 725);
    EXPECT_EQ(shownText(pad->cast()), "Nils Holt,\nGreer Grieve,\nAstrid Vik");
    EXPECT_EQ(shownText(pad->year()), "1948, 1949") << "years always share a line";
}

TEST_F(EpisodeDetailViewTest, OnlyRowsWithValuesStackCaptionsTwoAndRowsTwentyApart) {
    // Only duration and genre have values, so genre must follow duration directly, with no gap
    // left for the rows missing between or around them.
    auto panel = panelFor(item({{"groupData", hlsGroup(59)}, {"keywords", "Drama"}}));
    auto column = panel->ratingCastContainerView();
    auto frame = [](const std::shared_ptr<VLLabel>& view) { return view->frame(); };
    EXPECT_EQ(panel->durationLabel()->superview(), column);
    EXPECT_EQ(frame(panel->durationLabel()).minY(), 0);
    // If every label were 16 high, the duration caption would span 0 to 16 and its value 18 to 34,
    // the genre caption 54 to 70 and its value 72 to 88, and the column would end at 93, 5 below
    // the last value.
    EXPECT_EQ(frame(panel->duration()).minY(), frame(panel->durationLabel()).maxY() + 2);
    EXPECT_EQ(frame(panel->genreLabel()).minY(), frame(panel->duration()).maxY() + 20);
    EXPECT_EQ(frame(panel->genre()).minY(), frame(panel->genreLabel()).maxY() + 2);
    EXPECT_EQ(column->frame().height(), frame(panel->genre()).maxY() + 5);
    EXPECT_EQ(frame(panel->genre()).width(), column->frame().width()) << "rows span the column";

    // An absent and an empty keyword list must both hide the row. The column then shrinks to 0, so
    // the 5 points at the bottom belong to the rows and go away with them.
    for (const fnd::Value& keywords : {fnd::Value(), fnd::Value("")}) {
        auto empty = panelFor(item({{"keywords", keywords}}));
        EXPECT_TRUE(empty->genreLabel()->isHidden());
        EXPECT_EQ(empty->ratingCastContainerView()->frame().height(), 0) << "no row takes room";
    }
}

TEST_F(EpisodeDetailViewTest, ATabletInLandscapeMovesDurationAndCreditsToTheRightColumn) {
    useTablet(fnd::InterfaceOrientation::LandscapeLeft);
    const fnd::Value credits = classtest::archived(
        fnd::Value(fnd::Array{credit("actor", "Nils Holt"), credit("director", "Dorian Holt"),
                              credit("creator", "Solveig Arnfeldt"), credit("year", "1948")}));
    auto shown = item({{"creditsData", credits},
                       {"groupData", hlsGroup(5025)},
                       {"keywords", "Drama"},
                       {"ratingsData", classtest::archived(fnd::Value(fnd::Array{rating("11")}))}});
    auto panel = panelFor(shown, 890);
    auto left = panel->ratingCastContainerView();
    auto right = panel->durationCreatorContainerView();
    // The casts give the list one element type, since the labels and the ratings container are
    // different kinds of view.
    for (const auto& view :
         {std::static_pointer_cast<ui::View>(panel->ratingLabel()), panel->ratingsContainerView(),
          std::static_pointer_cast<ui::View>(panel->genre()),
          std::static_pointer_cast<ui::View>(panel->cast())})
        EXPECT_EQ(view->superview(), left);
    for (const auto& view : {panel->duration(), panel->director(), panel->creator(), panel->year()})
        EXPECT_EQ(view->superview(), right);
    // The constraint constants and the resulting frames are both checked: the first show what the
    // panel asked for, the second that layout honoured it.
    EXPECT_EQ(panel->durationCreatorContainerViewWidth()->constant(), 150);
    EXPECT_EQ(panel->durationCreatorContainerLeadingMargin()->constant(), 15);
    EXPECT_EQ(right->frame().width(), 150);
    EXPECT_EQ(right->frame().minX(), left->frame().maxX() + 15);
    EXPECT_EQ(panel->duration()->frame().minY(), panel->durationLabel()->frame().maxY() + 2);

    // The device still reports landscape, so the orientation passed in is what decides. The rows
    // move back without the panel being configured again, and width and margin both drop to 0 so
    // that the emptied column takes no space.
    panel->updateForOrientation(fnd::InterfaceOrientation::Portrait);
    EXPECT_EQ(panel->duration()->superview(), left);
    EXPECT_TRUE(right->subviews().empty());
    EXPECT_EQ(panel->durationCreatorContainerViewWidth()->constant(), 0);
    EXPECT_EQ(panel->durationCreatorContainerLeadingMargin()->constant(), 0);
}

TEST_F(EpisodeDetailViewTest, TheWatchlistButtonFollowsTheFlagAndHidesInTheFamilyProfile) {
    auto panel = panelFor(item({{"isInWatchlist", 1}}));
    auto button = panel->addToWatchlist();
    EXPECT_TRUE(panel->isInWatchlist());
    EXPECT_EQ(button->titleForState(ui::ControlState::Normal), "Remove from Watchlist");
    EXPECT_EQ(button->titleForState(ui::ControlState::Disabled), "Removing from Watchlist");
    EXPECT_EQ(button->imageForState(ui::ControlState::Normal), gfx::Image::named("btn_minus"));
    // The button is compared only after configureAddToWatchlistButton, the call that brings its
    // titles and image in line with the flag.
    panel->setIsInWatchlist(false);
    panel->configureAddToWatchlistButton();
    EXPECT_EQ(button->titleForState(ui::ControlState::Normal), "Add to Watchlist");
    EXPECT_EQ(button->titleForState(ui::ControlState::Disabled), "Adding to Watchlist");
    EXPECT_EQ(button->imageForState(ui::ControlState::Normal), gfx::Image::named("btn_add"));
    EXPECT_EQ(panel->addToWatchlistHeightConstraint()->constant(),
              VLEpisodeDetailView::kAddToWatchlistHeight);

    // The profile has to change before the panel is built, since the earlier panel was configured
    // under the previous one.
    ProfileManager::setActiveProfile(ProfileType::Kids);
    auto family = panelFor(item());
    // The button is made transparent and its height cut to 3 rather than being marked hidden, so a
    // check of isHidden would not tell the two profiles apart.
    EXPECT_EQ(family->addToWatchlist()->alpha(), 0);
    EXPECT_EQ(family->addToWatchlistHeightConstraint()->constant(), 3);
}

TEST_F(EpisodeDetailViewTest, CaptionsAreUpperCasedWords) {
    // Loaded without panelFor: no item is configured, so the captions must already be in place
    // once the nib has loaded.
    auto panel = ui::loadInstanceFromNib<VLEpisodeDetailView>();
    EXPECT_EQ(panel->ratingLabel()->text(), "RATING");
    EXPECT_EQ(panel->durationLabel()->text(), "DURATION");
    EXPECT_EQ(panel->genreLabel()->text(), "GENRE");
    EXPECT_EQ(panel->castLabel()->text(), "CAST");
    EXPECT_EQ(panel->directorLabel()->text(), "DIRECTOR");
    EXPECT_EQ(panel->creatorLabel()->text(), "CREATOR");
    EXPECT_EQ(panel->yearLabel()->text(), "YEAR");
}

}  // namespace
