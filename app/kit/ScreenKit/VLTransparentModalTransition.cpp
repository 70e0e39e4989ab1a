/*
 * Slides a presented screen up over its presenter and back down, and pairs each presentation with
 * its later dismissal. animateTransition stages the views only while the incoming screen is being
 * presented, then runs one keyframe animation that serves both directions. In style 0 the shade
 * becomes a subview of the presenter and stays in shadeView_, so that the dismissal can fade and
 * remove it. The keeper finds the animator again by controller identity, holding controllers
 * weakly and animators strongly.
 */
#include "ScreenKit/VLTransparentModalTransition.h"

#include <algorithm>

#include "foundation/Device.h"
#include "ui/Application.h"
#include "ui/View.h"
#include "ui/ViewController.h"

// Outside style 1 the sheet simply takes the presenter's frame. In style 1 a 600 x 400 screen on a
// 1024 x 768 presenter at the origin, with insets left 40 and top 20 and no transform, lands at x
// = 512 - 300 + 40 = 252, y = 384 - 200 + 20 = 204. The right and bottom insets play no part.
gfx::Rect VLTransparentModalTransition::frameForPresentationWithToController(
    const ui::ViewController& to, const ui::ViewController& from) const {
    auto fromView = from.viewIfLoaded();
    if (transitionStyle_ != 1) return fromView ? fromView->frame() : gfx::Rect{};
    gfx::EdgeInsets insets{};
    if (auto* windowed = dynamic_cast<const VLTransparentModalTransitionViewController*>(&to))
        insets = windowed->edgeInsetsForModalWindow();
    auto toView = to.viewIfLoaded();
    const gfx::Size size = toView ? toView->frame().size : gfx::Size{};
    const gfx::Rect around = fromView ? fromView->frame() : gfx::Rect{};
    // The offset passes through the presented view's transform, so on a rotated presenter it turns
    // with the content.
    const gfx::Point offset = (toView ? toView->transform() : gfx::AffineTransform::identity())
                                  .apply(gfx::Point{insets.left, insets.top});
    gfx::Rect frame{{around.midX() - size.width / 2 + offset.x, around.midY() - size.height / 2 + offset.y},
                    size};
    return frame.integral();
}

void VLTransparentModalTransition::animateTransition(const ui::TransitionContextPtr& context) {
    auto from = context->viewControllerForKey(ui::TransitionContextKey::From);
    auto to = context->viewControllerForKey(ui::TransitionContextKey::To);
    auto container = context->containerView();
    if (!from || !to) {
        // With a controller missing there is nothing to animate, but the context still has to be
        // completed to end the transition.
        context->completeTransition(!context->transitionWasCancelled());
        return;
    }
    const bool dismissing = from->isBeingDismissed();
    auto fromView = from->view();
    auto toView = to->view();

    if (to->isBeingPresented()) {
        if (container) container->addSubview(toView);
        // Copied before the frame is computed, because the windowed offset reads this transform.
        toView->setTransform(fromView->transform());
        const gfx::Rect frame = frameForPresentationWithToController(*to, *from);
        if (transitionStyle_ == 0 && !dismissing) {
            // A presentation that was never dismissed through this instance: its shade goes first.
            if (shadeView_) shadeView_->removeFromSuperview();
            shadeView_ = ui::View::create(fromView->bounds());
            shadeView_->setAlpha(0);
            shadeView_->setBackgroundColor(gfx::Color::black());
            shadeView_->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                            ui::AutoresizingMask::FlexibleHeight);
            fromView->addSubview(shadeView_);
        }
        toView->setFrame(frame);
        // The resting frame is set first and the view then pushed down by the presenter's height,
        // 768 for a 768-high one; the animation only has to restore the transform.
        toView->setTransform(toView->transform().translated(0, fromView->frame().size.height));
        toView->setAlpha(1);
    }

    // Only the dismissal uses this distance, and toView is the presenter then: framed 1024 x 768
    // in landscape, it gives 1024.
    const double distance = fnd::isLandscape(ui::Application::shared().statusBarOrientation())
                                ? toView->frame().size.width
                                : toView->frame().size.height;
    auto shade = shadeView_;
    ui::View::animateKeyframes(
        timeDuration_, 0, ui::KeyframeAnimationOptions::None,
        [shade, dismissing, fromView, toView, distance] {
            // The shade is done at half time, about 0.165 s of the default 0.33 s, while the slide
            // takes the whole duration.
            ui::View::addKeyframe(0.0, 0.5, [shade, dismissing] {
                if (shade) shade->setAlpha(dismissing ? 0 : kShadeAlpha);
            });
            ui::View::addKeyframe(0.0, 1.0, [dismissing, fromView, toView, distance] {
                if (!dismissing)
                    toView->setTransform(fromView->transform());
                else
                    fromView->setTransform(fromView->transform().translated(0, distance));
            });
        },
        [weak = weak_from_this(), context, dismissing, shade](bool finished) {
            // A presentation leaves its shade in place; only a dismissal takes it down, even if
            // the animation was interrupted.
            if (dismissing && shade) {
                shade->removeFromSuperview();
                if (auto self = weak.lock()) {
                    // The field is cleared only if it still holds this shade, so one laid since by
                    // a newer presentation is kept.
                    if (self->shadeView_ == shade) self->shadeView_.reset();
                }
            }
            context->completeTransition(finished);
        });
}

void VLModalTransitionKeeper::prune() {
    // Drops animators whose controller died without a dismissal. It runs before each search
    // because an expired entry locks to null and would match a null argument.
    std::erase_if(transitions_, [](const auto& entry) { return entry.first.expired(); });
}

std::shared_ptr<VLTransparentModalTransition> VLModalTransitionKeeper::transitionForPresented(
    const ui::ViewControllerPtr& presented) {
    prune();
    auto transition = std::make_shared<VLTransparentModalTransition>();
    auto it = std::find_if(transitions_.begin(), transitions_.end(),
                           [&](const auto& entry) { return entry.first.lock() == presented; });
    // Presenting the same controller again replaces its animator, which keeps one entry per
    // controller.
    if (it != transitions_.end())
        it->second = transition;
    else
        transitions_.emplace_back(presented, transition);
    return transition;
}

std::shared_ptr<VLTransparentModalTransition> VLModalTransitionKeeper::transitionForDismissed(
    const ui::ViewControllerPtr& dismissed) {
    prune();
    auto it = std::find_if(transitions_.begin(), transitions_.end(),
                           [&](const auto& entry) { return entry.first.lock() == dismissed; });
    // A controller without an entry gets a fresh animator that holds no shade: it slides the
    // screen down and removes nothing else.
    if (it == transitions_.end()) return std::make_shared<VLTransparentModalTransition>();
    auto transition = std::move(it->second);
    transitions_.erase(it);
    return transition;
}
