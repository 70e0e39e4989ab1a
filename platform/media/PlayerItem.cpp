#include "media/PlayerItem.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numeric>

#include "foundation/Clock.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Queues.h"
#include "foundation/RunLoop.h"
#include "foundation/ThreadChecker.h"
#include "foundation/UUID.h"
#include "graphics/Image.h"
#include "media/AudioOutput.h"
#include "media/ContentKey.h"
#include "media/ResourceLoader.h"
#include "media/detail/Engine.h"
#include "media/detail/Fetch.h"

namespace media {

namespace {

constexpr double kEpsilon = 1e-4;
// Decoded media ahead of the position that lets playback (re)start after decoding fell behind.
constexpr double kDecodeReadySeconds = 0.5;
// How far the audio rendition's segments are fetched beyond the position when the variant's buffer
// is shorter.
constexpr double kAudioFetchAhead = 12.0;

// Segment work (decryption, checks) runs off the network thread, one item at a time.
fnd::DispatchQueue& downloadQueue() {
    static auto* queue = new fnd::SerialQueue("media download");  // process-wide, never destroyed
    return *queue;
}

fnd::ErrorPtr mediaError(int code, std::string text, fnd::ErrorPtr underlying = nullptr) {
    auto e = fnd::Error::make(kMediaErrorDomain, code, std::move(text));
    return underlying ? e->withUnderlyingError(std::move(underlying)) : e;
}

}  // namespace

struct PlayerItem::State {
    mutable std::mutex mutex_;

    PlayerItemStatus status_ = PlayerItemStatus::Unknown;
    fnd::ErrorPtr error_;
    bool attached_ = false;
    bool loaded_ = false;
    std::function<void()> playedToEnd_;
    std::shared_ptr<const MediaPlaylist> playlist_;
    std::string playlistURL_;
    double duration_ = 0;
    bool endList_ = false;

    // Position: anchorPos_ at anchorClock_, moving at effectiveRate_.
    double anchorPos_ = 0;
    double anchorClock_ = 0;
    double effectiveRate_ = 0;
    double playerRate_ = 0;
    bool ended_ = false;

    // Buffer: [bufferStart_, bufferEnd_) with the next segment to fetch.
    double bufferStart_ = 0;
    double bufferEnd_ = 0;
    int nextIndex_ = 0;
    bool inFlight_ = false;
    int attempts_ = 0;
    std::uint64_t generation_ = 1;
    std::uint64_t transfer_ = 0;
    bool bufferEmpty_ = true;
    bool likelyToKeepUp_ = false;

    // Keys belong to the item, not to a position: a seek lets the request under way finish, so one
    // key URI is asked for once. keyRequestId_ names the request under way (0: none).
    std::map<std::string, std::string> keys_;  // key URI -> 16 bytes
    std::shared_ptr<AssetResourceLoadingRequest> keyRequest_;
    std::uint64_t keyTransfer_ = 0;
    std::uint64_t keyRequestId_ = 0;
    std::uint64_t nextKeyRequestId_ = 0;

    std::function<void(bool)> pendingSeek_;
    double seekTarget_ = 0;
    bool seeking_ = false;

    // Logs.
    std::vector<AccessLogEvent> accessEvents_;
    std::vector<ErrorLogEvent> errorEvents_;
    std::vector<double> bitrateSamples_;
    std::string sessionID_;
    double playRequestedAt_ = -1;

    // Media selection.
    std::uint64_t audioSelection_ = 0;
    std::uint64_t legibleSelection_ = 0;
    MediaSelectionOptionPtr audioOption_;
    bool audioChosen_ = false;
    MediaSelectionOptionPtr legibleOption_;
    std::string audioPlaylistURL_;
    std::vector<SubtitleCue> cues_;
    std::shared_ptr<std::function<void(std::size_t)>> subtitleChain_;

    // Decoding: the engine (from the first attach), where decoded media ends, and whether the next
    // pushed segment starts a new timestamp origin.
    std::unique_ptr<detail::Engine> engine_;
    double decodedEnd_ = -1;
    bool decodeSaturated_ = false;
    bool decodedAll_ = false;
    bool freshOrigin_ = true;
    Resolution presentationSize_;

    // The selected audio rendition's own segments, fetched alongside the variant's.
    std::shared_ptr<const MediaPlaylist> audioPlaylist_;
    int audioNext_ = 0;
    double audioBufferEnd_ = 0;
    bool audioInFlight_ = false;
    bool audioFresh_ = true;
    std::uint64_t audioTransfer_ = 0;

