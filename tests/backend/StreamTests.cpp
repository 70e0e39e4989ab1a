// The HLS streams and the key server of the back end.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include "BackendTestSupport.h"
#include "Streams.h"
#include "VantorBuildConfig.h"

namespace vantor::backend::testing {
namespace {

constexpr const char* kGuid = "movie-cartographers-daughter";
constexpr const char* kContentId = "VA-100001";

// Builds the body of a key request: "VSPC", a byte 1, the SHA-256 of the certificate, the id's
// length in two bytes with the high one first, the id, and 16 bytes of 0x5A. For "VA-100001" the
// length bytes are 0 and 9 and the whole is 4 + 1 + 32 + 2 + 9 + 16 = 64 bytes. An empty
// `certificate` stands for the one in the source tree, so passing any other text gives an envelope
// with a different digest.
std::string envelope(const std::string& contentId, std::string certificate = {}) {
    if (certificate.empty()) {
        std::ifstream in(std::string(VANTOR_SOURCE_DIR) + "/resources/vantorlumeno.der", std::ios::binary);
        certificate.assign(std::istreambuf_iterator<char>(in), {});
    }
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(certificate.data()), certificate.size(), digest);
    std::string out = "VSPC";
    out.push_back(1);
    out.append(reinterpret_cast<char*>(digest), sizeof digest);
    out.push_back(char(contentId.size() >> 8));
    out.push_back(char(contentId.size() & 0xFF));
    out += contentId;
    out.append(16, '\x5A');
    return out;
}

// Undoes a segment's AES-128-CBC with PKCS#7 padding. The result is empty when OpenSSL refuses the
// data, for instance when the padding is damaged, and the tests take emptiness as that failure.
// The key must hold 16 bytes: OpenSSL reads that many and is not told the string's length.
std::string decrypt(const std::string& data, const std::string& key, long long sequence) {
    unsigned char iv[16] = {};
    // The sequence number fills the IV's last eight bytes in big-endian order, the first eight
    // staying zero, as HLS does for a key without an IV of its own. Segment 1039 is 0x040F, so
    // iv[14] becomes 0x04 and iv[15] becomes 0x0F.
    for (int i = 0; i < 8; ++i) iv[15 - i] = (unsigned long long)(sequence) >> (8 * i) & 0xFF;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::string out(data.size(), '\0');
    int n1 = 0, n2 = 0;
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key.data()), iv) == 1 &&
              EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n1,
                                reinterpret_cast<const unsigned char*>(data.data()), int(data.size())) == 1 &&
              EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n1, &n2) == 1;
    // Freed before the result is looked at, so the failing path releases the context too.
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return {};
    // The padding is dropped here: the buffer was made as long as the ciphertext, and n1 + n2
    // counts the plain bytes alone.
    out.resize(std::size_t(n1 + n2));
    return out;
}

// What a clear segment holds, decoded with libavformat and libavcodec from memory.
struct Decoded {
    // Set by decode() on its way out, and true just when `error` is empty. The other fields keep
    // what was gathered before a failure, so check this first.
    bool ok = false;
    std::string error;
    int width = 0, height = 0;
    // One decoded picture, in the order the decoder gives them out.
    struct Picture {
        std::int64_t pts = 0;  // 90 kHz
        bool key = false;
        // The number drawn into the picture itself, read back by readMarker(): the title's code in
        // the top byte and the picture's number within the title in the lower 24 bits.
        std::uint32_t marker = 0;
    };
    std::vector<Picture> pictures;
    int sampleRate = 0;
    // -1 means that no audio packet has been seen. Both come from the packets, not from the
    // decoded frames.
    std::int64_t firstAudioPts = -1, endAudioPts = -1;  // 90 kHz, end = last packet's pts + duration
    std::vector<float> samples;                         // the first channel
};

// Reads the number back from the brightness of a row of blocks, the leftmost being the highest
// bit: blocks light, dark, light would add the bits 101, which is 5. The position comes from the
// same markerBand() geometry for whatever size the frame has, so one reader serves all the
// variants.
std::uint32_t readMarker(const AVFrame& frame) {
    const streams::MarkerBand band = streams::markerBand(frame.width, frame.height);
    std::uint32_t value = 0;
    // Each block is sampled at its centre, both ways, because lossy compression blurs the edges
    // where a light block meets a dark one.
    const int y = band.y + band.height / 2;
    for (int bit = 0; bit < streams::kMarkerBits; ++bit) {
        const int x = band.x + bit * band.blockWidth + band.blockWidth / 2;
        // Plane 0 holds the luma, and linesize is the stride of a row, which may be wider than the
        // picture. Anything above the middle value of 128 counts as a 1.
        value = (value << 1) | (frame.data[0][y * frame.linesize[0] + x] > 128 ? 1u : 0u);
    }
    return value;
}

