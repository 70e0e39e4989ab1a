// The player item's renditions and tracks: the variant chosen for each segment and the switch to it,
// the selected audio rendition's playlist and segments, and the choice of subtitles.
#include <algorithm>

#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "media/ContentKey.h"
#include "media/detail/PlayerItemState.h"
#include "media/detail/VariantChoice.h"

namespace media {

PlayerItem::Impl::LoadedPlaylist PlayerItem::Impl::parseReply(detail::FetchResult r, const std::string& url) {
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
bool PlayerItem::Impl::adaptVariant(double pos) {
    if (!master || usableVariants.size() < 2) return true;
    if (loadingVariant) return false;
    const std::size_t next =
        detail::chooseVariant(master->variants, choosableVariants(), variant, variantConditions(pos));
    if (next == variant) {
        switchChosenAt = -1;
        return true;
    }
    if (switchChosenAt < 0) switchChosenAt = fnd::currentClock().now();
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
    variantTransfer =
        detail::fetch(url, [weak = weak(), url, index, request = ++variantRequests](detail::FetchResult r) {
            later(weak, [url, index, request, loaded = parseReply(std::move(r), url)](Impl& d) {
                d.variantPlaylistLoaded(request, index, url, loaded);
            });
        });
}

void PlayerItem::Impl::variantPlaylistLoaded(std::uint64_t request, std::size_t index, const std::string& url,
                                             const LoadedPlaylist& loaded) {
    // Its own transfer's reply only: one that a detach ended, or that came just before a detach and
    // re-attach in one turn, is not that of the same variant's newer transfer.
    if (request != variantRequests || loadingVariant != index) return;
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
    // Nothing buffered, the position may be into the segment at it (decoding started again there).
    switchFrom = buffered ? from : std::max(from, anchorPos);
    // Nothing buffered where an event begins anyway (the start, a seek): playback starts on the new
    // variant. Else the position meets it at `from`, once its first segment is in (segmentArrived): a
    // variant whose segment never came (a damaged one, taken from another) never played.
    if (!buffered && (seeking || status != PlayerItemStatus::ReadyToPlay)) playingVariant = index;
}

// The selected audio rendition's next segment, kept in step with the variant's buffer.
void PlayerItem::Impl::pumpAudio() {
    if (!loaded || status == PlayerItemStatus::Failed || audioInFlight || !attached || !audioPlaylist ||
        seeking)
        return;
    // A damaged span waits for another rendition's playlist, or ends the sound there.
    if (audioDamaged && (audioDamaged->lost || audioAlternateTransfer)) return;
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
        [weak = weak(), index, gen, selection, segment = s, key,
         demux = demuxExpectation(true, s)](detail::FetchResult r) {
            if (r.error) {
                return later(weak, [index, gen, selection, error = r.error, status = r.status](Impl& d) {
                    d.audioSegmentArrived(index, gen, selection, ClearSegment{{}, error, nullptr}, status, 0);
                });
            }
            if (key.empty() && encrypted(segment))
                return later(weak, [waiting = AwaitingKey{true, index, gen, selection, segment,
                                                          std::move(r.body), r.status, r.receiveSeconds}](
                                       Impl& d) mutable { d.segmentAwaitingKey(std::move(waiting)); });
            downloadQueue().async([weak, index, gen, selection, segment, key, demux, body = std::move(r.body),
                                   seconds = r.receiveSeconds, status = r.status]() mutable {
                later(weak,
                      [index, gen, selection, clear = clearSegment(segment, key, std::move(body), demux),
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
    const Segment segment = audioPlaylist->segments[std::size_t(index)];
    if (auto failed = clear.transferError) {
        if (failed->is(fnd::kURLErrorDomain, fnd::URLError::Cancelled)) return;
        logError(segment.uri, httpStatus ? httpStatus : failed->code(), failed,
                 "audio segment request failed");
        // Asked for again like the variant's segments (evaluating fetches it); after its tries, another
        // rendition may have it.
        audioInFlight = false;
        if (++audioAttempts < kSegmentAttempts || audioSegmentRefused(segment, failed, httpStatus))
            evaluate();
        return;
    }
    audioAttempts = 0;
    if (clear.error) return audioSegmentDamaged(index, std::move(clear), seconds);
    const double wasFetchedEnd = fetchedEnd();
    audioInFlight = false;
    audioNext = index + 1;
    audioBufferEnd = segment.startTime + segment.duration;
    // Its media time is the variant's too: only the transfer counts.
    countTransfer(clear.bytes.size(), seconds, 0);
    if (engine) {
        // What it holds before where the sound fetched so far ends (another rendition's segments are cut
        // elsewhere) is decoded but not heard again.
        double resumeAt = audioSkipBefore > segment.startTime + kEpsilon ? audioSkipBefore : -1.0;
        if (audioFresh) resumeAt = anchorPos;
        detail::EngineSegment pushed{segment.uri,
                                     segment.startTime,
                                     segment.duration,
                                     segment.discontinuity || audioFresh,
                                     endList && index + 1 == int(audioPlaylist->segments.size()),
                                     resumeAt,
                                     std::make_shared<const std::string>(std::move(clear.bytes))};
        // Another rendition's stream: decoded with a decoder of its own.
        pushed.newVariant = audioSourceChanged;
        engine->push(detail::Lane::Audio, std::move(pushed));
    }
    audioFresh = false;
    audioSourceChanged = false;
    audioSkipBefore = -1;
    audioDamaged.reset();
    if (audioChosenPlaylist && audioBufferEnd >= audioAlternateUntil - kEpsilon) returnToChosenAudio();
    // The loaded ranges end where both the picture and the sound are in.
    if (fetchedEnd() != wasFetchedEnd) notify(kLoadedChange);
    // More sound may be what playback waits for; evaluating also fetches the next.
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
        endAudioRecovery();
        const double wasFetchedEnd = fetchedEnd();
        audioOption = option;
        audioChosen = true;
        audioPlaylistURL.clear();
        // The previous rendition's segments stop here; what is decoded of it plays until the new one is in.
        audioPlaylist.reset();
        audioInFlight = false;
        detail::cancelFetch(std::exchange(audioTransfer, 0));
        detail::cancelFetch(std::exchange(audioPlaylistTransfer, 0));
        // Asked for before the loaded range is compared: while its playlist is on its way, the sound
        // fetched so far still bounds the range.
        if (option) loadAudioPlaylist(option, selection);
        if (fetchedEnd() != wasFetchedEnd) changed |= kLoadedChange;
    } else {
        legibleOption = option;
        if (!cues.empty()) changed |= kCuesChange;
        clearSubtitles();
    }
    notify(changed);
    if (option && !audible) loadSubtitles(option, selection);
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
    // Asked for again while under way, the first transfer serves. Another choice ends it before asking
    // for its own.
    if (audioPlaylistTransfer) return;
    audioPlaylistTransfer = detail::fetch(url, [weak = weak(), url, selection](detail::FetchResult r) {
        later(weak, [url, selection, loaded = parseReply(std::move(r), url)](Impl& d) {
            const auto& [parsedPlaylist, failure, status] = loaded;
            if (selection != d.audioSelection || !d.audioPlaylistTransfer) return;
            d.audioPlaylistTransfer = 0;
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
    // Before the new playlist is set: ending a recovery puts the chosen rendition's playlist back.
    endAudioRecovery();
    const double wasFetchedEnd = fetchedEnd();
    audioPlaylistURL = url;
    // What is decoded switches here: the new rendition from the position on.
    audioPlaylist = std::move(loadedPlaylist);
    restartAudioAt(position(fnd::currentClock().now()));
    if (engine) {
        engine->flushLane(detail::Lane::Audio);
        engine->setSeparateAudio(true);
    }
    if (fetchedEnd() != wasFetchedEnd) notify(kLoadedChange);
    pumpAudio();
}

}  // namespace media
