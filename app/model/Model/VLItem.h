#pragma once
// Entity "Item": one entry of a channel (folder, shelf, series, season, episode, movie, menu entry).
// Rows are created and updated only by importing dictionaries mapped from the feed:
//
//   auto item = VLItem::createFromJSON(itemDictionary, context);  // upsert by "itemID"; nullptr when
//                                                                 // the dictionary has no guid/itemID
//
// Import rules: a missing key or a null value leaves the attribute unchanged; numbers are read from
// numbers or text; dates from dates or feed-date text (unparsable text stores nil). After the values,
// didImportJSON() fills the navigational guid, the section key and the shared bookmark cache.
//
// The media attributes hold archives of the mapped dictionaries; the decoded accessors turn them back
// into models (subtitles, thumbnails and group are kept once decoded, the others decoded per call).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Model/VLManagedObject.h"
#include "foundation/Value.h"

namespace xml {
struct ModelDescription;
}
namespace store {
class Context;
}
class VLChannel;
class VLMediaRating;
class VLMediaCredit;
class VLMediaPrice;
class VLMediaSubtitle;
class VLThumbnail;
class VLMediaGroup;
class VLTagline;
class VLMediaAudioTrack;

// Values of `itemType`; the feed word is compared after lower-casing.
enum class VLItemType : std::int32_t {
    Unknown = 0,
    Folder = 1,  // "folder", "category"
    Leaf = 2,
    Media = 3,
    Search = 4,
    Settings = 5,
    Identity = 6,
    Saved = 7,
    External = 8,
    Billboard = 9,
};

namespace VLItemAttributes {
inline constexpr const char* alphabeticSectionKey = "alphabeticSectionKey";
inline constexpr const char* analyticsLabel = "analyticsLabel";
inline constexpr const char* audioTracks = "audioTracks";
inline constexpr const char* bookmark = "bookmark";
inline constexpr const char* category = "category";
inline constexpr const char* creditsData = "creditsData";
inline constexpr const char* episode = "episode";
inline constexpr const char* episodeInSeason = "episodeInSeason";
inline constexpr const char* episodeInSeries = "episodeInSeries";
inline constexpr const char* groupData = "groupData";
inline constexpr const char* guid = "guid";
inline constexpr const char* houseId = "houseId";
inline constexpr const char* indexInChannel = "indexInChannel";
inline constexpr const char* isInWatchlist = "isInWatchlist";
inline constexpr const char* isNotCarouselItem = "isNotCarouselItem";
inline constexpr const char* itemDescription = "itemDescription";
inline constexpr const char* itemID = "itemID";
inline constexpr const char* itemType = "itemType";
inline constexpr const char* keywords = "keywords";
inline constexpr const char* link = "link";
inline constexpr const char* mediaStatus = "mediaStatus";
inline constexpr const char* navigationalGUID = "navigationalGUID";
inline constexpr const char* parentGUID = "parentGUID";
inline constexpr const char* parentURI = "parentURI";
inline constexpr const char* pricesData = "pricesData";
inline constexpr const char* ratingsData = "ratingsData";
inline constexpr const char* season = "season";
inline constexpr const char* series = "series";
inline constexpr const char* shortTitle = "shortTitle";
inline constexpr const char* subtitleData = "subtitleData";
inline constexpr const char* suggestions = "suggestions";
inline constexpr const char* taglineData = "taglineData";
inline constexpr const char* thumbnailsData = "thumbnailsData";
inline constexpr const char* title = "title";
inline constexpr const char* titleSortName = "titleSortName";
}  // namespace VLItemAttributes

namespace VLItemRelationships {
inline constexpr const char* channel = "channel";
}

class VLItem : public VLManagedObject<VLItem> {
  public:
    static constexpr const char* kEntityName = "Item";
    static std::string entityName() { return kEntityName; }
    std::string className() const override { return "VLItem"; }

    // ---- Import ----
    // Fetches the row whose itemID equals the dictionary's "itemID", or inserts one, then imports the
    // dictionary. A dictionary without a non-empty "guid" or "itemID" is skipped with a warning
    // (nullptr): it must never land in a shared row whose key is nil.
    static std::shared_ptr<VLItem> createFromJSON(const fnd::Value& dictionary, store::Context& context);
    // A page's items upserted together: the stored rows of every item dictionary's "itemID", fetched
    // in one query, and the rows inserted since, by itemID.
    using ItemsByID = std::unordered_map<std::string, std::shared_ptr<VLItem>>;
    static fnd::Result<ItemsByID> storedItemsFor(const fnd::Value& itemDictionaries, store::Context& context);
    // createFromJSON that looks the row up in (and adds an inserted row to) `rows` instead of the store.
    static std::shared_ptr<VLItem> createFromJSON(const fnd::Value& dictionary, store::Context& context,
                                                  ItemsByID& rows);
    void updateFromJSON(const fnd::Value& dictionary, store::Context& context);
    // Navigational guid fallback, section key, bookmark cache.
    void didImportJSON();

    // The unique key of an item in a channel: "<channelID>-<guid>".
    static std::string itemIDFor(std::string_view channelID, std::string_view guid);