// With `strict`, damage fails the decoding instead of being concealed, as the player decodes.
Decoded decode(const std::string& ts, bool strict = false) {
    Decoded out;
    // The read position over the caller's string, handed to libavformat as the callback's opaque
    // pointer. It points at `ts` without copying, which works because the demuxer is closed before
    // decode() returns.
    struct Reader {
        const std::string* data;
        std::size_t at = 0;
    } reader{&ts};
    constexpr int kBufferSize = 4096;
    // It must come from av_malloc: libavformat may replace the buffer of an AVIOContext by one of
    // its own, and frees the old one with its own allocator.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    AVIOContext* io = avio_alloc_context(
        buffer, kBufferSize, 0, &reader,
        [](void* opaque, uint8_t* to, int size) -> int {
            auto* r = static_cast<Reader*>(opaque);
            const std::size_t n = std::min<std::size_t>(std::size_t(size), r->data->size() - r->at);
            // The end has to be told as AVERROR_EOF; a read callback must not answer 0 for it.
            if (n == 0) return AVERROR_EOF;
            std::memcpy(to, r->data->data() + r->at, n);
            r->at += n;
            return int(n);
        },
        nullptr, nullptr);
    AVFormatContext* format = avformat_alloc_context();
    // Setting `pb` before the open makes the demuxer read through the callback instead of opening
    // a file. It also leaves the AVIOContext ours to free, which finish() does.
    format->pb = io;
    // The format is named rather than probed, so the bytes are read as a transport stream or not
    // at all.
    const AVInputFormat* mpegts = av_find_input_format("mpegts");
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Indexed by stream number; an entry stays null for a stream without a decoder, and its
    // packets are then skipped.
    AVCodecContext* codecs[8] = {};
    // The one way out of decode(), on success as on failure: it frees everything and sets `ok`
    // from the error text, empty meaning success. The demuxer is closed before the I/O context it
    // reads through, and the buffer is freed by way of io->buffer because that may no longer be
    // the one allocated above.
    auto finish = [&](std::string error) {
        for (auto*& c : codecs) avcodec_free_context(&c);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avformat_close_input(&format);
        av_freep(&io->buffer);
        avio_context_free(&io);
        out.error = std::move(error);
        out.ok = out.error.empty();
        return out;
    };
    if (avformat_open_input(&format, nullptr, mpegts, nullptr) < 0) {
        format = nullptr;  // freed by the failed open
        return finish("not a transport stream");
    }
    // Reads ahead to learn the codec parameters copied below. The packets it takes are kept by
    // libavformat and come again from av_read_frame, so no picture is lost to it.
    if (avformat_find_stream_info(format, nullptr) < 0) return finish("no stream info");
    for (unsigned i = 0; i < format->nb_streams && i < 8; ++i) {
        const AVCodecParameters* par = format->streams[i]->codecpar;
        const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
        if (!decoder) continue;
        codecs[i] = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codecs[i], par);
        // Tells the decoder the unit of the packets' timestamps, which in a transport stream is
        // 1/90000 s.
        codecs[i]->pkt_timebase = format->streams[i]->time_base;
        // Makes the decoder check more and return an error at what it finds. Without these flags
        // it may conceal damage and hand out a picture all the same.
        if (strict) codecs[i]->err_recognition = AV_EF_EXPLODE | AV_EF_CRCCHECK | AV_EF_BITSTREAM;
        if (avcodec_open2(codecs[i], decoder, nullptr) < 0) return finish("decoder does not open");
    }
    // Takes out every frame the decoder has ready. EAGAIN (it wants another packet) and EOF (it
    // has been flushed) end the loop as success; any other negative code is a failure. It runs
    // after each packet, so the decoder's output is empty when the next one is sent.
    auto receive = [&](AVCodecContext* c) {
        for (int rc; (rc = avcodec_receive_frame(c, frame)) != AVERROR(EAGAIN) && rc != AVERROR_EOF;) {
            // A decoder can return a frame and merely flag it as damaged, so in strict mode the
            // flags count as a failure as well.
            if (rc < 0 || (strict && frame->decode_error_flags)) return false;
            if (c->codec_type == AVMEDIA_TYPE_VIDEO) {
                out.width = frame->width;
                out.height = frame->height;
                out.pictures.push_back({frame->pts, frame->key_frame != 0, readMarker(*frame)});
            } else if (c->codec_type == AVMEDIA_TYPE_AUDIO) {
                out.sampleRate = frame->sample_rate;
                // FFmpeg's AAC decoder gives planar floats, a plane for each channel, so plane 0
                // is the first channel and holds nb_samples values. Other sample formats would be
                // misread here.
                const auto* s = reinterpret_cast<const float*>(frame->extended_data[0]);
                out.samples.insert(out.samples.end(), s, s + frame->nb_samples);
            }
            av_frame_unref(frame);
        }
        return true;
    };
    while (av_read_frame(format, packet) >= 0) {
        AVCodecContext* c = packet->stream_index < 8 ? codecs[packet->stream_index] : nullptr;
        if (c && c->codec_type == AVMEDIA_TYPE_AUDIO) {
            // The first packet sets the start once, which the -1 guards; the end is overwritten by
            // each packet, so the last one's stays. Two neighbouring segments join without a gap
            // when one's end equals the other's start.
            if (out.firstAudioPts < 0) out.firstAudioPts = packet->pts;
            out.endAudioPts = packet->pts + packet->duration;
        }
        if (c && avcodec_send_packet(c, packet) < 0) {
            av_packet_unref(packet);
            return finish("a packet does not decode");
        }
        av_packet_unref(packet);
        if (c && !receive(c)) return finish("a picture does not decode");
    }
    for (auto* c : codecs)
        if (c) {
            // A null packet flushes the decoder. It may hold pictures back for reordering, and
            // without this the last ones of a segment would be missing from the count.
            avcodec_send_packet(c, nullptr);
            if (!receive(c)) return finish("a picture does not decode");
        }
    return finish({});
}

// The tone's frequency from its rising zero crossings.
double pitchOf(const std::vector<float>& samples, int rate) {
    // The crossings bound whole periods, so n of them span n - 1 periods. At 48000 samples a
    // second, crossings at samples 100, 200 and 300 give 2 * 48000 / 200 = 480 Hz. Counting
    // between the first and last crossing leaves out the partial periods at both ends.
    int first = -1, last = -1, crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (first < 0) first = int(i);
            last = int(i);
            ++crossings;
        }
    // With fewer than two crossings there is no period to measure, and last - first would be 0, so
    // the answer is 0.
    return crossings > 1 ? double(crossings - 1) * rate / (last - first) : 0.0;
}

