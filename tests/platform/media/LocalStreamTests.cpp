// Streams the back end does not serve: a key fetched by URL, an explicit IV, byte ranges of one file
// (and a server that answers a range with other bytes), and a commercial DRM key format, from a small
// plain-HTTP server on loopback.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "EncodedStreams.h"
#include "MediaTestSupport.h"
#include "TestSupport.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Queues.h"
#include "foundation/RunLoop.h"
#include "graphics/Image.h"
#include "media/AudioOutput.h"
#include "media/ContentKey.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "media/detail/Fetch.h"
#include "net/Transport.h"

namespace {

// `seconds` of pictures at 10 frames a second, from `from` seconds on.
std::string segment(double from, double seconds) {
    return mtest::encodeVideoSegment({}, int(from * 10), int(seconds * 10));
}

using mtest::encrypt;

constexpr const char* kLowVariantKey = "abr-low-key-0001";
constexpr const char* kHighVariantKey = "abr-high-key-001";
constexpr int kVariantSegments = 4;

// Keeps every key request unanswered until the test answers them all.
class HeldKeyLoader : public media::AssetResourceLoaderDelegate {
  public:
    bool shouldWaitForLoadingOfRequestedResource(
        media::AssetResourceLoader&, std::shared_ptr<media::AssetResourceLoadingRequest> request) override {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
        return true;
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return requests_.size();
    }
    void answerAll(const std::string& key) {
        std::lock_guard lock(mutex_);
        for (auto& request : requests_) {
            request->dataRequest().respondWithData(key);
            request->finishLoading();
        }
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<media::AssetResourceLoadingRequest>> requests_;
};

// Answers every key request at once with the key of its content id, and keeps the ids asked for.
class KeyByIdLoader : public media::AssetResourceLoaderDelegate {
  public:
    explicit KeyByIdLoader(std::map<std::string, std::string> keys) : keys_(std::move(keys)) {}
    bool shouldWaitForLoadingOfRequestedResource(
        media::AssetResourceLoader&, std::shared_ptr<media::AssetResourceLoadingRequest> request) override {
        const std::string id = request->URL().substr(std::string("skd://").size());
        {
            std::lock_guard lock(mutex_);
            asked_.push_back(id);
        }
        request->dataRequest().respondWithData(keys_.at(id));
        request->finishLoading();
        return true;
    }
    std::vector<std::string> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

  private:
    const std::map<std::string, std::string> keys_;
    mutable std::mutex mutex_;
    std::vector<std::string> asked_;
};

class LocalStreamTest : public vtest::Fixture {
  protected:
    LocalStreamTest() : Fixture(vtest::Queues::Threaded) {}

