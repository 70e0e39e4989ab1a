#pragma once
// The state of a player item and its work, shared by the files that do it: PlayerItem.cpp (the public
// face, loading, attaching to a player), PlayerItemBuffer.cpp (the position, the buffer ahead of it,
// segments, keys and the logs) and PlayerItemRenditions.cpp (variants, the audio rendition and the
// subtitles), with PlayerItemRecovery.cpp (a damaged, refused or undecodable segment fetched again, from
// another variant or rendition, or a span that did not decode replaced). Internal to the media module.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Queues.h"
#include "foundation/RunLoop.h"
#include "foundation/ThreadChecker.h"
#include "foundation/UUID.h"
#include "media/ContentKey.h"
#include "media/Observers.h"
#include "media/PlayerItem.h"
#include "media/ResourceLoader.h"
#include "media/detail/BandwidthEstimator.h"
#include "media/detail/Demux.h"
#include "media/detail/Engine.h"
#include "media/detail/Fetch.h"
#include "media/detail/ObservedBitrate.h"
#include "media/detail/VariantChoice.h"

namespace media {

namespace detail {

// Where the position begins another variant, and how long its first segment took to come from when the
// switch was chosen (the access log event's startup time).
struct SwitchPoint {
    double at = 0;
    std::size_t variant = 0;
    double startupTime = 0;
};

// A span whose segment came damaged (it does not decrypt or demux) or was refused (an HTTP error after
// its tries), in either lane: a damaged one fetched once more from where it came from, then from each
// other source that has it (the variants the adaptive choice may take; renditions of the same group and
// language). Once none has, it is `lost`: fetching stops there, and the item fails when the position
// reaches it.
struct DamagedSpan {
    double start = 0;
    bool askedAgain = false;
    std::vector<std::string> without;  // the playlists that did not have it
    bool lost = false;
    fnd::ErrorPtr error;  // the last failure, and its segment
    std::string uri;
};

// A span of either lane whose pictures or sound did not decode (the engine finds that only a moment
// before they are due). What decoded before it stays. Its copy is asked for once more from where it came
// from, the segments fetched after it kept (a transfer may have been damaged on its way); when that copy
// fails too, the source rests (a variant) and the span is taken from each other source that may have it
// (the variants the adaptive choice may take; renditions of the sound's group and language), a variant
// with everything after it: what was queued behind the span goes, and fetching goes on from that
// variant. A variant that rests is never a span's first source. None left, the span is lost: what decoded
// before it plays, and the item fails there.
struct UndecodableSpan {
    double start = 0;
    double end = 0;  // of the failed segment, then of the copy in the engine
    // Where its lane's decoded media ends: fetched media counts only to here until the span is replaced.
    double resumeAt = 0;
    std::string source;                // the playlist its copy is asked of now
    std::vector<std::string> without;  // the playlists whose copy did not decode, or that did not have it
    int attempts = 0;                  // transfers of the copy from `source` that failed
    bool replaced = false;             // its copy is in the engine
    double copyStart = -1;             // where the copy in the engine begins: a failure there is the copy's
    bool lost = false;                 // no source has a copy that decodes
    std::uint64_t id = 0;              // a reply for an earlier span is not taken for this one's
    std::uint64_t transfer = 0;        // the source's playlist or the segment, on its way
    double since = 0;                  // the clock when it first failed
    fnd::ErrorPtr error;               // the last failure, and its segment
    std::string uri;
};

// Where playback stops for good because no source has a span: the item fails when the position gets
// there, with the span's last failure.
struct LostSpan {
    double at = 0;
    fnd::ErrorPtr error;
    std::string uri;
    bool decodingEnds = false;  // `at` is where its lane's decoded media ends
};

}  // namespace detail

// Everything here belongs to the main thread. Work done elsewhere (the asset's loading, transfers,
// decryption, the key loader) comes back through later(), which runs a step on the main thread if
// the item still exists; the engine hands its decoded media over through its own queue.
struct PlayerItem::Impl {
    static constexpr double kEpsilon = 1e-4;
    // Decoded media ahead of the position that lets playback (re)start after decoding fell behind.
    static constexpr double kDecodeReadySeconds = 0.5;
    // How far the audio rendition's segments are fetched beyond the position when the variant's buffer
    // is shorter.
    static constexpr double kAudioFetchAhead = 12.0;
    // How far the subtitles' segments are fetched beyond the position when the variant's buffer is
    // shorter.
    static constexpr double kSubtitleFetchAhead = 12.0;
    // A subtitle segment that failed is asked for again this long after its first failure on the clock,
    // twice as long after its second.
    static constexpr double kSubtitleRetrySeconds = 1.0;

