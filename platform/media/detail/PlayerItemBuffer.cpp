// The player item's position and the buffer ahead of it: evaluation once a frame, the timers, the
// segments of the variant in use with their keys, seeking, and the access and error logs.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <numeric>

#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "media/ContentKey.h"
#include "media/detail/PlayerItemState.h"

namespace media {

PlayerItem::Impl::ClearSegment PlayerItem::Impl::clearSegment(
    const Segment& segment, const std::string& key, std::string body,
    const std::optional<detail::DemuxExpectation>& demux) {
    ClearSegment out;
    out.received = body.size();
    auto failed = [&](int code, const std::string& what) {
        out.error = mediaError(code, "The segment " + segment.uri + " " + what + ".");
        return std::move(out);
    };
    // A reply cut short is said to be so, not taken for the wrong key or for damage.
    constexpr std::size_t kAESBlock = 16;
    if (segment.byteRange && std::int64_t(body.size()) < segment.byteRange->length)
        return failed(MediaError::SegmentUnavailable,
                      "is incomplete: " + std::to_string(body.size()) + " of its " +
                          std::to_string(segment.byteRange->length) + " bytes came");
    if (body.empty()) return failed(MediaError::SegmentUnavailable, "is incomplete: no bytes of it came");
    if (encrypted(segment) && body.size() % kAESBlock != 0)
        return failed(MediaError::SegmentUnavailable, "is incomplete: its " + std::to_string(body.size()) +
                                                          " bytes are no whole number of AES blocks");
    if (encrypted(segment)) {
        auto iv = segment.key->iv ? *segment.key->iv : ivForSequenceNumber(segment.sequenceNumber);
        auto decrypted = decryptAES128(std::move(body), key, iv);
        if (!decrypted) return failed(MediaError::DecryptionFailed, "could not be decrypted with its key");
        body = std::move(*decrypted);
        // CBC carries no check of its own: damaged bytes (or another key) may decrypt without a padding
        // error, to something else. The code stays the decryption's, which cannot tell the two apart.
        if (!segment.map && !isTransportStream(body))
            return failed(MediaError::DecryptionFailed, "was decrypted, but is not an MPEG transport stream");
    } else if (!segment.map && !isTransportStream(body)) {
        return failed(MediaError::DecodingFailed, "is not an MPEG transport stream");
    }
    if (demux && !segment.map)
        if (auto undemuxable = detail::checkDemuxes(body, *demux))
            return failed(MediaError::DecodingFailed, undemuxable->localizedDescription());
    out.bytes = std::move(body);
    return out;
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
    while (!switchPoints.empty() && switchPoints.front().at <= pos + kEpsilon) {
        const SwitchPoint reached = switchPoints.front();
        switchPoints.pop_front();
        if (effectiveRate > 0 && !accessEvents.empty())
            accessEvents.back().durationWatched += std::max(0.0, reached.at - watchedFrom);
        watchedFrom = std::max(watchedFrom, reached.at);
        playingVariant = reached.variant;
        newAccessLogEvent(now, reached.at, reached.startupTime, true);
        newEvent = true;
    }
    if (effectiveRate > 0 && !accessEvents.empty())
        accessEvents.back().durationWatched += std::max(0.0, pos - watchedFrom);
    anchorPos = pos;
    anchorClock = now;
    // What was buffered before a span that no source has has played: the failure is said now. So is a
    // span that no variant could decode, once what decoded before it has played.
    auto lost = lostSpan();
    auto reached = [&] {
        return lost && (pos >= lost->at - kEpsilon ||
                        (lost->decodingEnds && decodeSaturated && pos >= playableEnd() - kEpsilon));
    };
    bool lostReached = reached();
    if (!lostReached && decodeError && segmentUndecodable(*decodeError, pos)) {
        // The span is fetched again, or lost: what the engine has now.
        decodeError.reset();
        lost = lostSpan();
        changed |= kLoadedChange;
        const auto progress = engine->progress();
        decodedEnd = progress.decodedEnd;
        decodedAll = progress.decodedAll;
        decodeSaturated = progress.saturated;
        lostReached = reached();
    }
    if (lostReached || decodeError) {
        if (newEvent)
            fnd::NotificationCenter::defaultCenter().post(kPlayerItemNewAccessLogEntryNotification,
                                                          protector);
        if (lostReached) fail(lost->error, lost->uri);
        return;
    }
    for (auto* span : {&undecodable, &audioUndecodable})
        if (*span && (*span)->replaced && decodedEnd >= (*span)->end - kEpsilon) span->reset();
    const bool haveAll = endList && fetchedEnd() >= duration - kEpsilon;
    // Everything that can be fetched is in: to the end, or to a span that no source has.
    const bool fetchedAll = haveAll || (lost && fetchedEnd() >= lost->at - kEpsilon);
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
    if (status == PlayerItemStatus::ReadyToPlay && !seeking) {
        // Empty ends when a segment at the position is in; playback (re)starts once likely to keep up,
        // which after a stall needs the threshold again.
        if (fetchedAhead > kEpsilon) setEmpty(false);
        if ((fetchedAll || fetchedAhead >= kLikelyToKeepUpSeconds - kEpsilon) && decodeReady) setLikely(true);
        if (playerRate > 0 && effectiveRate == 0 && !ended && likelyToKeepUp && decodeReady &&
            ahead > kEpsilon)
            effectiveRate = playerRate;
    }
    if (effectiveRate > 0) untilBoundary = (playableEnd() - pos) / effectiveRate;
    const double rate = effectiveRate;
    // Waiting for the decoder alone: it says when it has caught up.
    if (engine && playerRate > 0 && effectiveRate == 0 && !ended && !decodeReady && !seeking)
        engine->wakeWhenDecodedTo(pos + kDecodeReadySeconds);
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
    pumpSubtitles();
    pumpAudio();
    if (!loaded || status == PlayerItemStatus::Failed || inFlight || !attached || !playlist) return;
    if (nextIndex >= int(playlist->segments.size()) || (damaged && damaged->lost)) return;
    // A span that did not decode, taken from another variant with what follows it: fetching goes on after
    // its copy. Lost, it stops there.
    if (undecodable && (undecodable->lost || (!undecodable->replaced && !undecodable->without.empty())))
        return;
    const double pos = position(fnd::currentClock().now());
    if (bufferEnd - pos >= kForwardBufferSeconds && !seeking) return;
    if (!(damaged ? recoverVariant(pos) : adaptVariant(pos))) return;
    const Segment& s = playlist->segments[std::size_t(nextIndex)];
    if (encrypted(s) && !keys.contains(s.key->uri)) askForKeyOf(s);
    inFlight = true;
    fetchSegment(nextIndex, generation);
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
                       (!waiting.audio && !waiting.replacing && waiting.selection != segmentRun) ||
                       status == PlayerItemStatus::Failed;
    if (stale) return;
    if (!waiting.replacing) (waiting.audio ? audioTransfer : transfer) = 0;
    if (auto found = keys.find(waiting.segment.key->uri); found != keys.end())
        return decryptAndDeliver(std::move(waiting), found->second);
    askForKeyOf(waiting.segment);
    awaitingKey.push_back(std::move(waiting));
}

void PlayerItem::Impl::decryptAndDeliver(AwaitingKey waiting, std::string key) {
    auto demux = demuxExpectation(waiting.audio, waiting.segment);
    downloadQueue().async([weak = weak(), waiting = std::move(waiting), key = std::move(key),
                           demux]() mutable {
        auto clear = clearSegment(waiting.segment, key, std::move(waiting.body), demux);
        later(weak, [w = std::move(waiting), clear = std::move(clear)](Impl& d) mutable {
            if (w.replacing)
                d.replacementArrived(w.audio ? detail::Lane::Audio : detail::Lane::Main, w.replacing,
                                     w.generation, w.selection, w.segment, std::move(clear), w.status,
                                     w.seconds);
            else if (w.audio)
                d.audioSegmentArrived(w.index, w.generation, w.selection, std::move(clear), w.status,
                                      w.seconds);
            else
                d.segmentArrived(w.index, w.generation, w.selection, std::move(clear), w.status, w.seconds);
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
        [weak = weak(), index, gen, run = segmentRun, segment = s, key,
         demux = demuxExpectation(false, s)](detail::FetchResult r) {
            if (r.error) {
                return later(weak, [index, gen, run, error = r.error, status = r.status](Impl& d) {
                    d.segmentArrived(index, gen, run, ClearSegment{{}, error, nullptr}, status, 0);
                });
            }
            if (key.empty() && encrypted(segment))
                return later(weak, [waiting = AwaitingKey{false, index, gen, run, segment, std::move(r.body),
                                                          r.status, r.receiveSeconds}](Impl& d) mutable {
                    d.segmentAwaitingKey(std::move(waiting));
                });
            downloadQueue().async([weak, index, gen, run, segment, key, demux, body = std::move(r.body),
                                   seconds = r.receiveSeconds, status = r.status]() mutable {
                later(weak, [index, gen, run, clear = clearSegment(segment, key, std::move(body), demux),
                             status, seconds](Impl& d) mutable {
                    d.segmentArrived(index, gen, run, std::move(clear), status, seconds);
                });
            });
        },
        range);
}

void PlayerItem::Impl::segmentArrived(int index, std::uint64_t gen, std::uint64_t run, ClearSegment clear,
                                      int httpStatus, double seconds) {
    if (gen != generation || run != segmentRun || !playlist) return;
    auto protector = owner.shared_from_this();
    transfer = 0;
    const Segment segment = playlist->segments[std::size_t(index)];
    if (auto failed = clear.transferError) {
        if (failed->is(fnd::kURLErrorDomain, fnd::URLError::Cancelled)) return;
        logError(segment.uri, httpStatus ? httpStatus : failed->code(), failed, "segment request failed");
        inFlight = false;
        // Asked for again; after its tries, another variant may have it.
        if (++attempts < kSegmentAttempts || segmentRefused(segment, failed, httpStatus)) evaluate();
        return;
    }
    if (clear.error) return segmentDamaged(index, std::move(clear), seconds);
    damaged.reset();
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
    const double now = fnd::currentClock().now();
    if (variantSwitchPending) {
        // The new variant could play from here: the switch's event, when the position gets there,
        // says how long that took.
        const std::size_t before = switchPoints.empty() ? playingVariant : switchPoints.back().variant;
        if (variant != before)
            switchPoints.push_back(SwitchPoint{
                switchFrom, variant, switchChosenAt >= 0 ? std::max(0.0, now - switchChosenAt) : 0.0});
        switchChosenAt = -1;
    }
    variantSwitchPending = false;
    inFlight = false;
    attempts = 0;
    if (bufferEnd <= bufferStart) bufferStart = segment.startTime;
    bufferEnd = segment.startTime + segment.duration;
    nextIndex = index + 1;
    if (status == PlayerItemStatus::Unknown) {
        status = PlayerItemStatus::ReadyToPlay;
        changed |= kStatusChange;
        // From the press of play (or the seek of a resumed start); ready before it, it could play at once.
        newAccessLogEvent(now, anchorPos, startRequestedAt >= 0 ? now - startRequestedAt : 0.0);
        newEvent = true;
    } else if (seeking) {
        newAccessLogEvent(now, anchorPos, seekStartedAt >= 0 ? now - seekStartedAt : 0.0);
        newEvent = true;
    }
    // A seek asked for before the item was ready is part of its start: the start's event is the seek's.
    if (seeking) {
        seeking = false;
        seekDone = std::exchange(pendingSeek, nullptr);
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

void PlayerItem::Impl::newAccessLogEvent(double now, double offset, double startupTime, bool switched) {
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
    e.startupTime = std::max(0.0, startupTime);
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
    detail::cancelFetch(std::exchange(audioAlternateTransfer, 0));
    detail::cancelFetch(std::exchange(audioPlaylistTransfer, 0));
    stopSubtitleFetching();
    forgetUndecodable(detail::Lane::Main);
    forgetUndecodable(detail::Lane::Audio);
    loadingVariant.reset();
    auto seekDone = std::exchange(pendingSeek, nullptr);
    seeking = false;
    // Nothing moves or is shown after a failure.
    boundaryTimer.reset();
    tickTimer.reset();
    frameTimer.reset();
    if (engine) {
        engine->present(anchorPos, false, 0);
        engine->dropQueued();
    }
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
    anchorClock = seekStartedAt = fnd::currentClock().now();
    if (status == PlayerItemStatus::Unknown && startRequestedAt < 0) startRequestedAt = seekStartedAt;
    effectiveRate = 0;
    if (loaded) {
        nextIndex = std::max(playlist->segmentIndexAt(target), 0);
        bufferStart = bufferEnd = playlist->segments[std::size_t(nextIndex)].startTime;
    }
    // Decoding starts again at the target, on a new timestamp origin, from the variant in use.
    if (engine) engine->flush();
    switchPoints.clear();
    variantSwitchPending = false;
    switchChosenAt = -1;
    playingVariant = variant;
    decodedEnd = -1;
    decodedAll = false;
    freshOrigin = true;
    // A damaged span is tried afresh when the position comes to it again, and so is a subtitle segment
    // given up on.
    damaged.reset();
    forgetUndecodable(detail::Lane::Main);
    subtitlePositionSegment.reset();
    restartAudioAt(target);
    setBufferEmpty(true, changed);
    setLikelyToKeepUp(false, changed);
    if (superseded) superseded(false);
    notify(changed);
    evaluate();
}

}  // namespace media
