#pragma once
// A clear segment read through as its lane's transport stream when it arrives, before it joins the
// buffer: a segment that does not demux is found while there is time to fetch it again or from another
// variant, not when the decoder reaches it a moment before it is due. The engine makes the same checks
// as it decodes. Internal to the media module; FFmpeg stays in the .cpp files.
//
//   if (auto failed = detail::checkDemuxes(bytes, {segment.duration, false, true})) ...

#include <string>
#include <string_view>

#include "foundation/Error.h"

namespace media::detail {

struct DemuxExpectation {
    double listedDuration = 0;  // the playlist's duration of the segment
    bool audioLane = false;     // a sound rendition's segment: it must hold sound
    bool wantsVideo = false;    // a variant whose stream has had pictures: so must this segment
};

// Why the bytes are not that (MediaErrorDomain, DecodingFailed, its text "could not be demuxed: ...");
// empty when they are. Any thread, once the media libraries are in.
fnd::ErrorPtr checkDemuxes(std::string_view bytes, const DemuxExpectation& expected);

// The reasons the check and the engine give: "could not be demuxed: <reason>" and "could not be
// decoded: <reason>", which an item's error puts after the segment's name.
fnd::ErrorPtr undemuxable(std::string reason);
fnd::ErrorPtr undecodable(std::string reason);

}  // namespace media::detail
