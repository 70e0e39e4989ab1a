#pragma once
// The view controller: owns a view that loads on first use, takes part in containment, navigation
// and presentation, and receives the appearance, layout, size and rotation calls.
//
//   class Screen : public ui::ViewController {
//   public:
//       // className() is "Screen", from the type: loadView finds the nib "Screen"
//       void viewDidLoad() override { ViewController::viewDidLoad(); view()->setBackgroundColor(...); }
//   };
//   auto screen = ui::ViewController::create<Screen>();      // nothing loaded yet
//   screen->view();                                          // loadView, then viewDidLoad, inside
//
// Life cycle. `view()` loads the view the first time it is asked (loadView, then viewDidLoad, both
// inside that call); `isViewLoaded()` never loads. loadView looks for a nib: the nib name given at
// creation, else the nib named after className() (Nib.h); without one it makes a plain view of the
// main screen's bounds.
//
// Appearance. Each controller keeps an appearance state (disappeared, appearing, appeared,
// disappearing). viewWillAppear/viewDidAppear/viewWillDisappear/viewDidDisappear run from:
//   - a window: Window::setRootViewController and showing or hiding a window call
//     beginAppearanceTransition(appearing, animated) and, once the view is in place (or gone),
//     endAppearanceTransition() on the root controller;
//   - navigation (push, pop, set the stack), presentation (present, dismiss), and containment;
//   - a container that switches automatic forwarding off (shouldAutomaticallyForwardAppearanceMethods)
//     calls beginAppearanceTransition/endAppearanceTransition on its children itself.
// A controller with automatic forwarding passes its own appearance calls on to its children whose
// views are inside its view. A begin that does not change the state (appearing twice) is ignored.
//
// Containment. addChildViewController calls willMoveToParentViewController(parent) on the child;
// removeFromParentViewController calls didMoveToParentViewController(nullptr). The caller adds the
// child's view and calls didMoveToParentViewController(parent), as on the platform; strict pairing
// is not demanded. When the parent is on screen (appeared) and forwards automatically, a child whose
// view sits inside the parent's view appears at didMoveToParentViewController(parent), and a child
// still on screen disappears at removeFromParentViewController.
//
// Layout. viewWillLayoutSubviews and viewDidLayoutSubviews run around each layout pass of the
// controller's view, whatever its class (one the controller made, a nib's root, a loadView's): the
// first before the view's layoutSubviews, the second after it, once the view's subviews have their
// frames and before they lay out their own.
//
// Presentation. presentViewController / dismissViewControllerAnimated follow the platform's rules:
// the presentation is made by the root of the presenter's parent chain; a presenter that already
// presents refuses a second presentation (logged, completion not called); dismissing a controller
// that presents dismisses what it presents (and everything above it); dismissing a presented
// controller, or a child inside a presented hierarchy, dismisses that hierarchy; dismissing when
// nothing is presented does nothing (the completion runs on the next turn). A dismissal asked for
// while a presentation or dismissal of the same presenter runs waits for it to end.
// Without animation a change is immediate and its completion comes on the next turn of the run loop;
// animated changes run on the run loop's clock (see Transitioning.h).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Device.h"
#include "foundation/ThreadChecker.h"
#include "foundation/Value.h"
#include "graphics/Color.h"
#include "graphics/Geometry.h"
#include "ui/BitmaskOperators.h"

namespace fnd {
class Bundle;
}
namespace gfx {
class Image;
}

