/*
 * Recognizes taps that close an overlay, either as ordinary taps, at touch-down, or without a
 * touch at all. For the last, frontmostIn walks the view tree once, numbering the views on show in
 * drawing order and collecting the enabled recognizers a touch could reach, then picks the one
 * whose overlay has the highest number. recognizeWithoutATouch then drives the chosen recognizer
 * through setState, and reset leaves it a note of the outcome.
 */
#include "ui/OutsideTapGestureRecognizer.h"

#include <unordered_map>
#include <vector>

#include "ui/View.h"

namespace ui {

namespace {

using State = GestureRecognizerState;

// What a touch would find: a view hidden or all but transparent shows nothing and takes no touch.
bool onShow(const View& view) {
    return !view.isHidden() && view.alpha() >= 0.01;
}

struct Walk {
    std::unordered_map<const View*, std::size_t> order;  // the views on show, in drawing order
    std::vector<std::shared_ptr<OutsideTapGestureRecognizer>> found;
};

// Drawing order: a view before its subviews, subviews back to front.
void walk(const std::shared_ptr<View>& view, bool touchable, Walk& w) {
    if (!onShow(*view)) return;
    // Passed down by value: one untouchable view rules out the recognizers of its whole subtree,
    // yet those views are still numbered, since an overlay may be among them.
    touchable = touchable && view->isUserInteractionEnabled();
    w.order.emplace(view.get(), w.order.size());
    if (touchable) {
        for (const auto& recognizer : gestureRecognizers(*view)) {
            auto outside = std::dynamic_pointer_cast<OutsideTapGestureRecognizer>(recognizer);
            if (outside && outside->isEnabled()) w.found.push_back(std::move(outside));
        }
    }
    for (const auto& subview : view->subviews()) walk(subview, touchable, w);
}

}  // namespace

// An overlay that was set and has gone gives null, not the recognizer's own view, so frontmostIn
// skips it.
std::shared_ptr<View> OutsideTapGestureRecognizer::overlayView() const {
    return hasOverlayView_ ? overlayView_.lock() : view();
}

void OutsideTapGestureRecognizer::setRecognizesOnTouchDown(bool value) {
    onTouchDown_ = value;
    // Turning the mode off again does not restore cancelsTouchesInView.
    if (value) setCancelsTouchesInView(false);
}

bool OutsideTapGestureRecognizer::recognizeWithoutATouch() {
    if (!isEnabled() || state() != State::Possible || numberOfTouches() > 0) return false;
    // An action may drop the last reference to this recognizer while setState runs.
    auto keep = shared_from_this();
    // setState may call reset before it returns, which can take the state away from Recognized;
    // the flag keeps the outcome readable.
    endedBeforeReset_ = false;
    setState(State::Recognized);
    // Without touches it is reset at once, unless a touch delivery is under way.
    return endedBeforeReset_ || state() == State::Recognized;
}

std::shared_ptr<OutsideTapGestureRecognizer> OutsideTapGestureRecognizer::frontmostIn(
    const std::shared_ptr<View>& layer) {
    if (!layer) return nullptr;
    bool touchable = true;
    // A hidden ancestor takes the whole layer off show; an untouchable one leaves the walk with no
    // recognizers to collect.
    for (auto above = layer->superview(); above; above = above->superview()) {
        if (!onShow(*above)) return nullptr;
        touchable = touchable && above->isUserInteractionEnabled();
    }
    Walk w;
    walk(layer, touchable, w);
    std::shared_ptr<OutsideTapGestureRecognizer> front;
    std::size_t frontOrder = 0;
    for (const auto& recognizer : w.found) {
        auto overlay = recognizer->overlayView();
        auto placed = overlay ? w.order.find(overlay.get()) : w.order.end();
        if (placed == w.order.end()) continue;
        // With two recognizers for the same overlay the numbers are equal, and the one found later
        // wins.
        if (!front || placed->second >= frontOrder) {
            front = recognizer;
            frontOrder = placed->second;
        }
    }
    return front;
}

void OutsideTapGestureRecognizer::touchesBegan(const TouchList& touches, const Event& event) {
    if (!onTouchDown_) return TapGestureRecognizer::touchesBegan(touches, event);
    // Further touches in the same gesture find the state changed and do not run the actions again.
    if (state() == State::Possible) setState(State::Recognized);
}

void OutsideTapGestureRecognizer::touchesMoved(const TouchList& touches, const Event& event) {
    if (!onTouchDown_) TapGestureRecognizer::touchesMoved(touches, event);
}

void OutsideTapGestureRecognizer::touchesEnded(const TouchList& touches, const Event& event) {
    if (!onTouchDown_) TapGestureRecognizer::touchesEnded(touches, event);
}

void OutsideTapGestureRecognizer::reset() {
    // Must be read before the base class resets the state.
    endedBeforeReset_ = state() == State::Recognized;
    TapGestureRecognizer::reset();
}

bool OutsideTapGestureRecognizer::canPreventGestureRecognizer(
    const GestureRecognizer& preventedRecognizer) const {
    return !onTouchDown_ && TapGestureRecognizer::canPreventGestureRecognizer(preventedRecognizer);
}

bool OutsideTapGestureRecognizer::canBePreventedByGestureRecognizer(
    const GestureRecognizer& preventingRecognizer) const {
    return !onTouchDown_ && TapGestureRecognizer::canBePreventedByGestureRecognizer(preventingRecognizer);
}

}  // namespace ui
