#pragma once

// The catalogue served by the back end, loaded once from a folder of feed files (layout in
// backend/README.md) and read-only afterwards, so any request thread may read it.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::backend {

// Written in the catalogue files in place of the server's own "https://host:port".
inline constexpr std::string_view kBasePlaceholder = "${BASE}";

struct CatalogueItem {
    std::string guid;
    std::string title;
    std::string sortTitle;  // "tessaro:titleSortName", else the title
    std::string itemType;   // "tessaro:itemType", lower-cased
    std::string keywords;
    std::string series;
    std::string houseId;
    std::string available;  // "dcterms:available"
    int episodeInSeries = 0;
    int durationSeconds = 0;               // of the HLS stream, 0 when unknown
    std::vector<std::string> searchTexts;  // title, series and credited names, lower-cased
    std::string xml;                       // the "item" element without per-account elements

    bool isPlayable() const { return itemType == "media"; }
    bool isSeries() const;
    // What a watchlist may hold: titles and whole series.
    bool isSaveable() const { return isPlayable() || isSeries(); }
};

struct CatalogueFolder {
    std::string guid;
    std::string file;
    std::string channelXml;  // the channel's own elements (no items, no "tessaro:totalResults")
    std::vector<const CatalogueItem*> items;
};

// Per-account elements added to each item of a reply.
struct ItemDecoration {
    std::function<bool(const std::string& guid)> isSaved;
    std::function<std::optional<int>(const std::string& guid)> bookmark;
};

class Catalogue {
  public:
    // Reads every "*.xml" file of the folder; nullptr with a reason when a file is unreadable or
    // inconsistent (unknown namespace, duplicate guid, reference to an unknown item, no "ROOT").
    static std::unique_ptr<Catalogue> load(const std::filesystem::path& folder, std::string& error);

    const CatalogueFolder* folder(std::string_view guid) const;
    const CatalogueItem* item(std::string_view guid) const;
    const std::vector<std::unique_ptr<CatalogueItem>>& items() const { return items_; }
    const std::map<std::string, CatalogueFolder, std::less<>>& folders() const { return folders_; }
    // The episode of the same series that follows by "tessaro:episodeInSeries", or nullptr.
    const CatalogueItem* nextEpisode(const CatalogueItem& episode) const;

  private:
    std::vector<std::unique_ptr<CatalogueItem>> items_;
    std::map<std::string, const CatalogueItem*, std::less<>> byGuid_;
    std::map<std::string, CatalogueFolder, std::less<>> folders_;
};

// Channel elements of a channel the server makes up (watchlist, search results, one item).
std::string channelHeader(std::string_view guid, std::string_view title, std::string_view link,
                          int ttlMinutes);

// A whole feed document: "rss" with the namespaces declared, the channel header, the folder's
// "tessaro:totalResults" and the items of the page, each with its per-account elements.
std::string renderFeed(std::string_view channelXml, const std::vector<const CatalogueItem*>& page,
                       size_t totalResults, const ItemDecoration& decoration);
// The same channel without the document around it, for embedding in another reply.
std::string renderChannel(std::string_view channelXml, const std::vector<const CatalogueItem*>& page,
                          size_t totalResults, const ItemDecoration& decoration);

bool isValidGuid(std::string_view guid);
std::string lowerAscii(std::string_view text);
// Lower case for search: ASCII and the accented Latin letters of U+00C0..U+00DE (Å, Ä, Ö, É, ...);
// any other byte sequence is kept as it is.
std::string foldForSearch(std::string_view text);
bool containsCaseInsensitive(std::string_view text, std::string_view word);

}  // namespace vantor::backend
