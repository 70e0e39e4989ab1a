/*
 * Derives an item's kind, streams, images and cast description from its keywords, category and
 * attached media, without changing the item. The kind tests look for words inside the keyword or
 * category text, while the stream and image lookups walk the media group and compare profiles. The
 * Family section's item and the active profile come from application-wide state, so isKidsItem()
 * and filterPredicate() can answer differently once the menu has loaded or the profile has
 * changed.
 */
#include "Model/VLItem+Classification.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "Model/ProfileManager.h"
#include "Model/VLItem.h"
#include "Model/VLMediaContent.h"
#include "Model/VLMediaGroup.h"
#include "Model/VLMediaSubtitle.h"
#include "Model/VLSharedBookmarkCache.h"
#include "Model/VLThumbnail.h"
#include "Utilities/NSLocale+VTLM.h"
#include "Utilities/NSString+Search.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Numbers.h"
#include "foundation/Strings.h"

namespace VLItemClassification {

namespace {

namespace A = VLItemAttributes;

constexpr const char* kHLSFairPlayProfile = "VTLM-HLS-FPS";
constexpr const char* kSmoothPlayReadyProfile = "VTLM-SMOOTH-PlayReady";
constexpr const char* kVideoMedium = "video";
// At most this many seconds left counts as watched.
constexpr std::int64_t kAlmostCompletedSeconds = 120;

// Matches anywhere in the text, not whole words: "featured_shelf" also satisfies a search for
// "Shelf", and "kids_display" one for "kids".
bool keywordsContain(const VLItem& item, std::string_view word) {
    return Search::containsStringCaseInsensitive(item.keywords(), word);
}

// The Family section's root-menu item, when the main menu found one.
std::shared_ptr<VLItem> lockableItem() {
    return VLAppEnvironment::current().lockableItem();
}

std::optional<fnd::URL> urlOf(const VLModel& model) {
    const fnd::Value& text = model.valueForKey("url");
    // Missing, non-text and empty values are turned away before parsing.
    if (!text.isString() || text.stringValue().empty()) return std::nullopt;
    return fnd::URL::parse(text.stringValue());
}

// A thumbnail without a profile fits every kind.
bool profileFits(const VLThumbnail& thumbnail, const std::string& profile) {
    const fnd::Value& own = thumbnail.valueForKey("profile");
    // Only an absent profile fits everything; a stored one has to equal the wanted profile, apart
    // from case.
    return own.isAbsent() || fnd::equalsCaseInsensitive(own.stringValue(), profile);
}

// The kind searched when the first search finds nothing; itself when there is none.
unsigned fallbackType(unsigned type) {
    switch (static_cast<VLImageType>(type)) {
        case VLImageType::Thumbnail:
            return static_cast<unsigned>(VLImageType::Thumb);
        case VLImageType::MovieBanner:
            return static_cast<unsigned>(VLImageType::Banner);
        case VLImageType::MoviePoster:
            return static_cast<unsigned>(VLImageType::Poster);
        // The caller takes a single step, so a large poster falls back to the movie poster but not
        // on to the plain poster.
        case VLImageType::PosterLarge:
            return static_cast<unsigned>(VLImageType::MoviePoster);
        case VLImageType::MovieCarousel:
            return static_cast<unsigned>(VLImageType::Carousel);
        // A kind without a fallback, or an unknown number, comes back unchanged, and the caller's
        // second search then repeats the first.
        default:
            return type;
    }
}

void setIfPresent(fnd::Dictionary& dictionary, const char* key, const std::optional<std::string>& value) {
    if (value) dictionary.set(key, *value);
}

// Unlike setIfPresent(), also leaves out a text that is present but empty.
void setIfNotEmpty(fnd::Dictionary& dictionary, const char* key, const std::optional<std::string>& value) {
    if (value && !value->empty()) dictionary.set(key, *value);
}

std::optional<std::string> modelString(const VLModel& model, std::string_view key) {
    const fnd::Value& value = model.valueForKey(key);
    if (value.isAbsent() || value.isNull()) return std::nullopt;
    return value.stringValue();
}

void appendImages(fnd::Array& images, const std::vector<std::shared_ptr<VLThumbnail>>& thumbnails) {
    for (const auto& thumbnail : thumbnails) {
        if (!thumbnail) continue;
        auto url = modelString(*thumbnail, "url");
        // An image is nothing without its url, whereas a missing profile only leaves that entry
        // out.
        if (!url) continue;
        fnd::Dictionary image;
        setIfPresent(image, "profile", modelString(*thumbnail, "profile"));
        image.set("url", *url);
        images.emplace_back(std::move(image));
    }
}

}  // namespace

// ---- Keyword, category and type tests ----

bool isFolderType(const VLItem& item) {
    switch (item.itemType()) {
        case VLItemType::Folder:
        case VLItemType::Leaf:
        case VLItemType::Saved:
            return true;
        default:
            return false;
    }
}

bool isAgeRangeShelf(const VLItem& item) {
    return keywordsContain(item, "age_range");
}

bool isShelf(const VLItem& item) {
    // The watchlist is known by its category, not its keywords, so an item can be a shelf without
    // carrying the shelf keyword.
    return keywordsContain(item, "Shelf") || isWatchlist(item) || isRecentlyWatched(item);
}

bool isRecommendedShelf(const VLItem& item) {
    return keywordsContain(item, "featured_shelf");
}

bool isSeasonItem(const VLItem& item) {
    return keywordsContain(item, "Season");
}

bool isSeriesItem(const VLItem& item) {
    return keywordsContain(item, "Series");
}

bool isEpisodeItem(const VLItem& item) {
    auto episode = item.episodeInSeason();
    // Needs both a series name and a number above 0; an episode numbered 0 does not count.
    return !item.series().empty() && episode && *episode > 0;
}

bool isRecentlyWatched(const VLItem& item) {
    return keywordsContain(item, "recentlywatched");
}

bool isWatchlist(const VLItem& item) {
    return Search::containsStringCaseInsensitive(item.category(), "watchlist");
}

bool isKidsItem(const VLItem& item) {
    // Tested first, so that keyworded items are recognised even before the Family section is
    // known.
    if (keywordsContain(item, "kids")) return true;
    auto lockable = lockableItem();
    if (!lockable) return false;
    const std::string label = lockable->analyticsLabel();
    // Every category begins with an empty text, so without the check an empty label would turn
    // every item into a kids item.
    return !label.empty() && fnd::hasPrefix(item.category(), label);
}

// ---- Other values ----

std::optional<std::vector<std::string>> keywordsArray(const VLItem& item) {
    auto keywords = item.optionalString(A::keywords);
    if (!keywords) return std::nullopt;
    // Splits at a comma followed by a space: "Drama, Comedy" gives two words.
    return fnd::split(*keywords, ", ");
}

std::vector<std::string> genreKeywords(const VLItem& item) {
    // Kinds of entry, and the markers of the keyword tests: never a genre.
    static constexpr std::string_view kClassifying[] = {
        "movie",    "movies",          "episode",   "episodes",       "series",
        "season",   "seasons",         "shelf",     "featured_shelf", "age_range",
        "carousel", "recentlywatched", "watchlist", "kids",           "kids_display",
    };
    std::vector<std::string> genres;
    for (auto& word : keywordsArray(item).value_or(std::vector<std::string>{})) {
        const std::string bare = fnd::trim(word);
        if (bare.empty()) continue;
        // Compares whole words, unlike the keyword tests above. "Movie, Drama, Kids Comedy, KIDS"
        // gives "Drama" and "Kids Comedy".
        const bool classifying =
            std::any_of(std::begin(kClassifying), std::end(kClassifying),
                        [&](std::string_view kind) { return fnd::equalsCaseInsensitive(bare, kind); });
        if (!classifying) genres.push_back(std::move(word));
    }
    return genres;
}

std::optional<std::string> episodeTitle(const VLItem& item) {
    // The first of title, short title and episode that is set wins.
    if (auto title = item.optionalString(A::title)) return title;
    if (auto shortTitle = item.optionalString(A::shortTitle)) return shortTitle;
    return item.optionalString(A::episode);
}

bool isAlmostCompleted(const VLItem& item) {
    const std::int64_t position = VLSharedBookmarkCache::sharedCache()->bookmarkPositionForAsset(item);
    // The length is taken from the FairPlay stream, so an item without one is never almost
    // completed.
    auto stream = movieMediaContentForType(item, VLMediaContentType::HLSFairPlay);
    // A length that is no count of seconds (not a number, out of range, not above 0) is none.
    const auto seconds = stream ? stream->duration() : std::nullopt;
    const std::int64_t duration = seconds ? fnd::checkedInteger<std::int64_t>(*seconds).value_or(0) : 0;
    // Position 0 is ruled out first, or an unstarted clip of 90 s would count as watched. With a
    // length of 3600 s, position 3480 leaves 120 s and counts, while 3479 leaves 121 s and does
    // not.
    if (position == 0 || duration <= 0) return false;
    // A position past the end counts too; compared wide so no sum overflows.
    return static_cast<__int128>(duration) - position <= kAlmostCompletedSeconds;
}

// ---- Streams ----

std::shared_ptr<VLMediaContent> movieMediaContentForType(const VLItem& item, VLMediaContentType type) {
    return movieMediaContentForType(item, static_cast<unsigned>(type));
}

// Returns the first fitting entry in the group's order, so that order decides between several
// streams of one kind.
std::shared_ptr<VLMediaContent> movieMediaContentForType(const VLItem& item, unsigned type) {
    auto group = item.group();
    if (!group) return nullptr;
    for (const auto& content : group->content()) {
        if (!content || content->medium() != kVideoMedium) continue;
        const std::string profile = content->profile();
        switch (static_cast<VLMediaContentType>(type)) {
            case VLMediaContentType::HLSFairPlay:
                // An entry without a profile is taken as this kind, even when a labelled one
                // follows it. The other kind needs its exact profile.
                if (profile.empty() || fnd::equalsCaseInsensitive(profile, kHLSFairPlayProfile))
                    return content;
                break;
            case VLMediaContentType::SmoothPlayReady:
                if (fnd::equalsCaseInsensitive(profile, kSmoothPlayReadyProfile)) return content;
                break;
            default:
                // An unknown kind can match no entry, so the search stops at the first video.
                return nullptr;
        }
    }
    return nullptr;
}

// ---- Images ----

std::optional<fnd::URL> imageURLForType(const VLItem& item, VLImageType type) {
    return imageURLForType(item, static_cast<unsigned>(type));
}

// Tries the kind itself, then its fallback. Thumbnail goes on to Thumb and then Poster, while
// MovieBanner ends after Banner.
std::optional<fnd::URL> imageURLForType(const VLItem& item, unsigned type) {
    if (auto url = findImageURLForType(item, type)) return url;
    const unsigned fallback = fallbackType(type);
    if (auto url = findImageURLForType(item, fallback)) return url;
    // Thumb is its own fallback, so a direct request for it reaches the poster as well.
    if (fallback == static_cast<unsigned>(VLImageType::Thumb)) {
        return findImageURLForType(item, static_cast<unsigned>(VLImageType::Poster));
    }
    return std::nullopt;
}

std::optional<fnd::URL> findImageURLForType(const VLItem& item, unsigned type) {
    const std::string profile = VLThumbnail::profileForType(type);
    // The group's thumbnails come before the item's own. When the first fitting one there has no
    // usable URL, the search moves on to the item's list.
    if (auto group = item.group()) {
        for (const auto& thumbnail : group->thumbnails()) {
            if (!thumbnail || !profileFits(*thumbnail, profile)) continue;
            if (auto url = urlOf(*thumbnail)) return url;
            break;  // a malformed URL ends the group's list
        }
    }
    for (const auto& thumbnail : item.thumbnails()) {
        // Here the first fitting thumbnail settles the result: if its URL is unusable the answer
        // is nothing, and imageURLForType() moves on to the next kind.
        if (thumbnail && profileFits(*thumbnail, profile)) return urlOf(*thumbnail);
    }
    return std::nullopt;
}

// ---- Cast ----

fnd::Dictionary chromecastDictionary(const VLItem& item) {
    // Optional texts are left out when missing, but "images", "videos" and "subtitles" are set
    // even when empty, so a reader finds an array under each.
    fnd::Dictionary dictionary;
    setIfPresent(dictionary, "guid", item.optionalString(A::guid));
    setIfPresent(dictionary, "title", item.optionalString(A::title));
    setIfNotEmpty(dictionary, "seasonNumber", item.optionalString(A::season));
    // Sent as text, so episode 3 becomes "3".
    if (auto episode = item.episodeInSeason()) dictionary.set("episodeNumber", std::to_string(*episode));
    setIfNotEmpty(dictionary, "series", item.optionalString(A::series));
    setIfNotEmpty(dictionary, "episodeDescription", item.optionalString(A::itemDescription));
    dictionary.set("language", VTLM::system_preferredLanguageString());

    auto group = item.group();
    fnd::Array images;
    appendImages(images, item.thumbnails());
    // The item's own images come first, and an image found in both lists appears twice.
    if (group) appendImages(images, group->thumbnails());
    dictionary.set("images", std::move(images));

    fnd::Array videos;
    if (group) {
        for (const auto& content : group->content()) {
            if (!content) continue;
            auto url = modelString(*content, "url");
            if (!url) continue;
            fnd::Dictionary video;
            video.set("url", *url);
            // An empty profile is dropped, so a reader sees either a real profile or none.
            setIfNotEmpty(video, "profile", modelString(*content, "profile"));
            videos.emplace_back(std::move(video));
        }
    }
    dictionary.set("videos", std::move(videos));

    fnd::Array subtitles;
    for (const auto& subtitle : item.subtitles()) {
        if (!subtitle) continue;
        auto url = modelString(*subtitle, "url");
        if (!url) continue;
        fnd::Dictionary entry;
        entry.set("url", *url);
        // The model's "lang" is sent under the name "language".
        setIfPresent(entry, "language", modelString(*subtitle, "lang"));
        subtitles.emplace_back(std::move(entry));
    }
    dictionary.set("subtitles", std::move(subtitles));
    return dictionary;
}

// ---- Family filter ----

store::Predicate filterPredicate() {
    const store::Key keywords(A::keywords);
    store::Predicate predicate = keywords.contains("kids", store::kCaseDiacriticInsensitive) ||
                                 keywords.contains("kids_display", store::kCaseDiacriticInsensitive);
    // The label is read while the predicate is built, so a predicate kept from before the Family
    // section was found lacks the category test.
    if (auto lockable = lockableItem()) {
        predicate = predicate ||
                    store::Key(A::category).beginsWith(lockable->analyticsLabel(), store::kCaseInsensitive);
    }
    // Adults get the exact complement, everything that is not for kids, and any other profile gets
    // only the kids items. The profile is read here, so a switch of profile needs a new predicate.
    if (ProfileManager::activeProfile() == ProfileType::Adult) return !predicate;
    return predicate;
}

}  // namespace VLItemClassification