    void SetUp() override {
        Fixture::SetUp();
        const std::string key = "local-test-key-1";
        media::InitializationVector iv{};
        for (std::size_t i = 0; i < iv.size(); ++i) iv[i] = std::uint8_t(0xA0 + i);
        const std::string clearFirst = segment(0, 6), clearSecond = segment(6, 4);
        clearBytes_ = clearFirst.size() + clearSecond.size();
        const std::string first = encrypt(clearFirst, key, iv);
        const std::string second = encrypt(clearSecond, key, iv);
        const std::string all = first + second;
        const std::string aes =
            "#EXTM3U\n#EXT-X-VERSION:4\n#EXT-X-TARGETDURATION:6\n#EXT-X-PLAYLIST-TYPE:VOD\n"
            "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\",IV=0xA0A1A2A3A4A5A6A7A8A9AAABACADAEAF\n"
            "#EXT-X-BYTERANGE:" +
            std::to_string(first.size()) +
            "@0\n#EXTINF:6,\nall.ts\n#EXT-X-BYTERANGE:" + std::to_string(second.size()) +
            "\n#EXTINF:4,\nall.ts\n#EXT-X-ENDLIST\n";
        const std::string fps =
            "#EXTM3U\n#EXT-X-VERSION:5\n#EXT-X-TARGETDURATION:6\n#EXT-X-PLAYLIST-TYPE:VOD\n"
            "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://"
            "fps-content\",KEYFORMAT=\"com.vantorlumeno.commercial-drm\","
            "KEYFORMATVERSIONS=\"1\"\n"
            "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"data:text/plain;base64,AAAA\","
            "KEYFORMAT=\"urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed\"\n"
            "#EXTINF:6,\n../aes/all.ts\n#EXT-X-ENDLIST\n";
        auto text = [](std::string body, std::string type) {
            return [body, type](const httplib::Request&, httplib::Response& res) {
                res.set_content(body, type);
            };
        };
        http_.Get("/aes/index.m3u8", text(aes, "application/x-mpegURL"));
        http_.Get("/aes/key.bin", text(key, "application/octet-stream"));
        http_.Get("/aes/all.ts", text(all, "video/mp2t"));
        http_.Get("/fps/index.m3u8", text(fps, "application/x-mpegURL"));
        // IVs from the sequence numbers, which start at 7; a content id outside ASCII.
        const std::string seqFirst = encrypt(segment(0, 6), key, media::ivForSequenceNumber(7));
        const std::string seqSecond = encrypt(segment(6, 6), key, media::ivForSequenceNumber(8));
        const std::string seqBody = "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-MEDIA-SEQUENCE:7\n";
        const std::string seqTail = "#EXTINF:6,\n7.ts\n#EXTINF:6,\n8.ts\n#EXT-X-ENDLIST\n";
        http_.Get("/seq/index.m3u8", text(seqBody + "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\"\n" + seqTail,
                                          "application/x-mpegURL"));
        http_.Get("/seq/utf.m3u8",
                  text(seqBody + "#EXT-X-KEY:METHOD=AES-128,URI=\"skd://titel-\xC3\xB6\"\n" + seqTail,
                       "application/x-mpegURL"));
        http_.Get("/seq/key.bin", text(key, "application/octet-stream"));
        // The same stream with its key URL held until the test opens the gate.
        http_.Get("/seq/held.m3u8", text(seqBody + "#EXT-X-KEY:METHOD=AES-128,URI=\"held.bin\"\n" + seqTail,
                                         "application/x-mpegURL"));
        http_.Get("/seq/held.bin", [this, key](const httplib::Request&, httplib::Response& res) {
            ++heldKeyRequests_;
            std::unique_lock lock(gateMutex_);
            gate_.wait_for(lock, std::chrono::seconds(30), [this] { return gateOpen_; });
            res.set_content(key, "application/octet-stream");
        });
        // Pictures and a sound rendition, each encrypted with a key of its own.
        const std::string audioKey = "local-audio-key1";
        http_.Get("/rend/master.m3u8",
                  text("#EXTM3U\n#EXT-X-VERSION:4\n"
                       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Svenska\",LANGUAGE=\"sv\","
                       "DEFAULT=YES,AUTOSELECT=YES,URI=\"a/index.m3u8\"\n"
                       "#EXT-X-STREAM-INF:BANDWIDTH=300000,AUDIO=\"aud\"\nv/index.m3u8\n",
                       "application/x-mpegURL"));
        const std::string twoSegments = "#EXTINF:6,\n0.ts\n#EXTINF:6,\n1.ts\n#EXT-X-ENDLIST\n";
        http_.Get("/rend/v/index.m3u8",
                  text("#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-KEY:METHOD=AES-128,URI=\"../vkey.bin\"\n" +
                           twoSegments,
                       "application/x-mpegURL"));
        http_.Get("/rend/a/index.m3u8",
                  text("#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-KEY:METHOD=AES-128,URI=\"../akey.bin\"\n" +
                           twoSegments,
                       "application/x-mpegURL"));
        http_.Get("/rend/vkey.bin", text(key, "application/octet-stream"));
        http_.Get("/rend/akey.bin", text(audioKey, "application/octet-stream"));
        for (int i = 0; i < 2; ++i) {
            const std::string name = "/" + std::to_string(i) + ".ts";
            http_.Get("/rend/v" + name,
                      text(encrypt(segment(i * 6, 6), key, media::ivForSequenceNumber(i)), "video/mp2t"));
            http_.Get("/rend/a" + name, text(encrypt(mtest::encodeAudioSegment(i * 6, 6, 440), audioKey,
                                                     media::ivForSequenceNumber(i)),
                                             "video/mp2t"));
        }
        // Two variants of other picture sizes, each encrypted with a key of its own from the loader.
        http_.Get("/abr/master.m3u8",
                  text("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=150000,RESOLUTION=160x90\n"
                       "low/index.m3u8\n"
                       "#EXT-X-STREAM-INF:BANDWIDTH=400000,RESOLUTION=320x180\nhigh/index.m3u8\n",
                       "application/x-mpegURL"));
        for (const auto& [name, width, height, key] :
             {std::tuple{"low", 160, 90, kLowVariantKey}, std::tuple{"high", 320, 180, kHighVariantKey}}) {
            const std::string folder = std::string("/abr/") + name;
            std::string playlist = mtest::mediaPlaylist(kVariantSegments, 6);
            playlist.insert(playlist.find("#EXTINF"),
                            "#EXT-X-KEY:METHOD=AES-128,URI=\"skd://abr-" + std::string(name) + "\"\n");
            http_.Get(folder + "/index.m3u8", text(playlist, "application/x-mpegURL"));
            for (int i = 0; i < kVariantSegments; ++i)
                http_.Get(folder + "/seg" + std::to_string(i) + ".ts",
                          text(encrypt(mtest::encodeVideoSegment({width, height}, i * 60, 60), key,
                                       media::ivForSequenceNumber(i)),
                               "video/mp2t"));
        }
        http_.Get("/seq/7.ts", [this, seqFirst](const httplib::Request&, httplib::Response& res) {
            ++firstSegmentRequests_;
            res.set_content(seqFirst, "video/mp2t");
        });
        http_.Get("/seq/8.ts", text(seqSecond, "video/mp2t"));
        // The second segment cut short: five bytes off its last AES block, or half of it where the byte
        // range asks for the whole.
        http_.Get("/seq/cut.m3u8", text(seqBody + "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\"\n" +
                                            "#EXTINF:6,\n7.ts\n#EXTINF:6,\ncut8.ts\n#EXT-X-ENDLIST\n",
                                        "application/x-mpegURL"));
        http_.Get("/seq/cut8.ts", text(seqSecond.substr(0, seqSecond.size() - 5), "video/mp2t"));
        std::string ranges = aes;
        ranges.replace(ranges.find("all.ts"), 6, "short.ts");
        ranges.replace(ranges.find("all.ts"), 6, "short.ts");
        http_.Get("/aes/ranges.m3u8", text(ranges, "application/x-mpegURL"));
        http_.Get("/aes/short.ts", text(first + second.substr(0, second.size() / 2), "video/mp2t"));
        serveRangedTitle();
        http_.set_keep_alive_max_count(1);  // stop() need not wait for idle connections
        port_ = http_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { http_.listen_after_bind(); });
    }

