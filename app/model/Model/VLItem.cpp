/*
 * Turns catalogue items from XML into stored rows and reads their media records back as models.
 * The XML description maps a node to a dictionary in which ratings, credits, images and the like
 * are already packed bytes. An import then finds or inserts the row for the dictionary's itemID,
 * copies the values over, and finally derives the values that depend on several of them, such as
 * the alphabetic section. The media accessors unpack those bytes on demand with the same key table
 * that wrote them. Setters for keywords and sort name also rewrite the values computed from them,
 * so imports go through these setters too.
 */
#include "Model/VLItem.h"

#include <array>
#include <utility>
#include <vector>

#include "Model/VLChannel.h"
#include "Model/VLMediaAudioTrack.h"
#include "Model/VLMediaCredit.h"
#include "Model/VLMediaGroup.h"
#include "Model/VLMediaPrice.h"
#include "Model/VLMediaRating.h"
#include "Model/VLMediaSubtitle.h"
#include "Model/VLSharedBookmarkCache.h"
#include "Model/VLTagline.h"
#include "Model/VLThumbnail.h"
#include "Model/VLXMLDictonarySerializer.h"
#include "Model/detail/VLImport.h"
#include "Utilities/NSString+Search.h"
#include "foundation/Log.h"
#include "foundation/Packed.h"
#include "foundation/Strings.h"
#include "store/Context.h"
#include "store/Model.h"
#include "xml/ModelAdapter.h"

namespace A = VLItemAttributes;

namespace {

// The media models' keys, stored as numbers: most of a stored item is its media records. Append
// only, and bump the model's version with any change (data written under another table reads as none).
const fnd::packed::KeyTable& mediaKeys() {
    // A key's place in this list is the number written to the data, so moving or removing a name
    // would make stored records decode under the wrong keys. Writers and unarchived share this one
    // table.
    static const fnd::packed::KeyTable keys{
        "url",    "type",     "medium", "profile", "expression",  "duration", "width",
        "height", "bitrate",  "status", "content", "thumbnails",  "role",     "value",
        "price",  "currency", "info",   "scheme",  "ratingValue", "lang",     "position",
        "color",  "line1",    "line2",  "line3",
    };
    return keys;
}

// The media attributes: the mapped dictionaries (array or single form) as packed data, written
// straight from the nodes; an item maps eight of them, so no dictionaries are built on the way.
template <class Model>
xml::Transformer packedArray() {
    // The model class is looked up once, when the transformer is created, and captured for use on
    // every later item.
    return [modelClass = VLXMLModelClass::of<Model>()](const xml::NodeSet& nodes) -> fnd::Value {
        fnd::packed::Writer writer(&mediaKeys());
        writer.beginArray();
        for (const xml::Node& node : nodes) {
            // Nodes that are not elements, such as text between tags, add no entry.
            if (node.isElement()) VLXMLDictonarySerializer::writeDictionaryFromNode(node, modelClass, writer);
        }
        // Closes the array even when nothing was written, so an empty node set gives a packed
        // empty array rather than an empty Value, unlike packedSingle.
        writer.end();
        return fnd::Value(std::move(writer).finish());
    };
}

// Packs only the first node, without an array around it. With no node, or when the serializer
// reports that it wrote nothing usable, the result is an empty Value instead of a half-written
// record.
template <class Model>
xml::Transformer packedSingle() {
    return [modelClass = VLXMLModelClass::of<Model>()](const xml::NodeSet& nodes) -> fnd::Value {
        if (nodes.empty()) return {};
        fnd::packed::Writer writer(&mediaKeys());
        if (!VLXMLDictonarySerializer::writeDictionaryFromNode(nodes.front(), modelClass, writer)) return {};
        return fnd::Value(std::move(writer).finish());
    };
}

// Empty bytes mean the attribute holds no data, and give nullopt before the unpacker is called.
std::optional<fnd::Value> unarchived(const fnd::Bytes& data) {
    if (data.empty()) return std::nullopt;
    return fnd::packed::unpack(data, &mediaKeys());
}

// An entry may already hold the model object, as audio tracks do after setAudioTracks, or be a
// dictionary from unpacked data, from which a model is built. Anything else gives null, which the
// list readers drop.
template <class Model>
std::shared_ptr<Model> modelFrom(const fnd::Value& entry) {
    if (auto model = entry.object<Model>()) return model;
    if (entry.isDictionary()) return Model::modelWithDictionary(entry);
    return nullptr;
}

// Entries that yield no model are left out, so the result can be shorter than the stored array and
// positions in the two need not match.
template <class Model>
std::vector<std::shared_ptr<Model>> decodeArray(const fnd::Bytes& data) {
    std::vector<std::shared_ptr<Model>> models;
    auto root = unarchived(data);
    if (!root) return models;
    for (const fnd::Value& entry : root->arrayItems()) {
        if (auto model = modelFrom<Model>(entry)) models.push_back(std::move(model));
    }
    return models;
}

template <class Model>
std::shared_ptr<Model> decodeSingle(const fnd::Bytes& data) {
    auto root = unarchived(data);
    return root ? modelFrom<Model>(*root) : nullptr;
}

// The first character (code point) of UTF-8 text.
std::string_view firstCharacter(std::string_view text) {
    // The high bits of the lead byte give the length: 0xC3 shifted right by 5 is 6, so two bytes
    // are taken. A byte that cannot start a character counts as one, and the length is cut to the
    // text's size so that a truncated character is not read past its end.
    if (text.empty()) return {};
    auto lead = static_cast<unsigned char>(text.front());
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 1;
    return text.substr(0, std::min(length, text.size()));
}

}  // namespace

