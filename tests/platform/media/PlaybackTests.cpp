// The player against the local back end over TLS: playlists, the key path, playback on the manual
// clock with a stall, a seek and the end, and each key-server fault.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Backend.h"
#include "BackendPlayback.h"
#include "BackendTestServer.h"
#include "MediaTestSupport.h"
#include "Streams.h"
#include "TestSupport.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Queues.h"
#include "foundation/RunLoop.h"
#include "graphics/Image.h"
#include "media/Asset.h"
#include "media/AudioSession.h"
#include "media/ContentKey.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "media/detail/Fetch.h"

namespace {

using vantor::backend::KeyServerFault;

constexpr const char* kGuid = "movie-cartographers-daughter";
constexpr const char* kContentId = "VA-100001";
// Every playlist has to add up to this length. With 6 s segments that makes 6240 / 6 = 1040 of
// them, numbered from 0, so segment 2 covers 12 to 18 s and segment 6 covers 36 to 42 s. The
// damage and seek tests below rest on these boundaries.
constexpr double kDuration = 6240;

// Binds the shared back-end fixture to one title and one key loader. The one-argument makeAsset
// hands loader_ to each asset it makes, so a test that wants the key path to misbehave changes
// loader_ (its timeout, certificate or forcedAnswer) before it makes the asset and player.
class PlaybackTest : public mtest::BackendPlaybackTest {
  protected:
    void SetUp() override {
        BackendPlaybackTest::SetUp();
        loader_ = loaderFor(kGuid);
    }

    std::string streamURL(const std::string& guid = kGuid) const {
        return BackendPlaybackTest::streamURL(guid);
    }

    std::shared_ptr<media::URLAsset> makeAsset(const std::string& url) {
        return BackendPlaybackTest::makeAsset(url, loader_);
    }

    // Turns the asynchronous fetch into a blocking call by running waitFor until the completion
    // has filled the box. A failed fetch and one that outlasts the wait both return an empty
    // string, so callers notice a failure when the parse of that text fails.
    std::string fetchText(const std::string& url) {
        std::string body;
        bool done = false;
        // The completion may run on another thread, hence the mutex. It holds the box by
        // shared_ptr, so an answer that lands after waitFor has given up still writes to live
        // memory. The optional tells "no answer yet" from an answer with an empty body.
        auto box = std::make_shared<std::pair<std::mutex, std::optional<std::string>>>();
        media::detail::fetch(url, [box](media::detail::FetchResult r) {
            std::lock_guard lock(box->first);
            box->second = r.error ? std::string() : r.body;
        });
        waitFor([&] {
            std::lock_guard lock(box->first);
            done = box->second.has_value();
            if (done) body = *box->second;
            return done;
        });
        return body;
    }

    std::shared_ptr<mtest::TestKeyLoader> loader_;
};

// What observers see, in order: changes, the end and the access log's entries.
class Recorder {
  public:
    // Subscribes to the item and the player and turns each change into a short text, so that a
    // whole session can be compared with one list. It must be called before the player gets the
    // item, or the first changes could pass unrecorded.
    void watch(const media::PlayerPtr& player, const media::PlayerItemPtr& item) {
        auto self = state_;
        // The observer must be called on the main thread, but the event is appended by a queued
        // block and not on the spot. A change made inside a call therefore appears after a note()
        // written straight after that call: play() followed by note("play") gives "play", then
        // "rate=1". Drain the run loop before a note that has to come after earlier changes.
        auto add = [self](std::string event) {
            EXPECT_TRUE(fnd::isMainThread()) << event;
            fnd::dispatchMain([self, event = std::move(event)] { self->events.push_back(event); });
        };
        tokens_.push_back(item->observeStatus(
            [add](media::PlayerItemStatus status) { add("status=" + std::to_string(int(status))); }));
        tokens_.push_back(item->observePlaybackBufferEmpty(
            [add](bool empty) { add(std::string("bufferEmpty=") + (empty ? "1" : "0")); }));
        tokens_.push_back(item->observePlaybackLikelyToKeepUp(
            [add](bool likely) { add(std::string("likely=") + (likely ? "1" : "0")); }));
        tokens_.push_back(
            player->observeRate([add](float rate) { add("rate=" + std::to_string(int(rate))); }));
        end_ = fnd::NotificationCenter::defaultCenter().addObserver(
            media::kPlayerItemDidPlayToEndTimeNotification, item.get(),
            [add](const fnd::Notification&) { add("end"); });
        // No thread is checked for this notification. The counter is raised in a main-queue block,
        // so it is read and written on one thread without a lock, and the increment shows after
        // the next turn of the run loop.
        log_ = fnd::NotificationCenter::defaultCenter().addObserver(
            media::kPlayerItemNewAccessLogEntryNotification, item.get(),
            [self](const fnd::Notification&) { fnd::dispatchMain([self] { ++self->accessLogEntries; }); });
    }
    // Appends at once, unlike the observed changes, so a test can place its own marks between
    // them. Call it on the main thread, where the queued blocks append to the same vector.
    void note(std::string event) { state_->events.push_back(std::move(event)); }
    const std::vector<std::string>& events() const { return state_->events; }
    int accessLogEntries() const { return state_->accessLogEntries; }

