#pragma once
// The sign-in reply: <result><status>success</status><token/><identityGuid/><accountGuid/></result>.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/VLModel.h"
#include "foundation/Error.h"
#include "foundation/Result.h"

namespace xml {
class Node;
struct ModelDescription;
}  // namespace xml

class VLLoginResponse : public VLModelCRTP<VLLoginResponse> {
  public:
    static const xml::ModelDescription& xmlDescription();
    static const std::vector<std::string>& modelPropertyKeys();
    // The model read from `node` (the document node), or the adapter's error.
    static fnd::Result<std::shared_ptr<VLLoginResponse>> fromXMLNode(const xml::Node& node);
    std::string className() const override { return "VLLoginResponse"; }

    std::optional<std::string> status() const;  // contains "success" when the device was signed in
    std::optional<std::string> token() const;   // the "X-Tessaro-DeviceToken" value
    std::optional<std::string> identityGuid() const;
    std::optional<std::string> accountGuid() const;
};
