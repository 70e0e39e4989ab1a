#pragma once
// The base of the content screens: the navigation bar's title view, the menu button, the search entry
// and the cast button with its one-time introduction, the casting bar along the bottom, the failed and
// loading overlays, the screen's theme and the analytics navigation source.
//
//   auto screen = ui::ViewController::create<MyScreen>();   // overlays and title view made here
//   screen->setTheme(theme);
//   screen->setNavigationSource("Home_Movies");
//   navigation->pushViewController(screen, true);            // menu button when it is the root
//
// The navigation controller reads transitionType (the platform's slide, the zoom or the tablet
// series transition) and whether a pop back to this screen may be driven by an edge pan.
//
// The screen makes its own search screen and is its delegate: on a tablet a hidden overlay child
// whose bar sits in the navigation bar, on a phone a modal that the search presenter opens through
// the search entry. Every catalogue item is opened through the entry points here: its screen from the
// routing table installed at launch, navigateToCatalogItem pushing it, playCatalogItem presenting the
// playback container (also for the casting bar's tap) and navigateHome going through the main menu.
// The cast device selector and the modal animators are not part of this class: after the drawer's
// toggle the menu button tells the navigator, the cast button asks it for the device selector, and the cast
// introduction and the search modal take the animators installed at launch (the platform's default
// until then). Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "GoogleCast/VLCastManager.h"
#include "ScreenKit/VLContentScreenCast.h"
#include "Search/VLSearchViewController.h"
#include "Views/MTLoadingViewController.h"
#include "Views/VLFailedView.h"
#include "foundation/NotificationCenter.h"
#include "ui/Transitioning.h"

namespace gfx {
class Image;
}  // namespace gfx
namespace ui {
class BarButtonItem;
class NavigationController;
class ScrollView;
}  // namespace ui
class Theme;
class VLCastBar;
class VLCastButton;
class VLItem;
class VLMainMenuButton;
class VLNavigationTitleView;
class VLSearchPresenter;

// The user default that records that the cast introduction was shown on this installation.
inline constexpr const char* kVTLMChromecastIntroDisplayed = "kVTLMChromecastIntroDisplayed";
inline constexpr const char* kVTLMFullScreenModalDismissed = "VTLMFullScreenModalDismissed";

// What embeds a content screen (a drawer's menu, a device sheet, a test's recorder) and answers its
// entry points. The first three run after the screen's own work; the others answer whether they took
// the call, and the screen does its own (play, push, go home) when they do not. The screen holds its
// navigator, so a navigator holds the screen weakly.
class VLContentScreenNavigator {
  public:
    using NavigateCompletion = std::function<void(bool pushed)>;
    virtual ~VLContentScreenNavigator() = default;
    // After the drawer's toggle.
    virtual void menuButtonTapped() {}
    // The cast button: the device selector.
    virtual void castDeviceSelectorRequested() {}
    virtual bool playCastItem(const std::shared_ptr<VLItem>& item) { return false; }
    // Takes the completion only when it takes the call.
    virtual bool navigateToCatalogItem(const std::shared_ptr<VLItem>& item,
                                       const std::optional<std::string>& source,
                                       const std::optional<std::string>& title,
                                       NavigateCompletion& completion) {
        return false;
    }
    virtual bool navigateHome() { return false; }
};

// How the navigation controller animates a push from a content screen; the design's raw values.
enum class VLTransitionType : int { PlatformSlide = 0, Zoom = 1, TabletSeries = 2 };

