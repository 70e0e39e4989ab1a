/*
 * Gives a screen its shared frame: title view, menu button, search, modal closing and the casting
 * controls. initWithNibName builds the views, viewDidLoad places them, and each appearance
 * refreshes the theme and the cast bar; cast notifications are handled until tearDown. Search and
 * casting both write the right bar items, so showSearchButton ends in castDeviceAvailable, which
 * puts the cast button back. Opening the search, the device selector or the player goes through
 * optional callbacks.
 */
#include "Root/VLRootViewController.h"

#include <algorithm>

#include "GoogleCast/VLCastBar.h"
#include "GoogleCast/VLCastButton.h"
#include "GoogleCast/VLCastIntroductionViewController.h"
#include "GoogleCast/VLCastManager.h"
#include "Root/VLAppDelegate.h"
#include "Root/VLStackViewController.h"
#include "Sections/Search/VLSearchPresenter.h"
#include "Theme/Theme.h"
#include "Utilities/VLAnalytics.h"
#include "Views/VLLoadingView.h"
#include "Views/VLNavigationTitleView.h"
#include "foundation/Device.h"
#include "foundation/UserDefaults.h"
#include "graphics/Image.h"
#include "ui/BarButtonItem.h"
#include "ui/DrawerController.h"
#include "ui/GestureRecognizer.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/NavigationController.h"
#include "ui/NibLoading.h"
#include "ui/ScrollView.h"

namespace {

bool isPad() {
    return fnd::Device::current().userInterfaceIdiom() == fnd::UserInterfaceIdiom::Pad;
}

// Knows the cast button by the type of the item's view, not by comparing with castButton_, so the
// answer depends on what the bar holds now. Null items and items without a custom view give false.
bool holdsCastButton(const std::shared_ptr<ui::BarButtonItem>& item) {
    return item && std::dynamic_pointer_cast<VLCastButton>(item->customView()) != nullptr;
}

// Fetched anew on each use. The result may be null, and the callers here allow for that.
std::shared_ptr<VLCastManager> castManager() {
    return VLAppDelegate::sharedAppDelegate()->castManager();
}

// A function-local static is built on first use, so a factory can be installed before a screen
// exists, and one factory serves all screens. It starts empty, so test it before calling.
VLRootViewController::ModalAnimatorFactory& transparentTransitionFactory() {
    static VLRootViewController::ModalAnimatorFactory factory;
    return factory;
}

VLRootViewController::ModalAnimatorFactory& searchDropInTransitionFactory() {
    static VLRootViewController::ModalAnimatorFactory factory;
    return factory;
}

}  // namespace

void VLRootViewController::setTransparentTransitionFactory(ModalAnimatorFactory factory) {
    transparentTransitionFactory() = std::move(factory);
}

void VLRootViewController::setSearchDropInTransitionFactory(ModalAnimatorFactory factory) {
    searchDropInTransitionFactory() = std::move(factory);
}

ui::InterfaceOrientationMask VLRootViewController::supportedInterfaceOrientations() const {
    return isPad() ? ui::InterfaceOrientationMask::All : ui::InterfaceOrientationMask::Portrait;
}

void VLRootViewController::initWithNibName(std::optional<std::string> nibName,
                                           const std::shared_ptr<fnd::Bundle>& bundle) {
    MTLoadingViewController::initWithNibName(std::move(nibName), bundle);
    // viewDidLoad pins the failed view only while this is true, so clearing it has an effect only
    // before the view loads.
    willShowFailView_ = true;
    automaticallySendAnalyticsPageView_ = false;

    // The mask translation is switched off because viewDidLoad places this view by constraints,
    // and constraints made from the mask would clash with them. If the nib gives nothing,
    // setFailedView is not called.
    if (auto failed = ui::loadInstanceFromNib<VLFailedView>(VLFailedView::kNibName)) {
        failed->setTranslatesAutoresizingMaskIntoConstraints(false);
        failed->setDelegate(fnd::sharedSelf(this));
        setFailedView(failed);
    }
    if (auto loading = ui::loadInstanceFromNib<VLLoadingView>(VLLoadingView::kNibName))
        setLoadingView(loading);

    titleView_ = ui::loadInstanceFromNib<VLNavigationTitleView>(VLNavigationTitleView::kNibName);
    // viewDidLoad uses titleView_ without a null test, so a plain view has to stand in when the
    // nib gives none.
    if (!titleView_) titleView_ = ui::View::create<VLNavigationTitleView>();
    titleView_->setAutoresizingMask(ui::AutoresizingMask::None);
    titleView_->sizeToFit();

    // These two are heard from creation on. The notices about devices are added in viewDidLoad,
    // once there is a bar button to show or remove.
    observe(kVTLMCastStateChanged, &VLRootViewController::updateDisplayForCastState);
    observe(kVTLMFullScreenModalDismissed, &VLRootViewController::fullScreenModalWasDismissed);
}

