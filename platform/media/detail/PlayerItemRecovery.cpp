// The player item's damaged segments: a segment that came but does not decrypt or demux is asked for
// once more, then its span is taken from another source that has it (a variant the adaptive choice may
// take, or a rendition of the sound's group and language); so is one the server refused after its tries.
// Only when none has it does playback fail, and only once what was buffered before it has played:
// fetching stops at the span, and evaluate() fails the item when the position reaches it. A variant that
// failed a span rests for a while. Pictures or sound that do not decode are found by the engine just
// before they are due: decoding starts again at the position, the span taken as a damaged one is.
#include <algorithm>
#include <cmath>

#include "foundation/Clock.h"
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
    if (!fallbackVariant(position(now))) damaged->lost = true;
}

// Among the variants the adaptive choice may take, those that may still have the span, chosen as the
// adaptive choice would (one above the item's peak bit rate is still better than none, and so is one
// that rests).
std::optional<std::size_t> PlayerItem::Impl::fallbackVariant(double pos) const {
    if (!master || !damaged) return std::nullopt;
    const double now = fnd::currentClock().now();
    std::vector<std::size_t> left, resting;
    for (std::size_t i : usableVariants) {
        if (listed(damaged->without, playlistURLOf(i))) continue;
        const auto rest = restingUntil.find(i);
        (rest != restingUntil.end() && rest->second > now ? resting : left).push_back(i);
    }
    if (left.empty()) left = std::move(resting);
    if (left.empty()) return std::nullopt;
    return detail::chooseVariant(master->variants, left, variant, variantConditions(pos));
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
    const auto next = fallbackVariant(pos);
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
    // The sound of a rendition of its own is not taken from elsewhere.
    if (failure.lane != detail::Lane::Main) {
        fail(failure.error, failure.segment);
        return false;
    }
    logError(failure.segment, failure.error->code(), failure.error, "damaged segment");
    const std::size_t from = variantAt(failure.startTime);
    if (!undecodable || std::abs(undecodable->start - failure.startTime) > kEpsilon) {
        undecodable.emplace().start = failure.startTime;
        undecodable->end = failure.startTime + failure.duration;
    }
    undecodable->error = failure.error;
    undecodable->uri = failure.segment;
    // The first time, the same span once more (from the variant the choice takes then); after that,
    // this variant does not have it, and rests.
    if (std::exchange(undecodable->askedAgain, true)) {
        undecodable->without.push_back(playlistURLOf(from));
        if (master) restingUntil[from] = fnd::currentClock().now() + kFailedVariantRestSeconds;
        const bool anyLeft = master && std::any_of(usableVariants.begin(), usableVariants.end(), [&](auto i) {
                                 return !listed(undecodable->without, playlistURLOf(i));
                             });
        if (!anyLeft) {
            fail(failure.error, failure.segment);
            return false;
        }
    }
    restartDecoding(pos);
    return true;
}

// Fetching and decoding start again at the position, as a seek to it would, but playback goes on: the
// picture shown and the sound written stay, no seek's event begins, and the position waits for the
// segment at it as it waits when the buffer runs dry.
void PlayerItem::Impl::restartDecoding(double pos) {
    ++generation;
    inFlight = false;
    attempts = 0;
    detail::cancelFetch(std::exchange(transfer, 0));
    awaitingKey.clear();
    nextIndex = std::max(playlist->segmentIndexAt(pos), 0);
    bufferStart = bufferEnd = playlist->segments[std::size_t(nextIndex)].startTime;
    engine->restartAfterFailure();
    // What was buffered beyond the position is gone, and with it the switches it made; the variant that
    // comes next begins its event there, when it is not the one playing (segmentArrived).
    switchPoints.clear();
    variantSwitchPending = true;
    switchFrom = pos;
    switchChosenAt = -1;
    decodedEnd = -1;
    decodedAll = false;
    decodeSaturated = false;
    freshOrigin = true;
    damaged.reset();
    restartAudioAt(pos);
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
    if (auto alternate = alternateRendition())
        loadAudioAlternate(*alternate);
    else
        audioDamaged->lost = true;
}

// Another rendition of the chosen one's group and language, with a playlist of its own, that may still
// have the span.
std::optional<std::string> PlayerItem::Impl::alternateRendition() const {
    if (!master || !audioDamaged) return std::nullopt;
    const Rendition* chosen = nullptr;
    for (const auto& r : master->renditions)
        if (r.type == RenditionType::Audio && r.uri == audioPlaylistURL) chosen = &r;
    if (!chosen) return std::nullopt;
    for (const auto& r : master->renditions)
        if (r.type == RenditionType::Audio && r.groupId == chosen->groupId &&
            r.language == chosen->language && !r.uri.empty() && r.uri != audioPlaylistURL &&
            !listed(audioDamaged->without, r.uri))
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
}

}  // namespace media