    // What the server answers for the second segment's range of the first variant and of the first
    // Swedish rendition.
    enum class RangeFault { None, WrongStart, TooLong };

    // A title of three 6-s segments in two variants and two Swedish renditions, each one file whose
    // segments are byte ranges of it; the second segment's range of variant a and of rendition sv is
    // answered as rangeFault_ says.
    void serveRangedTitle() {
        std::vector<std::string> pictures, sound;
        for (int i = 0; i < 3; ++i) {
            pictures.push_back(segment(i * 6, 6));
            sound.push_back(mtest::encodeAudioSegment(i * 6, 6, 440));
        }
        auto playlist = [](const std::vector<std::string>& parts) {
            std::string m = "#EXTM3U\n#EXT-X-VERSION:4\n#EXT-X-TARGETDURATION:6\n";
            std::size_t offset = 0;
            for (const auto& part : parts) {
                m += "#EXT-X-BYTERANGE:" + std::to_string(part.size()) + "@" + std::to_string(offset) +
                     "\n#EXTINF:6,\nall.ts\n";
                offset += part.size();
            }
            return m + "#EXT-X-ENDLIST\n";
        };
        const std::string master =
            "#EXTM3U\n#EXT-X-VERSION:4\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Svenska\",LANGUAGE=\"sv\",DEFAULT=YES,"
            "AUTOSELECT=YES,URI=\"sv/index.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Svenska (reserv)\",LANGUAGE=\"sv\","
            "AUTOSELECT=YES,URI=\"sv2/index.m3u8\"\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=300000,AUDIO=\"aud\"\na/index.m3u8\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=200000,AUDIO=\"aud\"\nb/index.m3u8\n";
        http_.Get("/ranged/master.m3u8", [master](const httplib::Request&, httplib::Response& res) {
            res.set_content(master, "application/x-mpegURL");
        });
        for (const std::string track : {"a", "b", "sv", "sv2"}) {
            const auto& parts = track.starts_with("s") ? sound : pictures;
            std::string whole;
            for (const auto& part : parts) whole += part;
            http_.Get("/ranged/" + track + "/index.m3u8",
                      [list = playlist(parts)](const httplib::Request&, httplib::Response& res) {
                          res.set_content(list, "application/x-mpegURL");
                      });
            http_.Get("/ranged/" + track + "/all.ts", [this, track, whole, length = parts[1].size(),
                                                       second = parts[0].size()](const httplib::Request& req,
                                                                                 httplib::Response& res) {
                long long from = -1;
                std::sscanf(req.get_header_value("Range").c_str(), "bytes=%lld-", &from);
                const bool isSecond = from == static_cast<long long>(second);
                {
                    std::lock_guard lock(rangedMutex_);
                    rangesServed_.push_back(track + "@" + std::to_string(from));
                }
                const RangeFault fault = rangeFault_;
                if (!isSecond || (track != "a" && track != "sv") || fault == RangeFault::None)
                    return res.set_content(whole, "video/mp2t");  // the range of it, as a 206
                // Sent as it is (a chunked body is not cut to the range).
                const std::size_t start = fault == RangeFault::WrongStart ? 0 : second;
                const std::size_t size = fault == RangeFault::WrongStart ? length : length + 188;
                auto body = std::make_shared<std::string>(whole.substr(start, size));
                res.status = 206;
                res.set_header("Content-Range", "bytes " + std::to_string(start) + "-" +
                                                    std::to_string(start + size - 1) + "/" +
                                                    std::to_string(whole.size()));
                res.set_chunked_content_provider("video/mp2t", [body](std::size_t, httplib::DataSink& sink) {
                    sink.write(body->data(), body->size());
                    sink.done();
                    return true;
                });
            });
        }
        rangedSecond_ = {pictures[0].size(), sound[0].size()};
    }
    // How many times the second segment's range of a track was asked for.
    std::size_t secondAsked(const std::string& track) {
        const std::size_t offset = track.starts_with("s") ? rangedSecond_.second : rangedSecond_.first;
        std::lock_guard lock(rangedMutex_);
        return std::size_t(
            std::count(rangesServed_.begin(), rangesServed_.end(), track + "@" + std::to_string(offset)));
    }

