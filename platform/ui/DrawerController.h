#pragma once
// The side-drawer container: a content controller over a left controller that the user reveals by
// panning the content to the right and hides by panning back or tapping the content; code reveals
// and hides it too, animated on the run loop's clock or at once.
//
//   auto drawer = ui::ViewController::create<ui::DrawerController>();
//   drawer->setLeftController(menu);
//   drawer->setContentController(navigation, /*snapToContent*/ true, /*animated*/ false);
//   drawer->addNonPanningViewClass<ui::TableView>();       // drags over a table scroll the table
//   drawer->setPanningDisabledWhileContentIsPushed(true);  // no swipe below the root screen
//   drawer->revealLeftController(true);                    // slides the content by slideOffset()
//
// Views. The drawer's view holds three containers, back to front: the left container (the left
// controller's view, slideOffset() wide), the right container (unused here, kept for its alpha) and
// the content container (the content controller's view, the drawer's size, moved right by the
// reveal). The left container can be replaced, e.g. by a DrawerZoomingContainerView, which grows from
// a smaller scale to its full size as the drawer opens.
//
// Gestures. A pan recognizer on the drawer's view and a tap recognizer on the content container
// (enabled while the left side shows; the content's own view takes no touches then; a tap outside the
// left side, which Escape in a window closes too) have the drawer as their delegate; subclasses
// override the delegate operations and call these for the default. A pan begins only when the left
// side is enabled and has a controller, the movement is mostly horizontal, it opens a closed drawer or
// closes an open one, swiping is not switched off by a pushed content stack, and the top content
// screen allows it (DrawerControllerChild). A touch that begins in a view of a non-panning class (or
// inside one) never reaches the pan.
//
// The content's top screen (the top of a navigation controller, else the content controller) hears
// stackViewControllerWillBeginPanning when a pan begins and stackViewControllerDidEndPanning when the
// drawer has settled after it, when it derives from DrawerControllerChild.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/GestureRecognizer.h"
#include "ui/OutsideTapGestureRecognizer.h"
#include "ui/View.h"
#include "ui/ViewController.h"

namespace ui {

class DrawerController;

// The questions a drawer asks the top screen of its content; all optional.
class DrawerControllerChild {
  public:
    virtual ~DrawerControllerChild() = default;
    // False keeps a pan from opening or closing the drawer (a list row in edit mode).
    virtual bool shouldAllowPanning() { return true; }
    virtual void stackViewControllerWillBeginPanning(DrawerController& drawer) {}
    virtual void stackViewControllerDidEndPanning(DrawerController& drawer) {}
};

// A left container that zooms with the reveal: at minimumScale() when closed, full size when open.
class DrawerZoomingContainerView : public View {
  public:
    std::string className() const override { return "DrawerZoomingContainerView"; }
    static constexpr double kMinimumScale = 0.9;
    // 0 closed ... 1 open.
    double revealProgress() const { return progress_; }
    void setRevealProgress(double progress);

  private:
    double progress_ = 1;
};

class DrawerController : public ViewController, public GestureRecognizerDelegate {
  public:
    // The distance of the content from the left edge when the left side shows, by default.
    static constexpr double kDefaultLedge = 50;
    static constexpr double kAnimationDuration = 0.3;
    // Release speeds (points per second) above which a pan opens or closes whatever its position.
    static constexpr double kFlickVelocity = 300;

    std::string className() const override { return "DrawerController"; }
    void initWithNibName(std::optional<std::string> nibName,
                         const std::shared_ptr<fnd::Bundle>& bundle) override;
    ~DrawerController() override;

    // The drawer that holds `controller` (itself, or through its parents), or nothing.
    static std::shared_ptr<DrawerController> drawerOf(ViewController& controller);

    // ---- Controllers ----
    ViewControllerPtr contentController() const { return content_; }
    // Installs the new content (the old one leaves); with `snapToContent` the left side is hidden,
    // animated as asked. Then didSetContentController runs. Empty means no content.
    void setContentController(const ViewControllerPtr& controller, bool snapToContent = true,
                              bool animated = false);
    ViewControllerPtr leftController() const { return left_; }
    void setLeftController(const ViewControllerPtr& controller);
    // The content's top screen: the top of a navigation controller, else the content controller.
    ViewControllerPtr topContentController() const;

