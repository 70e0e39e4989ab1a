#pragma once
// An HTTP request as the session builds and sends it.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

// The platform's raw values.
enum class CachePolicy : int {
    UseProtocolCachePolicy = 0,
    ReloadIgnoringLocalCacheData = 1,
    ReturnCacheDataElseLoad = 2,
    ReturnCacheDataDontLoad = 3,
    ReloadIgnoringLocalAndRemoteCacheData = 4,
    ReloadRevalidatingCacheData = 5,
};

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    double timeoutInterval = 60.0;
    CachePolicy cachePolicy = CachePolicy::UseProtocolCachePolicy;

    // Replaces a header of the same name (compared case-insensitively); an empty value removes it.
    void setValue(std::string value, std::string_view headerField);
    std::optional<std::string> valueForHTTPHeaderField(std::string_view headerField) const;
};

}  // namespace net