// Registers one member function for one notification name. The centre gets a weak pointer, so
// observing does not keep the screen alive; the returned token goes into observers_, which
// tearDown empties. Registering the same name twice would run the handler twice for each post.
void VLRootViewController::observe(const char* name, void (VLRootViewController::*handler)()) {
    std::weak_ptr<VLRootViewController> weak = fnd::sharedSelf(this);
    observers_.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
        name, nullptr, weak,
        [handler](VLRootViewController& self, const fnd::Notification&) { (self.*handler)(); }));
}

void VLRootViewController::viewDidLoad() {
    MTLoadingViewController::viewDidLoad();
    auto navigation = navigationController();
    // A stack of one means this is its root. A pushed screen finds two or more and keeps the
    // platform's back button.
    if (navigation && navigation->viewControllers().size() < 2) showMenuButton();
    setEdgesForExtendedLayout(ui::RectEdge::None);

    // Picks up a title set before loading. The text goes in before sizeToFit, because the fitted
    // size depends on it.
    titleView_->titleLabel()->setText(title());
    titleView_->sizeToFit();
    navigationItem()->setTitleView(titleView_);

    if (willShowFailView_ && failedView()) {
        ui::VisualFormatViews views{{"failedView", failedView()}};
        view()->addConstraints(
            ui::LayoutConstraint::constraintsWithVisualFormat("H:|[failedView]|", {}, {}, views));
        view()->addConstraints(
            ui::LayoutConstraint::constraintsWithVisualFormat("V:|[failedView]|", {}, {}, views));
    }

    observe(kVTLMCastDeviceCameOnline, &VLRootViewController::castDeviceAvailable);
    observe(kVTLMCastNoDevicesAvailable, &VLRootViewController::noCastDevicesAvailble);
    // The observers above hear only later notices; this call covers devices that were found before
    // the screen loaded.
    castDeviceAvailable();
}

void VLRootViewController::viewWillAppear(bool animated) {
    MTLoadingViewController::viewWillAppear(animated);
    // Repeated on each appearance, so a theme set or a cast session started or ended while the
    // screen was away shows at once.
    applyTheming();
    updateDisplayForCastState();
}

void VLRootViewController::viewDidAppear(bool animated) {
    MTLoadingViewController::viewDidAppear(animated);
    // The flag starts false in initWithNibName, so a screen has to opt in, and it also needs a
    // source that is set and not empty.
    if (automaticallySendAnalyticsPageView_ && navigationSource_ && !navigationSource_->empty()) {
        VLAnalyticsTrackScreenView(navigationSource_);
    }
}

void VLRootViewController::setTitle(std::string title) {
    MTLoadingViewController::setTitle(title);
    navigationItem()->setTitle(title);
    // With the logo off the label keeps the text it got at view load.
    if (showLogoInTitle_ && titleView_) {
        titleView_->titleLabel()->setText(title);
        titleView_->sizeToFit();
    }
}

void VLRootViewController::setShowLogoInTitle(bool show) {
    showLogoInTitle_ = show;
    if (!titleView_) return;
    titleView_->setShowLogo(show);
    titleView_->sizeToFit();
}