  private:
    struct State {
        std::vector<std::string> events;
        int accessLogEntries = 0;
    };
    // Shared with the blocks already queued, so one that runs after the recorder has gone still
    // has a live state to write to.
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::vector<fnd::Subscription> tokens_;
    fnd::ObserverToken end_, log_;
};

TEST_F(PlaybackTest, BackEndPlaylistsParse) {
    const std::string master = fetchText(streamURL());
    // The second argument is the playlist's own address. The URIs that come out are fetched below
    // as they stand, so the parser must have resolved relative ones against it.
    auto parsed = media::parseMasterPlaylist(master, streamURL());
    ASSERT_TRUE(parsed) << parsed.error()->localizedDescription();
    const auto& m = *parsed;
    ASSERT_EQ(m.variants.size(), 3u);
    EXPECT_LT(m.variants[0].bandwidth, m.variants[1].bandwidth);
    EXPECT_EQ(m.renditionsOf(media::RenditionType::Audio, "aud").size(), 2u);
    EXPECT_EQ(m.renditionsOf(media::RenditionType::Subtitles, "subs").size(), 2u);
    // Each variant must have the same length, the same target duration and the same key, or
    // switching between them during playback would shift the timeline or need another key. endList
    // marks the stream as complete rather than live.
    for (const auto& v : m.variants) {
        auto media = media::parseMediaPlaylist(fetchText(v.uri), v.uri);
        ASSERT_TRUE(media) << media.error()->localizedDescription();
        EXPECT_TRUE(media->endList);
        EXPECT_EQ(media->targetDuration, 6);
        EXPECT_DOUBLE_EQ(media->totalDuration(), kDuration);
        EXPECT_EQ(media->segments.front().key->uri, std::string("skd://") + kContentId);
        EXPECT_EQ(media->segments.front().key->method, media::KeyMethod::AES128);
    }
    for (const auto& r : m.renditions) {
        auto media = media::parseMediaPlaylist(fetchText(r.uri), r.uri);
        ASSERT_TRUE(media) << r.uri;
    }
    // The subtitles are segmented WebVTT, each segment with its timestamp map.
    auto subs = media::parseMediaPlaylist(fetchText(m.renditions[2].uri), m.renditions[2].uri);
    ASSERT_TRUE(subs) << subs.error()->localizedDescription();
    EXPECT_DOUBLE_EQ(subs->totalDuration(), kDuration);
    // 6240 s in segments of 6 s gives 1040. This playlist is renditions[2], which counts on the
    // master playlist listing the two audio renditions before the subtitles.
    EXPECT_EQ(subs->segments.size(), 1040u);
    auto file = media::parseWebVTTFile(fetchText(subs->segments[0].uri));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->cues.size(), 1u);
    EXPECT_TRUE(file->timestampMap);
}

TEST_F(PlaybackTest, AssetLoadsTracksDurationAndSelectionGroups) {
    auto asset = makeAsset(streamURL());
    bool done = false;
    // The completion arrives off the main thread, so it passes the flag on through the main queue.
    // That way done is written and read on the main thread alone and needs no lock.
    asset->loadValuesAsynchronouslyForKeys({"tracks", "playable", "duration"}, [&done] {
        EXPECT_FALSE(fnd::isMainThread());
        fnd::dispatchMain([&done] { done = true; });
    });
    // Loading at once; a quick back end may already have answered on the loading thread.
    const auto started = vtest::okValue(asset->statusOfValueForKey("tracks"));
    EXPECT_TRUE(started == media::KeyValueStatus::Loading || started == media::KeyValueStatus::Loaded)
        << static_cast<int>(started);
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(vtest::okValue(asset->statusOfValueForKey("tracks")), media::KeyValueStatus::Loaded);
    // A key the asset does not know comes back as an error in the media domain, not as a status
    // such as "unknown", so callers have to test the result before they use its value.
    auto unknown = asset->statusOfValueForKey("nonsense");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error()->domain(), media::kMediaErrorDomain);
    EXPECT_TRUE(asset->isPlayable());
    EXPECT_DOUBLE_EQ(asset->duration().seconds(), kDuration);
    auto tracks = asset->tracks();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].mediaType, "vide");
    EXPECT_EQ(tracks[0].naturalSize, (media::Resolution{320, 180}));
    EXPECT_GT(tracks[0].estimatedDataRate, 0);
    auto audible = asset->mediaSelectionGroupForMediaCharacteristic(media::kMediaCharacteristicAudible);
    auto legible = asset->mediaSelectionGroupForMediaCharacteristic(media::kMediaCharacteristicLegible);
    ASSERT_TRUE(audible && legible);
    ASSERT_EQ(audible->options().size(), 2u);
    EXPECT_EQ(audible->options()[0]->localeIdentifier(), "sv");
    EXPECT_EQ(audible->options()[1]->commonMetadata()[0].stringValue, "English");
    // The Swedish sound is the default and the group refuses an empty selection, so there is sound
    // without any choice being made. The subtitle group has no default, so subtitles stay off
    // until one is picked.
    EXPECT_EQ(audible->defaultOption(), audible->options()[0]);
    EXPECT_FALSE(audible->allowsEmptySelection());
    EXPECT_EQ(legible->options().size(), 2u);
    EXPECT_FALSE(legible->defaultOption());
    // Loading again answers at once; cancelling a loaded asset changes nothing.
    asset->cancelLoading();
    EXPECT_EQ(vtest::okValue(asset->statusOfValueForKey("tracks")), media::KeyValueStatus::Loaded);
    bool again = false;
    asset->loadValuesAsynchronouslyForKeys({"duration"},
                                           [&again] { fnd::dispatchMain([&again] { again = true; }); });
    ASSERT_TRUE(waitFor([&] { return again; }));
}

TEST_F(PlaybackTest, CancelledLoadingEndsCancelledAndCallsBack) {
    server_->setReplyDelay(std::chrono::minutes(1));  // the playlist is held until the load is cancelled
    auto asset = makeAsset(streamURL());
    bool done = false;
    asset->loadValuesAsynchronouslyForKeys({"tracks"},
                                           [&done] { fnd::dispatchMain([&done] { done = true; }); });
    // Cancelling must still run the completion, otherwise a caller waiting for it would hang. With
    // the reply held for a minute the load cannot finish first, so the Cancelled status below does
    // not depend on timing.
    asset->cancelLoading();
    ASSERT_TRUE(waitFor([&] { return done; }));
    // The delay belongs to the back end, which the suite shares, so it is put back as soon as the
    // callback has come.
    server_->setReplyDelay(std::chrono::milliseconds(0));
    EXPECT_EQ(vtest::okValue(asset->statusOfValueForKey("tracks")), media::KeyValueStatus::Cancelled);
    EXPECT_FALSE(asset->isPlayable());
}

