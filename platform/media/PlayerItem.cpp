#include "media/PlayerItem.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <numeric>

#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Queues.h"
#include "foundation/RunLoop.h"
#include "foundation/ThreadChecker.h"
#include "foundation/UUID.h"
#include "graphics/Image.h"
#include "media/AudioOutput.h"
#include "media/ContentKey.h"
#include "media/Observers.h"
#include "media/ResourceLoader.h"
#include "media/detail/BandwidthEstimator.h"
#include "media/detail/Engine.h"
#include "media/detail/Fetch.h"
#include "media/detail/MediaLibraries.h"
#include "media/detail/ObservedBitrate.h"
#include "media/detail/VariantChoice.h"

namespace media {

namespace {

constexpr double kEpsilon = 1e-4;
// Decoded media ahead of the position that lets playback (re)start after decoding fell behind.
constexpr double kDecodeReadySeconds = 0.5;
// How far the audio rendition's segments are fetched beyond the position when the variant's buffer
// is shorter.
constexpr double kAudioFetchAhead = 12.0;

// Decryption and checks run off the network thread, one segment at a time.
fnd::DispatchQueue& downloadQueue() {
    static auto* queue = new fnd::SerialQueue("media download");  // process-wide, never destroyed
    return *queue;
}

fnd::ErrorPtr mediaError(int code, std::string text, fnd::ErrorPtr underlying = nullptr) {
    auto e = fnd::Error::make(kMediaErrorDomain, code, std::move(text));
    return underlying ? e->withUnderlyingError(std::move(underlying)) : e;
}

// A fetched segment made clear on the download worker, from what the main thread gave it: the clear
// transport stream, or why the transfer failed, or an error that names the segment.
struct ClearSegment {
    std::string bytes;
    fnd::ErrorPtr transferError;
    fnd::ErrorPtr error;
};

ClearSegment clearSegment(const Segment& segment, const std::string& key, std::string body) {
    if (segment.key && segment.key->method != KeyMethod::None) {
        auto iv = segment.key->iv ? *segment.key->iv : ivForSequenceNumber(segment.sequenceNumber);
        auto decrypted = decryptAES128(std::move(body), key, iv);
        if (!decrypted || (!segment.map && !isTransportStream(*decrypted)))
            return {{},
                    nullptr,
                    mediaError(MediaError::DecryptionFailed,
                               "The segment " + segment.uri + " could not be decrypted with its key.")};
        return {std::move(*decrypted), nullptr, nullptr};
    }
    if (!segment.map && !isTransportStream(body))
        return {{},
                nullptr,
                mediaError(MediaError::DecodingFailed,
                           "The segment " + segment.uri + " is not an MPEG transport stream.")};
    return {std::move(body), nullptr, nullptr};
}

// A media playlist's reply parsed (off the main thread): the playlist, or why there is none.
struct LoadedPlaylist {
    std::shared_ptr<const MediaPlaylist> playlist;
    fnd::ErrorPtr error;
    int status = 0;
};

LoadedPlaylist parseReply(detail::FetchResult r, const std::string& url) {
    LoadedPlaylist out{nullptr, std::move(r.error), r.status};
    if (out.error) return out;
    auto parsed = parseMediaPlaylist(r.body, url);
    if (!parsed) {
        out.error = parsed.error();
        return out;
    }
    out.playlist = std::make_shared<const MediaPlaylist>(std::move(parsed).value());
    return out;
}

// What changed in one step, reported together once the step is done.
enum Change : unsigned {
    kStatusChange = 1u << 0,
    kDurationChange = 1u << 1,
    kTracksChange = 1u << 2,
    kSeekableChange = 1u << 3,
    kLoadedChange = 1u << 4,
    kBufferEmptyChange = 1u << 5,
    kLikelyChange = 1u << 6,
    kSizeChange = 1u << 7,
    kFrameChange = 1u << 8,
    kCuesChange = 1u << 9,
};

}  // namespace

// Everything here belongs to the main thread. Work done elsewhere (the asset's loading, transfers,
// decryption, the key loader) comes back through later(), which runs a step on the main thread if
// the item still exists; the engine hands its decoded media over through its own queue.
struct PlayerItem::Impl {
    PlayerItem& owner;
    std::shared_ptr<URLAsset> asset;
    fnd::ThreadChecker thread;

    PlayerItemStatus status = PlayerItemStatus::Unknown;
    fnd::ErrorPtr error;
    bool attached = false;
    bool loaded = false;
    std::function<void()> playedToEnd;
    std::shared_ptr<const MediaPlaylist> playlist;
    std::string playlistURL;
    double duration = 0;
    bool endList = false;

    // Adaptive streaming (from a master playlist): the variants that may be chosen (those that share
    // the first one's audio), the one segments come from now (its media playlist is `playlist`) and
    // the one the position plays, the media playlists loaded so far and the one loading, and where
    // the buffer changes variant, for the access log once the position gets there.
    std::shared_ptr<const MasterPlaylist> master;
    std::vector<std::size_t> usableVariants;
    std::size_t variant = 0;
    std::size_t playingVariant = 0;
    std::map<std::size_t, std::shared_ptr<const MediaPlaylist>> variantPlaylists;
    std::optional<std::size_t> loadingVariant;
    std::uint64_t variantTransfer = 0;
    // The next segment pushed is the new variant's first: decoded with fresh decoders, and nothing of
    // it before switchFrom (where the previous variant's media ends) shown again.
    bool variantSwitchPending = false;
    double switchFrom = -1;
    std::deque<std::pair<double, std::size_t>> switchPoints;  // (time, variant)
    detail::BandwidthEstimator estimator;
    double peakBitRate = 0;
    Resolution layerPixels;

    // Position: anchorPos at anchorClock, moving at effectiveRate.
    double anchorPos = 0;
    double anchorClock = 0;
    double effectiveRate = 0;
    double playerRate = 0;
    bool ended = false;

    // Buffer: [bufferStart, bufferEnd) with the next segment to fetch.
    double bufferStart = 0;
    double bufferEnd = 0;
    int nextIndex = 0;
    bool inFlight = false;
    int attempts = 0;
    std::uint64_t generation = 1;
    std::uint64_t transfer = 0;
    bool bufferEmpty = true;
    bool likelyToKeepUp = false;

    // Keys belong to the item, not to a position: a seek lets the request under way finish, so one
    // key URI is asked for once. keyRequestId names the request under way (0: none).
    std::map<std::string, std::string> keys;  // key URI -> 16 bytes
    std::shared_ptr<AssetResourceLoadingRequest> keyRequest;
    std::uint64_t keyTransfer = 0;
    std::uint64_t keyRequestId = 0;
    std::uint64_t nextKeyRequestId = 0;
    // Segments fetched while their key was still on its way: the key is asked for beside the first
    // segment, not before it. They wait here, encrypted, until it comes; stale ones are dropped then.
    struct AwaitingKey {
        bool audio = false;
        int index = 0;
        std::uint64_t generation = 0;
        std::uint64_t selection = 0;
        Segment segment;
        std::string body;
        int status = 0;
        double seconds = 0;
    };
    std::vector<AwaitingKey> awaitingKey;

    std::function<void(bool)> pendingSeek;
    bool seeking = false;

    // Logs.
    std::vector<AccessLogEvent> accessEvents;
    std::vector<ErrorLogEvent> errorEvents;
    std::vector<detail::TransferSample> bitrateSamples;
    // Transfers counted before the first event exists (a sound segment in before the first picture
    // segment): the first event takes them.
    long pendingRequests = 0;
    std::int64_t pendingBytes = 0;
    double pendingTransferSeconds = 0;
    std::string sessionID;
    double playRequestedAt = -1;

    // Media selection.
    std::uint64_t audioSelection = 0;
    std::uint64_t legibleSelection = 0;
    MediaSelectionOptionPtr audioOption;
    bool audioChosen = false;
    MediaSelectionOptionPtr legibleOption;
    std::string audioPlaylistURL;
    SubtitleCueIndex cues;

