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
    (void)media::parseWebVTT(text);
    return 0;
}
