/*
 * Keeps a content container sliding over a left container, moved by calls, by a tap outside the
 * left side or by a pan. Reveal, hide and the end of a pan set leftVisible_ first and then go
 * through moveTo, which records the target in offset_ and has applyOffset place the frame, at once
 * or inside an animation. So both fields tell where the drawer is heading, not what is drawn now.
 * While a finger drags, panned writes offset_ itself, and finishPan ends the pan when the settling
 * move reports back. The containers exist only after loadView, so code that needs them loads the
 * view first.
 */
#include "ui/DrawerController.h"

#include <algorithm>
#include <cmath>

#include "foundation/Device.h"
#include "ui/Event.h"
#include "ui/Layer.h"
#include "ui/NavigationController.h"

namespace ui {

// ---- DrawerZoomingContainerView ----

void DrawerZoomingContainerView::setRevealProgress(double progress) {
    progress_ = std::clamp(progress, 0.0, 1.0);
    // With kMinimumScale at 0.9, a progress of 0.5 gives 0.9 + 0.1 * 0.5 = 0.95, and 1 gives the
    // full size.
    double scale = kMinimumScale + (1 - kMinimumScale) * progress_;
    setTransform(gfx::AffineTransform::makeScale(scale, scale));
}

// ---- DrawerController ----

void DrawerController::initWithNibName(std::optional<std::string> nibName,
                                       const std::shared_ptr<fnd::Bundle>& bundle) {
    ViewController::initWithNibName(std::move(nibName), bundle);
    // A screen 320 points wide gives 320 - 50 = 270; one narrower than the ledge gives 0, never a
    // negative offset.
    slideOffset_ = std::max(0.0, fnd::Device::current().mainScreenBounds().width - kDefaultLedge);
}

DrawerController::~DrawerController() = default;

std::shared_ptr<DrawerController> DrawerController::drawerOf(ViewController& controller) {
    // The walk starts at the controller itself, so a drawer finds itself, and the nearest one wins
    // when drawers are nested.
    for (auto current = fnd::sharedSelf(&controller); current; current = current->parentViewController()) {
        if (auto drawer = std::dynamic_pointer_cast<DrawerController>(current)) return drawer;
    }
    return nullptr;
}

ViewControllerPtr DrawerController::topContentController() const {
    if (!content_) return nullptr;
    if (auto navigation = std::dynamic_pointer_cast<NavigationController>(content_)) {
        // A navigation controller with an empty stack has no top, and then stands for itself
        // below.
        if (auto top = navigation->topViewController()) return top;
    }
    return content_;
}

// ---- Views ----

void DrawerController::loadView() {
    auto root = View::create([] {
        auto b = fnd::Device::current().mainScreenBounds();
        return gfx::Rect{b.x, b.y, b.width, b.height};
    }());
    root->setAutoresizingMask(AutoresizingMask::FlexibleWidth | AutoresizingMask::FlexibleHeight);
    setView(root);
    // Has to run before the lines below, which would otherwise add null containers and
    // recognizers.
    ensureViews();
    root->addSubview(leftContainer_);
    root->addSubview(rightContainer_);
    root->addSubview(contentContainer_);
    addGestureRecognizer(root, pan_);
    addGestureRecognizer(contentContainer_, tap_);
    // Controllers assigned before the view was loaded were only made children; their views are put
    // in place here.
    if (left_) {
        left_->view()->setFrame(leftContainer_->bounds());
        leftContainer_->addSubview(left_->view());
    }
    if (content_) {
        content_->view()->setFrame(contentContainer_->bounds());
        contentContainer_->addSubview(content_->view());
    }
    layoutContainers();
    updateContentInteraction();
}

void DrawerController::ensureViews() {
    // The content container stands for the whole set: once it exists, the other containers and
    // both recognizers do too.
    if (contentContainer_) return;
    leftContainer_ = View::create();
    leftContainer_->setAccessibilityIdentifier("drawer.left");
    rightContainer_ = View::create();
    rightContainer_->setAccessibilityIdentifier("drawer.right");
    contentContainer_ = View::create();
    contentContainer_->setAccessibilityIdentifier("drawer.content");
    separator_ = View::create();
    separator_->setBackgroundColor(separatorColor_);
    contentContainer_->addSubview(separator_);
    pan_ = PanGestureRecognizer::create<PanGestureRecognizer>();
    // The target is held weakly because the drawer owns the recognizer; a strong reference back
    // would keep both alive for good.
    pan_->addTarget(std::weak_ptr<DrawerController>(fnd::sharedSelf(this)), &DrawerController::panned);
    pan_->setMaximumNumberOfTouches(1);
    pan_->setDelegate(fnd::sharedSelf(this));
    tap_ = GestureRecognizer::create<OutsideTapGestureRecognizer>();
    tap_->addTarget(std::weak_ptr<DrawerController>(fnd::sharedSelf(this)), &DrawerController::tapped);
    tap_->setDelegate(fnd::sharedSelf(this));
    // Off until updateContentInteraction turns it on, so taps on the content of a closed drawer
    // are left alone.
    tap_->setEnabled(false);
}

const std::shared_ptr<View>& DrawerController::leftContainerView() {
    // Asking for the view runs loadView when needed; without that the returned pointer could still
    // be null.
    view();
    return leftContainer_;
}

const std::shared_ptr<View>& DrawerController::rightContainerView() {
    view();
    return rightContainer_;
}

const std::shared_ptr<View>& DrawerController::contentContainerView() {
    view();
    return contentContainer_;
}

void DrawerController::setLeftContainerView(const std::shared_ptr<View>& container) {
    if (!container) return;
    const auto& root = view();
    // Compared only after view() above, since the default container does not exist before the view
    // is loaded.
    if (container == leftContainer_) return;
    auto old = leftContainer_;
    leftContainer_ = container;
    customLeftContainer_ = true;
    // Inserted below the right container, which keeps the back-to-front order that loadView set
    // up. The old container leaves only after the left controller's view has moved over.
    root->insertSubviewBelowSubview(container, rightContainer_);
    if (left_ && left_->isViewLoaded()) {
        left_->view()->setFrame(container->bounds());
        container->addSubview(left_->view());
    }
    old->removeFromSuperview();
    // Gives a zooming container the scale that fits the drawer's present position.
    applyOffset(offset_);
}

void DrawerController::setSeparatorColor(const gfx::Color& color) {
    separatorColor_ = color;
    // Before the views exist the colour is only stored, and ensureViews applies it later.
    if (separator_) separator_->setBackgroundColor(color);
}

void DrawerController::layoutContainers() {
    if (!isViewLoaded()) return;
    gfx::Rect bounds = view()->bounds();
    double height = bounds.height();
    if (!customLeftContainer_) leftContainer_->setFrame({0, 0, slideOffset_, height});
    // With bounds 320 wide and an offset of 270, this container starts at 50 and ends at the right
    // edge.
    rightContainer_->setFrame({bounds.width() - slideOffset_, 0, slideOffset_, height});
    // One point to the left of the content's edge and inside the content container, so the line
    // travels with it.
    separator_->setFrame({-1, 0, 1, height});
    contentContainer_->setBounds({0, 0, bounds.width(), height});
    // Uses the stored offset, so a new layout, such as after a rotation, leaves an open drawer
    // open.
    applyOffset(offset_);
    // Asking isViewLoaded first keeps a layout pass from loading a view, and the superview check
    // leaves alone a view that now lives elsewhere.
    if (left_ && left_->isViewLoaded() && left_->view()->superview() == leftContainer_) {
        left_->view()->setFrame(leftContainer_->bounds());
    }
    if (content_ && content_->isViewLoaded() && content_->view()->superview() == contentContainer_) {
        content_->view()->setFrame(contentContainer_->bounds());
    }
}

void DrawerController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    layoutContainers();
}

