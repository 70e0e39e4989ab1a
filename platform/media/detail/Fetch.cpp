/*
 * Downloads a resource, or a byte range of one, over HTTP and turns the transport's result into a
 * single FetchResult for the caller's completion. A fetch builds the request, and when the
 * transfer ends its callback fills in timings, status and error, moves the body over and, if a
 * range was asked for, has that body checked and cut to the range. A non-2xx status becomes an
 * error, so a completion need only look at the error to know whether the body counts. The
 * remaining functions classify a failure, cancel by the id a fetch returned, and extract a host.
 */
#include "media/detail/Fetch.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "foundation/URL.h"
#include "media/ContentKey.h"
#include "net/Transport.h"

namespace media::detail {

namespace {

// The first byte a 206 says it holds ("bytes 200-1199/5000"); none when it says nothing readable.
std::optional<std::int64_t> contentRangeStart(const fnd::HTTPResponse* response) {
    if (!response) return std::nullopt;
    const auto header = response->header("Content-Range");
    if (!header || header->rfind("bytes ", 0) != 0) return std::nullopt;
    std::int64_t first = 0;
    const char* begin = header->data() + 6;
    const auto [end, ec] = std::from_chars(begin, header->data() + header->size(), first);
    if (ec != std::errc() || end == begin || *end != '-') return std::nullopt;
    return first;
}

}  // namespace

fnd::ErrorPtr takeRange(FetchResult& reply, const fnd::HTTPResponse* response, std::int64_t offset,
                        std::int64_t length, const std::string& url) {
    auto refused = [&](const std::string& why) {
        fnd::Dictionary info;
        info[fnd::kLocalizedDescriptionKey] = why;
        info[fnd::kURLErrorFailingURLStringKey] = url;
        return fnd::Error::make(kMediaErrorDomain, MediaError::SegmentUnavailable, std::move(info));
    };
    const auto size = std::int64_t(reply.body.size());
    if (reply.status == 206) {
        // A missing or unreadable Content-Range is let through: such a 206 is judged by its size
        // alone.
        const auto start = contentRangeStart(response);
        if (start && *start != offset)
            return refused("HTTP 206 holds bytes from " + std::to_string(*start) + ", not the " +
                           std::to_string(offset) + " asked for");
        // Fewer bytes are left for the segment's own check, which says it is incomplete.
        if (size > length)
            return refused("HTTP 206 holds " + std::to_string(size) + " bytes, not the " +
                           std::to_string(length) + " asked for");
        return nullptr;
    }
    // More bytes than asked for in a 200: a server that ignores ranges sent the whole resource, and the
    // range is cut from it. No more than asked for is the range itself, said with the wrong status.
    if (size <= length) return nullptr;
    // An offset past the end is clamped to the size, which leaves an empty body where substr would
    // throw. With offset 200 and length 1000, a body of 5000 keeps bytes 200 to 1199, and one of
    // 1100 keeps its last 900.
    const std::int64_t from = std::min(offset, size);
    reply.body = reply.body.substr(std::size_t(from), std::size_t(std::min(length, size - from)));
    return nullptr;
}

std::uint64_t fetch(const std::string& url, FetchCompletion done,
                    std::optional<std::pair<std::int64_t, std::int64_t>> range) {
    net::Request request;
    request.method = "GET";
    request.url = url;
    // The pair is offset and length, while the header's last byte is inclusive: {200, 1000} asks
    // for "bytes=200-1199".
    if (range)
        request.setValue(
            "bytes=" + std::to_string(range->first) + "-" + std::to_string(range->first + range->second - 1),
            "Range");
    auto started = std::chrono::steady_clock::now();
    return net::Transport::shared().start(
        request, [done = std::move(done), started, url, range](net::TransferResult r) {
            FetchResult out;
            out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            out.receiveSeconds = std::max(0.0, r.totalSeconds - r.firstByteSeconds);
            // Status 0 stands for no response; without a transport error it still fails the 2xx
            // test below.
            out.status = r.response ? r.response->statusCode : 0;
            out.error = r.error;
            if (!out.error && (out.status < 200 || out.status > 299)) {
                fnd::Dictionary info;
                info[fnd::kLocalizedDescriptionKey] = "HTTP status " + std::to_string(out.status);
                info[fnd::kURLErrorFailingURLStringKey] = url;
                out.error = fnd::Error::make(kMediaErrorDomain, out.status, std::move(info));
            }
            out.body = std::move(r.body);
            // Runs after the body has moved into the result, since the range is checked and cut
            // there.
            if (!out.error && range)
                out.error = takeRange(out, r.response.get(), range->first, range->second, url);
            done(std::move(out));
        });
}

bool refusedBySource(const fnd::ErrorPtr& failure, int httpStatus) {
    if (!failure) return false;
    // Errors of this domain count only if a server answered, so status 0 gives false.
    if (failure->domain() == kMediaErrorDomain) return httpStatus > 0;
    if (failure->domain() != fnd::kURLErrorDomain) return false;
    switch (failure->code()) {
        case fnd::URLError::DataLengthExceedsMaximum:
        case fnd::URLError::CannotDecodeContentData:
        case net::kErrorAppTransportSecurityRequiresSecureConnection:
        case net::kErrorHTTPTooManyRedirects:
            return true;
        default:
            return false;
    }
}

void cancelFetch(std::uint64_t id) {
    // An id of 0 means no fetch and is ignored.
    if (id) net::Transport::shared().cancel(id);
}

std::string hostOf(const std::string& url) {
    auto parsed = fnd::URL::parse(url);
    // Empty both for a URL that does not parse and for one without a host.
    return parsed ? parsed->host().value_or("") : "";
}

}  // namespace media::detail