namespace ui {

class View;
class LayoutGuide;
class BarButtonItem;
class NavigationController;
class NavigationItem;
class TabBarItem;
class PresentationController;
class ViewController;
class ViewControllerTransitioningDelegate;
class ViewControllerTransitionCoordinator;
class Touch;
class Event;

using ViewControllerPtr = std::shared_ptr<ViewController>;
using ViewControllers = std::vector<ViewControllerPtr>;

// ---- Values shared with the window and application classes (the platform's raw values) ----

enum class StatusBarStyle : int { Default = 0, LightContent = 1 };

enum class StatusBarAnimation : int { None = 0, Fade = 1, Slide = 2 };

// One bit per fnd::InterfaceOrientation (1 << orientation).
enum class InterfaceOrientationMask : unsigned {
    None = 0,
    Portrait = 1u << 1,
    PortraitUpsideDown = 1u << 2,
    LandscapeRight = 1u << 3,
    LandscapeLeft = 1u << 4,
    Landscape = (1u << 3) | (1u << 4),
    All = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4),   // 30
    AllButUpsideDown = (1u << 1) | (1u << 3) | (1u << 4),  // 26
};
UI_BITMASK_OPERATORS(InterfaceOrientationMask)

inline bool maskSupports(InterfaceOrientationMask mask, fnd::InterfaceOrientation orientation) {
    int o = static_cast<int>(orientation);
    return o > 0 && (static_cast<unsigned>(mask) & (1u << o)) != 0;
}

enum class RectEdge : unsigned {
    None = 0,
    Top = 1u << 0,
    Left = 1u << 1,
    Bottom = 1u << 2,
    Right = 1u << 3,
    All = 15,
};
UI_BITMASK_OPERATORS(RectEdge)

enum class ModalPresentationStyle : int {
    FullScreen = 0,
    PageSheet = 1,
    FormSheet = 2,
    CurrentContext = 3,
    Custom = 4,
    OverFullScreen = 5,
    OverCurrentContext = 6,
    Popover = 7,
    None = -1,
};

enum class ModalTransitionStyle : int {
    CoverVertical = 0,
    FlipHorizontal = 1,
    CrossDissolve = 2,
    PartialCurl = 3
};

enum class UserInterfaceSizeClass : int { Unspecified = 0, Compact = 1, Regular = 2 };

// The traits a controller sees. Screen traits: a pad is regular both ways; a phone is compact wide
// and regular tall in portrait, compact both ways in landscape.
struct TraitCollection {
    UserInterfaceSizeClass horizontalSizeClass = UserInterfaceSizeClass::Unspecified;
    UserInterfaceSizeClass verticalSizeClass = UserInterfaceSizeClass::Unspecified;
    fnd::UserInterfaceIdiom userInterfaceIdiom = fnd::UserInterfaceIdiom::Unspecified;
    double displayScale = 0;
    bool operator==(const TraitCollection&) const = default;

    // The traits of the main screen now (idiom and status-bar orientation of fnd::Device).
    static TraitCollection currentScreen();
};

// The navigation bar's description of a controller: title, title view and bar button items.
class NavigationItem : public std::enable_shared_from_this<NavigationItem> {
  public:
    static std::shared_ptr<NavigationItem> create(std::string title = {});
    explicit NavigationItem(std::string title = {});

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::shared_ptr<View>& titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> view);
    const std::string& prompt() const { return prompt_; }
    void setPrompt(std::string prompt);

    // The singular forms read and write the first of the array.
    std::shared_ptr<BarButtonItem> leftBarButtonItem() const;
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    const std::vector<std::shared_ptr<BarButtonItem>>& leftBarButtonItems() const { return leftItems_; }
    void setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    std::shared_ptr<BarButtonItem> rightBarButtonItem() const;
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    const std::vector<std::shared_ptr<BarButtonItem>>& rightBarButtonItems() const { return rightItems_; }
    void setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    // The item shown as the back button when this item's controller is below the top.
    const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return backItem_; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item);
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides, bool animated = false);
    bool leftItemsSupplementBackButton() const { return leftItemsSupplementBackButton_; }
    void setLeftItemsSupplementBackButton(bool value);

    // Called after every change (the navigation bar refreshes its content).
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

  private:
    void notifyChanged();

    std::string title_;
    std::string prompt_;
    std::shared_ptr<View> titleView_;
    std::vector<std::shared_ptr<BarButtonItem>> leftItems_;
    std::vector<std::shared_ptr<BarButtonItem>> rightItems_;
    std::shared_ptr<BarButtonItem> backItem_;
    bool hidesBackButton_ = false;
    bool leftItemsSupplementBackButton_ = false;
    std::function<void()> changed_;
};

