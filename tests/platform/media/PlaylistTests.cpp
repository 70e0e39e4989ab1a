// HLS playlist parsing: valid playlists, each tag's edges, and malformed input as errors.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "media/Playlist.h"

namespace {

// Feeds literal playlist text to the master and media parsers and checks what comes back: a parsed
// value, or an error with a code and a line number. Both parsers also take the URI the playlist
// came from, against which relative URIs in it resolve. The first tests read one rich playlist of
// each kind field by field. Tables of rows then drive parameterised tests for key selection and
// for malformed text, one row per test case. The last tests cover whole-input limits and randomly
// edited text, where no particular result is expected.
constexpr const char* kBase = "https://cdn.example/streams/t1/master.m3u8";
// Lies one folder below kBase, so a relative name in a media playlist resolves under
// /streams/t1/v0/, while one in the master resolves under /streams/t1/. The expected URIs in the
// tests depend on that difference.
constexpr const char* kMediaBase = "https://cdn.example/streams/t1/v0/index.m3u8";

TEST(MasterPlaylistTest, ReadsVariantsRenditionsAndResolvesURIs) {
    // The version line ends in CRLF and the others in LF, so both endings meet in one text. The
    // plain comment, the unknown tag and the blank line must be passed over without disturbing the
    // entries around them. The second I-frame tag puts URI before BANDWIDTH, so attribute order
    // must not matter.
    const char* text =
        "#EXTM3U\n"
        "#EXT-X-VERSION:5\r\n"
        "#EXT-X-INDEPENDENT-SEGMENTS\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Svenska\",LANGUAGE=\"sv\",DEFAULT=YES,AUTOSELECT="
        "YES,"
        "URI=\"audio/sv/index.m3u8\"\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English, original\",LANGUAGE=\"en\",DEFAULT=NO,"
        "URI=\"../shared/en.m3u8\"\n"
        "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"Svenska\",LANGUAGE=\"sv\",FORCED=NO,"
        "URI=\"/subs/sv.m3u8?x=1\"\n"
        "#EXT-X-MEDIA:TYPE=CLOSED-CAPTIONS,GROUP-ID=\"cc\",NAME=\"CC1\",INSTREAM-ID=\"CC1\"\n"
        "# a comment\n"
        "#EXT-X-SOMETHING-NEW:FOO=1\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=264000,AVERAGE-BANDWIDTH=200000,RESOLUTION=640x360,FRAME-RATE=25.000,"
        "CODECS=\"avc1.4d401f,mp4a.40.2\",AUDIO=\"aud\",SUBTITLES=\"subs\"\n"
        "v0/index.m3u8\n"
        "\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=864000,AUDIO=\"aud\"\n"
        "https://other.example/v2.m3u8\n"
        "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=86000,AVERAGE-BANDWIDTH=40000,RESOLUTION=640x360,"
        "CODECS=\"avc1.4d401f\",URI=\"v0/iframes.m3u8\"\n"
        "#EXT-X-I-FRAME-STREAM-INF:URI=\"/if/v2.m3u8\",BANDWIDTH=120000\n";
    auto parsed = media::parseMasterPlaylist(text, kBase);
    // An ASSERT rather than an EXPECT, because the next line dereferences the result and a failed
    // parse has no playlist to refer to. The parser's own message is printed on failure.
    ASSERT_TRUE(parsed) << parsed.error()->localizedDescription();
    const auto& m = *parsed;
    EXPECT_EQ(m.version, 5);
    EXPECT_TRUE(m.independentSegments);
    // The size is asserted before indexing: with fewer entries the lines below would read past the
    // end of the vector.
    ASSERT_EQ(m.variants.size(), 2u);
    EXPECT_EQ(m.variants[0].bandwidth, 264000);
    EXPECT_EQ(m.variants[0].averageBandwidth, 200000);
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // comma in {640, 360} would otherwise split the macro's arguments.
    EXPECT_EQ(m.variants[0].resolution, (media::Resolution{640, 360}));
    EXPECT_EQ(m.variants[0].codecs, "avc1.4d401f,mp4a.40.2");
    EXPECT_DOUBLE_EQ(*m.variants[0].frameRate, 25.0);
    // A relative URI replaces the last part of the base path: master.m3u8 goes and v0/index.m3u8
    // takes its place. The next check shows that a URI with its own scheme and host ignores the
    // base.
    EXPECT_EQ(m.variants[0].uri, "https://cdn.example/streams/t1/v0/index.m3u8");
    EXPECT_EQ(m.variants[1].uri, "https://other.example/v2.m3u8");
    EXPECT_FALSE(m.variants[1].resolution);
    ASSERT_EQ(m.iFrameStreams.size(), 2u);
    EXPECT_EQ(m.iFrameStreams[0].bandwidth, 86000);
    EXPECT_EQ(m.iFrameStreams[0].averageBandwidth, 40000);
    EXPECT_EQ(m.iFrameStreams[0].resolution, (media::Resolution{640, 360}));
    EXPECT_EQ(m.iFrameStreams[0].codecs, "avc1.4d401f");
    EXPECT_EQ(m.iFrameStreams[0].uri, "https://cdn.example/streams/t1/v0/iframes.m3u8");
    // A leading slash starts again from the host's root, so /if/v2.m3u8 loses the /streams/t1 part
    // of the base.
    EXPECT_EQ(m.iFrameStreams[1].uri, "https://cdn.example/if/v2.m3u8");
    EXPECT_FALSE(m.iFrameStreams[1].resolution);
    ASSERT_EQ(m.renditions.size(), 4u);
    EXPECT_EQ(m.renditions[0].uri, "https://cdn.example/streams/t1/audio/sv/index.m3u8");
    EXPECT_TRUE(m.renditions[0].isDefault);
    EXPECT_EQ(m.renditions[1].name, "English, original");  // a comma inside quotes
    // The base folder is /streams/t1/, and the .. climbs out of t1, which gives
    // /streams/shared/en.m3u8.
    EXPECT_EQ(m.renditions[1].uri, "https://cdn.example/streams/shared/en.m3u8");
    EXPECT_EQ(m.renditions[2].uri, "https://cdn.example/subs/sv.m3u8?x=1");
    // Renditions keep the order of their tags, so the captions entry, fourth in the text, is at
    // index 3. It is also the one rendition here with no URI.
    EXPECT_EQ(m.renditions[3].type, media::RenditionType::ClosedCaptions);
    // The lookup goes by type and group ID together: the two AUDIO entries share the group aud,
    // while the subtitles and captions stay out.
    EXPECT_EQ(m.renditionsOf(media::RenditionType::Audio, "aud").size(), 2u);
}

TEST(MediaPlaylistTest, ReadsSegmentsKeysRangesAndMaps) {
    // Tags here differ in how far they reach. A key or a map stays in force for the segments after
    // it until another replaces it, whereas EXTINF, BYTERANGE and DISCONTINUITY belong to the next
    // segment alone. The five segments are arranged so that each kind of reach shows up in the
    // checks below.
    const char* text =
        "#EXTM3U\n"
        "#EXT-X-VERSION:5\n"
        "#EXT-X-TARGETDURATION:6\n"
        "#EXT-X-MEDIA-SEQUENCE:40\n"
        "#EXT-X-PLAYLIST-TYPE:VOD\n"
        "#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"720@0\"\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"skd://VA-1\"\n"
        "#EXTINF:6.000,first\n"
        "seg0.ts\n"
        "#EXT-X-BYTERANGE:1000@200\n"
        "#EXTINF:5.5,\n"
        "all.ts\n"
        "#EXT-X-BYTERANGE:500\n"
        "#EXTINF:6,\n"
        "all.ts\n"
        "#EXT-X-DISCONTINUITY\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\",IV=0x000102030405060708090A0B0C0D0E0F\n"
        "#EXTINF:2.25,\n"
        "seg3.ts\n"
        "#EXT-X-KEY:METHOD=NONE\n"
        "#EXTINF:1,\n"
        "seg4.ts\n"
        "#EXT-X-ENDLIST\n";
    auto parsed = media::parseMediaPlaylist(text, kMediaBase);
    ASSERT_TRUE(parsed) << parsed.error()->localizedDescription();
    const auto& p = *parsed;
    EXPECT_EQ(p.targetDuration, 6);
    EXPECT_EQ(p.mediaSequence, 40);
    EXPECT_EQ(p.playlistType, media::PlaylistType::VOD);
    EXPECT_TRUE(p.endList);
    ASSERT_EQ(p.segments.size(), 5u);
    EXPECT_EQ(p.segments[0].title, "first");
    EXPECT_EQ(p.segments[0].sequenceNumber, 40);
    // Numbers count up from the media sequence: 40 for the first segment, so 40 + 4 = 44 for the
    // fifth.
    EXPECT_EQ(p.segments[4].sequenceNumber, 44);
    EXPECT_EQ(p.segments[0].key->uri, "skd://VA-1");  // kept as written
    EXPECT_EQ(p.segments[0].map->uri, "https://cdn.example/streams/t1/v0/init.mp4");
    // In the text the length comes before the @ and the offset after it, and ByteRange keeps that
    // order: 720 bytes from offset 0.
    EXPECT_EQ(p.segments[0].map->byteRange, (media::ByteRange{720, 0}));
    EXPECT_EQ(p.segments[1].byteRange, (media::ByteRange{1000, 200}));
    // This range gives no offset, so it starts where the last one ended: 200 + 1000 = 1200. That
    // works because both segments name all.ts; the malformed table has the case where the names
    // differ.
    EXPECT_EQ(p.segments[2].byteRange, (media::ByteRange{500, 1200}));  // follows the previous range
    EXPECT_FALSE(p.segments[1].discontinuity);
    EXPECT_TRUE(p.segments[3].discontinuity);
    EXPECT_EQ(p.segments[3].key->uri, "https://cdn.example/streams/t1/v0/key.bin");
    // The IV is optional, so its presence is asserted before it is dereferenced. Its 32 hex digits
    // make 16 bytes in written order, which puts the final pair, 0F, at index 15.
    ASSERT_TRUE(p.segments[3].key->iv);
    EXPECT_EQ((*p.segments[3].key->iv)[15], 0x0F);
    // METHOD=NONE ends encryption from that point on, so the last segment has no key although the
    // one before it has.
    EXPECT_FALSE(p.segments[4].key);
    // A start time is the sum of the durations before it: 6 + 5.5 + 6 = 17.5. Adding the last two,
    // 2.25 and 1, gives the total of 20.75 below.
    EXPECT_DOUBLE_EQ(p.segments[3].startTime, 17.5);
    EXPECT_DOUBLE_EQ(p.totalDuration(), 20.75);
    // The segments start at 0, 6, 11.5, 17.5 and 19.75 s. A time equal to a start belongs to the
    // segment that starts there, so 6.0 gives 1, and 19.9 falls in the last segment. A time past
    // the end, such as 500, gives the last index rather than an error.
    EXPECT_EQ(p.segmentIndexAt(0), 0);
    EXPECT_EQ(p.segmentIndexAt(6.0), 1);
    EXPECT_EQ(p.segmentIndexAt(19.9), 4);
    EXPECT_EQ(p.segmentIndexAt(500), 4);
}

// Without EXT-X-ENDLIST a playlist is still valid and merely reports that it may grow. With no
// EXT-X-PLAYLIST-TYPE its type is None.
TEST(MediaPlaylistTest, LiveAndEventPlaylistsHaveNoEnd) {
    auto live = media::parseMediaPlaylist("#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\na.ts\n", kMediaBase);
    ASSERT_TRUE(live);
    EXPECT_FALSE(live->endList);
    EXPECT_EQ(live->playlistType, media::PlaylistType::None);
    // An event playlist may be read before its first segment exists, so an empty segment list is a
    // success here and not an error.
    auto event = media::parseMediaPlaylist("#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-PLAYLIST-TYPE:EVENT\n",
                                           kMediaBase);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->playlistType, media::PlaylistType::Event);
    EXPECT_TRUE(event->segments.empty());
}

