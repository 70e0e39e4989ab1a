#pragma once
// The navigation controller: a stack of controllers, the top one shown under a navigation bar.
//
//   auto nav = ui::NavigationController::create(root);
//   nav->setDelegate(delegate);                 // held weakly
//   nav->pushViewController(detail, true);      // on the clock: kNavigationTransitionDuration
//   nav->popViewControllerAnimated(true);
//
// Every push, pop or stack change that takes effect, animated or not, runs one transition:
//   1. the stack changes (viewControllers() answers the new stack at once);
//   2. delegate willShowViewController(to);
//   3. delegate animationControllerForOperation(op, from, to), and when it answers an animator,
//      interactionControllerForAnimationController(animator);
//   4. the leaving controller's viewWillDisappear, the arriving one's viewWillAppear (only while the
//      navigation controller itself is on screen);
//   5. the animator runs: the delegate's, else the built-in slide (kNavigationTransitionDuration)
//      when animated, else none (the change is immediate and step 6 comes on the next turn);
//   6. at completeTransition(true): viewDidDisappear, viewDidAppear, the popped controllers leave
//      (didMoveToParentViewController(nullptr)), the pushed one gets didMoveToParentViewController,
//      then delegate didShowViewController(to). A cancelled (interactive) pop restores the stack,
//      sends the reverse appearance calls and no didShow.
// The root given at creation is announced too: when the navigation controller first appears, its
// delegate hears willShowViewController(top) before the top's viewWillAppear and
// didShowViewController(top) after its viewDidAppear (as for any top it has not heard about).
// A change asked for while an animated transition runs waits for it to end; one asked for while an
// immediate change waits for its next turn completes that change first.
//
// Interactive pop. interactivePopGestureRecognizer() is the left-edge back swipe (when the gesture
// classes are present); it and any other driver use beginInteractivePop / updateInteractivePop /
// finishInteractivePop / cancelInteractivePop. A custom animator's pop is interactive when the
// delegate answers an interaction controller for it (e.g. a PercentDrivenInteractiveTransition that
// the delegate's own gesture drives). The animator runs as the pop begins and what it animates follows
// the progress (the built-in slide moves as far as the finger).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graphics/AttributedString.h"
#include "graphics/Color.h"
#include "graphics/Geometry.h"
#include "ui/Transitioning.h"
#include "ui/View.h"
#include "ui/ViewController.h"

namespace gfx {
class Image;
}

namespace ui {

class GestureRecognizer;
class NavigationController;
class BarButtonItem;
class NavigationItem;

enum class NavigationControllerOperation : int { None = 0, Push = 1, Pop = 2 };

enum class BarStyle : int { Default = 0, Black = 1 };

enum class BarMetrics : int { Default = 0, Compact = 1, DefaultPrompt = 101, CompactPrompt = 102 };

class NavigationControllerDelegate {
  public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController& navigationController,
                                        const ViewControllerPtr& viewController, bool animated) {}
    virtual void didShowViewController(NavigationController& navigationController,
                                       const ViewControllerPtr& viewController, bool animated) {}
    virtual AnimatedTransitioningPtr animationControllerForOperation(
        NavigationController& navigationController, NavigationControllerOperation operation,
        const ViewControllerPtr& fromViewController, const ViewControllerPtr& toViewController) {
        return nullptr;
    }
    virtual InteractiveTransitioningPtr interactionControllerForAnimationController(
        NavigationController& navigationController, const AnimatedTransitioningPtr& animationController) {
        return nullptr;
    }
    virtual std::optional<InterfaceOrientationMask> navigationControllerSupportedInterfaceOrientations(
        NavigationController& navigationController) {
        return std::nullopt;
    }
};

