/*
 * Turns a parsed feed page into a stored channel row with its ordered items. The mapping
 * description tells the XML layer which elements to read, and
 * updateCalculatedValuesFromDictionary() then adds the keys that the feed does not carry.
 * createFromJSON() looks the row up by channelID, inserts it when there is none and leaves the
 * copying to updateFromJSON(). The calculated step has to come before the import, because a
 * dictionary without a channelID is refused.
 */
#include "Model/VLChannel.h"

#include "Model/VLItem.h"
#include "Model/VLXMLDictonarySerializer.h"
#include "Model/detail/VLImport.h"
#include "Utilities/NSLocale+VTLM.h"
#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "store/Context.h"
#include "store/Model.h"

namespace CA = VLChannelAttributes;

namespace {
// The mapping, the calculated step and the import all find the item dictionaries under this key.
constexpr const char* kItemsKey = "items";
// The life given to a page without a usable ttl: fresh for a moment, then stale.
constexpr double kMinimumTTLSeconds = 2;
}  // namespace

VLChannel::VLChannel() = default;
VLChannel::~VLChannel() = default;

// ---- XML mapping ----

xml::Transformer VLChannel::itemsXMLTransformer() {
    return VLXMLDictonarySerializer::XMLArrayTransformerWithModelClass(VLXMLModelClass::of<VLItem>());
}

xml::Transformer VLChannel::ttlExpirationXMLTransformer() {
    // The clock is read when a page is mapped, not when the transformer is made. The static
    // description below keeps one transformer for the whole run, so a time taken outside the
    // lambda would go stale.
    return [](const xml::NodeSet& nodes) -> fnd::Value {
        const fnd::Date now = fnd::Date::now();
        std::string text = nodes.empty() ? std::string() : nodes.front().stringValue();
        if (text.empty()) return now.addingTimeInterval(kMinimumTTLSeconds);
        const int minutes = fnd::intValue(text);
        // Text that is not a number also gives 0 here.
        if (minutes == 0) return now.addingTimeInterval(kMinimumTTLSeconds);
        // The minutes become a double before the multiplication, so a large ttl cannot overflow an
        // int. A ttl of "30" expires 1800 s from now, and "-5" expired 300 s ago, so isFresh() is
        // false at once.
        return now.addingTimeInterval(static_cast<double>(minutes) * 60.0);
    };
}

const xml::ModelDescription& VLChannel::xmlDescription() {
    static const xml::ModelDescription description{
        .className = "VLChannel",
        .xpathPrefix = "./rss/channel/",
        .properties = {CA::guid, CA::title, CA::link, CA::channelDescription, CA::language,
                       CA::analyticsLabel, CA::image, CA::pubDate, CA::lastBuildDate, CA::ttlExpiration,
                       CA::totalResults, kItemsKey},
        .keyPaths = {{CA::channelDescription, "description"},
                     {CA::analyticsLabel, "tessaro:analyticsLabel"},
                     {CA::ttlExpiration, "ttl"},
                     {CA::totalResults, "tessaro:totalResults"},
                     {kItemsKey, "item"}},
        .transformers = {{kItemsKey, itemsXMLTransformer()},
                         {CA::ttlExpiration, ttlExpirationXMLTransformer()}},
    };
    return description;
}

fnd::Value VLChannel::updateCalculatedValuesFromDictionary(fnd::Value dictionary) {
    fnd::Dictionary& values = dictionary.mutableDictionary();
    if (const fnd::Value* guid = values.find(CA::guid)) values.set(CA::channelID, *guid);
    // Stored with the row so that the root menu can be looked up for the current language; after a
    // language change the old row no longer matches.
    values.set(CA::userLanguage, VTLM::system_preferredLanguageString());

    const fnd::Value channelID = values.get(CA::channelID);
    // Item keys start with the channel's key, so without one no item gets an itemID. Channel
    // "ROOT" and item guid "42" give "ROOT-42", and the same guid in another channel is a separate
    // row.
    if (fnd::Value* items = values.find(kItemsKey); items && items->isArray() && !fnd::isEmpty(channelID)) {
        const std::string channelText = channelID.stringValue();
        for (fnd::Value& item : items->mutableArray()) {
            const fnd::Value& guid = item[VLItemAttributes::guid];
            // An item without a guid gets no key, and the import skips it.
            if (fnd::isEmpty(guid)) continue;
            // The mapped guid is text: read in place rather than copied for each of a page's items.
            const std::string* text = guid.asString();
            std::string itemID = text ? VLItem::itemIDFor(channelText, *text)
                                      : VLItem::itemIDFor(channelText, guid.stringValue());
            // The key is complete before this change, since guid and text refer into the same
            // dictionary.
            item.mutableDictionary().set(VLItemAttributes::itemID, std::move(itemID));
        }
    }
    return dictionary;
}