    // ---- Revealing ----
    bool isLeftVisible() const { return leftVisible_; }
    // Reveals (hides) the left side; the completion runs at the end (at once when nothing moves).
    void revealLeftController(bool animated, std::function<void(bool finished)> completion = {});
    void hideLeftController(bool animated, std::function<void(bool finished)> completion = {});
    void toggleLeftController(bool animated);
    // The left side switched off: no pan reveals it and revealLeftController does nothing.
    bool isLeftEnabled() const { return leftEnabled_; }
    void setLeftEnabled(bool enabled);
    double slideOffset() const { return slideOffset_; }
    void setSlideOffset(double offset);
    // The content's distance from the left edge now (model value).
    double contentOffset() const { return offset_; }

    // ---- Panning ----
    // Touches that begin in a view of this class (or inside one) are left to that view.
    template <class T>
    void addNonPanningViewClass() {
        nonPanning_.push_back([](const View& view) { return dynamic_cast<const T*>(&view) != nullptr; });
    }
    bool isNonPanningView(const View& view) const;
    bool panningDisabledWhileContentIsPushed() const { return disableWhenPushed_; }
    void setPanningDisabledWhileContentIsPushed(bool value) { disableWhenPushed_ = value; }
    bool isPanning() const { return panning_; }
    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }
    const std::shared_ptr<OutsideTapGestureRecognizer>& tapGestureRecognizer() const { return tap_; }

    // ---- Views ----
    const std::shared_ptr<View>& leftContainerView();
    // Replaces the left container (its frame is kept as given); the left controller's view moves in.
    void setLeftContainerView(const std::shared_ptr<View>& container);
    const std::shared_ptr<View>& rightContainerView();
    const std::shared_ptr<View>& contentContainerView();
    gfx::Color separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const gfx::Color& color);
    // Rasterises the containers' layers while the drawer animates or is panned.
    bool rasterizesViewsDuringAnimation() const { return rasterizes_; }
    void setRasterizesViewsDuringAnimation(bool value) { rasterizes_ = value; }

    // ---- Gesture-recognizer delegate (override and call these for the default) ----
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;
    bool shouldReceiveTouch(GestureRecognizer& recognizer, const Touch& touch) override;
    bool shouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer& recognizer,
                                                            GestureRecognizer& other) override;

    // ---- From the content ----
    ViewControllerPtr childViewControllerForStatusBarStyle() const override { return content_; }
    ViewControllerPtr childViewControllerForStatusBarHidden() const override { return content_; }
    InterfaceOrientationMask supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override;

    void loadView() override;
    void viewDidLayoutSubviews() override;

  protected:
    // After new content is installed (and snapped to, when asked).
    virtual void didSetContentController(const ViewControllerPtr& controller) {}
    // Around a pan of the drawer, besides the top screen's calls.
    virtual void willBeginPanning() {}
    virtual void didEndPanning() {}

  private:
    void ensureViews();
    void layoutContainers();
    void moveTo(double offset, bool animated, double duration, std::function<void(bool)> completion);
    void applyOffset(double offset);
    void setRasterizing(bool on);
    void panned(GestureRecognizer& recognizer);
    void tapped(GestureRecognizer& recognizer);
    void finishPan();
    void updateContentInteraction();

    ViewControllerPtr content_;
    ViewControllerPtr left_;
    bool leftVisible_ = false;
    bool leftEnabled_ = true;
    double slideOffset_ = 0;
    double offset_ = 0;
    double panStartOffset_ = 0;
    gfx::Point touchStart_;
    bool panning_ = false;
    bool disableWhenPushed_ = false;
    bool rasterizes_ = false;
    bool customLeftContainer_ = false;  // its frame is the caller's
    int movesRunning_ = 0;
    gfx::Color separatorColor_ = gfx::Color::black();
    std::vector<std::function<bool(const View&)>> nonPanning_;
    std::shared_ptr<View> leftContainer_;
    std::shared_ptr<View> rightContainer_;
    std::shared_ptr<View> contentContainer_;
    std::shared_ptr<View> separator_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    std::shared_ptr<OutsideTapGestureRecognizer> tap_;
};

}  // namespace ui
