#include "Root/VLAppDelegate.h"

#include "API/SecurityManager.h"
#include "API/VLDiscriminator.h"
#include "API/VLDiscriminatorClient.h"
#include "API/VLHTTPClient.h"
#include "GoogleCast/VLCastManager.h"
#include "Model/VLSharedBookmarkCache.h"
#include "Root/VLFullScreenErrorViewController.h"
#include "Root/VLFullScreenLoadingViewController.h"
#include "Root/VLGeoBlockViewController.h"
#include "Root/VLShellScreens.h"
#include "Root/VLStackViewController.h"
#include "ScreenKit/VLNavigationController.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Views/VLActivityIndicatorView.h"
#include "foundation/Bundle.h"
#include "foundation/RunLoop.h"
#include "security/PasswordStore.h"
#include "services/CrashReporter.h"
#include "store/Context.h"
#include "ui/AlertController.h"
#include "ui/AlertView.h"
#include "ui/Animation.h"
#include "ui/Window.h"

#include "API/VLAnalytics.h"
#include "Model/ProfileManager.h"
#include "Model/VLCoreDataService.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Utilities/JInjector.h"
#include "Utilities/NSLocale+VTLM.h"
#include "Utilities/VLAppEnvironment.h"
#include "Utilities/VLDiskImageCache.h"
#include "Utilities/VLSharedSearchCache.h"
#include "foundation/Device.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "net/URLCache.h"
#include "services/Analytics.h"
#include "services/VideoAnalytics.h"

