/*
 * Shows the presented view as a centred box, lifts it clear of the keyboard and fades a backdrop
 * in and out with the transition. Layout passes, keyboard moves and changes of preferred size all
 * take the box from frameOfPresentedViewInContainerView, which reads the stored keyboard frame, so
 * the keyboard handlers update that frame before they animate. A backdrop tap and Escape both end
 * in dimmingViewButtonPressed, which only tells the delegate.
 */
#include "Views/PopUpPresentationController.h"

#include <cmath>

#include "Utilities/VLKeyboardTransition.h"
#include "graphics/Color.h"
#include "ui/Animation.h"
#include "ui/Keyboard.h"
#include "ui/LayoutConstraint.h"
#include "ui/Transitioning.h"
#include "ui/VisualEffectView.h"

namespace {

constexpr double kKeyboardMargin = 20.0;
constexpr double kTopMargin = 20.0;

// Pins a view to its superview's edges.
void constrainToSuperviewBounds(const std::shared_ptr<ui::View>& view) {
    // The view must already have been added to its parent; without a superview nothing is
    // constrained.
    auto superview = view->superview();
    if (!superview) return;
    ui::VisualFormatViews views{{"view", view}};
    superview->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat(
        "|[view]|", ui::LayoutFormatOptions::None, {}, views));
    superview->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat(
        "V:|[view]|", ui::LayoutFormatOptions::None, {}, views));
}

}  // namespace

std::shared_ptr<PopUpPresentationController> PopUpPresentationController::create(
    const ui::ViewControllerPtr& presented, const ui::ViewControllerPtr& presenting, ObscuringEffect effect) {
    auto controller = std::make_shared<PopUpPresentationController>(presented, presenting, effect);
    // Observing needs a weak reference to the made controller, which the constructor cannot give.
    controller->setupKeyboardObservers();
    return controller;
}

PopUpPresentationController::PopUpPresentationController(const ui::ViewControllerPtr& presented,
                                                         const ui::ViewControllerPtr& presenting,
                                                         ObscuringEffect effect)
    : PresentationController(presented, presenting),
      obscuringView_(makeObscuringViewWithObscuringEffect(effect)) {
    if (presented) {
        presented->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
        presented->view()->setClipsToBounds(true);
    }
}

PopUpPresentationController::~PopUpPresentationController() {
    removeKeyboardObservers();
}

std::shared_ptr<ui::View> PopUpPresentationController::makeObscuringViewWithObscuringEffect(
    ObscuringEffect effect) {
    if (effect == ObscuringEffect::Blur) {
        return ui::VisualEffectView::create(ui::BlurEffect::effectWithStyle(ui::BlurEffectStyle::Dark));
    }
    auto dim = ui::View::create();
    // The half-transparent black is the colour's own; the fade works on the view's alpha, so a
    // fully faded-in backdrop still lets half of the screen behind it through.
    dim->setBackgroundColor(gfx::Color::fromWhite(0.0, 0.5));
    return dim;
}

gfx::Rect PopUpPresentationController::frameOfPresentedViewInContainerView() const {
    auto presented = presentedViewController();
    gfx::Size preferred = presented ? presented->preferredContentSize() : gfx::Size{};
    gfx::Size container = containerView() ? containerView()->bounds().size : gfx::Size{};
    // A box of 540 by 620 in a container of 1024 by 768 lands at x = 242, y = 74. With no
    // presented screen or container the sizes count as zero.
    gfx::Rect centred =
        gfx::Rect{(container.width - preferred.width) * 0.5, (container.height - preferred.height) * 0.5,
                  preferred.width, preferred.height}
            .integral();

    // Whether the keyboard is in the way is judged from where the box would be without it: judged from
    // the lifted box, whose lowered bottom only touches the keyboard, the next pass would drop it again.
    gfx::Rect lowered = centred;
    // Shifting the test box down by the margin also catches a keyboard that is merely too close.
    // In a container 768 high, a box 300 high ends at 534 and is tested down to 554, so a keyboard
    // starting at 550 lifts it to 550 - 20 - 300 = 230.
    lowered.origin.y += kKeyboardMargin;
    // The keyboard's frame comes in screen coordinates; a pop-up's container fills the screen.
    if (keyboardFrame_ && keyboardFrame_->intersects(lowered)) {
        double x = (container.width - preferred.width) * 0.5;
        double y = keyboardFrame_->minY() - kKeyboardMargin - preferred.height;
        // The top margin wins over the keyboard gap: a box 500 high above a keyboard starting at
        // 400 would get y = -120, so it is put at 20 and its lower part stays behind the keyboard.
        if (y < kTopMargin) y = kTopMargin;
        return {x, y, preferred.width, preferred.height};
    }
    return centred;
}