    void TearDown() override {
        openGate();
        http_.stop();
        if (thread_.joinable()) thread_.join();
        Fixture::TearDown();
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    media::PlayerItemPtr play(const std::string& path,
                              std::shared_ptr<media::AssetResourceLoaderDelegate> delegate) {
        auto asset = media::URLAsset::create(url(path));
        if (delegate) asset->resourceLoader()->setDelegate(delegate, &drm_);
        auto item = media::PlayerItem::create(asset);
        player_ = media::Player::create(item);
        for (int i = 0; i < 1000 && item->status() == media::PlayerItemStatus::Unknown; ++i)
            loop().runUntil([] { return false; }, 0.01);
        return item;
    }

    void openGate() {
        {
            std::lock_guard lock(gateMutex_);
            gateOpen_ = true;
        }
        gate_.notify_all();
    }
    // The server's and the loader's threads change what the predicate reads: polled.
    bool waitFor(const std::function<bool()>& predicate, double seconds = 20) {
        for (double waited = 0; waited < seconds; waited += 0.02)
            if (loop().runUntil(predicate, 0.02)) return true;
        return predicate();
    }

    std::atomic<RangeFault> rangeFault_{RangeFault::None};
    std::mutex rangedMutex_;
    std::vector<std::string> rangesServed_;             // "<track>@<first byte asked for>"
    std::pair<std::size_t, std::size_t> rangedSecond_;  // where the second segment begins: pictures, sound
    std::atomic<int> heldKeyRequests_{0};
    std::atomic<int> firstSegmentRequests_{0};
    std::mutex gateMutex_;
    std::condition_variable gate_;
    bool gateOpen_ = false;
    httplib::Server http_;
    std::thread thread_;
    int port_ = 0;
    std::size_t clearBytes_ = 0;
    fnd::SerialQueue drm_{"DRM Queue"};
    media::PlayerPtr player_;
};

TEST_F(LocalStreamTest, KeyByURLExplicitIVAndByteRangesPlay) {
    auto item = play("/aes/index.m3u8", nullptr);
    ASSERT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay)
        << (item->error() ? item->error()->description() : "") << item->errorLog().description();
    for (int i = 0;
         i < 1000 && (item->loadedTimeRanges().empty() || item->loadedTimeRanges()[0].end().seconds() < 10);
         ++i)
        loop().runUntil([] { return false; }, 0.01);
    ASSERT_EQ(item->loadedTimeRanges().size(), 1u);
    EXPECT_DOUBLE_EQ(item->loadedTimeRanges()[0].end().seconds(), 10.0);
    EXPECT_EQ(item->accessLog().events.back().numberOfBytesTransferred, std::int64_t(clearBytes_));
    mtest::playTo(*player_, *item, 11, 0.5, [&] { return player_->rate() == 0; });
    EXPECT_DOUBLE_EQ(item->currentTime().seconds(), 10.0);
    EXPECT_EQ(player_->rate(), 0.0f);  // played to the end
}

// A sound rendition whose key is not the pictures' asks for its own, and plays.
TEST_F(LocalStreamTest, ARenditionWithAKeyOfItsOwnPlays) {
    auto item = play("/rend/master.m3u8", nullptr);
    ASSERT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay)
        << (item->error() ? item->error()->description() : "");
    // Loaded where both the pictures and the sound are in.
    ASSERT_TRUE(waitFor(
        [&] {
            const auto ranges = item->loadedTimeRanges();
            return !ranges.empty() && ranges[0].end().seconds() >= 12;
        },
        10))
        << item->errorLog().description();
    EXPECT_TRUE(mtest::playTo(*player_, *item, 10, 0.5))
        << (item->error() ? item->error()->description() : "") << item->errorLog().description();
    EXPECT_EQ(item->activeAudioPlaylistURL(), url("/rend/a/index.m3u8"));
    auto* output = dynamic_cast<media::NullAudioOutput*>(item->audioOutput());
    ASSERT_NE(output, nullptr);
    EXPECT_GT(output->framesWritten(), 0u);
}