// A controller's entry in a tab bar.
class TabBarItem {
  public:
    static std::shared_ptr<TabBarItem> create(std::string title = {}, std::shared_ptr<gfx::Image> image = {},
                                              int tag = 0);
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::shared_ptr<gfx::Image>& image() const { return image_; }
    void setImage(std::shared_ptr<gfx::Image> image) { image_ = std::move(image); }
    const std::shared_ptr<gfx::Image>& selectedImage() const { return selectedImage_; }
    void setSelectedImage(std::shared_ptr<gfx::Image> image) { selectedImage_ = std::move(image); }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    const std::optional<std::string>& badgeValue() const { return badgeValue_; }
    void setBadgeValue(std::optional<std::string> value) { badgeValue_ = std::move(value); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

  private:
    std::string title_;
    std::shared_ptr<gfx::Image> image_;
    std::shared_ptr<gfx::Image> selectedImage_;
    int tag_ = 0;
    std::optional<std::string> badgeValue_;
    bool enabled_ = true;
};

class ViewController : public fnd::Object, public std::enable_shared_from_this<ViewController> {
  public:
    enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

    // ---- Creation ----
    ViewController();  // for make_shared; use create()
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // Makes the controller and runs its virtual initWithNibName. Without a nib name the nib named
    // after className() is used when one is registered.
    template <class T = ViewController>
    static std::shared_ptr<T> create(std::optional<std::string> nibName = std::nullopt) {
        auto controller = std::make_shared<T>();
        controller->initWithNibName(std::move(nibName), nullptr);
        return controller;
    }
    // The bundle is accepted for the design's signature and not used: nibs come from the registry.
    virtual void initWithNibName(std::optional<std::string> nibName,
                                 const std::shared_ptr<fnd::Bundle>& bundle);
    // The nib path (a controller made by a nib or storyboard scene): the loader calls it, then
    // awakeFromNib once outlets are connected.
    virtual void initWithCoder();
    virtual void awakeFromNib() {}

    // The name of the dynamic type ("Screen" for a class Screen), so that a subclass that does not
    // override it finds its own nib, never its base's.
    std::string className() const override;
    const std::optional<std::string>& nibName() const { return nibName_; }

    // Tear-down handlers run when the controller is released (after the subclass's destructor),
    // for helpers that attach observers to a controller they do not own.
    void addDeallocHandler(std::function<void()> handler);

    // ---- The view ----
    // Loads the view on first access: loadView, then viewDidLoad, both inside this call.
    const std::shared_ptr<View>& view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // Replaces the view (an empty view unloads it; the next view() loads again).
    void setView(std::shared_ptr<View> view);
    // The loaded view or nothing; never loads.
    const std::shared_ptr<View>& viewIfLoaded() const { return view_; }
    void loadViewIfNeeded() { view(); }
    // Makes the view: from the nib when there is one, else a plain view of the screen's bounds.
    // Overrides call setView() and do not call the base.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void didReceiveMemoryWarning() {}

