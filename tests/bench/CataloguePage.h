// The catalogue page the import benchmarks parse: a browse page of `items` films as the back end
// sends it. Shared by the import benchmarks and the bare libxml2 floor, so that both read the same bytes.
#pragma once

#include <string>

namespace bench {

// One item as the back end sends a film: media group with contents and thumbnails, thumbnails,
// credits, a rating, subtitles and a tagline.
inline std::string item(int n) {
    // Everything that differs between two items comes from `n`, with no clock or random source, so
    // the same `n` gives the same bytes on every run. The guid is also built into the link and the
    // stream, image and subtitle URLs: item 7 is "archive-film-7" in all of them.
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
    // Adding 100000 keeps the number at six digits for `n` from 0 to 899999: item 7 gets
    // VA-100007. The assetId in the stream URL below is a fixed VA-1 and does not follow it.
    x += "<houseId>VA-" + std::to_string(100000 + n) + "</houseId><media:status>active</media:status>";
    x += "<media:group>";
    x += "<media:content url=\"" + base + "/tsoffice/client/ios/session/" + guid +
         "?assetId=VA-1\" type=\"application/x-mpegURL\" medium=\"video\" profile=\"VTLM-HLS-FPS\" "
         "expression=\"full\" duration=\"7020\" width=\"1920\" height=\"1080\" bitrate=\"6000000\"/>";
    x +=
        "<media:content url=\"" + base + "/smooth/" + guid +
        "/manifest\" type=\"application/vnd.ms-sstr+xml\" medium=\"video\" profile=\"VTLM-SMOOTH-PlayReady\" "
        "expression=\"full\" duration=\"7020\" width=\"1920\" height=\"1080\" bitrate=\"6000000\"/>";
    // These three thumbnails must be added before the group is closed, which makes them children
    // of media:group. Each profile name serves twice, as the image's file name and as the profile
    // attribute.
    for (const char* profile : {"LUMENO-POSTER-LARGE", "LUMENO-BANNER", "VTLM-MOVIE-POSTER-720-405"})
        x += "<media:thumbnail url=\"" + base + "/images/" + guid + "/" + profile +
             ".jpg\" medium=\"image\" width=\"800\" height=\"1200\" profile=\"" + profile + "\"/>";
    x += "</media:group>";
    // Same element, but now a direct child of the item, so a reader meets thumbnails at two
    // depths, three at each.
    for (const char* profile : {"LUMENO-THUMB", "VTLM-THUMB-448-252", "LUMENO-POSTER"})
        x += "<media:thumbnail url=\"" + base + "/images/" + guid + "/" + profile +
             ".jpg\" medium=\"image\" width=\"448\" height=\"252\" profile=\"" + profile + "\"/>";
    x += "<media:credit role=\"director\">Dorian Holt</media:credit><media:credit role=\"actor\">Nils "
         "Holt</media:credit>";
    x += "<media:rating scheme=\"urn:vantor:agerating\">11</media:rating>";
    // The std::string around the first literal is needed: `lang` is a plain pointer, and two
    // character pointers cannot be joined with +.
    for (const char* lang : {"en", "sv", "fi"})
        x += std::string("<media:subTitle type=\"text/vtt\" lang=\"") + lang + "\" href=\"" + base +
             "/subtitles/" + guid + "/" + lang + ".vtt\"><profile>WEBVTT</profile></media:subTitle>";
    x += "<tessaro:tagline><position>lower left</position><color>#FFFFFF</color><line1>Every map</line1>"
         "<line2>hides a story</line2></tessaro:tagline>";
    return x + "</item>";
}

// `guid` names only the channel and its link; the items keep movies-archive as their parent
// whatever is passed. It is inserted unescaped, so a & or < in it would break the XML.
inline std::string page(int items, const std::string& guid = "movies-archive") {
    // The root declares the media and tessaro prefixes that item() uses, so an item's text is
    // namespace-valid only inside this wrapper.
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
    // Numbering starts at 0, so page(30) holds films 0 to 29 and matches its totalResults of 30.
    // With 0 items the channel is still well formed, just without any item.
    for (int n = 0; n < items; ++n) x += item(n);
    return x + "</channel></rss>";
}

}  // namespace bench
