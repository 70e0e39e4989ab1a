#include "media/detail/Fetch.h"

#include <algorithm>
#include <chrono>

#include "foundation/URL.h"
#include "media/ContentKey.h"
#include "net/Transport.h"

namespace media::detail {

std::uint64_t fetch(const std::string& url, FetchCompletion done,
                    std::optional<std::pair<std::int64_t, std::int64_t>> range) {
    net::Request request;
    request.method = "GET";
    request.url = url;
    if (range)
        request.setValue(
            "bytes=" + std::to_string(range->first) + "-" + std::to_string(range->first + range->second - 1),
            "Range");
    auto started = std::chrono::steady_clock::now();
    return net::Transport::shared().start(
        request, [done = std::move(done), started, url](net::TransferResult r) {
            FetchResult out;
            out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            out.receiveSeconds = std::max(0.0, r.totalSeconds - r.firstByteSeconds);
            out.status = r.response ? r.response->statusCode : 0;
            out.error = r.error;
            if (!out.error && (out.status < 200 || out.status > 299)) {
                fnd::Dictionary info;
                info[fnd::kLocalizedDescriptionKey] = "HTTP status " + std::to_string(out.status);
                info[fnd::kURLErrorFailingURLStringKey] = url;
                out.error = fnd::Error::make(kMediaErrorDomain, out.status, std::move(info));
            }
            out.body = std::move(r.body);
            done(std::move(out));
        });
}

void cancelFetch(std::uint64_t id) {
    if (id) net::Transport::shared().cancel(id);
}

std::string hostOf(const std::string& url) {
    auto parsed = fnd::URL::parse(url);
    return parsed ? parsed->host().value_or("") : "";
}

}  // namespace media::detail
