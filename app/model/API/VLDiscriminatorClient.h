#pragma once
// The one request to the tenant discriminator: which tenant the device is in, which back-end host
// serves it and which country it is in.
//
//   auto client = VLDiscriminatorClient::create();   // VANTOR_DISCRIMINATOR_HOST or the built-in host
//   client->getTenantDiscriminatorWithCompletion([](fnd::ErrorPtr error, fnd::Value reply) {
//       if (error) return showError(error->code());  // 1005 geo-blocked, 1009 maintenance, ...
//       auto discriminator = VLDiscriminator::initSharedDiscriminatorWithJSON(reply);
//       VLHTTPClient::initSharedClientWithHost(discriminator->url());
//   });
//
// The completion runs once on the main queue with (error, reply object). Service refusals become
// errors of domain "com.vantorlumeno": "TS1005" and HTTP 403 give 1005, "TS1009" 1009, any other code
// 99999; so does a successful reply that is not a JSON object or names no usable "url".

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Error.h"
#include "foundation/Value.h"
#include "net/Session.h"

// The discriminator of the real service; VANTOR_DISCRIMINATOR_HOST replaces it.
inline constexpr const char* kVLDiscriminatorBuiltInHost = "discriminator.vantorlumeno.example";
inline constexpr const char* kVLDiscriminatorPath = "/Vantor";

class VLDiscriminatorClient : public net::SessionManager {
  public:
    using Completion = std::function<void(fnd::ErrorPtr error, fnd::Value responseObject)>;

    // init: the host of VANTOR_DISCRIMINATOR_HOST when set, else the built-in host.
    static std::shared_ptr<VLDiscriminatorClient> create();
    // initWithHost: base URL "https://<host>", 60 s timeout, JSON serializers.
    static std::shared_ptr<VLDiscriminatorClient> create(const std::string& host);
    static std::string defaultHost();

    // GET "/Vantor" with no parameters.
    std::shared_ptr<net::DataTask> getTenantDiscriminatorWithCompletion(Completion completion);
    // The request itself: "https://<host>" + path, reloading past any local cache, with the timeout.
    std::shared_ptr<net::DataTask> commonRequestWithMethod(const std::string& method, const std::string& path,
                                                           const std::optional<fnd::Dictionary>& parameters,
                                                           Completion completion);

    double requestTimeoutInterval() const { return requestTimeoutInterval_; }
    void setRequestTimeoutInterval(double seconds) { requestTimeoutInterval_ = seconds; }

    // The error the completion gets for a reply: the mapping of "errorCode" and HTTP 403, and 99999
    // for a successful reply that cannot be used.
    [[nodiscard]] static fnd::ErrorPtr errorForReply(const fnd::Value& reply,
                                                     const fnd::ErrorPtr& transportError, int statusCode);

  protected:
    explicit VLDiscriminatorClient(const std::string& host);

  private:
    double requestTimeoutInterval_ = 60.0;
};