// ---- Import ----

std::shared_ptr<VLChannel> VLChannel::createFromJSON(const fnd::Value& dictionary, store::Context& context) {
    const fnd::Value& key = dictionary[CA::channelID];
    if (fnd::isEmpty(dictionary[CA::guid]) || fnd::isEmpty(key)) {
        // Without a key every such page would land in one shared row.
        VLOG_WARNING("skipping a channel without a guid (title \"", dictionary[CA::title].stringValue(),
                     "\")");
        return nullptr;
    }
    auto stored = fetchFirstByAttribute(context, CA::channelID, key);
    if (!stored) {
        // Inserting without knowing whether the row exists could store it twice.
        VLOG_ERROR("skipping channel ", key.stringValue(), ": ", stored.error()->description());
        return nullptr;
    }
    // A lookup that succeeded can still hold no row, and only then is one inserted.
    auto channel = std::move(stored).value();
    if (!channel) channel = insertInManagedObjectContext(context);
    if (!channel) return nullptr;
    channel->updateFromJSON(dictionary, context);
    return channel;
}

void VLChannel::updateFromJSON(const fnd::Value& dictionary, store::Context& context) {
    if (!dictionary.isDictionary()) return;
    // Driven by the entity's attributes, so dictionary entries that the model does not know are
    // ignored.
    for (const store::AttributeDescription& attribute : entity().attributes())
        VLImport::importValue(*this, attribute.name(), dictionary[attribute.name()]);

    const fnd::Value& items = dictionary[kItemsKey];
    if (items.isAbsent() || items.isNull()) return;
    // One query for the page's stored items instead of one per item.
    auto rows = VLItem::storedItemsFor(items, context);
    if (!rows) {
        // Inserting without knowing which items exist could store them twice: the items stay as they were.
        VLOG_ERROR("cannot look up the items of channel ", guid(), ": ", rows.error()->description());
        return;
    }
    for (const fnd::Value& itemDictionary : items.arrayItems()) {
        // A refused item is left out and the rest of the page is still imported.
        if (auto item = VLItem::createFromJSON(itemDictionary, context, *rows)) addItemsObject(item);
    }
}

// ---- Attributes ----

std::optional<std::int32_t> VLChannel::totalResults() const {
    // Keeps a missing total apart from a total of 0.
    if (isNil(CA::totalResults)) return std::nullopt;
    return int32Value(CA::totalResults);
}

void VLChannel::setTtlExpiration(std::optional<fnd::Date> date) {
    setValue(CA::ttlExpiration, date ? fnd::Value(*date) : fnd::Value());
}

bool VLChannel::isFresh() const {
    auto expiry = ttlExpiration();
    // An expiry equal to now is already stale, as in the root menu predicate.
    return expiry && *expiry > fnd::Date::now();
}

// ---- Ordered items ----

std::vector<std::shared_ptr<VLItem>> VLChannel::items() const {
    std::vector<std::shared_ptr<VLItem>> items;
    for (auto& object : relatedObjects(VLChannelRelationships::items)) {
        // Objects of another class are left out.
        if (auto item = std::dynamic_pointer_cast<VLItem>(object)) items.push_back(std::move(item));
    }
    return items;
}

void VLChannel::addItemsObject(const std::shared_ptr<VLItem>& item) {
    addRelatedObject(VLChannelRelationships::items, item);
}

void VLChannel::setItems(const std::vector<std::shared_ptr<VLItem>>& items) {
    std::vector<std::shared_ptr<store::Object>> objects(items.begin(), items.end());
    setRelatedObjects(VLChannelRelationships::items, objects);
}