// Fetches segments over HTTP as a player would and opens them up with the helpers above: segment()
// gives the bytes as served, clearSegment() decrypts and decodes them. The helpers use EXPECT,
// which notes a failure but lets the test go on, so tests that need the result assert on it
// themselves.
class StreamTest : public BackendTest {
  protected:
    void SetUp() override {
        av_log_set_level(AV_LOG_FATAL);  // the damaged segments are meant to fail; no need to hear it
        BackendTest::SetUp();
    }
    // The title's key, as the key server hands it to a signed-in device.
    std::string keyFromKeyServer() {
        const std::string token = signIn();
        auto res =
            client()->Post(withQuery("/tsoffice/drm/fps/", {{"keyId", kContentId}, {"assetId", kGuid}}),
                           {{"X-Tessaro-DeviceId", kDevice}, {"X-Tessaro-DeviceToken", token}},
                           envelope(kContentId), "application/octet-stream");
        EXPECT_TRUE(res && res->status == 200);
        // Without a reply the key is empty, which decrypt() cannot work with; callers can check
        // for 16 bytes before going on.
        return res ? res->body : std::string();
    }
    // `track` is the folder under the title, such as "v0", its alias "v_1" or "audio/sv", and
    // `index` counts from 0. The body is returned whatever the status, so after a failed
    // expectation it may be an error's text.
    std::string segment(const std::string& track, int index) {
        auto res = client()->Get(std::string("/streams/") + kGuid + "/" + track + "/seg" +
                                 std::to_string(index) + ".ts");
        EXPECT_TRUE(res && res->status == 200) << track << " " << index;
        return res ? res->body : std::string();
    }
    // The index serves twice: it names the file and it is the sequence number that makes the IV.
    // Decoding is the lenient kind.
    Decoded clearSegment(const std::string& key, const std::string& track, int index) {
        const std::string clear = decrypt(segment(track, index), key, index);
        EXPECT_FALSE(clear.empty()) << track << " " << index;
        return decode(clear);
    }
};

TEST_F(StreamTest, TheSessionURLLeadsToAMasterPlaylist) {
    const std::string token = signIn();
    auto session = get(std::string("/tsoffice/client/ios/session/") + kGuid,
                       {{"assetId", kContentId}, {"responseType", "xml"}}, token);
    ASSERT_TRUE(session && session->status == 200);
    std::string url = Doc(session->body).first("/result/url");
    // The session gives an absolute URL, while client() is asked for paths, so the server's own
    // base is checked for and then cut off. rfind(prefix, 0) == 0 means "starts with".
    const std::string prefix = server.baseURL();
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
    auto master = client()->Get(url.substr(prefix.size()));
    ASSERT_TRUE(master);
    EXPECT_EQ(master->status, 200);
    EXPECT_EQ(master->get_header_value("Content-Type"), "application/x-mpegURL");
    EXPECT_EQ(master->body.rfind("#EXTM3U\n", 0), 0u);
    EXPECT_NE(master->body.find("TYPE=SUBTITLES"), std::string::npos);
    EXPECT_EQ(client()->Get("/streams/no-such-title/master.m3u8")->status, 404);
    EXPECT_EQ(client()->Get("/streams/series-drama/master.m3u8")->status, 404);  // not playable
}

// The variants sit in folders "v_<n>" whose prefix names the seek thumbnails beside the master
// playlist: one JPEG per second of the title, drawn with the video's time code.
TEST_F(StreamTest, TheMasterNamesThumbnailFoldersAndEverySecondHasAPicture) {
    const std::string base = std::string("/streams/") + kGuid;
    auto master = client()->Get(base + "/master.m3u8");
    ASSERT_TRUE(master && master->status == 200);
    EXPECT_NE(master->body.find("#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH="), std::string::npos);
    // The line breaks on both sides make sure that this is a whole line of the playlist and not
    // part of a longer path.
    EXPECT_NE(master->body.find("\nv_1/index.m3u8\n"), std::string::npos);
    auto folder = client()->Get(base + "/v_1/index.m3u8");
    auto plain = client()->Get(base + "/v1/index.m3u8");
    ASSERT_TRUE(folder && plain);
    EXPECT_EQ(folder->status, 200);
    // "v_1" and "v1" are two names for one variant, and their playlists have to be the same to the
    // byte.
    EXPECT_EQ(folder->body, plain->body);

    auto picture = [&](const std::string& name) { return client()->Get(base + "/images_1/" + name); };
    auto zero = picture("v_1.00000.jpg");
    auto second42 = picture("v_1.00042.jpg");
    ASSERT_TRUE(zero && second42);
    EXPECT_EQ(zero->status, 200);
    EXPECT_EQ(second42->get_header_value("Content-Type"), "image/jpeg");
    EXPECT_EQ(second42->body.substr(0, 2), std::string("\xFF\xD8")) << "a JPEG";
    EXPECT_NE(zero->body, second42->body) << "each second shows its own time code";
    EXPECT_EQ(picture("v_1.00042.jpg")->body, second42->body);
    // In turn: a second far past the title's 6240, a number of four digits where the names have
    // five, and a prefix that is not the variants' "v".
    for (const char* missing : {"v_1.999999999.jpg", "v_1.0042.jpg", "sd_1.00042.jpg"})
        EXPECT_EQ(picture(missing)->status, 404) << missing;
}

TEST_F(StreamTest, SegmentsAreDeterministicEncryptedTransportStream) {
    // Taken straight from the server object, so this test needs no sign-in; that the key server
    // hands out the same key is tested further down.
    const std::string key = server.contentKey(kContentId);
    ASSERT_EQ(key.size(), 16u);
    // Size of the segment before, to check that each variant, going from v0 to v2, weighs more
    // than the last. The sound is left out of that comparison.
    std::size_t previous = 0;
    for (const char* track : {"v0", "v1", "v2", "audio/sv"}) {
        const std::string path = std::string("/streams/") + kGuid + "/" + track + "/seg7.ts";
        auto a = client()->Get(path);
        auto b = client()->Get(path);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->status, 200) << path;
        EXPECT_EQ(a->body, b->body);
        std::string clear = decrypt(a->body, key, 7);
        ASSERT_FALSE(clear.empty()) << path;
        // A transport stream is a run of 188-byte packets, each beginning with the sync byte 0x47.
        ASSERT_EQ(clear.size() % 188, 0u);
        for (std::size_t i = 0; i < clear.size(); i += 188)
            ASSERT_EQ(uint8_t(clear[i]), 0x47) << path << " " << i;
        // In CBC the IV touches the first block alone: with sequence 8 instead of 7 the padding
        // still checks out and all but the first 16 bytes come out right. So this compares those
        // 16 and nothing more.
        EXPECT_NE(decrypt(a->body, key, 8).substr(0, 16), clear.substr(0, 16));  // the IV is the sequence
        if (track[0] == 'v') {
            EXPECT_GT(clear.size(), previous);
        }
        previous = clear.size();
    }
    // The last segment is the remainder; past it there is none.
    auto playlist = client()->Get(std::string("/streams/") + kGuid + "/v0/index.m3u8");
    EXPECT_NE(playlist->body.find("#EXT-X-KEY:METHOD=AES-128,URI=\"skd://VA-100001\""), std::string::npos);
    // 1040 segments of 6 s make the title's 6240 s, and as they count from 0 the last is 1039.
    EXPECT_NE(playlist->body.find("seg1039.ts\n#EXT-X-ENDLIST"), std::string::npos);
    EXPECT_EQ(client()->Get(std::string("/streams/") + kGuid + "/v0/seg1040.ts")->status, 404);
    EXPECT_EQ(client()->Get(std::string("/streams/") + kGuid + "/v3/seg1.ts")->status, 404);
}