    std::shared_ptr<fnd::Timer> boundaryTimer_;
    std::shared_ptr<fnd::Timer> tickTimer_;
    std::shared_ptr<fnd::Timer> frameTimer_;
};

std::shared_ptr<PlayerItem> PlayerItem::create(std::shared_ptr<URLAsset> asset) {
    return std::shared_ptr<PlayerItem>(new PlayerItem(std::move(asset)));
}

PlayerItem::PlayerItem(std::shared_ptr<URLAsset> asset)
    : asset_(std::move(asset)), s_(std::make_unique<State>()) {
    s_->sessionID_ = fnd::makeUUIDString();
}

PlayerItem::~PlayerItem() {
    detail::cancelFetch(s_->transfer_);
    detail::cancelFetch(s_->audioTransfer_);
    detail::cancelFetch(s_->keyTransfer_);
    if (s_->keyRequest_) s_->keyRequest_->cancel();
}

PlayerItemStatus PlayerItem::status() const {
    std::lock_guard lock(s_->mutex_);
    return s_->status_;
}

fnd::ErrorPtr PlayerItem::error() const {
    std::lock_guard lock(s_->mutex_);
    return s_->error_;
}

std::vector<PlayerItemTrack> PlayerItem::tracks() const {
    {
        std::lock_guard lock(s_->mutex_);
        if (!s_->loaded_) return {};
    }
    std::vector<PlayerItemTrack> out;
    for (auto& t : asset_->tracks()) out.push_back({t, true});
    detail::StreamInfo info;
    {
        std::lock_guard lock(s_->mutex_);
        if (s_->engine_) info = s_->engine_->info();
    }
    // What the decoded stream says replaces what the playlist announced.
    for (auto& t : out) {
        if (t.assetTrack.mediaType == kMediaTypeVideo && info.hasVideo) {
            t.assetTrack.naturalSize = Resolution{info.width, info.height};
            t.assetTrack.codec = info.videoCodec;
            t.assetTrack.nominalFrameRate = float(info.frameRate);
            if (info.videoDataRate > 0) t.assetTrack.estimatedDataRate = float(info.videoDataRate);
        } else if (t.assetTrack.mediaType == kMediaTypeAudio && info.hasAudio) {
            t.assetTrack.codec = info.audioCodec;
            if (info.audioDataRate > 0) t.assetTrack.estimatedDataRate = float(info.audioDataRate);
        }
    }
    return out;
}

Resolution PlayerItem::presentationSize() const {
    std::lock_guard lock(s_->mutex_);
    return s_->presentationSize_;
}

std::shared_ptr<gfx::Image> PlayerItem::currentVideoFrame() {
    fnd::checkMainThread("media::PlayerItem::currentVideoFrame");
    detail::Engine* engine;
    {
        std::lock_guard lock(s_->mutex_);
        engine = s_->engine_.get();
    }
    return engine ? engine->currentPicture() : nullptr;
}

double PlayerItem::decodedEndSeconds() const {
    std::lock_guard lock(s_->mutex_);
    return s_->engine_ ? s_->engine_->decodedEnd() : -1;
}

double PlayerItem::currentVideoFrameTime() const {
    std::lock_guard lock(s_->mutex_);
    return s_->engine_ ? s_->engine_->currentFrameTime() : -1;
}

AudioOutput* PlayerItem::audioOutput() const {
    std::lock_guard lock(s_->mutex_);
    return s_->engine_ ? &s_->engine_->output() : nullptr;
}

Time PlayerItem::duration() const {
    std::lock_guard lock(s_->mutex_);
    if (!s_->loaded_) return Time::invalid();
    return s_->endList_ ? Time::withSeconds(s_->duration_, 1000) : Time::indefiniteTime();
}

TimeRanges PlayerItem::loadedTimeRanges() const {
    std::lock_guard lock(s_->mutex_);
    const double end = fetchedEndLocked();
    if (end <= s_->bufferStart_) return {};
    return {TimeRange::fromSeconds(s_->bufferStart_, end - s_->bufferStart_, 1000)};
}

TimeRanges PlayerItem::seekableTimeRanges() const {
    std::lock_guard lock(s_->mutex_);
    if (!s_->loaded_) return {};
    return {TimeRange::fromSeconds(0, s_->duration_, 1000)};
}

bool PlayerItem::isPlaybackBufferEmpty() const {
    std::lock_guard lock(s_->mutex_);
    return s_->bufferEmpty_;
}

bool PlayerItem::isPlaybackLikelyToKeepUp() const {
    std::lock_guard lock(s_->mutex_);
    return s_->likelyToKeepUp_;
}

double PlayerItem::positionLocked(double now) const {
    double pos = s_->anchorPos_ + std::max(0.0, now - s_->anchorClock_) * s_->effectiveRate_;
    if (s_->effectiveRate_ > 0) pos = std::min(pos, std::max(playableEndLocked(), s_->anchorPos_));
    // Before loading the length is unknown: a seek's target stands until it can be clamped.
    if (!s_->loaded_) return std::max(pos, 0.0);
    return std::clamp(pos, 0.0, std::max(s_->duration_, 0.0));
}

// Fetched and, with an engine, decoded: what the position may move through.
double PlayerItem::playableEndLocked() const {
    if (!s_->engine_ || s_->decodedAll_) return fetchedEndLocked();
    return std::min(fetchedEndLocked(), s_->decodedEnd_);
}

// The variant's segments and, while a rendition of its own plays, its audio: both must be in.
double PlayerItem::fetchedEndLocked() const {
    return s_->audioPlaylist_ ? std::min(s_->bufferEnd_, s_->audioBufferEnd_) : s_->bufferEnd_;
}

Time PlayerItem::currentTime() const {
    std::lock_guard lock(s_->mutex_);
    return Time::withSeconds(positionLocked(fnd::currentClock().now()), 1000);
}

AccessLog PlayerItem::accessLog() const {
    std::lock_guard lock(s_->mutex_);
    return AccessLog{s_->accessEvents_};
}

ErrorLog PlayerItem::errorLog() const {
    std::lock_guard lock(s_->mutex_);
    return ErrorLog{s_->errorEvents_};
}

void PlayerItem::notifyAll(const std::vector<const char*>& keys) {
    for (const char* k : keys) didChangeValueForKey(k);
}

void PlayerItem::attachToPlayer(std::function<void()> playedToEnd) {
    fnd::checkMainThread("media::PlayerItem::attachToPlayer");
    {
        std::lock_guard lock(s_->mutex_);
        s_->playedToEnd_ = std::move(playedToEnd);
        if (s_->attached_) return;
        s_->attached_ = true;
        if (!s_->engine_) {
            auto weak = weak_from_this();
            s_->engine_ = std::make_unique<detail::Engine>(
                [weak] {
                    fnd::dispatchMain([weak] {
                        if (auto self = weak.lock()) self->evaluate();
                    });
                },
                makeAudioOutput());
        }
    }
    asset_->loadValuesAsynchronouslyForKeys({"tracks", "playable", "duration"}, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->assetLoaded();
    });
}

void PlayerItem::detachFromPlayer() {
    std::uint64_t transfer, audioTransfer, keyTransfer;
    double detachedAt;
    std::shared_ptr<AssetResourceLoadingRequest> request;
    {
        std::lock_guard lock(s_->mutex_);
        s_->anchorPos_ = positionLocked(fnd::currentClock().now());
        s_->audioInFlight_ = false;
        audioTransfer = std::exchange(s_->audioTransfer_, 0);
        detachedAt = s_->anchorPos_;
        s_->anchorClock_ = fnd::currentClock().now();
        s_->playerRate_ = 0;
        s_->effectiveRate_ = 0;
        s_->playedToEnd_ = nullptr;
        s_->attached_ = false;
        ++s_->generation_;
        s_->inFlight_ = false;
        transfer = std::exchange(s_->transfer_, 0);
        request = std::move(s_->keyRequest_);
        keyTransfer = std::exchange(s_->keyTransfer_, 0);
        s_->keyRequestId_ = 0;
    }
    detail::cancelFetch(transfer);
    detail::cancelFetch(audioTransfer);
    detail::cancelFetch(keyTransfer);
    if (request) request->cancel();
    if (s_->engine_) s_->engine_->present(detachedAt, false, 0);
    s_->boundaryTimer_.reset();
    s_->tickTimer_.reset();
    s_->frameTimer_.reset();
}

