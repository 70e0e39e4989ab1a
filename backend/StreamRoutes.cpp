/*
 * Serves catalogue titles as HLS streams, with playlists, encrypted segments, captions and seek
 * thumbnails, and describes them in a Smooth Streaming manifest. A segment request takes the clear
 * segment from the cache, which encodes it on a miss, then damages a copy if a fault asks for it,
 * encrypts it and hands the body to the throttle. Faults never reach the cache, so clearing one
 * restores good segments at once. The fault and throttle settings are read under the server's
 * mutex while requests run. Registering the routes creates the shared media state; until then the
 * fault setters do nothing.
 */
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>

#include "ServerImpl.h"
#include "Streams.h"
#include "VantorBuildConfig.h"

namespace vantor::backend {

namespace streams {

namespace {}  // namespace

// Derives the key from the content id by HMAC-SHA-256 under the state's secret, so no table of
// keys is kept. The segment route and Server::contentKey() both come here, which is why their keys
// agree.
std::string contentKey(const MediaState& state, std::string_view contentId) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), state.secret.data(), int(state.secret.size()),
         reinterpret_cast<const unsigned char*>(contentId.data()), contentId.size(), mac, &length);
    // The MAC has 32 bytes; AES-128 takes the first 16.
    return std::string(reinterpret_cast<char*>(mac), 16);
}

// AES-128-CBC with OpenSSL's default PKCS#7 padding. The key must have 16 bytes, as the cipher
// reads that many whatever the string's length. Returns an empty string if a step fails.
std::string encryptSegment(const std::string& clear, const std::string& key, std::int64_t sequence) {
    unsigned char iv[16] = {};
    // The IV is the sequence number as a 16-byte big-endian integer, which HLS assumes when the
    // key line names no IV. Sequence 258 gives iv[14] = 1 and iv[15] = 2, the rest zero.
    for (int i = 0; i < 8; ++i) iv[15 - i] = (std::uint64_t(sequence) >> (8 * i)) & 0xFF;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    // Padding adds 1 to 16 bytes, so this is always room enough: 188 clear bytes become 192, and
    // 192 become 208. The resize at the end cuts the rest.
    std::string out(clear.size() + 16, '\0');
    int n1 = 0, n2 = 0;
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()), iv) != 1 ||
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n1,
                          reinterpret_cast<const unsigned char*>(clear.data()), int(clear.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n1, &n2) != 1)
        return {};
    out.resize(std::size_t(n1 + n2));
    return out;
}

// Works on the output of encryptSegment(), so the damage here is to the ciphertext. Faults that
// act elsewhere in the segment route pass through unchanged.
std::string applySegmentFault(std::string encrypted, StreamFault fault) {
    constexpr std::size_t kBlock = 16;
    switch (fault) {
        case StreamFault::None:
            break;
        // Of 64 bytes the first 32 are inverted. Blocks 0 and 1 then decrypt to noise, block 2
        // comes out with its bits inverted because CBC mixes in block 1, and block 3 is intact.
        // With 32 bytes or fewer nothing changes.
        case StreamFault::CorruptSegment:
            // CBC: the last block decrypts with the one before it, so leaving both alone keeps the
            // padding valid and the whole damage in the clear bytes.
            for (std::size_t i = 0; i + 2 * kBlock < encrypted.size(); ++i)
                encrypted[i] = char(~encrypted[i]);
            break;
        case StreamFault::TruncatedSegment:
            // Half the length, rounded down to whole blocks so that the cipher still accepts it:
            // 208 bytes become 96. The block that carried the padding is gone.
            encrypted.resize(encrypted.size() / 2 / kBlock * kBlock);
            break;
        case StreamFault::MissingSegment:
        case StreamFault::UndecodableSegment:
        case StreamFault::UndecodableSoundSegment:
            break;  // refused, or damaged before encryption
    }
    return encrypted;
}

