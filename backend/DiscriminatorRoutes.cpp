#include <nlohmann/json.hpp>

#include "ServerImpl.h"

namespace vantor::backend {

// GET "/Vantor": which tenant the device is in and which host serves it. A refusal carries only
// "errorCode": geo-block with HTTP 403; maintenance and other codes with 200, since a client reads a
// 403 as geo-blocked whatever the code says.
void Server::Impl::registerDiscriminatorRoutes() {
    plain("GET", "/Vantor", [this](const httplib::Request&, httplib::Response& res) {
        nlohmann::json reply;
        int status = 200;
        std::optional<std::string> raw;
        {
            std::lock_guard lock(mutex);
            switch (fault) {
                case FaultMode::GeoBlock:
                    reply["errorCode"] = codes::kGeoBlocked;
                    status = 403;
                    break;
                case FaultMode::Maintenance:
                    reply["errorCode"] = codes::kMaintenance;
                    break;
                case FaultMode::ServiceError:
                    reply["errorCode"] = serviceErrorCode;
                    break;
                default:
                    raw = discriminatorReply;
                    reply["url"] = discriminatorURL.value_or(hostAndPort());
                    reply["cc"] = countryCodes;
                    reply["name"] = tenantName;
            }
        }
        res.status = status;
        res.set_content(raw ? *raw : reply.dump(), "application/json");
        res.set_header("Cache-Control", "no-store");
    });
}

}  // namespace vantor::backend