TEST_F(PlaybackTest, MissingOrBrokenStreamsFailTheKeys) {
    // One address names a title that does not exist, the other a path that is not a stream at all.
    // Both have to end in the same PlaylistUnavailable code. The failure is returned as the error
    // of statusOfValueForKey, so there is no status value to read in that case.
    for (const std::string& url : {server_->baseURL() + "/streams/no-such-title/master.m3u8",
                                   server_->baseURL() + "/tsoffice/client/ios/browse"}) {
        auto asset = makeAsset(url);
        bool done = false;
        asset->loadValuesAsynchronouslyForKeys({"tracks"},
                                               [&done] { fnd::dispatchMain([&done] { done = true; }); });
        ASSERT_TRUE(waitFor([&] { return done; }));
        auto tracks = asset->statusOfValueForKey("tracks");
        ASSERT_FALSE(tracks) << url;
        EXPECT_EQ(tracks.error()->code(), media::MediaError::PlaylistUnavailable);
    }
}

// One session, start to end: every observable change recorded on the main thread and compared.
TEST_F(PlaybackTest, PlaysOnTheClockWithAStallASeekAndTheEnd) {
    auto asset = makeAsset(streamURL());
    auto item = media::PlayerItem::create(asset);
    // Held on the first variant: the access log's events are those of the start and the seek alone
    // (switching has tests of its own).
    item->setPreferredPeakBitRate(264000);
    // The player starts without an item so that the recorder can subscribe to both before anything
    // loads. Passing the item to create() could let the first status change go by before anyone
    // watches.
    auto player = media::Player::create(nullptr);
    Recorder recorder;
    recorder.watch(player, item);
    player->replaceCurrentItemWithPlayerItem(item);

    // Ready once the first segment is in; likely to keep up with two.
    ASSERT_TRUE(waitFor([&] { return item->isPlaybackLikelyToKeepUp(); }));
    EXPECT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay);
    // One content id in the list means that the loader was asked for the key once, although more
    // than one encrypted segment has been loaded by now.
    EXPECT_EQ(loader_->contentIds(), std::vector<std::string>{kContentId});
    auto keyRequests = server_->requests();
    auto keyRequest = std::find_if(keyRequests.begin(), keyRequests.end(),
                                   [](const auto& r) { return r.path == "/tsoffice/drm/fps/"; });
    ASSERT_NE(keyRequest, keyRequests.end());
    EXPECT_EQ(keyRequest->status, 200);
    EXPECT_EQ(keyRequest->param("keyId"), kContentId);
    EXPECT_EQ(keyRequest->param("assetId"), kGuid);
    // The envelope carries the SHA-256 digest of the application certificate, 32 bytes from offset
    // 5, that is bytes 5 to 36. The key server test further down flips a byte in this range.
    EXPECT_EQ(keyRequest->body.substr(5, 32), media::sha256(mtest::applicationCertificate()));

    player->play();
    recorder.note("play");
    // The buffer fills to its forward target while the clock stands still.
    ASSERT_TRUE(waitFor([&] {
        auto ranges = item->loadedTimeRanges();
        return !ranges.empty() && ranges.back().end().seconds() >= media::PlayerItem::kForwardBufferSeconds;
    }));
    // Runs the queued recorder blocks, so that "rate=1" is in the list before playback moves on
    // and adds changes of its own.
    loop().runUntilIdle();
    EXPECT_DOUBLE_EQ(item->currentTime().seconds(), 0.0);
    ASSERT_TRUE(mtest::playTo(*player, *item, 10));
    EXPECT_NEAR(item->currentTime().seconds(), 10.0, 2e-3);
    ASSERT_TRUE(waitFor([&] { return item->loadedTimeRanges().back().end().seconds() >= 40; }));

    // Slow mode starves the buffer: the position holds at its end.
    server_->setReplyDelay(std::chrono::milliseconds(3000));
    // A fetch already under way when the delay was set may still land: the stall is wherever the
    // buffer ended then.
    const double lastFast = item->loadedTimeRanges().back().end().seconds();
    // The target lies 30 s past the known end, so the run stops at the empty buffer and not at the
    // target, and its result is not checked. If lastFast is 42 and one more 6 s segment still
    // lands, the stall comes at 48, well short of 72. That is why bufferEnd is read again
    // afterwards.
    mtest::playTo(
        *player, *item, lastFast + 30, 0.5, [&] { return item->isPlaybackBufferEmpty(); }, true);
    const double bufferEnd = item->loadedTimeRanges().back().end().seconds();
    ASSERT_GE(bufferEnd, lastFast);
    // The clock runs on for another second during the stall. The position checked below must still
    // equal the buffer's end, which shows that playback is held there and does not merely happen
    // to have arrived.
    advance(1);
    recorder.note("stalled");
    EXPECT_TRUE(item->isPlaybackBufferEmpty());
    EXPECT_DOUBLE_EQ(item->currentTime().seconds(), bufferEnd);
    EXPECT_EQ(player->rate(), 1.0f);  // still asked to play
    server_->setReplyDelay(std::chrono::milliseconds(0));
    ASSERT_TRUE(waitFor([&] { return item->isPlaybackLikelyToKeepUp(); }))
        << item->currentTime().seconds() << " " << item->loadedTimeRanges().back().end().seconds() << " "
        << item->decodedEndSeconds();
    // Lets the queued "bufferEmpty=0" and "likely=1" reach the list before "recovered" is written
    // straight into it.
    loop().runUntilIdle();
    recorder.note("recovered");
    ASSERT_TRUE(mtest::playTo(*player, *item, bufferEnd + 1));
    EXPECT_NEAR(item->currentTime().seconds(), bufferEnd + 1, 2e-3);

    // A seek beyond the end clamps; a seek near the end plays out.
    bool finished = false;
    // The completion queues its note like the observed changes do, so "seek=1" keeps its true
    // place among them. A direct note() here would jump ahead of the buffer changes that are still
    // queued.
    player->seekToTime(media::Time::withSeconds(kDuration - 20, 1), [&recorder, &finished](bool ok) {
        EXPECT_TRUE(fnd::isMainThread());
        fnd::dispatchMain([&recorder, &finished, ok] {
            recorder.note(std::string("seek=") + (ok ? "1" : "0"));
            finished = true;
        });
    });
    // The position reads 6220 as soon as seekToTime returns, before the seek has completed or
    // anything there has loaded. Code that shows the time need not wait for the completion.
    EXPECT_DOUBLE_EQ(item->currentTime().seconds(), kDuration - 20);
    ASSERT_TRUE(waitFor([&] { return finished; }));
    ASSERT_TRUE(waitFor([&] {
        auto ranges = item->loadedTimeRanges();
        return !ranges.empty() && ranges.back().end().seconds() >= kDuration;
    }));
    loop().runUntilIdle();
    // The target of 6245 cannot be reached, because the position stops at the duration. The run
    // ends when the player sets its own rate to 0.
    mtest::playTo(*player, *item, kDuration + 5, 0.5, [&] { return player->rate() == 0; });
    EXPECT_DOUBLE_EQ(item->currentTime().seconds(), kDuration);
    loop().runUntilIdle();

    // In order: the start, the stall up to "stalled", the recovery, then the seek, which empties
    // the buffer and fills it again, and the end. There is no "rate" entry at the stall, since the
    // rate stays what was asked for. status=1 is ReadyToPlay. A change in how events are queued
    // would show here as a swapped pair.
    const std::vector<std::string> expected{
        "status=1", "bufferEmpty=0", "likely=1",      "play",     "rate=1",    "bufferEmpty=1",
        "likely=0", "stalled",       "bufferEmpty=0", "likely=1", "recovered", "bufferEmpty=1",
        "likely=0", "seek=1",        "bufferEmpty=0", "likely=1", "end",       "rate=0"};
    EXPECT_EQ(recorder.events(), expected);
    EXPECT_EQ(player->rate(), 0.0f);

    auto log = item->accessLog();
    ASSERT_EQ(log.events.size(), 2u);  // playback start and the seek
    EXPECT_EQ(recorder.accessLogEntries(), 2);
    EXPECT_EQ(log.events[0].numberOfStalls, 1);
    EXPECT_EQ(log.events[0].serverAddress, "127.0.0.1");
    EXPECT_GT(log.events[0].numberOfBytesTransferred, 0);
    EXPECT_GT(log.events[0].observedBitrate, 0);
    EXPECT_DOUBLE_EQ(log.events[0].indicatedBitrate, 264000);
    // The watched time is the distance played, from 0 to bufferEnd + 1. The second that the clock
    // ran during the stall adds nothing: a stall at 48 gives 49. The later part, from 6220 to the
    // end, belongs to the second entry.
    EXPECT_NEAR(log.events[0].durationWatched, bufferEnd + 1, 2e-3);
    EXPECT_EQ(log.events[0].numberOfDroppedVideoFrames, 0);
    EXPECT_DOUBLE_EQ(log.events[1].playbackStartOffset, kDuration - 20);
    EXPECT_TRUE(item->errorLog().events.empty());
}