// Keys of several formats stay in force together, one per format, in order; the key path gets the
// first it can decrypt with, or the first at all when it can use none (and then fails on its format).
struct KeysInForce {
    // Also becomes part of the generated test name, so it must be unique within the table even
    // after punctuation turns into underscores.
    const char* name;
    const char* tags;     // EXT-X-KEY lines before the one segment
    const char* formats;  // of the segment's keys, in order, joined by spaces
    const char* chosen;   // the chosen key's URI; empty: not encrypted
};

class KeysInForceTest : public ::testing::TestWithParam<KeysInForce> {};

// Wraps the row's key lines in an otherwise minimal playlist with a single segment, then compares
// the segment's list of keys and the one chosen from it. The last check ties the segment's own key
// field to preferredKey, so the two cannot drift apart.
TEST_P(KeysInForceTest, AllApplyAndTheSupportedOneIsChosen) {
    const KeysInForce& c = GetParam();
    auto parsed = media::parseMediaPlaylist(
        std::string("#EXTM3U\n#EXT-X-TARGETDURATION:6\n") + c.tags + "#EXTINF:6,\na.ts\n#EXT-X-ENDLIST\n",
        kMediaBase);
    ASSERT_TRUE(parsed) << parsed.error()->localizedDescription();
    // A reference into the parsed playlist, so parsed has to stay alive for the rest of the test.
    // Using at() makes a missing segment an exception instead of an undefined read.
    const media::Segment& s = parsed->segments.at(0);
    std::string formats;
    // A space goes before every format but the first. With no keys the loop does not run and the
    // string stays empty, as the NONE row expects.
    for (const auto& k : s.keys) formats += (formats.empty() ? "" : " ") + k->keyFormat;
    EXPECT_EQ(formats, c.formats);
    EXPECT_EQ(s.key ? s.key->uri : std::string(), c.chosen);
    EXPECT_EQ(s.key, media::preferredKey(s.keys));
}

