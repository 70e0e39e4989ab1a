/*
 * Turns a folder of XML feed files into items and folders held in memory, and builds feed replies
 * from them by joining strings. Loading takes two passes: the first parses each file, checks it
 * and stores its items as ready-made XML text, the second turns each folder's list of guids into
 * pointers to those items. The catalogue owns the items, while its guid index, its folders and the
 * pages given to the renderers hold plain pointers that are valid only as long as it lives.
 * Rendering never parses again: it inserts the per-account elements into a copy of the stored text
 * and wraps the result in a channel.
 */
#include "Catalogue.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "FileIO.h"
#include "Xml.h"

namespace vantor::backend {

namespace {

const char* const kMedia = xml::kMediaNamespace;
const char* const kTessaro = xml::kTessaroNamespace;
const char* const kDcterms = xml::kDctermsNamespace;

// Feed files may declare only these prefixes, with these names: the replies declare exactly them.
bool rootNamespacesAcceptable(xmlNode* root, std::string& error) {
    const std::pair<const char*, const char*> known[] = {
        {"media", kMedia}, {"tessaro", kTessaro}, {"dcterms", kDcterms}};
    // nsDef lists only the declarations written on this element. A default namespace has a null
    // prefix, so it matches none of the known pairs and is refused.
    for (xmlNs* ns = root->nsDef; ns; ns = ns->next) {
        const char* prefix = reinterpret_cast<const char*>(ns->prefix);
        const char* href = reinterpret_cast<const char*>(ns->href);
        bool ok = false;
        for (const auto& [p, h] : known)
            if (prefix && std::strcmp(prefix, p) == 0 && std::strcmp(href, h) == 0) ok = true;
        if (!ok) {
            error = std::string("namespace ") + (prefix ? prefix : "(default)") + "=\"" + href +
                    "\" is not one the replies declare";
            return false;
        }
    }
    return true;
}

// Namespace declarations below the root would be lost when items are served in another document.
bool noNestedNamespaceDeclarations(xmlNode* node, std::string& error) {
    // Checks descendants only, since the root's own declarations are judged separately. The
    // recursion stops at the first offender and leaves its name in the error.
    for (xmlNode* c = node->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (c->nsDef) {
            error = std::string("element ") + reinterpret_cast<const char*>(c->name) +
                    " declares a namespace; declare it on the root element";
            return false;
        }
        if (!noNestedNamespaceDeclarations(c, error)) return false;
    }
    return true;
}

// Reads leading digits, so "45 min" gives 45. Empty, non-numeric or out-of-range text makes stoi
// throw and gives 0, which callers treat as "unknown": an unknown duration, or an episode without
// a place in its series.
int toInt(const std::string& text) {
    try {
        size_t used = 0;
        int value = std::stoi(text, &used);
        return value;
    } catch (...) {
        return 0;
    }
}

// Collects the fields and then dumps the node, changing the parsed document on the way. The guid
// is not checked here; load() does that before it stores the item.
std::unique_ptr<CatalogueItem> readItem(xmlDoc* doc, xmlNode* node) {
    auto item = std::make_unique<CatalogueItem>();
    item->guid = xml::childText(node, "guid");
    item->title = xml::childText(node, "title");
    item->sortTitle = xml::childText(node, "titleSortName", kTessaro);
    if (item->sortTitle.empty()) item->sortTitle = item->title;
    // Lower-cased once here because isPlayable() and isSeries() compare with lower-case literals.
    item->itemType = lowerAscii(xml::childText(node, "itemType", kTessaro));
    item->keywords = xml::childText(node, "keywords", kMedia);
    item->series = xml::childText(node, "series", kTessaro);
    item->houseId = xml::childText(node, "houseId");
    item->available = xml::childText(node, "available", kDcterms);
    item->episodeInSeries = toInt(xml::childText(node, "episodeInSeries", kTessaro));

    // Stored already folded, so a query has to go through foldForSearch() as well before it is
    // compared.
    item->searchTexts.push_back(foldForSearch(item->title));
    if (!item->series.empty()) item->searchTexts.push_back(foldForSearch(item->series));
    for (xmlNode* c = node->children; c; c = c->next)
        if (xml::isElement(c, "credit", kMedia)) item->searchTexts.push_back(foldForSearch(xml::text(c)));

    if (xmlNode* group = xml::firstChild(node, "group", kMedia)) {
        for (xmlNode* c = group->children; c; c = c->next) {
            if (!xml::isElement(c, "content", kMedia) || xml::attribute(c, "medium") != "video") continue;
            std::string profile = lowerAscii(xml::attribute(c, "profile"));
            // The first video with this profile, or with none, decides the duration and ends the
            // search, even if its duration reads as 0. Videos with another profile are passed
            // over.
            if (profile.empty() || profile == "vtlm-hls-fps") {
                item->durationSeconds = toInt(xml::attribute(c, "duration"));
                break;
            }
        }
    }

    // Watchlist and bookmark elements belong to an account: the server adds them per reply.
    for (xmlNode* c = node->children; c;) {
        // Fetched before the node may be freed, because its next pointer is gone afterwards.
        // Unlinking comes first since xmlFreeNode does not detach a node from its parent.
        xmlNode* next = c->next;
        if (xml::isElement(c, "savedAsset", kTessaro) || xml::isElement(c, "bookmark", kTessaro)) {
            xmlUnlinkNode(c);
            xmlFreeNode(c);
        }
        c = next;
    }
    // Must follow the removal above: this text is what replies copy, and a leftover element would
    // appear beside the one decorated() adds.
    item->xml = xml::dump(doc, node);
    return item;
}

// Either callback may be empty, and its element is then left out. A saveable item gets an explicit
// "true" or "false", whereas a bookmark is written only when the account has one. With nothing to
// add, the stored text is returned unchanged.
std::string decorated(const CatalogueItem& item, const ItemDecoration& decoration) {
    std::string extra;
    if (decoration.isSaved && item.isSaveable())
        extra += std::string("<tessaro:savedAsset>") + (decoration.isSaved(item.guid) ? "true" : "false") +
                 "</tessaro:savedAsset>";
    if (decoration.bookmark)
        if (auto seconds = decoration.bookmark(item.guid))
            extra += "<tessaro:bookmark>" + std::to_string(*seconds) + "</tessaro:bookmark>";
    if (extra.empty()) return item.xml;
    std::string out = item.xml;
    // Searching from the end finds the item's own closing tag, so the additions become its last
    // children.
    auto end = out.rfind("</item>");
    if (end == std::string::npos) return out;  // never: every item is dumped with its end tag
    out.insert(end, extra);
    return out;
}

}  // namespace

bool CatalogueItem::isSeries() const {
    // This is a substring test, so a keyword such as "miniseries" counts too.
    return (itemType == "folder" || itemType == "category") && containsCaseInsensitive(keywords, "Series");
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    // The cast matters for UTF-8 text: tolower is undefined for negative values, which bytes above
    // 0x7F have where char is signed.
    for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string foldForSearch(std::string_view text) {
    std::string out = lowerAscii(text);
    // U+00C0..U+00DE are C3 80..C3 9E in UTF-8; their lower-case forms (except the sign at U+00D7)
    // are 0x20 further on.
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        // For example É, bytes C3 89, becomes C3 A9, which is é. Length never changes, so the
        // folding can be done in place.
        const auto lead = static_cast<unsigned char>(out[i]);
        const auto next = static_cast<unsigned char>(out[i + 1]);
        if (lead == 0xC3 && next >= 0x80 && next <= 0x9E && next != 0x97) out[i + 1] = char(next + 0x20);
        // Steps over the byte after a lead byte, as it has been handled with it. Further
        // continuation bytes of longer sequences are below 0xC0 and pass through untouched.
        if (lead >= 0xC0) ++i;
    }
    return out;
}

bool containsCaseInsensitive(std::string_view text, std::string_view word) {
    // Accented letters are not folded here, unlike in foldForSearch(), and an empty word is found
    // in any text.
    return lowerAscii(text).find(lowerAscii(word)) != std::string::npos;
}

bool isValidGuid(std::string_view guid) {
    // Accepts 1 to 128 characters. The set below leaves out slashes, spaces, quotes and angle
    // brackets.
    if (guid.empty() || guid.size() > 128) return false;
    return std::all_of(guid.begin(), guid.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    });
}

