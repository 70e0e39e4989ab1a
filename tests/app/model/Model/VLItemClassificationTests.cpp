// Item classification: keyword and type tests, streams, images with their fallback chains, watched
// state, episode titles and the cast dictionary.
#include <gmock/gmock.h>

#include <functional>
#include <set>

#include "ClassificationTestSupport.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLMediaContent.h"
#include "foundation/Json.h"

using namespace classtest;
using namespace VLItemClassification;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Checks how an item is classified from its stored attributes: kind and keywords, stream and image
// choice, nearness to the end, and the dictionary sent to a cast receiver. Nearly all tests are
// tables: each case builds an item with makeItem, calls one function and compares the result, with
// a missing value kept distinct from an empty one. Streams, thumbnails and subtitles reach the
// item as archived data, so the tests also cover unpacking. Idiom, lockable item and bookmark
// cache are shared state, set or kept apart case by case.
class ClassificationTest : public classtest::Fixture {};

// ---- Keyword, category and type tests ----

const std::vector<std::pair<std::string, std::function<bool(const VLItem&)>>>& keywordTests() {
    // Built once and returned by reference. The names are the labels that the expected sets in the
    // cases use.
    static const std::vector<std::pair<std::string, std::function<bool(const VLItem&)>>> tests{
        {"ageRange", isAgeRangeShelf},
        {"shelf", isShelf},
        {"recommended", isRecommendedShelf},
        {"season", isSeasonItem},
        {"series", isSeriesItem},
        {"carousel", [](const VLItem& item) { return item.isCarousel(); }},
        {"recentlyWatched", isRecentlyWatched},
        {"watchlist", isWatchlist},
        {"kids", isKidsItem},
    };
    return tests;
}

TEST_F(ClassificationTest, KeywordAndCategoryTestsAreCaseInsensitiveSubstringTests) {
    struct Case {
        fnd::Value keywords;
        fnd::Value category;
        // Names every test that must say yes; all the others in keywordTests must say no.
        std::set<std::string> yes;
    };
    // Some markers satisfy several tests: "featured_shelf" counts as shelf and as recommended, and
    // "RecentlyWatched" as a shelf too. The marker has to lie inside the text, not the other way
    // round, so "kid, shel" matches nothing.
    const Case cases[] = {
        {{}, {}, {}},
        {"", "", {}},
        {"featured_shelf, carousel", {}, {"shelf", "recommended", "carousel"}},
        {"Shelf", {}, {"shelf"}},
        {"SEASONS", {}, {"season"}},
        {"tv_series", {}, {"series"}},
        {"AGE_RANGE", {}, {"ageRange"}},
        {"RecentlyWatched", {}, {"recentlyWatched", "shelf"}},
        {"watchlist", {}, {}},  // the watch list is told by its category
        {{}, "My_WatchList", {"watchlist", "shelf"}},
        {"KIDS_display", {}, {"kids"}},
        {"kid, shel", "watch list", {}},
    };
    for (const auto& c : cases) {
        auto item = makeItem({{"keywords", c.keywords}, {"category", c.category}});
        std::set<std::string> yes;
        // Runs the whole table on each item, so a marker that sets off one test too many fails as
        // surely as one that sets off too few.
        for (const auto& [name, test] : keywordTests()) {
            if (test(*item)) yes.insert(name);
        }
        EXPECT_EQ(yes, c.yes) << c.keywords.description() << " / " << c.category.description();
    }
}

TEST_F(ClassificationTest, KidsItemByKeywordsOrByCategoryPrefixOfTheLockableLabel) {
    struct Case {
        std::optional<std::string> label;  // nothing: no lockable item
        fnd::Value keywords;
        fnd::Value category;
        bool kids;
    };
    // Two independent ways lead to yes: a kids marker in the keywords, with or without a lockable
    // item, or a category that starts with the label. "Barn/Filmer" starts with "Barn", while
    // "Filmer/Barn" only contains it.
    const Case cases[] = {
        {std::nullopt, {}, "Barn/Filmer", false},
        {std::nullopt, "Kids", {}, true},
        {"Barn", {}, "Barn/Filmer", true},
        {"Barn", {}, "barn/filmer", false},  // the prefix test is case-sensitive
        {"Barn", {}, "Filmer/Barn", false},
        {"Barn", {}, {}, false},
        {"", {}, "Barn/Filmer", false},  // an empty label matches nothing
        {"Barn", "kids", "Drama", true},
    };
    for (const auto& c : cases) {
        // The environment outlives a case, so the label of the case before is removed first; cases
        // without a label depend on that.
        VLAppEnvironment::current().setLockableItem(nullptr);
        if (c.label) setLockableLabel(*c.label);
        auto item = makeItem({{"keywords", c.keywords}, {"category", c.category}});
        EXPECT_EQ(isKidsItem(*item), c.kids)
            << c.label.value_or("(no lockable)") << " / " << c.category.description();
    }
}