// Runs on a background queue once the asset's keys have loaded.
void PlayerItem::assetLoaded() {
    std::pair<MediaSelectionOptionPtr, std::uint64_t> defaultAudio;
    fnd::ErrorPtr error;
    if (asset_->statusOfValueForKey("tracks", &error) != KeyValueStatus::Loaded) {
        fail(error ? error : mediaError(MediaError::NotPlayable, "The asset could not be loaded."),
             asset_->URL());
        return;
    }
    {
        std::lock_guard lock(s_->mutex_);
        s_->playlist_ = asset_->variantPlaylist();
        s_->playlistURL_ = asset_->variantURL();
        s_->duration_ = s_->playlist_->totalDuration();
        s_->endList_ = s_->playlist_->endList;
        s_->loaded_ = true;
        // A seek made before loading is clamped now, as a later one would be.
        s_->anchorPos_ = std::clamp(s_->anchorPos_, 0.0, std::max(0.0, s_->duration_ - 0.001));
        if (s_->seeking_) s_->seekTarget_ = s_->anchorPos_;
        auto audible = asset_->mediaSelectionGroupForMediaCharacteristic(kMediaCharacteristicAudible);
        if (audible && !s_->audioChosen_) {
            s_->audioOption_ = audible->defaultOption();
            // The default rendition is what plays until another is chosen.
            if (s_->audioOption_ && !s_->audioOption_->URI().empty())
                defaultAudio = {s_->audioOption_, s_->audioSelection_};
        }
        int index = s_->playlist_->segmentIndexAt(s_->anchorPos_);
        s_->nextIndex_ = std::max(index, 0);
        s_->bufferStart_ = s_->bufferEnd_ = s_->playlist_->segments[std::size_t(s_->nextIndex_)].startTime;
    }
    notifyAll({"tracks", "duration", "seekableTimeRanges"});
    if (defaultAudio.first) loadAudioPlaylist(defaultAudio.first, defaultAudio.second);
    fnd::dispatchMain([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->evaluate();
    });
}

void PlayerItem::setPlayerRate(double rate) {
    fnd::checkMainThread("media::PlayerItem::setPlayerRate");
    {
        std::lock_guard lock(s_->mutex_);
        double now = fnd::currentClock().now();
        s_->anchorPos_ = positionLocked(now);
        s_->anchorClock_ = now;
        s_->playerRate_ = std::max(0.0, rate);
        if (s_->playerRate_ == 0) s_->effectiveRate_ = 0;
        if (s_->playerRate_ > 0 && s_->playRequestedAt_ < 0) s_->playRequestedAt_ = now;
        if (s_->playerRate_ > 0 && s_->ended_) {
            // Playing again after the end starts nowhere: the position stays at the end.
            s_->effectiveRate_ = 0;
        }
    }
    if (fnd::isMainThread())
        evaluate();
    else
        fnd::dispatchMain([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->evaluate();
        });
}

void PlayerItem::evaluate() {
    // Presentation, timers and the position's observers belong to the main thread.
    fnd::checkMainThread("media::PlayerItem::evaluate");
    std::vector<const char*> changed;
    bool reachedEnd = false;
    double untilBoundary = -1;
    std::function<void()> playedToEnd;
    std::optional<detail::EngineError> decodeError;
    double pos = 0, rate = 0;
    {
        std::lock_guard lock(s_->mutex_);
        if (!s_->loaded_ || s_->status_ == PlayerItemStatus::Failed) return;
        if (s_->engine_) {
            decodeError = s_->engine_->error();
            s_->decodedEnd_ = s_->engine_->decodedEnd();
            s_->decodedAll_ = s_->engine_->hasDecodedEverything();
            s_->decodeSaturated_ = s_->engine_->isSaturated();
        }
        const double now = fnd::currentClock().now();
        pos = positionLocked(now);
        if (s_->effectiveRate_ > 0 && s_->accessEvents_.size() > 0)
            s_->accessEvents_.back().durationWatched += pos - s_->anchorPos_;
        s_->anchorPos_ = pos;
        s_->anchorClock_ = now;
        const bool haveAll = s_->endList_ && fetchedEndLocked() >= s_->duration_ - kEpsilon;
        const double fetchedAhead = fetchedEndLocked() - pos;
        const double ahead = playableEndLocked() - pos;
        // Decoding is far enough ahead to (re)start: a little decoded, or all there is to decode.
        const bool decodeReady =
            !s_->engine_ || s_->decodedAll_ || s_->decodeSaturated_ ||
            s_->decodedEnd_ - pos >= std::min(kDecodeReadySeconds, fetchedAhead) - kEpsilon;
        auto setEmpty = [&](bool v) {
            if (s_->bufferEmpty_ != v) {
                s_->bufferEmpty_ = v;
                changed.push_back("playbackBufferEmpty");
            }
        };
        auto setLikely = [&](bool v) {
            if (s_->likelyToKeepUp_ != v) {
                s_->likelyToKeepUp_ = v;
                changed.push_back("playbackLikelyToKeepUp");
            }
        };
        if (s_->effectiveRate_ > 0 && ahead <= kEpsilon) {
            s_->effectiveRate_ = 0;
            if (haveAll && pos >= s_->duration_ - kEpsilon) {
                s_->ended_ = true;
                reachedEnd = true;
                playedToEnd = s_->playedToEnd_;
            } else {
                // Fetching or decoding fell behind.
                if (fetchedAhead <= kEpsilon) setEmpty(true);
                setLikely(false);
                if (!s_->accessEvents_.empty()) ++s_->accessEvents_.back().numberOfStalls;
            }
        }
        if (s_->status_ == PlayerItemStatus::ReadyToPlay && !s_->seeking_ && !decodeError) {
            // Empty ends when a segment at the position is in; playback (re)starts once likely to
            // keep up, which after a stall needs the threshold again.
            if (fetchedAhead > kEpsilon) setEmpty(false);
            if ((haveAll || fetchedAhead >= kLikelyToKeepUpSeconds - kEpsilon) && decodeReady)
                setLikely(true);
            if (s_->playerRate_ > 0 && s_->effectiveRate_ == 0 && !s_->ended_ && s_->likelyToKeepUp_ &&
                decodeReady && ahead > kEpsilon)
                s_->effectiveRate_ = s_->playerRate_;
        }
        if (s_->effectiveRate_ > 0) untilBoundary = (playableEndLocked() - pos) / s_->effectiveRate_;
        rate = s_->effectiveRate_;
        // Waiting for the decoder alone: it says when it has caught up.
        if (s_->engine_ && s_->playerRate_ > 0 && s_->effectiveRate_ == 0 && !s_->ended_ && !decodeReady &&
            !s_->seeking_)
            s_->engine_->wakeWhenDecodedTo(pos + kDecodeReadySeconds);
    }
    if (decodeError) {
        fail(
            mediaError(MediaError::DecodingFailed, "The segment " + decodeError->segment +
                                                       " could not be decoded: " + decodeError->reason + "."),
            decodeError->segment);
        return;
    }
    double untilFrame = -1;
    if (s_->engine_) {
        const auto shown = s_->engine_->present(pos, rate > 0, rate);
        if (shown.frameChanged || shown.dropped) {
            const auto info = s_->engine_->info();
            bool sizeChanged = false;
            {
                std::lock_guard lock(s_->mutex_);
                if (!s_->accessEvents_.empty())
                    s_->accessEvents_.back().numberOfDroppedVideoFrames += shown.dropped;
                const Resolution size{info.width, info.height};
                if (info.hasVideo && !(size == s_->presentationSize_)) {
                    s_->presentationSize_ = size;
                    sizeChanged = true;
                }
            }
            if (sizeChanged) {
                changed.push_back("presentationSize");
                changed.push_back("tracks");
            }
        }
        const double next = s_->engine_->nextFrameTime();
        if (rate > 0 && next > pos) untilFrame = (next - pos) / rate;
    }
    if (untilBoundary >= 0)
        scheduleTimers(untilBoundary);
    else {
        s_->boundaryTimer_.reset();
        s_->tickTimer_.reset();
    }
    if (untilFrame >= 0) {
        s_->frameTimer_ = fnd::Timer::scheduled(
            untilFrame, false,
            [weak = weak_from_this()](fnd::Timer&) {
                if (auto self = weak.lock()) self->evaluate();
            },
            fnd::Timer::Mode::Common);
    } else {
        s_->frameTimer_.reset();
    }
    notifyAll(changed);
    if (reachedEnd) {
        fnd::NotificationCenter::defaultCenter().post(kPlayerItemDidPlayToEndTimeNotification,
                                                      shared_from_this());
        if (playedToEnd) playedToEnd();
    }
    pump();
}