VLItem::VLItem() = default;
VLItem::~VLItem() = default;

// ---- XML mapping ----

VLItemType VLItem::itemTypeForWord(std::string_view word) {
    // Words must be in lower case, because the input is lowered before the comparison. The array
    // size must equal the number of rows: a larger one would add an entry with empty text, which
    // an empty word would match.
    static constexpr std::array<std::pair<std::string_view, VLItemType>, 10> kWords{{
        {"folder", VLItemType::Folder},
        {"category", VLItemType::Folder},
        {"leaf", VLItemType::Leaf},
        {"media", VLItemType::Media},
        {"search", VLItemType::Search},
        {"settings", VLItemType::Settings},
        {"identity", VLItemType::Identity},
        {"saved", VLItemType::Saved},
        {"external", VLItemType::External},
        {"billboard", VLItemType::Billboard},
    }};
    const std::string lower = fnd::lowercase(word);
    for (const auto& [text, type] : kWords) {
        if (lower == text) return type;
    }
    return VLItemType::Unknown;
}

const xml::ModelDescription& VLItem::xmlDescription() {
    // Built once, on first use. itemID is not among the properties, yet createFromJSON skips a
    // dictionary without it, so it has to be added between mapping and import; itemIDFor composes
    // the text.
    static const xml::ModelDescription description{
        .className = "VLItem",
        .xpathPrefix = "self::item/",
        .properties = {A::guid,
                       A::title,
                       A::itemDescription,
                       A::link,
                       A::category,
                       A::keywords,
                       A::itemType,
                       A::analyticsLabel,
                       A::bookmark,
                       A::suggestions,
                       A::isInWatchlist,
                       A::navigationalGUID,
                       A::parentGUID,
                       A::parentURI,
                       A::houseId,
                       A::mediaStatus,
                       A::shortTitle,
                       A::episode,
                       A::series,
                       A::season,
                       A::episodeInSeries,
                       A::episodeInSeason,
                       A::titleSortName,
                       A::indexInChannel,
                       A::ratingsData,
                       A::creditsData,
                       A::pricesData,
                       A::subtitleData,
                       A::thumbnailsData,
                       A::groupData,
                       A::taglineData},
        .keyPaths = {{A::itemDescription, "description"},
                     {A::keywords, "media:keywords"},
                     {A::itemType, "tessaro:itemType"},
                     {A::analyticsLabel, "tessaro:analyticsLabel"},
                     {A::bookmark, "tessaro:bookmark"},
                     {A::suggestions, "tessaro:suggestions"},
                     {A::isInWatchlist, "tessaro:savedAsset"},
                     {A::navigationalGUID, "tessaro:shortcutToGuid"},
                     {A::parentGUID, "tessaro:parentGuid"},
                     {A::parentURI, "tessaro:parentFolderUri"},
                     {A::mediaStatus, "media:status"},
                     {A::shortTitle, "tessaro:shortTitle"},
                     {A::episode, "tessaro:episode"},
                     {A::series, "tessaro:series"},
                     {A::season, "tessaro:season"},
                     {A::episodeInSeries, "tessaro:episodeInSeries"},
                     {A::episodeInSeason, "tessaro:episodeInSeason"},
                     {A::titleSortName, "tessaro:titleSortName"},
                     {A::ratingsData, "media:rating"},
                     {A::creditsData, "media:credit"},
                     {A::pricesData, "media:price"},
                     {A::subtitleData, "media:subTitle"},
                     {A::thumbnailsData, "media:thumbnail"},
                     {A::groupData, "media:group"},
                     {A::taglineData, "tessaro:tagline"}},
        .transformers = {{A::itemType,
                          [](const xml::NodeSet& nodes) -> fnd::Value {
                              // Without a node the value stays empty and the import keeps the
                              // stored type. A node with an unlisted word gives Unknown, which
                              // does replace it.
                              if (nodes.empty()) return {};
                              return static_cast<int>(itemTypeForWord(nodes.front().stringValue()));
                          }},
                         {A::isInWatchlist,
                          [](const xml::NodeSet& nodes) -> fnd::Value {
                              if (nodes.empty()) return {};
                              // A substring test in any letter case, so "TRUE" or a padded " true
                              // " counts. Any other text gives false, which overwrites a stored
                              // true, while a missing node leaves the stored flag alone.
                              return Search::containsStringCaseInsensitive(nodes.front().stringValue(),
                                                                           "true");
                          }},
                         {A::ratingsData, packedArray<VLMediaRating>()},
                         {A::creditsData, packedArray<VLMediaCredit>()},
                         {A::pricesData, packedArray<VLMediaPrice>()},
                         {A::subtitleData, packedArray<VLMediaSubtitle>()},
                         {A::thumbnailsData, packedArray<VLThumbnail>()},
                         {A::groupData, packedSingle<VLMediaGroup>()},
                         {A::taglineData, packedSingle<VLTagline>()}},
    };
    return description;
}