class VLRootViewController : public MTLoadingViewController,
                             public VLSearchViewControllerDelegate,
                             public VLFailedViewDelegate,
                             public VLCastMenuDelegate,
                             public ui::ViewControllerTransitioningDelegate {
  public:
    std::string className() const override { return "VLRootViewController"; }

    // ---- The router's entry point ----
    // The screen of a catalogue item (atTopLevel: installed from the main menu), made by the
    // environment's router once the shell registered one; nothing until then.
    static ui::ViewControllerPtr viewControllerForCatalogItem(const std::shared_ptr<VLItem>& item,
                                                              bool atTopLevel);
    // The Family theme while the Family profile is active, else the adult theme.
    static std::shared_ptr<Theme> themeForActiveProfile();

    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void setTitle(std::string title) override;

    // Light text on the dark bars; turns freely on a tablet, portrait only on a phone.
    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }
    bool shouldAutorotate() const override { return true; }
    ui::InterfaceOrientationMask supportedInterfaceOrientations() const override;

    virtual VLTransitionType transitionType() const { return VLTransitionType::PlatformSlide; }
    // Whether the edge pan may pop this screen's successor when it was pushed with a custom animator.
    virtual bool customTransitionIsInteractive() const { return true; }
    // The screens the navigation controller pushes to and pops from with the deciding screen's
    // transition (the episode screen, the tablet's series screen).
    virtual bool isCustomTransitionDestination() const { return false; }
    // The player screen, which the navigation controller turns with.
    virtual bool isPlayerScreen() const { return false; }

    const std::shared_ptr<Theme>& theme() const { return theme_; }
    void setTheme(std::shared_ptr<Theme> theme) { theme_ = std::move(theme); }
    const std::shared_ptr<VLNavigationTitleView>& titleView() const { return titleView_; }
    bool showLogoInTitle() const { return showLogoInTitle_; }
    void setShowLogoInTitle(bool show);
    const std::optional<std::string>& navigationSource() const { return navigationSource_; }
    void setNavigationSource(std::optional<std::string> source) { navigationSource_ = std::move(source); }
    bool willShowFailView() const { return willShowFailView_; }
    void setWillShowFailView(bool value) { willShowFailView_ = value; }
    bool automaticallySendAnalyticsPageView() const { return automaticallySendAnalyticsPageView_; }
    void setAutomaticallySendAnalyticsPageView(bool value) { automaticallySendAnalyticsPageView_ = value; }
    bool canShowCastBar() const { return canShowCastBar_; }
    void setCanShowCastBar(bool value) { canShowCastBar_ = value; }
    bool canShowCastIntro() const { return canShowCastIntro_; }
    void setCanShowCastIntro(bool value) { canShowCastIntro_ = value; }
    bool isInTabView() const { return isInTabView_; }
    void setIsInTabView(bool value) { isInTabView_ = value; }
    // The screen's own search screen, made once by showSearchButton.
    const std::shared_ptr<VLSearchViewController>& searchController() const { return searchController_; }
    // The screen's cast job: the button, the introduction and the casting bar.
    const VLContentScreenCast& cast() const { return cast_; }
    const std::shared_ptr<VLCastBar>& castBar() const { return cast_.castBar(); }
    const std::shared_ptr<VLCastButton>& castButton() const { return cast_.castButton(); }
    const ui::AnimatedTransitioningPtr& castModalTransition() const { return cast_.modalTransition(); }
    bool showCastIntroductionAfterLoad() const { return cast_.showIntroductionAfterLoad(); }
    // The tablet's menu button once the root of a stack has shown it.
    const std::shared_ptr<VLMainMenuButton>& menuButton() const { return menuButton_; }
    static constexpr double kMenuButtonSize = 44;

    // What embeds the screen and answers its entry points; nothing by default.
    const std::shared_ptr<VLContentScreenNavigator>& navigator() const { return navigator_; }
    void setNavigator(std::shared_ptr<VLContentScreenNavigator> navigator) {
        navigator_ = std::move(navigator);
    }
    // The phone's search modal: the component that opens it from the search entry (set by
    // VLSearchPresenter::attach; the screen keeps it).
    const std::shared_ptr<VLSearchPresenter>& searchPresenter() const { return searchPresenter_; }
    void setSearchPresenter(std::shared_ptr<VLSearchPresenter> presenter) {
        searchPresenter_ = std::move(presenter);
    }
    using NavigateCompletion = VLContentScreenNavigator::NavigateCompletion;

    // Pushes the item's screen; `source` names the way the user came for analytics, `title` (when
    // given) replaces a folder screen's title. The completion hears YES only when the navigation
    // controller took the push: nothing is pushed without one, during another push or for no item.
    void navigateToCatalogItem(const std::shared_ptr<VLItem>& item, const std::optional<std::string>& source,
                               NavigateCompletion completion) {
        navigateToCatalogItem(item, source, std::nullopt, std::move(completion));
    }
    virtual void navigateToCatalogItem(const std::shared_ptr<VLItem>& item,
                                       const std::optional<std::string>& source,
                                       const std::optional<std::string>& title,
                                       NavigateCompletion completion);
    void navigateToCatalogItem(const std::shared_ptr<VLItem>& item, NavigateCompletion completion = nullptr) {
        navigateToCatalogItem(item, std::nullopt, std::nullopt, std::move(completion));
    }
    // Back to the landing page through the main menu.
    virtual void navigateHome();
    // Presents the playback container over the navigation controller when the item carries an HLS
    // stream or a receiver is casting; else only the unknown-playback alert. With a transitioning
    // delegate the presentation is custom, else full screen from below.
    void playCatalogItem(
        const std::shared_ptr<VLItem>& item,
        const std::shared_ptr<ui::ViewControllerTransitioningDelegate>& transitioningDelegate,
        std::shared_ptr<gfx::Image> splashImage);
    void showUnknownPlaybackError();

    // ---- Hooks for subclasses ----
    // The scroll view whose bottom insets grow by the casting bar's height while it is shown.
    virtual std::shared_ptr<ui::ScrollView> castAdjustScrollView() { return nullptr; }
    // The search screen's delegate: the tablet results panel's top offset, a cancelled search and a
    // chosen result (opened with the source "Search"; on a phone once the search modal has gone).
    double searchBoxVerticalOffsetForIpad() const override { return 0; }
    void searchCancelled() override;
    void selectedSearchItem(const std::shared_ptr<VLItem>& item) override;
    virtual void applyTheming();
    // A receiver is known: adds the cast button and offers the introduction.
    virtual void castDeviceAvailable();
    // The spelling is the design's.
    virtual void noCastDevicesAvailble();
    virtual void castButtonPressed();
    void displayPlaybackControls() override;
    // Removes the screen from the notification centre (every registration kept by keepUntilTearDown).
    virtual void tearDown();

    // ---- Operations for subclasses ----
    // Keeps a notification registration until the screen is torn down (or destroyed).
    void keepUntilTearDown(fnd::Subscription subscription) { observers_.push_back(std::move(subscription)); }
    void showMenuButton();
    // The search entry on the right of the bar (only when the root menu has a search item), then the
    // cast button.
    void showSearchButton();
    void showMenu();
    void searchButtonPressed();
    void castBarTapped();
    void updateDisplayForCastState();
    void fullScreenModalWasDismissed();
    // Wraps a controller for modal presentation with a close button, its bar styled as a modal one.
    std::shared_ptr<ui::NavigationController> prepareToPresentViewController(
        const ui::ViewControllerPtr& controller, const std::shared_ptr<Theme>& theme);
    void modalViewControllerWasCancelled();

    // ---- Modal animators: the search modal drops in, the cast introduction fades ----
    ui::AnimatedTransitioningPtr animationControllerForPresentedController(
        const ui::ViewControllerPtr& presented, const ui::ViewControllerPtr& presenting,
        const ui::ViewControllerPtr& source) override;
    ui::AnimatedTransitioningPtr animationControllerForDismissedController(
        const ui::ViewControllerPtr& dismissed) override;

    void failedViewRetryTapped() override { reloadContent(); }

  private:
    // The tablet's search: a hidden child over the whole screen, its bar in the navigation bar.
    void makeSearchOverlay(const std::shared_ptr<VLItem>& searchItem);
    ui::AnimatedTransitioningPtr modalAnimatorFor(const ui::ViewControllerPtr& controller) const;
    void observe(const char* name, void (VLRootViewController::*handler)());

    std::shared_ptr<Theme> theme_;
    std::shared_ptr<VLNavigationTitleView> titleView_;
    bool showLogoInTitle_ = false;
    std::optional<std::string> navigationSource_;
    bool willShowFailView_ = true;
    bool automaticallySendAnalyticsPageView_ = false;
    bool canShowCastBar_ = false;
    bool canShowCastIntro_ = false;
    bool isInTabView_ = false;
    VLContentScreenCast cast_;
    std::shared_ptr<VLMainMenuButton> menuButton_;
    std::shared_ptr<VLSearchViewController> searchController_;
    std::vector<fnd::Subscription> observers_;
    std::shared_ptr<VLContentScreenNavigator> navigator_;
    std::shared_ptr<VLSearchPresenter> searchPresenter_;
};