void PlayerItem::scheduleTimers(double untilBufferEnd) {
    auto weak = weak_from_this();
    s_->boundaryTimer_ = fnd::Timer::scheduled(
        untilBufferEnd, false,
        [weak](fnd::Timer&) {
            if (auto self = weak.lock()) self->evaluate();
        },
        fnd::Timer::Mode::Common);
    if (!s_->tickTimer_ || !s_->tickTimer_->isValid())
        s_->tickTimer_ = fnd::Timer::scheduled(
            1.0, true,
            [weak](fnd::Timer&) {
                if (auto self = weak.lock()) self->evaluate();
            },
            fnd::Timer::Mode::Common);
}

// Main thread: starts the next fetch (or its key) when the buffer is short.
void PlayerItem::pump() {
    pumpAudio();
    std::shared_ptr<const Key> needKey;
    int index = -1;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(s_->mutex_);
        if (!s_->loaded_ || s_->status_ == PlayerItemStatus::Failed || s_->inFlight_ || !s_->attached_ ||
            !s_->playlist_)
            return;
        if (s_->nextIndex_ >= int(s_->playlist_->segments.size())) return;
        const double pos = positionLocked(fnd::currentClock().now());
        if (s_->bufferEnd_ - pos >= kForwardBufferSeconds && !s_->seeking_) return;
        const Segment& s = s_->playlist_->segments[std::size_t(s_->nextIndex_)];
        if (s.key && s.key->method != KeyMethod::None && !s_->keys_.contains(s.key->uri)) {
            // One key request at a time; its answer pumps again.
            if (s_->keyRequestId_) return;
            s_->keyRequestId_ = ++s_->nextKeyRequestId_;
            needKey = s.key;
        } else {
            s_->inFlight_ = true;
            generation = s_->generation_;
            index = s_->nextIndex_;
        }
    }
    if (needKey) return requestKey(needKey);
    fetchSegment(index, generation);
}

// Main thread: the selected audio rendition's next segment, kept in step with the variant's buffer.
void PlayerItem::pumpAudio() {
    std::string uri;
    std::optional<std::pair<std::int64_t, std::int64_t>> range;
    int index;
    std::uint64_t generation, selection;
    {
        std::lock_guard lock(s_->mutex_);
        if (!s_->loaded_ || s_->status_ == PlayerItemStatus::Failed || s_->audioInFlight_ || !s_->attached_ ||
            !s_->audioPlaylist_ || s_->seeking_)
            return;
        if (s_->audioNext_ >= int(s_->audioPlaylist_->segments.size())) return;
        const Segment& s = s_->audioPlaylist_->segments[std::size_t(s_->audioNext_)];
        const double pos = positionLocked(fnd::currentClock().now());
        if (s.startTime >= std::max(s_->bufferEnd_, pos + kAudioFetchAhead)) return;
        // Its key comes through the variant's key path (the renditions of a title share it).
        if (s.key && s.key->method != KeyMethod::None && !s_->keys_.contains(s.key->uri)) return;
        s_->audioInFlight_ = true;
        index = s_->audioNext_;
        generation = s_->generation_;
        selection = s_->audioSelection_;
        uri = s.uri;
        if (s.byteRange) range = std::pair{s.byteRange->offset, s.byteRange->length};
    }
    auto weak = weak_from_this();
    std::uint64_t id = detail::fetch(
        uri,
        [weak, index, generation, selection](detail::FetchResult r) {
            downloadQueue().async([weak, index, generation, selection, r = std::move(r)]() mutable {
                if (auto self = weak.lock())
                    self->audioSegmentArrived(index, generation, selection, std::move(r.body), r.error);
            });
        },
        range);
    std::lock_guard lock(s_->mutex_);
    if (generation == s_->generation_ && selection == s_->audioSelection_) s_->audioTransfer_ = id;
}