    // ---- XML mapping ----
    // Prefix "self::item/", the item table and its transformers.
    static const xml::ModelDescription& xmlDescription();
    static VLItemType itemTypeForWord(std::string_view word);
    // The section of alphabetical lists for a sort title (or title): its first character upper-cased,
    // "#" for a digit, "" for an empty text.
    static std::string sectionKeyFor(std::string_view text);
    // 0 when the keywords contain "carousel" in any letter case, else 1.
    static std::int32_t isNotCarouselItemFor(std::string_view keywords);

    // ---- Attributes ("" for a nil string, nothing for a nil number) ----
    std::string itemID() const { return stringValue(VLItemAttributes::itemID); }
    std::string guid() const { return stringValue(VLItemAttributes::guid); }
    std::string title() const { return stringValue(VLItemAttributes::title); }
    std::string itemDescription() const { return stringValue(VLItemAttributes::itemDescription); }
    std::string link() const { return stringValue(VLItemAttributes::link); }
    std::string category() const { return stringValue(VLItemAttributes::category); }
    std::string keywords() const { return stringValue(VLItemAttributes::keywords); }
    VLItemType itemType() const { return static_cast<VLItemType>(int32Value(VLItemAttributes::itemType)); }
    std::string analyticsLabel() const { return stringValue(VLItemAttributes::analyticsLabel); }
    std::optional<std::int32_t> bookmark() const { return optionalInt(VLItemAttributes::bookmark); }
    std::string suggestions() const { return stringValue(VLItemAttributes::suggestions); }
    bool isInWatchlist() const { return boolValue(VLItemAttributes::isInWatchlist); }
    std::string navigationalGUID() const { return stringValue(VLItemAttributes::navigationalGUID); }
    std::string parentGUID() const { return stringValue(VLItemAttributes::parentGUID); }
    std::string parentURI() const { return stringValue(VLItemAttributes::parentURI); }
    std::string houseId() const { return stringValue(VLItemAttributes::houseId); }
    std::string mediaStatus() const { return stringValue(VLItemAttributes::mediaStatus); }
    std::string shortTitle() const { return stringValue(VLItemAttributes::shortTitle); }
    std::string episode() const { return stringValue(VLItemAttributes::episode); }
    std::string series() const { return stringValue(VLItemAttributes::series); }
    std::string season() const { return stringValue(VLItemAttributes::season); }
    std::optional<std::int32_t> episodeInSeries() const {
        return optionalInt(VLItemAttributes::episodeInSeries);
    }
    std::optional<std::int32_t> episodeInSeason() const {
        return optionalInt(VLItemAttributes::episodeInSeason);
    }
    std::string titleSortName() const { return stringValue(VLItemAttributes::titleSortName); }
    std::string alphabeticSectionKey() const { return stringValue(VLItemAttributes::alphabeticSectionKey); }
    std::optional<std::int32_t> indexInChannel() const {
        return optionalInt(VLItemAttributes::indexInChannel);
    }
    std::int32_t isNotCarouselItem() const { return int32Value(VLItemAttributes::isNotCarouselItem); }

    void setGuid(const std::string& guid) { setValue(VLItemAttributes::guid, guid); }
    void setTitle(const std::string& title) { setValue(VLItemAttributes::title, title); }
    // Also sets isNotCarouselItem.
    void setKeywords(const fnd::Value& keywords);
    void setBookmark(std::optional<std::int32_t> seconds);
    void setIsInWatchlist(bool inWatchlist) { setValue(VLItemAttributes::isInWatchlist, inWatchlist); }
    void setIndexInChannel(std::optional<std::int32_t> index);
    // Also sets alphabeticSectionKey from this value alone ("" when it is empty).
    void setTitleSortName(const fnd::Value& titleSortName);

    // ---- Relationship ----
    std::shared_ptr<VLChannel> channel() const;
    // Keeps the channel's ordered items in step (appended, or removed when nil).
    void setChannel(const std::shared_ptr<VLChannel>& channel);

    // ---- Decoded media values ----
    std::vector<std::shared_ptr<VLMediaRating>> ratings() const;
    std::vector<std::shared_ptr<VLMediaCredit>> credits() const;
    std::vector<std::shared_ptr<VLMediaPrice>> prices() const;
    std::shared_ptr<VLTagline> tagline() const;
    std::vector<std::shared_ptr<VLMediaSubtitle>> subtitles() const;  // kept once non-empty
    std::vector<std::shared_ptr<VLThumbnail>> thumbnails() const;     // kept once non-empty
    std::shared_ptr<VLMediaGroup> group() const;                      // kept once decoded
    // Written by the cast manager, read by the player.
    std::vector<std::shared_ptr<VLMediaAudioTrack>> audioTracks() const;
    void setAudioTracks(const std::vector<std::shared_ptr<VLMediaAudioTrack>>& tracks);

    // ---- Classification used by the store ----
    bool isCarousel() const;
    // The stored bookmark as whole seconds, 0 when nil (negative values read as 0).
    std::uint64_t bookmarkPosition() const;

    VLItem();
    ~VLItem() override;

  private:
    std::optional<std::int32_t> optionalInt(std::string_view key) const;

    mutable std::vector<std::shared_ptr<VLMediaSubtitle>> keptSubtitles_;
    mutable std::vector<std::shared_ptr<VLThumbnail>> keptThumbnails_;
    mutable std::shared_ptr<VLMediaGroup> keptGroup_;
};
