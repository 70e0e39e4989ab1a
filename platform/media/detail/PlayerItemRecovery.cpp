// The player item's damaged segments: a segment that came but does not decrypt or demux is asked for
// once more, then its span is taken from another source that has it (a variant the adaptive choice may
// take, or a rendition of the sound's group and language). Only when none has it does playback fail,
// and only once what was buffered before it has played: fetching stops at the span, and evaluate()
// fails the item when the position reaches it.
#include <algorithm>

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

}  // namespace

detail::VariantConditions PlayerItem::Impl::variantConditions(double pos) const {
    detail::VariantConditions conditions;
    conditions.estimate = estimator.estimate();
    conditions.bufferAhead = std::max(0.0, bufferEnd - pos);
    conditions.segmentDuration = playlist->segments[std::size_t(nextIndex)].duration;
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
    if (!damaged || !holds(segment, damaged->start)) damaged.emplace().start = segment.startTime;
    damaged->error = clear.error;
    damaged->uri = segment.uri;
    // The first time, the same segment once more (a transfer may have been damaged on its way); after
    // that, this variant does not have the span.
    if (std::exchange(damaged->askedAgain, true)) {
        damaged->without.push_back(playlistURLOf(variant));
        if (!fallbackVariant(position(fnd::currentClock().now()))) damaged->lost = true;
    }
    evaluate();
}

// Among the variants the adaptive choice may take, those that may still have the span, chosen as the
// adaptive choice would (one above the item's peak bit rate is still better than none).
std::optional<std::size_t> PlayerItem::Impl::fallbackVariant(double pos) const {
    if (!master || !damaged) return std::nullopt;
    std::vector<std::size_t> left;
    for (std::size_t i : usableVariants)
        if (!listed(damaged->without, playlistURLOf(i))) left.push_back(i);
    if (left.empty()) return std::nullopt;
    return detail::chooseVariant(master->variants, left, variant, variantConditions(pos));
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

void PlayerItem::Impl::audioSegmentDamaged(int index, ClearSegment clear, double seconds) {
    const Segment& segment = audioPlaylist->segments[std::size_t(index)];
    logError(segment.uri, clear.error->code(), clear.error, "damaged audio segment");
    countTransfer(clear.received, seconds, 0);
    audioInFlight = false;
    if (!audioDamaged || !holds(segment, audioDamaged->start))
        audioDamaged.emplace().start = segment.startTime;
    audioDamaged->error = clear.error;
    audioDamaged->uri = segment.uri;
    if (std::exchange(audioDamaged->askedAgain, true)) {
        audioDamaged->without.push_back(audioAlternateURL.empty() ? audioPlaylistURL : audioAlternateURL);
        if (auto alternate = alternateRendition())
            loadAudioAlternate(*alternate);
        else
            audioDamaged->lost = true;
    }
    evaluate();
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
        audioDamaged->without.push_back(url);
        if (auto alternate = alternateRendition())
            loadAudioAlternate(*alternate);
        else
            audioDamaged->lost = true;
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

void PlayerItem::Impl::endAudioRecovery() {
    if (audioChosenPlaylist) audioPlaylist = std::exchange(audioChosenPlaylist, nullptr);
    audioAlternateURL.clear();
    detail::cancelFetch(std::exchange(audioAlternateTransfer, 0));
    audioDamaged.reset();
    audioSourceChanged = false;
}

}  // namespace media
