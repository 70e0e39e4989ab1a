// XPath evaluation speed: a 500-item feed page with the media: and tessaro: prefixes declared on the
// root, read the way the catalogue reads an item (about forty relative paths per item, most of them
// finding one node or nothing), alone, through the model adapter, and together with parsing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "xml/Document.h"
#include "xml/ModelAdapter.h"

namespace {

// Builds the text of one feed item. Only the number changes from item to item: it goes into the
// guid, the URLs, the titles and labels and the house id, so the items have the same shape and
// almost the same length. Values are joined in without escaping, so anything added here must
// already be valid XML text.
std::string item(int n) {
    const std::string guid = "film-" + std::to_string(n);
    const std::string base = "https://127.0.0.1:8443";
    std::string x = "<item><guid>" + guid + "</guid><title>Film number " + std::to_string(n) + "</title>";
    x += "<description>A town waits for a ship that never comes.</description>";
    x += "<link>browse/" + guid + "</link><category>Movies/Archive/Drama</category>";
    x += "<media:keywords>Movie, Classic</media:keywords><tessaro:itemType>media</tessaro:itemType>";
    x += "<tessaro:analyticsLabel>Film " + std::to_string(n) + "</tessaro:analyticsLabel>";
    x += "<tessaro:titleSortName>Film " + std::to_string(n) + "</tessaro:titleSortName>";
    x += "<tessaro:parentGuid>movies</tessaro:parentGuid><tessaro:parentFolderUri>browse/movies</"
         "tessaro:parentFolderUri>";
    x += "<tessaro:savedAsset>false</tessaro:savedAsset><tessaro:bookmark>120</tessaro:bookmark>";
    // Adding to 100000 keeps the id at six digits for the page sizes used here: item 7 gets
    // VA-100007 and item 499 gets VA-100499.
    x += "<houseId>VA-" + std::to_string(100000 + n) + "</houseId><media:status>active</media:status>";
    x += "<media:group>";
    // The repeated elements (two contents, three thumbnails, two credits, two subtitles) make some
    // paths of the table match several nodes, where a reader of the first node still gets one
    // value.
    for (const char* profile : {"VTLM-HLS-FPS", "VTLM-SMOOTH-PlayReady"})
        x += "<media:content url=\"" + base + "/play/" + guid + "\" medium=\"video\" profile=\"" + profile +
             "\" duration=\"7020\" width=\"1920\" height=\"1080\" bitrate=\"6000000\"/>";
    x += "</media:group>";
    for (const char* profile : {"LUMENO-THUMB", "LUMENO-POSTER", "LUMENO-BANNER"})
        x += "<media:thumbnail url=\"" + base + "/images/" + guid + "/" + profile +
             ".jpg\" width=\"448\" height=\"252\" profile=\"" + profile + "\"/>";
    x += "<media:credit role=\"director\">Dorian Holt</media:credit><media:credit role=\"actor\">Nils "
         "Holt</media:credit>";
    x += "<media:rating scheme=\"urn:vantor:agerating\">11</media:rating>";
    // The std::string around the first literal is needed: lang is a plain pointer, and two
    // character pointers cannot be joined with +.
    for (const char* lang : {"en", "sv"})
        x += std::string("<media:subTitle type=\"text/vtt\" lang=\"") + lang + "\" href=\"" + base +
             "/subtitles/" + guid + "/" + lang + ".vtt\"/>";
    x += "<tessaro:tagline><position>lower left</position><line1>Every map</line1></tessaro:tagline>";
    return x + "</item>";
}

// Wraps the items in one channel. The root must declare both prefixes, since the items use media:
// and tessaro: without declaring them; a prefix added to item() needs its declaration here. With
// zero items the page is still well formed.
std::string page(int items) {
    std::string x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\" "
        "xmlns:tessaro=\"http://xmlns.tessaro.example/feed/1.0\">"
        "<channel><guid>movies</guid><title>Film Archive</title>"
        "<tessaro:totalResults>" +
        std::to_string(items) + "</tessaro:totalResults>";
    for (int n = 0; n < items; ++n) x += item(n);
    return x + "</channel></rss>";
}

// The item table: plain and prefixed children, attributes, text nodes, nested paths, and paths that
// find nothing (most optional properties are missing from most items).
const std::vector<std::string>& itemPaths() {
    // Filled on the first call and shared from then on, so later calls cost only a reference. It
    // holds 40 paths, 30 direct children and 10 nested ones, and 11 of them match nothing in
    // item(), such as tessaro:season, media:price and tessaro:tagline/line2.
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> p;
        for (const char* child : {"guid",
                                  "title",
                                  "description",
                                  "link",
                                  "category",
                                  "houseId",
                                  "media:keywords",
                                  "media:status",
                                  "tessaro:itemType",
                                  "tessaro:analyticsLabel",
                                  "tessaro:bookmark",
                                  "tessaro:suggestions",
                                  "tessaro:savedAsset",
                                  "tessaro:shortcutToGuid",
                                  "tessaro:parentGuid",
                                  "tessaro:parentFolderUri",
                                  "tessaro:shortTitle",
                                  "tessaro:episode",
                                  "tessaro:series",
                                  "tessaro:season",
                                  "tessaro:episodeInSeries",
                                  "tessaro:episodeInSeason",
                                  "tessaro:titleSortName",
                                  "media:rating",
                                  "media:credit",
                                  "media:price",
                                  "media:subTitle",
                                  "media:thumbnail",
                                  "media:group",
                                  "tessaro:tagline"})
            p.push_back(std::string("self::item/") + child);
        for (const char* nested :
             {"media:group/media:content/@url", "media:group/media:content/@duration",
              "media:group/media:content/@media:status", "media:thumbnail/@profile", "media:credit/@role",
              "media:credit/text()", "media:rating/@scheme", "media:subTitle/@lang",
              "tessaro:tagline/position", "tessaro:tagline/line2"})
            p.push_back(std::string("self::item/") + nested);
        return p;
    }();
    return paths;
}

