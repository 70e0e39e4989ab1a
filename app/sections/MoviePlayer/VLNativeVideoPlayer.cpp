/*
 * Carries a stream from its URL to reports on a delegate. Set-up ties a key loader to an asset and
 * loads the asset's values; back on the main queue, initialize builds the player, its layers and
 * the observers, then goes through the initial seek or straight to the closing set-up step. From
 * there, player changes queue small steps on the main queue, which read the current state anew and
 * pass it on through report. A delegate may tear the session down from inside a report, so steps
 * that go on using the player ask isLive again first. Callbacks hold the engine weakly, and
 * tear-down raises its flag before it releases anything.
 */
#include "MoviePlayer/VLNativeVideoPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "MoviePlayer/AVMediaSelectionOption+VLHelper.h"
#include "foundation/Device.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Queues.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "media/Asset.h"
#include "media/Player.h"
#include "media/PlayerItem.h"
#include "media/PlayerLayer.h"
#include "ui/VideoLayer.h"
#include "ui/View.h"

namespace {

// Two decimals let shapes that differ by a few pixels count as equal: 1334 by 750 gives 1.7787 and
// 1920 by 1080 gives 1.7778, and both become 1.78.
double roundedRatio(double ratio) {
    return std::round(ratio * 100.0) / 100.0;
}

}  // namespace

