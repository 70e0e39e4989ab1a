// URLs from bytes: parsing, resolution against the back end's base, the split of a session URL into
// its path and its parameters, and the loopback test that decides whether plain http may be used.
#include <cstdlib>

#include "API/VLHTTPClient.h"
#include "FuzzSupport.h"
#include "foundation/URL.h"
#include "net/Transport.h"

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
        if (auto host = url->host()) (void)net::isLoopbackHost(*host);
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