// A switch to a variant encrypted with another key asks the same loader for that key once; the
// pictures go on frame after frame at the new size.
TEST_F(LocalStreamTest, EachVariantsKeyComesThroughTheLoaderAcrossASwitch) {
    auto loader = std::make_shared<KeyByIdLoader>(
        std::map<std::string, std::string>{{"abr-low", kLowVariantKey}, {"abr-high", kHighVariantKey}});
    auto item = play("/abr/master.m3u8", loader);
    ASSERT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay)
        << (item->error() ? item->error()->description() : "") << item->errorLog().description();
    player_->play();
    ASSERT_TRUE(waitFor([&] { return item->currentVideoFrameTime() >= 0; }));
    for (int frame = 0; frame < (kVariantSegments - 1) * 60; ++frame) {
        const double time = frame / 10.0;
        ASSERT_TRUE(mtest::playTo(*player_, *item, time, 0.1))
            << (item->error() ? item->error()->description() : "") << item->errorLog().description();
        auto picture = item->currentVideoFrame();
        ASSERT_TRUE(picture) << time;
        ASSERT_EQ(mtest::readFrameNumber(*picture), frame);
        const media::Resolution size{picture->pixelWidth(), picture->pixelHeight()};
        ASSERT_EQ(size, (time < 6 ? media::Resolution{160, 90} : media::Resolution{320, 180})) << time;
    }
    EXPECT_EQ(loader->asked(), (std::vector<std::string>{"abr-low", "abr-high"}));
    auto log = item->accessLog();
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_DOUBLE_EQ(log.events[0].indicatedBitrate, 150000);
    EXPECT_DOUBLE_EQ(log.events[1].indicatedBitrate, 400000);
}

// Two commercial formats in force at once, neither of them one this player can use.
TEST_F(LocalStreamTest, ACommercialKeyFormatIsNeverClaimedAsDecrypted) {
    auto loader =
        std::make_shared<mtest::TestKeyLoader>("https://unused.invalid", "asset", "device", "token");
    loader->forcedAnswer = std::string("an opaque key response");
    auto item = play("/fps/index.m3u8", loader);
    ASSERT_EQ(item->status(), media::PlayerItemStatus::Failed);
    EXPECT_EQ(item->error()->code(), media::MediaError::DecryptionUnsupported);
    EXPECT_TRUE(item->loadedTimeRanges().empty());
    EXPECT_EQ(loader->contentIds(), std::vector<std::string>{"fps-content"});
}

TEST_F(LocalStreamTest, SequenceNumberIVsAndANonASCIIContentId) {
    auto item = play("/seq/index.m3u8", nullptr);
    ASSERT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay)
        << (item->error() ? item->error()->description() : "") << item->errorLog().description();
    auto loader =
        std::make_shared<mtest::TestKeyLoader>("https://unused.invalid", "asset", "device", "token");
    loader->forcedAnswer = std::string("local-test-key-1");
    auto second = play("/seq/utf.m3u8", loader);
    ASSERT_EQ(second->status(), media::PlayerItemStatus::ReadyToPlay)
        << (second->error() ? second->error()->description() : "") << second->errorLog().description();
    EXPECT_EQ(loader->contentIds(), std::vector<std::string>{"titel-\xC3\xB6"});
}