    // ---- Appearance ----
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    // Manual forwarding, and the entry points a window calls for its root controller.
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();
    AppearanceState appearanceState() const { return appearance_; }
    // Appeared or appearing.
    bool isVisible() const {
        return appearance_ == AppearanceState::Appeared || appearance_ == AppearanceState::Appearing;
    }
    // True by default: appearance calls are passed on to the children whose views are inside this
    // controller's view. Containers that forward by hand answer false.
    virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }
    virtual bool shouldAutomaticallyForwardRotationMethods() const { return true; }
    bool isMovingToParentViewController() const { return movingToParent_; }
    bool isMovingFromParentViewController() const { return movingFromParent_; }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    // ---- Layout ----
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    virtual void updateViewConstraints();
    // Top and bottom layout guides: the status bar and navigation bar above the content, the
    // toolbar below; installed on the view when it loads and kept up to date by the containers.
    std::shared_ptr<LayoutGuide> topLayoutGuide();
    std::shared_ptr<LayoutGuide> bottomLayoutGuide();
    RectEdge edgesForExtendedLayout() const { return edgesForExtendedLayout_; }
    void setEdgesForExtendedLayout(RectEdge edges) { edgesForExtendedLayout_ = edges; }
    bool extendedLayoutIncludesOpaqueBars() const { return extendedLayoutIncludesOpaqueBars_; }
    void setExtendedLayoutIncludesOpaqueBars(bool value) { extendedLayoutIncludesOpaqueBars_ = value; }
    // True by default: at each layout pass of the view, the scroll view that is the view (or its first
    // subview) gets the top and bottom layout guides' lengths added to its content inset.
    bool automaticallyAdjustsScrollViewInsets() const { return automaticallyAdjustsScrollViewInsets_; }
    void setAutomaticallyAdjustsScrollViewInsets(bool value) {
        automaticallyAdjustsScrollViewInsets_ = value;
    }
    gfx::Size preferredContentSize() const { return preferredContentSize_; }
    virtual void setPreferredContentSize(gfx::Size size);
    // Told when a child's preferred content size changes.
    virtual void preferredContentSizeDidChangeForChildContentContainer(const ViewControllerPtr& child) {}

    // ---- Size, traits and rotation ----
    // A size change reaches the controllers on screen only. The default passes the call on to the
    // children whose views are inside this controller's view and to the presented controller (past
    // a presenter whose view a full-screen presentation took away). A controller that was away
    // during the change gets its new size when its view comes back, from the layout of its container.
    virtual void viewWillTransitionToSize(
        gfx::Size size, const std::shared_ptr<ViewControllerTransitionCoordinator>& coordinator);
    // The older rotation calls; the defaults pass them on to the children when
    // shouldAutomaticallyForwardRotationMethods() and to the presented controller.
    virtual void willRotateToInterfaceOrientation(fnd::InterfaceOrientation orientation, double duration);
    virtual void willAnimateRotationToInterfaceOrientation(fnd::InterfaceOrientation orientation,
                                                           double duration);
    virtual void didRotateFromInterfaceOrientation(fnd::InterfaceOrientation fromOrientation);
    // The parent's traits (with the parent's override for this child), else the presenter's, else the
    // screen's when the view is in a window; unspecified for a controller in no hierarchy.
    TraitCollection traitCollection() const;
    void setOverrideTraitCollection(const ViewControllerPtr& child, std::optional<TraitCollection> traits);
    std::optional<TraitCollection> overrideTraitCollectionForChildViewController(
        const std::shared_ptr<const ViewController>& child) const;
    virtual void traitCollectionDidChange(const TraitCollection& previous) {}
    virtual bool shouldAutorotate() const { return true; }
    virtual InterfaceOrientationMask supportedInterfaceOrientations() const;
    virtual fnd::InterfaceOrientation preferredInterfaceOrientationForPresentation() const;
    // Status bar.
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual StatusBarAnimation preferredStatusBarUpdateAnimation() const { return StatusBarAnimation::Fade; }
    // The controller whose status-bar preferences count: the presented one when it captures the
    // status bar (full-screen styles), else a container's choice, else this one.
    virtual ViewControllerPtr childViewControllerForStatusBarStyle() const { return nullptr; }
    virtual ViewControllerPtr childViewControllerForStatusBarHidden() const { return nullptr; }
    // Where the status-bar preferences of this controller's screen come from: a presented controller
    // that covers the screen (full screen, over full screen) or captures the status bar, else the
    // child a container names, else this controller; followed to the end.
    ViewControllerPtr controllerForStatusBarStyle();
    ViewControllerPtr controllerForStatusBarHidden();
    void setNeedsStatusBarAppearanceUpdate();
    // Counts setNeedsStatusBarAppearanceUpdate calls (read by the application and tests).
    int statusBarAppearanceUpdateCount() const { return statusBarUpdates_; }

