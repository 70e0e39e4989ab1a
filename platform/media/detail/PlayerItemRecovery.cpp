// The player item's damaged segments: a segment that came but does not decrypt or demux is asked for
// once more, then its span is taken from another source that has it (a variant the adaptive choice may
// take, or a rendition of the sound's group and language); so is one the server refused after its tries.
// Only when none has it does playback fail, and only once what was buffered before it has played:
// fetching stops at the span, and evaluate() fails the item when the position reaches it. A variant that
// failed a span rests for a while. Pictures or sound that do not decode are found by the engine just
// before they are due: what decoded before them stays and their span is fetched again, once more from the
// same source (what was fetched after it staying), then from another: a variant's copy with everything
// after it. None has it, what decoded before it plays and the item fails there.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "media/detail/PlayerItemState.h"

namespace media {

namespace {

bool listed(const std::vector<std::string>& urls, const std::string& url) {
    return std::find(urls.begin(), urls.end(), url) != urls.end();
}

// Whether the segment holds the span's start: the same span, whichever playlist it came from.
bool holds(const Segment& segment, double time) {
    return segment.startTime <= time + 1e-4 && time < segment.startTime + segment.duration - 1e-4;
}

// Records the damage of `segment` in `span` (a new span unless the recorded one holds the segment), as
// asked for once more; whether it had been already.
bool recordDamage(std::optional<detail::DamagedSpan>& span, const Segment& segment, fnd::ErrorPtr error) {
    if (!span || !holds(segment, span->start)) span.emplace().start = segment.startTime;
    span->error = std::move(error);
    span->uri = segment.uri;
    return std::exchange(span->askedAgain, true);
}

// The rendition's CHARACTERISTICS as a set: the same ones in another order are the same.
std::vector<std::string> characteristicsOf(const Rendition& rendition) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from <= rendition.characteristics.size()) {
        std::size_t comma = rendition.characteristics.find(',', from);
        if (comma == std::string::npos) comma = rendition.characteristics.size();
        std::string one = rendition.characteristics.substr(from, comma - from);
        const auto first = one.find_first_not_of(" \t");
        const auto last = one.find_last_not_of(" \t");
        if (first != std::string::npos) out.push_back(one.substr(first, last - first + 1));
        from = comma + 1;
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace

detail::VariantConditions PlayerItem::Impl::variantConditions(double pos) const {
    detail::VariantConditions conditions;
    conditions.estimate = estimator.estimate();
    conditions.bufferAhead = std::max(0.0, bufferEnd - pos);
    const int next = std::clamp(nextIndex, 0, int(playlist->segments.size()) - 1);
    conditions.segmentDuration = playlist->segments[std::size_t(next)].duration;
    conditions.peakBitRate = peakBitRate;
    conditions.layerPixels = layerPixels;
    return conditions;
}

std::optional<detail::LostSpan> PlayerItem::Impl::lostSpan() const {
    std::optional<detail::LostSpan> first;
    auto consider = [&first](double at, const fnd::ErrorPtr& error, const std::string& uri, bool decoding) {
        if (!first || at < first->at) first = detail::LostSpan{at, error, uri, decoding};
    };
    for (const auto* span : {&damaged, &audioDamaged})
        if (*span && (*span)->lost) consider((*span)->start, (*span)->error, (*span)->uri, false);
    for (const auto* span : {&undecodable, &audioUndecodable})
        if (*span && (*span)->lost) consider((*span)->resumeAt, (*span)->error, (*span)->uri, true);
    return first;
}

void PlayerItem::Impl::segmentDamaged(int index, ClearSegment clear, double seconds) {
    const Segment& segment = playlist->segments[std::size_t(index)];
    logError(segment.uri, clear.error->code(), clear.error, "damaged segment");
    countTransfer(clear.received, seconds, 0);
    inFlight = false;
    // The first time, the same segment once more (a transfer may have been damaged on its way); after
    // that, this variant does not have the span.
    if (recordDamage(damaged, segment, clear.error)) variantFailedSpan();
    evaluate();
}

bool PlayerItem::Impl::segmentRefused(const Segment& segment, const fnd::ErrorPtr& failure, int httpStatus) {
    attempts = 0;
    auto error = unloadable(segment.uri, failure);
    if (!detail::refusedBySource(failure, httpStatus)) {
        fail(std::move(error), segment.uri);
        return false;
    }
    VLOG_WARNING("refused by the server: ", error->localizedDescription());
    recordDamage(damaged, segment, std::move(error));  // its tries count as the asking again
    variantFailedSpan();
    return true;
}

void PlayerItem::Impl::variantFailedSpan() {
    const double now = fnd::currentClock().now();
    damaged->without.push_back(playlistURLOf(variant));
    if (master) restingUntil[variant] = now + kFailedVariantRestSeconds;
    if (!fallbackVariant(damaged->without, position(now))) damaged->lost = true;
}

// Among the variants the adaptive choice may take, those that may still have the span, chosen as the
// adaptive choice would (one above the item's peak bit rate is still better than none, and so is one
// that rests).
std::optional<std::size_t> PlayerItem::Impl::fallbackVariant(const std::vector<std::string>& without,
                                                             double pos) const {
    if (!master) return std::nullopt;
    const double now = fnd::currentClock().now();
    std::vector<std::size_t> left, resting;
    for (std::size_t i : usableVariants) {
        if (listed(without, playlistURLOf(i))) continue;
        const auto rest = restingUntil.find(i);
        (rest != restingUntil.end() && rest->second > now ? resting : left).push_back(i);
    }
    if (left.empty()) left = std::move(resting);
    if (left.empty()) return std::nullopt;
    return detail::chooseVariant(master->variants, left, variant, variantConditions(pos));
}

std::optional<std::size_t> PlayerItem::Impl::variantWithURL(const std::string& url) const {
    if (!master) return url == playlistURL ? std::optional<std::size_t>(variant) : std::nullopt;
    for (std::size_t i = 0; i < master->variants.size(); ++i)
        if (master->variants[i].uri == url) return i;
    return std::nullopt;
}

bool PlayerItem::Impl::resting(std::size_t variantIndex) const {
    const auto rest = restingUntil.find(variantIndex);
    return rest != restingUntil.end() && rest->second > fnd::currentClock().now();
}

std::vector<std::size_t> PlayerItem::Impl::choosableVariants() const {
    const double now = fnd::currentClock().now();
    std::vector<std::size_t> awake, withSpan;
    for (std::size_t i : usableVariants) {
        if (undecodable && listed(undecodable->without, playlistURLOf(i))) continue;
        withSpan.push_back(i);
        const auto rest = restingUntil.find(i);
        if (rest == restingUntil.end() || rest->second <= now) awake.push_back(i);
    }
    if (!awake.empty()) return awake;
    return withSpan.empty() ? usableVariants : withSpan;
}

bool PlayerItem::Impl::recoverVariant(double pos) {
    if (!listed(damaged->without, playlistURLOf(variant))) return true;  // asked for once more
    if (loadingVariant) return false;                                    // the playlist under way first
    const auto next = fallbackVariant(damaged->without, pos);
    if (!next) {
        // The last candidate's playlist did not load: the span is lost, said at the next evaluation.
        damaged->lost = true;
        arm(boundaryTimer, 0);
        return false;
    }
    if (switchChosenAt < 0) switchChosenAt = fnd::currentClock().now();
    if (auto loadedPlaylist = variantPlaylists.find(*next); loadedPlaylist != variantPlaylists.end()) {
        switchVariant(*next, loadedPlaylist->second);
        return true;
    }
    loadVariantPlaylist(*next);
    return false;
}

// The variant whose segment plays at `time`: the last switch the buffer makes at or before it.
std::size_t PlayerItem::Impl::variantAt(double time) const {
    std::size_t at = playingVariant;
    for (const SwitchPoint& point : switchPoints)
        if (point.at <= time + kEpsilon) at = point.variant;
    return at;
}

bool PlayerItem::Impl::segmentUndecodable(const detail::EngineError& failure, double pos) {
    const bool audio = failure.lane == detail::Lane::Audio;
    logError(failure.segment, failure.error->code(), failure.error,
             audio ? "damaged audio segment" : "damaged segment");
    VLOG_WARNING("undecodable ", audio ? "sound: " : "pictures: ", failure.error->localizedDescription());
    auto& span = undecodableIn(failure.lane);
    const double resumeAt = std::max(engine->restartAfterFailure(), failure.startTime);
    const bool copyFailed =
        span && span->replaced && std::abs(failure.startTime - span->copyStart) < kEpsilon;
    if (!copyFailed) {
        if (span) detail::cancelFetch(span->transfer);
        span.emplace();
        span->start = failure.startTime;
        span->end = failure.startTime + failure.duration;
        span->id = ++lastSpanId;
        span->since = fnd::currentClock().now();
    }
    span->error = failure.error;
    span->uri = failure.segment;
    span->replaced = false;
    span->resumeAt = resumeAt;
    bool someSource = true;
    if (copyFailed) {
        // The copy from this source did not decode either.
        detail::cancelFetch(std::exchange(span->transfer, 0));
        someSource = nextSpanSource(failure.lane, pos);
    } else if (audio) {
        // First once more from where it came from: a transfer may have been damaged on its way.
        span->source = audioPlaylistURL;
    } else {
        const std::size_t from = variantAt(failure.startTime);
        span->source = playlistURLOf(from);
        // A variant that rests failed a span lately: it is no first source, and what it has after the
        // span is not kept either.
        if (master && resting(from)) {
            span->without.push_back(span->source);
            someSource = moveSpanOn(failure.lane, pos);
        }
    }
    if (someSource)
        fetchReplacement(failure.lane);
    else
        loseSpan(failure.lane);
    return status != PlayerItemStatus::Failed;
}

std::shared_ptr<const MediaPlaylist> PlayerItem::Impl::knownPlaylist(const std::string& url) const {
    if (auto spare = sparePlaylists.find(url); spare != sparePlaylists.end()) return spare->second;
    if (!audioPlaylistURL.empty() && url == audioPlaylistURL)
        return audioChosenPlaylist ? audioChosenPlaylist : audioPlaylist;
    if (!audioAlternateURL.empty() && url == audioAlternateURL) return audioPlaylist;
    if (!master) return url == playlistURL ? playlist : nullptr;
    if (const auto index = variantWithURL(url))
        if (auto found = variantPlaylists.find(*index); found != variantPlaylists.end()) return found->second;
    return nullptr;
}

void PlayerItem::Impl::fetchReplacement(detail::Lane lane) {
    const bool audio = lane == detail::Lane::Audio;
    auto& span = *undecodableIn(lane);
    const std::string url = span.source;
    const auto source = knownPlaylist(url);
    if (!source) {
        span.transfer = detail::fetch(url, [weak = weak(), lane, id = span.id, url](detail::FetchResult r) {
            later(weak, [lane, id, url, loaded = parseReply(std::move(r), url)](Impl& d) {
                d.replacementPlaylistLoaded(lane, id, url, loaded);
            });
        });
        return;
    }
    // The failed segment again from where it came from; from another source, its segment that holds the
    // first picture or sound that did not decode (sources need not cut their segments at the same times).
    const double time =
        span.without.empty() ? span.start : std::clamp(span.resumeAt, span.start, span.end - 2 * kEpsilon);
    const auto at = std::find_if(source->segments.begin(), source->segments.end(),
                                 [&](const Segment& s) { return holds(s, time); });
    if (at == source->segments.end()) {
        char where[64];
        std::snprintf(where, sizeof where, "playlist has no segment at %.3f s", time);
        logError(url, 0, nullptr, where);
        return replacementSourceFailed(lane);
    }
    const Segment& s = *at;
    std::string key;
    if (encrypted(s)) {
        if (auto found = keys.find(s.key->uri); found != keys.end())
            key = found->second;
        else
            askForKeyOf(s);
    }
    std::optional<std::pair<std::int64_t, std::int64_t>> range;
    if (s.byteRange) range = std::pair{s.byteRange->offset, s.byteRange->length};
    span.transfer = detail::fetch(
        s.uri,
        [weak = weak(), lane, audio, id = span.id, gen = generation, selection = audioSelection, segment = s,
         key, demux = demuxExpectation(audio, s)](detail::FetchResult r) {
            if (r.error)
                return later(
                    weak, [lane, id, gen, selection, segment, error = r.error, status = r.status](Impl& d) {
                        d.replacementArrived(lane, id, gen, selection, segment,
                                             ClearSegment{{}, error, nullptr}, status, 0);
                    });
            if (key.empty() && encrypted(segment))
                return later(weak, [waiting = AwaitingKey{audio, 0, gen, selection, segment,
                                                          std::move(r.body), r.status, r.receiveSeconds, id}](
                                       Impl& d) mutable { d.segmentAwaitingKey(std::move(waiting)); });
            downloadQueue().async([weak, lane, id, gen, selection, segment, key, demux,
                                   body = std::move(r.body), seconds = r.receiveSeconds,
                                   status = r.status]() mutable {
                later(weak, [lane, id, gen, selection, segment,
                             clear = clearSegment(segment, key, std::move(body), demux), status,
                             seconds](Impl& d) mutable {
                    d.replacementArrived(lane, id, gen, selection, segment, std::move(clear), status,
                                         seconds);
                });
            });
        },
        range);
}

void PlayerItem::Impl::replacementPlaylistLoaded(detail::Lane lane, std::uint64_t id, const std::string& url,
                                                 const LoadedPlaylist& loaded) {
    auto& span = undecodableIn(lane);
    if (!span || span->id != id || span->source != url || span->replaced) return;
    span->transfer = 0;
    if (loaded.error) {
        if (loaded.error->is(fnd::kURLErrorDomain, fnd::URLError::Cancelled)) return;
        logError(url, loaded.status ? loaded.status : loaded.error->code(), loaded.error,
                 lane == detail::Lane::Audio ? "audio rendition playlist" : "variant playlist");
        return replacementSourceFailed(lane);
    }
    // A variant's is kept where a switch to it finds it.
    if (const auto index = variantWithURL(url); index && master && lane == detail::Lane::Main)
        variantPlaylists[*index] = loaded.playlist;
    else
        sparePlaylists[url] = loaded.playlist;
    fetchReplacement(lane);
}

void PlayerItem::Impl::replacementArrived(detail::Lane lane, std::uint64_t id, std::uint64_t gen,
                                          std::uint64_t selection, const Segment& segment, ClearSegment clear,
                                          int httpStatus, double seconds) {
    const bool audio = lane == detail::Lane::Audio;
    auto& span = undecodableIn(lane);
    if (gen != generation || (audio && selection != audioSelection) || !span || span->id != id ||
        span->replaced || span->lost)
        return;
    span->transfer = 0;
    if (auto failed = clear.transferError) {
        if (failed->is(fnd::kURLErrorDomain, fnd::URLError::Cancelled)) return;
        logError(segment.uri, httpStatus ? httpStatus : failed->code(), failed,
                 audio ? "audio segment request failed" : "segment request failed");
        span->error = unloadable(segment.uri, failed);
        span->uri = segment.uri;
        // Asked for again, as any segment is; after its tries another source may have it, unless the
        // transfer got no answer at all (a network that is down).
        if (++span->attempts < kSegmentAttempts) return fetchReplacement(lane);
        if (!detail::refusedBySource(failed, httpStatus)) {
            const auto error = span->error;  // failing forgets the span
            return fail(error, segment.uri);
        }
        VLOG_WARNING("refused by the server: ", span->error->localizedDescription());
        return replacementSourceFailed(lane);
    }
    countTransfer(clear.received, seconds, 0);
    if (clear.error) {
        logError(segment.uri, clear.error->code(), clear.error,
                 audio ? "damaged audio segment" : "damaged segment");
        span->error = clear.error;
        span->uri = segment.uri;
        return replacementSourceFailed(lane);
    }
    const bool elsewhere = !span->without.empty();
    const double copyEnd = segment.startTime + segment.duration;
    detail::EngineSegment pushed{segment.uri,
                                 segment.startTime,
                                 segment.duration,
                                 segment.discontinuity,
                                 endList && copyEnd >= duration - kEpsilon,
                                 -1.0,
                                 std::make_shared<const std::string>(std::move(clear.bytes))};
    pushed.newVariant = elsewhere;
    // Another rendition's segment that ends elsewhere than the span: the sound goes on from the copy's end
    // instead of what was queued behind the span.
    if (audio && elsewhere && std::abs(copyEnd - span->end) > kEpsilon) soundAfterCopy(*span, copyEnd);
    engine->replaceFailed(lane, std::move(pushed));
    span->replaced = true;
    span->copyStart = segment.startTime;
    span->end = copyEnd;
    if (!audio && elsewhere) continueAfterCopy(*span, segment);
    notify(kLoadedChange);
    evaluate();
}

void PlayerItem::Impl::replacementSourceFailed(detail::Lane lane) {
    if (!nextSpanSource(lane, position(fnd::currentClock().now()))) return loseSpan(lane);
    fetchReplacement(lane);
}

bool PlayerItem::Impl::nextSpanSource(detail::Lane lane, double pos) {
    auto& span = *undecodableIn(lane);
    span.without.push_back(span.source);
    if (const auto from = variantWithURL(span.source); from && master && lane == detail::Lane::Main)
        restingUntil[*from] = fnd::currentClock().now() + kFailedVariantRestSeconds;
    return moveSpanOn(lane, pos);
}

bool PlayerItem::Impl::moveSpanOn(detail::Lane lane, double pos) {
    auto& span = *undecodableIn(lane);
    span.attempts = 0;
    std::optional<std::string> next;
    if (lane == detail::Lane::Audio) {
        next = alternateRendition(span.without);
    } else if (const auto index = fallbackVariant(span.without, pos)) {
        next = playlistURLOf(*index);
    }
    if (!next) return false;
    span.source = *next;
    if (lane == detail::Lane::Main) dropBehindSpan();
    return true;
}

// What the variant's fetching queued or has under way behind the span goes: it comes again from the
// span's source, after the copy.
void PlayerItem::Impl::dropBehindSpan() {
    const auto& span = *undecodable;
    engine->dropQueuedBehindFailure(detail::Lane::Main);
    ++segmentRun;
    detail::cancelFetch(std::exchange(transfer, 0));
    inFlight = false;
    attempts = 0;
    damaged.reset();
    variantSwitchPending = false;
    switchChosenAt = -1;
    // The switches of what went: the position meets none after where the decoded media ends.
    std::erase_if(switchPoints, [&](const SwitchPoint& p) { return p.at > span.resumeAt - kEpsilon; });
}

void PlayerItem::Impl::loseSpan(detail::Lane lane) {
    auto& span = *undecodableIn(lane);
    detail::cancelFetch(std::exchange(span.transfer, 0));
    span.lost = true;
    VLOG_WARNING("no source has ", span.uri, ": playback ends where what decoded before it ends");
    arm(boundaryTimer, 0);
}

// The span plays from another variant, and so does what follows it: the access log begins an event
// where its pictures begin, and fetching goes on after the copy in its variant.
void PlayerItem::Impl::continueAfterCopy(const detail::UndecodableSpan& span, const Segment& copy) {
    const auto from = variantWithURL(span.source);
    const auto copyPlaylist = knownPlaylist(span.source);
    if (!from || !copyPlaylist) return;
    if (*from != variantAt(span.resumeAt)) {
        const auto later = std::find_if(switchPoints.begin(), switchPoints.end(), [&](const SwitchPoint& p) {
            return p.at > span.resumeAt + kEpsilon;
        });
        switchPoints.insert(
            later, SwitchPoint{span.resumeAt, *from, std::max(0.0, fnd::currentClock().now() - span.since)});
    }
    variant = *from;
    playlist = copyPlaylist;
    playlistURL = span.source;
    nextIndex = std::max(playlist->segmentIndexAt(copy.startTime + kEpsilon), 0) + 1;
    bufferEnd = copy.startTime + copy.duration;
}

void PlayerItem::Impl::forgetUndecodable(detail::Lane lane) {
    auto& span = undecodableIn(lane);
    if (span) detail::cancelFetch(span->transfer);
    span.reset();
}

void PlayerItem::Impl::audioSegmentDamaged(int index, ClearSegment clear, double seconds) {
    const Segment& segment = audioPlaylist->segments[std::size_t(index)];
    logError(segment.uri, clear.error->code(), clear.error, "damaged audio segment");
    countTransfer(clear.received, seconds, 0);
    audioInFlight = false;
    if (recordDamage(audioDamaged, segment, clear.error)) audioRenditionFailedSpan(audioSourceURL());
    evaluate();
}

bool PlayerItem::Impl::audioSegmentRefused(const Segment& segment, const fnd::ErrorPtr& failure,
                                           int httpStatus) {
    audioAttempts = 0;
    auto error = unloadable(segment.uri, failure);
    if (!detail::refusedBySource(failure, httpStatus)) {
        fail(std::move(error), segment.uri);
        return false;
    }
    VLOG_WARNING("refused by the server: ", error->localizedDescription());
    recordDamage(audioDamaged, segment, std::move(error));
    audioRenditionFailedSpan(audioSourceURL());
    return true;
}

void PlayerItem::Impl::audioRenditionFailedSpan(const std::string& url) {
    audioDamaged->without.push_back(url);
    if (auto alternate = alternateRendition(audioDamaged->without))
        loadAudioAlternate(*alternate);
    else
        audioDamaged->lost = true;
}

// Another rendition of the chosen one's group, language and characteristics, with a playlist of its own,
// that may still have the span.
std::optional<std::string> PlayerItem::Impl::alternateRendition(
    const std::vector<std::string>& without) const {
    if (!master) return std::nullopt;
    const Rendition* chosen = nullptr;
    for (const auto& r : master->renditions)
        if (r.type == RenditionType::Audio && r.uri == audioPlaylistURL) chosen = &r;
    if (!chosen) return std::nullopt;
    // The same sound: one described for the blind, or a commentary, in the same language is not.
    const auto characteristics = characteristicsOf(*chosen);
    for (const auto& r : master->renditions)
        if (r.type == RenditionType::Audio && r.groupId == chosen->groupId &&
            r.language == chosen->language && !r.uri.empty() && r.uri != audioPlaylistURL &&
            !listed(without, r.uri) && characteristicsOf(r) == characteristics)
            return r.uri;
    return std::nullopt;
}

void PlayerItem::Impl::loadAudioAlternate(const std::string& url) {
    audioAlternateTransfer =
        detail::fetch(url, [weak = weak(), url, request = ++audioAlternateRequests](detail::FetchResult r) {
            later(weak, [url, request, loaded = parseReply(std::move(r), url)](Impl& d) {
                d.audioAlternateLoaded(url, request, loaded);
            });
        });
}

void PlayerItem::Impl::audioAlternateLoaded(const std::string& url, std::uint64_t request,
                                            const LoadedPlaylist& loaded) {
    // The transfer under way only: ending the damage (a seek, another choice) ends it.
    if (request != audioAlternateRequests || !audioDamaged || !audioAlternateTransfer) return;
    if (loaded.error && loaded.error->is(fnd::kURLErrorDomain, fnd::URLError::Cancelled)) return;
    audioAlternateTransfer = 0;
    if (loaded.error || loaded.playlist->segments.empty()) {
        logError(url, loaded.status, loaded.error, "audio rendition playlist");
        audioRenditionFailedSpan(url);
        return evaluate();
    }
    // The span from this rendition, from its segment that holds where the sound fetched so far ends, until
    // the chosen one's damaged segment ends (it may cut its segments elsewhere); pushed with a decoder of
    // its own.
    const MediaPlaylist& chosen = audioChosenPlaylist ? *audioChosenPlaylist : *audioPlaylist;
    const auto& damagedSegment =
        chosen.segments[std::size_t(std::max(chosen.segmentIndexAt(audioDamaged->start + kEpsilon), 0))];
    serveAudioFrom(loaded.playlist, url, damagedSegment.startTime + damagedSegment.duration);
    continueAudioAt(audioBufferEnd);
    evaluate();
}

void PlayerItem::Impl::serveAudioFrom(std::shared_ptr<const MediaPlaylist> other, const std::string& url,
                                      double until) {
    if (!audioChosenPlaylist) audioChosenPlaylist = audioPlaylist;
    audioPlaylist = std::move(other);
    audioAlternateURL = url;
    audioAlternateUntil = until;
}

void PlayerItem::Impl::returnToChosenAudio() {
    audioPlaylist = std::exchange(audioChosenPlaylist, nullptr);
    audioAlternateURL.clear();
    continueAudioAt(audioBufferEnd);
}

// The next sound segment is the one of audioPlaylist that holds `time`, what it has before that skipped,
// from another rendition than the last one's.
void PlayerItem::Impl::continueAudioAt(double time) {
    audioNext = std::max(audioPlaylist->segmentIndexAt(time + kEpsilon), 0);
    audioSkipBefore = time;
    audioSourceChanged = true;
}

void PlayerItem::Impl::soundAfterCopy(const detail::UndecodableSpan& span, double copyEnd) {
    engine->dropQueuedBehindFailure(detail::Lane::Audio);
    // A segment on its way, or waiting for its key, was of what went; so is another rendition's serving a
    // damaged span.
    ++audioSelection;
    endAudioDamage();
    detail::cancelFetch(std::exchange(audioTransfer, 0));
    audioInFlight = false;
    audioAttempts = 0;
    audioBufferEnd = copyEnd;
    // Ended before the span did: the copy's rendition goes on until it is past it, its stream continued.
    bool continued = false;
    if (copyEnd < span.end - kEpsilon)
        if (auto other = knownPlaylist(span.source)) {
            serveAudioFrom(std::move(other), span.source, span.end);
            continued = true;
        }
    continueAudioAt(copyEnd);
    audioSourceChanged = !continued;
}

void PlayerItem::Impl::restartAudioAt(double position) {
    endAudioRecovery();
    detail::cancelFetch(std::exchange(audioTransfer, 0));
    audioInFlight = false;
    audioFresh = true;
    audioAttempts = 0;
    audioSkipBefore = -1;
    // Without a playlist (the chosen one's on its way) nothing of the sound is fetched.
    audioBufferEnd = 0;
    if (audioPlaylist) {
        audioNext = std::max(audioPlaylist->segmentIndexAt(position), 0);
        audioBufferEnd =
            audioPlaylist->segments.empty() ? 0.0 : audioPlaylist->segments[std::size_t(audioNext)].startTime;
    }
}

void PlayerItem::Impl::endAudioDamage() {
    if (audioChosenPlaylist) audioPlaylist = std::exchange(audioChosenPlaylist, nullptr);
    audioAlternateURL.clear();
    detail::cancelFetch(std::exchange(audioAlternateTransfer, 0));
    audioDamaged.reset();
}

void PlayerItem::Impl::endAudioRecovery() {
    endAudioDamage();
    audioSourceChanged = false;
    audioSkipBefore = -1;
    forgetUndecodable(detail::Lane::Audio);
}

}  // namespace media