TEST_F(PlaybackTest, ThePictureShowsTheTimeAtThePositionAndAfterASeek) {
    namespace streams = vantor::backend::streams;
    auto item = media::PlayerItem::create(makeAsset(streamURL()));
    auto player = media::Player::create(item);
    // play() is not called in this test, neither here nor after the pause below: playTo is relied
    // on to get playback going. The step of 0.2 s is finer than the 0.5 s used where only the
    // position matters.
    ASSERT_TRUE(mtest::playTo(*player, *item, 12, 0.2));
    // The marker in the picture holds the title's code above bit 24 and the frame number in the 24
    // bits below, so OR joins the two without overlap. The code is widened to 64 bits before the
    // shift so that its upper bits are not lost. At 12 s the frame number is 12 times the frame
    // rate.
    const std::int64_t code = std::int64_t(streams::titleCode(kGuid)) << 24;
    auto picture = item->currentVideoFrame();
    ASSERT_TRUE(picture);
    EXPECT_EQ(mtest::pictureMarker(*picture), code | (12 * streams::kFrameRate));
    EXPECT_EQ(item->presentationSize(), (media::Resolution{picture->pixelWidth(), picture->pixelHeight()}));

    player->pause();
    bool done = false;
    item->seekToTime(media::Time::withSeconds(40, 1),
                     [&done](bool ok) { fnd::dispatchMain([&done, ok] { done = ok; }); });
    // Two things have to be true: the seek has finished, and a frame at 40 s or later is showing.
    // Segment 6 begins at 36 s, so frames before 40 may have to be decoded first. As done takes
    // the value of ok, a seek that finishes with false lets the wait run out and the test fail.
    ASSERT_TRUE(waitFor([&] { return done && item->currentVideoFrameTime() >= 40; }));
    picture = item->currentVideoFrame();
    ASSERT_TRUE(picture);
    EXPECT_EQ(mtest::pictureMarker(*picture), code | (40 * streams::kFrameRate));
    ASSERT_TRUE(mtest::playTo(*player, *item, 41, 0.2));
    EXPECT_EQ(mtest::pictureMarker(*item->currentVideoFrame()), code | (41 * streams::kFrameRate));
    // Every frame of the second played was shown: none dropped, none of the seek's run-up counted.
    EXPECT_EQ(item->accessLog().events.back().numberOfDroppedVideoFrames, 0);
}