namespace {

// The crash-report service key (a deployment constant of the client).
constexpr const char* kCrashReporterKey = "7d3e9b1c5a2f48e6b0c4d8a1f3e5b7c9";
// The video-analytics service key (a deployment constant of the client).
constexpr const char* kVideoAnalyticsCustomerKey = "5f0c2d8e9a4b7c1d3e6f8a0b2c4d6e8f1a3b5c7d";

constexpr const char* kGenericErrorMessage =
    "A problem has occured and the service may be temporarily unavailable.";
constexpr const char* kSignInNotKeptMessage =
    "Your keyring did not save this sign-in. You will need to sign in again next time.";
constexpr const char* kSignInUnreadMessage =
    "Your keyring is locked or unavailable, so your saved sign-in could not be read.";

bool keychainHas(const char* account) {
    auto value = sec::PasswordStore::shared().read(kVLKeychainService, account);
    return value && !value->empty();
}

// Who is signed in, as stored: user name and account guid.
std::string storedAccount() {
    auto& keychain = sec::PasswordStore::shared();
    auto user = keychain.read(kVLKeychainService, kVLKeychainUserNameAccount);
    auto account = keychain.read(kVLKeychainService, kVLKeychainAccountGuidAccount);
    if (!user || user->empty()) return {};
    return *user + '\n' + account.value_or("");
}

// `removed` hears whether the token is gone from the store (a keyring may refuse after the call).
void deleteDeviceToken(std::function<void(bool)> removed = {}) {
    auto heard = [removed](fnd::ErrorPtr error) {
        if (error) VLOG_ERROR("the stored device token was not deleted: ", error->description());
        if (removed) removed(!error);
    };
    if (auto done =
            sec::PasswordStore::shared().remove(kVLKeychainService, kVLKeychainDeviceTokenAccount, heard);
        !done) {
        VLOG_ERROR("cannot delete the stored device token: ", done.error()->description());
        if (removed) removed(false);
    }
}

gfx::Rect screenRect() {
    auto bounds = fnd::Device::current().mainScreenBounds();
    return {{0, 0}, {bounds.width, bounds.height}};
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
    auto& env = VLAppEnvironment::current();
    if (!env.spareAppDelegate()) env.setSpareAppDelegate(create());
    return env.spareAppDelegate();
}

std::optional<std::string> VLAppDelegate::preferredLanguageString() {
    return VTLM::vtlm_preferredLanguageString();
}

std::shared_ptr<VLAppDelegate> VLAppDelegate::create() {
    auto delegate = std::shared_ptr<VLAppDelegate>(new VLAppDelegate());
    VLAppEnvironment::current().noteAppDelegate(delegate);
    return delegate;
}

VLAppEnvironment& VLAppDelegate::environment() const {
    return VLAppEnvironment::current();
}

const std::shared_ptr<VLCastManager>& VLAppDelegate::castManager() const {
    return environment().castManager();
}

const std::shared_ptr<VLItem>& VLAppDelegate::lockableItem() const {
    return environment().lockableItem();
}

void VLAppDelegate::setLockableItem(std::shared_ptr<VLItem> item) {
    environment().setLockableItem(std::move(item));
}

const std::shared_ptr<VLItem>& VLAppDelegate::searchItem() const {
    return environment().searchItem();
}

void VLAppDelegate::setSearchItem(std::shared_ptr<VLItem> item) {
    environment().setSearchItem(std::move(item));
}

const std::shared_ptr<VLItem>& VLAppDelegate::watchlistItem() const {
    return environment().watchlistItem();
}

void VLAppDelegate::setWatchlistItem(std::shared_ptr<VLItem> item) {
    environment().setWatchlistItem(std::move(item));
}

const std::shared_ptr<VLItem>& VLAppDelegate::recentlyWatched() const {
    return environment().recentlyWatchedItem();
}

void VLAppDelegate::setRecentlyWatched(std::shared_ptr<VLItem> item) {
    environment().setRecentlyWatchedItem(std::move(item));
}

bool VLAppDelegate::allowLandscape() const {
    return environment().allowLandscape();
}

void VLAppDelegate::setAllowLandscape(bool allow) {
    environment().setAllowLandscape(allow);
}

const std::shared_ptr<VLSharedSearchCache>& VLAppDelegate::searchCache() const {
    return environment().searchCache();
}

void VLAppDelegate::setSearchCache(std::shared_ptr<VLSharedSearchCache> cache) {
    environment().setSearchCache(std::move(cache));
}

VLAppDelegate::~VLAppDelegate() = default;

bool VLAppDelegate::didFinishLaunchingWithOptions(ui::Application&, const fnd::Dictionary& options) {
    // The keyring is read on its worker while the launch goes on.
    sec::PasswordStore::shared().prepare();
    environment().noteAppDelegate(shared_from_this());
    registerNibs();
    registerShellScreens(environment());
    ProfileManager::setLaunchProfile(ProfileManager::activeProfile());
    addLoggers();
    startCrashReporter();
    setupAnalytics();
    setupCacheAndForceClear(false);
    setupNotifications();
    checkForCurrentInstall();
    checkAndMigrateSavedSubtitle();
    setupFullScreenLoadingView();
    std::optional<fnd::URL> url;
    if (const auto* link = options.find(ui::kApplicationLaunchOptionsURLKey))
        if (const auto* text = link->asString()) url = fnd::URL::parse(*text);
    // Discovery's answer reads the stored sign-in: it starts once the keyring's items are in memory (at
    // once from the file store), so the loading window waits for the keyring, not the main thread.
    std::weak_ptr<VLAppDelegate> weak = weak_from_this();
    sec::PasswordStore::shared().whenReady([weak, url] {
        if (auto self = weak.lock()) self->handleLaunchURL(url);
    });
    return true;
}

void VLAppDelegate::addLoggers() {
    fnd::addLogger(fnd::Logger::SystemLog);
    fnd::addLogger(fnd::Logger::Console);
}

void VLAppDelegate::startCrashReporter() {
    svc::CrashReporter::sharedInstance()->startWithAPIKey(kCrashReporterKey);
}

void VLAppDelegate::applicationWillResignActive(ui::Application&) {
    if (const auto& manager = castManager()) manager->stopScanning();
}

void VLAppDelegate::applicationWillEnterForeground(ui::Application&) {
    ProfileManager::setLaunchProfile(ProfileManager::activeProfile());
    setupDiscriminatorForceHandleInitialRoute(false);
}

void VLAppDelegate::applicationDidBecomeActive(ui::Application&) {
    checkErrorStatus();
    if (const auto& manager = castManager()) manager->startScanning();
}

bool VLAppDelegate::openURL(ui::Application&, const fnd::URL& url, const std::string&, const fnd::Value&) {
    handleLaunchURL(url);
    return true;
}

std::optional<ui::InterfaceOrientationMask> VLAppDelegate::supportedInterfaceOrientationsForWindow(
    ui::Application&, const std::shared_ptr<ui::Window>&) {
    if (isPad()) return ui::InterfaceOrientationMask::All;
    return allowLandscape() ? ui::InterfaceOrientationMask::AllButUpsideDown
                            : ui::InterfaceOrientationMask::Portrait;
}

void VLAppDelegate::setupCoreDataStack() {
    if (auto made = VLCoreDataService::registerNewService(); !made)
        VLOG_ERROR("Unable to open the catalogue store: ", made.error()->description());
}

void VLAppDelegate::restartCoreDataStack() {
    // A reply of the old sign-in must not be imported into the new store: its requests go first.
    if (auto client = VLHTTPClient::sharedClient())
        for (const auto& task : client->runningTasks()) task->cancel();
    if (auto made = VLCoreDataService::restartRegisteredService(); !made)
        VLOG_ERROR("Unable to open the catalogue store: ", made.error()->description());
    ++storeGeneration_;
    // The remembered search results are rows of the deleted store.
    setSearchCache(std::make_shared<VLSharedSearchCache>());
}

void VLAppDelegate::prepareStoreForSignIn() {
    const bool keptMainWindow =
        window_ && loginWindow_ && !loggingOut_ && window_->rootViewController() &&
        !std::dynamic_pointer_cast<VLFullScreenLoadingViewController>(window_->rootViewController()) &&
        mainWindowStoreGeneration_ == storeGeneration_;
    const std::string account = storedAccount();
    if (keptMainWindow && !account.empty() && account == mainWindowAccount_) return;
    restartCoreDataStack();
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
        // A wipe queued on the old stack could still be running when the new stack (on the same file)
        // serves the first screen of the new tenant or language: close the old stack and delete its
        // file before the new one opens instead.
        auto service = VLCoreDataService::registeredService();
        service->invalidate();
        if (auto deleted = service->deleteStoreFile(); !deleted)
            VLOG_ERROR("cannot delete the catalogue store: ", deleted.error()->description());
    }
    defaults.setString(kVLLastUserLanguageKey, current);
    // A failed write is retried by the next change; until then the next start wipes once more.
    if (!defaults.synchronize()) VLOG_ERROR("cannot save the user defaults at start-up");
    setupCoreDataStack();