// Inverts slice data in the middle third of a clear transport stream. Packet headers, start codes
// and the beginning of the slices stay, so the stream still demultiplexes and the failure falls to
// the picture decoder. With 10 packets (1880 bytes) the loop visits packets 3, 4 and 5.
std::string damagePictures(std::string clear) {
    constexpr std::size_t kPacket = 188;
    constexpr int kVideoPid = 0x100;  // the muxer's first stream
    // char may be signed; without the cast a byte such as 0xFF would read as -1 and the
    // comparisons below would miss it.
    const auto byte = [&clear](std::size_t at) { return std::uint8_t(clear[at]); };
    for (std::size_t at = clear.size() / 3 / kPacket * kPacket; at + kPacket <= 2 * clear.size() / 3;
         at += kPacket) {
        // The PID has 13 bits, the low five of byte 1 and all of byte 2. Bytes 0x41 0x00 give
        // 0x100, as the mask drops the flag bits.
        const int pid = (byte(at + 1) & 0x1F) << 8 | byte(at + 2);
        if (byte(at) != 0x47 || pid != kVideoPid || !(byte(at + 3) & 0x10)) continue;  // no payload
        // Flag 0x20 marks an adaptation field, whose length stands in byte 4. With a length of 7
        // the payload starts at 12, without the field at 4.
        const std::size_t payload = byte(at + 3) & 0x20 ? 5 + byte(at + 4) : 4;
        // The first slice (a picture's, IDR or not) that starts in this packet, flipped after its header.
        for (std::size_t i = payload; i + 6 < kPacket; ++i) {
            // The NAL unit type is in the low five bits after the start code 00 00 01: 0x65 gives
            // 5, an IDR slice, and 0x41 gives 1, another slice. Parameter sets have other types
            // and stay readable. A start code split over two packets is not found.
            const int type = byte(at + i + 3) & 0x1F;
            if (byte(at + i) != 0 || byte(at + i + 1) != 0 || byte(at + i + 2) != 1 ||
                (type != 1 && type != 5))
                continue;
            // Keeps six bytes, the start code, the NAL header and two more, and inverts the rest
            // of this packet only.
            for (std::size_t j = i + 6; j < kPacket; ++j) clear[at + j] = char(~clear[at + j]);
            break;
        }
    }
    return clear;
}

// The counterpart of damagePictures() for an audio segment: the same walk over the middle third,
// with the ADTS headers kept so that frames are still found but their contents do not decode.
std::string damageSound(std::string clear) {
    constexpr std::size_t kPacket = 188;
    constexpr int kSoundPid = 0x100;  // the muxer's first (and only) stream
    const auto byte = [&clear](std::size_t at) { return std::uint8_t(clear[at]); };
    for (std::size_t at = clear.size() / 3 / kPacket * kPacket; at + kPacket <= 2 * clear.size() / 3;
         at += kPacket) {
        const int pid = (byte(at + 1) & 0x1F) << 8 | byte(at + 2);
        if (byte(at) != 0x47 || pid != kSoundPid || !(byte(at + 3) & 0x10)) continue;  // no payload
        const std::size_t payload = byte(at + 3) & 0x20 ? 5 + byte(at + 4) : 4;
        // The first ADTS frame that starts in this packet (syncword, layer 0), flipped after its header:
        // 7 bytes, 9 with a CRC.
        for (std::size_t i = payload; i + 9 < kPacket; ++i) {
            // The mask checks the last four sync bits and the two layer bits, and leaves the MPEG
            // version and CRC bits open, so 0xF1 and 0xF9 both pass.
            if (byte(at + i) != 0xFF || (byte(at + i + 1) & 0xF6) != 0xF0) continue;
            // The lowest bit set means that no CRC follows: 0xF1 has a 7-byte header, 0xF0 one of
            // 9.
            const std::size_t header = byte(at + i + 1) & 0x01 ? 7 : 9;
            for (std::size_t j = i + header; j < kPacket; ++j) clear[at + j] = char(~clear[at + j]);
            break;
        }
    }
    return clear;
}