// On the download worker.
void PlayerItem::audioSegmentArrived(int index, std::uint64_t generation, std::uint64_t selection,
                                     std::string body, fnd::ErrorPtr error) {
    Segment segment;
    std::string key;
    {
        std::lock_guard lock(s_->mutex_);
        if (generation != s_->generation_ || selection != s_->audioSelection_ || !s_->audioPlaylist_) return;
        s_->audioTransfer_ = 0;
        segment = s_->audioPlaylist_->segments[std::size_t(index)];
        if (segment.key && segment.key->method != KeyMethod::None) {
            auto found = s_->keys_.find(segment.key->uri);
            if (found != s_->keys_.end()) key = found->second;
        }
    }
    if (error) {
        if (error->is(fnd::kURLErrorDomain, fnd::URLError::Cancelled)) return;
        logError(segment.uri, error->code(), error, "audio segment request failed");
        return fail(mediaError(MediaError::SegmentUnavailable, "A segment could not be loaded.", error),
                    segment.uri);
    }
    std::optional<std::string> clear = std::move(body);
    if (segment.key && segment.key->method != KeyMethod::None) {
        auto iv = segment.key->iv ? *segment.key->iv : ivForSequenceNumber(segment.sequenceNumber);
        clear = decryptAES128(*clear, key, iv);
    }
    if (!clear || (!segment.map && !isTransportStream(*clear)))
        return fail(mediaError(MediaError::DecryptionFailed,
                               "The segment " + segment.uri + " could not be decrypted with its key."),
                    segment.uri);
    bool rangesChanged;
    {
        std::lock_guard lock(s_->mutex_);
        if (generation != s_->generation_ || selection != s_->audioSelection_) return;
        const double fetchedEnd = fetchedEndLocked();
        s_->audioInFlight_ = false;
        s_->audioNext_ = index + 1;
        s_->audioBufferEnd_ = segment.startTime + segment.duration;
        rangesChanged = fetchedEndLocked() != fetchedEnd;
        if (s_->engine_) {
            detail::EngineSegment pushed{
                segment.uri,
                segment.startTime,
                segment.duration,
                segment.discontinuity || s_->audioFresh_,
                s_->endList_ && index + 1 == int(s_->audioPlaylist_->segments.size()),
                s_->audioFresh_ ? s_->anchorPos_ : -1.0,
                std::make_shared<const std::string>(std::move(*clear))};
            s_->engine_->push(detail::Lane::Audio, std::move(pushed));
        }
        s_->audioFresh_ = false;
    }
    // The loaded ranges end where both the picture and the sound are in.
    if (rangesChanged) didChangeValueForKey("loadedTimeRanges");
    // More sound may be what playback waits for; evaluating also fetches the next.
    fnd::dispatchMain([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->evaluate();
    });
}

