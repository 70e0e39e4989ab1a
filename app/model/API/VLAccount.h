#pragma once
// The subscriber's account (<result><account>…</account></result>) and the process-wide cached
// account: the last one a reply produced, until log-out. Its first name survives restarts in the
// user defaults ("VTLMCachedUserAccountNameKey").
//
//   if (auto account = VLAccount::cachedAccount()) greet(account->firstName());
//
// Main thread.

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

inline constexpr const char* kVLCachedUserAccountNameKey = "VTLMCachedUserAccountNameKey";

class VLAccount : public VLModelCRTP<VLAccount> {
  public:
    static const xml::ModelDescription& xmlDescription();
    static const std::vector<std::string>& modelPropertyKeys();
    // The model layer's constructor: the account it makes becomes the cached account.
    static std::shared_ptr<VLAccount> modelWithDictionary(const fnd::Value& dictionary);
    // Reads the account of a reply document (and caches it), or the adapter's error.
    static fnd::Result<std::shared_ptr<VLAccount>> fromXMLNode(const xml::Node& node);
    std::string className() const override { return "VLAccount"; }

    static std::shared_ptr<VLAccount> cachedAccount();
    // The first name kept in the user defaults.
    static std::optional<std::string> cachedAccountName();
    static void clearCache();

    std::optional<std::string> guid() const { return optionalString("guid"); }
    std::optional<std::string> accountNumber() const { return optionalString("accountNumber"); }
    std::optional<std::string> accountState() const { return optionalString("accountState"); }
    std::optional<std::string> firstName() const { return optionalString("firstName"); }
    std::optional<std::string> middleName() const { return optionalString("middleName"); }
    std::optional<std::string> lastName() const { return optionalString("lastName"); }
    std::optional<std::string> address1() const { return optionalString("address1"); }
    std::optional<std::string> address2() const { return optionalString("address2"); }
    std::optional<std::string> city() const { return optionalString("city"); }
    std::optional<std::string> state() const { return optionalString("state"); }
    std::optional<std::string> zip() const { return optionalString("zip"); }
    std::optional<std::string> country() const { return optionalString("country"); }
    std::optional<std::string> homePhone() const { return optionalString("homePhone"); }
    std::optional<std::string> affiliateCode() const { return optionalString("affiliateCode"); }

  private:
    std::optional<std::string> optionalString(std::string_view key) const;
};