// Returns the cached data or makes it, with one caller at a time making a given key. An entry
// whose data is null means that it is being made; other callers for that key wait on made_. The
// result is empty, never null, if making failed.
std::shared_ptr<const std::string> SegmentCache::get(const std::string& key,
                                                     const std::function<std::string()>& make) {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Looked up afresh after a wait, as the entry may have been erased by a failed encode or
        // evicted. This caller then leaves the loop and makes the segment itself.
        auto found = entries_.find(key);
        if (found == entries_.end()) break;
        if (found->second.data) {
            found->second.lastUse = ++clock_;
            return found->second.data;
        }
        made_.wait(lock);  // another request is making it
    }
    // The placeholder must go in before the lock is released, or a second request for this key
    // would start the same encode.
    entries_[key].lastUse = ++clock_;
    // Counts attempts, so failed encodes are included and cache hits are not.
    ++encodes_;
    // Encoding runs unlocked; other keys can be served or made meanwhile.
    lock.unlock();
    std::string made;
    try {
        made = make();
    } catch (const std::exception&) {
        made.clear();  // as a failed encode: waiters must not wait for ever
    }
    auto data = std::make_shared<const std::string>(std::move(made));
    lock.lock();
    if (data->empty()) {
        entries_.erase(key);  // the next request tries again
    } else {
        entries_[key].data = data;
        bytes_ += data->size();
        // Evicts the least recently used entries until the total fits. Entries still being made
        // are passed over, since they hold no bytes and mark work in progress, and so is the new
        // one. A segment larger than the bound therefore stays, once nothing else is left to
        // evict. Requests still holding evicted data keep it alive through their shared_ptr.
        while (bytes_ > bound_) {
            auto oldest = entries_.end();
            for (auto it = entries_.begin(); it != entries_.end(); ++it)
                if (it->second.data && it->first != key &&
                    (oldest == entries_.end() || it->second.lastUse < oldest->second.lastUse))
                    oldest = it;
            if (oldest == entries_.end()) break;
            bytes_ -= oldest->second.data->size();
            entries_.erase(oldest);
        }
    }
    // Waiters for different keys share this condition variable, so all are woken and look for
    // their own key. It is also needed after a failure, so that one of them can try again.
    made_.notify_all();
    return data;
}

std::size_t SegmentCache::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::size_t SegmentCache::encodes() const {
    std::lock_guard lock(mutex_);
    return encodes_;
}

}  // namespace streams