const KeysInForce kKeysInForce[] = {
    {"identity alone", "#EXT-X-KEY:METHOD=AES-128,URI=\"skd://VA-1\"\n", "identity", "skd://VA-1"},
    {"identity after two commercial formats",
     "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://fps\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
     "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"data:text/plain;base64,AAAA\","
     "KEYFORMAT=\"urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed\"\n"
     "#EXT-X-KEY:METHOD=AES-128,URI=\"skd://VA-1\"\n",
     "com.apple.streamingkeydelivery urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed identity", "skd://VA-1"},
    {"identity first, then another format",
     "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\"\n"
     "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://fps\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n",
     "identity com.apple.streamingkeydelivery", "https://cdn.example/streams/t1/v0/key.bin"},
    {"none supported: the first, to fail on its format",
     "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://fps\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
     "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"data:text/plain;base64,AAAA\","
     "KEYFORMAT=\"urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed\"\n",
     "com.apple.streamingkeydelivery urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed", "skd://fps"},
    {"a new key replaces its own format only, in place",
     "#EXT-X-KEY:METHOD=AES-128,URI=\"skd://old\"\n"
     "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://fps\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
     "#EXT-X-KEY:METHOD=AES-128,URI=\"skd://new\"\n",
     "identity com.apple.streamingkeydelivery", "skd://new"},
    {"AES-128 in a commercial format is not the identity key",
     "#EXT-X-KEY:METHOD=AES-128,URI=\"skd://x\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n",
     "com.apple.streamingkeydelivery", "skd://x"},
    {"NONE ends every format",
     "#EXT-X-KEY:METHOD=AES-128,URI=\"skd://VA-1\"\n"
     "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://fps\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
     "#EXT-X-KEY:METHOD=NONE\n",
     "", ""},
};

