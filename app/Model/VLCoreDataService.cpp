/*
 * Opens the catalogue store over the VantorLumenoModel and reads or deletes the root menu channel
 * kept in it. create() opens the store itself and gives null on failure; a default-constructed
 * service is opened by awakeFromInitialization() and goes on existing when that fails. Fetching
 * and deleting build the same predicate, so both agree on which channel counts.
 */
#include "Model/VLCoreDataService.h"

#include "Model/VLChannel.h"
#include "Model/VantorLumenoModel.h"
#include "Utilities/NSLocale+VTLM.h"
#include "foundation/Date.h"
#include "foundation/Log.h"
#include "store/Context.h"

store::StackConfiguration VLCoreDataService::defaultConfiguration() {
    return store::Stack::defaultConfiguration(VantorLumenoModel::create());
}

std::shared_ptr<VLCoreDataService> VLCoreDataService::create(store::StackConfiguration configuration,
                                                             fnd::ErrorPtr* error) {
    auto service = std::make_shared<VLCoreDataService>(std::move(configuration));
    // A failed open drops the new service, so a non-null result is an open store. On success
    // `*error` is not touched; callers should judge by the returned pointer.
    if (auto e = service->open()) {
        VLOG_ERROR("cannot open the catalogue store: ", e->localizedDescription());
        if (error) *error = e;
        return nullptr;
    }
    return service;
}

std::shared_ptr<VLCoreDataService> VLCoreDataService::registeredService() {
    return JInjector::defaultInjector()->objectForClass<VLCoreDataService>();
}

VLCoreDataService::VLCoreDataService() : VLCoreDataService(defaultConfiguration()) {}

VLCoreDataService::VLCoreDataService(store::StackConfiguration configuration)
    : store::Stack(std::move(configuration)) {}

void VLCoreDataService::awakeFromInitialization() {
    // A store that cannot be opened leaves an unusable stack: its saves fail and it fetches nothing.
    if (auto e = open()) VLOG_ERROR("cannot open the catalogue store: ", e->localizedDescription());
}

// The time is read when the predicate is built. A channel whose ttlExpiration equals that moment
// has already expired, since the comparison is strict. Build a new predicate for each use: a kept
// one would go on accepting channels that expired since.
store::Predicate VLCoreDataService::rootMenuChannelPredicate() {
    return store::Key(VLChannelAttributes::guid) == VLChannel::kRootGUID &&
           store::Key(VLChannelAttributes::ttlExpiration) > fnd::Date::now() &&
           store::Key(VLChannelAttributes::userLanguage) == VTLM::system_preferredLanguageString();
}

std::shared_ptr<VLChannel> VLCoreDataService::fetchRootMenuChannel() {
    auto context = mainContext();
    if (!context) return nullptr;
    return VLChannel::fetchFirst(*context, rootMenuChannelPredicate());
}

// Waits for the background save. An expired channel, or one stored under another language, does
// not match and stays in the store.
fnd::ErrorPtr VLCoreDataService::deleteRootMenuChannel() {
    store::Predicate predicate = rootMenuChannelPredicate();
    auto saved = backgroundSaveAndWait(
        [predicate](store::Context& context) { VLChannel::deleteAll(context, predicate); });
    if (!saved) VLOG_ERROR("cannot delete the root menu channel: ", saved.error()->localizedDescription());
    return saved.error();
}