// A segment that comes short is said to be incomplete, not taken for one the key does not fit: it is
// asked for once more and, with no other variant to take it from, the item fails where it begins.
TEST_F(LocalStreamTest, ASegmentThatComesShortIsSaidToBeIncomplete) {
    struct Case {
        const char* playlist;
        const char* said;
    };
    for (const Case& c : {Case{"/seq/cut.m3u8", "bytes are no whole number of AES blocks"},
                          Case{"/aes/ranges.m3u8", "bytes came"}}) {
        SCOPED_TRACE(c.playlist);
        auto item = play(c.playlist, nullptr);
        ASSERT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay)
            << (item->error() ? item->error()->description() : "");
        EXPECT_FALSE(mtest::playTo(*player_, *item, 9, 0.5, {}, true));
        EXPECT_NEAR(item->currentTime().seconds(), 6.0, 2e-3);
        ASSERT_TRUE(item->error());
        EXPECT_EQ(item->error()->code(), media::MediaError::SegmentUnavailable);
        const std::string text = item->error()->localizedDescription();
        EXPECT_NE(text.find(" is incomplete: "), std::string::npos) << text;
        EXPECT_NE(text.find(c.said), std::string::npos) << text;
        const auto errors = item->errorLog().events;
        ASSERT_EQ(errors.size(), 3u) << item->errorLog().description();
        EXPECT_EQ(errors[0].errorComment.rfind("damaged segment: ", 0), 0u) << errors[0].errorComment;
        EXPECT_NE(errors[0].errorComment.find(" is incomplete: "), std::string::npos)
            << errors[0].errorComment;
        player_.reset();
    }
}

// A server that answers a segment's range with a 206 of other bytes (from the wrong one, or more than
// asked for) refuses it, as a 404 would: after its tries, the span is taken from the other variant, and
// the sound's from the other rendition of its language. The title plays on, every picture and the sound
// whole, and the item never fails.
TEST_F(LocalStreamTest, ARangeAnsweredWithOtherBytesIsTakenFromAnotherSource) {
    struct Case {
        RangeFault fault;
        const char* said;
    };
    for (const Case& c : {Case{RangeFault::WrongStart, "HTTP 206 holds bytes from 0, not the "},
                          Case{RangeFault::TooLong, " bytes, not the "}}) {
        SCOPED_TRACE(c.said);
        rangeFault_ = c.fault;
        {
            std::lock_guard lock(rangedMutex_);
            rangesServed_.clear();
        }
        fnd::LogCapture log;
        auto item = play("/ranged/master.m3u8", nullptr);
        ASSERT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay)
            << (item->error() ? item->error()->description() : "");
        player_->play();
        for (int frame = 0; frame < 17 * 10; ++frame) {
            ASSERT_TRUE(mtest::playTo(*player_, *item, (frame + 0.5) / 10, 0.1))
                << frame << " " << (item->error() ? item->error()->description() : "")
                << item->errorLog().description();
            auto picture = item->currentVideoFrame();
            ASSERT_TRUE(picture);
            ASSERT_EQ(mtest::readFrameNumber(*picture), frame);
        }
        auto* output = dynamic_cast<media::NullAudioOutput*>(item->audioOutput());
        ASSERT_NE(output, nullptr);
        EXPECT_NEAR(double(output->framesWritten()) / output->format().sampleRate, 17.0, 0.3);
        EXPECT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay);
        for (const char* track : {"a", "sv"})
            EXPECT_EQ(secondAsked(track), std::size_t(media::PlayerItem::kSegmentAttempts)) << track;
        for (const char* track : {"b", "sv2"}) EXPECT_EQ(secondAsked(track), 1u) << track;
        const auto errors = item->errorLog().events;
        ASSERT_EQ(errors.size(), 2u * media::PlayerItem::kSegmentAttempts) << item->errorLog().description();
        for (const auto& e : errors) {
            EXPECT_EQ(e.errorStatusCode, 206);
            EXPECT_NE(e.errorComment.find(c.said), std::string::npos) << e.errorComment;
        }
        // Said once for each, naming it.
        std::vector<std::string> refusals;
        for (const auto& record : log.records())
            if (record.message.find("refused by the server") != std::string::npos)
                refusals.push_back(record.message);
        ASSERT_EQ(refusals.size(), 2u);
        for (const auto& message : refusals) {
            EXPECT_NE(message.find("/all.ts could not be loaded: HTTP 206 holds "), std::string::npos)
                << message;
        }
        player_.reset();
    }
}

