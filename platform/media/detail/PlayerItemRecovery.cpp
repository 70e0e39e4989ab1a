// The player item's damaged segments: a segment that came but does not decrypt or demux is asked for
// once more, then its span is taken from another source that has it (a variant the adaptive choice may
// take, or a rendition of the sound's group and language); so is one the server refused after its tries.
// Only when none has it does playback fail, and only once what was buffered before it has played:
// fetching stops at the span, and evaluate() fails the item when the position reaches it. A variant that
// failed a span rests for a while. Pictures or sound that do not decode are found by the engine just
// before they are due: what decoded before them and what was fetched after them stay, and their span
// alone is fetched again (from the same source once more, then from another) to take its place.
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

// The first segment that begins at or after `time`: where a playlist goes on after a span that another
// one served (their segments share the timeline); past the last, the segment count.
int firstSegmentFrom(const MediaPlaylist& playlist, double time) {
    auto it = std::lower_bound(playlist.segments.begin(), playlist.segments.end(), time,
                               [](const Segment& s, double t) { return s.startTime < t - 1e-4; });
    return int(std::distance(playlist.segments.begin(), it));
}

// Records the damage of `segment` in `span` (a new span unless the recorded one holds the segment), as
// asked for once more; whether it had been already.
bool recordDamage(std::optional<detail::DamagedSpan>& span, const Segment& segment, fnd::ErrorPtr error) {
    if (!span || !holds(segment, span->start)) span.emplace().start = segment.startTime;
    span->error = std::move(error);
    span->uri = segment.uri;
    return std::exchange(span->askedAgain, true);
}