// Turns the path table into a description for the adapter, so that both benchmarks read the same
// 40 paths. A path added to itemPaths() is picked up here without further change, provided it
// starts with self::item/.
const xml::ModelDescription& itemDescription() {
    static const xml::ModelDescription description = [] {
        xml::ModelDescription d{.className = "BenchItem", .xpathPrefix = "self::item/"};
        for (const std::string& path : itemPaths()) {
            // Drops the 11 characters already given as xpathPrefix: self::item/guid becomes guid.
            const std::string relative = path.substr(std::string("self::item/").size());
            // The name takes the count before the insertion, so the properties run from p0 to p39
            // in table order. The next line reads the name back with back(), so the insertion has
            // to come first.
            d.properties.push_back("p" + std::to_string(d.properties.size()));
            d.keyPaths.emplace(d.properties.back(), relative);
        }
        return d;
    }();
    return description;
}

// On failure the run is marked as skipped and null is returned, so a caller that uses the document
// must test the pointer first.
std::shared_ptr<xml::Document> parse(const std::string& text, benchmark::State& state) {
    auto parsed = xml::Document::parse(text);
    if (!parsed.ok()) state.SkipWithError("the page does not parse");
    return parsed.valueOr(nullptr);
}

void BM_Parse(benchmark::State& state) {
    const std::string xml = page(static_cast<int>(state.range(0)));
    // The returned pointer is dropped at the end of the statement, inside the timed loop, so with
    // no other owner the freeing of the tree is measured along with the parsing.
    for (auto _ : state) benchmark::DoNotOptimize(parse(xml, state));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}

// Every path of the table on every item, reading the first node's string value.
void BM_EvaluateItemPaths(benchmark::State& state) {
    const std::string xml = page(static_cast<int>(state.range(0)));
    auto doc = parse(xml, state);
    if (!doc) return;
    // Parsing and finding the items happen before the loop, so neither is part of the time
    // measured.
    const xml::NodeSet items = doc->documentNode().select("./rss/channel/item");
    std::size_t found = 0;
    for (auto _ : state) {
        for (const xml::Node& item : items) {
            for (const std::string& path : itemPaths()) {
                xml::XPathResult result = item.evaluate(path);
                if (!result.ok()) state.SkipWithError("an item path failed");
                // A path that matches nothing is a success with an empty set, hence the test
                // before front(). Adding up the lengths makes each string value count towards a
                // result that is used after the loop.
                if (!result.value().empty()) found += result.value().front().stringValue().size();
            }
        }
    }
    benchmark::DoNotOptimize(found);
    // Counts paths, not feed items: 500 items give 20000 per pass. The rate of BM_MapItems counts
    // whole items, so multiply that one by 40 before comparing the two.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * items.size() * itemPaths().size()));
}

// The same table through the model adapter, one dictionary per item.
void BM_MapItems(benchmark::State& state) {
    const std::string xml = page(static_cast<int>(state.range(0)));
    auto doc = parse(xml, state);
    if (!doc) return;
    const xml::NodeSet items = doc->documentNode().select("./rss/channel/item");
    for (auto _ : state) {
        for (const xml::Node& item : items) {
            auto mapped = xml::dictionaryFromNode(item, itemDescription());
            if (!mapped.ok()) state.SkipWithError("an item did not map");
            benchmark::DoNotOptimize(mapped.value());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * items.size()));
}

// A fresh page each time: parsing, finding the items and mapping them.
void BM_ParseAndMap(benchmark::State& state) {
    const std::string xml = page(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto doc = parse(xml, state);
        // Leaving the loop early is allowed here because parse() has already marked the run as
        // skipped.
        if (!doc) return;
        for (const xml::Node& item : doc->documentNode().select("./rss/channel/item")) {
            auto mapped = xml::dictionaryFromNode(item, itemDescription());
            benchmark::DoNotOptimize(mapped.value());
        }
    }
    // The rate is per byte of page text although mapping is in the time too, so against BM_Parse
    // at the same page size the difference is the cost of finding and mapping the items.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}

// The argument is the number of items on the page. Parsing runs at two sizes, which shows whether
// the bytes per second hold as the page grows.
BENCHMARK(BM_Parse)->Arg(30)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvaluateItemPaths)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapItems)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndMap)->Arg(30)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