void PlayerItem::requestKey(std::shared_ptr<const Key> key) {
    auto weak = weak_from_this();
    std::uint64_t id;
    {
        std::lock_guard lock(s_->mutex_);
        id = s_->keyRequestId_;
    }
    auto answered = [weak, key, id](std::string data, fnd::ErrorPtr error) {
        downloadQueue().async([weak, key, id, data = std::move(data), error] {
            auto self = weak.lock();
            if (!self) return;
            {
                // A seek does not end the request; leaving the player or failing does.
                std::lock_guard lock(self->s_->mutex_);
                if (id != self->s_->keyRequestId_ || self->s_->status_ == PlayerItemStatus::Failed) return;
                self->s_->keyRequestId_ = 0;
                self->s_->keyRequest_.reset();
                self->s_->keyTransfer_ = 0;
            }
            if (error)
                return self->fail(mediaError(MediaError::ContentKeyRequestFailed,
                                             "The content key could not be obtained.", error),
                                  key->uri);
            if (key->method == KeyMethod::SampleAES || key->keyFormat != "identity")
                // A commercial key format: kept opaque, never used to claim a decryption.
                return self->fail(mediaError(MediaError::DecryptionUnsupported,
                                             "This content protection format cannot be played here."),
                                  key->uri);
            if (data.size() != 16)
                return self->fail(mediaError(MediaError::ContentKeyInvalid, "The content key has " +
                                                                                std::to_string(data.size()) +
                                                                                " bytes instead of 16."),
                                  key->uri);
            {
                std::lock_guard lock(self->s_->mutex_);
                self->s_->keys_[key->uri] = data;
            }
            fnd::dispatchMain([weak] {
                if (auto self = weak.lock()) self->pump();
            });
        });
    };
    std::string scheme = key->uri.substr(0, key->uri.find(':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (scheme == "skd") {
        auto request = std::make_shared<AssetResourceLoadingRequest>(key->uri, answered);
        {
            std::lock_guard lock(s_->mutex_);
            if (id != s_->keyRequestId_) return;
            s_->keyRequest_ = request;
        }
        asset_->resourceLoader()->load(request);
        return;
    }
    std::uint64_t transfer = detail::fetch(key->uri, [answered](detail::FetchResult r) {
        answered(r.error ? std::string() : std::move(r.body), r.error);
    });
    {
        std::lock_guard lock(s_->mutex_);
        if (id == s_->keyRequestId_) transfer = std::exchange(s_->keyTransfer_, transfer);
    }
    // Detached while the transfer was being started: it is nobody's now.
    detail::cancelFetch(transfer);
}

void PlayerItem::fetchSegment(int index, std::uint64_t generation) {
    std::string uri;
    std::optional<std::pair<std::int64_t, std::int64_t>> range;
    {
        std::lock_guard lock(s_->mutex_);
        const Segment& s = s_->playlist_->segments[std::size_t(index)];
        uri = s.uri;
        if (s.byteRange) range = std::pair{s.byteRange->offset, s.byteRange->length};
    }
    auto weak = weak_from_this();
    std::uint64_t id = detail::fetch(
        uri,
        [weak, index, generation](detail::FetchResult r) {
            downloadQueue().async([weak, index, generation, r = std::move(r)]() mutable {
                if (auto self = weak.lock())
                    self->segmentArrived(index, generation, std::move(r.body), r.error, r.status, r.seconds);
            });
        },
        range);
    std::lock_guard lock(s_->mutex_);
    if (generation == s_->generation_) s_->transfer_ = id;
}

// On the download worker.
void PlayerItem::segmentArrived(int index, std::uint64_t generation, std::string body, fnd::ErrorPtr error,
                                int status, double seconds) {
    auto weak = weak_from_this();
    auto again = [weak] {
        fnd::dispatchMain([weak] {
            if (auto self = weak.lock()) self->evaluate();
        });
    };
    Segment segment;
    std::string key;
    {
        std::lock_guard lock(s_->mutex_);
        if (generation != s_->generation_ || !s_->playlist_) return;
        s_->transfer_ = 0;
        segment = s_->playlist_->segments[std::size_t(index)];
        if (segment.key && segment.key->method != KeyMethod::None) {
            auto found = s_->keys_.find(segment.key->uri);
            if (found != s_->keys_.end()) key = found->second;
        }
    }
    if (error) {
        if (error->is(fnd::kURLErrorDomain, fnd::URLError::Cancelled)) return;
        logError(segment.uri, status ? status : error->code(), error, "segment request failed");
        bool giveUp;
        {
            std::lock_guard lock(s_->mutex_);
            giveUp = ++s_->attempts_ >= kSegmentAttempts;
            s_->inFlight_ = false;
        }
        if (giveUp)
            return fail(mediaError(MediaError::SegmentUnavailable, "A segment could not be loaded.", error),
                        segment.uri);
        return again();
    }
    std::string clear;
    if (segment.key && segment.key->method != KeyMethod::None) {
        auto iv = segment.key->iv ? *segment.key->iv : ivForSequenceNumber(segment.sequenceNumber);
        auto decrypted = decryptAES128(body, key, iv);
        if (!decrypted || (!segment.map && !isTransportStream(*decrypted)))
            return fail(mediaError(MediaError::DecryptionFailed,
                                   "The segment " + segment.uri + " could not be decrypted with its key."),
                        segment.uri);
        clear = std::move(*decrypted);
    } else {
        if (!segment.map && !isTransportStream(body))
            return fail(mediaError(MediaError::DecodingFailed,
                                   "The segment " + segment.uri + " is not an MPEG transport stream."),
                        segment.uri);
        clear = std::move(body);
    }
    std::function<void(bool)> seekDone;
    std::vector<const char*> changed{"loadedTimeRanges"};
    bool newEvent = false;
    const std::size_t clearSize = clear.size();
    {
        std::lock_guard lock(s_->mutex_);
        if (generation != s_->generation_) return;
        if (s_->engine_) {
            // Handed over under the lock, so that a seek's flush cannot fall between the check and the push.
            detail::EngineSegment pushed{segment.uri,
                                         segment.startTime,
                                         segment.duration,
                                         segment.discontinuity || s_->freshOrigin_,
                                         s_->endList_ && index + 1 == int(s_->playlist_->segments.size()),
                                         s_->freshOrigin_ ? s_->anchorPos_ : -1.0,
                                         std::make_shared<const std::string>(std::move(clear))};
            s_->engine_->push(detail::Lane::Main, std::move(pushed));
            s_->freshOrigin_ = false;
        }
        s_->inFlight_ = false;
        s_->attempts_ = 0;
        if (s_->bufferEnd_ <= s_->bufferStart_) s_->bufferStart_ = segment.startTime;
        s_->bufferEnd_ = segment.startTime + segment.duration;
        s_->nextIndex_ = index + 1;
        const double now = fnd::currentClock().now();
        if (s_->status_ == PlayerItemStatus::Unknown) {
            s_->status_ = PlayerItemStatus::ReadyToPlay;
            changed.push_back("status");
            newAccessLogEventLocked(now);
            newEvent = true;
        }
        if (s_->seeking_) {
            s_->seeking_ = false;
            seekDone = std::move(s_->pendingSeek_);
            s_->pendingSeek_ = nullptr;
            newAccessLogEventLocked(now);
            newEvent = true;
        }
        AccessLogEvent& e = s_->accessEvents_.back();
        ++e.numberOfMediaRequests;
        e.numberOfBytesTransferred += std::int64_t(clearSize);
        e.segmentsDownloadedDuration += segment.duration;
        if (seconds > 0) {
            s_->bitrateSamples_.push_back(double(clearSize) * 8.0 / seconds);
            auto [mn, mx] = std::minmax_element(s_->bitrateSamples_.begin(), s_->bitrateSamples_.end());
            double mean = std::accumulate(s_->bitrateSamples_.begin(), s_->bitrateSamples_.end(), 0.0) /
                          s_->bitrateSamples_.size();
            double var = 0;
            for (double b : s_->bitrateSamples_) var += (b - mean) * (b - mean);
            e.observedBitrate = mean;
            e.observedMinBitrate = *mn;
            e.observedMaxBitrate = *mx;
            e.observedBitrateStandardDeviation = std::sqrt(var / s_->bitrateSamples_.size());
        }
    }
    notifyAll(changed);
    // The main thread's evaluation is queued before the seek's completion runs, so that a completion that
    // hops to the main thread finds the buffer state of the new position there.
    again();
    if (seekDone) seekDone(true);
    if (newEvent)
        fnd::NotificationCenter::defaultCenter().post(kPlayerItemNewAccessLogEntryNotification,
                                                      shared_from_this());
}

void PlayerItem::newAccessLogEventLocked(double now) {
    AccessLogEvent e;
    e.URI = s_->playlistURL_;
    e.serverAddress = detail::hostOf(s_->playlistURL_);
    e.playbackStartDate = now;
    e.playbackStartOffset = s_->anchorPos_;
    e.playbackSessionID = s_->sessionID_;
    e.indicatedBitrate = double(asset_->variantBandwidth());
    e.startupTime = s_->playRequestedAt_ >= 0 ? std::max(0.0, now - s_->playRequestedAt_) : 0.0;
    s_->accessEvents_.push_back(std::move(e));
}

void PlayerItem::logError(const std::string& uri, long status, const fnd::ErrorPtr& error,
                          std::string comment) {
    std::lock_guard lock(s_->mutex_);
    ErrorLogEvent e;
    e.date = fnd::currentClock().now();
    e.URI = uri;
    e.serverAddress = detail::hostOf(uri);
    e.playbackSessionID = s_->sessionID_;
    e.errorStatusCode = status;
    e.errorDomain = error ? error->domain() : std::string(kMediaErrorDomain);
    e.errorComment = std::move(comment);
    if (error) e.errorComment += ": " + error->localizedDescription();
    s_->errorEvents_.push_back(std::move(e));
}

void PlayerItem::fail(fnd::ErrorPtr error, const std::string& uri) {
    logError(uri, error->code(), error, "playback failed");
    std::function<void(bool)> seekDone;
    std::uint64_t transfer = 0, audioTransfer = 0;
    {
        std::lock_guard lock(s_->mutex_);
        if (s_->status_ == PlayerItemStatus::Failed) return;
        s_->status_ = PlayerItemStatus::Failed;
        s_->error_ = error;
        s_->effectiveRate_ = 0;
        ++s_->generation_;
        s_->inFlight_ = false;
        transfer = std::exchange(s_->transfer_, 0);
        audioTransfer = std::exchange(s_->audioTransfer_, 0);
        s_->audioInFlight_ = false;
        seekDone = std::move(s_->pendingSeek_);
        s_->pendingSeek_ = nullptr;
        s_->seeking_ = false;
    }
    detail::cancelFetch(transfer);
    detail::cancelFetch(audioTransfer);
    didChangeValueForKey("status");
    if (seekDone) seekDone(false);
    fnd::dispatchMain([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->s_->boundaryTimer_.reset();
            self->s_->tickTimer_.reset();
            self->s_->frameTimer_.reset();
            double pos;
            {
                std::lock_guard lock(self->s_->mutex_);
                pos = self->s_->anchorPos_;
            }
            if (self->s_->engine_) self->s_->engine_->present(pos, false, 0);
        }
    });
}

