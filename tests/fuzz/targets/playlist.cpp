// HLS playlists and WebVTT from bytes: the master and media playlist parsers and the subtitle parser,
// each of which reads text from a server the client does not control.
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "media/PlayerItem.h"
#include "media/Playlist.h"

VANTOR_FUZZ_TARGET(playlist) {
    fuzz::setUpOnce();
    const std::string_view text = fuzz::text(data, size);
    static const std::string base = "https://streams.example.test/streams/title/master.m3u8";

    const auto master = media::parseMasterPlaylist(text, base);
    // A result is either a playlist or an error, never both nor neither.
    if (bool(master.playlist) == bool(master.error)) std::abort();
    const auto mediaPlaylist = media::parseMediaPlaylist(text, base);
    if (bool(mediaPlaylist.playlist) == bool(mediaPlaylist.error)) std::abort();
    if (mediaPlaylist.playlist) {
        for (const auto& segment : mediaPlaylist.playlist->segments) {
            if (!(segment.duration >= 0)) std::abort();
        }
        const double total = mediaPlaylist.playlist->totalDuration();
        const int index = mediaPlaylist.playlist->segmentIndexAt(total / 2);
        if (index >= int(mediaPlaylist.playlist->segments.size())) std::abort();
    }
    (void)media::parseWebVTT(text);
    return 0;
}