void PopUpPresentationController::containerViewWillLayoutSubviews() {
    PresentationController::containerViewWillLayoutSubviews();
    // Worked out anew in each pass, so the box is centred again when the container changes size.
    if (auto view = presentedView()) view->setFrame(frameOfPresentedViewInContainerView());
}

void PopUpPresentationController::presentationTransitionWillBegin() {
    PresentationController::presentationTransitionWillBegin();
    // The backdrop has to be in the container at alpha 0 before the fade is registered, or there
    // would be nothing to fade in from.
    prepareObscuringViewForPresentation();
    fadeObscuringViewAlongsideTransition(1.0);
}

void PopUpPresentationController::dismissalTransitionWillBegin() {
    fadeObscuringViewAlongsideTransition(0.0);
}

void PopUpPresentationController::fadeObscuringViewAlongsideTransition(double alpha) {
    auto presenting = presentingViewController();
    // Without a running transition nothing is animated and the backdrop keeps the alpha it has.
    if (auto coordinator = presenting ? presenting->transitionCoordinator() : nullptr) {
        std::weak_ptr<ui::View> backdrop = obscuringView_;
        coordinator->animateAlongsideTransition(
            [backdrop, alpha](const auto&) {
                if (auto view = backdrop.lock()) view->setAlpha(alpha);
            },
            nullptr);
    }
}

void PopUpPresentationController::prepareObscuringViewForPresentation() {
    // Turned off so that the edge constraints alone size the backdrop; constraints derived from
    // its autoresizing mask would conflict with them.
    obscuringView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    obscuringView_->setAlpha(0.0);
    if (auto container = containerView()) {
        container->addSubview(obscuringView_);
        constrainToSuperviewBounds(obscuringView_);
    }
    // The button fills the backdrop and turns a tap anywhere on it into dimmingViewButtonPressed.
    auto button = ui::View::create<ui::Button>();
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto self = fnd::sharedSelf(this);
    button->addTarget(self, &PopUpPresentationController::dimmingViewButtonPressed,
                      ui::ControlEvents::TouchUpInside);
    obscuringView_->addSubview(button);
    constrainToSuperviewBounds(button);
    dimmingButton_ = button;
}

bool PopUpPresentationController::performEscape() {
    // The button exists only after prepareObscuringViewForPresentation, so Escape is declined
    // before the presentation begins.
    if (!dimmingButton_ || !dimmingButton_->isEnabled() || !dismissDelegate()) return false;
    // Only where a tap could reach the backdrop: not once the dismissal has faded it out.
    const auto container = containerView();
    bool inContainer = false;
    // Climbs from the button to the topmost view, past the container, since one hidden,
    // transparent or disabled ancestor is enough to block a tap. Once the dismissal has set the
    // backdrop's alpha to 0, below 0.01, the answer is false.
    for (std::shared_ptr<ui::View> view = dimmingButton_; view; view = view->superview()) {
        if (view->isHidden() || view->alpha() < 0.01 || !view->isUserInteractionEnabled()) return false;
        inContainer = inContainer || view == container;
    }
    // Also declines when there is no container, because no view in the chain can equal an empty
    // pointer.
    if (!inContainer) return false;
    // Goes through the same virtual handler as the tap, so an override sees both.
    dimmingViewButtonPressed(dimmingButton_);
    return true;
}

