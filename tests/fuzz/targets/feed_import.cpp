// A feed page from bytes through the whole import: the reply serializer, the mapping, the upsert into
// a store in a temporary folder, the merge into the main context and the completion on the main queue.
#include <cstdlib>

#include "API/VLHTTPClient.h"
#include "API/XMLDocumentResponseSerializer.h"
#include "FuzzSupport.h"
#include "Model/VLChannel.h"
#include "Model/VLCoreDataService.h"

namespace {
// The import slows as the store grows; a fresh one keeps the rate up without losing the merge paths.
constexpr int kInputsPerStore = 200;
}  // namespace

VANTOR_FUZZ_TARGET(feed_import) {
    fuzz::setUpOnce();
    fuzz::catalogueStore(kInputsPerStore);
    fnd::HTTPResponse response;
    response.statusCode = 200;
    response.headers = {{"Content-Type", "application/rss+xml; charset=utf-8"}};
    const auto reply =
        XMLDocumentResponseSerializer().responseObject(response, std::string(fuzz::text(data, size)));

    // Both ways of storing a page: appended at an offset, and replacing what the channel held.
    const bool clear = size % 2 == 1;
    const std::uint64_t offset = (size % 7) * 25;
    int calls = 0;
    VLHTTPClient::handleXMLResponse(reply.object, offset, clear,
                                    [&calls](fnd::ErrorPtr, std::shared_ptr<fnd::Object> result) {
                                        ++calls;
                                        if (auto channel = std::dynamic_pointer_cast<VLChannel>(result))
                                            (void)channel->items().size();
                                    });
    fuzz::drain();
    // Every import completes exactly once, whatever the page held.
    if (calls != 1) std::abort();
    return 0;
}