// Does nothing until a theme is set. The loading view is tested separately because its nib may
// have given none.
void VLRootViewController::applyTheming() {
    if (!theme_) return;
    theme_->applyToView(*view(), ThemeViewType::Default);
    if (loadingView()) theme_->applyToView(*loadingView(), ThemeViewType::Default);
}

// Drops the tokens collected by observe, then removes whatever else is registered under this
// object. After this the screen no longer follows cast changes.
void VLRootViewController::tearDown() {
    observers_.clear();
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

// ---- Navigation bar ----

void VLRootViewController::showMenuButton() {
    std::weak_ptr<VLRootViewController> weak = fnd::sharedSelf(this);
    auto image = gfx::Image::named("btn_navbar_stacknav");
    // Template mode draws the image's shape in the tint colour instead of its own colours.
    if (image) image = image->withRenderingMode(gfx::ImageRenderingMode::AlwaysTemplate);
    auto item = ui::BarButtonItem::createWithImage(image, ui::BarButtonItemStyle::Plain);
    item->setTarget(weak, &VLRootViewController::showMenu);
    // The negative spacer width moves the item 16 points towards the screen edge.
    if (isPad()) {
        // The tablet's drop-down menu button is drawn by the main menu; until then a bar item stands in,
        // after the same spacer.
        navigationItem()->setLeftBarButtonItems({ui::BarButtonItem::createFixedSpace(-16.0), item});
    } else {
        navigationItem()->setLeftBarButtonItem(item);
    }
}

void VLRootViewController::showMenu() {
    // Outside a VLStackViewController drawer the cast gives null and the toggle is skipped, but
    // the search still closes. menuButtonAction runs last and in addition to the toggle, not in
    // its place.
    if (auto drawer =
            std::dynamic_pointer_cast<VLStackViewController>(ui::DrawerController::drawerOf(*this))) {
        drawer->toggleMainMenu(true);
    }
    if (searchController_) {
        searchController_->searchBar()->resignFirstResponder();
        searchController_->dismissSearch();
    }
    if (menuButtonAction) menuButtonAction();
}

// May be called again: once searchController_ is set, the existing search stays and only the cast
// button is brought up to date. Without a search item the right side is cleared first.
void VLRootViewController::showSearchButton() {
    auto searchItem = VLAppDelegate::sharedAppDelegate()->searchItem();
    if (!searchItem) {
        navigationItem()->setRightBarButtonItem(nullptr);
    } else if (!searchController_) {
        auto self = fnd::sharedSelf(this);
        if (isPad()) {
            // If attach gives nothing, searchController_ stays null, no button appears, and a
            // later call tries again.
            makeSearchOverlay(searchItem);
        } else if (auto presenter = VLSearchPresenter::attach(self)) {
            // The presenter opens the modal from searchButtonAction; the screen answers the search.
            searchController_ = presenter->searchController();
            searchController_->setDelegate(std::static_pointer_cast<VLSearchViewControllerDelegate>(self));
            auto button = ui::BarButtonItem::createWithImage(gfx::Image::named("btn_search_blue"),
                                                             ui::BarButtonItemStyle::Plain);
            button->setTarget(std::weak_ptr<VLRootViewController>(self),
                              &VLRootViewController::searchButtonPressed);
            navigationItem()->setRightBarButtonItems({button});
        }
    }
    // The branches that set the right side replace the whole list, and a cast button added earlier
    // goes with it. This puts it back in its place beside the search item.
    castDeviceAvailable();
}

void VLRootViewController::makeSearchOverlay(const std::shared_ptr<VLItem>& searchItem) {
    auto self = fnd::sharedSelf(this);
    searchController_ = ui::ViewController::create<VLSearchViewController>();
    // Item, theme and delegate are set before view() is first called below, since that call loads
    // the search view.
    searchController_->setItem(searchItem);
    searchController_->setTheme(theme_);
    searchController_->setDelegate(std::static_pointer_cast<VLSearchViewControllerDelegate>(self));
    // Covers the whole screen, hidden and untouchable until its bar begins editing.
    addChildViewController(searchController_);
    auto overlay = searchController_->view();
    overlay->setAlpha(0);
    overlay->setUserInteractionEnabled(false);
    overlay->setTranslatesAutoresizingMaskIntoConstraints(false);
    view()->addSubview(overlay);
    // The key has to match the name in brackets in both format strings.
    ui::VisualFormatViews views{{"_searchController", overlay}};
    view()->addConstraints(
        ui::LayoutConstraint::constraintsWithVisualFormat("|[_searchController]|", {}, {}, views));
    view()->addConstraints(
        ui::LayoutConstraint::constraintsWithVisualFormat("V:|[_searchController]|", {}, {}, views));
    // The platform's order for a child controller: add the controller, add its view, then make
    // this call, which addChildViewController does not make itself.
    searchController_->didMoveToParentViewController(self);
    // The search bar goes into the navigation bar, outside the overlay, so it takes touches while
    // the overlay ignores them.
    navigationItem()->setRightBarButtonItems(
        {ui::BarButtonItem::createWithCustomView(searchController_->searchBar())});
}

void VLRootViewController::searchButtonPressed() {
    if (searchButtonAction) searchButtonAction();
}

void VLRootViewController::searchCancelled() {
    // The tablet's embedded search closes itself.
    if (!isPad()) dismissViewControllerAnimated(true);
}

void VLRootViewController::selectedSearchItem(const std::shared_ptr<VLItem>& item) {
    // On a tablet the search is a child of this screen, so there is no modal to close before
    // navigating.
    if (isPad()) {
        navigateToCatalogItem(item, std::string("Search"), nullptr);
        return;
    }
    std::weak_ptr<VLRootViewController> weak = fnd::sharedSelf(this);
    // Navigation waits for the modal search to finish closing. The weak pointer covers a screen
    // destroyed in the meantime, when the choice is dropped.
    dismissViewControllerAnimated(true, [weak, item] {
        if (auto self = weak.lock()) self->navigateToCatalogItem(item, std::string("Search"), nullptr);
    });
}

// ---- Modal presentation ----

std::shared_ptr<ui::NavigationController> VLRootViewController::prepareToPresentViewController(
    const ui::ViewControllerPtr& controller, const std::shared_ptr<Theme>& theme) {
    // Wraps the controller in a new navigation stack with a close button and leaves presenting it
    // to the caller. The button's target is this screen, which then does the dismissing. A null
    // theme leaves the bar as it is.
    std::weak_ptr<VLRootViewController> weak = fnd::sharedSelf(this);
    auto close = ui::BarButtonItem::createWithImage(gfx::Image::named("ic_x_resume_watching"),
                                                    ui::BarButtonItemStyle::Plain);
    close->setTarget(weak, &VLRootViewController::modalViewControllerWasCancelled);
    controller->navigationItem()->setLeftBarButtonItem(close);
    auto navigation = ui::NavigationController::create(controller);
    if (theme) theme->applyToNavigationBar(*navigation->navigationBar(), ThemeNavigationBarType::Modal);
    return navigation;
}

void VLRootViewController::modalViewControllerWasCancelled() {
    dismissViewControllerAnimated(true);
}

// Serves both presenting and dismissing, so the same rules choose the animator each way. Null
// means the platform's standard transition.
ui::AnimatedTransitioningPtr VLRootViewController::modalAnimatorFor(
    const ui::ViewControllerPtr& controller) const {
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(controller)) {
        // The top of the stack decides: with [search] the drop-in is used, but with [search,
        // detail] the result is null, also when dismissing.
        const auto& stack = navigation->viewControllers();
        // The search screen is its own piece: known here by its class name only.
        if (!stack.empty() && stack.back()->className() == "VLSearchViewController") {
            auto& factory = searchDropInTransitionFactory();
            return factory ? factory(theme_) : nullptr;
        }
        return nullptr;
    }
    // The introduction gets the stored animator both ways, while the search asks its factory for
    // one each time.
    if (std::dynamic_pointer_cast<VLCastIntroductionViewController>(controller)) return castModalTransition_;
    return nullptr;
}