namespace {

using streams::kLanguages;
using streams::kVariants;

// Rounds up so that a shorter rest gets its own segment: with 6-second segments a 20-second title
// has (20 + 5) / 6 = 4.
int segmentCount(int duration) {
    return (duration + streams::kSegmentSeconds - 1) / streams::kSegmentSeconds;
}

// Full length except for a shorter last one: 20 seconds at index 3 leaves 20 - 18 = 2. The index
// must be below segmentCount(), or the result is zero or negative.
double segmentDuration(int duration, int index) {
    int rest = duration - index * streams::kSegmentSeconds;
    return rest >= streams::kSegmentSeconds ? double(streams::kSegmentSeconds) : double(rest);
}

std::string formatDuration(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// Pieces of a paced body: a fiftieth of a second's worth, so that the pace is even at any rate.
std::size_t pieceBytes(int kbps) {
    // 4000 kbps is 500000 bytes a second, so a piece has 10000. The lower bound takes over at slow
    // rates (100 kbps would give 250, which becomes 256) and the upper one above about 26 Mbit/s.
    return std::clamp<std::size_t>(std::size_t(kbps) * 1000 / 8 / 50, 256, 64 * 1024);
}

}  // namespace

// Pacing comes after the handler, as it takes over the body the handler has set, and inside the
// plain route, which adds the delay and the recording.
void Server::Impl::stream(const std::string& pattern,
                          std::function<void(const httplib::Request&, httplib::Response&)> handler) {
    plain("GET", pattern,
          [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
              handler(req, res);
              paceReply(res);
          });
}

// The head goes at once and the body in pieces, each when the throttle in force says its bits are due:
// what the client sees of the body's arrival is the link's pace. A changed throttle counts from the
// next piece; stopping the server ends the wait.
void Server::Impl::paceReply(httplib::Response& res) {
    {
        std::lock_guard lock(mutex);
        // Decided once per reply: one that starts without a throttle goes out whole, even if a
        // throttle is set while it is being sent.
        if (throttleKbps <= 0 || res.body.empty()) return;
    }
    // Progress kept between calls of the content provider. It is shared because the provider runs
    // after this function has returned.
    struct Pace {
        std::shared_ptr<const std::string> body;
        std::chrono::steady_clock::time_point due = std::chrono::steady_clock::now();
        int kbps = 0;
    };
    auto pace = std::make_shared<Pace>();
    pace->body = std::make_shared<const std::string>(std::move(res.body));
    const std::string type = res.get_header_value("Content-Type");
    res.body.clear();
    // With the full size given, httplib can announce the length; it calls the provider again with
    // a higher offset until all bytes are written.
    res.set_content_provider(
        pace->body->size(), type, [this, pace](size_t offset, size_t length, httplib::DataSink& sink) {
            std::size_t piece = length;
            {
                std::unique_lock lock(mutex);
                const int kbps = throttleKbps;
                // A new rate starts its clock now, so no time owed or saved under the old rate
                // carries over. The first call also lands here, because kbps starts at 0.
                if (kbps != pace->kbps) {
                    pace->kbps = kbps;
                    pace->due = std::chrono::steady_clock::now();
                }
                // If the throttle has been lifted, piece remains the whole rest and goes out in
                // one write.
                if (kbps > 0) {
                    piece = std::min(length, pieceBytes(kbps));
                    // Added to the previous due time and not to the present, so time spent writing
                    // does not slow the pace. At 4000 kbps a piece of 10000 bytes adds 80000 /
                    // 4000000 = 0.02 s.
                    pace->due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(double(piece) * 8 / (double(kbps) * 1000)));
                    // The wait releases the server's mutex. setStreamThrottle() notifies wake, so
                    // a change of rate is seen before the piece is due.
                    wake.wait_until(lock, pace->due, [&] { return stopping || throttleKbps != kbps; });
                    // Returning false makes httplib abandon the reply, so a long paced body does
                    // not hold up the stop.
                    if (stopping) return false;
                    // Lifted or changed meanwhile: this piece goes now, the next at the new pace.
                }
            }
            // Outside the lock's scope, so a slow client does not block others that need the
            // mutex.
            return sink.write(pace->body->data() + offset, piece);
        });
}