INSTANTIATE_TEST_SUITE_P(Table, KeysInForceTest, ::testing::ValuesIn(kKeysInForce), [](const auto& info) {
    std::string n = info.param.name;
    // The loop variable is a reference because the name is changed in place. GoogleTest accepts
    // only letters, digits and underscores in these names, so "NONE ends every format" becomes
    // NONE_ends_every_format. The cast matters because isalnum is undefined for a negative char.
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

// One row of either malformed table, shared by the media and master tests. The text is a C string
// and so ends at its first NUL, which is why input holding a NUL byte has a test of its own.
struct Malformed {
    const char* name;
    const char* text;
    int code;
    // Counted from 1, and part of what the parser promises: a change that reports the right code
    // on another line fails the test.
    int line;
};

class MalformedMediaPlaylistTest : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedMediaPlaylistTest, IsAnErrorWithItsLine) {
    const Malformed& c = GetParam();
    auto parsed = media::parseMediaPlaylist(c.text, kMediaBase);
    // Asserted before error() is dereferenced, since a successful parse would leave no error to
    // ask.
    ASSERT_FALSE(parsed) << c.name;
    EXPECT_EQ(parsed.error()->domain(), media::kPlaylistErrorDomain);
    EXPECT_EQ(parsed.error()->code(), c.code) << parsed.error()->localizedDescription();
    EXPECT_EQ(parsed.error()->userInfo().get("line").integerValue(), c.line)
        << parsed.error()->localizedDescription();
}

// A segment of 10^300 seconds: a finite number, but of no integer.
const std::string kHugeSegment = "#EXTINF:1" + std::string(300, '0') + ",\na.ts\n";
// The table below stores c_str() pointers into this string and the next, so both must be defined
// above it and never modified. Objects in one source file are initialised in order of definition,
// which also puts kHugeSegment first. Converting a double this large to an integer type is
// undefined in C++, so a length check made through such a cast cannot be relied on.
const std::string kHugeAfterTarget = "#EXTM3U\n#EXT-X-TARGETDURATION:6\n" + kHugeSegment;
const std::string kTargetAfterHuge = "#EXTM3U\n" + kHugeSegment + "#EXT-X-TARGETDURATION:6\n";

const Malformed kMalformedMedia[] = {
    {"empty", "", media::PlaylistError::NotAPlaylist, 1},
    {"no header", "#EXT-X-TARGETDURATION:6\n", media::PlaylistError::NotAPlaylist, 1},
    {"html", "<html><body>error</body></html>", media::PlaylistError::NotAPlaylist, 1},
    {"no target duration", "#EXTM3U\n#EXTINF:5,\na.ts\n", media::PlaylistError::MissingAttribute, 3},
    {"target duration zero", "#EXTM3U\n#EXT-X-TARGETDURATION:0\n", media::PlaylistError::BadValue, 2},
    {"target duration negative", "#EXTM3U\n#EXT-X-TARGETDURATION:-6\n", media::PlaylistError::BadValue, 2},
    {"target duration twice", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-TARGETDURATION:6\n",
     media::PlaylistError::Inconsistent, 3},
    {"segment longer than target", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6.6,\na.ts\n",
     media::PlaylistError::Inconsistent, 3},
    {"target after a long segment", "#EXTM3U\n#EXTINF:9,\na.ts\n#EXT-X-TARGETDURATION:6\n",
     media::PlaylistError::Inconsistent, 4},
    {"segment of no integer length", kHugeAfterTarget.c_str(), media::PlaylistError::Inconsistent, 3},
    {"target after a segment of no integer length", kTargetAfterHuge.c_str(),
     media::PlaylistError::Inconsistent, 4},
    {"extinf not a number", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:abc,\na.ts\n",
     media::PlaylistError::BadValue, 3},
    {"extinf nan", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:nan,\na.ts\n", media::PlaylistError::BadValue,
     3},
    {"extinf without uri", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:5,\n",
     media::PlaylistError::Inconsistent, 3},
    {"two extinf", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:5,\n#EXTINF:5,\na.ts\n",
     media::PlaylistError::Inconsistent, 4},
    {"uri without extinf", "#EXTM3U\n#EXT-X-TARGETDURATION:6\na.ts\n", media::PlaylistError::Inconsistent, 3},
    {"bad uri", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:5,\na b.ts\n", media::PlaylistError::BadURI, 4},
    {"sequence after segment",
     "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:5,\na.ts\n#EXT-X-MEDIA-SEQUENCE:3\n",
     media::PlaylistError::Inconsistent, 5},
    {"sequence not a number", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-MEDIA-SEQUENCE:x\n",
     media::PlaylistError::BadValue, 3},
    {"sequence overflow", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-MEDIA-SEQUENCE:99999999999999999999999\n",
     media::PlaylistError::BadValue, 3},
    {"unknown playlist type", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-PLAYLIST-TYPE:LIVE\n",
     media::PlaylistError::BadValue, 3},
    {"key without method", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-KEY:URI=\"k\"\n",
     media::PlaylistError::MissingAttribute, 3},
    {"aes without uri", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-KEY:METHOD=AES-128\n",
     media::PlaylistError::MissingAttribute, 3},
    {"none with uri", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-KEY:METHOD=NONE,URI=\"k\"\n",
     media::PlaylistError::Inconsistent, 3},
    {"unknown method", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-KEY:METHOD=ROT13,URI=\"k\"\n",
     media::PlaylistError::BadValue, 3},
    {"short iv", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0x0102\n",
     media::PlaylistError::BadValue, 3},
    {"iv not hex",
     "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV="
     "0xZZ0102030405060708090A0B0C0D0E0F\n",
     media::PlaylistError::BadValue, 3},
    {"unquoted uri", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-KEY:METHOD=AES-128,URI=k\n",
     media::PlaylistError::BadValue, 3},
    {"unterminated quote", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\n",
     media::PlaylistError::BadValue, 3},
    {"attribute twice", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-KEY:METHOD=AES-128,METHOD=NONE,URI=\"k\"\n",
     media::PlaylistError::BadValue, 3},
    {"byterange without offset first",
     "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-BYTERANGE:100\n#EXTINF:5,\na.ts\n",
     media::PlaylistError::Inconsistent, 5},
    {"byterange offset other uri",
     "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-BYTERANGE:100@0\n#EXTINF:5,\na.ts\n#EXT-X-BYTERANGE:100\n"
     "#EXTINF:5,\nb.ts\n",
     media::PlaylistError::Inconsistent, 8},
    {"byterange garbage", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-BYTERANGE:1x@2\n#EXTINF:5,\na.ts\n",
     media::PlaylistError::BadValue, 5},
    {"byterange at the end", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-BYTERANGE:1@2\n",
     media::PlaylistError::Inconsistent, 3},
    {"map without uri", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-MAP:BYTERANGE=\"1@0\"\n",
     media::PlaylistError::MissingAttribute, 3},
    {"map range without offset",
     "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-MAP:URI=\"i.mp4\",BYTERANGE=\"10\"\n",
     media::PlaylistError::BadValue, 3},
    {"tag after endlist", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-ENDLIST\n#EXTINF:5,\na.ts\n",
     media::PlaylistError::Inconsistent, 4},
    {"master tag", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"x\"\n",
     media::PlaylistError::Inconsistent, 3},
    {"version twice", "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:6\n",
     media::PlaylistError::Inconsistent, 3},
    {"version zero", "#EXTM3U\n#EXT-X-VERSION:0\n#EXT-X-TARGETDURATION:6\n", media::PlaylistError::BadValue,
     2},
    {"byte order mark", "\xEF\xBB\xBF#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:5,\na.ts\n",
     media::PlaylistError::NotAPlaylist, 1},
    {"i-frame stream tag",
     "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=1,URI=\"i\"\n",
     media::PlaylistError::Inconsistent, 3},
    {"too many key formats",
     "#EXTM3U\n#EXT-X-TARGETDURATION:6\n"
     "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\",KEYFORMAT=\"f1\"\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\","
     "KEYFORMAT=\"f2\"\n"
     "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\",KEYFORMAT=\"f3\"\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\","
     "KEYFORMAT=\"f4\"\n"
     "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\",KEYFORMAT=\"f5\"\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\","
     "KEYFORMAT=\"f6\"\n"
     "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\",KEYFORMAT=\"f7\"\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\","
     "KEYFORMAT=\"f8\"\n"
     "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\",KEYFORMAT=\"f9\"\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\","
     "KEYFORMAT=\"f10\"\n"
     "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\",KEYFORMAT=\"f11\"\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\","
     "KEYFORMAT=\"f12\"\n"
     "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\",KEYFORMAT=\"f13\"\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\","
     "KEYFORMAT=\"f14\"\n"
     "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\",KEYFORMAT=\"f15\"\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\","
     "KEYFORMAT=\"f16\"\n"
     "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\",KEYFORMAT=\"f17\"\n",
     media::PlaylistError::Inconsistent, 19},
};

// ValuesIn copies the rows, but a copied row still points at the same text, so the strings behind
// the pointers must last as long as the tests do.
INSTANTIATE_TEST_SUITE_P(Table, MalformedMediaPlaylistTest, ::testing::ValuesIn(kMalformedMedia),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

// A separate fixture type with the same row struct, because a GoogleTest suite is named after its
// class: media and master rows then run as two suites, and both may have a row called "byte order
// mark".
class MalformedMasterPlaylistTest : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedMasterPlaylistTest, IsAnErrorWithItsLine) {
    const Malformed& c = GetParam();
    auto parsed = media::parseMasterPlaylist(c.text, kBase);
    ASSERT_FALSE(parsed) << c.name;
    EXPECT_EQ(parsed.error()->code(), c.code) << parsed.error()->localizedDescription();
    EXPECT_EQ(parsed.error()->userInfo().get("line").integerValue(), c.line)
        << parsed.error()->localizedDescription();
}

const Malformed kMalformedMaster[] = {
    {"no variants", "#EXTM3U\n#EXT-X-VERSION:3\n", media::PlaylistError::Inconsistent, 2},
    {"no bandwidth", "#EXTM3U\n#EXT-X-STREAM-INF:RESOLUTION=1x1\nv.m3u8\n",
     media::PlaylistError::MissingAttribute, 2},
    {"bandwidth text", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=fast\nv.m3u8\n", media::PlaylistError::BadValue,
     2},
    {"bad resolution", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=640-360\nv.m3u8\n",
     media::PlaylistError::BadValue, 2},
    {"zero resolution", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=0x360\nv.m3u8\n",
     media::PlaylistError::BadValue, 2},
    {"stream-inf without uri", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n", media::PlaylistError::Inconsistent,
     2},
    {"stream-inf then tag", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n#EXT-X-STREAM-INF:BANDWIDTH=2\nv.m3u8\n",
     media::PlaylistError::Inconsistent, 3},
    {"uri alone", "#EXTM3U\nv.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n",
     media::PlaylistError::Inconsistent, 2},
    {"media without type", "#EXTM3U\n#EXT-X-MEDIA:GROUP-ID=\"a\",NAME=\"x\"\n",
     media::PlaylistError::MissingAttribute, 2},
    {"media unknown type", "#EXTM3U\n#EXT-X-MEDIA:TYPE=SMELL,GROUP-ID=\"a\",NAME=\"x\"\n",
     media::PlaylistError::BadValue, 2},
    {"media without name", "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\"\n",
     media::PlaylistError::MissingAttribute, 2},
    {"default not yes/no", "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"x\",DEFAULT=TRUE\n",
     media::PlaylistError::BadValue, 2},
    {"default without autoselect",
     "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"x\",DEFAULT=YES,AUTOSELECT=NO\n",
     media::PlaylistError::Inconsistent, 2},
    {"subtitles without uri", "#EXTM3U\n#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",NAME=\"x\"\n",
     media::PlaylistError::MissingAttribute, 2},
    {"captions with uri",
     "#EXTM3U\n#EXT-X-MEDIA:TYPE=CLOSED-CAPTIONS,GROUP-ID=\"c\",NAME=\"x\",URI=\"c.m3u8\"\n",
     media::PlaylistError::Inconsistent, 2},
    {"same name twice",
     "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"x\"\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\","
     "NAME=\"x\"\n",
     media::PlaylistError::Inconsistent, 3},
    {"unknown audio group", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,AUDIO=\"nope\"\nv.m3u8\n",
     media::PlaylistError::Inconsistent, 3},
    {"media playlist tag", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n",
     media::PlaylistError::Inconsistent, 2},
    {"trailing comma", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,\nv.m3u8\n", media::PlaylistError::BadValue,
     2},
    {"lower-case attribute", "#EXTM3U\n#EXT-X-STREAM-INF:bandwidth=1\nv.m3u8\n",
     media::PlaylistError::BadValue, 2},
    {"byte order mark", "\xEF\xBB\xBF#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n",
     media::PlaylistError::NotAPlaylist, 1},
    {"i-frame without uri",
     "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=1\n",
     media::PlaylistError::MissingAttribute, 4},
    {"i-frame uri unquoted",
     "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=1,URI=i.m3u8\n",
     media::PlaylistError::BadValue, 4},
    {"i-frame bad uri",
     "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=1,URI=\"a b\"\n",
     media::PlaylistError::BadURI, 4},
    {"i-frame without bandwidth",
     "#EXTM3U\n#EXT-X-I-FRAME-STREAM-INF:URI=\"i.m3u8\"\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n",
     media::PlaylistError::MissingAttribute, 2},
    {"i-frame bandwidth text", "#EXTM3U\n#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=lots,URI=\"i.m3u8\"\n",
     media::PlaylistError::BadValue, 2},
    {"i-frame bad resolution",
     "#EXTM3U\n#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=1,RESOLUTION=640x,URI=\"i.m3u8\"\n",
     media::PlaylistError::BadValue, 2},
    {"i-frame codecs unquoted", "#EXTM3U\n#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=1,CODECS=avc1,URI=\"i.m3u8\"\n",
     media::PlaylistError::BadValue, 2},
    {"i-frame unknown video group",
     "#EXTM3U\n#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=1,VIDEO=\"cam\",URI=\"i.m3u8\"\n"
     "#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n",
     media::PlaylistError::Inconsistent, 2},
    {"i-frame between stream-inf and its uri",
     "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=1,URI=\"i.m3u8\"\nv.m3u8\n",
     media::PlaylistError::Inconsistent, 3},
};

INSTANTIATE_TEST_SUITE_P(Table, MalformedMasterPlaylistTest, ::testing::ValuesIn(kMalformedMaster),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

// The segment name is fine by itself; the base is what fails. A relative URI cannot be made
// absolute from a base without a scheme, so the whole parse fails instead of yielding an unusable
// URI.
TEST(PlaylistTest, RelativeURIsNeedABaseWithAScheme) {
    auto parsed =
        media::parseMediaPlaylist("#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:5,\na.ts\n", "not a url");
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error()->code(), media::PlaylistError::BadURI);
}

TEST(PlaylistTest, NulBytesAreNotText) {
    // The explicit length is needed because building a string from a bare pointer would stop at
    // the NUL. The count is 8 bytes for the header line, 24 for the target duration and 1 for the
    // NUL, 33 in all, so the text ends with the NUL itself.
    std::string text("#EXTM3U\n#EXT-X-TARGETDURATION:6\n\0\n", 33);
    EXPECT_EQ(media::parseMediaPlaylist(text, kMediaBase).error()->code(),
              media::PlaylistError::NotAPlaylist);
}

TEST(PlaylistTest, TooLargeIsRefused) {
    std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:6\n";
    // The filler forms a single comment line, which would be ignored in a smaller text, so size is
    // what is left to refuse. The 32 bytes already there push the total over the limit by 32.
    text.append(media::kMaxPlaylistBytes, '#');
    EXPECT_EQ(media::parseMediaPlaylist(text, kMediaBase).error()->code(),
              media::PlaylistError::NotAPlaylist);
}

// Mutations of a valid playlist never crash and give either a playlist or an error, never both.
TEST(PlaylistTest, HostileMutationsGiveAPlaylistOrAnError) {
    // One master and one media playlist, each well-formed before editing, so that small edits
    // reach deep into the parsers instead of failing at the header.
    const std::string seeds[] = {
        "#EXTM3U\n#EXT-X-VERSION:5\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"S\",LANGUAGE=\"sv\","
        "DEFAULT=YES,"
        "AUTOSELECT=YES,URI=\"a/"
        "sv.m3u8\"\n#EXT-X-STREAM-INF:BANDWIDTH=264000,RESOLUTION=640x360,AUDIO=\"aud\"\nv0.m3u8\n",
        "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-MEDIA-SEQUENCE:1\n#EXT-X-KEY:METHOD=AES-128,URI=\"skd://"
        "x\","
        "IV=0x000102030405060708090A0B0C0D0E0F\n#EXT-X-BYTERANGE:10@0\n#EXTINF:6.0,\na.ts\n#EXT-X-MAP:URI="
        "\"i\"\n"
        "#EXTINF:6.0,\nb.ts\n#EXT-X-ENDLIST\n"};
    // A fixed seed makes one build try the same texts on every run, so a failure can be
    // reproduced. The generator is shared by both seeds and all rounds; adding a call to it
    // anywhere changes every text that follows.
    std::mt19937 random(17);
    // Mostly the characters that carry structure in a playlist, such as separators, quotes, digits
    // and line ends, plus a byte, 0xFF, that never occurs in UTF-8.
    const char alphabet[] = "#:,=\"@x0123456789\n\r\xff";
    // Counts successful parses over the 6000 texts. Without the check on it at the end, a parser
    // that refused everything would pass this test.
    int results = 0;
    for (const auto& seed : seeds)
        for (int round = 0; round < 3000; ++round) {
            std::string text = seed;
            // The number of edits is drawn once, when the loop starts: random() % 4 is 0 to 3,
            // which makes 1 to 4 edits, each applied to the outcome of the one before.
            for (int edits = 1 + int(random() % 4); edits > 0; --edits) {
                std::size_t at = random() % text.size();
                switch (random() % 3) {
                    case 0:
                        // The size of the array includes the terminating NUL; taking off 1 keeps
                        // that byte from being picked.
                        text[at] = alphabet[random() % (sizeof alphabet - 1)];
                        break;
                    case 1:
                        // Removes 1 to 8 bytes. Near the end of the text erase simply stops at the
                        // end, so no bound check is needed.
                        text.erase(at, 1 + random() % 8);
                        break;
                    default:
                        // Copies up to 29 bytes of the text to another place in it, which yields
                        // repeated tags, attributes and half lines. substr makes its own copy
                        // first, so inserting into the same string is fine.
                        text.insert(at, text.substr(random() % text.size(), random() % 30));
                }
                // The next edit takes a remainder by text.size(), which is undefined for zero, so
                // the text must never be left empty.
                if (text.empty()) text = "#";
            }
            // Every text goes to both parsers whichever seed it came from, so each parser also
            // meets the other kind's tags in damaged form.
            auto m = media::parseMasterPlaylist(text, kBase);
            auto p = media::parseMediaPlaylist(text, kMediaBase);
            // A failure always carries its error.
            EXPECT_TRUE(m || m.error());
            EXPECT_TRUE(p || p.error());
            results += bool(m) + bool(p);
        }
    EXPECT_GT(results, 0);  // some mutations stay valid
}

}  // namespace