// "9 Lives" gives "#" and "apple" gives "A". Only the ASCII digits share "#"; other characters get
// their own upper-case form, and empty text gives an empty key.
std::string VLItem::sectionKeyFor(std::string_view text) {
    std::string_view first = firstCharacter(text);
    if (first.empty()) return {};
    if (first.size() == 1 && first.front() >= '0' && first.front() <= '9') return "#";
    return fnd::uppercase(first);
}

// Gives 1 for items without keywords. It must use the same test as isCarousel, or the stored
// number and the method would disagree.
std::int32_t VLItem::isNotCarouselItemFor(std::string_view keywords) {
    return Search::containsStringCaseInsensitive(keywords, "carousel") ? 0 : 1;
}

// Channel "news" and guid "42" give "news-42". Stored rows are found by this text, so changing its
// form would make existing rows unreachable and later imports would insert them again.
std::string VLItem::itemIDFor(std::string_view channelID, std::string_view guid) {
    std::string id;
    id.reserve(channelID.size() + 1 + guid.size());
    id.append(channelID).append("-").append(guid);
    return id;
}

// ---- Import ----

std::shared_ptr<VLItem> VLItem::createFromJSON(const fnd::Value& dictionary, store::Context& context) {
    const fnd::Value& key = dictionary[A::itemID];
    if (fnd::isEmpty(dictionary[A::guid]) || fnd::isEmpty(key)) {
        // Without a key every such item would land in one shared row.
        VLOG_WARNING("skipping an item without a guid (title \"", dictionary[A::title].stringValue(), "\")");
        return nullptr;
    }
    // The result has three outcomes: an error, success with a null pointer when no such row
    // exists, and success with the row. Only the second leads to an insert.
    auto stored = fetchFirstByAttribute(context, A::itemID, key);
    if (!stored) {
        // Inserting without knowing whether the row exists could store it twice.
        VLOG_ERROR("skipping item ", key.stringValue(), ": ", stored.error()->description());
        return nullptr;
    }
    auto item = std::move(stored).value();
    if (!item) item = insertInManagedObjectContext(context);
    if (!item) return nullptr;
    item->updateFromJSON(dictionary, context);
    return item;
}

// Fetches the rows for a whole page in one query, for the createFromJSON form that takes a map. A
// failed fetch is returned as an error, so the caller can tell it from a page whose items are all
// new.
fnd::Result<VLItem::ItemsByID> VLItem::storedItemsFor(const fnd::Value& itemDictionaries,
                                                      store::Context& context) {
    ItemsByID rows;
    fnd::Array keys;
    for (const fnd::Value& dictionary : itemDictionaries.arrayItems()) {
        const fnd::Value& key = dictionary[A::itemID];
        if (!fnd::isEmpty(key)) keys.push_back(key);
    }
    // Without any key there is nothing to look up, so the store is not queried.
    if (keys.empty()) return rows;
    for (auto& item : VANTOR_TRY(fetch(context, store::Key(A::itemID).in(std::move(keys)))))
        rows.emplace(item->stringValue(A::itemID), std::move(item));
    return rows;
}