// ---- Controllers ----

void DrawerController::setContentController(const ViewControllerPtr& controller, bool snapToContent,
                                            bool animated) {
    // Keeps the drawer alive through the callbacks below, which run code of other controllers. It
    // must be owned by a shared_ptr already.
    auto self = shared_from_this();
    // Setting the same controller again skips the swap but still snaps to the content and calls
    // didSetContentController.
    if (controller != content_) {
        if (auto old = content_) {
            // Containment follows UIKit's order: the leaving child is told first, its view goes,
            // then the link is cut. The new child is linked, its view goes in, and it is told
            // last.
            old->willMoveToParentViewController(nullptr);
            if (old->isViewLoaded()) old->view()->removeFromSuperview();
            old->removeFromParentViewController();
        }
        content_ = controller;
        if (controller) {
            addChildViewController(controller);
            if (isViewLoaded()) {
                controller->view()->setFrame(contentContainer_->bounds());
                controller->view()->setAutoresizingMask(AutoresizingMask::FlexibleWidth |
                                                        AutoresizingMask::FlexibleHeight);
                contentContainer_->insertSubviewBelowSubview(controller->view(), separator_);
            }
            controller->didMoveToParentViewController(std::static_pointer_cast<ViewController>(self));
        }
        // The new view has to take over the present state: with the left side showing, it must not
        // take touches.
        updateContentInteraction();
        setNeedsStatusBarAppearanceUpdate();
    }
    if (snapToContent && leftVisible_) hideLeftController(animated);
    didSetContentController(controller);
}