TEST_F(ClassificationTest, FolderTypesAreFolderLeafAndSaved) {
    // Goes through 0 to 9, so the types next to the three folder ones are shown to be refused as
    // well.
    for (int type = 0; type <= 9; ++type) {
        auto item = makeItem({{"itemType", type}});
        EXPECT_EQ(isFolderType(*item), type == 1 || type == 2 || type == 7) << type;
    }
}

TEST_F(ClassificationTest, EpisodeItemNeedsASeriesNameAndAPositiveEpisodeNumber) {
    struct Case {
        fnd::Value series;
        fnd::Value episodeInSeason;
        bool episode;
    };
    // Both conditions are needed: a series name that is neither missing nor empty, and a number
    // above zero. Heat with 3 passes; Heat with 0, or 3 without a series, does not.
    const Case cases[] = {
        {"Heat", 3, true}, {"Heat", 0, false}, {"Heat", -1, false},
        {"", 3, false},    {{}, 3, false},     {"Heat", {}, false},
    };
    for (const auto& c : cases) {
        auto item = makeItem({{"series", c.series}, {"episodeInSeason", c.episodeInSeason}});
        EXPECT_EQ(isEpisodeItem(*item), c.episode)
            << c.series.description() << " " << c.episodeInSeason.description();
    }
}

TEST_F(ClassificationTest, KeywordsArraySplitsAtCommaAndBlank) {
    // The separator is the pair of comma and blank, so "b,c" stays one word, and the trailing ", "
    // leaves an empty last word. Missing keywords give no list at all, which is different from an
    // empty one.
    EXPECT_EQ(keywordsArray(*makeItem({{"keywords", "a, b,c, "}})),
              (std::vector<std::string>{"a", "b,c", ""}));
    EXPECT_EQ(keywordsArray(*makeItem({})), std::nullopt);
}