    if (!isPad()) setAllowLandscape(false);

    auto& urlCache = net::URLCache::shared();
    urlCache.configure(kVLURLCacheMemoryCapacity, kVLURLCacheDiskCapacity);
    urlCache.removeAllCachedResponses();
    VLImageCache::setSharedImageCache(VLDiskImageCache::create(kVLCatalogImagesFolder));
    setSearchCache(std::make_shared<VLSharedSearchCache>());
}

void VLAppDelegate::setupAnalytics() {
    svc::VideoAnalytics::sharedInstance()->initWithCustomerKey(kVideoAnalyticsCustomerKey);
    VLAnalyticsSetupClient(*svc::Analytics::sharedInstance());
}

void VLAppDelegate::setupNotifications() {
    std::weak_ptr<VLAppDelegate> weak = weak_from_this();
    auto& center = fnd::NotificationCenter::defaultCenter();
    logoutObserver_ =
        center.addObserver(kVLNotificationLogOut, nullptr, [weak](const fnd::Notification& note) {
            if (auto self = weak.lock()) self->handleLogoutWithError(note);
        });
    authenticationObserver_ =
        center.addObserver(kVLNotificationAuthenticationRequired, nullptr, [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) self->showAuthenticationView();
        });
    signInNotKeptObserver_ =
        center.addObserver(kVLNotificationSignInNotKept, nullptr, [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) self->showSignInNotKeptAlert();
        });
    profileObserver_ = center.addObserver(kProfileManagerActiveProfileChangedNotification, nullptr,
                                          [weak](const fnd::Notification&) {
                                              if (auto self = weak.lock()) self->handleActiveProfileChanged();
                                          });
}

void VLAppDelegate::handleActiveProfileChanged() {
    if (const auto& cache = searchCache()) cache->clear();
}

void VLAppDelegate::checkForCurrentInstall() {
    auto& defaults = fnd::UserDefaults::standard();
    if (!fnd::isEmpty(defaults.objectForKey(kVLCurrentInstallKey))) return;
    // Done only once the token is gone: after a keyring's refusal the next start tries again.
    deleteDeviceToken([](bool removed) {
        if (!removed) return;
        auto& defaults = fnd::UserDefaults::standard();
        defaults.setString(kVLCurrentInstallKey, "YES");
        defaults.synchronize();
    });
}

