#pragma once
// Entity "Channel": one fetched feed page set (a folder of the catalogue, a search result, the root
// menu "ROOT", the titles that follow a playing title) with its ordered items.
//
//   auto page = VLXMLDictonarySerializer::dictionaryFromNode<VLChannel>(doc->documentNode());
//   auto channel = VLChannel::createFromJSON(page, context);  // upsert by "channelID", then every item
//
// updateCalculatedValuesFromDictionary() (run by the serializer) adds "channelID", "userLanguage" and
// the items' "itemID"s. A channel dictionary without a non-empty guid/channelID is skipped with a
// warning, as is every item dictionary without one.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/VLManagedObject.h"
#include "foundation/Date.h"
#include "foundation/Value.h"
#include "xml/ModelAdapter.h"

namespace store {
class Context;
}
class VLItem;

namespace VLChannelAttributes {
inline constexpr const char* analyticsLabel = "analyticsLabel";
inline constexpr const char* channelDescription = "channelDescription";
inline constexpr const char* channelID = "channelID";
inline constexpr const char* guid = "guid";
inline constexpr const char* image = "image";
inline constexpr const char* language = "language";
inline constexpr const char* lastBuildDate = "lastBuildDate";
inline constexpr const char* link = "link";
inline constexpr const char* pubDate = "pubDate";
inline constexpr const char* title = "title";
inline constexpr const char* totalResults = "totalResults";
inline constexpr const char* ttlExpiration = "ttlExpiration";
inline constexpr const char* userLanguage = "userLanguage";
}  // namespace VLChannelAttributes

namespace VLChannelRelationships {
inline constexpr const char* items = "items";
}

class VLChannel : public VLManagedObject<VLChannel> {
  public:
    static constexpr const char* kEntityName = "Channel";
    static constexpr const char* kRootGUID = "ROOT";
    static std::string entityName() { return kEntityName; }
    std::string className() const override { return "VLChannel"; }

    // ---- Import ----
    // Upsert by "channelID", then updateFromJSON. nullptr (with a warning) for a dictionary without a
    // non-empty "guid" or "channelID".
    static std::shared_ptr<VLChannel> createFromJSON(const fnd::Value& dictionary, store::Context& context);
    // Copies every present, non-null value; "items" upserts each item dictionary in order and appends
    // it (items already attached keep their place; items not in the array stay attached).
    void updateFromJSON(const fnd::Value& dictionary, store::Context& context);

    // ---- XML mapping ----
    // Prefix "./rss/channel/" (evaluated on the document node), the channel table and transformers.
    static const xml::ModelDescription& xmlDescription();
    // Adds "channelID" (= "guid"), "userLanguage" (the first preferred language) and each item's
    // "itemID" ("<channelID>-<guid>", only for items with a non-empty guid).
    static fnd::Value updateCalculatedValuesFromDictionary(fnd::Value dictionary);
    // The "item" elements as item dictionaries (array form, VLItem's table).
    static xml::Transformer itemsXMLTransformer();
    // "ttl" in minutes: missing, "", 0 or not a number -> now + 2 s; n -> now + n * 60 s (negative n
    // gives a date in the past).
    static xml::Transformer ttlExpirationXMLTransformer();

    // ---- Attributes ----
    std::string channelID() const { return stringValue(VLChannelAttributes::channelID); }
    std::string guid() const { return stringValue(VLChannelAttributes::guid); }
    std::string title() const { return stringValue(VLChannelAttributes::title); }
    std::string link() const { return stringValue(VLChannelAttributes::link); }
    std::string channelDescription() const { return stringValue(VLChannelAttributes::channelDescription); }
    std::string language() const { return stringValue(VLChannelAttributes::language); }
    std::string analyticsLabel() const { return stringValue(VLChannelAttributes::analyticsLabel); }
    std::string image() const { return stringValue(VLChannelAttributes::image); }
    std::optional<fnd::Date> pubDate() const { return dateValue(VLChannelAttributes::pubDate); }
    std::optional<fnd::Date> lastBuildDate() const { return dateValue(VLChannelAttributes::lastBuildDate); }
    std::optional<fnd::Date> ttlExpiration() const { return dateValue(VLChannelAttributes::ttlExpiration); }
    std::optional<std::int32_t> totalResults() const;
    std::string userLanguage() const { return stringValue(VLChannelAttributes::userLanguage); }

    void setTtlExpiration(std::optional<fnd::Date> date);
    // Whether ttlExpiration lies after now (a channel without one is never fresh).
    bool isFresh() const;

    // ---- Ordered items ----
    std::vector<std::shared_ptr<VLItem>> items() const;
    std::size_t itemsCount() const { return relatedCount(VLChannelRelationships::items); }
    // Appends; an item already attached keeps its place.
    void addItemsObject(const std::shared_ptr<VLItem>& item);
    // Replaces the whole relationship; items left out are detached (their channel becomes nil).
    void setItems(const std::vector<std::shared_ptr<VLItem>>& items);

    VLChannel();
    ~VLChannel() override;
};