void DrawerController::setLeftController(const ViewControllerPtr& controller) {
    if (controller == left_) return;
    auto self = shared_from_this();
    if (auto old = left_) {
        old->willMoveToParentViewController(nullptr);
        if (old->isViewLoaded()) old->view()->removeFromSuperview();
        old->removeFromParentViewController();
    }
    left_ = controller;
    if (!controller) {
        // The old view is gone by now, so an open drawer closes at once instead of sliding over an
        // empty container.
        if (leftVisible_) hideLeftController(false);
        return;
    }
    addChildViewController(controller);
    if (isViewLoaded()) {
        controller->view()->setFrame(leftContainer_->bounds());
        controller->view()->setAutoresizingMask(AutoresizingMask::FlexibleWidth |
                                                AutoresizingMask::FlexibleHeight);
        leftContainer_->addSubview(controller->view());
    }
    controller->didMoveToParentViewController(std::static_pointer_cast<ViewController>(self));
}

InterfaceOrientationMask DrawerController::supportedInterfaceOrientations() const {
    return content_ ? content_->supportedInterfaceOrientations()
                    : ViewController::supportedInterfaceOrientations();
}

bool DrawerController::shouldAutorotate() const {
    return content_ ? content_->shouldAutorotate() : ViewController::shouldAutorotate();
}

// ---- Revealing ----

void DrawerController::setLeftEnabled(bool enabled) {
    leftEnabled_ = enabled;
    // Closes without animation, and after the flag is set, so the left side cannot be revealed
    // again from the completion.
    if (!enabled && leftVisible_) hideLeftController(false);
}

void DrawerController::setSlideOffset(double offset) {
    slideOffset_ = std::max(0.0, offset);
    // An open drawer follows its new edge: going from 270 to 200 moves the content to 200. A
    // closed one stays at its offset.
    if (leftVisible_) offset_ = slideOffset_;
    layoutContainers();
}

void DrawerController::revealLeftController(bool animated, std::function<void(bool)> completion) {
    if (!leftEnabled_ || !left_) {
        // A refused reveal still answers its completion, with false and before this call returns.
        if (completion) completion(false);
        return;
    }
    // moveTo does not animate while the view is missing, so it is loaded first.
    view();
    leftVisible_ = true;
    updateContentInteraction();
    moveTo(slideOffset_, animated, kAnimationDuration, std::move(completion));
}

// Unlike revealing, this does not ask for an enabled or present left side: setLeftEnabled and
// setLeftController call it just after taking those away.
void DrawerController::hideLeftController(bool animated, std::function<void(bool)> completion) {
    view();
    leftVisible_ = false;
    updateContentInteraction();
    moveTo(0, animated, kAnimationDuration, std::move(completion));
}

void DrawerController::toggleLeftController(bool animated) {
    // Goes by the target state, so toggling while the drawer is still opening closes it.
    if (leftVisible_) {
        hideLeftController(animated);
    } else {
        revealLeftController(animated);
    }
}

