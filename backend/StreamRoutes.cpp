#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "ServerImpl.h"
#include "Streams.h"
#include "VantorBuildConfig.h"

namespace vantor::backend {

namespace streams {

namespace {

constexpr std::uint16_t kPmtPid = 0x1000;
constexpr std::uint16_t kVideoPid = 0x100;
constexpr std::uint16_t kAudioPid = 0x101;
constexpr std::size_t kPacket = 188;

std::uint32_t crc32Mpeg(const unsigned char* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= std::uint32_t(data[i]) << 24;
        for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000) ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
    }
    return crc;
}

// A packet carrying one PSI section (PAT or PMT), stuffed with 0xFF.
void psiPacket(std::string& out, std::uint16_t pid, const std::vector<unsigned char>& section) {
    unsigned char p[kPacket];
    std::memset(p, 0xFF, sizeof p);
    p[0] = 0x47;
    p[1] = 0x40 | ((pid >> 8) & 0x1F);  // payload unit start
    p[2] = pid & 0xFF;
    p[3] = 0x10;  // payload only, continuity 0
    p[4] = 0;     // pointer field
    std::memcpy(p + 5, section.data(), section.size());
    out.append(reinterpret_cast<char*>(p), kPacket);
}

std::vector<unsigned char> withCrc(std::vector<unsigned char> section) {
    std::uint32_t crc = crc32Mpeg(section.data(), section.size());
    for (int shift = 24; shift >= 0; shift -= 8) section.push_back((crc >> shift) & 0xFF);
    return section;
}

std::uint64_t seedOf(std::string_view text) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

}  // namespace

std::string contentKey(const MediaState& state, std::string_view contentId) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), state.secret.data(), int(state.secret.size()),
         reinterpret_cast<const unsigned char*>(contentId.data()), contentId.size(), mac, &length);
    return std::string(reinterpret_cast<char*>(mac), 16);
}

std::string clearSegment(std::string_view guid, int track, std::int64_t index, double seconds,
                         int bandwidth) {
    std::size_t packets =
        std::max<std::size_t>(3, std::size_t(std::llround(seconds * bandwidth / 8.0 / kPacket)));
    std::string out;
    out.reserve(packets * kPacket);
    // PAT: program 1 on the PMT PID.
    psiPacket(out, 0,
              withCrc({0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00, 0x00, 0x01, 0xE0 | (kPmtPid >> 8),
                       kPmtPid & 0xFF}));
    // PMT: H.264 video and AAC audio.
    psiPacket(out, kPmtPid,
              withCrc({0x02,
                       0xB0,
                       0x17,
                       0x00,
                       0x01,
                       0xC1,
                       0x00,
                       0x00,
                       0xE0 | (kVideoPid >> 8),
                       kVideoPid & 0xFF,
                       0xF0,
                       0x00,
                       0x1B,
                       0xE0 | (kVideoPid >> 8),
                       kVideoPid & 0xFF,
                       0xF0,
                       0x00,
                       0x0F,
                       0xE0 | (kAudioPid >> 8),
                       kAudioPid & 0xFF,
                       0xF0,
                       0x00}));
    std::uint64_t state =
        seedOf(guid) ^ (std::uint64_t(track) << 56) ^ std::uint64_t(index) * 0x9E3779B97F4A7C15ull;
    unsigned counters[2] = {0, 0};
    unsigned char p[kPacket];
    for (std::size_t n = 2; n < packets; ++n) {
        // One audio packet in eight; the rest is video.
        const int which = (n % 8 == 0) ? 1 : 0;
        const std::uint16_t pid = which ? kAudioPid : kVideoPid;
        p[0] = 0x47;
        p[1] = (n < 4 ? 0x40 : 0x00) | ((pid >> 8) & 0x1F);
        p[2] = pid & 0xFF;
        p[3] = 0x10 | (counters[which]++ & 0x0F);
        for (std::size_t i = 4; i < kPacket; i += 8) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            std::uint64_t word = state;
            std::memcpy(p + i, &word, std::min<std::size_t>(8, kPacket - i));
        }
        out.append(reinterpret_cast<char*>(p), kPacket);
    }
    return out;
}