void PlayerItem::seekToTime(Time time, std::function<void(bool)> completion) {
    std::function<void(bool)> superseded;
    std::uint64_t transfer = 0, audioTransfer = 0;
    std::vector<const char*> changed{"loadedTimeRanges"};
    {
        std::lock_guard lock(s_->mutex_);
        if (s_->status_ == PlayerItemStatus::Failed) {
            superseded = std::move(completion);
        } else {
            double target = time.isNumeric() ? time.seconds() : 0.0;
            if (s_->loaded_)
                target = std::clamp(target, 0.0, std::max(0.0, s_->duration_ - 0.001));
            else
                target = std::max(0.0, target);
            superseded = std::move(s_->pendingSeek_);
            s_->pendingSeek_ = std::move(completion);
            s_->seekTarget_ = target;
            s_->seeking_ = true;
            s_->ended_ = false;
            ++s_->generation_;
            s_->inFlight_ = false;
            s_->attempts_ = 0;
            transfer = std::exchange(s_->transfer_, 0);
            s_->anchorPos_ = target;
            s_->anchorClock_ = fnd::currentClock().now();
            s_->effectiveRate_ = 0;
            if (s_->loaded_) {
                int index = std::max(s_->playlist_->segmentIndexAt(target), 0);
                s_->nextIndex_ = index;
                s_->bufferStart_ = s_->bufferEnd_ = s_->playlist_->segments[std::size_t(index)].startTime;
            }
            // Decoding starts again at the target, on a new timestamp origin.
            if (s_->engine_) s_->engine_->flush();
            s_->decodedEnd_ = -1;
            s_->decodedAll_ = false;
            s_->freshOrigin_ = true;
            audioTransfer = std::exchange(s_->audioTransfer_, 0);
            s_->audioInFlight_ = false;
            s_->audioFresh_ = true;
            if (s_->audioPlaylist_) {
                s_->audioNext_ = std::max(s_->audioPlaylist_->segmentIndexAt(target), 0);
                s_->audioBufferEnd_ = s_->audioPlaylist_->segments[std::size_t(s_->audioNext_)].startTime;
            }
            if (!s_->bufferEmpty_) {
                s_->bufferEmpty_ = true;
                changed.push_back("playbackBufferEmpty");
            }
            if (s_->likelyToKeepUp_) {
                s_->likelyToKeepUp_ = false;
                changed.push_back("playbackLikelyToKeepUp");
            }
        }
    }
    if (transfer) detail::cancelFetch(transfer);
    if (audioTransfer) detail::cancelFetch(audioTransfer);
    if (superseded) superseded(false);
    notifyAll(changed);
    if (fnd::isMainThread())
        evaluate();
    else
        fnd::dispatchMain([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->evaluate();
        });
}

void PlayerItem::cancelPendingSeeks() {
    std::function<void(bool)> pending;
    {
        std::lock_guard lock(s_->mutex_);
        pending = std::move(s_->pendingSeek_);
        s_->pendingSeek_ = nullptr;
        s_->seeking_ = false;
    }
    if (pending) pending(false);
}

void PlayerItem::selectMediaOption(MediaSelectionOptionPtr option, const MediaSelectionGroupPtr& group) {
    if (!group || (option && !group->contains(option))) return;
    if (!option && !group->allowsEmptySelection()) return;
    std::uint64_t selection;
    std::uint64_t cancelled = 0;
    bool rangesChanged = false;
    const bool audible = group->characteristic() == kMediaCharacteristicAudible;
    {
        std::lock_guard lock(s_->mutex_);
        selection = audible ? ++s_->audioSelection_ : ++s_->legibleSelection_;
        if (audible) {
            const double fetchedEnd = fetchedEndLocked();
            s_->audioOption_ = option;
            s_->audioChosen_ = true;
            s_->audioPlaylistURL_.clear();
            // The previous rendition's segments stop here; what is decoded of it plays until the new one is
            // in.
            s_->audioPlaylist_.reset();
            s_->audioInFlight_ = false;
            cancelled = std::exchange(s_->audioTransfer_, 0);
            rangesChanged = fetchedEndLocked() != fetchedEnd;
        } else {
            s_->legibleOption_ = option;
            s_->cues_.clear();
        }
    }
    if (cancelled) detail::cancelFetch(cancelled);
    if (rangesChanged) didChangeValueForKey("loadedTimeRanges");
    if (option && audible)
        loadAudioPlaylist(option, selection);
    else if (option)
        loadSubtitles(option, selection);
}

MediaSelectionOptionPtr PlayerItem::selectedMediaOptionInMediaSelectionGroup(
    const MediaSelectionGroupPtr& group) const {
    if (!group) return nullptr;
    std::lock_guard lock(s_->mutex_);
    return group->characteristic() == kMediaCharacteristicAudible ? s_->audioOption_ : s_->legibleOption_;
}

std::string PlayerItem::activeAudioPlaylistURL() const {
    std::lock_guard lock(s_->mutex_);
    return s_->audioPlaylistURL_;
}

std::vector<SubtitleCue> PlayerItem::subtitleCues() const {
    std::lock_guard lock(s_->mutex_);
    return s_->cues_;
}