TEST_F(StreamTest, VariantSegmentsAreH264PicturesThatSayWhatAndWhenTheyAre) {
    const std::string key = keyFromKeyServer();
    ASSERT_EQ(key.size(), 16u);
    // The distance between two pictures on the 90 kHz clock; at 25 pictures a second it would be
    // 3600. The division is exact only for frame rates that divide 90000.
    constexpr std::int64_t kTick = 90000 / streams::kFrameRate;
    // The title's code sits in the marker's top byte, leaving 24 bits for the picture's number.
    const std::uint32_t title = std::uint32_t(streams::titleCode(kGuid)) << 24;
    for (std::size_t v = 0; v < streams::kVariants.size(); ++v) {
        const std::string track = "v" + std::to_string(v);
        const Decoded a = clearSegment(key, track, 2);
        ASSERT_TRUE(a.ok) << track << ": " << a.error;
        EXPECT_EQ(a.width, streams::kVariants[v].width) << track;
        EXPECT_EQ(a.height, streams::kVariants[v].height) << track;
        EXPECT_TRUE(a.samples.empty()) << track;  // audio comes in its own renditions
        // The middle variant's next segment goes on where this one ends.
        const Decoded b = v == 1 ? clearSegment(key, track, 3) : Decoded{};
        for (const Decoded* d : {&a, &b}) {
            // For the outer variants `b` is an empty Decoded that was never fetched, so it must
            // not be judged.
            if (d == &b && v != 1) continue;
            ASSERT_TRUE(d->ok) << track << ": " << d->error;
            ASSERT_EQ(d->pictures.size(), std::size_t(streams::kSegmentSeconds * streams::kFrameRate))
                << track;
            // A segment has to open with a key picture, or a player could not start or seek there.
            EXPECT_TRUE(d->pictures.front().key) << track;
            for (std::size_t i = 0; i < d->pictures.size(); ++i) {
                const auto& p = d->pictures[i];
                // The expected number is worked out from the timestamp, so this ties what is drawn
                // in the picture to when it is shown. The clock's origin is taken off first, as
                // the numbering starts at the title's first picture.
                ASSERT_EQ(p.marker, title | std::uint32_t((p.pts - streams::kTimestampOrigin) / kTick))
                    << track << " picture " << i;
                if (i > 0) {
                    ASSERT_EQ(p.pts, d->pictures[i - 1].pts + kTick) << track << " picture " << i;
                }
            }
        }
        // Segment 2 starts 12 s in (on a clock that starts at 1.4 s): its first picture says 00:00:12:00.
        EXPECT_EQ(a.pictures.front().pts, streams::kTimestampOrigin + 12 * 90000) << track;
        // The mask drops the title's code and leaves the picture number.
        EXPECT_EQ(a.pictures.front().marker & 0xFFFFFF, 12u * streams::kFrameRate) << track;
        if (v == 1) {
            // The step from one segment to the next is the same single tick as within a segment:
            // no gap and no repeated picture.
            EXPECT_EQ(b.pictures.front().pts, a.pictures.back().pts + kTick);
            EXPECT_TRUE(b.pictures.front().key);
        }
    }
}

// As a packager commonly writes them: cue times on the title's own clock, each segment's header tying
// its start as a cue time to the stream's timestamp there (which starts at 1.4 s), and a cue in every
// segment it overlaps.
TEST_F(StreamTest, SubtitleSegmentsCarryTheTimestampMapOfThePictures) {
    const std::string base = std::string("/streams/") + kGuid + "/subs/";
    auto playlist = client()->Get(base + "en/index.m3u8");
    ASSERT_TRUE(playlist && playlist->status == 200);
    EXPECT_NE(playlist->body.find("#EXT-X-TARGETDURATION:6\n"), std::string::npos);
    EXPECT_NE(playlist->body.find("#EXTINF:6.000,\nseg0.vtt\n#EXTINF:6.000,\nseg1.vtt\n"), std::string::npos);
    EXPECT_NE(playlist->body.find("seg1039.vtt\n#EXT-X-ENDLIST\n"), std::string::npos);
    struct Case {
        const char* path;
        std::string body;
    };
    const Case cases[] = {
        {"en/seg0.vtt",
         "WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:126000,LOCAL:00:00:00.000\n\n00:00:01.000 --> 00:00:04.000\nLine "
         "1\n\n"},
        // Line 2 (11 s to 14 s) is in segments 1 and 2.
        {"en/seg1.vtt",
         "WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:666000,LOCAL:00:00:06.000\n\n00:00:11.000 --> 00:00:14.000\nLine "
         "2\n\n"},
        {"sv/seg2.vtt",
         "WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:1206000,LOCAL:00:00:12.000\n\n00:00:11.000 --> 00:00:14.000\nReplik "
         "2\n\n"},
        {"en/seg3.vtt",
         "WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:1746000,LOCAL:00:00:18.000\n\n"
         "00:00:21.000 --> 00:00:24.000\nLine 3\n\n"},
        {"en/seg1038.vtt",
         "WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:560646000,LOCAL:01:43:48.000\n\n"
         "01:43:51.000 --> 01:43:54.000\nLine 624\n\n"},
        {"en/seg1039.vtt", "WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:561186000,LOCAL:01:43:54.000\n\n"},
    };
    for (const auto& c : cases) {
        auto vtt = client()->Get(base + c.path);
        ASSERT_TRUE(vtt && vtt->status == 200) << c.path;
        EXPECT_EQ(vtt->body, c.body) << c.path;
        EXPECT_EQ(vtt->get_header_value("Content-Type"), "text/vtt");
    }
    EXPECT_EQ(client()->Get(base + "en/seg1040.vtt")->status, 404);
    // One title's English captions roll up in a region: two lines on at a time, the next coming in as
    // the one two before it ends; its Swedish subtitles are the others'.
    const std::string rollUp = std::string("/streams/") + streams::kRollUpCaptionsGuid + "/subs/";
    auto captions = client()->Get(rollUp + "en/seg1.vtt");
    ASSERT_TRUE(captions && captions->status == 200);
    EXPECT_EQ(
        captions->body,
        "WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:666000,LOCAL:00:00:06.000\n\n"
        "REGION\nid:captions width:60% lines:2 regionanchor:0%,100% viewportanchor:10%,90% scroll:up\n\n"
        "00:00:04.000 --> 00:00:08.000 region:captions\nLine 2\n\n"
        "00:00:06.000 --> 00:00:10.000 region:captions\nLine 3\n\n"
        "00:00:08.000 --> 00:00:12.000 region:captions\nLine 4\n\n"
        "00:00:10.000 --> 00:00:14.000 region:captions\nLine 5\n\n");
    auto swedish = client()->Get(rollUp + "sv/seg1.vtt");
    ASSERT_TRUE(swedish && swedish->status == 200);
    EXPECT_EQ(
        swedish->body,
        "WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:666000,LOCAL:00:00:06.000\n\n00:00:11.000 --> 00:00:14.000\nReplik "
        "2\n\n");
    // The map's MPEGTS is the timestamp of the picture at the segment's start.
    const Decoded video = clearSegment(keyFromKeyServer(), "v0", 3);
    ASSERT_TRUE(video.ok) << video.error;
    // 126000 + 18 * 90000, the same number that the map of en/seg3.vtt carries above.
    EXPECT_EQ(video.pictures.front().pts, 1746000);
}