    // ---- Titles and items ----
    const std::string& title() const { return title_; }
    // Also sets the navigation item's and the tab-bar item's titles.
    virtual void setTitle(std::string title);
    const std::shared_ptr<NavigationItem>& navigationItem();
    const std::shared_ptr<TabBarItem>& tabBarItem();
    void setTabBarItem(std::shared_ptr<TabBarItem> item) { tabBarItem_ = std::move(item); }
    // A "Edit"/"Done" item that toggles editing.
    std::shared_ptr<BarButtonItem> editButtonItem();
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);
    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool value) { hidesBottomBarWhenPushed_ = value; }

    // ---- Containment ----
    ViewControllerPtr parentViewController() const { return parent_.lock(); }
    const ViewControllers& childViewControllers() const { return children_; }
    // Calls willMoveToParentViewController(this) on the child first; moving a child from another
    // parent removes it there.
    virtual void addChildViewController(const ViewControllerPtr& child);
    // Calls didMoveToParentViewController(nullptr) at the end.
    virtual void removeFromParentViewController();
    virtual void willMoveToParentViewController(const ViewControllerPtr& parent);
    virtual void didMoveToParentViewController(const ViewControllerPtr& parent);
    // Swaps two children of this controller: adds toViewController's view to fromViewController's
    // view's superview, runs `animations` in an animation of `duration` with the options (raw
    // AnimationOptions bits), removes the from view, and calls completion. Appearance calls go to both
    // when this controller forwards automatically and is on screen.
    void transitionFromViewController(const ViewControllerPtr& fromViewController,
                                      const ViewControllerPtr& toViewController, double duration,
                                      std::uint32_t options, std::function<void()> animations,
                                      std::function<void(bool)> completion);
    // The nearest navigation controller among this controller's parents (presenters are not searched).
    std::shared_ptr<NavigationController> navigationController() const;
    virtual bool isNavigationController() const { return false; }

    // ---- Presentation ----
    void presentViewController(const ViewControllerPtr& viewController, bool animated,
                               std::function<void()> completion = {});
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    // What this controller, or the nearest ancestor that presents, presents.
    ViewControllerPtr presentedViewController() const;
    // The presenter of this controller or of its nearest presented ancestor.
    ViewControllerPtr presentingViewController() const;
    ModalPresentationStyle modalPresentationStyle() const { return modalPresentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style) { modalPresentationStyle_ = style; }
    ModalTransitionStyle modalTransitionStyle() const { return modalTransitionStyle_; }
    void setModalTransitionStyle(ModalTransitionStyle style) { modalTransitionStyle_ = style; }
    bool definesPresentationContext() const { return definesPresentationContext_; }
    void setDefinesPresentationContext(bool value) { definesPresentationContext_ = value; }
    bool modalPresentationCapturesStatusBarAppearance() const { return capturesStatusBar_; }
    void setModalPresentationCapturesStatusBarAppearance(bool value) { capturesStatusBar_ = value; }
    // Held weakly, as on the platform: the presenter keeps its delegate alive.
    std::shared_ptr<ViewControllerTransitioningDelegate> transitioningDelegate() const {
        return transitioningDelegate_.lock();
    }
    void setTransitioningDelegate(const std::shared_ptr<ViewControllerTransitioningDelegate>& delegate) {
        transitioningDelegate_ = delegate;
    }
    // While presented (or being presented): the presentation controller in charge.
    std::shared_ptr<PresentationController> presentationController() const;
    // While a transition that involves this controller runs (presentation, dismissal, navigation or
    // size change): its coordinator; else the parent's; else nothing.
    std::shared_ptr<ViewControllerTransitionCoordinator> transitionCoordinator() const;

    // ---- Responder ----
    // Touches that the controller's view passed on (no view handled them) arrive here before they go
    // on to the view's superview; the defaults pass them on.
    virtual void touchesBegan(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event);
    virtual void touchesMoved(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event);
    virtual void touchesEnded(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event);
    virtual void touchesCancelled(const std::vector<std::shared_ptr<Touch>>& touches, const Event* event);
    // A controller that answers true can become its window's first responder while its view is in a
    // window (the previous one resigns first); it stops being one when another takes over.
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // Escape in a desktop window, with this screen in front (the top of the front stack, or a screen
    // that holds it, within the presentation in front) and nothing nearer having taken it: a screen
    // whose way out is no Cancel (an introduction's OK) runs it and answers true. The default answers
    // false, and the key then presses the Cancel a presented screen shows (InputRouter), else changes
    // nothing: a presented screen without one stays, and what lies beneath it is out of reach.
    virtual bool performEscape() { return false; }

    // ---- For the containers and transitions of this kit ----
    struct Internal;

  protected:
    // The children that automatic appearance forwarding reaches. The default: children whose views
    // are loaded and inside this controller's view. Containers that show only some children narrow it.
    virtual ViewControllers childViewControllersForAppearanceForwarding() const;

  private:
    friend struct Internal;
    friend class NavigationController;

    void deliverAppearance(bool appearing, bool animated, bool begin);
    void forwardAppearance(bool begin, bool appearing, bool animated);
    void ensureLayoutGuides();
    void adjustScrollViewInsetsIfNeeded();
    void updateChildTopLayoutGuides();
    void toggleEditing();

    std::optional<std::string> nibName_;
    std::shared_ptr<View> view_;
    bool loadingView_ = false;
    fnd::ThreadChecker threadChecker_;  // the main thread
    std::vector<std::function<void()>> deallocHandlers_;

    AppearanceState appearance_ = AppearanceState::Disappeared;
    bool lastAnimated_ = false;
    bool movingToParent_ = false;
    bool movingFromParent_ = false;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;

    std::shared_ptr<LayoutGuide> topGuide_;
    std::shared_ptr<LayoutGuide> bottomGuide_;
    RectEdge edgesForExtendedLayout_ = RectEdge::All;
    bool extendedLayoutIncludesOpaqueBars_ = false;
    bool automaticallyAdjustsScrollViewInsets_ = true;
    gfx::Size preferredContentSize_;
    int statusBarUpdates_ = 0;

    std::string title_;
    std::shared_ptr<NavigationItem> navigationItem_;
    std::shared_ptr<TabBarItem> tabBarItem_;
    std::shared_ptr<BarButtonItem> editButtonItem_;
    bool editing_ = false;
    bool hidesBottomBarWhenPushed_ = false;

    std::weak_ptr<ViewController> parent_;
    ViewControllers children_;
    std::vector<std::pair<std::weak_ptr<ViewController>, TraitCollection>> traitOverrides_;

    ModalPresentationStyle modalPresentationStyle_ = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle modalTransitionStyle_ = ModalTransitionStyle::CoverVertical;
    bool definesPresentationContext_ = false;
    bool capturesStatusBar_ = false;
    std::weak_ptr<ViewControllerTransitioningDelegate> transitioningDelegate_;
    ViewControllerPtr presented_;               // what this controller presents
    std::weak_ptr<ViewController> presenting_;  // who presents this controller
    std::shared_ptr<PresentationController> presentationController_;
    std::shared_ptr<void> presentationState_;  // the running presentation (Presentation.cpp)
    std::shared_ptr<ViewControllerTransitionCoordinator> coordinator_;
    bool firstResponder_ = false;  // holds its window's record through its view
    gfx::EdgeInsets autoInsets_;   // the bars' share of the scroll view's inset
    std::weak_ptr<View> autoInsetsView_;
};

}  // namespace ui