std::unique_ptr<Catalogue> Catalogue::load(const std::filesystem::path& folder, std::string& error) {
    auto catalogue = std::unique_ptr<Catalogue>(new Catalogue);
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".xml") files.push_back(entry.path());
    if (ec) {
        error = "cannot read the catalogue folder " + folder.string() + ": " + ec.message();
        return nullptr;
    }
    // Directory order is unspecified. Sorting fixes the order of items_, and with it which file is
    // blamed for a duplicate and which of two equally numbered episodes nextEpisode() picks.
    std::sort(files.begin(), files.end());

    // References are resolved once every file is read: a folder may refer to an item defined later.
    std::map<std::string, std::vector<std::string>> references;
    for (const auto& path : files) {
        const std::string name = path.filename().string();
        // Returns nullptr so that each check can report and leave in one statement; the partly
        // built catalogue is destroyed on the way out.
        auto fail = [&](const std::string& why) {
            error = name + ": " + why;
            return nullptr;
        };
        auto text = fileio::read(path);
        if (!text) return fail("unreadable");
        std::string parseError;
        auto doc = xml::parse(*text, parseError);
        if (!doc) return fail(parseError);
        xmlNode* root = xml::root(doc.get());
        if (!xml::isElement(root, "rss")) return fail("the root element is not \"rss\"");
        if (!rootNamespacesAcceptable(root, parseError) || !noNestedNamespaceDeclarations(root, parseError))
            return fail(parseError);
        xmlNode* channel = xml::firstChild(root, "channel");
        if (!channel) return fail("no \"channel\" element");

        CatalogueFolder folderEntry;
        folderEntry.guid = xml::childText(channel, "guid");
        folderEntry.file = name;
        if (!isValidGuid(folderEntry.guid))
            return fail("the channel guid \"" + folderEntry.guid + "\" is not valid");
        if (catalogue->folders_.count(folderEntry.guid))
            return fail("folder " + folderEntry.guid + " is defined twice");

        // Holds guids in document order, for items defined here and references alike, so the
        // folder keeps the order of its file.
        auto& refs = references[folderEntry.guid];
        for (xmlNode* c = channel->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            if (xml::isElement(c, "totalResults", kTessaro)) continue;  // counted when served
            if (!xml::isElement(c, "item")) {
                // Any other channel element is kept as text, in its original order, and is copied
                // into replies as it stands.
                folderEntry.channelXml += xml::dump(doc.get(), c);
                continue;
            }
            // An item with a "ref" attribute only points at another item; whatever else it
            // contains is ignored.
            std::string ref = xml::attribute(c, "ref");
            if (!ref.empty()) {
                refs.push_back(ref);
                continue;
            }
            auto item = readItem(doc.get(), c);
            if (!isValidGuid(item->guid)) return fail("an item has no valid guid (\"" + item->guid + "\")");
            if (catalogue->byGuid_.count(item->guid)) return fail("item " + item->guid + " is defined twice");
            refs.push_back(item->guid);
            // The raw pointer is taken before the move below. It stays valid when items_ grows,
            // because the vector relocates the owning pointers and not the items.
            catalogue->byGuid_[item->guid] = item.get();
            catalogue->items_.push_back(std::move(item));
        }
        // The map entry's key is constructed before its value, so the guid is copied before the
        // folder is moved from.
        catalogue->folders_.emplace(folderEntry.guid, std::move(folderEntry));
    }

    // One item may appear in several folders, all sharing the same object. A single unknown
    // reference rejects the whole catalogue.
    for (auto& [guid, entry] : catalogue->folders_) {
        for (const auto& ref : references[guid]) {
            auto it = catalogue->byGuid_.find(ref);
            if (it == catalogue->byGuid_.end()) {
                error = entry.file + ": refers to the unknown item \"" + ref + "\"";
                return nullptr;
            }
            entry.items.push_back(it->second);
        }
    }
    if (!catalogue->folders_.count("ROOT")) {
        error = "the catalogue " + folder.string() + " has no root menu (a channel with the guid \"ROOT\")";
        return nullptr;
    }
    return catalogue;
}