ui::AnimatedTransitioningPtr VLRootViewController::animationControllerForPresentedController(
    const ui::ViewControllerPtr& presented, const ui::ViewControllerPtr&, const ui::ViewControllerPtr&) {
    return modalAnimatorFor(presented);
}

ui::AnimatedTransitioningPtr VLRootViewController::animationControllerForDismissedController(
    const ui::ViewControllerPtr& dismissed) {
    return modalAnimatorFor(dismissed);
}

// ---- Casting ----

void VLRootViewController::castDeviceAvailable() {
    // Brings the right side into line with the devices known now, so it can be called at any time,
    // with or without a notice. The holdsCastButton test keeps repeated calls from adding a second
    // button.
    auto manager = castManager();
    if (!manager || !manager->devicesExist()) {
        // Without a device there is no button to introduce, so a postponed introduction is
        // cancelled too.
        showCastIntroductionAfterLoad_ = false;
        noCastDevicesAvailble();
        return;
    }
    auto item = navigationItem();
    auto items = item->rightBarButtonItems();
    if (std::none_of(items.begin(), items.end(), holdsCastButton)) {
        castButton_ = ui::View::create<VLCastButton>({{0, 0}, {44, 44}});
        std::weak_ptr<VLRootViewController> weak = fnd::sharedSelf(this);
        castButton_->addTarget(weak.lock(), &VLRootViewController::castButtonPressed,
                               ui::ControlEvents::TouchUpInside);
        auto castItem = ui::BarButtonItem::createWithCustomView(castButton_);
        // Tablet: rightmost; phone: left of the search button, or alone.
        auto at = isPad() || items.empty() ? items.begin() : items.begin() + 1;
        // Right bar items are listed from the screen edge inwards. On a phone [search] becomes
        // [search, cast]; on a tablet [search bar] becomes [cast, search bar].
        items.insert(at, castItem);
        item->setRightBarButtonItems(items);
    }
    // Lays the bar out now, because showCastIntroScreen reads the new button's frame straight
    // away.
    if (auto navigation = navigationController()) navigation->navigationBar()->layoutIfNeeded();
    showCastIntroScreen();
}