// Does no lookup of its own: a row missing from the map is taken as new. The map must therefore
// come from a successful storedItemsFor covering this dictionary, or an existing row would be
// inserted a second time.
std::shared_ptr<VLItem> VLItem::createFromJSON(const fnd::Value& dictionary, store::Context& context,
                                               ItemsByID& rows) {
    const fnd::Value& key = dictionary[A::itemID];
    if (fnd::isEmpty(dictionary[A::guid]) || fnd::isEmpty(key)) {
        VLOG_WARNING("skipping an item without a guid (title \"", dictionary[A::title].stringValue(), "\")");
        return nullptr;
    }
    // A reference into the map, so a newly inserted item is recorded there and a second dictionary
    // with the same key updates it instead of inserting a duplicate. If the insert fails, the slot
    // stays null and a later duplicate tries again.
    std::shared_ptr<VLItem>& item = rows[key.stringValue()];
    if (!item) item = insertInManagedObjectContext(context);
    if (!item) return nullptr;
    item->updateFromJSON(dictionary, context);
    return item;
}

void VLItem::updateFromJSON(const fnd::Value& dictionary, store::Context& context) {
    if (!dictionary.isDictionary()) return;
    // The dictionary's own entries (a page's item has about thirty of the entity's forty attributes);
    // keys that name no attribute are not imported.
    const store::EntityDescription& description = entity();
    // Every item of a page has its keys in the same order: the index of the attribute found at each
    // place is kept for the next item, and used when this entity's attribute at that index still has
    // that name. An index, not a pointer: the entity of an earlier store may be gone, and its memory
    // reused by this one's.
    thread_local std::vector<std::size_t> byPlace;
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    const std::vector<store::AttributeDescription>& attributes = description.attributes();
    std::size_t place = 0;
    for (const auto& [name, value] : dictionary.dictionaryItems()) {
        // Counted before the skip below, so a missing value does not shift the places of the keys
        // after it.
        const std::size_t at = place++;
        // Missing and null values leave the attribute as it was; an import cannot clear a value
        // this way.
        if (value.isAbsent() || value.isNull()) continue;
        if (byPlace.size() <= at) byPlace.resize(at + 1, none);
        const std::size_t known = byPlace[at];
        // If "title" was found at attribute index 12 for one item, the next item compares
        // attributes[12].name() with its own key at that place. The bounds check comes first
        // because a remembered index may come from a larger entity, and `none` fails it as well.
        const store::AttributeDescription* attribute =
            known < attributes.size() && attributes[known].name() == name ? &attributes[known] : nullptr;
        if (!attribute) {
            attribute = description.attribute(name);
            // The subtraction relies on attribute() returning a pointer into the same vector that
            // attributes() returns. A name with no attribute is remembered as `none` and is looked
            // up again next time.
            byPlace[at] = attribute ? static_cast<std::size_t>(attribute - attributes.data()) : none;
        }
        if (!attribute) continue;
        // These two go through their setters because other stored values are computed from them; a
        // plain import would leave the section key or the carousel number stale.
        if (name == A::titleSortName) {
            setTitleSortName(value);
        } else if (name == A::keywords) {
            setKeywords(value);
        } else {
            VLImport::importValue(*this, *attribute, value);
        }
    }
    // Has to follow the loop, since it reads the guid, titles and bookmark, which may come in any
    // order in the dictionary.
    didImportJSON();
}

void VLItem::didImportJSON() {
    // An item that is no shortcut to another one navigates to itself.
    if (fnd::isEmpty(value(A::navigationalGUID))) setValue(A::navigationalGUID, value(A::guid));

    // Computed again here because setTitleSortName does not run when the dictionary has no sort
    // name, and it does not fall back to the title. With both texts empty, an empty key is stored.
    std::string sectionKey = sectionKeyFor(titleSortName());
    if (sectionKey.empty()) sectionKey = sectionKeyFor(title());

    // Tests for presence, not for a positive value, so a bookmark of 0 also reaches the shared
    // cache.
    if (auto seconds = bookmark())
        VLSharedBookmarkCache::sharedCache()->setServiceBookmarkSecondsForAsset(*seconds, *this);

    setValue(A::alphabeticSectionKey, sectionKey);
}

// ---- Setters with effects ----

void VLItem::setKeywords(const fnd::Value& keywords) {
    // The store comes first because the carousel number is computed from the text as stored, not
    // from the argument.
    setValue(A::keywords, keywords);
    setValue(A::isNotCarouselItem, isNotCarouselItemFor(stringValue(A::keywords)));
}