void DrawerController::updateContentInteraction() {
    if (tap_) {
        tap_->setEnabled(leftVisible_);
        tap_->setOverlayView(leftContainer_);
    }
    // With the content's own view taking no touches, they land on the container that carries the
    // tap recognizer.
    if (content_ && content_->isViewLoaded()) content_->view()->setUserInteractionEnabled(!leftVisible_);
}

void DrawerController::applyOffset(double offset) {
    if (!contentContainer_ || !isViewLoaded()) return;
    gfx::Rect bounds = view()->bounds();
    // Only x changes with the offset; the content keeps the full width and runs past the right
    // edge.
    contentContainer_->setFrame({offset, 0, bounds.width(), bounds.height()});
    if (auto zooming = std::dynamic_pointer_cast<DrawerZoomingContainerView>(leftContainer_)) {
        // At 135 of 270 the progress is 0.5. The check avoids dividing by a zero slide offset.
        zooming->setRevealProgress(slideOffset_ > 0 ? offset / slideOffset_ : 0);
    }
}

void DrawerController::setRasterizing(bool on) {
    for (const auto& container : {leftContainer_, contentContainer_}) {
        if (container) container->layer()->setShouldRasterize(on);
    }
}

void DrawerController::moveTo(double offset, bool animated, double duration,
                              std::function<void(bool)> completion) {
    // Set before any motion, so contentOffset() and a layout pass in mid-animation already use the
    // target.
    offset_ = offset;
    if (!animated || !isViewLoaded()) {
        applyOffset(offset);
        if (completion) completion(true);
        return;
    }
    if (rasterizes_) setRasterizing(true);
    // Moves can overlap: hiding during a reveal makes two, and the first to end leaves one, so the
    // layers stay rasterised until the second ends.
    ++movesRunning_;
    View::animate(
        duration, 0, AnimationOptions::BeginFromCurrentState,
        [weak = weak_from_this(), offset] {
            if (auto self = std::static_pointer_cast<DrawerController>(weak.lock()))
                self->applyOffset(offset);
        },
        [weak = weak_from_this(), completion = std::move(completion)](bool finished) {
            // The callbacks hold the drawer weakly, so an animation does not keep it alive. If it
            // is gone, the caller's completion is dropped as well.
            auto self = std::static_pointer_cast<DrawerController>(weak.lock());
            if (!self) return;
            // Counted down before the completion runs, because finishPan reads the count. During a
            // pan the layers stay as they are and finishPan resets them.
            if (--self->movesRunning_ == 0 && !self->panning_) self->setRasterizing(false);
            if (completion) completion(finished);
        });
}

// ---- Panning ----

bool DrawerController::isNonPanningView(const View& view) const {
    return std::any_of(nonPanning_.begin(), nonPanning_.end(), [&](const auto& test) { return test(view); });
}

bool DrawerController::shouldReceiveTouch(GestureRecognizer& recognizer, const Touch& touch) {
    if (&recognizer != pan_.get()) return true;
    // The walk up from the touched view stops before the drawer's own view, so a drawer placed
    // inside a non-panning view can still be panned.
    const View* root = isViewLoaded() ? view().get() : nullptr;
    for (auto v = touch.view(); v && v.get() != root; v = v->superview()) {
        if (isNonPanningView(*v)) return false;
    }
    // In window coordinates, to be compared in gestureRecognizerShouldBegin. An override that does
    // not call this leaves the point of an earlier touch there.
    touchStart_ = touch.locationInWindow();
    return true;
}

bool DrawerController::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
    if (&recognizer != pan_.get()) return true;
    if (!leftEnabled_ || !left_ || !content_) return false;
    if (disableWhenPushed_) {
        if (auto navigation = std::dynamic_pointer_cast<NavigationController>(content_);
            navigation && navigation->viewControllers().size() > 1)
            return false;
    }
    // The cast gives null for a top screen without this interface, which then has no say and the
    // pan may go on.
    if (auto* child = dynamic_cast<DrawerControllerChild*>(topContentController().get())) {
        if (!child->shouldAllowPanning()) return false;
    }
    gfx::Point now = recognizer.locationInView(nullptr);
    double dx = now.x - touchStart_.x, dy = now.y - touchStart_.y;
    // A tie counts as vertical: 10 across and 10 down is refused, and so is no movement at all.
    if (std::abs(dx) <= std::abs(dy)) return false;
    return leftVisible_ ? dx < 0 : dx > 0;
}