void VLAppDelegate::checkAndMigrateSavedSubtitle() {
    auto& defaults = fnd::UserDefaults::standard();
    auto stored = defaults.stringForKey(kVLLastSelectedSubtitleKey);
    // Only a name of the old form: a code of either tenant ("sv_vtlm", "sv_vantorsolara") is kept.
    if (stored && !stored->empty() && !stored->ends_with("_vtlm") && !stored->ends_with("_vantorsolara"))
        defaults.setString(kVLLastSelectedSubtitleKey, languageCodeForLanguageName(*stored));
    defaults.synchronize();
}

std::string VLAppDelegate::languageCodeForLanguageName(const std::string& name) {
    if (name == "Suomi") return "fi_vtlm";
    if (name == "Norsk") return "nb_vtlm";
    if (name == "Svenska") return "sv_vtlm";
    if (name == "Dansk") return "da_vtlm";
    return "";
}

void VLAppDelegate::setupFullScreenLoadingView() {
    auto loading = ui::ViewController::create<VLFullScreenLoadingViewController>();
    window_ = ui::Window::create(screenRect());
    window_->setTintColor(LumenoTheme::defaultTintColor());
    window_->setRootViewController(loading);
    window_->setBackgroundColor(gfx::Color::clear());
    window_->makeKeyAndVisible();
    window_->setAlpha(1.0);
    window_->setTransform(gfx::AffineTransform::identity());
}

void VLAppDelegate::handleLaunchURL(const std::optional<fnd::URL>&) {
    setupDiscriminatorForceHandleInitialRoute(true);
}

// ---- Tenant discovery ----

void VLAppDelegate::setupDiscriminatorForceHandleInitialRoute(bool force) {
    setupDiscriminatorWithHost(std::nullopt, force);
}

void VLAppDelegate::setupDiscriminatorWithHost(const std::optional<std::string>& host, bool force) {
    auto client = host ? VLDiscriminatorClient::create(*host) : VLDiscriminatorClient::create();
    discriminatorClients_.push_back(client);
    // The routing flag of this exchange, shared by its callbacks.
    auto routing = std::make_shared<bool>(force);
    ++pendingDiscoveries_;
    std::weak_ptr<VLAppDelegate> weak = weak_from_this();
    const VLDiscriminatorClient* asked = client.get();
    client->getTenantDiscriminatorWithCompletion([weak, routing, force, asked](fnd::ErrorPtr error,
                                                                               fnd::Value reply) {
        auto self = weak.lock();
        if (!self) return;
        std::erase_if(self->discriminatorClients_, [asked](const auto& held) { return held.get() == asked; });
        if (error) {
            --self->pendingDiscoveries_;
            self->discoveryFailed(error, *routing);
            return;
        }
        auto discriminator = VLDiscriminator::initSharedDiscriminatorWithJSON(reply);
        if (discriminator->currentTenant() == VLRegionTenant::Unknown) {
            --self->pendingDiscoveries_;
            self->discoveryNamedNoTenant(force);
            return;
        }
        if (discriminator->currentTenantChanged()) {
            *routing = true;
            self->setupCacheAndForceClear(true);
            VLAnalyticsTrackSessionStartEvent("SignIn", "SignIn_RegionChange",
                                              VLDiscriminator::analyticsStringForCurrentTenant(),
                                              std::nullopt);
        }
        VLHTTPClient::initSharedClientWithHost(discriminator->url());
        // An error window left by a failed discovery would otherwise wait for the next activation,
        // as the check of this one went to a client without a host.
        if (self->fullScreenErrorWindow_) self->checkErrorStatus();
        if (!SecurityManager::isUserAuthenticated()) {
            --self->pendingDiscoveries_;
            if (*routing) self->handleInitialRoute();
            return;
        }
        discriminator->setupHomeTenantWithSuccess(
            [weak, routing] {
                auto self = weak.lock();
                if (!self) return;
                --self->pendingDiscoveries_;
                if (*routing) self->handleInitialRoute();
            },
            [weak, routing](fnd::ErrorPtr error) {
                auto self = weak.lock();
                if (!self) return;
                --self->pendingDiscoveries_;
                const std::int64_t code = error ? error->code() : 0;
                if (code == kVLErrorMaintenance || code == kVLErrorGeoBlocked)
                    self->showFullScreenErrorForCode(code);
                else if (*routing)
                    self->handleInitialRoute();
            });
    });
}

