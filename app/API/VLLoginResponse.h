#pragma once
// The sign-in reply: <result><status>success</status><token/><identityGuid/><accountGuid/></result>.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/VLModel.h"
#include "foundation/Error.h"

namespace xml {
class Node;
struct ModelDescription;
}  // namespace xml

class VLLoginResponse : public VLModelCRTP<VLLoginResponse> {
  public:
    static const xml::ModelDescription& xmlDescription();
    static const std::vector<std::string>& modelPropertyKeys();
    // The model read from `node` (the document node), or nothing with `error` set by the adapter.
    static std::shared_ptr<VLLoginResponse> fromXMLNode(const xml::Node& node,
                                                        fnd::ErrorPtr* error = nullptr);
    std::string className() const override { return "VLLoginResponse"; }

    std::optional<std::string> status() const;  // contains "success" when the device was signed in
    std::optional<std::string> token() const;   // the "X-Tessaro-DeviceToken" value
    std::optional<std::string> identityGuid() const;
    std::optional<std::string> accountGuid() const;
};
