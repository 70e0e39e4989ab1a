#include "Model/VLCoreDataService.h"

#include <mutex>

#include "Model/VLChannel.h"
#include "Model/VantorLumenoModel.h"
#include "Utilities/JInjector.h"
#include "Utilities/NSLocale+VTLM.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Date.h"
#include "foundation/Log.h"
#include "store/Context.h"

store::StackConfiguration VLCoreDataService::defaultConfiguration() {
    return store::Stack::defaultConfiguration(VantorLumenoModel::create());
}

fnd::Result<std::shared_ptr<VLCoreDataService>> VLCoreDataService::create(
    store::StackConfiguration configuration) {
    auto service = std::make_shared<VLCoreDataService>(std::move(configuration));
    if (auto opened = service->open(); !opened) {
        VLOG_ERROR("cannot open the catalogue store: ", opened.error()->localizedDescription());
        return opened.error();
    }
    return service;
}

fnd::Result<std::shared_ptr<VLCoreDataService>> VLCoreDataService::registerNewService() {
    auto service = VANTOR_TRY(create(defaultConfiguration()));
    JInjector::defaultInjector()->setObjectForClass<VLCoreDataService>(service);
    return service;
}

fnd::Result<std::shared_ptr<VLCoreDataService>> VLCoreDataService::restartRegisteredService() {
    auto service = registeredService();
    // An empty save queued behind the pending ones returns when they are written, so no save is cut
    // off half-way when the store goes.
    if (!service->isInvalidated()) {
        auto saved = service->backgroundSaveAndWait([](store::Context&) {});
        if (!saved) VLOG_WARNING("the catalogue store's pending saves: ", saved.error()->description());
    }
    service->invalidate();
    // The store is a cache of the back end; a failure to delete leaves a store the next stack reuses.
    if (auto deleted = service->deleteStoreFile(); !deleted)
        VLOG_ERROR("cannot delete the catalogue store: ", deleted.error()->description());
    return registerNewService();
}

std::shared_ptr<VLCoreDataService> VLCoreDataService::registeredService() {
    return JInjector::defaultInjector()->objectForClass<VLCoreDataService>();
}

VLCoreDataService::VLCoreDataService() : VLCoreDataService(defaultConfiguration()) {}

VLCoreDataService::VLCoreDataService(store::StackConfiguration configuration)
    : store::Stack(std::move(configuration)) {
    // A test's reset stops the registered service's work before the injector forgets it.
    static std::once_flag resetStepAdded;
    std::call_once(resetStepAdded, [] {
        VLAppEnvironment::current().addResetStep([] {
            auto injector = VLAppEnvironment::current().injector();
            if (injector->hasObjectForClass<VLCoreDataService>())
                injector->objectForClass<VLCoreDataService>()->invalidate();
        });
    });
}

void VLCoreDataService::awakeFromInitialization() {
    // A store that cannot be opened leaves an unusable stack: its saves fail and it fetches nothing.
    if (auto opened = open(); !opened)
        VLOG_ERROR("cannot open the catalogue store: ", opened.error()->localizedDescription());
}

store::Predicate VLCoreDataService::rootMenuChannelPredicate() {
    return store::Key(VLChannelAttributes::guid) == VLChannel::kRootGUID &&
           store::Key(VLChannelAttributes::ttlExpiration) > fnd::Date::now() &&
           store::Key(VLChannelAttributes::userLanguage) == VTLM::system_preferredLanguageString();
}

std::shared_ptr<VLChannel> VLCoreDataService::fetchRootMenuChannel() {
    auto context = mainContext();
    if (!context) return nullptr;
    return fnd::valueOrLogged(VLChannel::fetchFirst(*context, rootMenuChannelPredicate()),
                              "fetching the root menu");
}

fnd::Result<void> VLCoreDataService::deleteRootMenuChannel() {
    store::Predicate predicate = rootMenuChannelPredicate();
    auto saved = backgroundSaveAndWait([predicate](store::Context& context) {
        (void)fnd::valueOrLogged(VLChannel::deleteAll(context, predicate), "deleting the root menu");
    });
    if (!saved) {
        VLOG_ERROR("cannot delete the root menu channel: ", saved.error()->localizedDescription());
        return saved.error();
    }
    return {};
}