std::string encryptSegment(const std::string& clear, const std::string& key, std::int64_t sequence) {
    unsigned char iv[16] = {};
    for (int i = 0; i < 8; ++i) iv[15 - i] = (std::uint64_t(sequence) >> (8 * i)) & 0xFF;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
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

}  // namespace streams

namespace {

struct Language {
    const char* code;
    const char* name;
};
constexpr Language kLanguages[] = {{"sv", "Svenska"}, {"en", "English"}};
constexpr const char* kResolutions[] = {"640x360", "1280x720", "1920x1080"};

int segmentCount(int duration) {
    return (duration + streams::kSegmentSeconds - 1) / streams::kSegmentSeconds;
}

double segmentDuration(int duration, int index) {
    int rest = duration - index * streams::kSegmentSeconds;
    return rest >= streams::kSegmentSeconds ? double(streams::kSegmentSeconds) : double(rest);
}

std::string formatDuration(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

std::string vttTime(int seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.000", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

}  // namespace

// Streams are fetched by the player itself, which sends no device headers: plain routes, with the
// reply delay of the slow mode and recording.
//   GET /streams/<guid>/master.m3u8
//   GET /streams/<guid>/v<0-2>/index.m3u8, /streams/<guid>/v<n>/seg<i>.ts
//   GET /streams/<guid>/audio/<sv|en>/index.m3u8, .../seg<i>.ts
//   GET /streams/<guid>/subs/<sv|en>/index.m3u8, .../subs.vtt
void Server::Impl::registerStreamRoutes() {
    media = std::make_shared<streams::MediaState>();
    if (RAND_bytes(media->secret.data(), int(media->secret.size())) != 1)
        for (std::size_t i = 0; i < media->secret.size(); ++i)
            media->secret[i] = (unsigned char)(i * 37 + 11);
    {
        std::ifstream in(std::string(VANTOR_SOURCE_DIR) + "/resources/vantorlumeno.der", std::ios::binary);
        std::string der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!der.empty()) {
            unsigned char digest[SHA256_DIGEST_LENGTH];
            SHA256(reinterpret_cast<const unsigned char*>(der.data()), der.size(), digest);
            media->certificateDigest.assign(reinterpret_cast<char*>(digest), sizeof digest);
        }
    }

    auto title = [this](const httplib::Request& req, httplib::Response& res) -> const CatalogueItem* {
        const CatalogueItem* item = catalogue->item(std::string(req.matches[1]));
        if (!item || !item->isPlayable() || item->durationSeconds <= 0 || item->houseId.empty()) {
            res.status = 404;
            res.set_content("no such stream\n", "text/plain");
            return nullptr;
        }
        return item;
    };
    const std::string guid = R"(/streams/([A-Za-z0-9._-]{1,128}))";
    constexpr const char* kPlaylistType = "application/x-mpegURL";

    plain("GET", guid + "/master.m3u8", [title](const httplib::Request& req, httplib::Response& res) {
        const CatalogueItem* item = title(req, res);
        if (!item) return;
        std::string m = "#EXTM3U\n#EXT-X-VERSION:5\n#EXT-X-INDEPENDENT-SEGMENTS\n";
        for (const auto& l : kLanguages)
            m += std::string("#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"") + l.name + "\",LANGUAGE=\"" +
                 l.code + "\",DEFAULT=" + (l.code == kLanguages[0].code ? "YES" : "NO") +
                 ",AUTOSELECT=YES,URI=\"audio/" + l.code + "/index.m3u8\"\n";
        for (const auto& l : kLanguages)
            m += std::string("#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"") + l.name +
                 "\",LANGUAGE=\"" + l.code + "\",DEFAULT=NO,AUTOSELECT=YES,URI=\"subs/" + l.code +
                 "/index.m3u8\"\n";
        for (std::size_t v = 0; v < streams::kVariantBandwidths.size(); ++v)
            m += "#EXT-X-STREAM-INF:BANDWIDTH=" +
                 std::to_string(streams::kVariantBandwidths[v] + streams::kAudioBandwidth) +
                 ",AVERAGE-BANDWIDTH=" + std::to_string(streams::kVariantBandwidths[v]) +
                 ",RESOLUTION=" + kResolutions[v] +
                 ",FRAME-RATE=25.000,CODECS=\"avc1.4d401f,mp4a.40.2\",AUDIO=\"aud\",SUBTITLES="
                 "\"subs\"\nv" +
                 std::to_string(v) + "/index.m3u8\n";
        res.status = 200;
        res.set_content(m, kPlaylistType);
    });

    auto mediaPlaylist = [this](const CatalogueItem& item) {
        std::string m =
            "#EXTM3U\n#EXT-X-VERSION:5\n#EXT-X-TARGETDURATION:" + std::to_string(streams::kSegmentSeconds) +
            "\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:VOD\n"
            "#EXT-X-KEY:METHOD=AES-128,URI=\"skd://" +
            item.houseId + "\"\n";
        for (int i = 0, n = segmentCount(item.durationSeconds); i < n; ++i)
            m += "#EXTINF:" + formatDuration(segmentDuration(item.durationSeconds, i)) + ",\nseg" +
                 std::to_string(i) + ".ts\n";
        m += "#EXT-X-ENDLIST\n";
        (void)this;
        return m;
    };

    // track: 0-2 the variants, 3 and 4 the audio renditions.
    auto trackOf = [](const httplib::Request& req, int matchIndex) -> int {
        std::string what = req.matches[std::size_t(matchIndex)];
        if (what == "v0") return 0;
        if (what == "v1") return 1;
        if (what == "v2") return 2;
        if (what == "audio/sv") return 3;
        if (what == "audio/en") return 4;
        return -1;
    };
    const std::string track = guid + R"(/(v[0-2]|audio/sv|audio/en))";

    plain("GET", track + "/index.m3u8",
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

    plain("GET", track + R"(/seg([0-9]{1,6})\.ts)",
          [this, title, trackOf](const httplib::Request& req, httplib::Response& res) {
              const CatalogueItem* item = title(req, res);
              if (!item) return;
              int t = trackOf(req, 2);
              long long index = std::stoll(std::string(req.matches[3]));
              if (t < 0 || index >= segmentCount(item->durationSeconds)) {
                  res.status = 404;
                  res.set_content("no such segment\n", "text/plain");
                  return;
              }
              int bandwidth = t < 3 ? streams::kVariantBandwidths[std::size_t(t)] : streams::kAudioBandwidth;
              std::string clear = streams::clearSegment(
                  item->guid, t, index, segmentDuration(item->durationSeconds, int(index)), bandwidth);
              res.set_content(
                  streams::encryptSegment(clear, streams::contentKey(*media, item->houseId), index),
                  "video/mp2t");
          });

    plain("GET", guid + R"(/subs/(sv|en)/index.m3u8)",
          [title](const httplib::Request& req, httplib::Response& res) {
              const CatalogueItem* item = title(req, res);
              if (!item) return;
              res.status = 200;
              res.set_content("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" +
                                  std::to_string(item->durationSeconds) +
                                  "\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:" +
                                  formatDuration(item->durationSeconds) + ",\nsubs.vtt\n#EXT-X-ENDLIST\n",
                              kPlaylistType);
          });

    plain("GET", guid + R"(/subs/(sv|en)/subs\.vtt)",
          [title](const httplib::Request& req, httplib::Response& res) {
              const CatalogueItem* item = title(req, res);
              if (!item) return;
              const bool swedish = req.matches[2] == "sv";
              std::string vtt = "WEBVTT\n\n";
              for (int t = 1, n = 1; t + 3 <= item->durationSeconds; t += 10, ++n)
                  vtt += vttTime(t) + " --> " + vttTime(t + 3) + "\n" + (swedish ? "Replik " : "Line ") +
                         std::to_string(n) + "\n\n";
              res.status = 200;
              res.set_content(vtt, "text/vtt");
          });
}

std::string Server::contentKey(std::string_view contentId) const {
    if (!impl_->media) return {};
    return streams::contentKey(*impl_->media, contentId);
}

void Server::setKeyServerFault(KeyServerFault fault, std::chrono::milliseconds delay) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->media) return;
    impl_->media->keyFault = fault;
    impl_->media->keyDelay = delay;
}

}  // namespace vantor::backend