    // Decryption and checks run off the network thread, one segment at a time.
    static fnd::DispatchQueue& downloadQueue() {
        static auto* queue = new fnd::SerialQueue("media download");  // process-wide, never destroyed
        return *queue;
    }

    static fnd::ErrorPtr mediaError(int code, std::string text, fnd::ErrorPtr underlying = nullptr) {
        auto e = fnd::Error::make(kMediaErrorDomain, code, std::move(text));
        return underlying ? e->withUnderlyingError(std::move(underlying)) : e;
    }
    // A segment whose transfer failed each time it was asked for.
    static fnd::ErrorPtr unloadable(const std::string& uri, fnd::ErrorPtr cause) {
        const std::string why = cause->localizedDescription();
        return mediaError(MediaError::SegmentUnavailable,
                          "The segment " + uri + " could not be loaded: " + why + ".", std::move(cause));
    }

    // A fetched segment made clear on the download worker, from what the main thread gave it: the clear
    // transport stream, or why the transfer failed, or an error that names the segment and says what
    // failed (its decryption, or its demuxing when `demux` asks to read it through); and the bytes
    // received.
    struct ClearSegment {
        std::string bytes;
        fnd::ErrorPtr transferError;
        fnd::ErrorPtr error;
        std::size_t received = 0;
    };
    static ClearSegment clearSegment(const Segment& segment, const std::string& key, std::string body,
                                     const std::optional<detail::DemuxExpectation>& demux);
    // What a segment of either lane must demux as; nothing before the engine (the media libraries) is.
    std::optional<detail::DemuxExpectation> demuxExpectation(bool audio, const Segment& segment) const {
        if (!engine) return std::nullopt;
        return detail::DemuxExpectation{segment.duration, audio, !audio && info.hasVideo};
    }

    // A media playlist's reply parsed (off the main thread): the playlist, or why there is none.
    struct LoadedPlaylist {
        std::shared_ptr<const MediaPlaylist> playlist;
        fnd::ErrorPtr error;
        int status = 0;
    };
    static LoadedPlaylist parseReply(detail::FetchResult r, const std::string& url);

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
    std::uint64_t variantRequests = 0;  // numbers those transfers, as subtitleRequests does
    // The next segment pushed is the new variant's first: decoded with fresh decoders, and nothing of
    // it before switchFrom (where the previous variant's media ends) shown again.
    bool variantSwitchPending = false;
    double switchFrom = -1;
    using SwitchPoint = detail::SwitchPoint;
    std::deque<SwitchPoint> switchPoints;
    double switchChosenAt = -1;  // the clock when the switch under way was chosen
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
    // Moves on when the variant's fetching leaves what it has under way for another variant (a span that
    // did not decode taken from there with everything after it): a segment of an earlier run is not taken.
    std::uint64_t segmentRun = 1;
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
        std::uint64_t selection = 0;  // the sound's selection; the variant's fetching run (segmentRun)
        Segment segment;
        std::string body;
        int status = 0;
        double seconds = 0;
        std::uint64_t replacing = 0;  // the id of the undecodable span it is a copy of (0: none)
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
    // The clock when the start was first asked for: the press of play, or a seek asked for before the
    // item was ready (a resumed start, which plays once the seek is done).
    double startRequestedAt = -1;
    double seekStartedAt = -1;  // the clock at the seek under way