// The bar above the stack. Headless: it holds the items of the stack and shows the top one as
// subviews the driver can read and tap: a back button (unless hidden or replaced by left items), the
// left items, the title (or title view), the right items. An icon system item (add, search...) draws
// its glyph and is as wide as it; a button fades while a finger holds it. The title stays centred
// where it can, with the items' spacing on either side of what it shows; a custom view that resists
// compression less than the title (a search field) gives up width for it first.
class NavigationBar : public View {
  public:
    std::string className() const override { return "NavigationBar"; }
    static constexpr double kHeight = 44;

    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle style) {
        barStyle_ = style;
        setNeedsDisplay();
    }
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent) {
        translucent_ = translucent;
        setNeedsDisplay();
    }
    std::optional<gfx::Color> barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<gfx::Color> color) {
        barTintColor_ = color;
        setNeedsDisplay();
    }
    std::shared_ptr<gfx::Image> backgroundImageForBarMetrics(BarMetrics metrics) const;
    void setBackgroundImage(std::shared_ptr<gfx::Image> image, BarMetrics metrics);
    const std::shared_ptr<gfx::Image>& shadowImage() const { return shadowImage_; }
    void setShadowImage(std::shared_ptr<gfx::Image> image) {
        shadowImage_ = std::move(image);
        setNeedsDisplay();
    }
    const gfx::Attributes& titleTextAttributes() const { return titleTextAttributes_; }
    void setTitleTextAttributes(gfx::Attributes attributes);
    const std::shared_ptr<gfx::Image>& backIndicatorImage() const { return backIndicatorImage_; }
    void setBackIndicatorImage(std::shared_ptr<gfx::Image> image) { backIndicatorImage_ = std::move(image); }

    // The items of the stack, bottom first.
    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
    std::shared_ptr<NavigationItem> topItem() const;
    std::shared_ptr<NavigationItem> backItem() const;
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool animated = false);
    // Rebuilds the subviews from the top item.
    void refresh();
    // The title shown now (empty when a title view is shown).
    std::string displayedTitle() const;
    // The view that shows a left or right item of the top item (its button, or the item's custom view);
    // nothing for spaces and for items the bar does not show.
    std::shared_ptr<View> viewForItem(const BarButtonItem& item) const;
    // The back button's title ("Back" unless the item below names one), or nothing when none shows.
    std::optional<std::string> displayedBackTitle() const;
    // What the back button shows of it at the last layout: the whole title where it ends before the
    // centred title, else "Back", else nothing but the chevron (an empty text); nothing without one.
    std::optional<std::string> shownBackTitle() const;
    // The back button on the bar now; nothing where none shows.
    std::shared_ptr<View> backButton() const;

    std::optional<std::string> descriptionText() const override;
    void layoutSubviews() override;
    // The bar's background (its background image, else its bar tint or style) and the hairline.
    void drawRect(const gfx::Rect& rect) override;

    // Set by the navigation controller: what the back button does.
    void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }

  private:
    BarStyle barStyle_ = BarStyle::Default;
    bool translucent_ = true;
    std::optional<gfx::Color> barTintColor_;
    std::vector<std::pair<BarMetrics, std::shared_ptr<gfx::Image>>> backgroundImages_;
    std::shared_ptr<gfx::Image> shadowImage_;
    std::shared_ptr<gfx::Image> backIndicatorImage_;
    gfx::Attributes titleTextAttributes_;
    std::vector<std::shared_ptr<NavigationItem>> items_;
    std::function<void()> backAction_;
    std::weak_ptr<View> backButton_;
    std::string backTitle_;
    // The top item's left and right items with the views refresh() made for them.
    std::vector<std::pair<std::weak_ptr<BarButtonItem>, std::weak_ptr<View>>> itemViews_;
    // The width a view asked for (a title view, an item that yields to it), kept while the bar narrows
    // it to the room it has.
    struct GivenWidth {
        std::weak_ptr<View> view;
        double asked = 0;
        double given = 0;
    };
    std::vector<GivenWidth> givenWidths_;
    double askedWidth(const std::shared_ptr<View>& view) const;
    void setGivenWidth(const std::shared_ptr<View>& view, double asked, double given);
};

class NavigationController : public ViewController {
  public:
    std::string className() const override { return "NavigationController"; }
    bool isNavigationController() const override { return true; }

    static std::shared_ptr<NavigationController> create(const ViewControllerPtr& rootViewController);
    template <class T>
    static std::shared_ptr<T> create(const ViewControllerPtr& rootViewController) {
        auto controller = std::make_shared<T>();
        controller->initWithRootViewController(rootViewController);
        return controller;
    }
    // Sets the stack to the root without a transition or delegate calls.
    virtual void initWithRootViewController(const ViewControllerPtr& rootViewController);
    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;

    // ---- The stack ----
    const ViewControllers& viewControllers() const { return stack_; }
    ViewControllerPtr topViewController() const;
    // The presented controller of the top controller when there is one, else the top controller.
    ViewControllerPtr visibleViewController() const;
    virtual void pushViewController(const ViewControllerPtr& viewController, bool animated);
    // Answers the popped controller (nothing at the root).
    virtual ViewControllerPtr popViewControllerAnimated(bool animated);
    virtual ViewControllers popToRootViewControllerAnimated(bool animated);
    virtual ViewControllers popToViewController(const ViewControllerPtr& viewController, bool animated);
    virtual void setViewControllers(ViewControllers viewControllers, bool animated);
    // Whether a push, pop or stack change is running (its completion not yet delivered).
    bool isTransitioning() const;