void VLAppDelegate::discoveryFailed(const fnd::ErrorPtr& error, bool routing) {
    const std::int64_t code = error->code();
    showFullScreenErrorForCode(code);
    // A client bound to a host survives a passing failure (offline, a time-out); only a service that
    // refuses the device takes it away. A host-less client is only made when there is no client.
    auto current = VLHTTPClient::sharedClient();
    const bool refused = code == kVLErrorMaintenance || code == kVLErrorGeoBlocked;
    if (!current || (refused && current->hasUsableHost()))
        VLHTTPClient::initSharedClientWithHost(std::nullopt);
    if (routing) handleInitialRoute();
}

void VLAppDelegate::discoveryNamedNoTenant(bool force) {
    auto alert = ui::AlertController::create(localized("Error"), localized(kGenericErrorMessage),
                                             ui::AlertControllerStyle::Alert);
    std::weak_ptr<VLAppDelegate> weak = weak_from_this();
    alert->addAction(
        ui::AlertAction::create(localized("OK"), ui::AlertActionStyle::Default, [weak, force](const auto&) {
            auto self = weak.lock();
            if (!self) return;
            // A timer, not a wait: the interface keeps running during the 2 s.
            self->retryTimer_ =
                fnd::Timer::scheduled(kVLNoTenantRetryDelay, false, [weak, force](fnd::Timer&) {
                    if (auto self = weak.lock()) self->setupDiscriminatorForceHandleInitialRoute(force);
                });
        }));
    noTenantAlert_ = alert;
    if (window_ && window_->rootViewController())
        window_->rootViewController()->presentViewController(alert, true);
}

// ---- The initial route ----

void VLAppDelegate::handleInitialRoute() {
    routeTaken_ = true;
    if (keychainHas(kVLKeychainDeviceTokenAccount) && keychainHas(kVLKeychainUserNameAccount)) {
        setInitialWindow();
        if (auto stack = std::dynamic_pointer_cast<VLStackViewController>(window_->rootViewController()))
            stack->hideLeftController(false);
    } else {
        // A keyring that could not be read looks signed out: the user hears why, once a run.
        if (!signInUnreadSaid_ && sec::PasswordStore::shared().keyringRefusal()) showSignInUnreadAlert();
        auto login = makeLoginWindow(true);
        loginWindow_ = login;
        std::weak_ptr<ui::Window> weakMain = window_;
        std::weak_ptr<ui::Window> weakLogin = login;
        ui::View::animate(
            0.2,
            [weakMain] {
                auto main = weakMain.lock();
                if (!main) return;
                if (auto loading = std::dynamic_pointer_cast<VLFullScreenLoadingViewController>(
                        main->rootViewController()))
                    loading->activityIndicator()->setAlpha(0);
            },
            [weakLogin](bool) {
                auto login = weakLogin.lock();
                if (!login) return;
                ui::View::transitionWithView(login, 0.5,
                                             ui::AnimationOptions::TransitionCrossDissolve |
                                                 ui::AnimationOptions::BeginFromCurrentState,
                                             [weakLogin] {
                                                 if (auto login = weakLogin.lock()) {
                                                     login->makeKeyAndVisible();
                                                     login->setWindowLevel(ui::kWindowLevelNormal + 0.1);
                                                 }
                                             },
                                             {});
            });
    }
    // The old manager stops scanning before the new one starts, so two never scan at once. A tenant
    // change or an opened URL is no reason to stop what the receiver plays: it is left connected.
    auto& env = environment();
    if (const auto& old = env.castManager()) old->stopScanning();
    env.setCastManager(VLCastManager::create());
    env.castManager()->startScanning();
}

std::shared_ptr<ui::Window> VLAppDelegate::makeLoginWindow(bool navigationBarHidden) {
    auto login = ui::Window::create(screenRect());
    login->setTintColor(LumenoTheme::defaultTintColor());
    auto screen = ui::ViewController::create<VLLoginViewController>();
    screen->setDelegate(fnd::sharedSelf(this));
    auto navigation = ui::NavigationController::create<VLNavigationController>(screen);
    navigation->setNavigationBarHidden(navigationBarHidden);
    login->setRootViewController(navigation);
    return login;
}

