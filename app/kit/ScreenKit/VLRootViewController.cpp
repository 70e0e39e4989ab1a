/*
 * Sets up and runs the shared frame of a content screen: title view, menu and search buttons,
 * overlays, theming, modal wrapping and casting. initWithNibName makes the overlays and the title
 * view, viewDidLoad puts the title view in the bar and pins the failed view, and each appearance
 * applies the stored theme and the cast state again. The menu and cast buttons do the screen's own
 * work first and then tell the navigator, if one is set. Search is an embedded child on a tablet
 * and a presenter's modal on a phone, but both are kept in searchController_. The cast work is
 * handed to cast_.
 */
#include "ScreenKit/VLRootViewController.h"

#include <algorithm>

#include "API/VLAnalytics.h"
#include "GoogleCast/VLCastBar.h"
#include "GoogleCast/VLCastButton.h"
#include "GoogleCast/VLCastIntroductionViewController.h"
#include "GoogleCast/VLCastManager.h"
#include "ScreenKit/VLContentDrawer.h"
#include "ScreenKit/VLMainMenuButton.h"
#include "ScreenKit/VLSearchPresenter.h"
#include "Theme/Theme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/VLLoadingView.h"
#include "Views/VLNavigationTitleView.h"
#include "foundation/Device.h"
#include "foundation/UserDefaults.h"
#include "foundation/Weak.h"
#include "graphics/Image.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/DrawerController.h"
#include "ui/GestureRecognizer.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/NavigationController.h"
#include "ui/NibLoading.h"
#include "ui/ScrollView.h"

ui::InterfaceOrientationMask VLRootViewController::supportedInterfaceOrientations() const {
    return isPad() ? ui::InterfaceOrientationMask::All : ui::InterfaceOrientationMask::Portrait;
}

void VLRootViewController::initWithNibName(std::optional<std::string> nibName,
                                           const std::shared_ptr<fnd::Bundle>& bundle) {
    MTLoadingViewController::initWithNibName(std::move(nibName), bundle);
    willShowFailView_ = true;
    automaticallySendAnalyticsPageView_ = false;

    if (auto failed = ui::loadInstanceFromNib<VLFailedView>(VLFailedView::kNibName)) {
        failed->setTranslatesAutoresizingMaskIntoConstraints(false);
        failed->setDelegate(fnd::sharedSelf(this));
        setFailedView(failed);
    }
    if (auto loading = ui::loadInstanceFromNib<VLLoadingView>(VLLoadingView::kNibName))
        setLoadingView(loading);

    titleView_ = ui::loadInstanceFromNib<VLNavigationTitleView>(VLNavigationTitleView::kNibName);
    // The fallback keeps titleView_ set even when the nib does not load; viewDidLoad uses it
    // without a check.
    if (!titleView_) titleView_ = ui::View::create<VLNavigationTitleView>();
    titleView_->setAutoresizingMask(ui::AutoresizingMask::None);
    titleView_->sizeToFit();

    observe(kVTLMCastStateChanged, &VLRootViewController::updateDisplayForCastState);
    observe(kVTLMFullScreenModalDismissed, &VLRootViewController::fullScreenModalWasDismissed);
}

// Ties a notification to a method of the screen. The centre gets a weak pointer, so a registration
// does not keep the screen alive, and the subscription stays in observers_ until tearDown. A
// virtual handler such as castDeviceAvailable is called through its member pointer and so reaches
// a subclass's override.
void VLRootViewController::observe(const char* name, void (VLRootViewController::*handler)()) {
    std::weak_ptr<VLRootViewController> weak = fnd::sharedSelf(this);
    observers_.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
        name, nullptr, weak,
        [handler](VLRootViewController& self, const fnd::Notification&) { (self.*handler)(); }));
}