TEST_F(PlaybackTest, SupersededAndCancelledSeeksFinishWithNo) {
    auto item = media::PlayerItem::create(makeAsset(streamURL()));
    auto player = media::Player::create(item);
    ASSERT_TRUE(waitFor([&] { return item->status() == media::PlayerItemStatus::ReadyToPlay; }));
    // Shared between the completions and the test, and filled through the main queue, so the order
    // of the entries is the order in which the completions ran.
    auto results = std::make_shared<std::vector<std::pair<int, bool>>>();
    auto record = [results](int n) {
        return [results, n](bool ok) {
            fnd::dispatchMain([results, n, ok] { results->push_back({n, ok}); });
        };
    };
    player->seekToTime(media::Time::withSeconds(100, 1), record(1));
    // Comes while seek 1 is still pending and replaces it. Seek 1 must finish with false before
    // seek 2 finishes with true, so each completion runs exactly once and in order.
    player->seekToTime(media::Time::withSeconds(-5, 1), record(2));  // clamps to 0
    EXPECT_DOUBLE_EQ(item->currentTime().seconds(), 0.0);
    ASSERT_TRUE(waitFor([&] { return results->size() == 2; }));
    EXPECT_EQ(*results, (std::vector<std::pair<int, bool>>{{1, false}, {2, true}}));
    player->seekToTime(media::Time::withSeconds(300, 1), record(3));
    // The loop is not run between the seek and the cancel. The cancelled seek still calls its
    // completion, with false, so a caller never waits for one in vain.
    item->cancelPendingSeeks();
    ASSERT_TRUE(waitFor([&] { return results->size() == 3; }));
    EXPECT_EQ(results->back(), (std::pair<int, bool>{3, false}));
}

TEST_F(PlaybackTest, SelectingRenditionsSwitchesAudioAndLoadsSubtitles) {
    auto asset = makeAsset(streamURL());
    auto item = media::PlayerItem::create(asset);
    auto player = media::Player::create(item);
    ASSERT_TRUE(waitFor([&] { return item->status() == media::PlayerItemStatus::ReadyToPlay; }));
    auto audible = asset->mediaSelectionGroupForMediaCharacteristic(media::kMediaCharacteristicAudible);
    auto legible = asset->mediaSelectionGroupForMediaCharacteristic(media::kMediaCharacteristicLegible);
    // Nothing chosen automatically: the stream's default audio, no subtitles.
    EXPECT_EQ(item->selectedMediaOptionInMediaSelectionGroup(audible), audible->defaultOption());
    EXPECT_FALSE(item->selectedMediaOptionInMediaSelectionGroup(legible));
    item->selectMediaOption(audible->options()[1], audible);
    item->selectMediaOption(legible->options()[0], legible);
    EXPECT_EQ(item->selectedMediaOptionInMediaSelectionGroup(audible), audible->options()[1]);
    // The selection reads back at once, but the playlist and the cues come over the network, so
    // both are awaited here before their contents are checked.
    ASSERT_TRUE(
        waitFor([&] { return !item->activeAudioPlaylistURL().empty() && !item->subtitleCues().empty(); }));
    EXPECT_NE(item->activeAudioPlaylistURL().find("/audio/en/"), std::string::npos);
    EXPECT_EQ(item->subtitleCues()[0].text, "Replik 1");
    item->selectMediaOption(nullptr, legible);
    EXPECT_FALSE(item->selectedMediaOptionInMediaSelectionGroup(legible));
    // Switching subtitles off drops the cues within the call, with no wait in between, so old text
    // cannot linger on the screen.
    EXPECT_TRUE(item->subtitleCues().empty());
    item->selectMediaOption(nullptr, audible);  // audio cannot be switched off
    EXPECT_EQ(item->selectedMediaOptionInMediaSelectionGroup(audible), audible->options()[1]);
}

// A screen re-applies its choice at every play and pause: choosing what is chosen fetches nothing again
// and keeps what is loaded (the sound under way, the subtitles' cues).
TEST_F(PlaybackTest, ChoosingTheChosenRenditionAgainChangesNothing) {
    auto asset = makeAsset(streamURL());
    auto item = media::PlayerItem::create(asset);
    auto player = media::Player::create(item);
    ASSERT_TRUE(waitFor([&] { return item->status() == media::PlayerItemStatus::ReadyToPlay; }));
    auto audible = asset->mediaSelectionGroupForMediaCharacteristic(media::kMediaCharacteristicAudible);
    auto legible = asset->mediaSelectionGroupForMediaCharacteristic(media::kMediaCharacteristicLegible);
    item->selectMediaOption(audible->options()[1], audible);
    item->selectMediaOption(legible->options()[0], legible);
    ASSERT_TRUE(
        waitFor([&] { return !item->activeAudioPlaylistURL().empty() && !item->subtitleCues().empty(); }));
    // Requests still under way would otherwise arrive during the loop below and look like fetches
    // caused by choosing again.
    ASSERT_TRUE(waitUntilQuiet());
    const auto audioPlaylist = item->activeAudioPlaylistURL();
    // rfind with position 0 matches at the start only, so this checks that the address begins with
    // the back end's. The rest is the path, the form in which the back end counts its requests.
    ASSERT_EQ(audioPlaylist.rfind(server_->baseURL(), 0), 0u);
    const auto audioPath = audioPlaylist.substr(server_->baseURL().size());
    ASSERT_EQ(server_->requestCount("GET", audioPath), 1u);

    // The playlist and cues are checked straight after each choice, before the loop runs, so a
    // reset that reloads quickly would still be caught as an empty value. The request count
    // afterwards catches a fetch that leaves both values looking the same.
    for (int again = 0; again < 2; ++again) {
        item->selectMediaOption(audible->options()[1], audible);
        item->selectMediaOption(legible->options()[0], legible);
        EXPECT_EQ(item->activeAudioPlaylistURL(), audioPlaylist);
        EXPECT_FALSE(item->subtitleCues().empty());
    }
    ASSERT_TRUE(waitUntilQuiet());
    EXPECT_EQ(server_->requestCount("GET", audioPath), 1u);
    // The stream's default, chosen by name, is no change either.
    auto fresh = media::PlayerItem::create(makeAsset(streamURL()));
    // Not used by name again, but an item loads through its player, so this one has to stay alive
    // until the end of the test.
    auto other = media::Player::create(fresh);
    ASSERT_TRUE(waitFor([&] { return !fresh->activeAudioPlaylistURL().empty(); }));
    const auto defaultPlaylist = fresh->activeAudioPlaylistURL();
    auto freshAudible =
        fresh->asset()->mediaSelectionGroupForMediaCharacteristic(media::kMediaCharacteristicAudible);
    fresh->selectMediaOption(freshAudible->defaultOption(), freshAudible);
    EXPECT_EQ(fresh->activeAudioPlaylistURL(), defaultPlaylist);
    // The suite shares one back end: the item's key request must not land in the next test's counts.
    ASSERT_TRUE(waitFor([&] { return fresh->status() == media::PlayerItemStatus::ReadyToPlay; }));
    ASSERT_TRUE(waitUntilQuiet());
}

