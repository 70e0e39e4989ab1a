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
// The navigation controller reads transitionType (0 the platform's slide, 1 the zoom, 2 the tablet
// series transition) and whether a pop back to this screen may be driven by an edge pan.
//
// The search screen, the cast device selector and the play entry point are not part of this class:
// after the drawer's toggle the menu button runs menuButtonAction (the search closes there), the search
// entry runs searchButtonAction, the cast button castDeviceSelectorAction, and the casting bar's tap
// playCastItemAction with the item being cast. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Views/MTLoadingViewController.h"
#include "Views/VLFailedView.h"
#include "foundation/NotificationCenter.h"

namespace ui {
class BarButtonItem;
class ScrollView;
}  // namespace ui
class Theme;
class VLCastBar;
class VLCastButton;
class VLItem;
class VLNavigationTitleView;

// The user default that records that the cast introduction was shown on this installation.
inline constexpr const char* kVTLMChromecastIntroDisplayed = "kVTLMChromecastIntroDisplayed";
inline constexpr const char* kVTLMFullScreenModalDismissed = "VTLMFullScreenModalDismissed";

class VLRootViewController : public MTLoadingViewController, public VLFailedViewDelegate {
  public:
    std::string className() const override { return "VLRootViewController"; }

    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void setTitle(std::string title) override;

    virtual int transitionType() const { return 0; }
    virtual bool customTransitionIsInteractive() const { return false; }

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
    const std::shared_ptr<VLCastBar>& castBar() const { return castBar_; }
    const std::shared_ptr<VLCastButton>& castButton() const { return castButton_; }
    bool showCastIntroductionAfterLoad() const { return showCastIntroductionAfterLoad_; }

    // Hooks of the pieces this class does not own (the drawer's menu, the search screen).
    std::function<void()> menuButtonAction;
    std::function<void()> searchButtonAction;
    // The cast device selector, and playing the item being cast (the router's play entry point).
    std::function<void()> castDeviceSelectorAction;
    std::function<void(const std::shared_ptr<VLItem>&)> playCastItemAction;

    // The navigate entry point: pushes the screen of `item` onto this screen's navigation stack and
    // records the tap under `source`; the completion hears whether a screen was pushed. The base has
    // no router yet: it pushes nothing and answers NO.
    using NavigationCompletion = std::function<void(bool pushed)>;
    virtual void navigateToCatalogItem(const std::shared_ptr<VLItem>& item,
                                       const std::optional<std::string>& source,
                                       NavigationCompletion completion);

    // ---- Hooks for subclasses ----
    // The scroll view whose bottom insets grow by the casting bar's height while it is shown.
    virtual std::shared_ptr<ui::ScrollView> castAdjustScrollView() { return nullptr; }
    virtual double searchBoxVerticalOffsetForIpad() const { return 0; }
    virtual void applyTheming();
    // A receiver is known: adds the cast button and offers the introduction.
    virtual void castDeviceAvailable();
    // The spelling is the design's.
    virtual void noCastDevicesAvailble();
    virtual void castButtonPressed();
    virtual void displayPlaybackControls();
    // Removes the screen from the notification centre.
    virtual void tearDown();

    // ---- Operations for subclasses ----
    void showMenuButton();
    // The search entry on the right of the bar (only when the root menu has a search item), then the
    // cast button.
    void showSearchButton();
    void showMenu();
    void searchButtonPressed();
    void castBarTapped();
    void updateDisplayForCastState();
    void fullScreenModalWasDismissed();

    void failedViewRetryTapped() override { reloadContent(); }

  private:
    void showCastIntroScreen();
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
    std::shared_ptr<VLCastBar> castBar_;
    std::shared_ptr<VLCastButton> castButton_;
    std::shared_ptr<ui::BarButtonItem> searchItem_;
    bool showCastIntroductionAfterLoad_ = false;
    std::vector<fnd::ObserverToken> observers_;
};
