#pragma once
// The settings reply:
//   <result><status/><settings><setting><name/><value/></setting>…</settings></result>
//
//   auto reply = std::dynamic_pointer_cast<VLSettingsResponse>(result);
//   std::optional<std::string> pin = reply->settingWithName("kidsModePIN");
//
// It holds the Family PIN: never log it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "API/VLSetting.h"
#include "Model/ProfileManager.h"
#include "Model/VLModel.h"
#include "foundation/Error.h"
#include "foundation/Result.h"

namespace xml {
class Node;
struct ModelDescription;
}  // namespace xml

class VLSettingsResponse : public VLModelCRTP<VLSettingsResponse>, public ProfileSettingsReply {
  public:
    static const xml::ModelDescription& xmlDescription();
    static const std::vector<std::string>& modelPropertyKeys();
    // The model read from `node` (the document node), or the adapter's error.
    static fnd::Result<std::shared_ptr<VLSettingsResponse>> fromXMLNode(const xml::Node& node);
    std::string className() const override { return "VLSettingsResponse"; }

    std::optional<std::string> status() const;
    // In document order.
    std::vector<std::shared_ptr<VLSetting>> settings() const;
    // The value of the first setting of exactly this name.
    std::optional<std::string> settingWithName(const std::string& name) const override;
};