const CatalogueFolder* Catalogue::folder(std::string_view guid) const {
    // The map's transparent comparator allows a lookup by string_view without building a string.
    auto it = folders_.find(guid);
    return it == folders_.end() ? nullptr : &it->second;
}

const CatalogueItem* Catalogue::item(std::string_view guid) const {
    auto it = byGuid_.find(guid);
    return it == byGuid_.end() ? nullptr : it->second;
}

const CatalogueItem* Catalogue::nextEpisode(const CatalogueItem& episode) const {
    // Without a series name or a positive number there is nothing to follow. The check also keeps
    // unnumbered items, stored as 0, from being chosen below.
    if (episode.series.empty() || episode.episodeInSeries <= 0) return nullptr;
    const CatalogueItem* best = nullptr;
    for (const auto& candidate : items_) {
        if (!candidate->isPlayable() || candidate->series != episode.series) continue;
        if (candidate->episodeInSeries <= episode.episodeInSeries) continue;
        // Keeps the lowest number above the current one, so gaps are bridged: with episodes 1, 2
        // and 4, the one after 2 is 4. On a tie the item loaded first stays.
        if (!best || candidate->episodeInSeries < best->episodeInSeries) best = candidate.get();
    }
    return best;
}

std::string channelHeader(std::string_view guid, std::string_view title, std::string_view link,
                          int ttlMinutes) {
    // The result has the same form as a folder's channelXml, so made-up channels go through the
    // same renderers as loaded ones. The title doubles as the description.
    return xml::element("guid", guid) + xml::element("title", title) + xml::element("link", link) +
           xml::element("description", title) + xml::element("ttl", std::to_string(ttlMinutes));
}

std::string renderChannel(std::string_view channelXml, const std::vector<const CatalogueItem*>& page,
                          size_t totalResults, const ItemDecoration& decoration) {
    std::string out = "<channel>";
    out += channelXml;
    // The total is passed separately because the page may be just a slice: 10 items out of 45
    // still report 45. load() dropped any count from the file, so this is the only one.
    out += "<tessaro:totalResults>" + std::to_string(totalResults) + "</tessaro:totalResults>";
    for (const auto* item : page) out += decorated(*item, decoration);
    out += "</channel>";
    return out;
}

std::string renderFeed(std::string_view channelXml, const std::vector<const CatalogueItem*>& page,
                       size_t totalResults, const ItemDecoration& decoration) {
    // The stored fragments use prefixes without declaring them, so the declarations on this root
    // element are what make the document well-formed for a namespace-aware parser.
    return std::string(xml::kDeclaration) + "<rss version=\"2.0\"" + xml::namespaceDeclarations() + ">" +
           renderChannel(channelXml, page, totalResults, decoration) + "</rss>\n";
}

}  // namespace vantor::backend