// One row of the table below. The name becomes the end of the test's own name, so it has to be
// unique and made of letters, digits or underscores. expectedCode is the media error that the item
// must end with.
struct KeyFaultCase {
    const char* name;
    KeyServerFault fault;
    int expectedCode;
};

// Takes the fixture from PlaybackTest and the parameter from the interface, so the parameterised
// test has the same helpers and the same set-up.
class KeyServerFaultTest : public PlaybackTest, public ::testing::WithParamInterface<KeyFaultCase> {};

// Every fault fails the item with an error; no segment is ever reported decrypted.
TEST_P(KeyServerFaultTest, FailsTheItem) {
    const auto& c = GetParam();
    // The 3 s delay is passed with each fault but matters for Slow: the loader gives up after 0.5
    // s, long before the answer. It has to be set before the asset is made, since loading may ask
    // for the key straight away.
    server_->setKeyServerFault(c.fault, std::chrono::milliseconds(3000));
    if (c.fault == KeyServerFault::Slow) loader_->timeout = 0.5;  // the slow answer outlasts it
    auto item = media::PlayerItem::create(makeAsset(streamURL()));
    auto player = media::Player::create(item);
    std::vector<int> statuses;
    auto token = item->observeStatus([&statuses](media::PlayerItemStatus s) { statuses.push_back(int(s)); });
    player->play();
    ASSERT_TRUE(waitFor([&] { return item->status() != media::PlayerItemStatus::Unknown; }));
    loop().runUntilIdle();
    // 2 is Failed, and it must be the sole change. A 1 before it would mean that the item had
    // reported itself ready without a usable key.
    EXPECT_EQ(statuses, std::vector<int>{2});
    ASSERT_TRUE(item->error());
    EXPECT_EQ(item->error()->domain(), media::kMediaErrorDomain);
    EXPECT_EQ(item->error()->code(), c.expectedCode) << item->error()->description();
    EXPECT_TRUE(item->loadedTimeRanges().empty());
    EXPECT_FALSE(item->errorLog().events.empty());
    // play() was called before the failure, so a player that ignored it would now move on by 10 s.
    // The position has to stay at 0.
    advance(10);
    EXPECT_DOUBLE_EQ(item->currentTime().seconds(), 0.0);
}

// Four of the faults produce an answer that is no usable key and end in ContentKeyInvalid. Slow
// differs: the loader times out without an answer, so the request itself has failed. Callers can
// tell the two apart by the code.
INSTANTIATE_TEST_SUITE_P(
    Faults, KeyServerFaultTest,
    ::testing::Values(
        KeyFaultCase{"Forbidden", KeyServerFault::Forbidden, media::MediaError::ContentKeyInvalid},
        KeyFaultCase{"Unavailable", KeyServerFault::Unavailable, media::MediaError::ContentKeyInvalid},
        KeyFaultCase{"HtmlPage", KeyServerFault::HtmlPage, media::MediaError::ContentKeyInvalid},
        KeyFaultCase{"EmptyBody", KeyServerFault::EmptyBody, media::MediaError::ContentKeyInvalid},
        KeyFaultCase{"Slow", KeyServerFault::Slow, media::MediaError::ContentKeyRequestFailed}),
    [](const auto& info) { return std::string(info.param.name); });

