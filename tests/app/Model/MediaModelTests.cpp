// Media models read from a feed item, archived with the item and decoded again.
#include <gmock/gmock.h>

#include "Model/VLMediaAudioTrack.h"
#include "Model/VLMediaContent.h"
#include "Model/VLMediaCredit.h"
#include "Model/VLMediaGroup.h"
#include "Model/VLMediaPrice.h"
#include "Model/VLMediaRating.h"
#include "Model/VLMediaSubtitle.h"
#include "Model/VLTagline.h"
#include "Model/VLThumbnail.h"
#include "ModelTestSupport.h"
#include "foundation/Device.h"
#include "foundation/Files.h"
#include "foundation/Json.h"

#include "VantorBuildConfig.h"

using namespace modeltest;

namespace {

// Checks how media details of a stored item, such as its group, prices and tagline, come out of an
// imported feed. Set-up imports one XML fixture and looks up the item m1 of feed MOVIES; the tests
// then call its accessors and compare the decoded objects with the fixture's values. Items m2 and
// m3 of the same feed supply the cases where elements or attributes are absent or unknown. The
// last test imports a second feed over the first, to tell accessors that keep their first result
// from those that decode again.
class MediaModelTest : public StoreFixture {
  protected:
    void SetUp() override {
        StoreFixture::SetUp();
        auto text =
            fnd::files::readFile(std::string(VANTOR_SOURCE_DIR) + "/tests/fixtures/model/media_item.xml");
        // A fatal failure in set-up makes GoogleTest skip the test body, so the tests can use
        // heat_ without checking it for null.
        ASSERT_TRUE(text);
        importFeed(*text);
        heat_ = item("MOVIES", "m1");
        ASSERT_TRUE(heat_);
    }
    // Looked up once and held for the whole test, so a later import has to show through this same
    // object.
    std::shared_ptr<VLItem> heat_;
};

TEST_F(MediaModelTest, GroupHoldsContentInOrderAndItsThumbnails) {
    auto group = heat_->group();
    ASSERT_TRUE(group);
    auto content = group->content();
    // Fatal, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(content.size(), 3u);
    EXPECT_EQ(content[0]->url(), "https://cdn.example/heat.m3u8");
    EXPECT_EQ(content[0]->type(), "application/x-mpegURL");
    EXPECT_EQ(content[0]->medium(), "video");
    EXPECT_EQ(content[0]->profile(), "");  // no profile attribute
    // An exact comparison works here because 6120.5 has an exact binary form.
    EXPECT_EQ(content[0]->duration(), 6120.5);
    EXPECT_EQ(content[0]->width(), 1920);
    EXPECT_EQ(content[0]->height(), 1080);
    EXPECT_EQ(content[0]->bitrate(), 5000);
    EXPECT_EQ(content[0]->status(), "active");
    EXPECT_EQ(content[1]->profile(), "VTLM-SMOOTH-PlayReady");
    EXPECT_FALSE(content[1]->duration());
    EXPECT_EQ(content[2]->expression(), "Sample");
    ASSERT_EQ(group->thumbnails().size(), 1u);
    EXPECT_EQ(group->thumbnails()[0]->profile(), "LUMENO-CAROUSEL");
}

TEST_F(MediaModelTest, ItemThumbnailsCreditsRatingsPricesSubtitles) {
    auto thumbnails = heat_->thumbnails();
    ASSERT_EQ(thumbnails.size(), 2u);  // the group's thumbnail is not the item's
    EXPECT_EQ(thumbnails[0]->profile(), "LUMENO-POSTER");
    EXPECT_EQ(thumbnails[0]->width(), 300);
    EXPECT_EQ(thumbnails[1]->medium(), "image");

    auto credits = heat_->credits();
    ASSERT_EQ(credits.size(), 2u);
    EXPECT_EQ(credits[0]->role(), "actor");
    EXPECT_EQ(credits[0]->value(), "Al Pacino");
    EXPECT_EQ(credits[1]->role(), "director");

    auto ratings = heat_->ratings();
    ASSERT_EQ(ratings.size(), 1u);
    EXPECT_EQ(ratings[0]->scheme(), "urn:vantor:age");
    EXPECT_EQ(ratings[0]->ratingValue(), "15");

    auto prices = heat_->prices();
    ASSERT_EQ(prices.size(), 1u);
    EXPECT_EQ(prices[0]->valueForKey("price"), fnd::Value("19.99"));  // kept as the attribute text
    // The accessor turns the stored text into a number, hence the floating-point comparison here
    // and the string one above.
    EXPECT_DOUBLE_EQ(*prices[0]->price(), 19.99);
    EXPECT_EQ(prices[0]->currency(), "EUR");
    EXPECT_EQ(prices[0]->type(), "rent");
    EXPECT_EQ(prices[0]->info(), "48 h");

    auto subtitles = heat_->subtitles();
    ASSERT_EQ(subtitles.size(), 2u);
    EXPECT_EQ(subtitles[0]->lang(), "sv");
    EXPECT_EQ(subtitles[0]->url(), "https://sub.example/heat-sv.vtt");
    EXPECT_EQ(subtitles[0]->type(), "text/vtt");
    EXPECT_EQ(subtitles[0]->profile(), "WEBVTT");
    EXPECT_EQ(subtitles[1]->profile(), "");
}

TEST_F(MediaModelTest, TaglinePositions) {
    auto tagline = heat_->tagline();
    ASSERT_TRUE(tagline);
    // The position packs both axes as horizontal * 16 + vertical: right is 2 and upper is 0, so 2
    // * 16 + 0 = 32.
    EXPECT_EQ(tagline->position(), 32);
    EXPECT_EQ(tagline->horizontalPosition(), 2);
    EXPECT_EQ(tagline->verticalPosition(), 0);
    EXPECT_EQ(tagline->color(), "#FFCC00");
    EXPECT_EQ(tagline->line1(), "Now");
    EXPECT_EQ(tagline->line3(), "");
    EXPECT_EQ(item("MOVIES", "m2")->tagline()->position(), 18);  // unknown word: lower center
    auto unpositioned = item("MOVIES", "m3")->tagline();
    // Without a position the combined value tests false while each axis still reads 0, so the axes
    // alone can't tell this from upper left.
    EXPECT_FALSE(unpositioned->position());
    EXPECT_EQ(unpositioned->verticalPosition(), 0);
    EXPECT_EQ(unpositioned->horizontalPosition(), 0);

    // Covers all nine positions, with mixed case to show that case is ignored. For example, "lower
    // center" is 1 * 16 + 2 = 18, and a lone "left" gets that same fallback.
    struct Case {
        const char* word;
        int value;
    } words[] = {{"upper left", 0},     {"UPPER CENTER", 16}, {"upper right", 32}, {"middle left", 1},
                 {"Middle Center", 17}, {"middle right", 33}, {"lower left", 2},   {"lower center", 18},
                 {"lower right", 34},   {"left", 18}};
    for (const Case& c : words) EXPECT_EQ(VLTagline::positionForWord(c.word), c.value) << c.word;
}

// Item m2 does have a tagline, but none of the kinds asked for here: the single group is then null
// and the lists are empty.
TEST_F(MediaModelTest, ItemWithoutMediaElementsDecodesToNothing) {
    auto alien = item("MOVIES", "m2");
    EXPECT_FALSE(alien->group());
    EXPECT_TRUE(alien->thumbnails().empty());
    EXPECT_TRUE(alien->credits().empty());
    EXPECT_TRUE(alien->ratings().empty());
}

TEST_F(MediaModelTest, SubtitlesThumbnailsAndGroupAreKeptRatingsAreNot) {
    // These first calls must come before the second import, since they are what fixes the results
    // that are kept.
    auto subtitles = heat_->subtitles();
    auto group = heat_->group();
    // A later import changes the stored data; the main context's object gets it by the merge.
    importFeed(
        feed("<guid>MOVIES</guid><item><guid>m1</guid>"
             "<media:rating scheme=\"urn:vantor:age\">7</media:rating>"
             "<media:subTitle lang=\"en\" href=\"https://sub.example/en.vtt\"/></item>"));
    // The second feed has one subtitle, so decoding again would give 1 instead of the 2 read
    // earlier.
    EXPECT_EQ(heat_->subtitles().size(), subtitles.size());
    // Compares pointers: an equal but newly decoded group would fail.
    EXPECT_EQ(heat_->group(), group);
    EXPECT_EQ(heat_->ratings().size(), 1u);
    EXPECT_EQ(heat_->ratings()[0]->ratingValue(), "7");  // decoded on every call
}

}  // namespace