void VLItem::setTitleSortName(const fnd::Value& titleSortName) {
    setValue(A::titleSortName, titleSortName);
    setValue(A::alphabeticSectionKey, sectionKeyFor(stringValue(A::titleSortName)));
}

// nullopt stores an empty Value, which keeps "no bookmark" apart from a bookmark at 0 seconds.
void VLItem::setBookmark(std::optional<std::int32_t> seconds) {
    setValue(A::bookmark, seconds ? fnd::Value(*seconds) : fnd::Value());
}

void VLItem::setIndexInChannel(std::optional<std::int32_t> index) {
    setValue(A::indexInChannel, index ? fnd::Value(*index) : fnd::Value());
}

// The nil test is needed because int32Value returns a plain number, which cannot express a missing
// value.
std::optional<std::int32_t> VLItem::optionalInt(std::string_view key) const {
    if (isNil(key)) return std::nullopt;
    return int32Value(key);
}

// ---- Relationship ----

std::shared_ptr<VLChannel> VLItem::channel() const {
    // Null when no channel is set or the related object is not a VLChannel.
    return std::dynamic_pointer_cast<VLChannel>(related(VLItemRelationships::channel));
}

void VLItem::setChannel(const std::shared_ptr<VLChannel>& channel) {
    setRelated(VLItemRelationships::channel, channel);
}

// ---- Decoded media values ----

std::vector<std::shared_ptr<VLMediaRating>> VLItem::ratings() const {
    // Unpacked anew on each call, as are credits, prices and the tagline, so a caller that needs
    // the list repeatedly should hold on to it.
    return decodeArray<VLMediaRating>(dataValue(A::ratingsData));
}

std::vector<std::shared_ptr<VLMediaCredit>> VLItem::credits() const {
    return decodeArray<VLMediaCredit>(dataValue(A::creditsData));
}

std::vector<std::shared_ptr<VLMediaPrice>> VLItem::prices() const {
    return decodeArray<VLMediaPrice>(dataValue(A::pricesData));
}

std::shared_ptr<VLTagline> VLItem::tagline() const {
    return decodeSingle<VLTagline>(dataValue(A::taglineData));
}

std::vector<std::shared_ptr<VLMediaSubtitle>> VLItem::subtitles() const {
    // An empty list doubles as "not decoded yet", so an item without subtitles decodes again on
    // each call. The caller gets a copy of the vector, but the models in it are shared with the
    // kept list.
    if (keptSubtitles_.empty()) keptSubtitles_ = decodeArray<VLMediaSubtitle>(dataValue(A::subtitleData));
    return keptSubtitles_;
}

std::vector<std::shared_ptr<VLThumbnail>> VLItem::thumbnails() const {
    if (keptThumbnails_.empty()) keptThumbnails_ = decodeArray<VLThumbnail>(dataValue(A::thumbnailsData));
    return keptThumbnails_;
}

std::shared_ptr<VLMediaGroup> VLItem::group() const {
    // Null likewise means "not decoded yet". Callers share the one kept group, so a change made
    // through the pointer is seen by all of them.
    if (!keptGroup_) keptGroup_ = decodeSingle<VLMediaGroup>(dataValue(A::groupData));
    return keptGroup_;
}

std::vector<std::shared_ptr<VLMediaAudioTrack>> VLItem::audioTracks() const {
    std::vector<std::shared_ptr<VLMediaAudioTrack>> tracks;
    // The local keeps the array alive for the whole loop, which iterates over its entries.
    const fnd::Value stored = value(A::audioTracks);
    for (const fnd::Value& entry : stored.arrayItems()) {
        if (auto track = modelFrom<VLMediaAudioTrack>(entry)) tracks.push_back(std::move(track));
    }
    return tracks;
}

// Stores the track objects themselves rather than packed bytes. Null tracks are dropped, and an
// empty list is stored as an empty array, not as nil.
void VLItem::setAudioTracks(const std::vector<std::shared_ptr<VLMediaAudioTrack>>& tracks) {
    fnd::Array values;
    values.reserve(tracks.size());
    for (const auto& track : tracks) {
        if (track) values.emplace_back(track);
    }
    setValue(A::audioTracks, fnd::Value(std::move(values)));
}

// ---- Classification ----

bool VLItem::isCarousel() const {
    return Search::containsStringCaseInsensitive(keywords(), "carousel");
}

std::uint64_t VLItem::bookmarkPosition() const {
    auto seconds = bookmark();
    // The sign is checked before the cast, because -1 would otherwise become a huge unsigned
    // position. Missing, zero and negative bookmarks all mean the start.
    return seconds && *seconds > 0 ? static_cast<std::uint64_t>(*seconds) : 0;
}