void PopUpPresentationController::dimmingViewButtonPressed(const std::shared_ptr<ui::Button>&) {
    if (auto delegate = dismissDelegate()) {
        auto self = shared_from_this();  // the delegate may drop the pop-up
        delegate->popUpPresentationControllerDismissButtonPressed(*this);
    }
}

void PopUpPresentationController::setupKeyboardObservers() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    // Captured weakly because the controller owns the subscriptions: a strong capture would keep
    // it alive through its own observers, and the destructor that removes them would not run.
    std::weak_ptr<PopUpPresentationController> weak = fnd::sharedSelf(this);
    keyboardObservers_.push_back(
        center.addObserver(ui::kKeyboardWillShowNotification, nullptr, [weak](const fnd::Notification& n) {
            if (auto self = weak.lock()) self->keyboardWillAppear(n);
        }));
    keyboardObservers_.push_back(
        center.addObserver(ui::kKeyboardWillHideNotification, nullptr, [weak](const fnd::Notification& n) {
            if (auto self = weak.lock()) self->keyboardWillHide(n);
        }));
}

void PopUpPresentationController::removeKeyboardObservers() {
    keyboardObservers_.clear();
}

void PopUpPresentationController::keyboardWillAppear(const fnd::Notification& notification) {
    const auto move = VLKeyboardTransition::read(notification);
    // An incomplete notification is ignored as a whole, and the keyboard frame stored earlier
    // stays in force.
    if (!move.curve || !move.duration || !move.endFrame) return;
    // Stored before animating, since the animation block computes the box from it.
    keyboardFrame_ = *move.endFrame;
    animateToFrame(notification.userInfo, move.curveOptions(), *move.duration);
}

void PopUpPresentationController::keyboardWillHide(const fnd::Notification& notification) {
    // Cleared before the checks below, so even when the notification lacks a curve or duration the
    // next layout pass centres the box again.
    keyboardFrame_.reset();
    const auto move = VLKeyboardTransition::read(notification);
    if (!move.curve || !move.duration) return;
    animateToFrame(notification.userInfo, move.curveOptions(), *move.duration);
}

void PopUpPresentationController::animateToFrame(const fnd::Dictionary&, ui::AnimationOptions curve,
                                                 double duration) {
    std::weak_ptr<PopUpPresentationController> weak = fnd::sharedSelf(this);
    ui::View::animate(
        duration, 0.0, curve,
        [weak] {
            auto self = weak.lock();
            if (!self) return;
            if (auto presented = self->presentedViewController()) {
                // The target is computed when the block runs, from the keyboard frame stored at
                // that moment.
                presented->view()->setFrame(self->frameOfPresentedViewInContainerView());
            }
        },
        nullptr);
}

void PopUpPresentationController::preferredContentSizeDidChangeForChildContentContainer(
    const ui::ViewControllerPtr& container) {
    // Only a navigation controller needs its size rebuilt from its top screen; other containers
    // get the base behaviour.
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(container);
    if (!navigation) {
        ui::PresentationController::preferredContentSizeDidChangeForChildContentContainer(container);
        return;
    }
    willShowViewController(*navigation, navigation->topViewController(), false);
}

void PopUpPresentationController::willShowViewController(ui::NavigationController& navigationController,
                                                         const ui::ViewControllerPtr& viewController, bool) {
    gfx::Size preferred = viewController ? viewController->preferredContentSize() : gfx::Size{};
    // The width is one point more than the screen asks for: 540 by 620 becomes 541 by 620. It
    // starts from the screen's own size and not from the navigation controller's, so repeated
    // calls do not add up. No screen counts as zero size.
    navigationController.setPreferredContentSize({preferred.width + 1.0, preferred.height});
    auto view = navigationController.view();
    // Read after the new size is set, because the frame is computed from the presented
    // controller's preferred size, and that controller is normally this one.
    gfx::Rect frame = frameOfPresentedViewInContainerView();
    // Keeps the resize out of an animation that may be running around this call, so the box takes
    // its new size at once.
    ui::View::performWithoutAnimation([view, frame] { view->setFrame(frame); });
}