    // Media selection.
    std::uint64_t audioSelection = 0;
    std::uint64_t legibleSelection = 0;
    MediaSelectionOptionPtr audioOption;
    bool audioChosen = false;
    MediaSelectionOptionPtr legibleOption;
    std::string audioPlaylistURL;
    // The chosen rendition's playlist on its way: another choice, the item failing or going away ends it.
    std::uint64_t audioPlaylistTransfer = 0;
    SubtitleCueIndex cues;

    // The chosen subtitles' segments, fetched one at a time a little ahead of the position, as the
    // variant's are; each one's cues kept as read, and placed on the item's time (through their
    // X-TIMESTAMP-MAP and the video's timestamps) into `cues`. The work is PlayerItemSubtitles.cpp's.
    struct SubtitleSegment {
        bool done = false;     // read, or given up on
        bool givenUp = false;  // after its tries: asked for again when the position comes back to it
        int attempts = 0;
        double retryAt = 0;  // the clock before which a failed one is not asked for again
        int timeline = 0;    // the video's discontinuities before it
        std::optional<WebVTTFile> file;
    };
    std::shared_ptr<const MediaPlaylist> subtitlePlaylist;
    // The chosen subtitles' playlist is wanted (chosen, neither loaded nor failed), and its transfer under
    // way: ended as the segments' is, and asked for again when the item is given back to a player.
    bool subtitlePlaylistWanted = false;
    std::uint64_t subtitlePlaylistTransfer = 0;
    std::uint64_t subtitlePlaylistRequests = 0;  // numbers those transfers, as subtitleRequests does
    std::vector<SubtitleSegment> subtitleSegments;
    std::optional<std::size_t> subtitleFetching;
    std::uint64_t subtitleTransfer = 0;
    // Numbers the segments' transfers: a reply is taken only from the one under way (one that ended, a
    // seek or a detach away and back in one turn, may answer after the same segment was asked for anew).
    std::uint64_t subtitleRequests = 0;
    // The segment the position was in at the last look (none after a seek): the position coming to
    // another is when one given up on there is asked for again.
    std::optional<std::size_t> subtitlePositionSegment;
    std::shared_ptr<fnd::Timer> subtitleRetryTimer;
    // Where the video's timestamps meet the item's time, per run of them between discontinuities.
    std::map<int, detail::TimestampOrigin> timestampOrigins;
    std::uint64_t originsSeen = 0;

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
    // The next sound segment pushed skips what it holds before this (another rendition's segments are cut
    // elsewhere): -1, nothing.
    double audioSkipBefore = -1;

