/*
 * Works out where a presented view sits and whether the view beneath it has to leave the window.
 * Both answers depend on the stored style and on whether the device is a pad. attachContainer
 * supplies the container and style that the frame calculation reads, and detachContainer drops the
 * container again. The two view controllers are held weakly, so each use locks them and copes with
 * null.
 */
#include "ui/PresentationController.h"

#include <algorithm>

#include "foundation/Device.h"
#include "ui/View.h"

namespace ui {

namespace {

bool isPad() {
    return fnd::Device::current().userInterfaceIdiom() == fnd::UserInterfaceIdiom::Pad;
}

// Shrinks the size to fit before centring, so a box never spills outside the bounds. A 540 by 620
// box in 1024 by 768 lands at x 242, y 74.
gfx::Rect centred(const gfx::Rect& bounds, gfx::Size size) {
    double w = std::min(size.width, bounds.width());
    double h = std::min(size.height, bounds.height());
    return {bounds.minX() + (bounds.width() - w) * 0.5, bounds.minY() + (bounds.height() - h) * 0.5, w, h};
}

}  // namespace

PresentationController::PresentationController(const ViewControllerPtr& presentedViewController,
                                               const ViewControllerPtr& presentingViewController)
    : presented_(presentedViewController), presenting_(presentingViewController) {}

PresentationController::~PresentationController() = default;

std::shared_ptr<View> PresentationController::presentedView() const {
    auto presented = presentedViewController();
    return presented ? presented->view() : nullptr;
}

gfx::Rect PresentationController::frameOfPresentedViewInContainerView() const {
    gfx::Rect bounds;
    if (containerView_) {
        bounds = containerView_->bounds();
    } else {
        auto screen = fnd::Device::current().mainScreenBounds();
        bounds = {0, 0, screen.width, screen.height};
    }
    // Off a pad every style fills the bounds, so the sizes below apply to pads only.
    if (!isPad()) return bounds;
    switch (style_) {
        case ModalPresentationStyle::FormSheet:
            return centred(bounds, {540, 620});
        case ModalPresentationStyle::PageSheet:
            return centred(bounds, {768, bounds.height()});
        case ModalPresentationStyle::Popover: {
            auto presented = presentedViewController();
            gfx::Size size = presented ? presented->preferredContentSize() : gfx::Size{};
            // One missing dimension discards both: 400 by 0 becomes 320 by 480.
            if (size.width <= 0 || size.height <= 0) size = {320, 480};
            return centred(bounds, size);
        }
        default:
            return bounds;
    }
}

void PresentationController::preferredContentSizeDidChangeForChildContentContainer(const ViewControllerPtr&) {
    if (!containerView_) return;
    // Both calls are virtual, so a subclass's own view or frame is used here.
    if (auto view = presentedView()) view->setFrame(frameOfPresentedViewInContainerView());
}

bool PresentationController::shouldRemovePresentersView() const {
    switch (style_) {
        case ModalPresentationStyle::FullScreen:
        case ModalPresentationStyle::CurrentContext:
            return true;
        case ModalPresentationStyle::PageSheet:
        case ModalPresentationStyle::FormSheet:
            // Matches the frame rule: off a pad these sheets cover everything, while on a pad the
            // presenter can show around them.
            return !isPad();
        default:
            return false;
    }
}

void PresentationController::attachContainer(std::shared_ptr<View> container, ModalPresentationStyle style) {
    containerView_ = std::move(container);
    style_ = style;
}

void PresentationController::detachContainer() {
    // The style stays set; from here on frames are measured against the main screen, and preferred
    // size changes are ignored.
    containerView_.reset();
}

}  // namespace ui
