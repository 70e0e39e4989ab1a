#pragma once
// GET over the HTTP layer's transport (TLS verified), the completion on the network thread, with the
// measures the access log needs.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "foundation/Error.h"

namespace media::detail {

struct FetchResult {
    fnd::ErrorPtr error;  // transport error, or an HTTP status outside 200-299 (code = status)
    int status = 0;
    std::string body;
    double seconds = 0;  // real time from the request to the reply's end
    // Real time the body took to arrive, from the reply's first byte to its last: the link's pace,
    // without the time the server took to answer.
    double receiveSeconds = 0;
};

using FetchCompletion = std::function<void(FetchResult)>;

// Returns the transfer id, for cancel(). With a range (offset, length) only those bytes are asked
// for (takeRange reads the reply).
std::uint64_t fetch(const std::string& url, FetchCompletion done,
                    std::optional<std::pair<std::int64_t, std::int64_t>> range = std::nullopt);
void cancelFetch(std::uint64_t id);

// The range's bytes in a successful reply to a request for them: a 206 must start at the offset and
// hold no more than the length (fewer are the segment's own check to report); a 200 holding more is the
// whole resource, which the range is cut from. An error when the reply holds other bytes.
fnd::ErrorPtr takeRange(FetchResult& reply, const fnd::HTTPResponse* response, std::int64_t offset,
                        std::int64_t length, const std::string& url);

// Whether a failed transfer is the server's answer without the resource, which another source may have:
// an HTTP error status, or a reply refused for what it held (other bytes than the range asked for, more
// than the body limit, a content encoding that does not decode, a redirect to plain http or one too
// many), or an address in plain http, which the transport refuses likewise. A transfer that got no
// answer at all (a network that is down, a time-out, a refused or lost connection) is the network's,
// which every other source would meet too.
bool refusedBySource(const fnd::ErrorPtr& failure, int httpStatus);

std::string hostOf(const std::string& url);

}  // namespace media::detail