// The server answered, without the segment: an HTTP error, or a reply holding other bytes than the range
// asked for. A transfer that got no answer (refused, timed out, a host not found) is the network's,
// which every other variant would meet too.
bool refusedByServer(const fnd::ErrorPtr& failure, int httpStatus) {
    return httpStatus > 0 && failure->domain() == kMediaErrorDomain;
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

const PlayerItem::Impl::DamagedSpan* PlayerItem::Impl::lostSpan() const {
    const DamagedSpan* first = nullptr;
    for (const auto* span : {&damaged, &audioDamaged})
        if (*span && (*span)->lost && (!first || (*span)->start < first->start)) first = &**span;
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
    if (!refusedByServer(failure, httpStatus)) {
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
    if (span && failure.startTime > span->start - kEpsilon && failure.startTime < span->end - kEpsilon) {
        // The copy from this source did not decode either.
        detail::cancelFetch(std::exchange(span->transfer, 0));
        if (!nextSpanSource(failure.lane, pos)) {
            fail(failure.error, failure.segment);
            return false;
        }
    } else {
        if (span) detail::cancelFetch(span->transfer);
        span.emplace();
        span->start = failure.startTime;
        span->end = failure.startTime + failure.duration;
        span->id = ++lastSpanId;
        span->since = fnd::currentClock().now();
        // First once more from where it came from: a transfer may have been damaged on its way.
        span->source = audio ? audioPlaylistURL : playlistURLOf(variantAt(failure.startTime));
    }
    span->error = failure.error;
    span->uri = failure.segment;
    span->replaced = false;
    span->resumeAt = std::max(engine->restartAfterFailure(), failure.startTime);
    fetchReplacement(failure.lane);
    return true;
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
    const auto at = std::find_if(source->segments.begin(), source->segments.end(),
                                 [&](const Segment& s) { return holds(s, span.start); });
    if (at == source->segments.end()) {
        char where[64];
        std::snprintf(where, sizeof where, "playlist has no segment at %.3f s", span.start);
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
        span->replaced)
        return;
    span->transfer = 0;
    if (auto failed = clear.transferError) {
        if (failed->is(fnd::kURLErrorDomain, fnd::URLError::Cancelled)) return;
        logError(segment.uri, httpStatus ? httpStatus : failed->code(), failed,
                 audio ? "audio segment request failed" : "segment request failed");
        auto error = unloadable(segment.uri, failed);
        if (!refusedByServer(failed, httpStatus)) return fail(std::move(error), segment.uri);
        span->error = std::move(error);
        span->uri = segment.uri;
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
    detail::EngineSegment pushed{segment.uri,
                                 segment.startTime,
                                 segment.duration,
                                 segment.discontinuity,
                                 endList && segment.startTime + segment.duration >= duration - kEpsilon,
                                 -1.0,
                                 std::make_shared<const std::string>(std::move(clear.bytes))};
    pushed.newVariant = elsewhere;
    engine->replaceFailed(lane, std::move(pushed));
    span->replaced = true;
    if (!audio && elsewhere) switchForReplacement(*span);
    notify(kLoadedChange);
    evaluate();
}

void PlayerItem::Impl::replacementSourceFailed(detail::Lane lane) {
    if (!nextSpanSource(lane, position(fnd::currentClock().now()))) {
        // Copied: failing forgets the span.
        const auto span = *undecodableIn(lane);
        return fail(span.error, span.uri);
    }
    fetchReplacement(lane);
}

bool PlayerItem::Impl::nextSpanSource(detail::Lane lane, double pos) {
    const bool audio = lane == detail::Lane::Audio;
    auto& span = *undecodableIn(lane);
    span.without.push_back(span.source);
    if (const auto from = variantWithURL(span.source); from && master && !audio)
        restingUntil[*from] = fnd::currentClock().now() + kFailedVariantRestSeconds;
    std::optional<std::string> next;
    if (audio) {
        next = alternateRendition(span.without);
    } else if (const auto index = fallbackVariant(span.without, pos)) {
        next = playlistURLOf(*index);
    }
    if (!next) return false;
    span.source = *next;
    return true;
}

// The span plays from another variant: the access log begins an event where its pictures begin, and
// another where the variant after it goes on.
void PlayerItem::Impl::switchForReplacement(const detail::UndecodableSpan& span) {
    const auto from = variantWithURL(span.source);
    if (!from) return;
    const std::size_t after = variantAt(span.end);
    // The switch of an earlier copy from elsewhere, or into the variant whose copy this one replaces.
    std::erase_if(switchPoints, [&](const SwitchPoint& p) {
        return p.at > span.start - kEpsilon && p.at < span.end - kEpsilon;
    });
    auto insert = [this](SwitchPoint point) {
        const auto later = std::find_if(switchPoints.begin(), switchPoints.end(),
                                        [&](const SwitchPoint& p) { return p.at > point.at + kEpsilon; });
        switchPoints.insert(later, point);
    };
    if (*from != variantAt(span.resumeAt))
        insert(SwitchPoint{span.resumeAt, *from, std::max(0.0, fnd::currentClock().now() - span.since)});
    const bool switchAtEnd = std::any_of(switchPoints.begin(), switchPoints.end(), [&](const SwitchPoint& p) {
        return std::abs(p.at - span.end) <= kEpsilon;
    });
    if (!switchAtEnd && after != *from) insert(SwitchPoint{span.end, after, 0.0});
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
    if (!refusedByServer(failure, httpStatus)) {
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

// Another rendition of the chosen one's group and language, with a playlist of its own, that may still
// have the span.
std::optional<std::string> PlayerItem::Impl::alternateRendition(
    const std::vector<std::string>& without) const {
    if (!master) return std::nullopt;
    const Rendition* chosen = nullptr;
    for (const auto& r : master->renditions)
        if (r.type == RenditionType::Audio && r.uri == audioPlaylistURL) chosen = &r;
    if (!chosen) return std::nullopt;
    for (const auto& r : master->renditions)
        if (r.type == RenditionType::Audio && r.groupId == chosen->groupId &&
            r.language == chosen->language && !r.uri.empty() && r.uri != audioPlaylistURL &&
            !listed(without, r.uri))
            return r.uri;
    return std::nullopt;
}

void PlayerItem::Impl::loadAudioAlternate(const std::string& url) {
    audioAlternateTransfer =
        detail::fetch(url, [weak = weak(), url, selection = audioSelection](detail::FetchResult r) {
            later(weak, [url, selection, loaded = parseReply(std::move(r), url)](Impl& d) {
                d.audioAlternateLoaded(url, selection, loaded);
            });
        });
}

void PlayerItem::Impl::audioAlternateLoaded(const std::string& url, std::uint64_t selection,
                                            const LoadedPlaylist& loaded) {
    if (selection != audioSelection || !audioDamaged || !audioAlternateTransfer) return;
    audioAlternateTransfer = 0;
    if (loaded.error || loaded.playlist->segments.empty()) {
        if (loaded.error && loaded.error->is(fnd::kURLErrorDomain, fnd::URLError::Cancelled)) return;
        logError(url, loaded.status, loaded.error, "audio rendition playlist");
        audioRenditionFailedSpan(url);
        return evaluate();
    }
    // The span from this rendition; its segment pushed with a decoder of its own.
    if (!audioChosenPlaylist) audioChosenPlaylist = audioPlaylist;
    audioPlaylist = loaded.playlist;
    audioAlternateURL = url;
    audioNext = std::max(audioPlaylist->segmentIndexAt(audioDamaged->start + kEpsilon), 0);
    audioSourceChanged = true;
    evaluate();
}

void PlayerItem::Impl::returnToChosenAudio() {
    audioPlaylist = std::exchange(audioChosenPlaylist, nullptr);
    audioAlternateURL.clear();
    audioNext = firstSegmentFrom(*audioPlaylist, audioBufferEnd);
    audioSourceChanged = true;
}

void PlayerItem::Impl::restartAudioAt(double position) {
    endAudioRecovery();
    detail::cancelFetch(std::exchange(audioTransfer, 0));
    audioInFlight = false;
    audioFresh = true;
    audioAttempts = 0;
    if (audioPlaylist) {
        audioNext = std::max(audioPlaylist->segmentIndexAt(position), 0);
        audioBufferEnd =
            audioPlaylist->segments.empty() ? 0.0 : audioPlaylist->segments[std::size_t(audioNext)].startTime;
    }
}

void PlayerItem::Impl::endAudioRecovery() {
    if (audioChosenPlaylist) audioPlaylist = std::exchange(audioChosenPlaylist, nullptr);
    audioAlternateURL.clear();
    detail::cancelFetch(std::exchange(audioAlternateTransfer, 0));
    audioDamaged.reset();
    audioSourceChanged = false;
    forgetUndecodable(detail::Lane::Audio);
}

}  // namespace media