// The bytes of a range in its reply: a 206 that holds other bytes than those asked for is not taken
// for the segment, and the range is cut from a 200 that sent the whole file.
TEST(ByteRangeReplyTest, A206HoldingOtherBytesIsRefusedAndA200IsCut) {
    struct Case {
        const char* contentRange;
        std::size_t size;
        bool refused;
    };
    for (const Case& c : {Case{"bytes 100-109/500", 10, false}, Case{"bytes 0-9/500", 10, true},
                          Case{"bytes 100-119/500", 20, true}, Case{nullptr, 4, false}}) {
        SCOPED_TRACE(c.contentRange ? c.contentRange : "no Content-Range");
        fnd::HTTPResponse head;
        head.statusCode = 206;
        if (c.contentRange) head.headers.emplace_back("Content-Range", c.contentRange);
        media::detail::FetchResult reply;
        reply.status = 206;
        reply.body = std::string(c.size, 'x');
        const auto error = media::detail::takeRange(reply, &head, 100, 10, "https://example.org/all.ts");
        EXPECT_EQ(error != nullptr, c.refused) << (error ? error->localizedDescription() : "");
        if (error) {
            EXPECT_EQ(error->code(), media::MediaError::SegmentUnavailable);
        }
    }
    struct Whole {
        std::int64_t offset, length;
        const char* left;
    };
    // The whole file; what of the range it holds when it is shorter; the range itself under a 200.
    for (const Whole& w : {Whole{4, 3, "456"}, Whole{8, 5, "89"}, Whole{4, 10, "0123456789"}}) {
        media::detail::FetchResult reply;
        reply.status = 200;
        reply.body = "0123456789";
        EXPECT_FALSE(media::detail::takeRange(reply, nullptr, w.offset, w.length, "u"));
        EXPECT_EQ(reply.body, w.left);
    }
}

// A failed transfer is the source's refusal (another source may have the segment) when a server answered:
// with an HTTP error, a range of other bytes, or a reply the transport refused though no status says so.
// One that got no answer at all is the network's.
TEST(FetchFailureTest, TheServersRefusalsAreToldFromTheNetworksFailures) {
    struct Case {
        const char* what;
        const char* domain;
        int code;
        int status;
        bool refused;
    };
    const char* url = fnd::kURLErrorDomain;
    const char* mediaDomain = media::kMediaErrorDomain;
    for (const Case& c : {
             Case{"HTTP 404", mediaDomain, 404, 404, true},
             Case{"HTTP 503", mediaDomain, 503, 503, true},
             Case{"a 206 of other bytes", mediaDomain, media::MediaError::SegmentUnavailable, 206, true},
             Case{"over the body limit", url, fnd::URLError::DataLengthExceedsMaximum, 0, true},
             Case{"a content encoding that does not decode", url, fnd::URLError::CannotDecodeContentData, 0,
                  true},
             Case{"a redirect to plain http", url, net::kErrorAppTransportSecurityRequiresSecureConnection, 0,
                  true},
             Case{"too many redirects", url, net::kErrorHTTPTooManyRedirects, 0, true},
             Case{"no network", url, fnd::URLError::NotConnectedToInternet, 0, false},
             Case{"a time-out", url, fnd::URLError::TimedOut, 0, false},
             Case{"a refused connection", url, fnd::URLError::CannotConnectToHost, 0, false},
             Case{"a lost connection", url, fnd::URLError::NetworkConnectionLost, 0, false},
             Case{"no such host", url, fnd::URLError::CannotFindHost, 0, false},
             Case{"a certificate not trusted", url, fnd::URLError::SecureConnectionFailed, 0, false},
             Case{"cancelled", url, fnd::URLError::Cancelled, 0, false},
         }) {
        EXPECT_EQ(media::detail::refusedBySource(fnd::Error::make(c.domain, c.code), c.status), c.refused)
            << c.what;
    }
    EXPECT_FALSE(media::detail::refusedBySource(nullptr, 0));
}

