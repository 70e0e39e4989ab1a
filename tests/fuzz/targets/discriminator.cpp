// The discriminator's reply from bytes: the JSON reply serializer, the reply's error mapping, the
// discriminator read from it and the back-end base URL made of its host.
#include <cstdlib>

#include "API/VLDiscriminator.h"
#include "API/VLDiscriminatorClient.h"
#include "API/VLHTTPClient.h"
#include "FuzzSupport.h"
#include "foundation/Strings.h"
#include "net/Serializers.h"

VANTOR_FUZZ_TARGET(discriminator) {
    fuzz::setUpOnce();
    fnd::HTTPResponse response;
    response.statusCode = 200;
    response.headers = {{"Content-Type", "application/json"}};
    const auto reply =
        net::JSONResponseSerializer().responseObject(response, std::string(fuzz::text(data, size)));
    (void)VLDiscriminatorClient::errorForReply(reply.object, reply.error, 200);
    if (!reply.object.isDictionary()) return 0;

    const VLDiscriminator discriminator(reply.object);
    (void)discriminator.countryCode();
    // Whatever the reply says, the back end is reached over https: a host naming another scheme, a
    // path or a name posing as an address never becomes a base URL.
    if (auto base = VLHTTPClient::baseURLForHost(discriminator.url())) {
        if (!fnd::hasPrefix(*base, "https://")) std::abort();
    }
    return 0;
}
