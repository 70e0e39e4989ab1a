// The catalogue page import: parsing, mapping and storing a browse page of 30 items (the browsing
// screens' page) and of 500 items, against libxml2 parsing the same bytes alone.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "API/VLHTTPClient.h"
#include "Model/JInjector.h"
#include "Model/VLChannel.h"
#include "Model/VLCoreDataService.h"
#include "Root/VLAppDelegate.h"
#include "Utilities/VLXMLDictonarySerializer.h"
#include "foundation/Files.h"
#include "foundation/RunLoop.h"
#include "foundation/Strings.h"
#include "xml/Document.h"

namespace {

// One item as the back end sends a film: media group with contents and thumbnails, thumbnails,
// credits, a rating, subtitles and a tagline.
std::string item(int n) {
    const std::string guid = "archive-film-" + std::to_string(n);
    const std::string base = "https://127.0.0.1:8443";
    std::string x;
    x += "<item><guid>" + guid + "</guid><title>Film number " + std::to_string(n) + "</title>";
    x += "<description>A drama from the archive: a town waits for a ship that never comes, and one family "
         "decides to stop waiting.</description>";
    x += "<link>browse/" + guid + "</link><category>Movies/Archive/Drama</category>";
    x += "<media:keywords>Movie, Classic, Drama</media:keywords><tessaro:itemType>media</tessaro:itemType>";
    x += "<tessaro:analyticsLabel>Film " + std::to_string(n) + "</tessaro:analyticsLabel>";
    x += "<tessaro:titleSortName>Film " + std::to_string(n) + "</tessaro:titleSortName>";
    x += "<tessaro:parentGuid>movies-archive</tessaro:parentGuid>";
    x += "<tessaro:parentFolderUri>browse/movies-archive</tessaro:parentFolderUri>";
    x += "<tessaro:savedAsset>false</tessaro:savedAsset><tessaro:bookmark>120</tessaro:bookmark>";
    x += "<houseId>VA-" + std::to_string(100000 + n) + "</houseId><media:status>active</media:status>";
    x += "<media:group>";
    x += "<media:content url=\"" + base + "/tsoffice/client/ios/session/" + guid +
         "?assetId=VA-1\" type=\"application/x-mpegURL\" medium=\"video\" profile=\"VTLM-HLS-FPS\" "
         "expression=\"full\" duration=\"7020\" width=\"1920\" height=\"1080\" bitrate=\"6000000\"/>";
    x +=
        "<media:content url=\"" + base + "/smooth/" + guid +
        "/manifest\" type=\"application/vnd.ms-sstr+xml\" medium=\"video\" profile=\"VTLM-SMOOTH-PlayReady\" "
        "expression=\"full\" duration=\"7020\" width=\"1920\" height=\"1080\" bitrate=\"6000000\"/>";
    for (const char* profile : {"LUMENO-POSTER-LARGE", "LUMENO-BANNER", "VTLM-MOVIE-POSTER-720-405"})
        x += "<media:thumbnail url=\"" + base + "/images/" + guid + "/" + profile +
             ".jpg\" medium=\"image\" width=\"800\" height=\"1200\" profile=\"" + profile + "\"/>";
    x += "</media:group>";
    for (const char* profile : {"LUMENO-THUMB", "VTLM-THUMB-448-252", "LUMENO-POSTER"})
        x += "<media:thumbnail url=\"" + base + "/images/" + guid + "/" + profile +
             ".jpg\" medium=\"image\" width=\"448\" height=\"252\" profile=\"" + profile + "\"/>";
    x += "<media:credit role=\"director\">Dorian Holt</media:credit><media:credit role=\"actor\">Nils "
         "Holt</media:credit>";
    x += "<media:rating scheme=\"urn:vantor:agerating\">11</media:rating>";
    for (const char* lang : {"en", "sv", "fi"})
        x += std::string("<media:subTitle type=\"text/vtt\" lang=\"") + lang + "\" href=\"" + base +
             "/subtitles/" + guid + "/" + lang + ".vtt\"><profile>WEBVTT</profile></media:subTitle>";
    x += "<tessaro:tagline><position>lower left</position><color>#FFFFFF</color><line1>Every map</line1>"
         "<line2>hides a story</line2></tessaro:tagline>";
    return x + "</item>";
}

std::string page(int items, const std::string& guid = "movies-archive") {
    std::string x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\" "
        "xmlns:tessaro=\"http://xmlns.tessaro.example/feed/1.0\" xmlns:dcterms=\"http://purl.org/dc/terms/\">"
        "<channel><guid>" +
        guid + "</guid><title>Film Archive</title><link>browse/" + guid +
        "</link>"
        "<description>Classics from the vault.</description><language>en</language>"
        "<pubDate>2024-06-01T08:00:00GMT</pubDate><ttl>60</ttl>"
        "<tessaro:totalResults>" +
        std::to_string(items) + "</tessaro:totalResults>";
    for (int n = 0; n < items; ++n) x += item(n);
    return x + "</channel></rss>";
}

// A store in a temporary home, set up as the application does at start-up.
class StoreHome {
  public:
    StoreHome() {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/vantor-bench-XXXXXX";
        home_ = ::mkdtemp(pattern.data());
        fnd::files::setHomeOverride(home_);
        VLAppDelegate::sharedAppDelegate()->setupCoreDataStack();
    }
    ~StoreHome() {
        JInjector::defaultInjector()->objectForClass<VLCoreDataService>()->invalidate();
        JInjector::defaultInjector()->removeAllObjectsForTesting();
        fnd::RunLoop::main().runUntilIdle();
        fnd::files::setHomeOverride({});
        std::filesystem::remove_all(home_);
    }

  private:
    std::string home_;
};

void importAndWait(const std::string& xml, benchmark::State& state) {
    auto parsed = xml::Document::parse(xml);
    bool done = false;
    VLHTTPClient::handleXMLResponse(fnd::Value(parsed.value()), 0, true,
                                    [&](fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result) {
                                        if (error || !std::dynamic_pointer_cast<VLChannel>(result))
                                            state.SkipWithError("the import failed");
                                        done = true;
                                    });
    fnd::RunLoop::main().runUntil([&] { return done; }, 60);
}

void BM_LibXml2ParseOnly(benchmark::State& state) {
    const std::string xml = page(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        xmlDocPtr doc =
            xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}

void BM_ParseAndMap(benchmark::State& state) {
    const std::string xml = page(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto parsed = xml::Document::parse(xml);
        fnd::Value channel =
            VLXMLDictonarySerializer::dictionaryFromNode<VLChannel>(parsed.value()->documentNode());
        benchmark::DoNotOptimize(channel);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}

// The whole import of a page already stored (every row is updated), as when a folder is reopened.
void BM_ImportPageAgain(benchmark::State& state) {
    StoreHome home;
    const std::string xml = page(static_cast<int>(state.range(0)));
    importAndWait(xml, state);
    for (auto _ : state) importAndWait(xml, state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}

// The whole import of a page never seen (every row is inserted).
void BM_ImportNewPage(benchmark::State& state) {
    StoreHome home;
    const std::string xml = page(static_cast<int>(state.range(0)), "bench-folder-000000");
    int folder = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string fresh =
            fnd::replaceAll(xml, "bench-folder-000000", "bench-folder-" + std::to_string(++folder));
        state.ResumeTiming();
        importAndWait(fresh, state);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}

BENCHMARK(BM_LibXml2ParseOnly)->Arg(30)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndMap)->Arg(30)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportPageAgain)->Arg(30)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportNewPage)->Arg(30)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