TEST_F(StreamTest, AudioSegmentsAreAToneOfTheLanguagesOwnPitchWithoutGaps) {
    const std::string key = keyFromKeyServer();
    for (const auto& language : streams::kLanguages) {
        const std::string track = std::string("audio/") + language.code;
        const Decoded a = clearSegment(key, track, 1);
        const Decoded b = clearSegment(key, track, 2);
        ASSERT_TRUE(a.ok && b.ok) << track << ": " << a.error << b.error;
        EXPECT_TRUE(a.pictures.empty());
        EXPECT_EQ(a.sampleRate, streams::kAudioSampleRate);
        // About 6 s each, starting where the neighbour ends (within one AAC frame of 6 s).
        EXPECT_NEAR(double(a.firstAudioPts), double(streams::kTimestampOrigin + 6 * 90000), 1920) << track;
        // Exact, unlike the start above: a segment's sound is made of whole AAC frames, so its
        // edges may lie a little off the 6 s marks, but the next one has to begin at the very tick
        // where this one ends.
        EXPECT_EQ(b.firstAudioPts, a.endAudioPts) << track;
        // 1024 samples are one AAC frame. At 48 kHz that is 1920 ticks of the 90 kHz clock, the
        // tolerance used for the start.
        EXPECT_NEAR(double(a.samples.size()), 6.0 * streams::kAudioSampleRate, 1024) << track;
        // The pitch tells the languages apart, so this also shows that each rendition carries its
        // own sound. Both neighbours are measured.
        EXPECT_NEAR(pitchOf(a.samples, a.sampleRate), language.pitch, language.pitch * 0.01) << track;
        EXPECT_NEAR(pitchOf(b.samples, b.sampleRate), language.pitch, language.pitch * 0.01) << track;
    }
}

TEST_F(StreamTest, SegmentsAreMadeOnFirstRequestAndKept) {
    auto playlist = client()->Get(std::string("/streams/") + kGuid + "/v1/index.m3u8");
    ASSERT_EQ(playlist->status, 200);
    // Asking for the playlist must not encode anything; the counter is at 0 until the first
    // segment is fetched.
    EXPECT_EQ(server.segmentsEncoded(), 0u);  // a long title costs nothing until played
    const auto started = std::chrono::steady_clock::now();
    const std::string first = segment("v1", 40);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(server.segmentsEncoded(), 1u);
    // The second request gives the same bytes and leaves the counter at 1, so it came from what
    // was kept.
    EXPECT_EQ(segment("v1", 40), first);
    EXPECT_EQ(server.segmentsEncoded(), 1u);
    // Generous: the encode takes tens of milliseconds, but machines under load vary.
    EXPECT_LT(took, std::chrono::seconds(3));
    // Any segment of the title, however far in, as quickly.
    const Decoded last = decode(decrypt(segment("v0", 1039), server.contentKey(kContentId), 1039));
    ASSERT_TRUE(last.ok) << last.error;
    ASSERT_EQ(last.pictures.size(), std::size_t(streams::kSegmentSeconds * streams::kFrameRate));
    // The last picture's number is 6240 s times the frame rate, less 1 because the first is number
    // 0.
    EXPECT_EQ(last.pictures.back().pts,
              streams::kTimestampOrigin + (6240 * streams::kFrameRate - 1) * (90000 / streams::kFrameRate));
}

TEST_F(StreamTest, OneSegmentRequestedTwiceAtOnceIsEncodedOnce) {
    std::string first, second;
    // Whichever request comes first does the encoding; the other has to get its result, whether it
    // arrives during the encoding or after it. The counter of 1 holds in both cases.
    std::thread other([&] { first = segment("audio/en", 9); });
    second = segment("audio/en", 9);
    // `first` is written by the other thread, so it may be read only after the join.
    other.join();
    EXPECT_EQ(first, second);
    EXPECT_EQ(server.segmentsEncoded(), 1u);
}

