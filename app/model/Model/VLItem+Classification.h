#pragma once
// What kind of catalogue entry an item is, which stream and image to use for it, how far it has been
// watched, how it describes itself to the cast receiver, and the Family filter of item fetches.
// Screens ask these instead of reading keywords, category or media lists themselves.
//
//   using namespace VLItemClassification;
//   if (isSeriesItem(*item)) ...
//   auto stream = movieMediaContentForType(*item, VLMediaContentType::HLSFairPlay);
//   auto poster = imageURLForType(*item, VLImageType::Thumbnail);       // falls back to 6, then 8
//   auto rows = VLItem::fetch(context, store::Key("channel.guid") == g && filterPredicate());
//
// Keyword tests are case-insensitive substring tests on the whole keyword text, so "Shelf" also
// matches "featured_shelf"; nil keywords match nothing. `isCarousel()` and `bookmarkPosition()` are
// members of VLItem. Everything runs on the thread of the item's context; isKidsItem and
// filterPredicate read the application delegate's lockable item (main thread).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/VLThumbnail.h"
#include "foundation/URL.h"
#include "foundation/Value.h"
#include "store/Predicate.h"

class VLItem;
class VLMediaContent;

// The stream kinds of movieMediaContentForType; the raw values are the design's.
enum class VLMediaContentType : unsigned {
    // HLS with FairPlay: a video whose profile is empty or "VTLM-HLS-FPS" (player, durations).
    HLSFairPlay = 0,
    // Smooth Streaming with PlayReady: a video whose profile is "VTLM-SMOOTH-PlayReady" (cast receiver).
    SmoothPlayReady = 1,
};

namespace VLItemClassification {

// ---- Keyword, category and type tests ----
// itemType is folder (1), leaf (2) or saved (7).
bool isFolderType(const VLItem& item);
bool isAgeRangeShelf(const VLItem& item);  // keywords contain "age_range"
// Keywords contain "Shelf", or the item is the watch list or the recently-watched shelf.
bool isShelf(const VLItem& item);
bool isRecommendedShelf(const VLItem& item);  // keywords contain "featured_shelf"
bool isSeasonItem(const VLItem& item);        // keywords contain "Season"
bool isSeriesItem(const VLItem& item);        // keywords contain "Series"
// A non-empty series name and an episode number in the season above 0.
bool isEpisodeItem(const VLItem& item);
bool isRecentlyWatched(const VLItem& item);  // keywords contain "recentlywatched"
bool isWatchlist(const VLItem& item);        // category (not keywords) contains "watchlist"
// Keywords contain "kids"; else, when the lockable item exists, the category begins with its
// analytics label (case-sensitive; an empty label matches nothing).
bool isKidsItem(const VLItem& item);

// ---- Other values ----
// The keywords split at every ", "; nothing when the item has no keywords.
std::optional<std::vector<std::string>> keywordsArray(const VLItem& item);
// The keywords that name genres, in order: keywordsArray without empty words and without the words
// that say what kind of entry the item is rather than what it is about (the feed puts "Movie",
// "Episode", "Series" or "Season" first) or that the tests above classify by ("Shelf", "kids", ...),
// compared whole in any letter case. Genre lines show these.
std::vector<std::string> genreKeywords(const VLItem& item);
// The title when there is one (an empty one counts), else the short title, else the episode text.
std::optional<std::string> episodeTitle(const VLItem& item);
// Watched to within 120 s of the end of the HLS stream (or past it), by the shared bookmark cache.
bool isAlmostCompleted(const VLItem& item);

// The first video ("video", exactly) of the group's content of that kind; nothing when none fits.
std::shared_ptr<VLMediaContent> movieMediaContentForType(const VLItem& item, VLMediaContentType type);
std::shared_ptr<VLMediaContent> movieMediaContentForType(const VLItem& item, unsigned type);

// The image of that kind, with the fallback chains 0 -> 6 -> 8, 1 -> 7, 2 -> 8, 3 -> 2, 5 -> 9 and
// 6 -> 8; the profiles depend on the device idiom (VLThumbnail::profileForType).
std::optional<fnd::URL> imageURLForType(const VLItem& item, unsigned type);
std::optional<fnd::URL> imageURLForType(const VLItem& item, VLImageType type);
// One search without fallback: the group's thumbnails, then the item's own. A thumbnail without a
// profile fits every kind; a malformed URL ends the search of the list it is in.
std::optional<fnd::URL> findImageURLForType(const VLItem& item, unsigned type);

// The "item" entry of the cast receiver's custom data: "guid", "title", "seasonNumber",
// "episodeNumber", "series", "episodeDescription", "language", "images", "videos", "subtitles", in
// that order. Keys whose value is missing are left out, as are images, videos and subtitles
// without a URL. Serialise it with fnd::toJSON, which escapes every text.
fnd::Dictionary chromecastDictionary(const VLItem& item);

// The items allowed for the active profile: Family content (keywords containing "kids" in any case
// or accent, or a category beginning with the lockable item's analytics label in any case) for the
// Family profile and when no profile is chosen; everything else for the adult profile. The same
// rows match in SQL and in memory, items without keywords or category included.
store::Predicate filterPredicate();

}  // namespace VLItemClassification