// A segment the back end damages in every variant and rendition (bytes flipped after encryption, or cut
// short) is asked for once more, then from each other variant: none has it, so the item fails once the
// buffered content before it has played, naming the segment and saying what failed.
TEST_F(PlaybackTest, ASegmentDamagedInEveryVariantFailsTheItemOnceTheContentBeforeItHasPlayed) {
    using vantor::backend::StreamFault;
    struct Case {
        StreamFault fault;
        const char* said;
    };
    for (const Case& c :
         {Case{StreamFault::CorruptSegment, "was decrypted, but is not an MPEG transport stream"},
          Case{StreamFault::TruncatedSegment, "could not be decrypted with its key"}}) {
        SCOPED_TRACE(c.said);
        // The number is the segment's index, so the damage lies at 12 to 18 s and two whole
        // segments, 0 and 1, can play before it.
        server_->setStreamFault(c.fault, 2);
        server_->clearRequests();
        auto item = media::PlayerItem::create(makeAsset(streamURL()));
        auto player = media::Player::create(item);
        // Noted at the moment the status turns to Failed, since the position read later might not
        // be the one at which playback broke off. The -1 shows that no failure was seen.
        double failedAt = -1;
        auto status = item->observeStatus([&](media::PlayerItemStatus s) {
            if (s == media::PlayerItemStatus::Failed) failedAt = item->currentTime().seconds();
        });
        // Lists, in log order, the damaged segments whose address contains the given part, cut
        // down to what follows the title: ".../v_2/seg2.ts" becomes "/v_2/seg2.ts". A repeat
        // stands for a second attempt and is kept. Each call also checks that the entry gives the
        // expected cause.
        auto damaged = [&](const std::string& part) {
            std::vector<std::string> uris;
            for (const auto& e : item->errorLog().events)
                if (e.URI.find(part) != std::string::npos && e.errorComment.rfind("damaged", 0) == 0) {
                    EXPECT_NE(e.errorComment.find(c.said), std::string::npos) << e.errorComment;
                    uris.push_back(e.URI.substr(e.URI.find(kGuid) + std::string(kGuid).size()));
                }
            return uris;
        };
        // The picture's segment is fetched ahead while the clock stands: the top variant's twice, then
        // the one the link holds below it, then the lowest.
        player->play();
        ASSERT_TRUE(waitFor([&] { return damaged("/v_").size() == 4; })) << item->errorLog().description();
        EXPECT_EQ(damaged("/v_"),
                  (std::vector<std::string>{"/v_2/seg2.ts", "/v_2/seg2.ts", "/v_1/seg2.ts", "/v_0/seg2.ts"}));
        EXPECT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay);
        // The sound's segment there is asked for once the position moves (the sound is fetched 12 s
        // ahead): twice, while the clock stands, as a device's link would have brought both long before
        // the position got there.
        ASSERT_TRUE(mtest::playTo(*player, *item, 0.5, 0.5));
        ASSERT_TRUE(waitFor([&] { return damaged("/audio/").size() == 2; }))
            << item->errorLog().description();
        // False is the right answer here: the item fails at 12 s, so the position never gets to
        // 30.
        EXPECT_FALSE(mtest::playTo(*player, *item, 30, 0.5, {}, true));
        // Lifted before the checks that follow, because an ASSERT that fails leaves the test at
        // once and the shared back end would keep its fault.
        server_->setStreamFault(StreamFault::None);
        ASSERT_EQ(item->status(), media::PlayerItemStatus::Failed);
        // Everything before it was played.
        EXPECT_NEAR(failedAt, 12.0, 2e-3);
        ASSERT_TRUE(item->error());
        EXPECT_EQ(item->error()->code(), media::MediaError::DecryptionFailed);
        const std::string text = item->error()->localizedDescription();
        EXPECT_NE(text.find("seg2.ts"), std::string::npos) << text;
        EXPECT_NE(text.find(c.said), std::string::npos) << text;
        // The sound's rendition has no other of its language: its segment was asked for twice.
        EXPECT_EQ(damaged("/audio/"), (std::vector<std::string>{"/audio/sv/seg2.ts", "/audio/sv/seg2.ts"}));
        const auto errors = item->errorLog().events;
        // Four attempts at the picture, two at the sound and the closing failure make 7. An extra
        // retry, or a failure logged twice, would change the sum.
        EXPECT_EQ(errors.size(), 7u) << item->errorLog().description();
        EXPECT_NE(errors.back().URI.find("seg2.ts"), std::string::npos);
        EXPECT_EQ(errors.back().errorComment.rfind("playback failed", 0), 0u);
        loop().runUntilIdle();
    }
}

// Sound the back end sends whole but undecodable, in both renditions: the Swedish segment is asked for
// once more, and as no other Swedish rendition has the span (the English one is not the same sound) the
// item fails then, naming it, once the sound decoded before it has played.
TEST_F(PlaybackTest, SoundThatDoesNotDecodeIsAskedForOnceMoreBeforeTheItemFails) {
    server_->setStreamFault(vantor::backend::StreamFault::UndecodableSoundSegment, 2);  // 12-18 s
    server_->clearRequests();
    auto item = media::PlayerItem::create(makeAsset(streamURL()));
    auto player = media::Player::create(item);
    double failedAt = -1;
    auto status = item->observeStatus([&](media::PlayerItemStatus s) {
        if (s == media::PlayerItemStatus::Failed) failedAt = item->currentTime().seconds();
    });
    EXPECT_FALSE(mtest::playTo(*player, *item, 30, 0.1));
    ASSERT_EQ(item->status(), media::PlayerItemStatus::Failed);
    EXPECT_EQ(item->error()->code(), media::MediaError::DecodingFailed);
    const std::string text = item->error()->localizedDescription();
    EXPECT_NE(text.find("/audio/sv/seg2.ts could not be decoded"), std::string::npos) << text;
    // The failure falls inside the damaged segment's span, not at its start as with the segments
    // that could not be decrypted, so a range is checked instead of 12 exactly.
    EXPECT_GT(failedAt, 12.0);
    EXPECT_LT(failedAt, 18.0);
    std::size_t asked = 0, english = 0;
    for (const auto& r : server_->requests()) {
        // Each comparison adds 0 or 1. The Swedish segment must be asked for twice, and nothing at
        // all from the English rendition, neither playlist nor segment: falling back to another
        // language would be a wrong repair.
        asked += r.path.ends_with("/audio/sv/seg2.ts");
        english += r.path.find("/audio/en/") != std::string::npos;
    }
    EXPECT_EQ(asked, 2u);
    EXPECT_EQ(english, 0u);
    const auto errors = item->errorLog().events;
    ASSERT_EQ(errors.size(), 3u) << item->errorLog().description();
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(errors[i].errorComment.rfind("damaged audio segment: ", 0), 0u) << errors[i].errorComment;
    EXPECT_EQ(errors.back().errorComment.rfind("playback failed", 0), 0u) << errors.back().errorComment;
}

TEST_F(PlaybackTest, AWrongKeyNeverPlays) {
    // Both answers are 16 bytes long, the length of the right key, so they pass as keys and the
    // fault comes to light when the first segment is decrypted. Hence DecryptionFailed here, where
    // the key server's bad answers give ContentKeyInvalid.
    for (const std::string& wrong : {std::string("0123456789abcdef"), std::string(16, '\0')}) {
        loader_->forcedAnswer = wrong;
        auto item = media::PlayerItem::create(makeAsset(streamURL()));
        auto player = media::Player::create(item);
        ASSERT_TRUE(waitFor([&] { return item->status() != media::PlayerItemStatus::Unknown; }));
        EXPECT_EQ(item->status(), media::PlayerItemStatus::Failed);
        EXPECT_EQ(item->error()->code(), media::MediaError::DecryptionFailed);
        EXPECT_TRUE(item->loadedTimeRanges().empty());
    }
}

