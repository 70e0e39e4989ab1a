#pragma once
// The presentation controller: manages the container view of one presentation, the frame of the
// presented view and the chrome around it (a backdrop, a dimming view).
//
//   class PopUp : public ui::PresentationController {
//   public:
//       using PresentationController::PresentationController;
//       gfx::Rect frameOfPresentedViewInContainerView() const override { return {100, 100, 300, 200}; }
//       bool shouldPresentInFullscreen() const override { return false; }
//   };
//   auto popUp = std::make_shared<PopUp>(presented, presenting);
//
// A presented controller keeps its presentation controller from the start of its presentation until
// its dismissal ends; the presentation controller refers to both controllers weakly. The container
// view is made when the presentation starts (the window's bounds, added on top of the window's
// subviews) and removed when the dismissal ends. Every layout pass of the container calls
// containerViewWillLayoutSubviews and containerViewDidLayoutSubviews.

#include <memory>

#include "graphics/Geometry.h"
#include "ui/ViewController.h"

namespace ui {

class View;
namespace detail {
struct PresentationMachinery;
}

class PresentationController : public std::enable_shared_from_this<PresentationController> {
  public:
    PresentationController(const ViewControllerPtr& presentedViewController,
                           const ViewControllerPtr& presentingViewController);
    virtual ~PresentationController();
    PresentationController(const PresentationController&) = delete;
    PresentationController& operator=(const PresentationController&) = delete;

    ViewControllerPtr presentedViewController() const { return presented_.lock(); }
    ViewControllerPtr presentingViewController() const { return presenting_.lock(); }
    // Present from the start of the presentation until the dismissal ends.
    const std::shared_ptr<View>& containerView() const { return containerView_; }
    // The view that is animated in: the presented controller's view by default.
    virtual std::shared_ptr<View> presentedView() const;
    // The style this controller presents in (set by the presentation).
    ModalPresentationStyle presentationStyle() const { return style_; }
    virtual ModalPresentationStyle adaptivePresentationStyle() const { return style_; }

    // The container's bounds by default; form sheets and pop-overs on a pad are centred boxes.
    virtual gfx::Rect frameOfPresentedViewInContainerView() const;
    // The presented controller's preferred size changed: moves the presented view to its new frame
    // while a presentation holds a container.
    virtual void preferredContentSizeDidChangeForChildContentContainer(const ViewControllerPtr& container);
    virtual void containerViewWillLayoutSubviews() {}
    virtual void containerViewDidLayoutSubviews() {}
    virtual void presentationTransitionWillBegin() {}
    virtual void presentationTransitionDidEnd(bool completed) {}
    virtual void dismissalTransitionWillBegin() {}
    virtual void dismissalTransitionDidEnd(bool completed) {}
    // True: the presentation covers the screen; false leaves the presenter's surroundings alone.
    virtual bool shouldPresentInFullscreen() const { return true; }
    // Whether the presenter's view leaves the window once the presentation has ended (and comes
    // back when the dismissal starts). The full-screen and page styles answer true, the custom, "over"
    // and pop-up styles false. A presenter whose view leaves gets its disappear calls.
    virtual bool shouldRemovePresentersView() const;
    // Escape in a desktop window with this presentation in front, no overlay within it having taken
    // the key: a presentation whose chrome closes it on a tap beside the presented view (a backdrop)
    // does what that tap does, where one could reach it, and answers true. The default answers false,
    // and Escape goes on to the presented screens (back, then their cancel action).
    virtual bool performEscape() { return false; }

  private:
    friend struct detail::PresentationMachinery;
    void attachContainer(std::shared_ptr<View> container, ModalPresentationStyle style);
    void detachContainer();
    void setPresentationStyle(ModalPresentationStyle style) { style_ = style; }

    std::weak_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    std::shared_ptr<View> containerView_;
    ModalPresentationStyle style_ = ModalPresentationStyle::FullScreen;
};

}  // namespace ui
