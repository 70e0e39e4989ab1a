/*
 * Gives a player item its main-thread interface and the part of its state that handles attaching,
 * loading and detaching. The public methods, apart from create() and asset(), first run a check
 * under their own name, then read or change the one shared Impl. A player drives the item in
 * order: attach() asks the asset to load, assetLoaded() sets up playlist, variants and buffer
 * start, and evaluate() carries on from there, as it also does after a rate change or a wake from
 * the engine. Results from other threads come back through later() with a weak reference. Changes
 * to observed properties are gathered as bits and handed to notify() once the state is consistent.
 */
#include "media/PlayerItem.h"

#include <algorithm>
#include <cmath>

#include "foundation/Clock.h"
#include "graphics/Image.h"
#include "media/AudioOutput.h"
#include "media/ContentKey.h"
#include "media/detail/MediaLibraries.h"
#include "media/detail/PlayerItemState.h"

namespace media {

// ---- The public face: main-thread checks, then the state ----

std::shared_ptr<PlayerItem> PlayerItem::create(std::shared_ptr<URLAsset> asset) {
    // The constructor is private, which std::make_shared cannot reach, so the object is made with
    // new. It has to be owned by a shared_ptr, because notify() calls shared_from_this().
    return std::shared_ptr<PlayerItem>(new PlayerItem(std::move(asset)));
}

// Impl keeps a reference to the item that owns it. No shared_ptr owns the item while this runs, so
// nothing started from here may notify.
PlayerItem::PlayerItem(std::shared_ptr<URLAsset> asset)
    : impl_(std::make_unique<Impl>(*this, std::move(asset))) {}

// Stops every transfer and the key request still under way, since nobody is left to take their
// results. It does not go through detach(), which ends in notify(): shared_from_this() throws once
// the last shared_ptr has gone.
PlayerItem::~PlayerItem() {
    detail::cancelFetch(impl_->transfer);
    detail::cancelFetch(impl_->audioTransfer);
    detail::cancelFetch(impl_->keyTransfer);
    detail::cancelFetch(impl_->variantTransfer);
    detail::cancelFetch(impl_->audioAlternateTransfer);
    detail::cancelFetch(impl_->audioPlaylistTransfer);
    detail::cancelFetch(impl_->subtitleTransfer);
    detail::cancelFetch(impl_->subtitlePlaylistTransfer);
    // The main lane and the audio lane may each hold a span that could not be decoded, with a
    // transfer of its own. Either may be empty, hence the test before the transfer is read.
    for (const auto* span : {&impl_->undecodable, &impl_->audioUndecodable})
        if (*span) detail::cancelFetch((*span)->transfer);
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
    // The position is worked out from the clock at the moment of the call, so two calls during
    // playback can give different times with no state change between them.
    return Time::withSeconds(impl_->position(fnd::currentClock().now()), 1000);
}

void PlayerItem::seekToTime(Time time, std::function<void(bool)> completion) {
    impl_->check("media::PlayerItem::seekToTime");
    impl_->seek(time, std::move(completion));
}

void PlayerItem::cancelPendingSeeks() {
    impl_->check("media::PlayerItem::cancelPendingSeeks");
    // The completion is taken out of the state and the seeking flag cleared before it is called
    // with false. It may start another seek at once: cleared afterwards, that new seek would be
    // lost, and left in place, the old completion could run twice.
    auto pending = std::exchange(impl_->pendingSeek, nullptr);
    impl_->seeking = false;
    if (pending) pending(false);
}

Resolution PlayerItem::presentationSize() const {
    impl_->check("media::PlayerItem::presentationSize");
    return impl_->presentationSize;
}

std::shared_ptr<gfx::Image> PlayerItem::currentVideoFrame(Resolution pixels) {
    impl_->check("media::PlayerItem::currentVideoFrame");
    // The engine exists only after a player has attached the item and the media libraries are in.
    // Until then there is no picture, and the other engine queries answer in the same way with
    // false, null or -1.
    return impl_->engine ? impl_->engine->currentPicture(pixels.width, pixels.height) : nullptr;
}

bool PlayerItem::drawCurrentVideoFrame(const gfx::PixelBuffer& target) {
    impl_->check("media::PlayerItem::drawCurrentVideoFrame");
    return impl_->engine && impl_->engine->drawCurrentPicture(target);
}

double PlayerItem::decodedEndSeconds() const {
    impl_->check("media::PlayerItem::decodedEndSeconds");
    return impl_->engine ? impl_->engine->decodedEnd() : -1;
}

void PlayerItem::decodeAheadTo(double seconds) {
    impl_->check("media::PlayerItem::decodeAheadTo");
    // Without an engine the request is dropped, not kept for later, so a caller has to ask again
    // once there is one.
    if (impl_->engine) impl_->engine->wakeWhenDecodedTo(seconds);
}

double PlayerItem::currentVideoFrameTime() const {
    impl_->check("media::PlayerItem::currentVideoFrameTime");
    return impl_->engine ? impl_->engine->currentFrameTime() : -1;
}

AudioOutput* PlayerItem::audioOutput() const {
    impl_->check("media::PlayerItem::audioOutput");
    // The output belongs to the engine, so the pointer is good only as long as the item lives.
    // detach() flushes the engine but keeps it, and the pointer with it.
    return impl_->engine ? &impl_->engine->output() : nullptr;
}

double PlayerItem::preferredPeakBitRate() const {
    impl_->check("media::PlayerItem::preferredPeakBitRate");
    return impl_->peakBitRate;
}

void PlayerItem::setPreferredPeakBitRate(double bitsPerSecond) {
    impl_->check("media::PlayerItem::setPreferredPeakBitRate");
    // 0 means no cap, and whatever cannot be a cap becomes 0: infinity, NaN and negative rates
    // alike. For example -5 gives 0, while 2500000 is kept as it is.
    impl_->peakBitRate = std::isfinite(bitsPerSecond) ? std::max(0.0, bitsPerSecond) : 0.0;
}

void PlayerItem::setVideoLayerPixelSize(Resolution pixels) {
    impl_->check("media::PlayerItem::setVideoLayerPixelSize");
    // Only stored: no evaluation starts here, so a layer that changes size repeatedly does not set
    // off work each time.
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
    // A group with any characteristic other than audible is answered with the legible option, so
    // the two kinds are the only ones told apart.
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
    // The asset's tracks are held back until assetLoaded() has set up the item, so an observer
    // never sees tracks without a playlist behind them.
    if (!loaded) return {};
    std::vector<PlayerItemTrack> out;
    // Each entry is a copy, so the corrections below stay in the returned list and leave the
    // asset's own tracks alone.
    for (auto& t : asset->tracks()) out.push_back({t, true});
    // What the decoded stream says replaces what the playlist announced.
    for (auto& t : out) {
        if (t.assetTrack.mediaType == kMediaTypeVideo && info.hasVideo) {
            t.assetTrack.naturalSize = Resolution{info.width, info.height};
            t.assetTrack.codec = info.videoCodec;
            t.assetTrack.nominalFrameRate = float(info.frameRate);
            // A measured rate of 0 says nothing useful, so the playlist's estimate stays. Size,
            // codec and frame rate are replaced without such a test as soon as the stream has
            // video.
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
    // An observer may release the last outside reference to the item. This one keeps the item, and
    // the Impl this loop of calls runs in, alive until the last observer has been told.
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
    // The engine calls back when it has something new, and the call is passed to later() so that
    // evaluate() runs on the run loop with the rest of the state. The weak reference keeps the
    // engine, which the item owns, from keeping the item alive in turn.
    engine = std::make_unique<detail::Engine>([weak = weak()] { later(weak, [](Impl& d) { d.evaluate(); }); },
                                              makeAudioOutput());
}

void PlayerItem::Impl::attach(std::function<void()> toEnd) {
    // The end callback is replaced even when the item is already attached, whereas loading is
    // asked for once per attachment. After detach() the asset is asked again, and assetLoaded()
    // then takes its short way for an item already loaded.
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

// Takes the item away from its player: freezes the position, drops all work under way, empties
// buffer and decoder, and leaves the fetch index at the position so that a later attach() can go
// on from there.
void PlayerItem::Impl::detach() {
    const double now = fnd::currentClock().now();
    // The position has to be read before effectiveRate becomes 0, as it depends on the time run
    // since the last anchor. With an anchor at 10 s and 4 s played at rate 1, it is frozen at 14
    // s; with the rate cleared first, those 4 s would be lost.
    anchorPos = position(now);
    anchorClock = now;
    playerRate = 0;
    effectiveRate = 0;
    playedToEnd = nullptr;
    attached = false;
    ++generation;
    inFlight = false;
    // Each id is set to 0 as it is cancelled, so the destructor or a second detach() does not
    // cancel an old transfer again.
    detail::cancelFetch(std::exchange(transfer, 0));
    detail::cancelFetch(std::exchange(keyTransfer, 0));
    detail::cancelFetch(std::exchange(variantTransfer, 0));
    stopSubtitleFetching();
    loadingVariant.reset();
    // The id is cleared and the request moved out before cancel() is called, so whatever
    // cancelling sets off finds no key request pending.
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
    // What was buffered of another variant is gone with it, and a damaged span is tried afresh.
    switchPoints.clear();
    variantSwitchPending = false;
    switchChosenAt = -1;
    // With the buffer empty, no segment of an earlier variant is left to play out, so the variant
    // being fetched is also the one playing.
    playingVariant = variant;
    damaged.reset();
    forgetUndecodable(detail::Lane::Main);
    unsigned changed = 0;
    if (loaded) {
        // Must be tested before the bounds are reset below: afterwards the range is always empty,
        // and observers would not hear that loaded media has gone.
        if (fetchedEnd() > bufferStart) changed |= kLoadedChange;
        // A negative index, for a position in no segment, becomes the first segment.
        nextIndex = std::max(playlist->segmentIndexAt(anchorPos), 0);
        // The buffer begins at the start of a segment, not at the position, because segments are
        // fetched whole. With 6 s segments and a position of 14 s the index is 2, and both bounds
        // become 12 s, an empty range.
        bufferStart = bufferEnd = playlist->segments[std::size_t(nextIndex)].startTime;
    }
    restartAudioAt(anchorPos);
    // Both setters add their bits to the same mask, so observers are told once, at the very end,
    // when they can safely call back into a state that is fully reset.
    setBufferEmpty(true, changed);
    setLikelyToKeepUp(false, changed);
    notify(changed);
}

// Runs after each attach() once the asset has answered. The first successful run sets the item up;
// later ones stop at the loaded test and only evaluate.
void PlayerItem::Impl::assetLoaded() {
    auto tracks = asset->statusOfValueForKey("tracks");
    if (!tracks || *tracks != KeyValueStatus::Loaded) {
        // If the status itself is an error, that error is passed on. If it is merely something
        // other than Loaded, there is no error to pass on and a general one is made.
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
    // Given back to a player: it goes on from where it was, on its variant (the asset's first names
    // another after a switch), the variants it dropped left out, its sound as it is (a recovery under way
    // kept). detach() left the buffer at the position; fetching starts again.
    if (loaded) return evaluate();
    playlist = asset->variantPlaylist();
    playlistURL = asset->variantURL();
    if ((master = asset->masterPlaylist())) {
        // The asset loaded the first variant; the others are chosen among those whose sound is the
        // same rendition group, so that a switch never reloads the sound.
        variantPlaylists[0] = playlist;
        // With audio groups A, A and B for variants 0, 1 and 2, the usable ones are 0 and 1.
        // Without a master playlist the list stays empty.
        for (std::size_t i = 0; i < master->variants.size(); ++i)
            if (master->variants[i].audioGroup == master->variants[0].audioGroup) usableVariants.push_back(i);
    }
    duration = playlist->totalDuration();
    endList = playlist->endList;
    // Set only once playlist and duration are in place, because detach() and tracks() take it as
    // leave to use them.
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
    // The position is anchored afresh before the rate changes, so time already played counts at
    // the old rate. After 4 s at rate 1 from 10 s, a change to rate 2 goes on from 14 s; with the
    // old anchor it would jump to 18 s.
    anchorPos = position(now);
    anchorClock = now;
    playerRate = std::max(0.0, rate);
    // Stopping takes effect at once. A positive rate is only recorded as wanted here, and
    // evaluate() decides whether the position can move yet.
    if (playerRate == 0) effectiveRate = 0;
    // A negative value means no start has been asked for. The first request's time is kept, so
    // further rate changes while waiting do not shorten the measured wait.
    if (playerRate > 0 && startRequestedAt < 0) startRequestedAt = now;
    // Playing again after the end starts nowhere: the position stays at the end.
    if (playerRate > 0 && ended) effectiveRate = 0;
    evaluate();
}

}  // namespace media
