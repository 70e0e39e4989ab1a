/*
 * Builds the playback-session model from XML: plain properties are read as they stand, while the
 * url, cue points and channel pass through transformers. Mapping has a side effect, since the
 * channel transformer creates its object in the catalogue store's main context, so the store must
 * be open before a reply with a channel is read. If it is not, the transformer throws, and
 * fromXMLNode swaps the resulting mapping error for the store's own.
 */
#include "API/VLStreamingSessionResponse.h"

#include <stdexcept>

#include "Model/VLChannel.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLXMLDictonarySerializer.h"
#include "foundation/Strings.h"
#include "store/Context.h"
#include "store/StoreError.h"
#include "xml/ModelAdapter.h"

namespace {

// urlXMLTransformer: the first node's text, when it forms a URL.
fnd::Value urlFromNodes(const xml::NodeSet& nodes) {
    if (nodes.empty()) return {};
    std::string text = nodes.front().stringValue();
    // The parsed URL is used only as a check. The text is what gets stored, and url() parses it
    // again.
    if (!fnd::URL::parse(text)) return {};
    return fnd::Value(std::move(text));
}

// cuePointsXMLTransformer: each element made into a VLCuePoint, in order; nodes that give none skipped.
fnd::Value cuePointsFromNodes(const xml::NodeSet& nodes) {
    static const xml::Transformer dictionaries =
        VLXMLDictonarySerializer::XMLArrayTransformerWithModelClass(VLXMLModelClass::of<VLCuePoint>());
    fnd::Array cuePoints;
    const fnd::Value mapped = dictionaries(nodes);
    for (const fnd::Value& dictionary : mapped.arrayItems())
        cuePoints.emplace_back(VLCuePoint::modelWithDictionary(dictionary));
    return fnd::Value(std::move(cuePoints));
}

// channelXMLTransformer: the result element read as a feed channel and stored (not saved) in the main
// context of the catalogue store.
fnd::Value channelFromNodes(const xml::NodeSet& nodes) {
    if (nodes.empty()) return {};
    auto mapped = VLXMLDictonarySerializer::dictionaryFromNode<VLChannel>(nodes.front());
    // A result element that fails to map as a channel counts as having none, so the rest of the
    // reply stays readable.
    if (!mapped) return {};
    const fnd::Value& dictionary = mapped.value();
    // The node here is the result element itself, present with or without following titles, so the
    // guid is what tells a real channel from none. The test comes before the store lookup, so a
    // reply without a channel needs no open store.
    if (!dictionary.isDictionary() || fnd::isEmpty(dictionary[VLChannelAttributes::guid])) return {};
    auto service = VLCoreDataService::registeredService();
    auto context = service ? service->mainContext() : nullptr;
    // Without a store the reply cannot be read: the mapping fails, and fromXMLNode names the store's error.
    if (!context) throw std::runtime_error("the catalogue store is not open");
    return fnd::Value(VLChannel::createFromJSON(dictionary, *context));
}

// Null means the store is open and the caller keeps its mapping error. Otherwise the service's
// recorded open error is given, or the invalidated error when there is no service or it recorded
// none.
fnd::ErrorPtr storeOpenError() {
    auto service = VLCoreDataService::registeredService();
    if (service && service->mainContext()) return nullptr;
    return service && service->openError() ? service->openError() : store::invalidatedError();
}

}  // namespace

const xml::ModelDescription& VLStreamingSessionResponse::xmlDescription() {
    static const xml::ModelDescription description{
        .className = "VLStreamingSessionResponse",
        .xpathPrefix = "result/",
        .properties = {"errorCode", "status", "userMessage", "systemMessage", "url", "realm", "cuePoints",
                       "chainplayTimer", "channel"},
        .keyPaths = {{"cuePoints", "tessaro:cuePoints/tessaro:cuePoint"},
                     {"chainplayTimer", "tessaro:chainplayTimer"},
                     {"channel", "self::result"}},
        .transformers = {{"url", &urlFromNodes},
                         {"cuePoints", &cuePointsFromNodes},
                         {"channel", &channelFromNodes}},
    };
    return description;
}

const std::vector<std::string>& VLStreamingSessionResponse::modelPropertyKeys() {
    return xmlDescription().properties;
}

fnd::Result<std::shared_ptr<VLStreamingSessionResponse>> VLStreamingSessionResponse::fromXMLNode(
    const xml::Node& node) {
    auto mapped = xml::dictionaryFromNode(node, xmlDescription());
    if (!mapped) {
        fnd::ErrorPtr mappingError = mapped.error();
        // Only the channel is checked, because no other transformer here touches the store. The
        // store is asked again, and if it proves open the failure had another cause and the
        // mapping error stands.
        if (mappingError->userInfo().get("property").stringValue() == "channel") {
            if (fnd::ErrorPtr storeError = storeOpenError()) return storeError;
        }
        return mappingError;
    }
    return modelWithDictionary(mapped.value());
}

std::optional<std::string> VLStreamingSessionResponse::optionalString(std::string_view key) const {
    const fnd::Value& value = valueForKey(key);
    if (value.isAbsent() || value.isNull()) return std::nullopt;
    return value.stringValue();
}

std::optional<std::string> VLStreamingSessionResponse::errorCode() const {
    return optionalString("errorCode");
}
std::optional<std::string> VLStreamingSessionResponse::status() const {
    return optionalString("status");
}
std::optional<std::string> VLStreamingSessionResponse::userMessage() const {
    return optionalString("userMessage");
}
std::optional<std::string> VLStreamingSessionResponse::systemMessage() const {
    return optionalString("systemMessage");
}
std::optional<fnd::URL> VLStreamingSessionResponse::url() const {
    auto text = optionalString("url");
    return text ? fnd::URL::parse(*text) : std::nullopt;
}
std::optional<std::string> VLStreamingSessionResponse::realm() const {
    return optionalString("realm");
}

std::optional<std::vector<std::shared_ptr<VLCuePoint>>> VLStreamingSessionResponse::cuePoints() const {
    const fnd::Value& value = valueForKey("cuePoints");
    // Nothing and an empty list differ: a value that is no array gives nothing, while an array
    // without a single VLCuePoint gives an empty list.
    if (!value.isArray()) return std::nullopt;
    std::vector<std::shared_ptr<VLCuePoint>> cuePoints;
    for (const fnd::Value& entry : value.arrayItems())
        if (auto cuePoint = entry.object<VLCuePoint>()) cuePoints.push_back(std::move(cuePoint));
    return cuePoints;
}

std::optional<double> VLStreamingSessionResponse::chainplayTimer() const {
    return number("chainplayTimer");
}

std::shared_ptr<VLChannel> VLStreamingSessionResponse::channel() const {
    return valueForKey("channel").object<VLChannel>();
}
