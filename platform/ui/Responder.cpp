/*
 * Keeps the first-responder record of a window consistent and works out where keyboard focus goes
 * next. Claiming and releasing go through the window's single record, which a view's own
 * becomeFirstResponder and resignFirstResponder are expected to update through these helpers.
 * moveFocus builds a fresh tabOrder on each call, which starts at keyLayer, collects fields depth
 * first, drops covered ones and sorts the rest by position.
 */
#include "ui/Responder.h"

#include <algorithm>
#include <vector>

#include "graphics/Geometry.h"
#include "ui/PresentationController.h"
#include "ui/TextInput.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace ui {

std::shared_ptr<Window> windowOf(View& view) {
    return std::dynamic_pointer_cast<Window>(view.window());
}

std::shared_ptr<const Window> windowOf(const View& view) {
    return std::dynamic_pointer_cast<const Window>(view.window());
}

std::shared_ptr<View> currentFirstResponder(const View& view) {
    auto window = windowOf(view);
    return window ? window->firstResponder() : nullptr;
}

// A view that no shared_ptr owns fails here too, since the window is handed a shared pointer. A
// view that is already first responder skips the resign step and is simply recorded again.
bool claimFirstResponder(View& view) {
    auto window = windowOf(view);
    auto self = view.weak_from_this().lock();
    if (!window || !self) return false;
    if (auto current = window->firstResponder(); current && current != self) {
        if (!current->resignFirstResponder()) return false;
        // The resigning responder's callbacks may have moved this view out of the window.
        if (windowOf(view) != window) return false;
    }
    window->setFirstResponder(self);
    return true;
}

void releaseFirstResponder(View& view) {
    auto window = windowOf(view);
    // The identity check keeps a late release from wiping out another view that has since become
    // first responder.
    if (window && window->firstResponder().get() == &view) window->setFirstResponder(nullptr);
}

// Follows the chain of presented controllers from the root; the last one with a container view
// wins, and one without leaves the earlier layer in place. A null window gives null.
std::shared_ptr<View> keyLayer(const std::shared_ptr<Window>& window) {
    std::shared_ptr<View> layer = window;
    if (!window) return layer;
    for (auto controller = window->rootViewController(); controller;) {
        auto presented = controller->presentedViewController();
        if (!presented) break;
        if (auto presentation = presented->presentationController();
            presentation && presentation->containerView())
            layer = presentation->containerView();
        controller = presented;
    }
    return layer;
}

namespace {

// What a person sees and could touch: shown, not transparent, taking touches.
bool tabReachable(const View& view) {
    return !view.isHidden() && view.alpha() >= 0.01 && view.isUserInteractionEnabled();
}

bool tabTakesTyping(const std::shared_ptr<View>& view) {
    auto* input = dynamic_cast<TextInput*>(view.get());
    return input && input->acceptsTextInput() && view->canBecomeFirstResponder();
}

// Whether a view in front of `field`, one that takes touches, covers its middle (a busy screen's loading
// overlay): a tap there would not reach it. A middle outside the window, or clipped away by a view above
// it, is not covered.
bool coveredInFront(const std::shared_ptr<View>& field, const std::shared_ptr<Window>& window) {
    const gfx::Rect bounds = field->bounds();
    auto hit = window->hitTest(field->convertPointToView({bounds.midX(), bounds.midY()}, nullptr));
    if (!hit) return false;
    // A hit on the field or something inside it means the tap arrives.
    for (auto view = hit; view; view = view->superview())
        if (view == field) return false;
    // A hit on an ancestor means nothing in front took the tap, as when the middle is clipped
    // away.
    for (auto above = field->superview(); above; above = above->superview())
        if (above == hit) return false;
    return true;
}

void collectTabFields(const std::shared_ptr<View>& view, std::vector<std::shared_ptr<View>>& fields) {
    // An unreachable view prunes its whole subtree. Parents are added before their children, which
    // is the order the stable sort keeps for ties.
    if (!tabReachable(*view)) return;
    if (tabTakesTyping(view)) fields.push_back(view);
    for (const auto& subview : view->subviews()) collectTabFields(subview, fields);
}

}  // namespace

std::vector<std::shared_ptr<View>> tabOrder(const std::shared_ptr<Window>& window) {
    std::vector<std::shared_ptr<View>> fields;
    auto layer = keyLayer(window);
    if (!layer) return fields;
    // The layer's own ancestors hide or block it as well.
    for (auto above = layer->superview(); above; above = above->superview())
        if (!tabReachable(*above)) return fields;
    collectTabFields(layer, fields);
    std::erase_if(fields, [&window](const auto& field) { return coveredInFront(field, window); });
    std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) {
        const gfx::Rect first = a->convertRectToView(a->bounds(), nullptr);
        const gfx::Rect second = b->convertRectToView(b->bounds(), nullptr);
        // Compared exactly, so a field at y 100 comes before one at 100.5 even if it lies further
        // right.
        if (first.minY() != second.minY()) return first.minY() < second.minY();
        return first.minX() < second.minX();
    });
    return fields;
}

bool moveFocus(const std::shared_ptr<Window>& window, bool forward) {
    const auto order = tabOrder(window);
    // A null window ends here as well, before it is dereferenced below.
    if (order.empty()) return false;
    const auto current = window->firstResponder();
    const auto at = std::find(order.begin(), order.end(), current);
    std::shared_ptr<View> next;
    // Also taken when the first responder is a view outside the order.
    if (at == order.end()) {
        next = forward ? order.front() : order.back();
    } else {
        const auto count = order.size();
        const auto index = static_cast<std::size_t>(at - order.begin());
        // Going back adds count - 1 so the unsigned index never drops below zero: from 0 of 3, (0
        // + 2) % 3 is 2.
        next = order[(index + (forward ? 1 : count - 1)) % count];
    }
    if (next == current) return false;
    return next->becomeFirstResponder() && window->firstResponder() == next;
}

}  // namespace ui
