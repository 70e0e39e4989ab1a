#pragma once
// The back end's error document:
//   <result><status/><errorCode>TS1005</errorCode><userMessage/><systemMessage/></result>
//
//   if (auto reply = VLErrorResponse::fromXMLNode(document->documentNode()); reply && *reply)
//       use((*reply)->errorCode());

#include <map>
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

class VLErrorResponse : public VLModelCRTP<VLErrorResponse> {
  public:
    static const std::vector<std::string>& modelPropertyKeys();
    static const xml::ModelDescription& xmlDescription();
    static std::string XPathPrefix();
    static std::map<std::string, std::string> XMLKeyPathsByPropertyKey();

    // The model read from `node` (normally the document node), or the XML adapter's error. A document
    // of another shape gives a model whose properties are all nil.
    static fnd::Result<std::shared_ptr<VLErrorResponse>> fromXMLNode(const xml::Node& node);

    std::optional<std::string> status() const { return optionalString("status"); }
    std::optional<std::string> errorCode() const { return optionalString("errorCode"); }
    std::optional<std::string> userMessage() const { return optionalString("userMessage"); }
    std::optional<std::string> systemMessage() const { return optionalString("systemMessage"); }

    std::string className() const override { return "VLErrorResponse"; }

  private:
    std::optional<std::string> optionalString(std::string_view key) const;
};
