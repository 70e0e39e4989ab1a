#include "Root/VLAppDelegate.h"

#include "Model/JInjector.h"
#include "Model/ProfileManager.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem.h"
#include "Utilities/NSLocale+VTLM.h"
#include "Utilities/VLAnalytics.h"
#include "Utilities/VLSharedSearchCache.h"
#include "foundation/Device.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "net/URLCache.h"
#include "services/Analytics.h"
#include "services/VideoAnalytics.h"

namespace {

// The video-analytics service key (a deployment constant of the client).
constexpr const char* kVideoAnalyticsCustomerKey = "5f0c2d8e9a4b7c1d3e6f8a0b2c4d6e8f1a3b5c7d";

std::shared_ptr<VLAppDelegate>& spareDelegate() {
    static std::shared_ptr<VLAppDelegate> delegate;
    return delegate;
}

}  // namespace

std::shared_ptr<VLAppDelegate> VLAppDelegate::sharedAppDelegate() {
    auto& application = ui::Application::shared();
    if (auto delegate = std::dynamic_pointer_cast<VLAppDelegate>(application.delegate())) return delegate;
    if (!application.delegate()) {
        auto delegate = create();
        application.setDelegate(delegate);
        return delegate;
    }
    auto& spare = spareDelegate();
    if (!spare) spare = create();
    return spare;
}

void VLAppDelegate::resetSharedAppDelegateForTesting() {
    auto& application = ui::Application::shared();
    if (std::dynamic_pointer_cast<VLAppDelegate>(application.delegate())) application.setDelegate(nullptr);
    spareDelegate().reset();
}

std::optional<std::string> VLAppDelegate::preferredLanguageString() {
    return VTLM::vtlm_preferredLanguageString();
}

std::shared_ptr<VLAppDelegate> VLAppDelegate::create() {
    return std::shared_ptr<VLAppDelegate>(new VLAppDelegate());
}

VLAppDelegate::~VLAppDelegate() = default;

bool VLAppDelegate::didFinishLaunchingWithOptions(ui::Application&, const fnd::Dictionary&) {
    setupAnalytics();
    setupCacheAndForceClear(false);
    setupNotifications();
    return true;
}

void VLAppDelegate::setupCoreDataStack() {
    fnd::ErrorPtr error;
    auto service = VLCoreDataService::create(VLCoreDataService::defaultConfiguration(), &error);
    if (!service) {
        VLOG_ERROR("Unable to open the catalogue store: ",
                   error ? error->description() : std::string("unknown error"));
        return;
    }
    JInjector::defaultInjector()->setObjectForClass<VLCoreDataService>(service);
}

void VLAppDelegate::restartCoreDataStack() {
    auto service = VLCoreDataService::registeredService();
    service->invalidate();
    // The store is a cache of the back end; a failure to delete leaves a store the next stack reuses.
    if (auto [deleted, error] = service->deleteStoreFile(); error)
        VLOG_ERROR("cannot delete the catalogue store: ", error->description());
    setupCoreDataStack();
}

void VLAppDelegate::applicationWillTerminate(ui::Application&) {
    auto injector = JInjector::defaultInjector();
    if (injector->hasObjectForClass<VLCoreDataService>())
        injector->objectForClass<VLCoreDataService>()->invalidate();
}

void VLAppDelegate::setupCacheAndForceClear(bool force) {
    auto& defaults = fnd::UserDefaults::standard();
    const std::optional<std::string> stored = defaults.stringForKey(kVLLastUserLanguageKey);
    const std::string current = VTLM::system_preferredLanguageString();
    if (force || stored != current) {
        auto service = VLCoreDataService::registeredService();
        // Nothing waits for the wipe, but the service is replaced just below and a released stack
        // drops its queued work: the completion keeps it alive until the wipe has run.
        service->deleteAllData([service](bool, fnd::ErrorPtr error) {
            // Rows of the old language stay until the next wipe; the store is a cache of the back end.
            if (error) VLOG_ERROR("cannot wipe the catalogue store: ", error->localizedDescription());
        });
        (void)service->deleteRootMenuChannel();  // logged inside; the wipe above removes it as well
    }
    defaults.setString(kVLLastUserLanguageKey, current);
    // A failed write is retried by the next change; until then the next start wipes once more.
    if (!defaults.synchronize()) VLOG_ERROR("cannot save the user defaults at start-up");
    setupCoreDataStack();

    if (fnd::Device::current().userInterfaceIdiom() != fnd::UserInterfaceIdiom::Pad) allowLandscape_ = false;

    auto& urlCache = net::URLCache::shared();
    urlCache.configure(kVLURLCacheMemoryCapacity, kVLURLCacheDiskCapacity);
    urlCache.removeAllCachedResponses();
    // The disk image cache of image views ("catalog_images") is installed here once image views exist.
    searchCache_ = std::make_shared<VLSharedSearchCache>();
}

void VLAppDelegate::setupAnalytics() {
    svc::VideoAnalytics::sharedInstance()->initWithCustomerKey(kVideoAnalyticsCustomerKey);
    VLAnalyticsSetupClient(*svc::Analytics::sharedInstance());
}

void VLAppDelegate::setupNotifications() {
    std::weak_ptr<VLAppDelegate> weak = weak_from_this();
    profileObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kProfileManagerActiveProfileChangedNotification, nullptr, [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) self->handleActiveProfileChanged();
        });
}

void VLAppDelegate::handleActiveProfileChanged() {
    if (searchCache_) searchCache_->clear();
}
