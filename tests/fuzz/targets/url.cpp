// URLs from bytes: parsing, resolution against the back end's base, the split of a session URL into
// its path and its parameters, and the loopback test that decides whether plain http may be used.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "API/VLHTTPClient.h"
#include "FuzzSupport.h"
#include "foundation/URL.h"
#include "net/Transport.h"

namespace {

bool parsesAsLoopbackAddress(std::string host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    for (char& c : host) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (host == "localhost") return true;
    if (host.find('\0') != std::string::npos) return false;
    in_addr v4{};
    in6_addr v6{};
    return (inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127) ||
           (inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6));
}

}  // namespace

VANTOR_FUZZ_TARGET(url) {
    fuzz::setUpOnce();
    const std::string_view text = fuzz::text(data, size);
    static const auto base = fnd::URL::parse("https://api.example.test:8443/tsoffice/client/ios/");

    for (const auto& url : {fnd::URL::parse(text), fnd::URL::parse(text, *base)}) {
        if (!url) continue;
        const fnd::Dictionary parameters = VLHTTPClient::getParametersFromURL(*url);
        const std::string withoutQuery = VLHTTPClient::absolutePathWithoutQuery(*url);
        // The request is built again from the two halves, as a tear-down or bookmark does.
        const std::string rebuilt =
            fnd::URLStringByAppendingQuery(withoutQuery, fnd::queryStringFromParameters(parameters));
        (void)fnd::URL::parse(rebuilt);
        if (auto host = url->host()) {
            // Loopback means an address that parses as one (or "localhost"), never a name that merely
            // looks like one: such a name would go to a resolver.
            if (net::isLoopbackHost(*host) && !parsesAsLoopbackAddress(*host)) std::abort();
        }
        const fnd::URLComponents components(*url);
        (void)components.queryItems();
    }
    if (auto components = fnd::URLComponents::parse(text)) (void)components->string();

    // Encoding then decoding gives the text back whenever the text is valid UTF-8.
    const std::string encoded = fnd::percentEncode(text, fnd::URLCharacterSet::unreserved());
    if (auto decoded = fnd::percentDecode(encoded)) {
        if (*decoded != text) std::abort();
    }
    (void)fnd::percentDecode(text);
    return 0;
}
