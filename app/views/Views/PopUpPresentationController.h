#pragma once
// The pop-up presentation: on a pad, a small modal screen shown as a centred box of its preferred
// content size over a dimmed or blurred backdrop. The box rises above the keyboard (20 points clear
// of it, never closer than 20 points to the top), and a tap on the backdrop is reported to the
// dismiss delegate, which alone decides whether the pop-up closes. Escape in a desktop window, with
// the pop-up in front, is that tap (performEscape).
//
//   auto nav = ui::NavigationController::create(screen);
//   nav->setTransitioningDelegate(popupSimpleTransitioningDelegate_);
//   auto popUp = PopUpPresentationController::create(nav, self, ObscuringEffect::Dim);
//   nav->setDelegate(popUp);                       // follows the preferred size of the top screen
//   popupSimpleTransitioningDelegate_->setPresentationController(popUp);
//   popUp->setDismissDelegate(self);
//   presentViewController(nav, true);
//
// The controller observes the keyboard from its creation until it is released.

#include <cstdint>
#include <memory>
#include <optional>

#include "foundation/NotificationCenter.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/NavigationController.h"
#include "ui/PresentationController.h"

enum class ObscuringEffect : std::int64_t { Dim = 0, Blur = 1 };

class PopUpPresentationController;

class PopUpPresentationControllerDismissDelegate {
  public:
    virtual ~PopUpPresentationControllerDismissDelegate() = default;
    virtual void popUpPresentationControllerDismissButtonPressed(PopUpPresentationController& controller) = 0;
};

class PopUpPresentationController : public ui::PresentationController,
                                    public ui::NavigationControllerDelegate {
  public:
    // Any raw effect other than Blur gives the dim backdrop.
    static std::shared_ptr<PopUpPresentationController> create(const ui::ViewControllerPtr& presented,
                                                               const ui::ViewControllerPtr& presenting,
                                                               ObscuringEffect effect);
    PopUpPresentationController(const ui::ViewControllerPtr& presented,
                                const ui::ViewControllerPtr& presenting,
                                ObscuringEffect effect);  // use create()
    ~PopUpPresentationController() override;

    static std::shared_ptr<ui::View> makeObscuringViewWithObscuringEffect(ObscuringEffect effect);

    const std::shared_ptr<ui::View>& obscuringView() const { return obscuringView_; }
    const std::optional<gfx::Rect>& keyboardFrame() const { return keyboardFrame_; }
    void setKeyboardFrame(std::optional<gfx::Rect> frame) { keyboardFrame_ = frame; }
    std::shared_ptr<PopUpPresentationControllerDismissDelegate> dismissDelegate() const {
        return dismissDelegate_.lock();
    }
    // Held weakly.
    void setDismissDelegate(const std::shared_ptr<PopUpPresentationControllerDismissDelegate>& delegate) {
        dismissDelegate_ = delegate;
    }

    gfx::Rect frameOfPresentedViewInContainerView() const override;
    void containerViewWillLayoutSubviews() override;
    bool shouldPresentInFullscreen() const override { return false; }
    void presentationTransitionWillBegin() override;
    void dismissalTransitionWillBegin() override;
    // Escape: the backdrop's tap, while one could reach the backdrop and a dismiss delegate hears it.
    // It answers true then, whether or not the delegate lets the pop-up go (one refusing keeps it, as
    // after a tap); false otherwise, and Escape goes on to the pop-up's own screens.
    bool performEscape() override;

    virtual void setupKeyboardObservers();
    virtual void removeKeyboardObservers();
    virtual void keyboardWillHide(const fnd::Notification& notification);
    virtual void keyboardWillAppear(const fnd::Notification& notification);
    virtual void prepareObscuringViewForPresentation();
    virtual void dimmingViewButtonPressed(const std::shared_ptr<ui::Button>& button);

    // The presented navigation controller's size changed because its top screen's did: size the box
    // for that screen again.
    void preferredContentSizeDidChangeForChildContentContainer(
        const ui::ViewControllerPtr& container) override;

    // The pop-up follows the preferred size of whichever screen comes on top.
    void willShowViewController(ui::NavigationController& navigationController,
                                const ui::ViewControllerPtr& viewController, bool animated) override;

  private:
    // Fades the backdrop to `alpha` with the running transition.
    void fadeObscuringViewAlongsideTransition(double alpha);
    // Moves the presented view to its frame with the keyboard's animation.
    void animateToFrame(const fnd::Dictionary& userInfo, ui::AnimationOptions curve, double duration);

    std::shared_ptr<ui::View> obscuringView_;
    std::shared_ptr<ui::Button> dimmingButton_;  // the backdrop's, once the presentation has begun
    std::optional<gfx::Rect> keyboardFrame_;
    std::weak_ptr<PopUpPresentationControllerDismissDelegate> dismissDelegate_;
    std::vector<fnd::Subscription> keyboardObservers_;
};