TEST_F(PlaybackTest, KeyRequestsWithoutADelegateOrCertificateFail) {
    // The back end is shared by the suite and may have counted key requests already, so the test
    // compares with this number and not with 0. Equality at the end shows that both failures came
    // before anything was sent to the key server.
    const auto keyRequestsBefore = server_->requestCount("POST", "/tsoffice/drm/fps/");
    auto asset = media::URLAsset::create(streamURL());  // no delegate
    auto item = media::PlayerItem::create(asset);
    auto player = media::Player::create(item);
    ASSERT_TRUE(waitFor([&] { return item->status() != media::PlayerItemStatus::Unknown; }));
    EXPECT_EQ(item->error()->code(), media::MediaError::ContentKeyRequestFailed);

    loader_->certificate.clear();  // the loader cannot make an envelope and declines
    auto second = media::PlayerItem::create(makeAsset(streamURL()));
    auto player2 = media::Player::create(second);
    ASSERT_TRUE(waitFor([&] { return second->status() != media::PlayerItemStatus::Unknown; }));
    EXPECT_EQ(second->error()->code(), media::MediaError::ContentKeyRequestFailed);
    EXPECT_EQ(server_->requestCount("POST", "/tsoffice/drm/fps/"), keyRequestsBefore);
}

TEST_F(PlaybackTest, KeyServerChecksDeviceAndEnvelope) {
    // Sends one key request straight through the transport, without a player or loader, so each
    // part can be made wrong on its own. It blocks until the answer is in and returns status and
    // body. Status 0 means that no response came, and so matches none of the codes expected below.
    auto post = [&](std::string deviceId, std::string token, std::string keyId, std::string body) {
        net::Request r;
        r.method = "POST";
        r.url = server_->baseURL() + "/tsoffice/drm/fps/?keyId=" + keyId + "&assetId=" + kGuid;
        r.setValue(deviceId, "X-Tessaro-DeviceId");
        r.setValue(token, "X-Tessaro-DeviceToken");
        r.body = std::move(body);
        auto box = std::make_shared<std::pair<std::mutex, std::optional<std::pair<int, std::string>>>>();
        net::Transport::shared().start(r, [box](net::TransferResult t) {
            std::lock_guard lock(box->first);
            box->second = {t.response ? t.response->statusCode : 0, t.body};
        });
        std::pair<int, std::string> out;
        waitFor([&] {
            std::lock_guard lock(box->first);
            if (box->second) out = *box->second;
            return box->second.has_value();
        });
        return out;
    };
    const std::string envelope =
        vtest::okValue(media::makeKeyRequestEnvelope(mtest::applicationCertificate(), kContentId));
    auto ok = post("DEVICE-M", token_, kContentId, envelope);
    EXPECT_EQ(ok.first, 200);
    // The body is the bare 16-byte key, with no wrapping around it.
    EXPECT_EQ(ok.second, server_->contentKey(kContentId));
    EXPECT_EQ(ok.second.size(), 16u);
    // Each call from here on changes one thing about the request that succeeded, so the status
    // tells which check refused it: 401 for the device or its token, 404 for a key of another
    // title, 400 for the envelope.
    EXPECT_EQ(post("OTHER", token_, kContentId, envelope).first, 401);
    EXPECT_EQ(post("DEVICE-M", "", kContentId, envelope).first, 401);
    EXPECT_EQ(post("DEVICE-M", token_, "VA-100005", envelope).first, 404);  // not this title's key
    std::string tampered = envelope;
    // Byte 10 lies within the certificate's digest at bytes 5 to 36. The length stays right, so
    // the refusal comes from the contents. The next case keeps the contents and drops the last
    // byte instead.
    tampered[10] ^= 1;  // another certificate
    EXPECT_EQ(post("DEVICE-M", token_, kContentId, tampered).first, 400);
    EXPECT_EQ(post("DEVICE-M", token_, kContentId, envelope.substr(0, envelope.size() - 1)).first, 400);
    EXPECT_NE(server_->contentKey(kContentId), server_->contentKey("VA-100005"));
}

TEST_F(PlaybackTest, ExternalPlaybackFollowsTheRouteService) {
    auto routes = std::make_shared<media::RouteService>();
    // The player is not handed the service, so it has to find it through this shared slot. It is
    // therefore installed before the player is made.
    media::RouteService::setShared(routes);
    auto player = media::Player::create(nullptr);
    player->setUsesExternalPlaybackWhileExternalScreenIsActive(true);
    std::vector<bool> seen;
    auto token = player->observeExternalPlaybackActive([&seen](bool active) { seen.push_back(active); });
    routes->setExternalScreenActive(true);
    EXPECT_TRUE(player->isExternalPlaybackActive());
    // Forbidding external playback wins over an active screen and takes effect within the call.
    // The list of changes starts with true, so subscribing does not itself report the initial
    // value.
    player->setAllowsExternalPlayback(false);
    EXPECT_FALSE(player->isExternalPlaybackActive());
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    // A route changed on another thread reaches the player on the main thread.
    player->setAllowsExternalPlayback(true);
    // join() makes sure that the route has changed before the next line, yet the player still
    // reports true: the news waits in the main queue until the loop runs. Observers thus hear of
    // it on the main thread.
    std::thread([routes] { routes->setExternalScreenActive(false); }).join();
    EXPECT_TRUE(player->isExternalPlaybackActive());
    loop().runUntilIdle();
    EXPECT_FALSE(player->isExternalPlaybackActive());
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
    // The slot outlives the test, so it is emptied to keep later players from following this
    // test's route.
    media::RouteService::setShared(nullptr);
}

}  // namespace