void PlayerItem::loadAudioPlaylist(MediaSelectionOptionPtr option, std::uint64_t selection) {
    auto weak = weak_from_this();
    std::string url = option->URI();
    if (url.empty()) {
        // Audio inside the variant itself.
        std::lock_guard lock(s_->mutex_);
        if (selection != s_->audioSelection_) return;
        s_->audioPlaylist_.reset();
        if (s_->engine_) {
            s_->engine_->setSeparateAudio(false);
            s_->engine_->flushLane(detail::Lane::Audio);
        }
        return;
    }
    detail::fetch(url, [weak, url, selection](detail::FetchResult r) {
        auto self = weak.lock();
        if (!self) return;
        fnd::ErrorPtr error = r.error;
        std::shared_ptr<const MediaPlaylist> playlist;
        if (!error) {
            auto parsed = parseMediaPlaylist(r.body, url);
            error = parsed.error;
            if (!error) playlist = std::make_shared<const MediaPlaylist>(std::move(*parsed.playlist));
        }
        if (error) return self->logError(url, r.status, error, "audio rendition playlist");
        bool rangesChanged;
        {
            std::lock_guard lock(self->s_->mutex_);
            if (selection != self->s_->audioSelection_) return;
            const double fetchedEnd = self->fetchedEndLocked();
            self->s_->audioPlaylistURL_ = url;
            // What is decoded switches here: the new rendition from the position on.
            self->s_->audioPlaylist_ = playlist;
            const double pos = self->positionLocked(fnd::currentClock().now());
            self->s_->audioNext_ = std::max(playlist->segmentIndexAt(pos), 0);
            self->s_->audioBufferEnd_ = playlist->segments.empty()
                                            ? 0.0
                                            : playlist->segments[std::size_t(self->s_->audioNext_)].startTime;
            self->s_->audioInFlight_ = false;
            self->s_->audioFresh_ = true;
            detail::cancelFetch(std::exchange(self->s_->audioTransfer_, 0));
            if (self->s_->engine_) {
                self->s_->engine_->flushLane(detail::Lane::Audio);
                self->s_->engine_->setSeparateAudio(true);
            }
            rangesChanged = self->fetchedEndLocked() != fetchedEnd;
        }
        if (rangesChanged) self->didChangeValueForKey("loadedTimeRanges");
        fnd::dispatchMain([weak] {
            if (auto self = weak.lock()) self->pumpAudio();
        });
    });
}

void PlayerItem::loadSubtitles(MediaSelectionOptionPtr option, std::uint64_t selection) {
    auto weak = weak_from_this();
    std::string url = option->URI();
    detail::fetch(url, [weak, url, selection](detail::FetchResult r) {
        auto self = weak.lock();
        if (!self) return;
        fnd::ErrorPtr error = r.error;
        auto parsed = error ? ParseResult<MediaPlaylist>{} : parseMediaPlaylist(r.body, url);
        if (!error) error = parsed.error;
        if (error) return self->logError(url, r.status, error, "subtitle playlist");
        auto cues = std::make_shared<std::vector<SubtitleCue>>();
        auto segments = std::make_shared<std::vector<Segment>>(parsed.playlist->segments);
        // The WebVTT files one after another; their cues join in order.
        auto step = std::make_shared<std::function<void(std::size_t)>>();
        *step = [weak, selection, cues, segments, stepWeak = std::weak_ptr(step)](std::size_t i) {
            auto self = weak.lock();
            auto next = stepWeak.lock();
            if (!self || !next) return;
            if (i >= segments->size()) {
                std::lock_guard lock(self->s_->mutex_);
                if (selection == self->s_->legibleSelection_) self->s_->cues_ = *cues;
                return;
            }
            std::string uri = (*segments)[i].uri;
            detail::fetch(uri, [weak, i, uri, cues, next](detail::FetchResult r) {
                auto self = weak.lock();
                if (!self) return;
                auto parsedCues = r.error ? std::nullopt : parseWebVTT(r.body);
                if (!parsedCues) return self->logError(uri, r.status, r.error, "subtitle file is not WebVTT");
                cues->insert(cues->end(), parsedCues->begin(), parsedCues->end());
                (*next)(i + 1);
            });
        };
        {
            std::lock_guard lock(self->s_->mutex_);
            self->s_->subtitleChain_ = step;
        }
        (*step)(0);
    });
}

std::optional<std::vector<SubtitleCue>> parseWebVTT(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (!text.starts_with("WEBVTT") ||
        (text.size() > 6 && text[6] != '\n' && text[6] != '\r' && text[6] != ' ' && text[6] != '\t'))
        return std::nullopt;
    auto parseTime = [](std::string_view t) -> std::optional<double> {
        // [hh:]mm:ss.ttt
        int parts[4] = {0, 0, 0, 0};
        int count = 0;
        std::size_t i = 0;
        while (i < t.size() && count < 4) {
            std::size_t j = i;
            while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j;
            if (j == i || j - i > 6) return std::nullopt;
            parts[count++] = std::stoi(std::string(t.substr(i, j - i)));
            if (j == t.size()) break;
            if (t[j] != ':' && t[j] != '.') return std::nullopt;
            i = j + 1;
        }
        if (count == 3) return parts[0] * 60.0 + parts[1] + parts[2] / 1000.0;
        if (count == 4) return parts[0] * 3600.0 + parts[1] * 60.0 + parts[2] + parts[3] / 1000.0;
        return std::nullopt;
    };
    std::vector<SubtitleCue> cues;
    std::size_t pos = 0;
    std::optional<SubtitleCue> current;
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t arrow = line.find(" --> ");
        if (arrow != std::string_view::npos) {
            if (current) cues.push_back(std::move(*current));
            std::string_view endText = line.substr(arrow + 5);
            endText = endText.substr(0, endText.find(' '));
            auto start = parseTime(line.substr(0, arrow));
            auto end = parseTime(endText);
            if (!start || !end || *end < *start) return std::nullopt;
            current = SubtitleCue{*start, *end, {}};
        } else if (line.empty()) {
            if (current) cues.push_back(std::move(*current));
            current.reset();
        } else if (current) {
            if (!current->text.empty()) current->text += "\n";
            current->text += line;
        }
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
        if (cues.size() > kMaxPlaylistEntries) return std::nullopt;
    }
    if (current) cues.push_back(std::move(*current));
    return cues;
}

}  // namespace media