TEST(SegmentCacheTest, KeepsWithinItsBoundAndNeverAFailure) {
    // The bound is in bytes, not in entries.
    streams::SegmentCache cache(100);
    int made = 0;
    // Makes a maker: the returned function yields n bytes and counts its call, so `made` tells a
    // real creation from an answer out of the cache.
    auto bytes = [&made](std::size_t n) {
        return [&made, n] {
            ++made;
            return std::string(n, 'x');
        };
    };
    EXPECT_EQ(cache.get("a", bytes(60))->size(), 60u);
    // The same name again is answered from the cache, and the maker passed along is not called.
    EXPECT_EQ(cache.get("a", bytes(60))->size(), 60u);
    EXPECT_EQ(made, 1);
    cache.get("b", bytes(30));
    cache.get("a", bytes(60));  // a is now the most recent
    cache.get("c", bytes(30));  // 120 > 100: b goes
    // What remains is a with 60 and c with 30. Had the repeated get of a not renewed it, a would
    // have been the oldest and gone instead of b.
    EXPECT_EQ(cache.bytes(), 90u);
    EXPECT_EQ(made, 3);
    // 90 + 30 = 120 is over the bound again. a was last used before c came, so a goes and c and b
    // stay, 60 bytes in all.
    cache.get("b", bytes(30));  // made again; a, now the least recent, goes
    EXPECT_EQ(made, 4);
    EXPECT_LE(cache.bytes(), 100u);
    // An empty result is how a maker reports failure. The caller gets the empty string, and the
    // next get for that name calls its maker again.
    EXPECT_TRUE(cache.get("broken", bytes(0))->empty());
    cache.get("broken", bytes(5));  // a failure is not kept: tried again
    EXPECT_EQ(made, 6);
    // An exception from the maker reaches the caller as an empty result too. The name must not
    // stay marked as being made, or the next get for it would wait for ever.
    EXPECT_TRUE(cache.get("throws", []() -> std::string { throw std::bad_alloc(); })->empty());
    EXPECT_EQ(cache.get("throws", bytes(5))->size(), 5u);  // nobody is left waiting for it
    // One larger than the bound is served, and stays until something else comes.
    EXPECT_EQ(cache.get("huge", bytes(500))->size(), 500u);
    // Counts the makers started, the throwing one included: `made` has reached 8 by now, and the
    // one that threw never touched it.
    EXPECT_EQ(cache.encodes(), 9u);
}

TEST_F(StreamTest, SegmentFaultsDamageTheServedBytes) {
    const std::string key = server.contentKey(kContentId);
    const std::string good = segment("v0", 5);
    // `only` limits the fault to one segment index, nullopt meaning all of them; `index` is the
    // segment then asked for, and `damaged` tells whether the fault should show in it.
    struct Case {
        StreamFault fault;
        std::optional<std::int64_t> only;
        int index;
        bool damaged;
    };
    for (const Case& c :
         {Case{StreamFault::CorruptSegment, std::nullopt, 5, true},
          Case{StreamFault::TruncatedSegment, std::nullopt, 5, true},
          Case{StreamFault::CorruptSegment, 5, 5, true}, Case{StreamFault::CorruptSegment, 6, 5, false},
          Case{StreamFault::None, 5, 5, false}}) {
        // Set after `good` was fetched and kept, so the cases also show that a fault reaches
        // segments that were already encoded.
        server.setStreamFault(c.fault, c.only);
        const std::string served = segment("v0", c.index);
        const std::string clear = decrypt(served, key, c.index);
        SCOPED_TRACE(int(c.fault));
        if (!c.damaged) {
            // Covers both the fault aimed at another segment and no fault at all: the bytes are
            // the very ones served before, so the damage does not linger in the cache.
            EXPECT_EQ(served, good);
            continue;
        }
        EXPECT_NE(served, good);
        if (c.fault == StreamFault::TruncatedSegment) {
            // Half the segment, rounded down to whole 16-byte blocks: 1040 bytes become 1040 / 32
            // * 16 = 512. The length alone is therefore still fit for AES-CBC, and it is the
            // missing padding that makes decryption fail.
            EXPECT_EQ(served.size(), good.size() / 32 * 16);
            EXPECT_TRUE(clear.empty());  // the padding is gone
        } else {
            EXPECT_EQ(served.size(), good.size());
            ASSERT_FALSE(clear.empty());  // decrypts, to garbage
            // The lenient decoding is enough here: the damage is too great to be concealed.
            EXPECT_FALSE(decode(clear).ok);
        }
    }
    // From a running program, alongside the other fault modes; "none" clears it.
    ASSERT_EQ(client()->Post("/_control/fault?mode=truncated-segment&segment=5", "", "text/plain")->status,
              200);
    EXPECT_LT(segment("v0", 5).size(), good.size());
    // Segment 4 is whole. PKCS#7 adds 1 to 16 bytes, so the ciphertext is the next multiple of 16
    // above the clear size, a full block more when that is a multiple already: 188 gives 192, and
    // 752 gives 768.
    EXPECT_EQ(segment("v0", 4).size(), decrypt(segment("v0", 4), key, 4).size() / 16 * 16 + 16);
    EXPECT_EQ(client()->Post("/_control/fault?mode=corrupt-segment&segment=x", "", "text/plain")->status,
              400);
    ASSERT_EQ(client()->Post("/_control/fault?mode=none", "", "text/plain")->status, 200);
    EXPECT_EQ(segment("v0", 5), good);

    // One variant's segment alone: the same index of the other variants and of the sound is served whole.
    const std::string goodTop = segment("v2", 5), goodMiddle = segment("v_1", 5),
                      goodSound = segment("audio/sv", 5), goodMiddleThird = segment("v1", 3);
    ASSERT_EQ(
        client()->Post("/_control/fault?mode=corrupt-segment&variant=2&segment=5", "", "text/plain")->status,
        200);
    // Asked for by its alias, while the next line uses "v2": the fault applies to the variant
    // under both names.
    EXPECT_NE(segment("v_2", 5), goodTop);
    EXPECT_FALSE(decode(decrypt(segment("v2", 5), key, 5)).ok);
    EXPECT_TRUE(decode(decrypt(segment("v2", 4), key, 4)).ok);
    EXPECT_EQ(segment("v_1", 5), goodMiddle);
    EXPECT_EQ(segment("v0", 5), good);
    EXPECT_EQ(segment("audio/sv", 5), goodSound);
    // The variants are 0 to 2, so 3 is just past the end; the others are not a number and a
    // negative one.
    for (const char* bad : {"variant=3", "variant=x", "variant=-1"})
        EXPECT_EQ(client()
                      ->Post(std::string("/_control/fault?mode=corrupt-segment&") + bad, "", "text/plain")
                      ->status,
                  400)
            << bad;
    // No segment index but variant 1: the fault covers that variant throughout, seen here at
    // segment 3.
    server.setStreamFault(StreamFault::TruncatedSegment, std::nullopt, 1);
    EXPECT_EQ(segment("v1", 3).size(), goodMiddleThird.size() / 32 * 16);
    EXPECT_TRUE(decrypt(segment("v1", 3), key, 3).empty());
    // Setting a fault replaces the one before it, so the top variant, corrupted until now, is
    // whole again.
    EXPECT_EQ(segment("v2", 5), goodTop);
    ASSERT_EQ(client()->Post("/_control/fault?mode=none", "", "text/plain")->status, 200);
    EXPECT_EQ(segment("v2", 5), goodTop);

    // Refused, or pictures that do not decode in a transport stream left whole (each packet's header as
    // it was), which a decoder that conceals nothing cannot read.
    ASSERT_EQ(
        client()->Post("/_control/fault?mode=missing-segment&variant=2&segment=5", "", "text/plain")->status,
        200);
    EXPECT_EQ(client()->Get(std::string("/streams/") + kGuid + "/v2/seg5.ts")->status, 404);
    EXPECT_EQ(segment("v_1", 5), goodMiddle);
    ASSERT_EQ(client()
                  ->Post("/_control/fault?mode=undecodable-segment&variant=2&segment=5", "", "text/plain")
                  ->status,
              200);
    const std::string clearTop = decrypt(goodTop, key, 5), undecodable = decrypt(segment("v2", 5), key, 5);
    // The damage lies in the payload alone: the size is the same, and the first 4 bytes of every
    // 188-byte packet, the transport header, are untouched. A demuxer still finds its way, and the
    // decoder is what fails.
    ASSERT_EQ(undecodable.size(), clearTop.size());
    EXPECT_NE(undecodable, clearTop);
    for (std::size_t at = 0; at < clearTop.size(); at += 188)
        ASSERT_EQ(undecodable.substr(at, 4), clearTop.substr(at, 4)) << at;
    // The whole segment passes the strict decoding first; without that, the failure on the next
    // line could come from the strictness and not from the damage.
    EXPECT_TRUE(decode(clearTop, true).ok);
    EXPECT_FALSE(decode(undecodable, true).ok);
    // No variant is named here, so the index alone might be thought to take in the sound's segment
    // 5 as well.
    server.setStreamFault(StreamFault::UndecodableSegment, 5);
    EXPECT_EQ(segment("audio/sv", 5), goodSound) << "sound is left whole";
    ASSERT_EQ(client()->Post("/_control/fault?mode=none", "", "text/plain")->status, 200);
}

