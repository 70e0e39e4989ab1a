/*
 * Turns an account reply into a model and keeps the newest one for the whole process. fromXMLNode
 * maps the node to a dictionary and passes it to modelWithDictionary, which makes the account,
 * caches it and brings the stored first name into line. cacheMutex guards the cached pointer
 * alone; the user defaults are accessed outside it.
 */
#include "API/VLAccount.h"

#include <mutex>

#include "Utilities/VLAppEnvironment.h"
#include "foundation/UserDefaults.h"
#include "xml/ModelAdapter.h"

namespace {

std::mutex cacheMutex;
std::shared_ptr<VLAccount>& cachedSlot() {
    static std::shared_ptr<VLAccount> account;
    return account;
}

}  // namespace

const xml::ModelDescription& VLAccount::xmlDescription() {
    static const xml::ModelDescription description{
        .className = "VLAccount",
        .xpathPrefix = "result/account/",
        .properties = {"guid", "accountNumber", "accountState", "firstName", "middleName", "lastName",
                       "address1", "address2", "city", "state", "zip", "country", "homePhone",
                       "affiliateCode"},
    };
    return description;
}

const std::vector<std::string>& VLAccount::modelPropertyKeys() {
    // Shares the list with the XML mapping, so the two cannot drift apart.
    return xmlDescription().properties;
}

std::shared_ptr<VLAccount> VLAccount::modelWithDictionary(const fnd::Value& dictionary) {
    // The qualified name calls the base version; unqualified, this function would call itself.
    auto account = VLModelCRTP<VLAccount>::modelWithDictionary(dictionary);
    // A test's reset forgets the account (and its name in the user defaults).
    static std::once_flag resetStepAdded;
    // Registered once per process, or each account made would add another reset step.
    std::call_once(resetStepAdded, [] { VLAppEnvironment::current().addResetStep(&VLAccount::clearCache); });
    {
        std::lock_guard lock(cacheMutex);
        cachedSlot() = account;
    }
    auto& defaults = fnd::UserDefaults::standard();
    if (auto firstName = account->firstName()) {
        defaults.setString(kVLCachedUserAccountNameKey, *firstName);
    } else {
        // An account without a first name must not leave the previous subscriber's name behind.
        defaults.removeObjectForKey(kVLCachedUserAccountNameKey);
    }
    return account;
}

fnd::Result<std::shared_ptr<VLAccount>> VLAccount::fromXMLNode(const xml::Node& node) {
    // A mapping error returns from here, so the cached account stays as it was.
    auto mapped = VANTOR_TRY(xml::dictionaryFromNode(node, xmlDescription()));
    return modelWithDictionary(mapped);
}

std::shared_ptr<VLAccount> VLAccount::cachedAccount() {
    std::lock_guard lock(cacheMutex);
    // The caller gets its own shared pointer, which stays valid after clearCache.
    return cachedSlot();
}

std::optional<std::string> VLAccount::cachedAccountName() {
    return fnd::UserDefaults::standard().stringForKey(kVLCachedUserAccountNameKey);
}

void VLAccount::clearCache() {
    {
        std::lock_guard lock(cacheMutex);
        cachedSlot().reset();
    }
    fnd::UserDefaults::standard().removeObjectForKey(kVLCachedUserAccountNameKey);
}

std::optional<std::string> VLAccount::optionalString(std::string_view key) const {
    const fnd::Value& value = valueForKey(key);
    // Absent and null values both read as no value.
    if (value.isAbsent() || value.isNull()) return std::nullopt;
    return value.stringValue();
}
