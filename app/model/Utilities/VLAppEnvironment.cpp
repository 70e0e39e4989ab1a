/*
 * Keeps the process's services and screen state in one object, and asks the foundation library for
 * device, strings and clock on each call. The mutex covers the HTTP client, the discriminator, the
 * launch profile and the reset steps; the router, menu items, delegates and other changeable
 * fields are used without it and belong to the main thread. A reset runs the registered steps
 * first, while the old services are still in place, and then empties the fields.
 */
#include "Utilities/VLAppEnvironment.h"

#include <algorithm>
#include <utility>

#include "Utilities/JInjector.h"
#include "Utilities/VLSharedSearchCache.h"
#include "foundation/Bundle.h"
#include "foundation/Clock.h"
#include "foundation/Device.h"
#include "ui/Application.h"

namespace {

class FunctionRouter : public VLCatalogItemRouter {
  public:
    explicit FunctionRouter(Function function) : function_(std::move(function)) {}
    std::shared_ptr<ui::ViewController> viewControllerForCatalogItem(const std::shared_ptr<VLItem>& item,
                                                                     bool atTopLevel) override {
        return function_ ? function_(item, atTopLevel) : nullptr;
    }

  private:
    Function function_;
};

}  // namespace

// An empty function gives no router at all, so a caller's null check on the router also covers
// this case.
std::shared_ptr<VLCatalogItemRouter> VLCatalogItemRouter::withFunction(Function function) {
    if (!function) return nullptr;
    return std::make_shared<FunctionRouter>(std::move(function));
}

VLAppEnvironment& VLAppEnvironment::current() {
    static VLAppEnvironment environment;
    return environment;
}

VLAppEnvironment::VLAppEnvironment() : injector_(std::make_shared<JInjector>()) {}

fnd::Device& VLAppEnvironment::device() const {
    return fnd::Device::current();
}

bool VLAppEnvironment::isPad() const {
    return device().userInterfaceIdiom() == fnd::UserInterfaceIdiom::Pad;
}

bool VLAppEnvironment::isPhone() const {
    return device().userInterfaceIdiom() == fnd::UserInterfaceIdiom::Phone;
}

std::string VLAppEnvironment::localized(std::string_view key) const {
    return fnd::Bundle::main().localizedString(key);
}

fnd::Clock& VLAppEnvironment::clock() const {
    return fnd::currentClock();
}

std::shared_ptr<VLHTTPClient> VLAppEnvironment::httpClient() const {
    std::lock_guard lock(mutex_);
    return httpClient_;
}

std::shared_ptr<VLHTTPClient> VLAppEnvironment::exchangeHTTPClient(std::shared_ptr<VLHTTPClient> client) {
    std::lock_guard lock(mutex_);
    // The old client is handed out rather than dropped here, so if the caller holds the last
    // reference, its destructor runs after the mutex is released.
    return std::exchange(httpClient_, std::move(client));
}

std::shared_ptr<VLDiscriminator> VLAppEnvironment::discriminator() const {
    std::lock_guard lock(mutex_);
    return discriminator_;
}

void VLAppEnvironment::setDiscriminator(std::shared_ptr<VLDiscriminator> discriminator) {
    std::lock_guard lock(mutex_);
    discriminator_ = std::move(discriminator);
}

std::shared_ptr<JInjector> VLAppEnvironment::injector() const {
    // Needs no lock: the pointer is set in the constructor and never reassigned.
    return injector_;
}

std::optional<ProfileType> VLAppEnvironment::launchProfile() const {
    std::lock_guard lock(mutex_);
    return launchProfile_;
}

void VLAppEnvironment::setLaunchProfile(std::optional<ProfileType> profile) {
    std::lock_guard lock(mutex_);
    launchProfile_ = profile;
}

void VLAppEnvironment::noteAppDelegate(const std::shared_ptr<ui::ApplicationDelegate>& delegate) {
    // Entries are weak, so noting a delegate doesn't keep it alive; dead ones are swept here to
    // stop the list growing.
    std::erase_if(madeDelegates_, [](const auto& weak) { return weak.expired(); });
    madeDelegates_.push_back(delegate);
}

void VLAppEnvironment::forgetAppDelegates() {
    auto& application = ui::Application::shared();
    for (const auto& weak : madeDelegates_) {
        auto made = weak.lock();
        // Only a delegate noted here is taken off; one installed by other code stays on the
        // application.
        if (made && application.delegate() == made) application.setDelegate(nullptr);
    }
    madeDelegates_.clear();
    spareAppDelegate_.reset();
    // What a delegate's launch and main menu fill in.
    castManager_.reset();
    lockableItem_.reset();
    searchItem_.reset();
    watchlistItem_.reset();
    recentlyWatchedItem_.reset();
    searchCache_.reset();
    allowLandscape_ = false;
}

void VLAppEnvironment::addResetStep(std::function<void()> step) {
    std::lock_guard lock(mutex_);
    resetSteps_.push_back(std::move(step));
}

void VLAppEnvironment::resetForTesting() {
    std::vector<std::function<void()>> steps;
    {
        std::lock_guard lock(mutex_);
        // Steps run from a copy with the mutex free, because a step may call httpClient() or
        // addResetStep(), which lock it again. The list is kept, so each step also runs at later
        // resets, and one added during this run waits for the next.
        steps = resetSteps_;
    }
    for (const auto& step : steps) step();
    injector_->removeAllObjectsForTesting();
    exchangeHTTPClient(nullptr);
    setDiscriminator(nullptr);
    setLaunchProfile(std::nullopt);
    forgetAppDelegates();
    // Router and factories are cleared here and not in forgetAppDelegates(), so they outlast a
    // mere change of delegate.
    router_.reset();
    factories_ = {};
    startUpGatePrepared = false;
    startUpNoticePrepared = false;
}

bool isPad() {
    return VLAppEnvironment::current().isPad();
}

std::string localized(std::string_view key) {
    return VLAppEnvironment::current().localized(key);
}