    std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<NavigationControllerDelegate>& delegate) { delegate_ = delegate; }

    // ---- The bar ----
    const std::shared_ptr<NavigationBar>& navigationBar();
    bool isNavigationBarHidden() const { return navigationBarHidden_; }
    void setNavigationBarHidden(bool hidden) { setNavigationBarHidden(hidden, false); }
    void setNavigationBarHidden(bool hidden, bool animated);
    bool isToolbarHidden() const { return toolbarHidden_; }
    void setToolbarHidden(bool hidden, bool animated = false) { toolbarHidden_ = hidden; }

    // ---- Interactive pop ----
    // Whether the top controller shows a way back: there is one below it, and its item does not hide
    // the back button (as a screen busy with a request does, so that its reply finds it there).
    bool topViewControllerMayGoBack() const;
    // The back swipe: a left-edge pan (ScreenEdgePanGestureRecognizer) on this controller's view,
    // made on first use. It pops interactively: the horizontal translation over the view's width is
    // the progress; at the end a rightward (or, standing still, a more than half-way) movement
    // finishes the pop, anything else cancels it, as does a controller that hid its back button
    // meanwhile (busy with a request begun while the finger was down). It fails at once, leaving the
    // touch to the screen, where the top controller shows no way back or the bar is hidden. Its delegate and
    // failure requirements are the owner's to set.
    std::shared_ptr<GestureRecognizer> interactivePopGestureRecognizer();
    // Starts an interactive pop of the top controller (the built-in animator unless the delegate
    // answers its own animator and interaction controller). Says whether a pop started: none while
    // another change runs or waits, nor where the top shows no way back.
    bool beginInteractivePop();
    void updateInteractivePop(double percentComplete);
    void finishInteractivePop();
    void cancelInteractivePop();
    // Whether an interactive transition is between its start and its finish or cancel.
    bool isInteractivePopRunning() const;

    // ---- Overrides ----
    void loadView() override;
    void viewWillLayoutSubviews() override;
    bool shouldAutorotate() const override;
    InterfaceOrientationMask supportedInterfaceOrientations() const override;
    fnd::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
    ViewControllerPtr childViewControllerForStatusBarStyle() const override { return topViewController(); }
    ViewControllerPtr childViewControllerForStatusBarHidden() const override { return topViewController(); }
    // A rotation reaches the top controller only, as on the platform: one further down the stack
    // finds the new orientation when it appears again.
    bool shouldAutomaticallyForwardRotationMethods() const override { return false; }
    void willRotateToInterfaceOrientation(fnd::InterfaceOrientation orientation, double duration) override;
    void willAnimateRotationToInterfaceOrientation(fnd::InterfaceOrientation orientation,
                                                   double duration) override;
    void didRotateFromInterfaceOrientation(fnd::InterfaceOrientation fromOrientation) override;
    // The navigation controller's preferred size follows its top controller's.
    void preferredContentSizeDidChangeForChildContentContainer(const ViewControllerPtr& child) override;
    // The first appearance announces the root (or whatever is on top and was not announced since the
    // delegate was set) to the delegate: willShow here, didShow in viewDidAppear.
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    // The container the top controller's view lives in (below the bar).
    std::shared_ptr<View> transitionContainerView();

    struct Transition;
    struct Request;

  protected:
    ViewControllers childViewControllersForAppearanceForwarding() const override;

  private:
    // The stack a new request builds on: the last queued one's, else what the running transition
    // leaves (the stack it started from, once a back swipe has been let go to cancel), else the stack.
    ViewControllers pendingStack() const;
    void enqueue(std::shared_ptr<Request> request);
    void runNextRequest();
    void performChange(ViewControllers newStack, bool animated, bool interactive);
    void completeTransition(const std::shared_ptr<Transition>& transition, bool didComplete);
    void deliverCompletion(const std::shared_ptr<Transition>& transition, bool didComplete);
    void flushImmediateTransition();
    void syncBarItems();
    void layoutContent();
    gfx::Rect contentFrame();
    // Where the bar starts: below the status bar, or at the top edge of a pop-up.
    double barTop() const;
    void ensureGestureRecognizer();
    void handlePopGesture(GestureRecognizer& recognizer);

    ViewControllers stack_;
    std::weak_ptr<NavigationControllerDelegate> delegate_;
    // The top controller the delegate last heard willShow about, and whether its didShow is due.
    std::weak_ptr<ViewController> announced_;
    bool announcedDidShowDue_ = false;
    std::shared_ptr<NavigationBar> bar_;
    std::shared_ptr<View> container_;
    bool navigationBarHidden_ = false;
    std::optional<gfx::Size> barPlacedForSize_;  // the size the bar frame was last set for
    bool toolbarHidden_ = true;
    std::shared_ptr<Transition> transition_;
    std::vector<std::shared_ptr<Request>> queue_;
    std::shared_ptr<PercentDrivenInteractiveTransition> builtInInteraction_;
    // The controller the running interactive pop takes away.
    std::weak_ptr<ViewController> interactivelyPopped_;
    bool wantsInteractivePop_ = false;
    std::shared_ptr<GestureRecognizer> popRecognizer_;
};

}  // namespace ui