bool DrawerController::shouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer& recognizer,
                                                                          GestureRecognizer& other) {
    return false;
}

void DrawerController::panned(GestureRecognizer& recognizer) {
    auto self = shared_from_this();
    // A subclass's delegate may let the pan begin whatever the drawer's state; a left side that is
    // off or missing still never slides out.
    if (recognizer.state() == GestureRecognizerState::Began && (!leftEnabled_ || !left_)) return;
    // Drops the later events of a pan that was turned away at its start or has already been
    // finished.
    if (recognizer.state() != GestureRecognizerState::Began && !panning_) return;
    switch (recognizer.state()) {
        case GestureRecognizerState::Began: {
            panning_ = true;
            panStartOffset_ = offset_;
            if (rasterizes_) setRasterizing(true);
            willBeginPanning();
            if (auto* child = dynamic_cast<DrawerControllerChild*>(topContentController().get())) {
                child->stackViewControllerWillBeginPanning(*this);
            }
            // The distance covered before the recognizer began is applied at once, not with the
            // next movement.
            [[fallthrough]];
        }
        case GestureRecognizerState::Changed: {
            double dx = pan_->translationInView(view()).x;
            // From a closed start with a slide offset of 270, a drag of 300 stops at 270 and one
            // of -20 stays at 0.
            offset_ = std::clamp(panStartOffset_ + dx, 0.0, slideOffset_);
            applyOffset(offset_);
            break;
        }
        case GestureRecognizerState::Ended: {
            double velocity = pan_->velocityInView(view()).x;
            // A fast release decides by its direction alone; a slower one by position. With 270,
            // letting go at 120 closes, since half is 135, but at 400 points per second to the
            // right it opens.
            bool open = velocity > kFlickVelocity    ? true
                        : velocity < -kFlickVelocity ? false
                                                     : offset_ > slideOffset_ / 2;
            double distance = std::abs((open ? slideOffset_ : 0) - offset_);
            // Time shrinks with the way left, down to 30 percent: 135 of 270 takes 0.15 s, and 10
            // of 270 takes 0.09 s.
            double duration =
                slideOffset_ > 0 ? kAnimationDuration * std::max(0.3, distance / slideOffset_) : 0;
            leftVisible_ = open;
            updateContentInteraction();
            // panning_ stays true until this move ends, so the end-of-pan calls come after the
            // drawer has settled.
            moveTo(open ? slideOffset_ : 0, true, duration, [weak = weak_from_this()](bool) {
                if (auto drawer = std::static_pointer_cast<DrawerController>(weak.lock()))
                    drawer->finishPan();
            });
            break;
        }
        case GestureRecognizerState::Cancelled:
        case GestureRecognizerState::Failed: {
            // Goes back to where the pan began. leftVisible_ needs no change, as it is written
            // only when a pan ends normally.
            moveTo(panStartOffset_, true, kAnimationDuration, [weak = weak_from_this()](bool) {
                if (auto drawer = std::static_pointer_cast<DrawerController>(weak.lock()))
                    drawer->finishPan();
            });
            break;
        }
        default:
            break;
    }
}

void DrawerController::finishPan() {
    // Keeps the end-of-pan calls from running twice for one pan.
    if (!panning_) return;
    panning_ = false;
    // The settling move skipped this reset because panning_ was still true when it ended; another
    // move still running does it later.
    if (movesRunning_ == 0) setRasterizing(false);
    didEndPanning();
    if (auto* child = dynamic_cast<DrawerControllerChild*>(topContentController().get())) {
        child->stackViewControllerDidEndPanning(*this);
    }
}

void DrawerController::tapped(GestureRecognizer& recognizer) {
    // The drawer may have been closed by other means during the tap, and then nothing is left to
    // do.
    if (recognizer.state() == GestureRecognizerState::Ended && leftVisible_) hideLeftController(true);
}

}  // namespace ui
