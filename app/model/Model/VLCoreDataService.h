#pragma once
// The catalogue store service: the object-store stack over the data model "VantorLumeno" (main
// context for screens, background context for imports), registered in the default JInjector.
//
//   auto service = VLCoreDataService::registeredService();       // whatever start-up registered
//   service->backgroundSave([page](store::Context& ctx) { VLChannel::createFromJSON(page, ctx); },
//                           [](bool saved, fnd::ErrorPtr error) { /* main queue, rows merged */ });
//
// A restart (after each sign-in) invalidates the registered service and registers a new one. Work
// that was queued on the old service (or that captured it) then completes with the store's
// "store invalidated" error and never writes into the new store: capture the service when the work
// is queued, and do not look it up again from a background queue later.
//
// Inherited operations relied on: mainContext(), backgroundSave(), backgroundSaveAndWait(),
// deleteAllData(), invalidate(), deleteStoreFile().

#include <memory>

#include "Utilities/JInjector.h"
#include "foundation/Error.h"
#include "foundation/Result.h"
#include "store/Predicate.h"
#include "store/Stack.h"

class VLChannel;

class VLCoreDataService : public store::Stack, public JInjectable {
  public:
    // The default configuration for "VantorLumeno": <data folder>/<CFBundleName>/VantorLumeno.sqlite.
    static store::StackConfiguration defaultConfiguration();
    // Builds the model, opens the store and both contexts; the store's error when it cannot open.
    static fnd::Result<std::shared_ptr<VLCoreDataService>> create(store::StackConfiguration configuration);
    // A service with the default configuration, registered in the default injector in place of any
    // earlier one (the earlier one is not invalidated here); the error, and nothing registered, when
    // the store cannot open.
    static fnd::Result<std::shared_ptr<VLCoreDataService>> registerNewService();
    // The registered service's saves already queued are let finish, then it is invalidated (its rows
    // answer "invalid"), its store files are deleted and a new service is registered; the new one, or
    // why it could not open.
    static fnd::Result<std::shared_ptr<VLCoreDataService>> restartRegisteredService();
    // The service registered in the default injector (one is created on demand with the default
    // configuration when none is registered yet).
    static std::shared_ptr<VLCoreDataService> registeredService();

    // The plain initialiser of the injector: the default configuration, opened by
    // awakeFromInitialization().
    VLCoreDataService();
    explicit VLCoreDataService(store::StackConfiguration configuration);
    void awakeFromInitialization() override;

    // The stored root menu ("ROOT") whose expiry lies after now and that was stored for the current
    // preferred language, read in the main context; nullptr otherwise. Main thread.
    std::shared_ptr<VLChannel> fetchRootMenuChannel();
    // Deletes the channels fetchRootMenuChannel() would find, through the background context, and
    // returns when the deletion is saved (an expired or other-language root channel is kept). A failed
    // save is logged and returned.
    fnd::Result<void> deleteRootMenuChannel();
    // guid == "ROOT" AND ttlExpiration > now AND userLanguage == the current preferred language.
    static store::Predicate rootMenuChannelPredicate();
};