void VLAppDelegate::setInitialWindow() {
    if (!window_) {
        window_ = ui::Window::create(screenRect());
        window_->setTintColor(LumenoTheme::defaultTintColor());
    }
    auto stack = ui::ViewController::create<VLStackViewController>();
    mainWindowStoreGeneration_ = storeGeneration_;
    mainWindowAccount_ = storedAccount();
    std::weak_ptr<ui::Window> weakWindow = window_;
    ui::View::transitionWithView(
        window_, 0.5, ui::AnimationOptions::TransitionNone,
        [weakWindow, stack] {
            auto window = weakWindow.lock();
            if (!window) return;
            window->setRootViewController(stack);
            window->setBackgroundColor(gfx::Color::clear());
            window->makeKeyAndVisible();
            window->setAlpha(1.0);
            window->setTransform(gfx::AffineTransform::identity());
        },
        [](bool) { fnd::NotificationCenter::defaultCenter().post(kVLNotificationLogIn); });
}

// ---- Log-out, loss of authentication, sign-in complete ----

void VLAppDelegate::handleLogoutWithError(const fnd::Notification& notification) {
    if (VLHTTPClient::logOutEndsSignIn(notification)) {
        showLoginView();
        return;
    }
    // A failure is shown, never a reason to sign out: the service may come back (maintenance,
    // geo-block), and a time-out, a transport error, a 5xx or a load without a channel is retried by
    // the loading screen. Only the user's log-out and an authentication failure (401, announced by
    // the client on its own) end the sign-in.
    const std::int64_t code = notification.userInfo.get("error").integerValue();
    if (code == fnd::URLError::Cancelled) return;
    if (code == kVLErrorMaintenance || code == kVLErrorGeoBlocked) {
        showFullScreenErrorForCode(code);
        return;
    }
    // While the sign-in window asks for the password again, "temporarily unavailable" would mislead.
    // A load refused with 401 reports here before the client announces the lost authentication, so
    // the alert waits one turn of the main queue.
    std::weak_ptr<VLAppDelegate> weak = weak_from_this();
    fnd::dispatchMain([weak, code] {
        auto self = weak.lock();
        if (self && !self->loginWindow_) self->showFullScreenErrorForCode(code);
    });
}

void VLAppDelegate::showLoginView() {
    loggingOut_ = true;
    // The running requests are cancelled and the device log-out is sent here, in the notice's own
    // turn: the client forgets its token when it hears the same notice (after us), and a log-out sent
    // later would reach the back end without it and leave the token valid there.
    if (auto client = VLHTTPClient::sharedClient()) {
        for (const auto& task : client->runningTasks()) task->cancel();
        client->logoutWithCompletion([](fnd::ErrorPtr, auto) {});
    }
    std::weak_ptr<VLAppDelegate> weak = weak_from_this();
    // The caches, the keychain and the windows are main-thread state: the rest runs on the main queue,
    // never inline in whatever posted the notice.
    fnd::dispatchMain([weak] {
        auto self = weak.lock();
        if (!self) return;
        VLSharedBookmarkCache::sharedCache()->resetCache();
        self->setSearchCache(std::make_shared<VLSharedSearchCache>());
        deleteDeviceToken();
        auto login = self->makeLoginWindow(false);
        self->loginWindow_ = login;
        auto main = self->window_;
        login->setAlpha(0);
        login->setWindowLevel((main ? main->windowLevel() : ui::kWindowLevelNormal) + 1.0);
        login->makeKeyAndVisible();
        login->setTransform(gfx::AffineTransform::makeScale(1.3, 1.3));
        if (main) {
            main->addSubview(main->snapshotViewAfterScreenUpdates(false));
            main->setRootViewController(nullptr);
        }
        std::weak_ptr<ui::Window> weakMain = main;
        std::weak_ptr<ui::Window> weakLogin = login;
        ui::View::animate(
            0.6,
            [weakMain, weakLogin] {
                if (auto main = weakMain.lock())
                    main->setTransform(gfx::AffineTransform::makeScale(0.7, 0.7));
                if (auto login = weakLogin.lock()) {
                    login->setTransform(gfx::AffineTransform::identity());
                    login->setAlpha(1.0);
                }
            },
            [weak, weakLogin](bool) {
                auto self = weak.lock();
                if (!self) return;
                if (auto login = weakLogin.lock()) login->setWindowLevel(ui::kWindowLevelNormal);
                self->window_.reset();
                self->loggingOut_ = false;
            });
    });
}