// A seek made before the item has loaded survives the player taking the item and is clamped once the
// stream's length is known, like any other: it finishes at the end and playing from there ends.
TEST_F(LocalStreamTest, ASeekBeforeLoadingClampsToTheEnd) {
    auto item = media::PlayerItem::create(media::URLAsset::create(url("/seq/index.m3u8")));
    auto finished = std::make_shared<std::optional<bool>>();
    item->seekToTime(media::Time::withSeconds(1000, 1),
                     [finished](bool ok) { fnd::dispatchMain([finished, ok] { *finished = ok; }); });
    player_ = media::Player::create(item);
    for (int i = 0; i < 1000 && !finished->has_value(); ++i) loop().runUntil([] { return false; }, 0.01);
    ASSERT_EQ(*finished, std::optional<bool>(true));
    loop().runUntilIdle();
    EXPECT_NEAR(item->currentTime().seconds(), 12.0, 0.01);
    EXPECT_FALSE(item->isPlaybackBufferEmpty());
    int ends = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        media::kPlayerItemDidPlayToEndTimeNotification, item.get(),
        [&ends](const fnd::Notification&) { ++ends; });
    mtest::playTo(*player_, *item, 13, 0.5, [&] { return player_->rate() == 0; });
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(player_->rate(), 0.0f);
}

// The key is asked for beside the first segment, not before it: the segment is in, still encrypted,
// while the key is on its way, and it is fetched once.
TEST_F(LocalStreamTest, TheFirstSegmentComesWhileItsKeyIsAskedFor) {
    for (const bool byLoader : {true, false}) {
        SCOPED_TRACE(byLoader ? "resource loader" : "key URL");
        firstSegmentRequests_ = 0;
        auto loader = std::make_shared<HeldKeyLoader>();
        auto asset = media::URLAsset::create(url(byLoader ? "/seq/utf.m3u8" : "/seq/held.m3u8"));
        asset->resourceLoader()->setDelegate(loader, &drm_);
        auto item = media::PlayerItem::create(asset);
        player_ = media::Player::create(item);
        player_->play();
        auto keyRequests = [&] { return byLoader ? loader->count() : std::size_t(heldKeyRequests_.load()); };
        ASSERT_TRUE(waitFor([&] { return keyRequests() == 1 && firstSegmentRequests_ == 1; }));
        ASSERT_TRUE(waitUntilQuiet());
        EXPECT_EQ(item->status(), media::PlayerItemStatus::Unknown) << "nothing is ready without the key";
        EXPECT_TRUE(item->loadedTimeRanges().empty());

        if (byLoader)
            loader->answerAll("local-test-key-1");
        else
            openGate();
        ASSERT_TRUE(waitFor([&] {
            return item->loadedTimeRanges().size() == 1 &&
                   item->loadedTimeRanges()[0].duration.seconds() >= 12;
        }));
        EXPECT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay)
            << (item->error() ? item->error()->description() : "");
        ASSERT_TRUE(waitFor([&] { return item->currentVideoFrameTime() >= 0; })) << "the segment decrypts";
        EXPECT_EQ(firstSegmentRequests_, 1);
        EXPECT_EQ(keyRequests(), 1u);
        player_.reset();
    }
}

}  // namespace

namespace {

// A seek while the key is on its way does not drop that request: the key is the item's, whatever the
// position, so its URI is asked for once and the segment at the target plays with it. Through the
// resource loader and by URL.
TEST_F(LocalStreamTest, ASeekWhileTheKeyIsOnItsWayAsksForItOnce) {
    for (const bool byLoader : {true, false}) {
        SCOPED_TRACE(byLoader ? "resource loader" : "key URL");
        auto loader = std::make_shared<HeldKeyLoader>();
        auto asset = media::URLAsset::create(url(byLoader ? "/seq/utf.m3u8" : "/seq/held.m3u8"));
        asset->resourceLoader()->setDelegate(loader, &drm_);
        auto item = media::PlayerItem::create(asset);
        player_ = media::Player::create(item);
        auto keyRequests = [&] { return byLoader ? loader->count() : std::size_t(heldKeyRequests_.load()); };
        ASSERT_TRUE(waitFor([&] { return keyRequests() == 1; }));

        auto finished = std::make_shared<std::optional<bool>>();
        item->seekToTime(media::Time::withSeconds(7, 1), [finished](bool ok) { *finished = ok; });
        ASSERT_TRUE(waitUntilQuiet());
        if (byLoader)
            loader->answerAll("local-test-key-1");
        else
            openGate();
        ASSERT_TRUE(waitFor([&] { return finished->has_value(); }));
        EXPECT_EQ(*finished, std::optional<bool>(true));
        EXPECT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay)
            << (item->error() ? item->error()->description() : "");
        EXPECT_DOUBLE_EQ(item->currentTime().seconds(), 7.0);
        EXPECT_EQ(keyRequests(), 1u);
        player_.reset();
    }
}

}  // namespace