void VLRootViewController::viewDidLoad() {
    MTLoadingViewController::viewDidLoad();
    auto navigation = navigationController();
    // The stack counts this screen: a size of 1 means it is the root and gets the menu button, 2
    // or more means it was pushed and the left side stays free for going back.
    if (navigation && navigation->viewControllers().size() < 2) showMenuButton();
    setEdgesForExtendedLayout(ui::RectEdge::None);

    // Brings in a title set before the view loaded, which setTitle does not put in the label while
    // the logo is off.
    titleView_->titleLabel()->setText(title());
    titleView_->sizeToFit();
    navigationItem()->setTitleView(titleView_);

    // The two formats have no margins, so the overlay fills the view edge to edge. They are
    // skipped when the nib gave no failed view or the flag was turned off before loading; changing
    // the flag later has no effect here.
    if (willShowFailView_ && failedView()) {
        ui::VisualFormatViews views{{"failedView", failedView()}};
        view()->addConstraints(
            ui::LayoutConstraint::constraintsWithVisualFormat("H:|[failedView]|", {}, {}, views));
        view()->addConstraints(
            ui::LayoutConstraint::constraintsWithVisualFormat("V:|[failedView]|", {}, {}, views));
    }

    observe(kVTLMCastDeviceCameOnline, &VLRootViewController::castDeviceAvailable);
    observe(kVTLMCastNoDevicesAvailable, &VLRootViewController::noCastDevicesAvailble);
    // A device that came online before the registrations above would otherwise go unnoticed, so
    // the handler is run once directly.
    castDeviceAvailable();
}

void VLRootViewController::viewWillAppear(bool animated) {
    MTLoadingViewController::viewWillAppear(animated);
    // setTheme only stores the theme, so one set while the screen was covered shows from here on.
    applyTheming();
    updateDisplayForCastState();
}