// Takes out the cast item and writes the rest back in the same order; with no cast item the list
// is unchanged. castButton_ itself is kept.
void VLRootViewController::noCastDevicesAvailble() {
    auto items = navigationItem()->rightBarButtonItems();
    std::erase_if(items, holdsCastButton);
    navigationItem()->setRightBarButtonItems(items);
}

void VLRootViewController::showCastIntroScreen() {
    auto& defaults = fnd::UserDefaults::standard();
    // The flag is kept in the user defaults, so an introduction already shown is not offered again
    // after a restart.
    if (defaults.boolForKey(kVTLMChromecastIntroDisplayed)) return;
    auto drawer = std::dynamic_pointer_cast<VLStackViewController>(ui::DrawerController::drawerOf(*this));
    bool fullScreenModal = drawer && drawer->isDisplayingFullScreenModal();
    // The introduction needs a free screen inside a navigation controller and a button to point
    // at. If one of these is lacking it is only marked as postponed, and
    // fullScreenModalWasDismissed tries again.
    if (presentedViewController() || fullScreenModal || !canShowCastIntro_ ||
        !std::dynamic_pointer_cast<ui::NavigationController>(parentViewController()) || !castButton_) {
        showCastIntroductionAfterLoad_ = true;
        return;
    }
    // Recorded as shown before presenting; the zero-point branch below takes it back, as a stored
    // 0 reads as false.
    defaults.setInteger(kVTLMChromecastIntroDisplayed, 1);
    (void)defaults.synchronize();

    if (auto& factory = transparentTransitionFactory()) castModalTransition_ = factory(theme_);
    auto intro = ui::ViewController::create<VLCastIntroductionViewController>();
    auto frame = castButton_->frame();
    // The frame is in the coordinates of the button's superview, so the point is converted from
    // there. A frame at x 300, y 0, 44 by 44 gives 300 + 22 + 8 = 330 and 22 before conversion.
    gfx::Point center{frame.midX() + 8.0, frame.midY()};
    if (auto from = castButton_->superview()) {
        center = from->convertPointToView(center, view()->superview());
    }
    intro->setCastIconCenterPoint(center);
    // With this delegate the platform asks modalAnimatorFor for the animator, so
    // castModalTransition_ has to be set before presenting. The custom style leaves this screen's
    // view in place underneath.
    intro->setTransitioningDelegate(fnd::sharedSelf(this));
    intro->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
    // Cleared before the zero test, so after that early return the next try comes from another
    // castDeviceAvailable call, not from a dismissed modal.
    showCastIntroductionAfterLoad_ = false;
    // A button that has no place on screen yet cannot be pointed at: offer the introduction again later.
    if (center.x == 0 && center.y == 0) {
        defaults.setInteger(kVTLMChromecastIntroDisplayed, 0);
        (void)defaults.synchronize();
        return;
    }
    presentViewController(intro, true);
}