// Sound that does not decode, in a transport stream left whole: the segment of both renditions at that
// index, its AAC frames damaged past their headers; the pictures, and the sound's other segments, whole.
TEST_F(StreamTest, TheUndecodableSoundFaultDamagesTheSoundAlone) {
    const std::string key = server.contentKey(kContentId);
    const std::string goodPictures = segment("v1", 5), goodBefore = segment("audio/sv", 4);
    std::map<std::string, std::string> good;
    // Both renditions are fetched before the fault is set, to have whole copies to compare with.
    for (const char* rendition : {"audio/sv", "audio/en"}) good[rendition] = segment(rendition, 5);
    ASSERT_EQ(
        client()->Post("/_control/fault?mode=undecodable-sound-segment&segment=5", "", "text/plain")->status,
        200);
    for (const auto& [rendition, whole] : good) {
        SCOPED_TRACE(rendition);
        // The comparison is of the clear bytes: in CBC a single changed plain byte alters the
        // ciphertext from its block onwards, so the encrypted forms would not show where the
        // damage lies.
        const std::string clear = decrypt(whole, key, 5), damaged = decrypt(segment(rendition, 5), key, 5);
        ASSERT_EQ(damaged.size(), clear.size());
        EXPECT_NE(damaged, clear);
        for (std::size_t at = 0; at < clear.size(); at += 188)
            ASSERT_EQ(damaged.substr(at, 4), clear.substr(at, 4)) << at;
        EXPECT_TRUE(decode(clear, true).ok);
        EXPECT_FALSE(decode(damaged, true).ok);
    }
    EXPECT_EQ(segment("v1", 5), goodPictures);
    EXPECT_EQ(segment("audio/sv", 4), goodBefore);
    ASSERT_EQ(client()->Post("/_control/fault?mode=none", "", "text/plain")->status, 200);
    // Clearing the fault brings back the same bytes: the damage was not kept.
    EXPECT_EQ(segment("audio/sv", 5), good["audio/sv"]);
}

