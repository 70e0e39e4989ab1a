// HLS playlists and WebVTT from bytes: the master and media playlist parsers and the subtitle parser
// (with the header's timestamp map and regions), each of which reads text from a server the client
// does not control, and the cues laid out as they are drawn.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "foundation/Strings.h"
#include "graphics/CaptionDisplay.h"
#include "media/PlayerItem.h"
#include "media/Playlist.h"
#include "media/WebVTT.h"
#include "media/detail/CueTiming.h"

VANTOR_FUZZ_TARGET(playlist) {
    fuzz::setUpOnce();
    const std::string_view text = fuzz::text(data, size);
    static const std::string base = "https://streams.example.test/streams/title/master.m3u8";

    const auto master = media::parseMasterPlaylist(text, base);
    // A failure is the parser's own error, never a failure that cannot say why.
    if (!master && master.error()->domain() != media::kPlaylistErrorDomain) std::abort();
    const auto mediaPlaylist = media::parseMediaPlaylist(text, base);
    if (!mediaPlaylist && mediaPlaylist.error()->domain() != media::kPlaylistErrorDomain) std::abort();
    if (mediaPlaylist) {
        for (const auto& segment : mediaPlaylist->segments) {
            if (!(segment.duration >= 0)) std::abort();
        }
        const double total = mediaPlaylist->totalDuration();
        const int index = mediaPlaylist->segmentIndexAt(total / 2);
        if (index >= int(mediaPlaylist->segments.size())) std::abort();
    }
    // Cue times are clock times, their text is that of their spans, and their placement is numbers the
    // layout can use; a timestamp map's time is a clock time too.
    if (const auto file = media::parseWebVTTFile(text)) {
        const auto* cues = &file->cues;
        const auto& map = file->timestampMap;
        if (map && !(map->local >= 0 && map->mpegts >= 0)) std::abort();
        for (const auto& cue : *cues) {
            if (!(cue.start >= 0 && cue.end >= 0 && std::isfinite(cue.start) && std::isfinite(cue.end)))
                std::abort();
            if (map && !std::isfinite(media::detail::cueItemTime(cue.start, *map, {1.4, 126000}, 0)))
                std::abort();
            // Text that was not UTF-8 reads as U+FFFD: what is drawn always is.
            if (cue.text != cue.caption.plainText() || fnd::toUTF8(fnd::toUTF16(cue.text)) != cue.text)
                std::abort();
            if (cue.caption.position && !(*cue.caption.position >= 0 && *cue.caption.position <= 100))
                std::abort();
            if (cue.caption.line && !std::isfinite(*cue.caption.line)) std::abort();
            if (!(cue.caption.size >= 0 && cue.caption.size <= 100)) std::abort();
            if (const auto& region = cue.caption.region) {
                auto percent = [](double v) { return v >= 0 && v <= 100; };
                if (cue.caption.line || cue.caption.size != 100 || !percent(region->width) ||
                    region->lines < 0 || !percent(region->anchor.x) || !percent(region->anchor.y) ||
                    !percent(region->viewportAnchor.x) || !percent(region->viewportAnchor.y))
                    std::abort();
            }
        }
        (void)media::SubtitleCueIndex(*cues).at(cues->empty() ? 0 : cues->front().start);
        // However far off a line number or a region puts them, cues drawn over a moment are laid out in
        // finite places, and the layout ends: the first dozen coming in one after another, then every cue
        // of the file in force at once (the display lays out no more than it can show, however many).
        auto check = [](const gfx::CaptionLayout& layout) {
            if (layout.regions.size() > gfx::CaptionDisplay::kMostRegions) std::abort();
            for (const auto& line : layout.lines)
                if (!std::isfinite(line.backing.minY()) || !std::isfinite(line.backing.minX()) ||
                    !std::isfinite(line.backing.height()))
                    std::abort();
        };
        std::vector<gfx::Caption> all;
        for (const auto& cue : *cues) all.push_back(cue.caption);
        const std::size_t first = std::min<std::size_t>(all.size(), 12);
        gfx::CaptionDisplay display;
        for (std::size_t frame = 0; frame <= first; ++frame) {
            const std::vector<gfx::Caption> inForce(all.begin(), all.begin() + std::ptrdiff_t(frame));
            check(display.layout(inForce, {0, 0, 320, 180}, 20, double(frame) * 0.2));
        }
        check(display.layout(all, {0, 0, 320, 180}, 20, double(first + 1) * 0.2));
        check(gfx::CaptionDisplay().layout(all, {0, 0, 1280, 720}, 0, 0));
    }
    return 0;
}