    // Decoding: the engine (from the first attach), what it said at the last evaluation, and whether
    // the next pushed segment starts a new timestamp origin.
    std::unique_ptr<detail::Engine> engine;
    double decodedEnd = -1;
    bool decodeSaturated = false;
    bool decodedAll = false;
    bool freshOrigin = true;
    detail::StreamInfo info;
    Resolution presentationSize;

    // The selected audio rendition's own segments, fetched alongside the variant's.
    std::shared_ptr<const MediaPlaylist> audioPlaylist;
    int audioNext = 0;
    double audioBufferEnd = 0;
    bool audioInFlight = false;
    bool audioFresh = true;
    int audioAttempts = 0;
    std::uint64_t audioTransfer = 0;

    std::shared_ptr<fnd::Timer> boundaryTimer;
    double boundaryAt = -1;  // where boundaryTimer was last armed
    std::shared_ptr<fnd::Timer> tickTimer;
    std::shared_ptr<fnd::Timer> frameTimer;

    ObserverList<PlayerItemStatus> statusObservers;
    ObserverList<std::vector<PlayerItemTrack>> tracksObservers;
    ObserverList<Time> durationObservers;
    ObserverList<TimeRanges> loadedObservers;
    ObserverList<TimeRanges> seekableObservers;
    ObserverList<bool> bufferEmptyObservers;
    ObserverList<bool> likelyObservers;
    ObserverList<Resolution> sizeObservers;
    ObserverList<double> frameObservers;
    ObserverList<std::size_t> cueObservers;

    Impl(PlayerItem& item, std::shared_ptr<URLAsset> a) : owner(item), asset(std::move(a)) {
        sessionID = fnd::makeUUIDString();
    }

    // Runs `step` on the main thread with the item's state, unless the item is gone by then.
    template <class Step>
    static void later(const std::weak_ptr<PlayerItem>& weak, Step step) {
        fnd::dispatchMain([weak, step = std::move(step)]() mutable {
            if (auto self = weak.lock()) step(*self->impl_);
        });
    }
    std::weak_ptr<PlayerItem> weak() { return owner.weak_from_this(); }

    void check(const char* where) const { thread.check(where); }

    double position(double now) const {
        double pos = anchorPos + std::max(0.0, now - anchorClock) * effectiveRate;
        if (effectiveRate > 0) pos = std::min(pos, std::max(playableEnd(), anchorPos));
        // Before loading the length is unknown: a seek's target stands until it can be clamped.
        if (!loaded) return std::max(pos, 0.0);
        return std::clamp(pos, 0.0, std::max(duration, 0.0));
    }
    // Fetched and, with an engine, decoded: what the position may move through.
    double playableEnd() const {
        if (!engine || decodedAll) return fetchedEnd();
        return std::min(fetchedEnd(), decodedEnd);
    }
    // The variant's segments and, while a rendition of its own plays, its audio: both must be in.
    double fetchedEnd() const { return audioPlaylist ? std::min(bufferEnd, audioBufferEnd) : bufferEnd; }

    Time durationTime() const {
        if (!loaded) return Time::invalid();
        return endList ? Time::withSeconds(duration, 1000) : Time::indefiniteTime();
    }
    TimeRanges loadedRanges() const {
        const double end = fetchedEnd();
        if (end <= bufferStart) return {};
        return {TimeRange::fromSeconds(bufferStart, end - bufferStart, 1000)};
    }
    TimeRanges seekableRanges() const {
        if (!loaded) return {};
        return {TimeRange::fromSeconds(0, duration, 1000)};
    }
    std::vector<PlayerItemTrack> tracks() const;