// The feed's keywords begin with what kind of entry the item is ("Movie, Classic, Comedy"): a genre
// line shows only the words that name genres.
TEST_F(ClassificationTest, GenreKeywordsLeaveOutTheKindOfEntryAndTheClassifyingMarkers) {
    struct Case {
        fnd::Value keywords;
        std::vector<std::string> genres;
    };
    // Words for the kind of entry are dropped in singular and plural and in any case, so "MOVIES,
    // episodes, Seasons, Thriller" leaves only Thriller. Empty words go too: "Movie, , Drama"
    // gives Drama alone.
    const Case cases[] = {
        {"Movie, Classic, Comedy", {"Classic", "Comedy"}},
        {"Episode, Mystery", {"Mystery"}},
        {"Series, Drama", {"Drama"}},
        {"Season, Drama", {"Drama"}},
        {"MOVIES, episodes, Seasons, Thriller", {"Thriller"}},
        {"Movie, kids", {}},
        {"Shelf, featured_shelf, age_range, carousel, recentlywatched, watchlist, kids_display", {}},
        {"Series, Prologue, Mystery", {"Prologue", "Mystery"}},
        // Compared whole: a genre that contains a kind's word stays.
        {"Drama Series, Seasonal Tales, Movie Night", {"Drama Series", "Seasonal Tales", "Movie Night"}},
        {"Drama", {"Drama"}},
        {"Movie", {}},
        {"", {}},
        {"Movie, , Drama", {"Drama"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        auto item = makeItem({{"keywords", c.keywords}});
        // Missing keywords give an empty list here, whereas keywordsArray gives none, so callers
        // can loop over the result without a test.
        EXPECT_EQ(genreKeywords(*item), c.genres) << c.keywords.description();
    }
}

TEST_F(ClassificationTest, EpisodeTitleFallsBackOnlyWhenNil) {
    struct Case {
        fnd::Value title, shortTitle, episode;
        std::optional<std::string> expected;
    };
    // The order is title, then shortTitle, then episode, and only a missing value moves the choice
    // on. With none of the three the result is nothing, not an empty string.
    const Case cases[] = {
        {"Pilot", "P", "E1", "Pilot"}, {"", "P", "E1", ""},  // an empty title counts
        {{}, "P", "E1", "P"},          {{}, {}, "E1", "E1"}, {{}, {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto item = makeItem({{"title", c.title}, {"shortTitle", c.shortTitle}, {"episode", c.episode}});
        EXPECT_EQ(episodeTitle(*item), c.expected) << c.title.description();
    }
}

// ---- Streams ----

TEST_F(ClassificationTest, StreamChoiceByContentType) {
    struct Case {
        std::string name;
        fnd::Array contents;
        unsigned type;
        std::optional<std::string> url;
    };
    // Kind 0 takes the first "video" entry whose profile is missing, empty or the HLS one; kind 1
    // insists on the smooth profile. Profiles are compared without regard to case but the medium
    // is not, so "Video" is passed over. An entry with the profile "OTHER" suits neither kind.
    const Case cases[] = {
        {"hls without profile first",
         {content("video", {}, "hls"), content("video", "VTLM-SMOOTH-PlayReady", "ss")},
         0,
         "hls"},
        {"smooth after hls",
         {content("video", {}, "hls"), content("video", "VTLM-SMOOTH-PlayReady", "ss")},
         1,
         "ss"},
        {"hls profile in any case",
         {content("video", "OTHER", "o"), content("video", "vtlm-hls-fps", "h")},
         0,
         "h"},
        {"empty profile is hls", {content("video", "", "e")}, 0, "e"},
        {"smooth in any case", {content("video", "vtlm-smooth-PLAYREADY", "s")}, 1, "s"},
        {"smooth is not hls", {content("video", "VTLM-SMOOTH-PlayReady", "s")}, 0, std::nullopt},
        {"no profile is not smooth", {content("video", {}, "h")}, 1, std::nullopt},
        {"medium Video is never chosen",
         {content("Video", {}, "V"), content({}, {}, "none")},
         0,
         std::nullopt},
        {"audio skipped", {content("audio", {}, "a"), content("video", {}, "v")}, 0, "v"},
        {"unknown kind", {content("video", {}, "h")}, 2, std::nullopt},
        {"no content", {}, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        auto item = makeItem({{"groupData", archived(group(c.contents))}});
        auto chosen = movieMediaContentForType(*item, c.type);
        // The null result is turned into an empty optional, so that "no stream" cannot be confused
        // with a stream whose URL is empty.
        EXPECT_EQ(chosen ? std::optional(chosen->url()) : std::nullopt, c.url) << c.name;
    }
    // An item without any group data must give null as well, not only one whose group has no
    // contents.
    EXPECT_EQ(movieMediaContentForType(*makeItem({}), VLMediaContentType::HLSFairPlay), nullptr);
}

// ---- Images ----

TEST_F(ClassificationTest, ImageFallbackChainsOnPhoneAndPad) {
    using Idiom = fnd::UserInterfaceIdiom;
    struct Case {
        Idiom idiom;
        fnd::Array groupThumbnails;
        fnd::Array itemThumbnails;
        unsigned type;
        std::optional<std::string> url;
    };
    const std::string p = "https://img/p.jpg";
    // One poster on the item itself with the group left empty: whichever kinds deliver it have
    // reached it through their fallbacks.
    const fnd::Array poster{thumbnail("LUMENO-POSTER", p)};
    // A kind first looks for its own profile, which may depend on the idiom, and then moves to its
    // fallback kind. The chains differ in length: kind 0 reaches the poster by way of 6, but kind
    // 3 stops after 2 and finds nothing. In each step the group's thumbnails come before the
    // item's, so "g" wins over "i".
    const Case cases[] = {
        // 0 -> 6 -> 8 and 6 -> 8
        {Idiom::Phone, {}, poster, 0, p},
        {Idiom::Pad, {}, poster, 0, p},
        {Idiom::Phone, {}, poster, 6, p},
        {Idiom::Phone, {}, poster, 2, p},  // 2 -> 8
        {Idiom::Phone, {}, poster, 8, p},
        {Idiom::Phone, {}, poster, 1, std::nullopt},  // 1 -> 7 only
        {Idiom::Phone, {}, poster, 4, std::nullopt},  // no fallback
        {Idiom::Phone, {}, poster, 3, std::nullopt},  // 3 -> 2, not on to 8
        // the kind's own profile depends on the idiom
        {Idiom::Pad, {thumbnail("VTLM-THUMB-448-252", "t")}, {}, 0, "t"},
        {Idiom::Phone, {thumbnail("VTLM-THUMB-448-252", "t")}, {}, 0, std::nullopt},
        {Idiom::Phone, {thumbnail("LUMENO-THUMB", "t")}, {}, 0, "t"},
        {Idiom::Phone, {thumbnail("VTLM-MOVIE-POSTER-640-360", "m")}, {}, 3, "m"},
        {Idiom::Pad, {thumbnail("VTLM-MOVIE-POSTER-640-360", "m")}, {}, 3, std::nullopt},
        {Idiom::Pad, {thumbnail("VTLM-MOVIE-POSTER-720-405", "m")}, {}, 3, "m"},
        {Idiom::Phone, {thumbnail("LUMENO-CAROUSEL", "c")}, {}, 5, "c"},  // 5 -> 9
        {Idiom::Phone, {thumbnail("VTLM-MOVIE-CAROUSEL-640-268", "c")}, {}, 5, "c"},
        {Idiom::Phone, {thumbnail("LUMENO-BANNER", "b")}, {}, 1, "b"},  // 1 -> 7
        {Idiom::Phone, {thumbnail("LUMENO-BANNER", "b")}, {}, 7, "b"},
        {Idiom::Pad, {thumbnail("VTLM-MOVIE-BANNER-720-290", "b")}, {}, 1, "b"},
        {Idiom::Phone, {thumbnail("LUMENO-POSTER", "g")}, {}, 100, "g"},  // unknown kinds ask for the poster
        // search rule
        {Idiom::Phone, {thumbnail("LUMENO-POSTER", "g")}, {thumbnail("LUMENO-POSTER", "i")}, 8, "g"},
        {Idiom::Phone, {thumbnail("lumeno-poster", "g")}, {}, 8, "g"},
        {Idiom::Phone, {thumbnail({}, "any")}, {}, 4, "any"},  // no profile fits every kind
        {Idiom::Phone,
         {thumbnail("LUMENO-POSTER", "http://bad host/"), thumbnail("LUMENO-POSTER", "g2")},
         {thumbnail("LUMENO-POSTER", "i")},
         8,
         "i"},  // a malformed URL ends the group's list
        {Idiom::Phone,
         {},
         {thumbnail("LUMENO-POSTER", "bad url"), thumbnail("LUMENO-POSTER", "i2")},
         8,
         std::nullopt},
    };
    int index = 0;
    for (const auto& c : cases) {
        // The device object is shared, so every case sets its idiom, even when it equals the one
        // before.
        fnd::Device::current().setUserInterfaceIdiom(c.idiom);
        // The thumbnails are stored in two places, in the archived group and directly on the item;
        // the search cases depend on telling the two apart.
        auto item = makeItem({{"groupData", archived(group({}, c.groupThumbnails))},
                              {"thumbnailsData", archived(fnd::Value(c.itemThumbnails))}});
        auto url = imageURLForType(*item, c.type);
        // The cases have no names, so the running index in the message is what identifies a
        // failing one.
        EXPECT_EQ(url ? std::optional(url->absoluteString()) : std::nullopt, c.url)
            << "case " << index << ", kind " << c.type;
        ++index;
    }
}

// ---- Watched state ----

TEST_F(ClassificationTest, AlmostCompletedWithinTwoMinutesOfTheEnd) {
    struct Case {
        std::optional<std::int64_t> position;  // nothing: seeded from the item's bookmark
        fnd::Value bookmark;
        fnd::Value duration;
        bool almost;
    };
    // What counts is duration minus position: 3600 - 3480 = 120 still passes and 121 does not,
    // while 4000 gives -400 and passes too. A cached position of 0 outranks the bookmark 3500, so
    // that case is false; without a cached position the bookmark 3550 leaves 50 seconds and
    // passes. 99999999999999999999 does not fit into 64 bits and counts as no duration.
    const Case cases[] = {
        {3500, {}, "3600", true},
        {3480, {}, "3600", true},   // 120 s left
        {3479, {}, "3600", false},  // 121 s left
        {4000, {}, "3600", true},   // past the end
        {0, 3500, "3600", false},
        {3500, {}, {}, false},
        {3500, {}, "0", false},
        {std::nullopt, 3550, "3600", true},
        {std::nullopt, {}, "3600", false},
        {5, {}, "99999999999999999999", false},  // no count of seconds: none
        {5, {}, "1e30", false},
        {5, {}, "-5", false},
    };
    int index = 0;
    for (const auto& c : cases) {
        // Every case gets a guid of its own, because the bookmark cache is shared and a position
        // from an earlier case must not answer for this item.
        auto item = makeItem({{"guid", "g" + std::to_string(index)},
                              {"bookmark", c.bookmark},
                              {"groupData", archived(group({content("video", {}, "hls", c.duration)}))}});
        // Skipped when the case has no position, so that isAlmostCompleted has to take the
        // position from the item's bookmark.
        if (c.position) VLSharedBookmarkCache::sharedCache()->setBookmarkSecondsForAsset(*c.position, *item);
        EXPECT_EQ(isAlmostCompleted(*item), c.almost) << "case " << index;
        ++index;
    }
}

// ---- Cast ----

TEST_F(ClassificationTest, CastDictionaryFillsEveryKeyInOrderAndSerialisesEscaped) {
    // Contains quotes, a backslash and a closing script tag, the characters that escaping has to
    // get right on the way to the receiver.
    const std::string title = "Heat \"95\" \\ </script>";
    auto item = makeItem(
        {{"guid", "g1"},
         {"title", title},
         {"season", "2"},
         {"episodeInSeason", 5},
         {"series", "Crime"},
         {"itemDescription", "A heist."},
         {"thumbnailsData", archived(fnd::Value(fnd::Array{thumbnail("LUMENO-THUMB", "https://i/a")}))},
         {"groupData",
          archived(group({content("video", {}, "https://v/hls"),
                          content("video", "VTLM-SMOOTH-PlayReady", "https://v/ss")},
                         {thumbnail("LUMENO-POSTER", "https://i/b"), thumbnail({}, "https://i/c")}))},
         {"subtitleData",
          archived(fnd::Value::array({fnd::Value::dictionary({{"lang", "sv"}, {"url", "https://s/sv"}})}))}});

    fnd::Dictionary cast = chromecastDictionary(*item);
    // ElementsAre also checks the order of the keys, not just their presence.
    EXPECT_THAT(cast.keys(), ElementsAre("guid", "title", "seasonNumber", "episodeNumber", "series",
                                         "episodeDescription", "language", "images", "videos", "subtitles"));
    EXPECT_EQ(cast["title"], title);
    EXPECT_EQ(cast["seasonNumber"], "2");
    // The item stores the number 5 and the dictionary carries the text "5", just as the season is
    // text.
    EXPECT_EQ(cast["episodeNumber"], "5");
    EXPECT_EQ(cast["language"], kLanguage);
    // The item's own thumbnail comes first and the group's follow, the reverse of the order in
    // which imageURLForType searches. A thumbnail without a profile gets no "profile" key instead
    // of an empty one.
    EXPECT_EQ(cast["images"],
              fnd::Value::array({
                  fnd::Value::dictionary({{"profile", "LUMENO-THUMB"}, {"url", "https://i/a"}}),
                  fnd::Value::dictionary({{"profile", "LUMENO-POSTER"}, {"url", "https://i/b"}}),
                  fnd::Value::dictionary({{"url", "https://i/c"}}),
              }));
    // Both streams are passed on, with no choice by content type as in movieMediaContentForType.
    EXPECT_EQ(cast["videos"],
              fnd::Value::array({
                  fnd::Value::dictionary({{"url", "https://v/hls"}}),
                  fnd::Value::dictionary({{"url", "https://v/ss"}, {"profile", "VTLM-SMOOTH-PlayReady"}}),
              }));
    // The stored key "lang" becomes "language" for the receiver.
    EXPECT_EQ(cast["subtitles"],
              fnd::Value::array({fnd::Value::dictionary({{"url", "https://s/sv"}, {"language", "sv"}})}));

    // What goes to the receiver parses back to the same title.
    const std::string json = fnd::toJSON(fnd::Value(cast));
    // Checks the escaped quotes and backslash only; how the script tag is written is left open,
    // and the parse below proves that it survives.
    EXPECT_THAT(json, HasSubstr(R"(Heat \"95\" \\ )"));
    auto parsed = fnd::parseJSON(json);
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)["title"], title);
}

TEST_F(ClassificationTest, CastDictionaryOfASparseItemKeepsTheAlwaysPresentKeys) {
    auto item =
        makeItem({{"guid", "g2"}, {"title", ""}, {"season", ""}, {"series", ""}, {"episodeInSeason", 0}});
    fnd::Dictionary cast = chromecastDictionary(*item);
    // Empty season and series and the missing description drop their keys, but an empty title
    // stays. The three lists are there even with nothing in them, so the receiver can rely on
    // finding them.
    EXPECT_THAT(cast.keys(),
                ElementsAre("guid", "title", "episodeNumber", "language", "images", "videos", "subtitles"));
    // Zero is written as "0" and kept, although isEpisodeItem does not accept 0 as an episode
    // number.
    EXPECT_EQ(cast["episodeNumber"], "0");
    // Counts cannot be negative, so a sum of zero means that each of the three lists is empty.
    EXPECT_EQ(cast["images"].count() + cast["videos"].count() + cast["subtitles"].count(), 0u);
}

}  // namespace
