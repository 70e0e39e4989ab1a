/*
 * Keeps a touch's last two samples in window coordinates and converts them to a view's coordinates
 * each time they are asked for, so an answer follows the view tree as it stands at the call. The
 * event side filters its touches by view, window or recognizer and keeps their order. The window,
 * the view and the recognizers are held weakly, so a touch does not keep them alive.
 */
#include "ui/Event.h"

#include <algorithm>

#include "ui/GestureRecognizer.h"
#include "ui/View.h"
#include "ui/detail/TouchDelivery.h"

namespace ui {

std::shared_ptr<Touch> Touch::create(const std::shared_ptr<View>& window, gfx::Point location,
                                     double timestamp, int tapCount) {
    return std::make_shared<Touch>(window, location, timestamp, tapCount);
}

Touch::Touch(std::shared_ptr<View> window, gfx::Point location, double timestamp, int tapCount)
    : window_(window),
      location_(location),
      previous_(location),
      timestamp_(timestamp),
      tapCount_(tapCount),
      delivery_(std::make_unique<Delivery>()) {}

Touch::~Touch() = default;

gfx::Point Touch::convert(gfx::Point windowPoint, const std::shared_ptr<View>& view) const {
    if (!view) return windowPoint;
    auto window = window_.lock();
    // A touch at (10, 30) in a window whose frame starts at (0, 20) becomes (10, 50) here.
    if (window && view->window() != window) {
        // A view outside the touch's window: go through the window's frame (screen space).
        gfx::Point screen{windowPoint.x + window->frame().origin.x, windowPoint.y + window->frame().origin.y};
        return view->convertPointFromView(screen, nullptr);
    }
    return view->convertPointFromView(windowPoint, nullptr);
}

gfx::Point Touch::locationInView(const std::shared_ptr<View>& view) const {
    return convert(location_, view);
}

gfx::Point Touch::previousLocationInView(const std::shared_ptr<View>& view) const {
    return convert(previous_, view);
}

std::vector<std::shared_ptr<GestureRecognizer>> Touch::gestureRecognizers() const {
    std::vector<std::shared_ptr<GestureRecognizer>> out;
    // Dead recognizers are skipped. The strong copies let a caller loop on while the touch's own
    // list changes.
    for (const auto& weak : delivery_->recognizers) {
        if (auto r = weak.lock()) out.push_back(std::move(r));
    }
    return out;
}

// After moves to (5, 0) and then (9, 0) the previous location is (5, 0). The phase stays as it
// was; setPhase changes it.
void Touch::moveTo(gfx::Point location, double timestamp) {
    previous_ = location_;
    location_ = location;
    timestamp_ = timestamp;
}

TouchList Event::touchesForView(const View& view) const {
    TouchList out;
    for (const auto& touch : touches_) {
        // A touch that hit nothing, or whose view is gone, is left out.
        auto v = touch->view();
        if (v && v->isDescendantOfView(&view)) out.push_back(touch);
    }
    return out;
}

TouchList Event::touchesForWindow(const View& window) const {
    TouchList out;
    for (const auto& touch : touches_) {
        if (touch->window().get() == &window) out.push_back(touch);
    }
    return out;
}

TouchList Event::touchesForGestureRecognizer(const GestureRecognizer& recognizer) const {
    TouchList out;
    for (const auto& touch : touches_) {
        const auto& list = Touch::Delivery::of(*touch).recognizers;
        if (std::any_of(list.begin(), list.end(),
                        [&](const auto& w) { return w.lock().get() == &recognizer; }))
            out.push_back(touch);
    }
    return out;
}

}  // namespace ui