void VLAppDelegate::showAuthenticationView() {
    // During the user's log-out (its sign-in window still queued) a late 401 is no news to the user.
    if (loginWindow_ || loggingOut_) return;
    ui::AlertView::create(
        localized("Error"),
        localized("Your subscription could not be authenticated for playback. Please sign in again."),
        nullptr, localized("OK"))
        ->show();
    deleteDeviceToken();
    auto login = makeLoginWindow(false);
    loginWindow_ = login;
    // The kept main window's start-up screens wait for the account that signs in now.
    if (auto stack = mainStack()) stack->setAwaitingSignIn(true);
    if (window_) window_->resignKeyWindow();
    login->setAlpha(0);
    login->makeKeyAndVisible();
    login->setTransform(gfx::AffineTransform::makeScale(1.3, 1.3));
    std::weak_ptr<ui::Window> weakMain = window_;
    std::weak_ptr<ui::Window> weakLogin = login;
    ui::View::animate(
        0.5,
        [weakMain, weakLogin] {
            if (auto main = weakMain.lock()) main->setTransform(gfx::AffineTransform::makeScale(0.7, 0.7));
            if (auto login = weakLogin.lock()) {
                login->setTransform(gfx::AffineTransform::identity());
                login->setAlpha(1.0);
            }
        },
        [weakMain](bool) {
            if (auto main = weakMain.lock()) main->setAlpha(0);
        });
}

void VLAppDelegate::loginComplete(const std::shared_ptr<VLLoginViewController>&) {
    if (loginWindow_) loginWindow_->resignKeyWindow();
    // Screens built on a store that was restarted since hold rows that answer "invalid": a fresh
    // drawer container replaces them.
    if (!window_ ||
        std::dynamic_pointer_cast<VLFullScreenLoadingViewController>(window_->rootViewController()) ||
        mainWindowStoreGeneration_ != storeGeneration_)
        setInitialWindow();
    window_->setAlpha(0);
    window_->setTransform(gfx::AffineTransform::makeScale(0.7, 0.7));
    window_->makeKeyAndVisible();
    std::weak_ptr<VLAppDelegate> weak = weak_from_this();
    std::weak_ptr<ui::Window> weakMain = window_;
    std::weak_ptr<ui::Window> weakLogin = loginWindow_;
    ui::View::animate(
        0.5,
        [weakMain, weakLogin] {
            if (auto login = weakLogin.lock()) {
                login->setTransform(gfx::AffineTransform::makeScale(1.3, 1.3));
                login->setAlpha(0);
            }
            if (auto main = weakMain.lock()) {
                main->setTransform(gfx::AffineTransform::identity());
                main->setAlpha(1.0);
            }
        },
        [weak](bool) {
            if (auto self = weak.lock())
                if (!self->loggingOut_) self->loginWindow_.reset();
        });
    // The sign-in screen calls this once the account's home tenant is in: a chain that waited goes on.
    if (auto stack = mainStack()) stack->setAwaitingSignIn(false);
}

std::shared_ptr<VLStackViewController> VLAppDelegate::mainStack() const {
    return window_ ? std::dynamic_pointer_cast<VLStackViewController>(window_->rootViewController())
                   : nullptr;
}

// ---- The full-screen error window ----

void VLAppDelegate::showGenericErrorAlert() {
    // Failures repeat (the loading screen's retries, activations while offline): one alert says it.
    if (auto shown = genericErrorAlert_.lock(); shown && shown->isVisible()) return;
    auto alert =
        ui::AlertView::create(localized("Error"), localized(kGenericErrorMessage), nullptr, localized("OK"));
    alert->show();
    genericErrorAlert_ = alert;
}

void VLAppDelegate::showSignInNotKeptAlert() {
    ui::AlertView::create(localized("Sign-in not saved"), localized(kSignInNotKeptMessage), nullptr,
                          localized("OK"))
        ->show();
}

void VLAppDelegate::showSignInUnreadAlert() {
    signInUnreadSaid_ = true;
    ui::AlertView::create(localized("Sign-in not read"), localized(kSignInUnreadMessage), nullptr,
                          localized("OK"))
        ->show();
}