    void notify(unsigned changes);
    // Set a buffer flag, noting in `changed` when it really changed (to announce once, later).
    void setBufferEmpty(bool value, unsigned& changed) {
        if (bufferEmpty == value) return;
        bufferEmpty = value;
        changed |= kBufferEmptyChange;
    }
    void setLikelyToKeepUp(bool value, unsigned& changed) {
        if (likelyToKeepUp == value) return;
        likelyToKeepUp = value;
        changed |= kLikelyChange;
    }
    void makeEngine();
    void attach(std::function<void()> toEnd);
    void detach();
    void assetLoaded();
    void setPlayerRate(double rate);
    void evaluate();
    void scheduleTimers(double untilBufferEnd);
    void arm(std::shared_ptr<fnd::Timer>& timer, double after);
    void pump();
    void pumpAudio();
    void requestKey(std::shared_ptr<const Key> key);
    static bool encrypted(const Segment& s) { return s.key && s.key->method != KeyMethod::None; }
    // Asks for the segment's key unless a key request is under way (its answer asks for the next).
    void askForKeyOf(const Segment& s) {
        if (keyRequestId) return;
        keyRequestId = ++nextKeyRequestId;
        requestKey(s.key);
    }
    void segmentAwaitingKey(AwaitingKey waiting);
    void decryptAndDeliver(AwaitingKey waiting, std::string key);
    void keyArrived(const std::shared_ptr<const Key>& key, std::uint64_t id, fnd::Result<std::string> answer);
    void fetchSegment(int index, std::uint64_t generation);
    void segmentArrived(int index, std::uint64_t generation, ClearSegment clear, int status, double seconds);
    void audioSegmentArrived(int index, std::uint64_t generation, std::uint64_t selection, ClearSegment clear,
                             int httpStatus, double seconds);
    void fail(fnd::ErrorPtr error, const std::string& uri);
    void logError(const std::string& uri, long status, const fnd::ErrorPtr& error, std::string comment);
    // A new event of the access log: playback starts (or starts again after a seek) at `offset`, or,
    // `switched`, the position reached a variant switch there.
    void newAccessLogEvent(double now, double offset, bool switched = false);
    // One segment transfer of either lane: the throughput estimate takes it, the access log counts its
    // request, bytes and observed bitrate.
    void countTransfer(std::size_t bytes, double seconds, double mediaSeconds);
    // Before the next segment's fetch: the variant it comes from, switching when the choice moves.
    // False while the chosen variant's media playlist loads (the fetch waits for it).
    bool adaptVariant(double pos);
    void loadVariantPlaylist(std::size_t index);
    void variantPlaylistLoaded(std::size_t index, const std::string& url, const LoadedPlaylist& loaded);
    void switchVariant(std::size_t index, std::shared_ptr<const MediaPlaylist> next);
    // The variant's BANDWIDTH and media playlist URL; without a master playlist, what the asset played.
    double bandwidthOf(std::size_t index) const {
        return master ? double(master->variants[index].bandwidth) : double(asset->variantBandwidth());
    }
    std::string playlistURLOf(std::size_t index) const {
        return master ? master->variants[index].uri : playlistURL;
    }
    void seek(Time time, std::function<void(bool)> completion);
    void selectMediaOption(MediaSelectionOptionPtr option, const MediaSelectionGroupPtr& group);
    void loadAudioPlaylist(MediaSelectionOptionPtr option, std::uint64_t selection);
    void audioPlaylistLoaded(const std::string& url, std::uint64_t selection,
                             std::shared_ptr<const MediaPlaylist> playlist);
    void loadSubtitles(MediaSelectionOptionPtr option, std::uint64_t selection);
    void fetchSubtitles(std::uint64_t selection, std::shared_ptr<const std::vector<Segment>> segments,
                        std::shared_ptr<std::vector<SubtitleCue>> found, std::size_t index);
    // The chosen subtitles cannot be shown: none are, and the error log and the program's log say so
    // once for the choice.
    void subtitlesFailed(const std::string& uri, long status, const fnd::ErrorPtr& failure,
                         std::string comment);
};

// ---- The public face: main-thread checks, then the state ----

std::shared_ptr<PlayerItem> PlayerItem::create(std::shared_ptr<URLAsset> asset) {
    return std::shared_ptr<PlayerItem>(new PlayerItem(std::move(asset)));
}

PlayerItem::PlayerItem(std::shared_ptr<URLAsset> asset)
    : impl_(std::make_unique<Impl>(*this, std::move(asset))) {}

PlayerItem::~PlayerItem() {
    detail::cancelFetch(impl_->transfer);
    detail::cancelFetch(impl_->audioTransfer);
    detail::cancelFetch(impl_->keyTransfer);
    detail::cancelFetch(impl_->variantTransfer);
    if (impl_->keyRequest) impl_->keyRequest->cancel();
}

std::shared_ptr<URLAsset> PlayerItem::asset() const {
    return impl_->asset;
}

PlayerItemStatus PlayerItem::status() const {
    impl_->check("media::PlayerItem::status");
    return impl_->status;
}

fnd::ErrorPtr PlayerItem::error() const {
    impl_->check("media::PlayerItem::error");
    return impl_->error;
}

std::vector<PlayerItemTrack> PlayerItem::tracks() const {
    impl_->check("media::PlayerItem::tracks");
    return impl_->tracks();
}

Time PlayerItem::duration() const {
    impl_->check("media::PlayerItem::duration");
    return impl_->durationTime();
}

TimeRanges PlayerItem::loadedTimeRanges() const {
    impl_->check("media::PlayerItem::loadedTimeRanges");
    return impl_->loadedRanges();
}

TimeRanges PlayerItem::seekableTimeRanges() const {
    impl_->check("media::PlayerItem::seekableTimeRanges");
    return impl_->seekableRanges();
}

bool PlayerItem::isPlaybackBufferEmpty() const {
    impl_->check("media::PlayerItem::isPlaybackBufferEmpty");
    return impl_->bufferEmpty;
}

bool PlayerItem::isPlaybackLikelyToKeepUp() const {
    impl_->check("media::PlayerItem::isPlaybackLikelyToKeepUp");
    return impl_->likelyToKeepUp;
}

Time PlayerItem::currentTime() const {
    impl_->check("media::PlayerItem::currentTime");
    return Time::withSeconds(impl_->position(fnd::currentClock().now()), 1000);
}

void PlayerItem::seekToTime(Time time, std::function<void(bool)> completion) {
    impl_->check("media::PlayerItem::seekToTime");
    impl_->seek(time, std::move(completion));
}

void PlayerItem::cancelPendingSeeks() {
    impl_->check("media::PlayerItem::cancelPendingSeeks");
    auto pending = std::exchange(impl_->pendingSeek, nullptr);
    impl_->seeking = false;
    if (pending) pending(false);
}

Resolution PlayerItem::presentationSize() const {
    impl_->check("media::PlayerItem::presentationSize");
    return impl_->presentationSize;
}

std::shared_ptr<gfx::Image> PlayerItem::currentVideoFrame() {
    impl_->check("media::PlayerItem::currentVideoFrame");
    return impl_->engine ? impl_->engine->currentPicture() : nullptr;
}

double PlayerItem::decodedEndSeconds() const {
    impl_->check("media::PlayerItem::decodedEndSeconds");
    return impl_->engine ? impl_->engine->decodedEnd() : -1;
}

void PlayerItem::decodeAheadTo(double seconds) {
    impl_->check("media::PlayerItem::decodeAheadTo");
    if (impl_->engine) impl_->engine->wakeWhenDecodedTo(seconds);
}

double PlayerItem::currentVideoFrameTime() const {
    impl_->check("media::PlayerItem::currentVideoFrameTime");
    return impl_->engine ? impl_->engine->currentFrameTime() : -1;
}

AudioOutput* PlayerItem::audioOutput() const {
    impl_->check("media::PlayerItem::audioOutput");
    return impl_->engine ? &impl_->engine->output() : nullptr;
}

double PlayerItem::preferredPeakBitRate() const {
    impl_->check("media::PlayerItem::preferredPeakBitRate");
    return impl_->peakBitRate;
}

void PlayerItem::setPreferredPeakBitRate(double bitsPerSecond) {
    impl_->check("media::PlayerItem::setPreferredPeakBitRate");
    impl_->peakBitRate = std::isfinite(bitsPerSecond) ? std::max(0.0, bitsPerSecond) : 0.0;
}

void PlayerItem::setVideoLayerPixelSize(Resolution pixels) {
    impl_->check("media::PlayerItem::setVideoLayerPixelSize");
    impl_->layerPixels = pixels;
}

AccessLog PlayerItem::accessLog() const {
    impl_->check("media::PlayerItem::accessLog");
    return AccessLog{impl_->accessEvents};
}

ErrorLog PlayerItem::errorLog() const {
    impl_->check("media::PlayerItem::errorLog");
    return ErrorLog{impl_->errorEvents};
}

void PlayerItem::selectMediaOption(MediaSelectionOptionPtr option, const MediaSelectionGroupPtr& group) {
    impl_->check("media::PlayerItem::selectMediaOption");
    impl_->selectMediaOption(std::move(option), group);
}

MediaSelectionOptionPtr PlayerItem::selectedMediaOptionInMediaSelectionGroup(
    const MediaSelectionGroupPtr& group) const {
    impl_->check("media::PlayerItem::selectedMediaOptionInMediaSelectionGroup");
    if (!group) return nullptr;
    return group->characteristic() == kMediaCharacteristicAudible ? impl_->audioOption : impl_->legibleOption;
}

std::string PlayerItem::activeAudioPlaylistURL() const {
    impl_->check("media::PlayerItem::activeAudioPlaylistURL");
    return impl_->audioPlaylistURL;
}

std::vector<SubtitleCue> PlayerItem::subtitleCues() const {
    impl_->check("media::PlayerItem::subtitleCues");
    return impl_->cues.cues();
}

std::vector<SubtitleCue> PlayerItem::subtitleCuesAtTime(double seconds) const {
    impl_->check("media::PlayerItem::subtitleCuesAtTime");
    return impl_->cues.at(seconds);
}

void PlayerItem::attachToPlayer(std::function<void()> playedToEnd) {
    impl_->check("media::PlayerItem::attachToPlayer");
    impl_->attach(std::move(playedToEnd));
}

void PlayerItem::setPlayerRate(double rate) {
    impl_->check("media::PlayerItem::setPlayerRate");
    impl_->setPlayerRate(rate);
}

void PlayerItem::detachFromPlayer() {
    impl_->check("media::PlayerItem::detachFromPlayer");
    impl_->detach();
}

fnd::Subscription PlayerItem::observeStatus(std::function<void(PlayerItemStatus)> observer) {
    impl_->check("media::PlayerItem::observeStatus");
    return impl_->statusObservers.add(std::move(observer));
}

fnd::Subscription PlayerItem::observeTracks(
    std::function<void(const std::vector<PlayerItemTrack>&)> observer) {
    impl_->check("media::PlayerItem::observeTracks");
    return impl_->tracksObservers.add(std::move(observer));
}

fnd::Subscription PlayerItem::observeDuration(std::function<void(Time)> observer) {
    impl_->check("media::PlayerItem::observeDuration");
    return impl_->durationObservers.add(std::move(observer));
}

fnd::Subscription PlayerItem::observeLoadedTimeRanges(std::function<void(const TimeRanges&)> observer) {
    impl_->check("media::PlayerItem::observeLoadedTimeRanges");
    return impl_->loadedObservers.add(std::move(observer));
}

fnd::Subscription PlayerItem::observeSeekableTimeRanges(std::function<void(const TimeRanges&)> observer) {
    impl_->check("media::PlayerItem::observeSeekableTimeRanges");
    return impl_->seekableObservers.add(std::move(observer));
}

fnd::Subscription PlayerItem::observePlaybackBufferEmpty(std::function<void(bool)> observer) {
    impl_->check("media::PlayerItem::observePlaybackBufferEmpty");
    return impl_->bufferEmptyObservers.add(std::move(observer));
}

fnd::Subscription PlayerItem::observePlaybackLikelyToKeepUp(std::function<void(bool)> observer) {
    impl_->check("media::PlayerItem::observePlaybackLikelyToKeepUp");
    return impl_->likelyObservers.add(std::move(observer));
}

fnd::Subscription PlayerItem::observePresentationSize(std::function<void(Resolution)> observer) {
    impl_->check("media::PlayerItem::observePresentationSize");
    return impl_->sizeObservers.add(std::move(observer));
}

fnd::Subscription PlayerItem::observeCurrentVideoFrame(std::function<void(double)> observer) {
    impl_->check("media::PlayerItem::observeCurrentVideoFrame");
    return impl_->frameObservers.add(std::move(observer));
}

fnd::Subscription PlayerItem::observeSubtitleCues(std::function<void(std::size_t)> observer) {
    impl_->check("media::PlayerItem::observeSubtitleCues");
    return impl_->cueObservers.add(std::move(observer));
}

// ---- State ----

std::vector<PlayerItemTrack> PlayerItem::Impl::tracks() const {
    if (!loaded) return {};
    std::vector<PlayerItemTrack> out;
    for (auto& t : asset->tracks()) out.push_back({t, true});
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

// Observers may call back into the item: each reads the state as it is when its turn comes.
void PlayerItem::Impl::notify(unsigned changes) {
    if (changes == 0) return;
    auto protector = owner.shared_from_this();
    if (changes & kStatusChange) statusObservers.notify(status);
    if (changes & kDurationChange) durationObservers.notify(durationTime());
    if (changes & kTracksChange) tracksObservers.notify(tracks());
    if (changes & kSeekableChange) seekableObservers.notify(seekableRanges());
    if (changes & kLoadedChange) loadedObservers.notify(loadedRanges());
    if (changes & kBufferEmptyChange) bufferEmptyObservers.notify(bufferEmpty);
    if (changes & kLikelyChange) likelyObservers.notify(likelyToKeepUp);
    if (changes & kSizeChange) sizeObservers.notify(presentationSize);
    if (changes & kFrameChange) frameObservers.notify(engine ? engine->currentFrameTime() : -1.0);
    if (changes & kCuesChange) cueObservers.notify(cues.cues().size());
}

void PlayerItem::Impl::makeEngine() {
    engine = std::make_unique<detail::Engine>([weak = weak()] { later(weak, [](Impl& d) { d.evaluate(); }); },
                                              makeAudioOutput());
}

void PlayerItem::Impl::attach(std::function<void()> toEnd) {
    playedToEnd = std::move(toEnd);
    if (attached) return;
    attached = true;
    // Made here when the media libraries are in; else once the asset has loaded (they load meanwhile).
    if (!engine && detail::mediaLibrariesReady()) makeEngine();
    // The asset answers on a queue of its own.
    asset->loadValuesAsynchronouslyForKeys({"tracks", "playable", "duration"}, [weak = weak()] {
        later(weak, [](Impl& d) { d.assetLoaded(); });
    });
}

void PlayerItem::Impl::detach() {
    const double now = fnd::currentClock().now();
    anchorPos = position(now);
    anchorClock = now;
    playerRate = 0;
    effectiveRate = 0;
    playedToEnd = nullptr;
    attached = false;
    ++generation;
    inFlight = false;
    audioInFlight = false;
    detail::cancelFetch(std::exchange(transfer, 0));
    detail::cancelFetch(std::exchange(audioTransfer, 0));
    detail::cancelFetch(std::exchange(keyTransfer, 0));
    detail::cancelFetch(std::exchange(variantTransfer, 0));
    loadingVariant.reset();
    keyRequestId = 0;
    if (auto request = std::move(keyRequest)) request->cancel();
    awaitingKey.clear();
    boundaryTimer.reset();
    tickTimer.reset();
    frameTimer.reset();
    // Away from a player nothing stays buffered or decoded: given back, the item fetches and decodes
    // again from its position, on a new timestamp origin, instead of after what was queued before.
    if (engine) engine->flush();
    decodedEnd = -1;
    decodedAll = false;
    freshOrigin = true;
    audioFresh = true;
    // What was buffered of another variant is gone with it.
    switchPoints.clear();
    variantSwitchPending = false;
    playingVariant = variant;
    unsigned changed = 0;
    if (loaded) {
        if (fetchedEnd() > bufferStart) changed |= kLoadedChange;
        nextIndex = std::max(playlist->segmentIndexAt(anchorPos), 0);
        bufferStart = bufferEnd = playlist->segments[std::size_t(nextIndex)].startTime;
    }
    if (audioPlaylist) {
        audioNext = std::max(audioPlaylist->segmentIndexAt(anchorPos), 0);
        audioBufferEnd =
            audioPlaylist->segments.empty() ? 0.0 : audioPlaylist->segments[std::size_t(audioNext)].startTime;
    }
    setBufferEmpty(true, changed);
    setLikelyToKeepUp(false, changed);
    notify(changed);
}

void PlayerItem::Impl::assetLoaded() {
    auto tracks = asset->statusOfValueForKey("tracks");
    if (!tracks || *tracks != KeyValueStatus::Loaded) {
        fail(tracks ? mediaError(MediaError::NotPlayable, "The asset could not be loaded.") : tracks.error(),
             asset->URL());
        return;
    }
    // The media libraries have been loading since the asset was made; the engine waits for them.
    if (auto missing = detail::loadMediaLibraries()) {
        fail(missing, asset->URL());
        return;
    }
    if (!engine) makeEngine();
    playlist = asset->variantPlaylist();
    playlistURL = asset->variantURL();
    if ((master = asset->masterPlaylist())) {
        // The asset loaded the first variant; the others are chosen among those whose sound is the
        // same rendition group, so that a switch never reloads the sound.
        variantPlaylists[0] = playlist;
        for (std::size_t i = 0; i < master->variants.size(); ++i)
            if (master->variants[i].audioGroup == master->variants[0].audioGroup) usableVariants.push_back(i);
    }
    duration = playlist->totalDuration();
    endList = playlist->endList;
    loaded = true;
    // A seek made before loading is clamped now, as a later one would be.
    anchorPos = std::clamp(anchorPos, 0.0, std::max(0.0, duration - 0.001));
    MediaSelectionOptionPtr defaultAudio;
    auto audible = asset->mediaSelectionGroupForMediaCharacteristic(kMediaCharacteristicAudible);
    if (audible && !audioChosen) {
        audioOption = audible->defaultOption();
        // The default rendition is what plays until another is chosen.
        if (audioOption && !audioOption->URI().empty()) defaultAudio = audioOption;
    }
    nextIndex = std::max(playlist->segmentIndexAt(anchorPos), 0);
    bufferStart = bufferEnd = playlist->segments[std::size_t(nextIndex)].startTime;
    notify(kTracksChange | kDurationChange | kSeekableChange);
    if (defaultAudio) loadAudioPlaylist(defaultAudio, audioSelection);
    evaluate();
}

void PlayerItem::Impl::setPlayerRate(double rate) {
    const double now = fnd::currentClock().now();
    anchorPos = position(now);
    anchorClock = now;
    playerRate = std::max(0.0, rate);
    if (playerRate == 0) effectiveRate = 0;
    if (playerRate > 0 && playRequestedAt < 0) playRequestedAt = now;
    // Playing again after the end starts nowhere: the position stays at the end.
    if (playerRate > 0 && ended) effectiveRate = 0;
    evaluate();
}

// Presentation, timers, the position and what observers see move here.
void PlayerItem::Impl::evaluate() {
    if (!loaded || status == PlayerItemStatus::Failed) return;
    auto protector = owner.shared_from_this();
    unsigned changed = 0;
    bool reachedEnd = false;
    double untilBoundary = -1;
    std::optional<detail::EngineError> decodeError;
    if (engine) {
        auto progress = engine->progress();
        decodeError = std::move(progress.error);
        decodedEnd = progress.decodedEnd;
        decodedAll = progress.decodedAll;
        decodeSaturated = progress.saturated;
    }
    const double now = fnd::currentClock().now();
    const double pos = position(now);
    // The time watched goes to the event of the variant that played it; a switch the position has
    // reached begins the next event.
    bool newEvent = false;
    double watchedFrom = anchorPos;
    while (!switchPoints.empty() && switchPoints.front().first <= pos + kEpsilon) {
        const auto [at, next] = switchPoints.front();
        switchPoints.pop_front();
        if (effectiveRate > 0 && !accessEvents.empty())
            accessEvents.back().durationWatched += std::max(0.0, at - watchedFrom);
        watchedFrom = std::max(watchedFrom, at);
        playingVariant = next;
        newAccessLogEvent(now, at, true);
        newEvent = true;
    }
    if (effectiveRate > 0 && !accessEvents.empty())
        accessEvents.back().durationWatched += std::max(0.0, pos - watchedFrom);
    anchorPos = pos;
    anchorClock = now;
    const bool haveAll = endList && fetchedEnd() >= duration - kEpsilon;
    const double fetchedAhead = fetchedEnd() - pos;
    const double ahead = playableEnd() - pos;
    // Decoding is far enough ahead to (re)start: a little decoded, or all there is to decode.
    const bool decodeReady = !engine || decodedAll || decodeSaturated ||
                             decodedEnd - pos >= std::min(kDecodeReadySeconds, fetchedAhead) - kEpsilon;
    auto setEmpty = [&](bool v) { setBufferEmpty(v, changed); };
    auto setLikely = [&](bool v) { setLikelyToKeepUp(v, changed); };
    if (effectiveRate > 0 && ahead <= kEpsilon) {
        effectiveRate = 0;
        if (haveAll && pos >= duration - kEpsilon) {
            ended = true;
            reachedEnd = true;
        } else {
            // Fetching or decoding fell behind.
            if (fetchedAhead <= kEpsilon) setEmpty(true);
            setLikely(false);
            if (!accessEvents.empty()) ++accessEvents.back().numberOfStalls;
        }
    }
    if (status == PlayerItemStatus::ReadyToPlay && !seeking && !decodeError) {
        // Empty ends when a segment at the position is in; playback (re)starts once likely to keep up,
        // which after a stall needs the threshold again.
        if (fetchedAhead > kEpsilon) setEmpty(false);
        if ((haveAll || fetchedAhead >= kLikelyToKeepUpSeconds - kEpsilon) && decodeReady) setLikely(true);
        if (playerRate > 0 && effectiveRate == 0 && !ended && likelyToKeepUp && decodeReady &&
            ahead > kEpsilon)
            effectiveRate = playerRate;
    }
    if (effectiveRate > 0) untilBoundary = (playableEnd() - pos) / effectiveRate;
    const double rate = effectiveRate;
    // Waiting for the decoder alone: it says when it has caught up.
    if (engine && playerRate > 0 && effectiveRate == 0 && !ended && !decodeReady && !seeking)
        engine->wakeWhenDecodedTo(pos + kDecodeReadySeconds);
    if (decodeError) {
        fail(decodeError->error, decodeError->segment);
        return;
    }
    double untilFrame = -1;
    if (engine) {
        const auto shown = engine->present(pos, rate > 0, rate);
        if (shown.frameChanged) changed |= kFrameChange;
        if (shown.info) {
            info = std::move(*shown.info);
            if (!accessEvents.empty()) accessEvents.back().numberOfDroppedVideoFrames += shown.dropped;
            const Resolution size{info.width, info.height};
            if (info.hasVideo && !(size == presentationSize)) {
                presentationSize = size;
                changed |= kSizeChange | kTracksChange;
            }
        }
        const double next = shown.nextFrameTime;
        if (rate > 0 && next > pos) untilFrame = (next - pos) / rate;
    }
    if (untilBoundary >= 0) {
        scheduleTimers(untilBoundary);
    } else {
        boundaryTimer.reset();
        tickTimer.reset();
    }
    if (untilFrame >= 0) {
        arm(frameTimer, untilFrame);
    } else {
        frameTimer.reset();
    }
    notify(changed);
    if (newEvent)
        fnd::NotificationCenter::defaultCenter().post(kPlayerItemNewAccessLogEntryNotification, protector);
    if (reachedEnd) {
        fnd::NotificationCenter::defaultCenter().post(kPlayerItemDidPlayToEndTimeNotification, protector);
        if (auto toEnd = playedToEnd) toEnd();
    }
    pump();
}

void PlayerItem::Impl::scheduleTimers(double untilBufferEnd) {
    // The buffer's end moves only when a segment arrives or the rate changes: from one frame to the
    // next the boundary mostly stays where it is armed.
    const double at = fnd::currentClock().now() + std::max(0.0, untilBufferEnd);
    if (!boundaryTimer || std::abs(at - boundaryAt) > 1e-9 || !boundaryTimer->isValid()) {
        arm(boundaryTimer, untilBufferEnd);
        boundaryAt = at;
    }
    if (!tickTimer || !tickTimer->isValid())
        tickTimer = fnd::Timer::scheduled(
            1.0, true,
            [weak = weak()](fnd::Timer&) {
                if (auto self = weak.lock()) self->impl_->evaluate();
            },
            fnd::Timer::Mode::Common);
}

// Evaluation runs once a frame: a one-shot timer still pending (or firing now) is moved, not made anew.
void PlayerItem::Impl::arm(std::shared_ptr<fnd::Timer>& timer, double after) {
    if (timer && timer->isValid()) {
        timer->setFireDate(fnd::currentClock().now() + std::max(0.0, after));
        return;
    }
    timer = fnd::Timer::scheduled(
        after, false,
        [weak = weak()](fnd::Timer&) {
            if (auto self = weak.lock()) self->impl_->evaluate();
        },
        fnd::Timer::Mode::Common);
}

// Starts the next fetch (or its key) when the buffer is short.
void PlayerItem::Impl::pump() {
    pumpAudio();
    if (!loaded || status == PlayerItemStatus::Failed || inFlight || !attached || !playlist) return;
    if (nextIndex >= int(playlist->segments.size())) return;
    const double pos = position(fnd::currentClock().now());
    if (bufferEnd - pos >= kForwardBufferSeconds && !seeking) return;
    if (!adaptVariant(pos)) return;
    const Segment& s = playlist->segments[std::size_t(nextIndex)];
    if (encrypted(s) && !keys.contains(s.key->uri)) askForKeyOf(s);
    inFlight = true;
    fetchSegment(nextIndex, generation);
}

bool PlayerItem::Impl::adaptVariant(double pos) {
    if (!master || usableVariants.size() < 2) return true;
    if (loadingVariant) return false;
    detail::VariantConditions conditions;
    conditions.estimate = estimator.estimate();
    conditions.bufferAhead = std::max(0.0, bufferEnd - pos);
    conditions.segmentDuration = playlist->segments[std::size_t(nextIndex)].duration;
    conditions.peakBitRate = peakBitRate;
    conditions.layerPixels = layerPixels;
    const std::size_t next = detail::chooseVariant(master->variants, usableVariants, variant, conditions);
    if (next == variant) return true;
    if (auto loaded = variantPlaylists.find(next); loaded != variantPlaylists.end()) {
        switchVariant(next, loaded->second);
        return true;
    }
    loadVariantPlaylist(next);
    return false;
}

void PlayerItem::Impl::loadVariantPlaylist(std::size_t index) {
    loadingVariant = index;
    const std::string url = master->variants[index].uri;
    variantTransfer = detail::fetch(url, [weak = weak(), url, index](detail::FetchResult r) {
        later(weak, [url, index, loaded = parseReply(std::move(r), url)](Impl& d) {
            d.variantPlaylistLoaded(index, url, loaded);
        });
    });
}

void PlayerItem::Impl::variantPlaylistLoaded(std::size_t index, const std::string& url,
                                             const LoadedPlaylist& loaded) {
    if (loadingVariant != index) return;
    loadingVariant.reset();
    variantTransfer = 0;
    if (auto failure = loaded.error) {
        if (failure->is(fnd::kURLErrorDomain, fnd::URLError::Cancelled)) return;
        logError(url, loaded.status ? loaded.status : failure->code(), failure, "variant playlist");
    } else if (loaded.playlist->segments.empty()) {
        logError(url, loaded.status, nullptr, "variant playlist has no segments");
    } else {
        variantPlaylists[index] = loaded.playlist;
        return pump();
    }
    // Playback goes on with the variants that load.
    std::erase(usableVariants, index);
    pump();
}

void PlayerItem::Impl::switchVariant(std::size_t index, std::shared_ptr<const MediaPlaylist> next) {
    // From where the buffered media of the variant in use ends, on the new one's timeline (the format
    // has the variants' timestamps match).
    const bool buffered = bufferEnd > bufferStart;
    const double from = bufferEnd;
    variant = index;
    playlist = std::move(next);
    playlistURL = playlistURLOf(index);
    nextIndex = std::max(playlist->segmentIndexAt(from + kEpsilon), 0);
    variantSwitchPending = true;
    switchFrom = from;
    // Nothing buffered (a seek's first segment): playback starts on the new variant.
    if (buffered)
        switchPoints.emplace_back(from, index);
    else
        playingVariant = index;
}

// The selected audio rendition's next segment, kept in step with the variant's buffer.
void PlayerItem::Impl::pumpAudio() {
    if (!loaded || status == PlayerItemStatus::Failed || audioInFlight || !attached || !audioPlaylist ||
        seeking)
        return;
    if (audioNext >= int(audioPlaylist->segments.size())) return;
    const Segment& s = audioPlaylist->segments[std::size_t(audioNext)];
    const double pos = position(fnd::currentClock().now());
    if (s.startTime >= std::max(bufferEnd, pos + kAudioFetchAhead)) return;
    // Its key comes through the variant's key path, asked for here when the rendition has one of its
    // own; the segment waits for it if it comes first.
    std::string key;
    if (encrypted(s)) {
        auto found = keys.find(s.key->uri);
        if (found == keys.end())
            askForKeyOf(s);
        else
            key = found->second;
    }
    audioInFlight = true;
    std::optional<std::pair<std::int64_t, std::int64_t>> range;
    if (s.byteRange) range = std::pair{s.byteRange->offset, s.byteRange->length};
    const int index = audioNext;
    const std::uint64_t gen = generation, selection = audioSelection;
    audioTransfer = detail::fetch(
        s.uri,
        [weak = weak(), index, gen, selection, segment = s, key](detail::FetchResult r) {
            if (r.error) {
                return later(weak, [index, gen, selection, error = r.error, status = r.status](Impl& d) {
                    d.audioSegmentArrived(index, gen, selection, ClearSegment{{}, error, nullptr}, status, 0);
                });
            }
            if (key.empty() && encrypted(segment))
                return later(weak, [waiting = AwaitingKey{true, index, gen, selection, segment,
                                                          std::move(r.body), r.status, r.receiveSeconds}](
                                       Impl& d) mutable { d.segmentAwaitingKey(std::move(waiting)); });
            downloadQueue().async([weak, index, gen, selection, segment, key, body = std::move(r.body),
                                   seconds = r.receiveSeconds, status = r.status]() mutable {
                later(weak, [index, gen, selection, clear = clearSegment(segment, key, std::move(body)),
                             status, seconds](Impl& d) mutable {
                    d.audioSegmentArrived(index, gen, selection, std::move(clear), status, seconds);
                });
            });
        },
        range);
}

void PlayerItem::Impl::audioSegmentArrived(int index, std::uint64_t gen, std::uint64_t selection,
                                           ClearSegment clear, int httpStatus, double seconds) {
    if (gen != generation || selection != audioSelection || !audioPlaylist) return;
    audioTransfer = 0;
    const Segment& segment = audioPlaylist->segments[std::size_t(index)];
    if (auto failed = clear.transferError) {
        if (failed->is(fnd::kURLErrorDomain, fnd::URLError::Cancelled)) return;
        logError(segment.uri, httpStatus ? httpStatus : failed->code(), failed,
                 "audio segment request failed");
        // Asked for again like the variant's segments; evaluating fetches it.
        audioInFlight = false;
        if (++audioAttempts >= kSegmentAttempts)
            return fail(mediaError(MediaError::SegmentUnavailable, "A segment could not be loaded.", failed),
                        segment.uri);
        return evaluate();
    }
    audioAttempts = 0;
    if (clear.error) return fail(clear.error, segment.uri);
    const double wasFetchedEnd = fetchedEnd();
    audioInFlight = false;
    audioNext = index + 1;
    audioBufferEnd = segment.startTime + segment.duration;
    // Its media time is the variant's too: only the transfer counts.
    countTransfer(clear.bytes.size(), seconds, 0);
    if (engine) {
        engine->push(detail::Lane::Audio,
                     detail::EngineSegment{segment.uri, segment.startTime, segment.duration,
                                           segment.discontinuity || audioFresh,
                                           endList && index + 1 == int(audioPlaylist->segments.size()),
                                           audioFresh ? anchorPos : -1.0,
                                           std::make_shared<const std::string>(std::move(clear.bytes))});
    }
    audioFresh = false;
    // The loaded ranges end where both the picture and the sound are in.
    if (fetchedEnd() != wasFetchedEnd) notify(kLoadedChange);
    // More sound may be what playback waits for; evaluating also fetches the next.
    evaluate();
}

void PlayerItem::Impl::requestKey(std::shared_ptr<const Key> key) {
    // The key loader answers on a queue of its own.
    auto answered = [weak = weak(), key, id = keyRequestId](fnd::Result<std::string> answer) {
        later(weak, [key, id, answer = std::move(answer)](Impl& d) mutable {
            d.keyArrived(key, id, std::move(answer));
        });
    };
    std::string scheme = key->uri.substr(0, key->uri.find(':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (scheme == "skd") {
        keyRequest = std::make_shared<AssetResourceLoadingRequest>(key->uri, answered);
        asset->resourceLoader()->load(keyRequest);
        return;
    }
    // A slot of its own: a seek cancels the segment transfer, not this one.
    keyTransfer = detail::fetch(key->uri, [answered](detail::FetchResult r) {
        answered(r.error ? fnd::Result<std::string>(r.error) : std::move(r.body));
    });
}

void PlayerItem::Impl::keyArrived(const std::shared_ptr<const Key>& key, std::uint64_t id,
                                  fnd::Result<std::string> answer) {
    // A seek does not end the request; leaving the player or failing does.
    if (id != keyRequestId || status == PlayerItemStatus::Failed) return;
    keyRequestId = 0;
    keyRequest.reset();
    keyTransfer = 0;
    if (!answer)
        return fail(mediaError(MediaError::ContentKeyRequestFailed, "The content key could not be obtained.",
                               answer.error()),
                    key->uri);
    std::string data = std::move(answer).value();
    if (key->method == KeyMethod::SampleAES || key->keyFormat != "identity")
        // A commercial key format: kept opaque, never used to claim a decryption.
        return fail(mediaError(MediaError::DecryptionUnsupported,
                               "This content protection format cannot be played here."),
                    key->uri);
    if (data.size() != 16)
        return fail(
            mediaError(MediaError::ContentKeyInvalid,
                       "The content key has " + std::to_string(data.size()) + " bytes instead of 16."),
            key->uri);
    keys[key->uri] = std::move(data);
    for (auto& waiting : std::exchange(awaitingKey, {})) segmentAwaitingKey(std::move(waiting));
    pump();
}

void PlayerItem::Impl::segmentAwaitingKey(AwaitingKey waiting) {
    const bool stale = waiting.generation != generation ||
                       (waiting.audio && waiting.selection != audioSelection) ||
                       status == PlayerItemStatus::Failed;
    if (stale) return;
    (waiting.audio ? audioTransfer : transfer) = 0;
    if (auto found = keys.find(waiting.segment.key->uri); found != keys.end())
        return decryptAndDeliver(std::move(waiting), found->second);
    askForKeyOf(waiting.segment);
    awaitingKey.push_back(std::move(waiting));
}

void PlayerItem::Impl::decryptAndDeliver(AwaitingKey waiting, std::string key) {
    downloadQueue().async([weak = weak(), waiting = std::move(waiting), key = std::move(key)]() mutable {
        auto clear = clearSegment(waiting.segment, key, std::move(waiting.body));
        later(weak, [w = std::move(waiting), clear = std::move(clear)](Impl& d) mutable {
            if (w.audio)
                d.audioSegmentArrived(w.index, w.generation, w.selection, std::move(clear), w.status,
                                      w.seconds);
            else
                d.segmentArrived(w.index, w.generation, std::move(clear), w.status, w.seconds);
        });
    });
}

void PlayerItem::Impl::fetchSegment(int index, std::uint64_t gen) {
    const Segment& s = playlist->segments[std::size_t(index)];
    std::string key;
    if (s.key && s.key->method != KeyMethod::None) {
        auto found = keys.find(s.key->uri);
        if (found != keys.end()) key = found->second;
    }
    std::optional<std::pair<std::int64_t, std::int64_t>> range;
    if (s.byteRange) range = std::pair{s.byteRange->offset, s.byteRange->length};
    transfer = detail::fetch(
        s.uri,
        [weak = weak(), index, gen, segment = s, key](detail::FetchResult r) {
            if (r.error) {
                return later(weak, [index, gen, error = r.error, status = r.status](Impl& d) {
                    d.segmentArrived(index, gen, ClearSegment{{}, error, nullptr}, status, 0);
                });
            }
            if (key.empty() && encrypted(segment))
                return later(weak, [waiting = AwaitingKey{false, index, gen, 0, segment, std::move(r.body),
                                                          r.status, r.receiveSeconds}](Impl& d) mutable {
                    d.segmentAwaitingKey(std::move(waiting));
                });
            downloadQueue().async([weak, index, gen, segment, key, body = std::move(r.body),
                                   seconds = r.receiveSeconds, status = r.status]() mutable {
                later(weak, [index, gen, clear = clearSegment(segment, key, std::move(body)), status,
                             seconds](Impl& d) mutable {
                    d.segmentArrived(index, gen, std::move(clear), status, seconds);
                });
            });
        },
        range);
}

void PlayerItem::Impl::segmentArrived(int index, std::uint64_t gen, ClearSegment clear, int httpStatus,
                                      double seconds) {
    if (gen != generation || !playlist) return;
    auto protector = owner.shared_from_this();
    transfer = 0;
    const Segment segment = playlist->segments[std::size_t(index)];
    if (auto failed = clear.transferError) {
        if (failed->is(fnd::kURLErrorDomain, fnd::URLError::Cancelled)) return;
        logError(segment.uri, httpStatus ? httpStatus : failed->code(), failed, "segment request failed");
        inFlight = false;
        if (++attempts >= kSegmentAttempts)
            return fail(mediaError(MediaError::SegmentUnavailable, "A segment could not be loaded.", failed),
                        segment.uri);
        return evaluate();
    }
    if (clear.error) return fail(clear.error, segment.uri);
    unsigned changed = kLoadedChange;
    bool newEvent = false;
    std::function<void(bool)> seekDone;
    const std::size_t clearSize = clear.bytes.size();
    if (engine) {
        // A new variant's segment may begin before where the previous one's media ends: that part is
        // decoded but not shown again.
        double resumeAt = freshOrigin ? anchorPos : -1.0;
        if (variantSwitchPending && !freshOrigin && segment.startTime < switchFrom - kEpsilon)
            resumeAt = switchFrom;
        detail::EngineSegment pushed{segment.uri,
                                     segment.startTime,
                                     segment.duration,
                                     segment.discontinuity || freshOrigin,
                                     endList && index + 1 == int(playlist->segments.size()),
                                     resumeAt,
                                     std::make_shared<const std::string>(std::move(clear.bytes))};
        pushed.newVariant = variantSwitchPending;
        engine->push(detail::Lane::Main, std::move(pushed));
        freshOrigin = false;
    }
    variantSwitchPending = false;
    inFlight = false;
    attempts = 0;
    if (bufferEnd <= bufferStart) bufferStart = segment.startTime;
    bufferEnd = segment.startTime + segment.duration;
    nextIndex = index + 1;
    const double now = fnd::currentClock().now();
    if (status == PlayerItemStatus::Unknown) {
        status = PlayerItemStatus::ReadyToPlay;
        changed |= kStatusChange;
        newAccessLogEvent(now, anchorPos);
        newEvent = true;
    }
    if (seeking) {
        seeking = false;
        seekDone = std::exchange(pendingSeek, nullptr);
        newAccessLogEvent(now, anchorPos);
        newEvent = true;
    }
    countTransfer(clearSize, seconds, segment.duration);
    notify(changed);
    // The new position is evaluated in this same step, right after the seek's completion: what the
    // completion hands to the main queue finds the buffer state of the new position there.
    if (seekDone) seekDone(true);
    evaluate();
    if (newEvent)
        fnd::NotificationCenter::defaultCenter().post(kPlayerItemNewAccessLogEntryNotification, protector);
}

void PlayerItem::Impl::countTransfer(std::size_t bytes, double seconds, double mediaSeconds) {
    const double rate = estimator.sample(bytes, seconds);
    bitrateSamples.push_back({bytes, rate > 0 ? double(bytes) * 8 / rate : 0.0});
    if (accessEvents.empty()) {
        ++pendingRequests;
        pendingBytes += std::int64_t(bytes);
        pendingTransferSeconds += std::max(0.0, seconds);
        return;
    }
    AccessLogEvent& e = accessEvents.back();
    ++e.numberOfMediaRequests;
    e.numberOfBytesTransferred += std::int64_t(bytes);
    e.transferDuration += std::max(0.0, seconds);
    e.segmentsDownloadedDuration += mediaSeconds;
    detail::observeBitrates(e, bitrateSamples);
}

void PlayerItem::Impl::newAccessLogEvent(double now, double offset, bool switched) {
    // Each event observes its own transfers; the first also those made before it.
    if (!accessEvents.empty()) bitrateSamples.clear();
    AccessLogEvent e;
    e.URI = playlistURLOf(playingVariant);
    e.serverAddress = detail::hostOf(e.URI);
    e.playbackStartDate = now;
    e.playbackStartOffset = offset;
    e.playbackSessionID = sessionID;
    e.indicatedBitrate = bandwidthOf(playingVariant);
    if (switched) e.switchBitrate = e.indicatedBitrate;
    e.startupTime = playRequestedAt >= 0 ? std::max(0.0, now - playRequestedAt) : 0.0;
    e.numberOfMediaRequests = std::exchange(pendingRequests, 0);
    e.numberOfBytesTransferred = std::exchange(pendingBytes, 0);
    e.transferDuration = std::exchange(pendingTransferSeconds, 0.0);
    accessEvents.push_back(std::move(e));
}

void PlayerItem::Impl::logError(const std::string& uri, long httpStatus, const fnd::ErrorPtr& cause,
                                std::string comment) {
    ErrorLogEvent e;
    e.date = fnd::currentClock().now();
    e.URI = uri;
    e.serverAddress = detail::hostOf(uri);
    e.playbackSessionID = sessionID;
    e.errorStatusCode = httpStatus;
    e.errorDomain = cause ? cause->domain() : std::string(kMediaErrorDomain);
    e.errorComment = std::move(comment);
    if (cause) e.errorComment += ": " + cause->localizedDescription();
    errorEvents.push_back(std::move(e));
}

void PlayerItem::Impl::fail(fnd::ErrorPtr failure, const std::string& uri) {
    logError(uri, failure->code(), failure, "playback failed");
    if (status == PlayerItemStatus::Failed) return;
    auto protector = owner.shared_from_this();
    status = PlayerItemStatus::Failed;
    error = failure;
    effectiveRate = 0;
    ++generation;
    awaitingKey.clear();
    inFlight = false;
    audioInFlight = false;
    detail::cancelFetch(std::exchange(transfer, 0));
    detail::cancelFetch(std::exchange(audioTransfer, 0));
    detail::cancelFetch(std::exchange(variantTransfer, 0));
    loadingVariant.reset();
    auto seekDone = std::exchange(pendingSeek, nullptr);
    seeking = false;
    // Nothing moves or is shown after a failure.
    boundaryTimer.reset();
    tickTimer.reset();
    frameTimer.reset();
    if (engine) engine->present(anchorPos, false, 0);
    notify(kStatusChange);
    if (seekDone) seekDone(false);
}

void PlayerItem::Impl::seek(Time time, std::function<void(bool)> completion) {
    auto protector = owner.shared_from_this();
    if (status == PlayerItemStatus::Failed) {
        if (completion) completion(false);
        return;
    }
    unsigned changed = kLoadedChange;
    double target = time.isNumeric() ? time.seconds() : 0.0;
    if (loaded)
        target = std::clamp(target, 0.0, std::max(0.0, duration - 0.001));
    else
        target = std::max(0.0, target);
    auto superseded = std::exchange(pendingSeek, std::move(completion));
    seeking = true;
    ended = false;
    ++generation;
    inFlight = false;
    attempts = 0;
    detail::cancelFetch(std::exchange(transfer, 0));
    awaitingKey.clear();
    anchorPos = target;
    anchorClock = fnd::currentClock().now();
    effectiveRate = 0;
    if (loaded) {
        nextIndex = std::max(playlist->segmentIndexAt(target), 0);
        bufferStart = bufferEnd = playlist->segments[std::size_t(nextIndex)].startTime;
    }
    // Decoding starts again at the target, on a new timestamp origin, from the variant in use.
    if (engine) engine->flush();
    switchPoints.clear();
    variantSwitchPending = false;
    playingVariant = variant;
    decodedEnd = -1;
    decodedAll = false;
    freshOrigin = true;
    detail::cancelFetch(std::exchange(audioTransfer, 0));
    audioInFlight = false;
    audioFresh = true;
    audioAttempts = 0;
    if (audioPlaylist) {
        audioNext = std::max(audioPlaylist->segmentIndexAt(target), 0);
        audioBufferEnd = audioPlaylist->segments[std::size_t(audioNext)].startTime;
    }
    setBufferEmpty(true, changed);
    setLikelyToKeepUp(false, changed);
    if (superseded) superseded(false);
    notify(changed);
    evaluate();
}

void PlayerItem::Impl::selectMediaOption(MediaSelectionOptionPtr option,
                                         const MediaSelectionGroupPtr& group) {
    if (!group || (option && !group->contains(option))) return;
    if (!option && !group->allowsEmptySelection()) return;
    const bool audible = group->characteristic() == kMediaCharacteristicAudible;
    // Choosing what is already chosen changes nothing: the sound under way is not fetched again.
    if (audible && option && option == audioOption) {
        audioChosen = true;
        return;
    }
    if (!audible && option == legibleOption) return;
    const std::uint64_t selection = audible ? ++audioSelection : ++legibleSelection;
    unsigned changed = 0;
    if (audible) {
        const double wasFetchedEnd = fetchedEnd();
        audioOption = option;
        audioChosen = true;
        audioPlaylistURL.clear();
        // The previous rendition's segments stop here; what is decoded of it plays until the new one is in.
        audioPlaylist.reset();
        audioInFlight = false;
        detail::cancelFetch(std::exchange(audioTransfer, 0));
        if (fetchedEnd() != wasFetchedEnd) changed |= kLoadedChange;
    } else {
        legibleOption = option;
        if (!cues.empty()) changed |= kCuesChange;
        cues = {};
    }
    notify(changed);
    if (option && audible)
        loadAudioPlaylist(option, selection);
    else if (option)
        loadSubtitles(option, selection);
}

void PlayerItem::Impl::loadAudioPlaylist(MediaSelectionOptionPtr option, std::uint64_t selection) {
    const std::string url = option->URI();
    if (url.empty()) {
        // Audio inside the variant itself.
        if (selection != audioSelection) return;
        audioPlaylist.reset();
        if (engine) {
            engine->setSeparateAudio(false);
            engine->flushLane(detail::Lane::Audio);
        }
        return;
    }
    detail::fetch(url, [weak = weak(), url, selection](detail::FetchResult r) {
        later(weak, [url, selection, loaded = parseReply(std::move(r), url)](Impl& d) {
            const auto& [parsedPlaylist, failure, status] = loaded;
            if (selection != d.audioSelection) return;
            // Without the chosen sound playback would wait for it for ever: the item fails instead.
            if (failure) {
                d.logError(url, status, failure, "audio rendition playlist");
                return d.fail(mediaError(MediaError::PlaylistUnavailable,
                                         "The audio rendition " + url + " could not be loaded.", failure),
                              url);
            }
            if (parsedPlaylist->segments.empty())
                return d.fail(mediaError(MediaError::PlaylistUnavailable,
                                         "The audio rendition " + url + " has no segments."),
                              url);
            d.audioPlaylistLoaded(url, selection, parsedPlaylist);
        });
    });
}

void PlayerItem::Impl::audioPlaylistLoaded(const std::string& url, std::uint64_t selection,
                                           std::shared_ptr<const MediaPlaylist> loadedPlaylist) {
    if (selection != audioSelection) return;
    // A new selection as far as fetching goes: a segment of the previous playlist still on its way
    // (the same rendition loaded again when the item is given back to a player) is not pushed.
    ++audioSelection;
    const double wasFetchedEnd = fetchedEnd();
    audioPlaylistURL = url;
    // What is decoded switches here: the new rendition from the position on.
    audioPlaylist = std::move(loadedPlaylist);
    const double pos = position(fnd::currentClock().now());
    audioNext = std::max(audioPlaylist->segmentIndexAt(pos), 0);
    audioBufferEnd =
        audioPlaylist->segments.empty() ? 0.0 : audioPlaylist->segments[std::size_t(audioNext)].startTime;
    audioInFlight = false;
    audioFresh = true;
    audioAttempts = 0;
    detail::cancelFetch(std::exchange(audioTransfer, 0));
    if (engine) {
        engine->flushLane(detail::Lane::Audio);
        engine->setSeparateAudio(true);
    }
    if (fetchedEnd() != wasFetchedEnd) notify(kLoadedChange);
    pumpAudio();
}

void PlayerItem::Impl::loadSubtitles(MediaSelectionOptionPtr option, std::uint64_t selection) {
    const std::string url = option->URI();
    detail::fetch(url, [weak = weak(), url, selection](detail::FetchResult r) {
        fnd::ErrorPtr failure = r.error;
        std::shared_ptr<const std::vector<Segment>> segments;
        if (!failure) {
            auto parsed = parseMediaPlaylist(r.body, url);
            failure = parsed.error();
            if (!failure)
                segments = std::make_shared<const std::vector<Segment>>(std::move(parsed->segments));
        }
        later(weak, [url, selection, segments, failure, status = r.status](Impl& d) {
            if (selection != d.legibleSelection) return;
            if (failure) return d.subtitlesFailed(url, status, failure, "subtitle playlist");
            d.fetchSubtitles(selection, segments, std::make_shared<std::vector<SubtitleCue>>(), 0);
        });
    });
}

// The WebVTT files one after another; their cues join in order.
void PlayerItem::Impl::fetchSubtitles(std::uint64_t selection,
                                      std::shared_ptr<const std::vector<Segment>> segments,
                                      std::shared_ptr<std::vector<SubtitleCue>> found, std::size_t index) {
    if (selection != legibleSelection) return;
    if (index >= segments->size()) {
        cues = SubtitleCueIndex(std::move(*found));
        notify(kCuesChange);
        return;
    }
    const std::string uri = (*segments)[index].uri;
    detail::fetch(uri, [weak = weak(), selection, segments, found, index, uri](detail::FetchResult r) {
        auto parsedCues = r.error ? std::nullopt : parseWebVTT(r.body);
        later(weak, [selection, segments, found, index, uri, parsedCues = std::move(parsedCues),
                     failure = r.error, status = r.status](Impl& d) {
            if (selection != d.legibleSelection) return;
            if (failure) return d.subtitlesFailed(uri, status, failure, "subtitle file");
            if (!parsedCues) return d.subtitlesFailed(uri, status, nullptr, "subtitle file is not WebVTT");
            found->insert(found->end(), parsedCues->begin(), parsedCues->end());
            d.fetchSubtitles(selection, segments, found, index + 1);
        });
    });
}

void PlayerItem::Impl::subtitlesFailed(const std::string& uri, long status, const fnd::ErrorPtr& failure,
                                       std::string comment) {
    VLOG_WARNING("no subtitles: ", comment, " ", uri, failure ? ": " + failure->localizedDescription() : "");
    logError(uri, status, failure, std::move(comment));
}

}  // namespace media
