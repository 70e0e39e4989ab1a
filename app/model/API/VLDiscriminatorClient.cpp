/*
 * Asks the discriminator service for the device's tenant and turns each outcome into one error
 * value or none. The request is built by the serializer, sent past the local cache and answered
 * through a wrapper around the caller's completion. That wrapper gathers the build error, the
 * transport error and the HTTP status and lets errorForReply decide, so callers need not inspect
 * the status themselves.
 */
#include "API/VLDiscriminatorClient.h"

#include <cstdlib>
#include <utility>

#include "API/VLDiscriminator.h"
#include "API/VLHTTPClient.h"
#include "foundation/Strings.h"
#include "net/Serializers.h"

namespace {

fnd::ErrorPtr serviceError(int code) {
    return fnd::Error::make(kVLServiceErrorDomain, code, fnd::Dictionary{});
}

}  // namespace

std::string VLDiscriminatorClient::defaultHost() {
    // A variable that is set but empty counts as not set, so the base URL is not built without a
    // host.
    const char* host = std::getenv("VANTOR_DISCRIMINATOR_HOST");
    return host && *host ? host : kVLDiscriminatorBuiltInHost;
}

std::shared_ptr<VLDiscriminatorClient> VLDiscriminatorClient::create() {
    return create(defaultHost());
}

std::shared_ptr<VLDiscriminatorClient> VLDiscriminatorClient::create(const std::string& host) {
    return std::shared_ptr<VLDiscriminatorClient>(new VLDiscriminatorClient(host));
}

VLDiscriminatorClient::VLDiscriminatorClient(const std::string& host)
    : net::SessionManager(fnd::formatTemplate("https://%@", {host})) {
    setRequestSerializer(net::JSONRequestSerializer::serializer());
    setResponseSerializer(net::JSONResponseSerializer::serializer());
}

std::shared_ptr<net::DataTask> VLDiscriminatorClient::getTenantDiscriminatorWithCompletion(
    Completion completion) {
    return commonRequestWithMethod("GET", kVLDiscriminatorPath, std::nullopt, std::move(completion));
}

std::shared_ptr<net::DataTask> VLDiscriminatorClient::commonRequestWithMethod(
    const std::string& method, const std::string& path, const std::optional<fnd::Dictionary>& parameters,
    Completion completion) {
    // This must come before the request is built: it makes the serializer put parameters in the
    // URL for PUT and POST too, not in a body.
    requestSerializer()->setHTTPMethodsEncodingParametersInURI({"GET", "PUT", "POST", "DELETE"});
    // The base URL has no path ("https://host", kept as "https://host/"): the path follows the host.
    std::string base = baseURL().value_or("");
    if (!base.empty() && base.back() == '/') base.pop_back();
    const std::string url = fnd::formatTemplate("%@%@", {base, path});
    fnd::Result<net::Request> request =
        requestSerializer()->requestWithMethod(method, url, parameters.value_or(fnd::Dictionary{}));
    // If building failed, the task still needs a request to be created from, so it gets just the
    // method and URL.
    net::Request sent;
    if (request) {
        sent = std::move(*request);
        sent.cachePolicy = net::CachePolicy::ReloadIgnoringLocalCacheData;
        sent.timeoutInterval = requestTimeoutInterval_;
    } else {
        sent.method = method;
        sent.url = url;
    }
    auto task = dataTask(
        sent, [buildError = request.error(), completion = std::move(completion)](
                  std::shared_ptr<const fnd::HTTPResponse> response, fnd::Value object, fnd::ErrorPtr error) {
            // The build error replaces the one passed in, so the caller learns why there was no
            // request and not merely that the task was cancelled.
            if (buildError) error = buildError;
            // The status comes from the response, else from the response attached to the error,
            // else it is 0, which matches no rule in errorForReply.
            const int status = response ? response->statusCode
                                        : (error && error->response() ? error->response()->statusCode : 0);
            if (completion) completion(errorForReply(object, error, status), object);
        });
    // A request that cannot be built completes with its error, sending nothing.
    if (request)
        task->resume();
    else
        task->cancel();
    return task;
}

fnd::ErrorPtr VLDiscriminatorClient::errorForReply(const fnd::Value& reply,
                                                   const fnd::ErrorPtr& transportError, int statusCode) {
    // Types are checked before use: an "errorCode" that is not text counts as an unknown code.
    const fnd::Value& code = reply.isDictionary() ? reply["errorCode"] : fnd::Value();
    const std::string* codeText = code.asString();
    const bool hasCode = !code.isAbsent() && !code.isNull() && !(codeText && codeText->empty());
    // The order decides when signs conflict: a failed request with status 403 and code "TS1009" is
    // reported as geo-blocked, not as maintenance.
    if (codeText && *codeText == "TS1005") return serviceError(VLServiceError::GeoBlocked);
    if (transportError && statusCode == 403) return serviceError(VLServiceError::GeoBlocked);
    if (codeText && *codeText == "TS1009") return serviceError(VLServiceError::Maintenance);
    // Without a code the transport error passes through unchanged; with an unknown code, such as
    // the number 7, it is replaced by the unexpected-reply error.
    if (!hasCode) {
        if (transportError) return transportError;
        // A successful reply must be an object naming a host, or nothing could use it.
        if (!VLDiscriminator::hostFromJSON(reply)) return serviceError(VLServiceError::UnexpectedReply);
        return nullptr;
    }
    return serviceError(VLServiceError::UnexpectedReply);
}