    using DamagedSpan = detail::DamagedSpan;
    std::optional<DamagedSpan> damaged;
    std::optional<DamagedSpan> audioDamaged;
    // The variant's pictures or sound, and the sound rendition's, that did not decode.
    std::optional<detail::UndecodableSpan> undecodable;
    std::optional<detail::UndecodableSpan> audioUndecodable;
    std::uint64_t lastSpanId = 0;
    // Playlists loaded for a span's copy only (another rendition's, a variant's not yet played).
    std::map<std::string, std::shared_ptr<const MediaPlaylist>> sparePlaylists;
    // Variants that failed a span lately rest (are left out of the adaptive choice) until the clock
    // passes this (kFailedVariantRestSeconds after); then they may be chosen again.
    std::map<std::size_t, double> restingUntil;
    // While another rendition serves the sound's damaged span: the chosen rendition's playlist, the
    // other's URL and until where it serves (the end of the chosen one's segment it stands in for), and
    // whether the next sound segment comes from a rendition other than the last one's.
    std::shared_ptr<const MediaPlaylist> audioChosenPlaylist;
    std::string audioAlternateURL;
    double audioAlternateUntil = 0;
    std::uint64_t audioAlternateTransfer = 0;
    std::uint64_t audioAlternateRequests = 0;  // numbers those transfers, as subtitleRequests does
    bool audioSourceChanged = false;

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
    // The variant's segments and, while the sound is a rendition of its own, its audio: both must be in,
    // also while that rendition's playlist is on its way (the pictures alone do not play). What was
    // fetched after a span that did not decode waits for the span's copy.
    double fetchedEnd() const {
        double end = audioPlaylist || audioPlaylistTransfer ? std::min(bufferEnd, audioBufferEnd) : bufferEnd;
        for (const auto* span : {&undecodable, &audioUndecodable})
            if (*span && !(*span)->replaced) end = std::min(end, (*span)->resumeAt);
        return end;
    }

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
    void segmentArrived(int index, std::uint64_t generation, std::uint64_t run, ClearSegment clear,
                        int status, double seconds);
    void audioSegmentArrived(int index, std::uint64_t generation, std::uint64_t selection, ClearSegment clear,
                             int httpStatus, double seconds);
    void fail(fnd::ErrorPtr error, const std::string& uri);
    // Damaged segments (PlayerItemRecovery.cpp): the failure of one, the fetch of its span from the
    // variant that comes next (false while its playlist loads), the sound's other renditions, and the
    // span no source had, once fetching has stopped there.
    void segmentDamaged(int index, ClearSegment clear, double seconds);
    // A segment refused after its tries (an HTTP error): its span is taken from another variant. False
    // when the item failed instead: a transfer that got no answer at all (a network that is down).
    bool segmentRefused(const Segment& segment, const fnd::ErrorPtr& failure, int httpStatus);
    bool resting(std::size_t variantIndex) const;
    // The variant in use does not have the damaged span: it rests, and another is tried or the span is lost.
    void variantFailedSpan();
    bool recoverVariant(double pos);
    // Among the variants that may still have a span (not `without`), the one the adaptive choice takes.
    std::optional<std::size_t> fallbackVariant(const std::vector<std::string>& without, double pos) const;
    std::optional<std::size_t> variantWithURL(const std::string& url) const;
    // The variants the adaptive choice may take now: the usable ones, without those resting or known
    // not to have the span that did not decode (all of them when that leaves none).
    std::vector<std::size_t> choosableVariants() const;
    detail::VariantConditions variantConditions(double pos) const;
    // A segment the engine could not decode: its span alone is fetched again, from the same source once
    // more, then from another, and takes its place. False when the item failed instead (none has it).
    bool segmentUndecodable(const detail::EngineError& failure, double pos);
    std::optional<detail::UndecodableSpan>& undecodableIn(detail::Lane lane) {
        return lane == detail::Lane::Audio ? audioUndecodable : undecodable;
    }
    std::shared_ptr<const MediaPlaylist> knownPlaylist(const std::string& url) const;
    void fetchReplacement(detail::Lane lane);
    void replacementPlaylistLoaded(detail::Lane lane, std::uint64_t id, const std::string& url,
                                   const LoadedPlaylist& loaded);
    void replacementArrived(detail::Lane lane, std::uint64_t id, std::uint64_t gen, std::uint64_t selection,
                            const Segment& segment, ClearSegment clear, int httpStatus, double seconds);
    // The span's source does not have a copy that decodes: the next one, or the span is lost.
    void replacementSourceFailed(detail::Lane lane);
    // Leaves the span's source out (a variant rests) and takes the next that may have it; false when
    // none is left.
    bool nextSpanSource(detail::Lane lane, double pos);
    // Takes the next source that may have the span (not `without`): a variant's with everything after the
    // span (what was queued behind it goes). False when none is left.
    bool moveSpanOn(detail::Lane lane, double pos);
    void dropBehindSpan();
    // No source has the span: what decoded before it plays, and the item fails there (evaluate()).
    void loseSpan(detail::Lane lane);
    // The copy from another variant is in: the access log's switch there, and fetching goes on after the
    // copy in its variant.
    void continueAfterCopy(const detail::UndecodableSpan& span, const Segment& copy);
    // The copy from another rendition ends where the chosen one's segments do not: the sound goes on from
    // the copy's end (what was queued behind the span goes), from the copy's rendition until past the
    // span, then from the chosen one.
    void soundAfterCopy(const detail::UndecodableSpan& span, double copyEnd);
    void forgetUndecodable(detail::Lane lane);
    std::size_t variantAt(double time) const;
    void audioSegmentDamaged(int index, ClearSegment clear, double seconds);
    bool audioSegmentRefused(const Segment& segment, const fnd::ErrorPtr& failure, int httpStatus);
    // The rendition at `url` does not have the sound's damaged span: another is tried, or the span is lost.
    void audioRenditionFailedSpan(const std::string& url);
    // Where the sound is fetched from: the rendition serving its damaged span, else the chosen one.
    const std::string& audioSourceURL() const {
        return audioAlternateURL.empty() ? audioPlaylistURL : audioAlternateURL;
    }
    std::optional<std::string> alternateRendition(const std::vector<std::string>& without) const;
    void loadAudioAlternate(const std::string& url);
    void serveAudioFrom(std::shared_ptr<const MediaPlaylist> other, const std::string& url, double until);
    void audioAlternateLoaded(const std::string& url, std::uint64_t request, const LoadedPlaylist& loaded);
    // Back on the chosen rendition after its damaged span, or forgetting the damage (a seek, another
    // choice), with (endAudioRecovery) or without (endAudioDamage) a span that did not decode.
    void returnToChosenAudio();
    void continueAudioAt(double time);
    void endAudioDamage();
    void endAudioRecovery();
    // The sound rendition fetched afresh from the segment at `position`, on the chosen rendition.
    void restartAudioAt(double position);
    // The first span no source has, of either lane (fetching stops there, or what decoded before it ends
    // there).
    std::optional<detail::LostSpan> lostSpan() const;
    void logError(const std::string& uri, long status, const fnd::ErrorPtr& error, std::string comment);
    // A new event of the access log: playback starts (or starts again after a seek) at `offset`, or,
    // `switched`, the position reached a variant switch there; `startupTime` is its own, from its start
    // (the press of play, the seek, the choice of the variant) until it could play.
    void newAccessLogEvent(double now, double offset, double startupTime, bool switched = false);
    // One segment transfer of either lane: the throughput estimate takes it, the access log counts its
    // request, bytes and observed bitrate.
    void countTransfer(std::size_t bytes, double seconds, double mediaSeconds);
    // Before the next segment's fetch: the variant it comes from, switching when the choice moves.
    // False while the chosen variant's media playlist loads (the fetch waits for it).
    bool adaptVariant(double pos);
    void loadVariantPlaylist(std::size_t index);
    void variantPlaylistLoaded(std::uint64_t request, std::size_t index, const std::string& url,
                               const LoadedPlaylist& loaded);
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
    // Subtitles: a new choice (nothing shown until its segments are in), its playlist, the next
    // segment to fetch, one fetched, and the cues placed again when the video's timestamps moved.
    void clearSubtitles();
    void loadSubtitles(MediaSelectionOptionPtr option, std::uint64_t selection);
    void subtitlePlaylistLoaded(std::uint64_t selection, std::shared_ptr<const MediaPlaylist> loaded);
    void pumpSubtitles();
    // The subtitle transfers under way (the playlist's, a segment's), and a retry waiting for its time,
    // end (the item is taken from its player, fails or goes away); what was read stays.
    void stopSubtitleFetching();
    void subtitleSegmentArrived(std::uint64_t request, std::size_t index, std::optional<WebVTTFile> file,
                                const fnd::ErrorPtr& failure, int status);
    bool takeTimestampOrigins();
    void placeSubtitleCues();
    int timelineAt(double time) const;
    // What of the chosen subtitles cannot be shown (the playlist: none; a segment: its cues), said in the
    // error log and the program's log.
    void subtitlesFailed(const std::string& uri, long status, const fnd::ErrorPtr& failure,
                         std::string comment);
};

}  // namespace media