void VLAppDelegate::showFullScreenErrorForCode(std::int64_t code) {
    if (fullScreenErrorWindow_) return;
    ui::ViewControllerPtr screen;
    if (code == kVLErrorMaintenance) {
        auto maintenance = ui::ViewController::create<VLFullScreenErrorViewController>();
        maintenance->setErrorMessage(maintenance->maintenanceMessage());
        screen = maintenance;
    } else if (code == kVLErrorGeoBlocked) {
        screen = ui::ViewController::create<VLGeoBlockViewController>();
    } else {
        showGenericErrorAlert();
        return;
    }
    fullScreenErrorWindow_ = ui::Window::create(screenRect());
    fullScreenErrorWindow_->setWindowLevel(ui::kWindowLevelAlert + 1.0);
    fullScreenErrorWindow_->setRootViewController(screen);
    if (window_ && window_->isKeyWindow()) window_->resignKeyWindow();
    fullScreenErrorWindow_->setAlpha(1.0);
    fullScreenErrorWindow_->setHidden(false);
}

void VLAppDelegate::hideFullScreenErrorMessage() {
    if (!fullScreenErrorWindow_) return;
    std::weak_ptr<VLAppDelegate> weak = weak_from_this();
    std::weak_ptr<ui::Window> weakError = fullScreenErrorWindow_;
    const gfx::AffineTransform away = slideOverTransform();
    ui::View::animate(
        0.5,
        [weakError, away] {
            if (auto error = weakError.lock()) error->setTransform(away);
        },
        [weak, weakError](bool) {
            auto self = weak.lock();
            if (!self) return;
            // A second check that cleared the same window while it slid ends here: only the hide that
            // drops the window restores the key window and takes the route.
            auto error = weakError.lock();
            if (!error || self->fullScreenErrorWindow_ != error) return;
            error->setHidden(true);
            self->fullScreenErrorWindow_.reset();
            self->restoreKeyWindow();
            // A signed-in launch that met maintenance or geo-block in the home-tenant request took no
            // route: take it now that the service answers again.
            if (!self->routeTaken_) self->setupDiscriminatorForceHandleInitialRoute(true);
        });
}

std::shared_ptr<ui::OnScreenAlert> VLAppDelegate::serviceErrorAlert() const {
    auto& shown = ui::AlertRegistry::shared();
    if (auto alert = genericErrorAlert_.lock(); alert && shown.contains(alert.get())) return alert;
    if (auto alert = noTenantAlert_.lock(); alert && shown.contains(alert.get())) return alert;
    return nullptr;
}

void VLAppDelegate::restoreKeyWindow() {
    // The error window took key status from the main window and never held it: someone must have it
    // again, or the interface takes no input.
    if (ui::Application::shared().keyWindow()) return;
    if (loginWindow_)
        loginWindow_->makeKeyAndVisible();
    else if (window_)
        window_->makeKeyAndVisible();
}

gfx::AffineTransform VLAppDelegate::slideOverTransform() const {
    auto bounds = fnd::Device::current().mainScreenBounds();
    auto orientation = ui::Application::shared().statusBarOrientation();
    if (orientation == fnd::InterfaceOrientation::LandscapeRight ||
        orientation == fnd::InterfaceOrientation::LandscapeLeft)
        return gfx::AffineTransform::makeTranslation(bounds.width, 0);
    return gfx::AffineTransform::makeTranslation(0, bounds.height);
}

void VLAppDelegate::checkErrorStatus() {
    if (loggingOut_) return;
    auto client = VLHTTPClient::sharedClient();
    // Before the first discovery, or after a refused one, there is nothing to ask.
    if (!client || !client->hasUsableHost()) return;
    std::weak_ptr<VLAppDelegate> weak = weak_from_this();
    client->checkErrorStatusWithCompletion([weak](fnd::ErrorPtr error, std::shared_ptr<fnd::Object> result) {
        auto self = weak.lock();
        if (!self) return;
        // A refused sign-in (401, a signed-out device) still means the service answers normally.
        const bool unauthorized = error && error->response() && error->response()->statusCode == 401;
        if ((!error && result) || unauthorized) {
            self->hideFullScreenErrorMessage();
            return;
        }
        if (error && error->code() == -999) return;
        self->showFullScreenErrorForCode(error ? error->code() : 0);
    });
}