// The throttle paces the body of a stream reply (its head goes at once) at its rate on the connection;
// lifted, a reply under way goes out at once. The bytes are those of an open link.
TEST_F(StreamTest, TheThrottlePacesStreamBodiesAndLiftingItFreesRepliesUnderWay) {
    const std::string open = segment("v0", 5);  // encoded now: the encoding is not what is paced
    using Clock = std::chrono::steady_clock;
    struct Fetched {
        std::string body;
        // From the request to the body's last byte: the back end paces from its reply's start, which a
        // slow client (a sanitizer's build) may read the head of well after.
        double seconds = 0;
    };
    // Fetches segment 5 of v0 piece by piece and times it. `firstBytes`, if given, is called once,
    // when the first piece arrives and before it is stored, which lets a test act while the reply
    // is still under way.
    auto fetch = [&](const std::function<void()>& firstBytes = {}) {
        Fetched out;
        const Clock::time_point asked = Clock::now();
        auto res = client()->Get(
            std::string("/streams/") + kGuid + "/v0/seg5.ts", [&](const httplib::Response&) { return true; },
            [&](const char* data, size_t length) {
                if (out.body.empty() && firstBytes) firstBytes();
                out.body.append(data, length);
                // Returning false here would make httplib break off the transfer.
                return true;
            });
        EXPECT_TRUE(res && res->status == 200);
        out.seconds = std::chrono::duration<double>(Clock::now() - asked).count();
        return out;
    };
    ASSERT_EQ(client()->Post("/_control/fault?mode=throttle&kbps=4000", "", "text/plain")->status, 200);
    const Fetched paced = fetch();
    EXPECT_EQ(paced.body, open);
    // The time the body should take at 4000 kbit/s, bytes times 8 over bits per second: 500,000
    // bytes would take 1 s. The lower limit leaves a tenth of slack, and the upper one 5 s for a
    // busy machine.
    const double due = double(open.size()) * 8 / 4'000'000;
    EXPECT_GE(paced.seconds, 0.9 * due);
    EXPECT_LT(paced.seconds, due + 5);

    // 200 kbit/s would take seconds; lifted once the first bytes are in, the rest comes at once.
    server.setStreamThrottle(200);
    // These hand one signal from the reader thread to this one: the first bytes are in.
    std::mutex mutex;
    std::condition_variable started;
    bool firstIn = false;
    Fetched lifted;
    std::thread reader([&] {
        lifted = fetch([&] {
            std::lock_guard lock(mutex);
            firstIn = true;
            started.notify_all();
        });
    });
    {
        // The flag matters as much as the notification: if the bytes come before this thread
        // waits, the predicate is already true and it does not wait at all.
        std::unique_lock lock(mutex);
        started.wait(lock, [&] { return firstIn; });
    }
    // Lifted only now, with the reply begun; lifted sooner, the test would merely measure an open
    // link.
    EXPECT_EQ(client()->Post("/_control/fault?mode=none", "", "text/plain")->status, 200);
    // `lifted` is filled in by the reader thread and may be read only after this.
    reader.join();
    EXPECT_EQ(lifted.body, open);
    // Less than half of what the whole body would need at 200 kbit/s, so the rest cannot have been
    // paced to the end.
    EXPECT_LT(lifted.seconds, 0.5 * double(open.size()) * 8 / 200'000);

    // In turn: the rate left out, zero, not a number, and negative. All are refused with 400.
    for (const char* bad : {"throttle", "throttle&kbps=0", "throttle&kbps=fast", "throttle&kbps=-3"})
        EXPECT_EQ(client()->Post(std::string("/_control/fault?mode=") + bad, "", "text/plain")->status, 400)
            << bad;
}

TEST_F(StreamTest, KeyServerAnswersTheKeyToASignedInDeviceWithAGoodEnvelope) {
    const std::string token = signIn();
    // Leaves the key id, the envelope and the headers to the caller, so each check below spoils
    // one of them; the assetId is the same title throughout.
    auto post = [&](const std::string& keyId, const std::string& body, const httplib::Headers& headers) {
        return client()->Post(withQuery("/tsoffice/drm/fps/", {{"keyId", keyId}, {"assetId", kGuid}}),
                              headers, body, "application/octect-stream");
    };
    httplib::Headers keyHeaders{{"X-Tessaro-DeviceId", kDevice}, {"X-Tessaro-DeviceToken", token}};
    auto ok = post(kContentId, envelope(kContentId), keyHeaders);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, server.contentKey(kContentId));
    // The device's id and its token are both needed; either one alone gives 401.
    EXPECT_EQ(post(kContentId, envelope(kContentId), {{"X-Tessaro-DeviceId", kDevice}})->status, 401);
    EXPECT_EQ(post(kContentId, envelope(kContentId), {{"X-Tessaro-DeviceToken", token}})->status, 401);
    // The envelope is well formed but carries the digest of other bytes, so the server must
    // compare it with that of its own certificate.
    EXPECT_EQ(post(kContentId, envelope(kContentId, "another certificate"), keyHeaders)->status, 400);
    EXPECT_EQ(post(kContentId, envelope("VA-100005"), keyHeaders)->status, 400);  // envelope for another id
    EXPECT_EQ(post(kContentId, "", keyHeaders)->status, 400);
    // Here the envelope and the keyId agree, so the request itself is in order; what does not fit
    // is the title in assetId, hence 404 and not 400.
    EXPECT_EQ(post("VA-100005", envelope("VA-100005"), keyHeaders)->status, 404);  // not this title's key
}

TEST_F(StreamTest, KeyServerFaultModes) {
    const std::string token = signIn();
    httplib::Headers keyHeaders{{"X-Tessaro-DeviceId", kDevice}, {"X-Tessaro-DeviceToken", token}};
    // What a fault mode should give. An empty `contentType` means that the header is not checked,
    // and `key` tells whether the body must be the real key.
    struct Case {
        const char* mode;
        int status;
        const char* contentType;
        bool emptyBody;
        bool key;
    };
    // "html" and "empty" answer 200 without a key, so the status alone does not tell a client that
    // it has one. "slow" gives the right key, only later. "none" comes last and shows that the
    // faults can be cleared.
    for (const Case& c :
         {Case{"forbidden", 403, "text/plain", false, false},
          Case{"unavailable", 503, "text/plain", false, false}, Case{"html", 200, "text/html", false, false},
          Case{"empty", 200, "", true, false}, Case{"slow", 200, "application/octet-stream", false, true},
          Case{"none", 200, "application/octet-stream", false, true}}) {
        // `ms` goes along with every mode, which keeps the request the same for all the cases.
        auto set = client()->Post(withQuery("/_control/keyfault", {{"mode", c.mode}, {"ms", "50"}}), "",
                                  "text/plain");
        ASSERT_EQ(set->status, 200) << c.mode;
        auto res =
            client()->Post(withQuery("/tsoffice/drm/fps/", {{"keyId", kContentId}, {"assetId", kGuid}}),
                           keyHeaders, envelope(kContentId), "application/octect-stream");
        ASSERT_TRUE(res) << c.mode;
        EXPECT_EQ(res->status, c.status) << c.mode;
        if (*c.contentType) {
            // Only the beginning is compared, since a text type may be followed by a parameter
            // such as a charset.
            EXPECT_EQ(res->get_header_value("Content-Type").rfind(c.contentType, 0), 0u) << c.mode;
        }
        EXPECT_EQ(res->body.empty(), c.emptyBody) << c.mode;
        EXPECT_EQ(res->body == server.contentKey(kContentId), c.key) << c.mode;
    }
    // An unknown mode is refused, not taken as "none".
    EXPECT_EQ(client()->Post("/_control/keyfault?mode=melt", "", "text/plain")->status, 400);
}

}  // namespace
}  // namespace vantor::backend::testing