// Cuts toward zero, so 125.9 gives 125. The range is tested on the cut value before the cast,
// because casting a double that does not fit a 32-bit integer is undefined; 3e9 therefore gives
// nothing.
std::optional<double> VLNativeVideoPlayer::wholeSeconds(double seconds) {
    if (!std::isfinite(seconds)) return std::nullopt;
    const double whole = std::trunc(seconds);
    if (whole < double(std::numeric_limits<std::int32_t>::min()) ||
        whole > double(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return double(static_cast<std::int32_t>(whole));
}

// One subtitle option is enough because it can be set against no subtitles, while a single audio
// track leaves nothing to choose. Either group may be null.
bool VLNativeVideoPlayer::hasTrackChoice(const media::MediaSelectionGroupPtr& subtitles,
                                         const media::MediaSelectionGroupPtr& audio) {
    return (subtitles && !subtitles->options().empty()) || (audio && audio->options().size() > 1);
}

// The constructor is private, so std::make_shared cannot reach it. The object has to be owned by a
// shared_ptr from the start, since set-up calls shared_from_this.
std::shared_ptr<VLNativeVideoPlayer> VLNativeVideoPlayer::create() {
    return std::shared_ptr<VLNativeVideoPlayer>(new VLNativeVideoPlayer());
}

// Covers an engine released without tearDownSession; after a tear-down the pointer is already
// null.
VLNativeVideoPlayer::~VLNativeVideoPlayer() {
    if (drmDelegate_) drmDelegate_->cancelAll();
}

// Takes effect at the next setupVideoSession, which hands both values to a new key loader; a
// loader that already exists keeps its own. A null transport falls back to the standard one.
void VLNativeVideoPlayer::setKeyServer(VLKeyServerCredentials credentials,
                                       std::shared_ptr<VLKeyServerTransport> transport) {
    credentials_ = std::move(credentials);
    transport_ = std::move(transport);
}

std::shared_ptr<media::PlayerItem> VLNativeVideoPlayer::currentItem() const {
    return player_ ? player_->currentItem() : nullptr;
}

// False from set-up until initialize has made the player, and again once tear-down has begun.
// Steps that use player_ or its item without a null test rely on this having been true just
// before.
bool VLNativeVideoPlayer::isLive() const {
    return !isShuttingDown_.load() && player_ && player_->currentItem();
}

// The way out to the delegate, run synchronously on the caller's thread, so a callback may capture
// the caller's locals by reference. When it returns, the session may have been torn down and
// player_ may be null.
template <class F>
void VLNativeVideoPlayer::report(F&& send) {
    if (isShuttingDown_.load()) return;
    if (auto delegate = playerDelegate()) send(*delegate);
}

// ---- Properties ----

bool VLNativeVideoPlayer::isPlaying() const {
    return player_ && player_->rate() > 0;
}

double VLNativeVideoPlayer::duration() const {
    auto item = currentItem();
    return item ? item->duration().seconds() : 0;
}

double VLNativeVideoPlayer::currentPosition() const {
    return player_ ? player_->currentTime().seconds() : 0;
}

// The end of the last loaded range, even when there is a gap before it: ranges of 0 to 10 and 30
// to 42 seconds give 42.
double VLNativeVideoPlayer::bufferPosition() const {
    auto item = currentItem();
    if (!item) return 0;
    auto ranges = item->loadedTimeRanges();
    if (ranges.empty()) return 0;
    return ranges.back().start.seconds() + ranges.back().duration.seconds();
}

float VLNativeVideoPlayer::rate() const {
    return player_ ? player_->rate() : 0;
}

void VLNativeVideoPlayer::setRate(float rate) {
    if (player_) player_->setRate(rate);
}

bool VLNativeVideoPlayer::externalPlaybackActive() const {
    return player_ && player_->isExternalPlaybackActive();
}

// Zooming is worth offering when the picture and the screen differ in shape. A 1920 by 1080 video
// (1.78) on a 2556 by 1179 screen (2.17) can be zoomed; on a 1334 by 750 screen (1.78) it cannot.
// The first video track decides.
bool VLNativeVideoPlayer::videoIsZoomable() const {
    auto item = currentItem();
    if (!item) return false;
    for (const auto& track : item->tracks()) {
        if (track.assetTrack.mediaType != media::kMediaTypeVideo) continue;
        const auto size = track.assetTrack.naturalSize;
        // A zero side means there is no usable shape, and it would make the ratio meaningless.
        if (size.width == 0 || size.height == 0) return false;
        // The screen's long side over its short side, the shape it has in landscape: the bounds here
        // follow the orientation in force, so height over width would be turned over in landscape.
        const auto screen = fnd::Device::current().mainScreenBounds();
        const double longSide = std::max(screen.width, screen.height);
        const double shortSide = std::min(screen.width, screen.height);
        if (shortSide <= 0) return false;
        return roundedRatio(double(size.width) / size.height) != roundedRatio(longSide / shortSide);
    }
    return false;
}

// ---- Set-up ----

bool VLNativeVideoPlayer::setupVideoSession(const std::string& url, const std::string& guid,
                                            const std::string& title, const std::string& subtitle,
                                            const std::string& thumbnailURL, double initialPosition,
                                            bool autoPlay, const std::shared_ptr<VLItem>& item) {
    (void)title;
    (void)subtitle;
    (void)thumbnailURL;
    (void)item;
    // Lowered first, because the loading callback below gives up when the flag is set.
    isShuttingDown_ = false;

    drmDelegate_ = VLLumenoAssetLoaderDelegate::create(
        credentials_ ? *credentials_ : VLKeyServerCredentials::fromSharedClient(),
        transport_ ? transport_ : VLKeyServerTransport::standard());
    // The loader keeps the handler as a weak pointer, so the engine and its loader do not keep
    // each other alive.
    drmDelegate_->setDrmErrorHandler(shared_from_this());
    drmDelegate_->setAssetId(guid);

    currentAsset_ = media::URLAsset::create(url);
    // Attached before any loading starts, so that a key request raised by the load already finds
    // its handler.
    currentAsset_->resourceLoader()->setDelegate(drmDelegate_, &VLLumenoAssetLoaderDelegate::drmQueue());

    std::weak_ptr<VLNativeVideoPlayer> weak = weak_from_this();
    currentAsset_->loadValuesAsynchronouslyForKeys({"tracks", "playable", "duration"},
                                                   [weak, initialPosition, autoPlay] {
                                                       // Loading may end on another thread, while the
                                                       // player and layers are built on the main one. The
                                                       // flag is tested there instead of isLive, which
                                                       // would be false because no player exists yet.
                                                       fnd::dispatchMain([weak, initialPosition, autoPlay] {
                                                           auto self = weak.lock();
                                                           if (!self || self->isShuttingDown_.load()) return;
                                                           self->initialize(initialPosition, autoPlay);
                                                       });
                                                   });
    // Means the load was started, not that it worked; a failure to load the tracks arrives later
    // through handleVideoError.
    return true;
}

void VLNativeVideoPlayer::initialize(double initialPosition, bool autoPlay) {
    setCurrentLandscapeAspectSize(kVLVideoGravityResizeAspect);
    initialSeekComplete_ = false;
    seekRetryCount_ = 0;

    // The status of "tracks" decides whether set-up goes on. "playable" and "duration" are loaded
    // with it, but their status is not examined here.
    auto tracks = currentAsset_->statusOfValueForKey("tracks");
    if (!tracks || *tracks != media::KeyValueStatus::Loaded) {
        const fnd::ErrorPtr error = tracks.error();
        VLOG_ERROR("Video playback failed: ", error ? error->description() : std::string("(null)"));
        reportFailure(error);
        return;
    }

    auto item = media::PlayerItem::create(currentAsset_);
    player_ = media::Player::create(item);
    player_->setUsesExternalPlaybackWhileExternalScreenIsActive(true);
    // Keeps the player from choosing tracks by its own criteria, so that the choices made through
    // selectMediaOption stand.
    player_->setAppliesMediaSelectionCriteriaAutomatically(false);

    playerLayer_ = media::PlayerLayer::create(player_);
    if (auto view = playerLayerView_.lock()) {
        // The drawn layer takes every frame the player layer is given (the screen lays it out with its
        // view, and turns it with the device).
        videoLayer_ = ui::VideoLayer::create();
        videoLayer_->setSource(playerLayer_);
        videoLayer_->setCaptionBottomInset(captionBottomInset_);
        // Index 0 puts the picture beneath the view's other sublayers, such as controls drawn over
        // it.
        view->layer()->insertSublayer(videoLayer_, 0);
        std::weak_ptr<ui::VideoLayer> weakLayer = videoLayer_;
        // The host is set before the first setFrame so that the drawn layer gets that frame too.
        // Both callbacks hold the layer weakly and do nothing once it is gone.
        playerLayer_->setHost({[weakLayer](const media::LayerRect& r) {
                                   if (auto layer = weakLayer.lock())
                                       layer->setFrame({r.x, r.y, r.width, r.height});
                               },
                               [weakLayer] {
                                   if (auto layer = weakLayer.lock()) layer->removeFromSuperlayer();
                               }});
        const auto bounds = view->bounds();
        playerLayer_->setFrame({bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height});
    }

    // Observers come before the first report and before play or seek, so the changes those cause
    // are seen. Their steps are queued and do not cut into set-up.
    addObservers();

    const double assetDuration = currentAsset_->duration().seconds();
    if (std::isfinite(assetDuration))
        report([assetDuration](VLVideoPlayerDelegate& d) { d.durationChanged(assetDuration); });
    if (!isLive()) return;

    // With a 100 second asset, a start at 95 is sought (5 remain) and one at 96 plays from the
    // beginning. A duration that is not a number makes the comparison false, so that case also
    // starts from the beginning.
    if (initialPosition > 0 && assetDuration - initialPosition >= kMinimumRemaining) {
        evaluateExternalPlayback();
        if (!isLive()) return;
        seekToInitialTime(initialPosition, autoPlay);
    } else {
        postSeekVideoInitialization(autoPlay);
    }
}

// One try of the initial seek. The seeking flag stays up through the pauses between tries, so
// meanwhile an emptied buffer is not reported as buffering and a ready item is reported as
// seeking.
void VLNativeVideoPlayer::seekToInitialTime(double position, bool autoPlay) {
    setIsSeeking(true);
    if (seekRetryCount_ < kMaxInitialSeeks && !initialSeekComplete_) {
        std::weak_ptr<VLNativeVideoPlayer> weak = weak_from_this();
        player_->seekToTime(media::Time::withSeconds(position, 1), [weak, position, autoPlay](bool finished) {
            fnd::dispatchMain([weak, finished, position, autoPlay] {
                if (auto self = weak.lock()) self->initialSeekEnded(finished, position, autoPlay);
            });
        });
        return;
    }
    initialSeekComplete_ = true;
    setIsSeeking(false);
    postSeekVideoInitialization(autoPlay);
}

// Decides between another try and finishing set-up. The count goes up before each retry: the first
// seek runs at 0 and the eighth at 7, where the test against 6 fails, so set-up completes even if
// that one also landed at 0. That makes kMaxInitialSeeks seeks with seven pauses of
// kSeekRetryDelay, 14 seconds in pauses alone.
void VLNativeVideoPlayer::initialSeekEnded(bool finished, double position, bool autoPlay) {
    // A failed item ends its pending seek unfinished; the failure is the session's outcome.
    if (!isLive() || failed_) return;
    // A seek that landed at the very start did not take: try again a little later. A seek the player
    // abandoned (another seek replaced it) ends the sequence as one that took, so set-up still completes.
    if (finished && player_->currentItem()->currentTime().seconds() == 0.0 &&
        seekRetryCount_ <= kMaxInitialSeeks - 2 && !initialSeekComplete_) {
        ++seekRetryCount_;
        std::weak_ptr<VLNativeVideoPlayer> weak = weak_from_this();
        // Held in a member so that tear-down can drop it. The callback tests the session again,
        // since a failure may come in during the pause.
        seekRetryTimer_ =
            fnd::Timer::scheduled(kSeekRetryDelay, false, [weak, position, autoPlay](fnd::Timer&) {
                auto self = weak.lock();
                if (!self || !self->isLive() || self->failed_) return;
                self->seekToInitialTime(position, autoPlay);
            });
        return;
    }
    initialSeekComplete_ = true;
    setIsSeeking(false);
    postSeekVideoInitialization(autoPlay);
}

// The common end of set-up, with or without a seek. After a failure it stops at once, so
// playerSetupComplete does not follow handleVideoError.
void VLNativeVideoPlayer::postSeekVideoInitialization(bool autoPlay) {
    if (failed_) return;
    if (autoPlay) {
        player_->play();
    } else {
        // Without play the rate stays at 0 and no change would be observed, so the paused state is
        // reported by hand.
        report([](VLVideoPlayerDelegate& d) { d.playerRateChanged(0.0f); });
    }
    if (!isLive()) return;
    evaluateExternalPlayback();
    if (!isLive()) return;
    const double position = player_->currentTime().seconds();
    report([position](VLVideoPlayerDelegate& d) { d.playerSetupComplete(position); });
}

// ---- Observation ----

void VLNativeVideoPlayer::addObservers() {
    observing_ = true;
    std::weak_ptr<VLNativeVideoPlayer> weak = weak_from_this();
    // A change is reported from the main queue, once the step of the player that made it has finished.
    // `of`: the item the change is of (nothing for the player's own).
    auto forward = [weak](void (VLNativeVideoPlayer::*step)(), std::shared_ptr<media::PlayerItem> of) {
        // Remembered apart from the weak pointer, because an item that has been destroyed and no
        // item at all both lock to null; without it, a dead item's changes would pass for the
        // player's own.
        const bool ofItem = static_cast<bool>(of);
        // Accepts whatever arguments an observer passes and ignores them, as the step reads the
        // value when it runs. Two quick changes can therefore both report the later value.
        return [weak, step, ofItem, item = std::weak_ptr(of)](const auto&...) {
            fnd::dispatchMain([weak, step, ofItem, item] {
                auto self = weak.lock();
                // Changes already on their way when the observers were removed are dropped too, and so
                // are those of an item the player no longer holds.
                if (!self || !self->isLive() || !self->observing_) return;
                if (ofItem && item.lock() != self->player_->currentItem()) return;
                ((*self).*step)();
            });
        };
    };
    observations_.push_back(player_->observeRate(forward(&VLNativeVideoPlayer::rateChanged, nullptr)));
    observations_.push_back(player_->observeExternalPlaybackActive(
        forward(&VLNativeVideoPlayer::evaluateExternalPlayback, nullptr)));
    if (auto item = player_->currentItem()) {
        observations_.push_back(item->observeStatus(forward(&VLNativeVideoPlayer::statusChanged, item)));
        observations_.push_back(item->observeTracks(forward(&VLNativeVideoPlayer::evaluateTracks, item)));
        observations_.push_back(item->observeDuration(forward(&VLNativeVideoPlayer::durationChanged, item)));
        observations_.push_back(
            item->observeLoadedTimeRanges(forward(&VLNativeVideoPlayer::loadedTimeRangesChanged, item)));
        observations_.push_back(item->observePlaybackBufferEmpty(
            forward(&VLNativeVideoPlayer::playbackBufferEmptyChanged, item)));
        observations_.push_back(item->observePlaybackLikelyToKeepUp(
            forward(&VLNativeVideoPlayer::playbackLikelyToKeepUpChanged, item)));
    }
    // Kept outside observations_, so removeObservers leaves it in place and tear-down resets it
    // separately.
    playedToEnd_ = fnd::NotificationCenter::defaultCenter().addObserver(
        media::kPlayerItemDidPlayToEndTimeNotification, nullptr, [weak](const fnd::Notification&) {
            fnd::dispatchMain([weak] {
                auto self = weak.lock();
                if (!self || !self->isLive()) return;
                self->report([](VLVideoPlayerDelegate& d) { d.playerReachedEnd(); });
            });
        });
}

void VLNativeVideoPlayer::removeObservers() {
    observing_ = false;
    observations_.clear();
}

void VLNativeVideoPlayer::rateChanged() {
    const float rate = player_->rate();
    report([rate](VLVideoPlayerDelegate& d) { d.playerRateChanged(rate); });
    // The report may have ended the session, and evaluateTracks needs the asset of one still
    // running.
    if (isLive()) evaluateTracks();
}

void VLNativeVideoPlayer::durationChanged() {
    const auto time = player_->currentItem()->duration();
    if (!time.isIndefinite())
        if (auto whole = wholeSeconds(time.seconds()))
            report([whole](VLVideoPlayerDelegate& d) { d.durationChanged(*whole); });
}

void VLNativeVideoPlayer::loadedTimeRangesChanged() {
    auto ranges = player_->currentItem()->loadedTimeRanges();
    if (ranges.empty()) return;
    const double end = ranges.back().start.seconds() + ranges.back().duration.seconds();
    report([end](VLVideoPlayerDelegate& d) { d.currentBufferedTime(end); });
}

void VLNativeVideoPlayer::playbackBufferEmptyChanged() {
    // The observer speaks up when the buffer fills again as well; that direction is of no interest
    // here.
    if (!player_->currentItem()->isPlaybackBufferEmpty()) return;
    VLOG_WARNING("Player ran out of buffer");
    if (!isSeeking()) report([](VLVideoPlayerDelegate& d) { d.setBuffering(true); });
}

void VLNativeVideoPlayer::playbackLikelyToKeepUpChanged() {
    report([](VLVideoPlayerDelegate& d) { d.setBuffering(false); });
}

void VLNativeVideoPlayer::statusChanged() {
    auto item = player_->currentItem();
    // A rate above 0 means playback was already asked for. An item that becomes ready while paused
    // causes no report here; its set-up is announced by postSeekVideoInitialization.
    if (item->status() == media::PlayerItemStatus::ReadyToPlay && player_->rate() > 0) {
        if (isSeeking()) {
            report([](VLVideoPlayerDelegate& d) { d.playerIsSeeking(); });
        } else {
            // Comes before the report, after which player_ may be gone.
            player_->play();
            report([](VLVideoPlayerDelegate& d) { d.playerIsPlaying(); });
        }
    } else if (item->status() == media::PlayerItemStatus::Failed) {
        VLOG_ERROR("Player Item error ", item->errorLog().description());
        reportFailure(item->error());
    }
}

// Runs on rate changes as well as track changes, and looks the groups up afresh each time. With a
// choice, the delegate is first asked to select tracks and then given the groups; without one it
// gets two nulls, which clear any earlier offer.
void VLNativeVideoPlayer::evaluateTracks() {
    subtitleGroup_ =
        currentAsset_->mediaSelectionGroupForMediaCharacteristic(media::kMediaCharacteristicLegible);
    audioGroup_ =
        currentAsset_->mediaSelectionGroupForMediaCharacteristic(media::kMediaCharacteristicAudible);
    if (hasTrackChoice(subtitleGroup_, audioGroup_)) {
        report([](VLVideoPlayerDelegate& d) { d.selectNativeSubtitleAndAudioTrack(); });
        auto subtitles = subtitleGroup_;
        auto audio = audioGroup_;
        report(
            [&](VLVideoPlayerDelegate& d) { d.availableSubtitlesAndAudioTracksChanged(subtitles, audio); });
    } else {
        report([](VLVideoPlayerDelegate& d) { d.availableSubtitlesAndAudioTracksChanged(nullptr, nullptr); });
    }
    report([](VLVideoPlayerDelegate& d) { d.playerTrackInformationChanged(); });
}

// Called before and after the initial seek and whenever external playback changes. Each call also
// schedules a reselection of the remembered tracks, so several timers can be pending at once.
void VLNativeVideoPlayer::evaluateExternalPlayback() {
    auto item = player_->currentItem();
    if (player_->isExternalPlaybackActive() && item->isPlaybackBufferEmpty())
        report([](VLVideoPlayerDelegate& d) { d.setBuffering(true); });
    if (!isLive()) return;
    std::weak_ptr<VLNativeVideoPlayer> weak = weak_from_this();
    // Timers that have fired are dropped here, which keeps the list from growing over a long
    // session.
    std::erase_if(reselectionTimers_, [](const std::shared_ptr<fnd::Timer>& t) { return !t->isValid(); });
    reselectionTimers_.push_back(fnd::Timer::scheduled(kTrackReselectionDelay, false, [weak](fnd::Timer&) {
        auto self = weak.lock();
        if (self && self->isLive()) self->reselectRememberedTracks();
    }));
    const bool active = player_->isExternalPlaybackActive();
    report([active](VLVideoPlayerDelegate& d) { d.externalPlaybackIsActive(active); });
}

// Subtitles are matched by language code and audio by title, and the first match wins. When
// nothing is stored, the stored text is empty or no option matches, the current selection is left
// alone.
void VLNativeVideoPlayer::reselectRememberedTracks() {
    subtitleGroup_ =
        currentAsset_->mediaSelectionGroupForMediaCharacteristic(media::kMediaCharacteristicLegible);
    audioGroup_ =
        currentAsset_->mediaSelectionGroupForMediaCharacteristic(media::kMediaCharacteristicAudible);
    auto& defaults = fnd::UserDefaults::standard();
    if (auto language = defaults.stringForKey(kVLLastSelectedSubtitleDefaultsKey);
        language && !language->empty() && subtitleGroup_) {
        for (const auto& option : subtitleGroup_->options())
            if (VLHelper::vtlm_languageCode(*option) == *language) {
                selectMediaOption(option, subtitleGroup_);
                break;
            }
    }
    if (auto name = defaults.stringForKey(kVLLastSelectedAudioTrackDefaultsKey);
        name && !name->empty() && audioGroup_) {
        for (const auto& option : audioGroup_->options())
            if (VLHelper::title(*option) == *name) {
                selectMediaOption(option, audioGroup_);
                break;
            }
    }
}

void VLNativeVideoPlayer::selectMediaOption(media::MediaSelectionOptionPtr option,
                                            const media::MediaSelectionGroupPtr& group) {
    if (auto item = currentItem()) item->selectMediaOption(std::move(option), group);
}

// ---- Controls ----

void VLNativeVideoPlayer::play() {
    if (player_) player_->play();
}

void VLNativeVideoPlayer::pause() {
    if (player_) player_->pause();
}

// Seeks to whole seconds: 83.7 becomes 83, and a value that is not finite becomes 0. Without an
// item it returns at once and the completion is not called.
void VLNativeVideoPlayer::seekToTime(double seconds, std::function<void(bool finished)> completion) {
    auto item = currentItem();
    if (!item) return;
    std::weak_ptr<VLNativeVideoPlayer> weak = weak_from_this();
    const double target = std::isfinite(seconds) ? std::trunc(seconds) : 0.0;
    item->seekToTime(media::Time::withSeconds(target, 1),
                     [weak, completion = std::move(completion)](bool finished) {
                         // The flag is main-thread state; the caller's completion runs where the player
                         // delivers it.
                         fnd::dispatchMain([weak] {
                             if (auto self = weak.lock()) self->setIsSeeking(false);
                         });
                         // Runs even if the engine has been released meanwhile, and can run before
                         // the queued step above has lowered the seeking flag.
                         if (completion) completion(finished);
                     });
}

void VLNativeVideoPlayer::cancelPendingSeeks() {
    if (auto item = currentItem()) item->cancelPendingSeeks();
}

void VLNativeVideoPlayer::applyGravity(const std::string& gravity) {
    if (playerLayer_) playerLayer_->setVideoGravity(gravity);
}

// The choice is stored as well as applied, so updateZoomForOrientation can bring it back later.
// With no player layer yet it is just stored, and initialize then resets it to the plain aspect
// fit.
void VLNativeVideoPlayer::setZoomedIn(bool zoomedIn) {
    setCurrentLandscapeAspectSize(zoomedIn ? kVLVideoGravityResizeAspectFill : kVLVideoGravityResizeAspect);
    applyGravity(currentLandscapeAspectSize());
}

void VLNativeVideoPlayer::updateZoomForOrientation(int orientation) {
    // Orientations 3 and 4 use the stored choice if the video can be zoomed. Other cases show the
    // plain aspect fit without overwriting that choice.
    if ((orientation == 3 || orientation == 4) && videoIsZoomable()) {
        if (currentLandscapeAspectSize().empty()) setCurrentLandscapeAspectSize(kVLVideoGravityResizeAspect);
        applyGravity(currentLandscapeAspectSize());
    } else {
        applyGravity(kVLVideoGravityResizeAspect);
    }
}

// ---- Failures and tear-down ----

void VLNativeVideoPlayer::reportFailure(const fnd::ErrorPtr& error) {
    // The key loader's failure and the item's that follows it are one failure.
    if (failed_) return;
    // Set before the report, so a failure raised while the delegate handles this one is ignored.
    // It is not cleared again, and it also stops pending seek retries and the end of set-up.
    failed_ = true;
    report([&error](VLVideoPlayerDelegate& d) { d.handleVideoError(error); });
}

void VLNativeVideoPlayer::drmErrorOccurred(const fnd::ErrorPtr& error) {
    std::weak_ptr<VLNativeVideoPlayer> weak = weak_from_this();
    fnd::dispatchMain([weak, error] {
        auto self = weak.lock();
        if (!self || !self->isLive()) return;
        // Observers go first, so the item's own failure, which tends to follow a missing key, no
        // longer leads to a step.
        self->removeObservers();
        self->reportFailure(error);
    });
}

// Can be called at any stage, since each part is tested before use, and a second call finds little
// left to do. The asset and the track groups stay until the engine itself is released.
void VLNativeVideoPlayer::tearDownSession() {
    // Raised before anything else, so that changes caused by the pause and cancelled seeks below
    // are not reported.
    isShuttingDown_ = true;
    removeObservers();
    playedToEnd_.reset();
    seekRetryTimer_.reset();
    reselectionTimers_.clear();
    if (player_) {
        player_->pause();
        if (auto item = player_->currentItem()) item->cancelPendingSeeks();
    }
    // The asset lets go of the key loader before the loader's exchanges are cancelled, so the
    // cancelling is not followed by new requests to it.
    if (currentAsset_) currentAsset_->resourceLoader()->setDelegate({}, nullptr);
    if (drmDelegate_) drmDelegate_->cancelAll();
    drmDelegate_.reset();
    if (playerLayer_) {
        // The second host callback from initialize takes the drawn layer out of the view; our own
        // reference to that layer is released afterwards.
        playerLayer_->removeFromSuperlayer();
        playerLayer_->setPlayer(nullptr);
    }
    videoLayer_.reset();
    player_.reset();
}

void VLNativeVideoPlayer::setCaptionBottomInset(double points) {
    captionBottomInset_ = points;
    if (videoLayer_) videoLayer_->setCaptionBottomInset(points);
}

// Null until initialize has run with a host view set, and again after tear-down.
std::shared_ptr<ui::Layer> VLNativeVideoPlayer::videoLayer() const {
    return videoLayer_;
}