void VLRootViewController::viewDidAppear(bool animated) {
    MTLoadingViewController::viewDidAppear(animated);
    cast_.screenDidAppear(*this);
    // Checked at each appearance, so coming back from a pushed screen sends the page view again. A
    // screen without a source sends none, even with the flag on.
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

void VLRootViewController::applyTheming() {
    if (!theme_) return;
    theme_->applyToView(*view(), ThemeViewType::Default);
    if (loadingView()) theme_->applyToView(*loadingView(), ThemeViewType::Default);
    // Every content screen's bar and title in the theme's default look, so that no screen shows an
    // unstyled bar; screens that want another look (the modal ones) style it again after this.
    if (auto navigation = navigationController(); navigation && parentViewController() == navigation) {
        // Reached only by a direct child of the navigation controller; a screen embedded in
        // another container leaves the shared bar alone.
        theme_->applyToNavigationBar(*navigation->navigationBar(), ThemeNavigationBarType::Default);
    }
    if (titleView_) theme_->applyToNavigationTitleView(*titleView_, ThemeNavigationBarType::Default);
}

void VLRootViewController::tearDown() {
    observers_.clear();
}

// ---- Navigation bar ----

void VLRootViewController::showMenuButton() {
    // The buttons end up in the screen's own navigation item, so they get a weak pointer to the
    // screen and form no ownership cycle.
    std::weak_ptr<VLRootViewController> weak = fnd::sharedSelf(this);
    if (isPad()) {
        // The drop-down menu's own button, whose arrow shows while the menu is down, after a spacer.
        menuButton_ = ui::View::create<VLMainMenuButton>({0, 0, kMenuButtonSize, kMenuButtonSize});
        menuButton_->setTranslatesAutoresizingMaskIntoConstraints(false);
        menuButton_->setAutoresizingMask(ui::AutoresizingMask::None);
        if (auto button = menuButton_->button()) {
            button->addTarget(weak, &VLRootViewController::showMenu, ui::ControlEvents::TouchUpInside);
        }
        navigationItem()->setLeftBarButtonItems({ui::BarButtonItem::createFixedSpace(-16.0),
                                                 ui::BarButtonItem::createWithCustomView(menuButton_)});
        return;
    }
    auto image = gfx::Image::named("btn_navbar_stacknav");
    if (image) image = image->withRenderingMode(gfx::ImageRenderingMode::AlwaysTemplate);
    auto item = ui::BarButtonItem::createWithImage(image, ui::BarButtonItemStyle::Plain);
    item->setTarget(weak, &VLRootViewController::showMenu);
    navigationItem()->setLeftBarButtonItem(item);
}

void VLRootViewController::showMenu() {
    if (auto drawer = VLContentDrawer::of(*this)) {
        drawer->toggleMainMenu(true);
    }
    // On a tablet the search field sits in the same bar as the menu button, so a search in
    // progress is closed as well: the keyboard first, then the search itself.
    if (searchController_) {
        searchController_->searchBar()->resignFirstResponder();
        searchController_->dismissSearch();
    }
    if (navigator_) navigator_->menuButtonTapped();
}

void VLRootViewController::showSearchButton() {
    // Without a search entry the right side of the bar is cleared. With one, the search screen is
    // made only while there is none yet; a later call goes straight to the cast button.
    auto searchItem = VLAppEnvironment::current().searchItem();
    if (!searchItem) {
        navigationItem()->setRightBarButtonItem(nullptr);
    } else if (!searchController_) {
        auto self = fnd::sharedSelf(this);
        if (isPad()) {
            makeSearchOverlay(searchItem);
        } else if (auto presenter = VLSearchPresenter::attach(self)) {
            // The presenter opens the modal from the search entry; the screen answers the search.
            searchController_ = presenter->searchController();
            searchController_->setDelegate(std::static_pointer_cast<VLSearchViewControllerDelegate>(self));
            // Drawn in the bar's tint: white on the blue Family bar, blue on the dark adult one.
            auto image = gfx::Image::named("btn_search_blue");
            if (image) image = image->withRenderingMode(gfx::ImageRenderingMode::AlwaysTemplate);
            auto button = ui::BarButtonItem::createWithImage(image, ui::BarButtonItemStyle::Plain);
            button->setTarget(std::weak_ptr<VLRootViewController>(self),
                              &VLRootViewController::searchButtonPressed);
            navigationItem()->setRightBarButtonItems({button});
        }
    }
    // Runs in each case and comes last, since the steps above may have replaced the items on the
    // right where the cast button belongs.
    castDeviceAvailable();
}

void VLRootViewController::makeSearchOverlay(const std::shared_ptr<VLItem>& searchItem) {
    auto self = fnd::sharedSelf(this);
    searchController_ = ui::ViewController::create<VLSearchViewController>();
    searchController_->setItem(searchItem);
    // The overlay takes the theme held at this moment. setTheme does not pass a later one on, so
    // the screen's theme has to be set before the search button is shown.
    searchController_->setTheme(theme_);
    searchController_->setDelegate(std::static_pointer_cast<VLSearchViewControllerDelegate>(self));
    // Covers the whole screen, hidden and untouchable until its bar begins editing.
    addChildViewController(searchController_);
    auto overlay = searchController_->view();
    overlay->setAlpha(0);
    overlay->setUserInteractionEnabled(false);
    overlay->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The overlay must be inside the view before the constraints that tie the two together are
    // added.
    view()->addSubview(overlay);
    ui::VisualFormatViews views{{"_searchController", overlay}};
    view()->addConstraints(
        ui::LayoutConstraint::constraintsWithVisualFormat("|[_searchController]|", {}, {}, views));
    view()->addConstraints(
        ui::LayoutConstraint::constraintsWithVisualFormat("V:|[_searchController]|", {}, {}, views));
    searchController_->didMoveToParentViewController(self);
    // In the bar the field gives up width before the title view does (beside a cast button, a long
    // title or a wide logo), so that the title keeps its place and the bar's spacing.
    auto searchBar = searchController_->searchBar();
    searchBar->setContentCompressionResistancePriority(ui::LayoutPriorities::defaultLow,
                                                       ui::LayoutConstraintAxis::Horizontal);
    navigationItem()->setRightBarButtonItems({ui::BarButtonItem::createWithCustomView(searchBar)});
}

void VLRootViewController::searchButtonPressed() {
    if (searchPresenter_) searchPresenter_->searchButtonPressed();
}

void VLRootViewController::searchCancelled() {
    // The tablet's embedded search closes itself.
    if (!isPad()) dismissViewControllerAnimated(true);
}

void VLRootViewController::selectedSearchItem(const std::shared_ptr<VLItem>& item) {
    if (isPad()) {
        // The third argument is the completion, here none, and no title is passed on. The source
        // gives the event "Search" for a folder with a link and "Search_Asset" for other items.
        navigateToCatalogItem(item, std::string("Search"), nullptr);
        return;
    }
    std::weak_ptr<VLRootViewController> weak = fnd::sharedSelf(this);
    // The push waits until the modal has gone, so that it happens on the visible stack. The screen
    // may be destroyed in the meantime; the choice is then dropped.
    dismissViewControllerAnimated(true, [weak, item] {
        if (auto self = weak.lock()) self->navigateToCatalogItem(item, std::string("Search"), nullptr);
    });
}

// ---- Modal presentation ----

std::shared_ptr<ui::NavigationController> VLRootViewController::prepareToPresentViewController(
    const ui::ViewControllerPtr& controller, const std::shared_ptr<Theme>& theme) {
    std::weak_ptr<VLRootViewController> weak = fnd::sharedSelf(this);
    auto close = ui::BarButtonItem::createWithImage(gfx::Image::named("ic_x_resume_watching"),
                                                    ui::BarButtonItemStyle::Plain);
    // The close button targets this screen, not the wrapped controller, because the dismissal is
    // asked of the presenter. The caller still has to present the returned wrapper.
    close->setTarget(weak, &VLRootViewController::modalViewControllerWasCancelled);
    controller->navigationItem()->setLeftBarButtonItem(close);
    auto navigation = ui::NavigationController::create(controller);
    if (theme) theme->applyToNavigationBar(*navigation->navigationBar(), ThemeNavigationBarType::Modal);
    return navigation;
}

void VLRootViewController::modalViewControllerWasCancelled() {
    dismissViewControllerAnimated(true);
}

// Serves presenting and dismissing alike, so a modal is matched to its animator by the same test
// both ways. Null means the platform's default.
ui::AnimatedTransitioningPtr VLRootViewController::modalAnimatorFor(
    const ui::ViewControllerPtr& controller) const {
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(controller)) {
        const auto& stack = navigation->viewControllers();
        // The search screen is its own piece: known here by its class name only.
        if (!stack.empty() && stack.back()->className() == "VLSearchViewController") {
            const auto& factory = VLAppEnvironment::current().factories().searchDropInTransition;
            return factory ? factory(theme_) : nullptr;
        }
        // Any other wrapped controller ends here, so a cast introduction gets its animator only
        // when it is presented bare, not inside a navigation controller.
        return nullptr;
    }
    if (std::dynamic_pointer_cast<VLCastIntroductionViewController>(controller))
        return cast_.modalTransition();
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
    // Called from the notification, from viewDidLoad and from showSearchButton, so it can run
    // several times for one screen; an override has to allow for that.
    cast_.deviceAvailable(*this);
}

void VLRootViewController::noCastDevicesAvailble() {
    cast_.removeButton(*this);
}

void VLRootViewController::fullScreenModalWasDismissed() {
    cast_.fullScreenModalDismissed(*this);
}

void VLRootViewController::updateDisplayForCastState() {
    cast_.updateForCastState(*this);
}

void VLRootViewController::castButtonPressed() {
    if (auto manager = VLAppEnvironment::current().castManager())
        manager->showDeviceSelectorInView(view(), std::shared_ptr<VLCastMenuDelegate>(fnd::sharedSelf(this)));
    if (navigator_) navigator_->castDeviceSelectorRequested();
}

void VLRootViewController::castBarTapped() {
    // Goes through the virtual displayPlaybackControls, so a subclass that overrides it changes
    // the bar's tap too.
    displayPlaybackControls();
}

void VLRootViewController::displayPlaybackControls() {
    cast_.displayPlaybackControls(*this);
}