void VLRootViewController::fullScreenModalWasDismissed() {
    // Goes by way of castDeviceAvailable, so the devices are checked again and the button is in
    // place and laid out before the introduction points at it.
    if (showCastIntroductionAfterLoad_) castDeviceAvailable();
}

// Relies on the order of VLCastState: below Casting the bar is removed, at Casting it may be
// added, and above it nothing changes. A missing manager counts as Idle. castBar_ also records
// that the bar is up, so repeated notices do not add a second one.
void VLRootViewController::updateDisplayForCastState() {
    auto manager = castManager();
    auto state = manager ? manager->castState() : VLCastState::Idle;
    if (state < VLCastState::Casting) {
        if (castBar_) {
            // castAdjustScrollView is asked both here and on attaching, so it has to give the same
            // scroll view both times.
            castBar_->removeFromSuperviewAdjustingScrollView(castAdjustScrollView());
            castBar_.reset();
            if (isViewLoaded()) view()->setNeedsLayout();
        }
    } else if (state == VLCastState::Casting) {
        if (canShowCastBar_ && !castBar_ && manager->isCasting()) {
            castBar_ = ui::loadInstanceFromNib<VLCastBar>(VLCastBar::kNibName);
            // Falls back to a plain bar when the nib gives none, as the lines below use castBar_
            // without a test.
            if (!castBar_) castBar_ = ui::View::create<VLCastBar>();
            castBar_->setTranslatesAutoresizingMaskIntoConstraints(false);
            castBar_->attachToSuperView(view(), castAdjustScrollView());
            castBar_->setCastManager(manager);
            std::weak_ptr<VLRootViewController> weak = fnd::sharedSelf(this);
            castBar_->tapGestureRecognizer()->addTarget(weak, &VLRootViewController::castBarTapped);
            view()->setNeedsLayout();
        }
    }
}

void VLRootViewController::castButtonPressed() {
    if (castDeviceSelectorAction) castDeviceSelectorAction();
}

void VLRootViewController::castBarTapped() {
    displayPlaybackControls();
}

void VLRootViewController::displayPlaybackControls() {
    std::weak_ptr<VLRootViewController> weak = fnd::sharedSelf(this);
    // Looks up the screen, the manager and the item when it runs, not when it is made: the cast
    // may end while the device sheet is closing, and then no player opens. playCastItemAction, if
    // set, replaces playCatalogItem.
    auto openPlayer = [weak] {
        auto self = weak.lock();
        auto manager = castManager();
        if (!self || !manager || !manager->currentCastingItem()) return;
        if (self->playCastItemAction) {
            self->playCastItemAction(manager->currentCastingItem());
        } else {
            self->playCatalogItem(manager->currentCastingItem(), nullptr, nullptr);
        }
    };
    // On a phone the device sheet is presented over the screen: it goes first.
    if (!isPad() && presentedViewController()) {
        dismissViewControllerAnimated(true, openPlayer);
    } else {
        openPlayer();
    }
}
