// The player item's chosen subtitles: the playlist of the option, its WebVTT segments fetched as the
// position moves (a little ahead of it, and around a seek's target), and their cues placed on the
// item's time. A segment that does not come or is not WebVTT costs its own cues only.
#include <algorithm>
#include <cmath>

#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "media/detail/CueTiming.h"
#include "media/detail/PlayerItemState.h"

namespace media {

namespace {

// Each segment a cue spans repeats it, and each copy is placed through its own segment's map. A map
// names its segment's start to the millisecond (a frame of 29.97 fps is not a whole one), so the copies
// may differ by up to a millisecond, the resolution of the file's own times: copies that near are the
// same cue.
constexpr double kSameCueTime = 0.001 + 1e-9;

bool sameCue(const SubtitleCue& a, const SubtitleCue& b) {
    return std::abs(a.start - b.start) <= kSameCueTime && std::abs(a.end - b.end) <= kSameCueTime &&
           a.caption == b.caption;
}

}  // namespace

void PlayerItem::Impl::clearSubtitles() {
    cues = {};
    subtitlePlaylist.reset();
    subtitlePlaylistWanted = false;
    subtitleSegments.clear();
    subtitlePositionSegment.reset();
    stopSubtitleFetching();
}

void PlayerItem::Impl::stopSubtitleFetching() {
    detail::cancelFetch(std::exchange(subtitlePlaylistTransfer, 0));
    subtitleFetching.reset();
    detail::cancelFetch(std::exchange(subtitleTransfer, 0));
    subtitleRetryTimer.reset();
}

void PlayerItem::Impl::loadSubtitles(MediaSelectionOptionPtr option, std::uint64_t selection) {
    const std::string url = option->URI();
    subtitlePlaylistWanted = true;
    subtitlePlaylistTransfer = detail::fetch(
        url, [weak = weak(), url, selection, request = ++subtitlePlaylistRequests](detail::FetchResult r) {
            later(weak, [url, selection, request, loaded = parseReply(std::move(r), url)](Impl& d) {
                // Its own transfer's reply only: one that came just before a detach and re-attach in one
                // turn is not the newer transfer's.
                if (request != d.subtitlePlaylistRequests || !d.subtitlePlaylistWanted) return;
                // Ended (the item taken from its player): asked for again when it is given back.
                if (loaded.error && loaded.error->is(fnd::kURLErrorDomain, fnd::URLError::Cancelled)) return;
                d.subtitlePlaylistTransfer = 0;
                d.subtitlePlaylistWanted = false;
                if (loaded.error)
                    return d.subtitlesFailed(url, loaded.status, loaded.error, "subtitle playlist");
                d.subtitlePlaylistLoaded(selection, loaded.playlist);
            });
        });
}

void PlayerItem::Impl::subtitlePlaylistLoaded(std::uint64_t selection,
                                              std::shared_ptr<const MediaPlaylist> loaded) {
    if (selection != legibleSelection) return;
    subtitlePlaylist = std::move(loaded);
    subtitleSegments.assign(subtitlePlaylist->segments.size(), {});
    pumpSubtitles();
}

// Fetches the first segment not yet read from the position on, up to where the variant's buffer
// ends or a little ahead of the position, whichever is further; one that failed waits for its retry
// meanwhile.
void PlayerItem::Impl::pumpSubtitles() {
    if (!loaded || status == PlayerItemStatus::Failed) return;
    // The playlist's transfer ended while the item was away from a player: asked for again.
    if (attached && subtitlePlaylistWanted && !subtitlePlaylistTransfer && legibleOption)
        loadSubtitles(legibleOption, legibleSelection);
    if (takeTimestampOrigins()) placeSubtitleCues();
    // Away from a player nothing is fetched, as for the variant's segments.
    if (!subtitlePlaylist || subtitlePlaylist->segments.empty() || !attached) return;
    const auto& segments = subtitlePlaylist->segments;
    const double now = fnd::currentClock().now();
    const double pos = position(now);
    const double horizon = std::max(bufferEnd, pos + kSubtitleFetchAhead);
    const std::size_t first = std::size_t(std::max(subtitlePlaylist->segmentIndexAt(pos), 0));
    // The position came to another segment (playing on, or a seek): one given up on there is asked for
    // again, with its tries afresh.
    if (std::exchange(subtitlePositionSegment, first) != first && subtitleSegments[first].givenUp)
        subtitleSegments[first] = {};
    if (subtitleFetching) {
        if (*subtitleFetching >= first && segments[*subtitleFetching].startTime < horizon) return;
        // A seek left it behind: the segments at the new position come first; it is asked for again
        // when the position comes back to it.
        detail::cancelFetch(std::exchange(subtitleTransfer, 0));
        subtitleFetching.reset();
    }
    std::size_t index = first;
    double retryAt = -1;
    for (; index < segments.size() && segments[index].startTime < horizon; ++index) {
        const SubtitleSegment& read = subtitleSegments[index];
        if (read.done) continue;
        if (read.retryAt <= now) break;
        retryAt = retryAt < 0 ? read.retryAt : std::min(retryAt, read.retryAt);
    }
    if (index >= segments.size() || segments[index].startTime >= horizon) {
        // Nothing to fetch now: the first retry due wakes the fetching, also while playback is paused.
        if (retryAt < 0) return;
        if (subtitleRetryTimer && subtitleRetryTimer->isValid())
            subtitleRetryTimer->setFireDate(retryAt);
        else
            subtitleRetryTimer = fnd::Timer::scheduled(
                retryAt - now, false,
                [weak = weak()](fnd::Timer&) {
                    if (auto self = weak.lock()) self->impl_->pumpSubtitles();
                },
                fnd::Timer::Mode::Common);
        return;
    }

    const Segment& s = segments[index];
    subtitleFetching = index;
    std::optional<std::pair<std::int64_t, std::int64_t>> range;
    if (s.byteRange) range = std::pair{s.byteRange->offset, s.byteRange->length};
    subtitleTransfer = detail::fetch(
        s.uri,
        [weak = weak(), request = ++subtitleRequests, index](detail::FetchResult r) {
            std::optional<WebVTTFile> file;
            if (!r.error) file = parseWebVTTFile(r.body);
            later(weak, [request, index, file = std::move(file), failure = r.error,
                         status = r.status](Impl& d) mutable {
                d.subtitleSegmentArrived(request, index, std::move(file), failure, status);
            });
        },
        range);
}

void PlayerItem::Impl::subtitleSegmentArrived(std::uint64_t request, std::size_t index,
                                              std::optional<WebVTTFile> file, const fnd::ErrorPtr& failure,
                                              int httpStatus) {
    // Its own transfer's reply only, while under way: another choice or an end (a seek, a detach) ends it.
    if (request != subtitleRequests || !subtitlePlaylist || subtitleFetching != index) return;
    if (failure && failure->is(fnd::kURLErrorDomain, fnd::URLError::Cancelled)) return;
    subtitleFetching.reset();
    subtitleTransfer = 0;
    const Segment& segment = subtitlePlaylist->segments[index];
    SubtitleSegment& read = subtitleSegments[index];
    if (failure) {
        subtitlesFailed(segment.uri, httpStatus ? httpStatus : failure->code(), failure, "subtitle segment");
        // Asked for again a little later, as many times as the variant's segments; then given up on
        // until the position comes back to it: the rest still shows meanwhile.
        if (++read.attempts >= kSegmentAttempts)
            read.done = read.givenUp = true;
        else
            read.retryAt =
                fnd::currentClock().now() + kSubtitleRetrySeconds * double(1 << (read.attempts - 1));
        return pumpSubtitles();
    }
    read.done = true;
    if (!file) {
        subtitlesFailed(segment.uri, httpStatus, nullptr, "subtitle file is not WebVTT");
        return pumpSubtitles();
    }
    read.timeline = timelineAt(segment.startTime);
    read.file = std::move(file);
    if (!read.file->cues.empty()) placeSubtitleCues();
    pumpSubtitles();
}

// Takes what the engine learnt of the video's timestamps; true when a run of them is placed anew.
bool PlayerItem::Impl::takeTimestampOrigins() {
    if (!engine || !playlist) return false;
    bool moved = false;
    for (const auto& origin : engine->timestampOriginsSince(originsSeen)) {
        auto [at, added] = timestampOrigins.try_emplace(timelineAt(origin.time), origin);
        if (!added && !detail::sameClock(at->second, origin)) {
            at->second = origin;
            moved = true;
        }
        moved = moved || added;
    }
    return moved;
}

// Every cue read so far on the item's time, each once, once the video's timestamps of its run are
// known. A file without a timestamp map (or with one that does not parse) has the one RFC 8216 gives
// it: cue time 0 is MPEG-2 timestamp 0.
void PlayerItem::Impl::placeSubtitleCues() {
    if (!subtitlePlaylist) return;
    std::vector<SubtitleCue> placed;
    for (std::size_t i = 0; i < subtitleSegments.size(); ++i) {
        const SubtitleSegment& read = subtitleSegments[i];
        if (!read.file) continue;
        const auto origin = timestampOrigins.find(read.timeline);
        if (origin == timestampOrigins.end()) continue;
        const TimestampMap map = read.file->timestampMap.value_or(TimestampMap{0, 0});
        const double near = subtitlePlaylist->segments[i].startTime;
        for (SubtitleCue cue : read.file->cues) {
            cue.start = detail::cueItemTime(cue.start, map, origin->second, near);
            cue.end = detail::cueItemTime(cue.end, map, origin->second, near);
            placed.push_back(std::move(cue));
        }
    }
    // A cue that spans segments is in each of them: shown once.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const SubtitleCue& a, const SubtitleCue& b) { return a.start < b.start; });
    std::vector<SubtitleCue> distinct;
    distinct.reserve(placed.size());
    for (auto& cue : placed) {
        auto earlier = distinct.rbegin();
        while (earlier != distinct.rend() && cue.start - earlier->start <= kSameCueTime &&
               !sameCue(*earlier, cue))
            ++earlier;
        if (earlier == distinct.rend() || cue.start - earlier->start > kSameCueTime)
            distinct.push_back(std::move(cue));
    }
    if (std::equal(distinct.begin(), distinct.end(), cues.cues().begin(), cues.cues().end(), sameCue)) return;
    cues = SubtitleCueIndex(std::move(distinct));
    notify(kCuesChange);
}

// The run of the video's timestamps a time of the item falls in: the discontinuities up to the
// variant's segment that holds it (the renditions share them).
int PlayerItem::Impl::timelineAt(double time) const {
    if (!playlist) return 0;
    const int index = playlist->segmentIndexAt(time + kEpsilon);
    int timeline = 0;
    for (int i = 1; i <= index; ++i) timeline += playlist->segments[std::size_t(i)].discontinuity ? 1 : 0;
    return timeline;
}

void PlayerItem::Impl::subtitlesFailed(const std::string& uri, long status, const fnd::ErrorPtr& failure,
                                       std::string comment) {
    VLOG_WARNING("no subtitles: ", comment, " ", uri, failure ? ": " + failure->localizedDescription() : "");
    logError(uri, status, failure, std::move(comment));
}

}  // namespace media