// Streams are fetched by the player itself, which sends no device headers: plain routes, with the
// reply delay of the slow mode, the throttle and recording.
//   GET /streams/<guid>/master.m3u8
//   GET /streams/<guid>/v<0-2>/index.m3u8, /streams/<guid>/v<n>/seg<i>.ts (also as v_<n>, the folders
//       the master playlist names, whose prefix "v" names the seek thumbnails)
//   GET /streams/<guid>/images_1/v_1.<second, 5+ digits>.jpg
//   GET /streams/<guid>/audio/<sv|en>/index.m3u8, .../seg<i>.ts
//   GET /streams/<guid>/subs/<sv|en>/index.m3u8, .../seg<i>.vtt
//   GET /smooth/<guid>/manifest (the receivers' stream)
// Segment faults come from the control route of Server.cpp (or setStreamFault):
//   POST /_control/fault?mode=corrupt-segment|truncated-segment|missing-segment|undecodable-segment
//        [&segment=I][&variant=N]
void Server::Impl::registerStreamRoutes() {
    // Created before the routes, whose handlers use it without a null check.
    media = std::make_shared<streams::MediaState>();
    if (RAND_bytes(media->secret.data(), int(media->secret.size())) != 1)
        for (std::size_t i = 0; i < media->secret.size(); ++i)
            media->secret[i] = (unsigned char)(i * 37 + 11);
    {
        // The digest stays unset if the file is missing or empty; otherwise it is the 32 raw bytes
        // of the SHA-256, not hex.
        std::ifstream in(std::string(VANTOR_SOURCE_DIR) + "/resources/vantorlumeno.der", std::ios::binary);
        std::string der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!der.empty()) {
            unsigned char digest[SHA256_DIGEST_LENGTH];
            SHA256(reinterpret_cast<const unsigned char*>(der.data()), der.size(), digest);
            media->certificateDigest.assign(reinterpret_cast<char*>(digest), sizeof digest);
        }
    }

    // Finds the title named by the first capture group. On null the 404 has been written already,
    // so callers just return. A title that passes has a positive duration, hence at least one
    // segment, and a house id for its key.
    auto title = [this](const httplib::Request& req, httplib::Response& res) -> const CatalogueItem* {
        const CatalogueItem* item = catalogue->item(std::string(req.matches[1]));
        if (!item || !item->isPlayable() || item->durationSeconds <= 0 || item->houseId.empty()) {
            res.status = 404;
            res.set_content("no such stream\n", "text/plain");
            return nullptr;
        }
        return item;
    };
    // The class has no slash, so the guid cannot run into the next part of the path. It is group 1
    // in the patterns built on it; what they add starts at group 2.
    const std::string guid = R"(/streams/([A-Za-z0-9._-]{1,128}))";
    constexpr const char* kPlaylistType = "application/x-mpegURL";

    stream(guid + "/master.m3u8", [title](const httplib::Request& req, httplib::Response& res) {
        const CatalogueItem* item = title(req, res);
        if (!item) return;
        // The URIs in this playlist are relative, so they resolve below the title's own folder to
        // the routes registered further down.
        std::string m = "#EXTM3U\n#EXT-X-VERSION:5\n#EXT-X-INDEPENDENT-SEGMENTS\n";
        for (const auto& l : kLanguages)
            m += std::string("#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"") + l.name + "\",LANGUAGE=\"" +
                 l.code + "\",DEFAULT=" + (l.code == kLanguages[0].code ? "YES" : "NO") +
                 ",AUTOSELECT=YES,URI=\"audio/" + l.code + "/index.m3u8\"\n";
        for (const auto& l : kLanguages)
            m += std::string("#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"") + l.name +
                 "\",LANGUAGE=\"" + l.code + "\",DEFAULT=NO,AUTOSELECT=YES,URI=\"subs/" + l.code +
                 "/index.m3u8\"\n";
        // Constrained Baseline, level 3.1; AAC-LC.
        for (std::size_t v = 0; v < kVariants.size(); ++v)
            m += "#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=" +
                 std::to_string(kVariants[v].bandwidth + streams::kAudioBandwidth) +
                 ",AVERAGE-BANDWIDTH=" + std::to_string(kVariants[v].bandwidth) +
                 ",RESOLUTION=" + kVariants[v].name + ",FRAME-RATE=" + std::to_string(streams::kFrameRate) +
                 ".000,CODECS=\"avc1.42e01f,mp4a.40.2\",AUDIO=\"aud\",SUBTITLES="
                 "\"subs\"\nv_" +
                 std::to_string(v) + "/index.m3u8\n";
        res.status = 200;
        res.set_content(m, kPlaylistType);
    });

    // The seek thumbnails, one per second of the title.
    stream(guid + R"(/images_1/v_1\.([0-9]{5,9})\.jpg)",
           [title](const httplib::Request& req, httplib::Response& res) {
               const CatalogueItem* item = title(req, res);
               if (!item) return;
               // The pattern allows nine digits at most, so the conversion cannot overflow.
               // Leading zeros are only padding: "00042" is second 42.
               const long long second = std::stoll(std::string(req.matches[2]));
               std::string jpeg;
               if (second < item->durationSeconds)
                   jpeg = streams::encodeSeekThumbnail(item->guid, item->title, second);
               // Reached both by a second past the end and by a failed encode. The last valid
               // second is the duration minus one.
               if (jpeg.empty()) {
                   res.status = 404;
                   res.set_content("no such picture\n", "text/plain");
                   return;
               }
               res.status = 200;
               res.set_content(jpeg, "image/jpeg");
           });

    // One playlist text serves video and audio alike, as their segments have the same count and
    // lengths. The key line stands before the first segment and so covers them all. It names no
    // IV, so the player uses the media sequence number; that starts at 0 and must stay equal to
    // the index given to encryptSegment().
    auto mediaPlaylist = [this](const CatalogueItem& item) {
        std::string m =
            "#EXTM3U\n#EXT-X-VERSION:5\n#EXT-X-TARGETDURATION:" + std::to_string(streams::kSegmentSeconds) +
            "\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:VOD\n"
            "#EXT-X-KEY:METHOD=AES-128,URI=\"skd://" +
            item.houseId + "\"\n";
        // A 20-second title lists seg0 to seg2 with 6.000 and seg3 with 2.000.
        for (int i = 0, n = segmentCount(item.durationSeconds); i < n; ++i)
            m += "#EXTINF:" + formatDuration(segmentDuration(item.durationSeconds, i)) + ",\nseg" +
                 std::to_string(i) + ".ts\n";
        m += "#EXT-X-ENDLIST\n";
        (void)this;
        return m;
    };

    // track: 0-2 the variants, 3 and 4 the audio renditions.
    auto trackOf = [](const httplib::Request& req, int matchIndex) -> int {
        // Both spellings of a variant give the same number, so they share cache entries and are
        // hit by the same fault setting.
        std::string what = req.matches[std::size_t(matchIndex)];
        if (what == "v0" || what == "v_0") return 0;
        if (what == "v1" || what == "v_1") return 1;
        if (what == "v2" || what == "v_2") return 2;
        if (what == "audio/sv") return 3;
        if (what == "audio/en") return 4;
        return -1;
    };
    const std::string track = guid + R"(/(v_?[0-2]|audio/sv|audio/en))";

    stream(track + "/index.m3u8",
           [title, trackOf, mediaPlaylist](const httplib::Request& req, httplib::Response& res) {
               const CatalogueItem* item = title(req, res);
               if (!item) return;
               if (trackOf(req, 2) < 0) {
                   res.status = 404;
                   return;
               }
               res.status = 200;
               res.set_content(mediaPlaylist(*item), kPlaylistType);
           });

    stream(track + R"(/seg([0-9]{1,6})\.ts)", [this, title, trackOf](const httplib::Request& req,
                                                                     httplib::Response& res) {
        const CatalogueItem* item = title(req, res);
        if (!item) return;
        int t = trackOf(req, 2);
        // Six digits at most, so the later narrowing to int loses nothing.
        long long index = std::stoll(std::string(req.matches[3]));
        if (t < 0 || index >= segmentCount(item->durationSeconds)) {
            res.status = 404;
            res.set_content("no such segment\n", "text/plain");
            return;
        }
        const std::int64_t segment = index;
        // Keyed by guid, track and index, for example "<guid>/3/12" for the thirteenth Swedish
        // audio segment. Cached in the clear and before any fault, so a change of fault needs no
        // new encode.
        std::shared_ptr<const std::string> clear = media->segments.get(
            item->guid + "/" + std::to_string(t) + "/" + std::to_string(segment), [item, t, segment] {
                if (t < 3) {
                    streams::VideoSegmentRequest request;
                    request.guid = item->guid;
                    request.title = item->title;
                    request.variant = kVariants[std::size_t(t)];
                    request.firstFrame = streams::firstFrame(segment);
                    // Taken from the real length, so a last segment of 2 seconds gets only 2
                    // seconds of frames.
                    request.frameCount = int(std::lround(
                        segmentDuration(item->durationSeconds, int(segment)) * streams::kFrameRate));
                    return streams::encodeVideoSegment(request);
                }
                streams::AudioSegmentRequest request;
                // Tracks 3 and 4 are entries 0 and 1 of kLanguages, so the order of that table
                // must match trackOf().
                request.pitch = kLanguages[std::size_t(t - 3)].pitch;
                // A segment ends at the sample where the next one begins, so neighbours meet
                // without a gap or an overlap.
                request.firstSample = streams::firstAudioSample(segment, item->durationSeconds);
                request.endSample = streams::firstAudioSample(segment + 1, item->durationSeconds);
                return streams::encodeAudioSegment(request);
            });
        // Empty means that encoding failed. The cache has not kept it, so a repeated request
        // encodes again.
        if (clear->empty()) {
            res.status = 500;
            res.set_content("the segment could not be encoded\n", "text/plain");
            return;
        }
        StreamFault fault;
        {
            // Copied under the lock so that fault, segment and variant belong to one setting. An
            // unset filter matches everything: segment 5 with no variant hits segment 5 of all
            // five tracks, with variant 1 only that of v1.
            std::lock_guard lock(mutex);
            fault = media->segmentFault;
            if (media->faultySegment && *media->faultySegment != segment) fault = StreamFault::None;
            if (media->faultyVariant && *media->faultyVariant != t) fault = StreamFault::None;
        }
        if (fault == StreamFault::MissingSegment) {
            res.status = 404;
            res.set_content("no such segment\n", "text/plain");
            return;
        }
        // The picture fault leaves audio tracks alone and the sound fault leaves video alone;
        // those segments go out intact.
        const bool undecodable = fault == StreamFault::UndecodableSegment && t < 3;
        const bool soundUndecodable = fault == StreamFault::UndecodableSoundSegment && t >= 3;
        // This damage comes before encryption, so the segment decrypts properly and fails only in
        // the decoder. Corruption and truncation are applied to the ciphertext afterwards.
        const std::string served = undecodable        ? streams::damagePictures(*clear)
                                   : soundUndecodable ? streams::damageSound(*clear)
                                                      : *clear;
        res.status = 200;
        res.set_content(
            streams::applySegmentFault(
                streams::encryptSegment(served, streams::contentKey(*media, item->houseId), index), fault),
            "video/mp2t");
    });

    stream(guid + R"(/subs/(sv|en)/index.m3u8)", [title](const httplib::Request& req,
                                                         httplib::Response& res) {
        const CatalogueItem* item = title(req, res);
        if (!item) return;
        // Segment times match those of the media playlists. There is no key line, as the caption
        // segments are sent unencrypted.
        std::string m =
            "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + std::to_string(streams::kSegmentSeconds) +
            "\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:VOD\n";
        for (int i = 0, n = segmentCount(item->durationSeconds); i < n; ++i)
            m += "#EXTINF:" + formatDuration(segmentDuration(item->durationSeconds, i)) + ",\nseg" +
                 std::to_string(i) + ".vtt\n";
        res.status = 200;
        res.set_content(m + "#EXT-X-ENDLIST\n", kPlaylistType);
    });

    // The Smooth Streaming manifest of a title, which the receiver's playback session names: the same
    // qualities, languages and 6-s chunks as the HLS stream, ten-million ticks a second. It describes
    // the title; its fragments are not served (the receiver emulator plays on its clock).
    stream(R"(/smooth/([A-Za-z0-9._-]{1,128})/manifest)",
           [title](const httplib::Request& req, httplib::Response& res) {
               const CatalogueItem* item = title(req, res);
               if (!item) return;
               constexpr long long kTicks = 10000000;
               const int chunks = segmentCount(item->durationSeconds);
               // Only the first chunk states a start time; the others follow on from the one
               // before. 20 seconds give three chunks of 60000000 ticks and one of 20000000.
               // Durations are whole seconds, so the cast drops nothing.
               auto chunkList = [&] {
                   std::string c;
                   for (int i = 0; i < chunks; ++i) {
                       c += "<c";
                       if (i == 0) c += " t=\"0\"";
                       c += " d=\"" +
                            std::to_string(static_cast<long long>(segmentDuration(item->durationSeconds, i)) *
                                           kTicks) +
                            "\"/>";
                   }
                   return c;
               };
               // Supplies the stream's maximum width and height, so the largest variant must stay
               // last in kVariants.
               const auto& top = kVariants.back();
               std::string m =
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<SmoothStreamingMedia MajorVersion=\"2\" MinorVersion=\"2\" TimeScale=\"" +
                   std::to_string(kTicks) + "\" Duration=\"" +
                   std::to_string(item->durationSeconds * kTicks) + "\">";
               m += "<StreamIndex Type=\"video\" Name=\"video\" Chunks=\"" + std::to_string(chunks) +
                    "\" QualityLevels=\"" + std::to_string(kVariants.size()) + "\" MaxWidth=\"" +
                    std::to_string(top.width) + "\" MaxHeight=\"" + std::to_string(top.height) +
                    "\" Url=\"QualityLevels({bitrate})/Fragments(video={start time})\">";
               for (std::size_t v = 0; v < kVariants.size(); ++v)
                   m += "<QualityLevel Index=\"" + std::to_string(v) + "\" Bitrate=\"" +
                        std::to_string(kVariants[v].bandwidth) + "\" FourCC=\"AVC1\" MaxWidth=\"" +
                        std::to_string(kVariants[v].width) + "\" MaxHeight=\"" +
                        std::to_string(kVariants[v].height) + "\"/>";
               m += chunkList() + "</StreamIndex>";
               // One audio stream per language, with a single quality level and the same chunk
               // list as the video.
               for (const auto& l : kLanguages)
                   m += std::string("<StreamIndex Type=\"audio\" Name=\"audio_") + l.code + "\" Language=\"" +
                        l.code + "\" Chunks=\"" + std::to_string(chunks) +
                        "\" QualityLevels=\"1\" Url=\"QualityLevels({bitrate})/Fragments(audio_" + l.code +
                        "={start time})\"><QualityLevel Index=\"0\" Bitrate=\"" +
                        std::to_string(streams::kAudioBandwidth) + "\" FourCC=\"AACL\" SamplingRate=\"" +
                        std::to_string(streams::kAudioSampleRate) +
                        "\" Channels=\"1\" BitsPerSample=\"16\" PacketSize=\"4\" AudioTag=\"255\"/>" +
                        chunkList() + "</StreamIndex>";
               m += "</SmoothStreamingMedia>\n";
               res.status = 200;
               res.set_content(m, "application/vnd.ms-sstr+xml");
           });

    stream(guid + R"(/subs/(sv|en)/seg([0-9]{1,6})\.vtt)", [title](const httplib::Request& req,
                                                                   httplib::Response& res) {
        const CatalogueItem* item = title(req, res);
        if (!item) return;
        const long long index = std::stoll(std::string(req.matches[3]));
        // The same limit as for the media segments, so captions and media end together.
        if (index >= segmentCount(item->durationSeconds)) {
            res.status = 404;
            res.set_content("no such segment\n", "text/plain");
            return;
        }
        // One title's English captions roll up in a region.
        const bool swedish = req.matches[2] == "sv";
        // Applies to the English track of that one guid; its Swedish captions take the usual form.
        const bool rollUp = !swedish && item->guid == streams::kRollUpCaptionsGuid;
        res.status = 200;
        res.set_content(streams::subtitleSegment(index, item->durationSeconds, swedish, rollUp), "text/vtt");
    });
}

// Returns the 16 raw bytes that the segment route encrypts with for this id, or an empty string
// before the routes are registered.
std::string Server::contentKey(std::string_view contentId) const {
    if (!impl_->media) return {};
    return streams::contentKey(*impl_->media, contentId);
}

void Server::setStreamThrottle(int kbps) {
    {
        std::lock_guard lock(impl_->mutex);
        // Negative rates become 0, which means no throttle.
        impl_->throttleKbps = std::max(0, kbps);
    }
    // Wakes paced replies in mid-wait; they see the new rate and send their current piece at once.
    impl_->wake.notify_all();
}

// The variant is the track number of the segment route, so 3 and 4 select the audio tracks. Takes
// effect from the next segment request that reads it.
void Server::setStreamFault(StreamFault fault, std::optional<std::int64_t> segment,
                            std::optional<int> variant) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->media) return;
    impl_->media->segmentFault = fault;
    // With no fault the filters are dropped too, so old ones do not linger in the state.
    impl_->media->faultySegment = fault == StreamFault::None ? std::nullopt : segment;
    impl_->media->faultyVariant = fault == StreamFault::None ? std::nullopt : variant;
}

// Counts encodes started, not segments served: a repeat answered from the cache leaves it
// unchanged.
size_t Server::segmentsEncoded() const {
    if (!impl_->media) return 0;
    return impl_->media->segments.encodes();
}

// Fault and delay change under one lock, so a reader holding the mutex never sees one without the
// other.
void Server::setKeyServerFault(KeyServerFault fault, std::chrono::milliseconds delay) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->media) return;
    impl_->media->keyFault = fault;
    impl_->media->keyDelay = delay;
}

}  // namespace vantor::backend
