#pragma once
// Internal: how touches reach gesture recognizers and views (GestureRecognizer.cpp), for the window
// and the application.

#include <memory>
#include <vector>

#include "ui/Event.h"

namespace ui {

class GestureRecognizer;

// What the delivery remembers about one touch.
struct Touch::Delivery {
    std::vector<std::weak_ptr<GestureRecognizer>> recognizers;  // accepted at touch-down
    bool deliveredToView = false;                               // the view got touchesBegan
    bool cancelledForView = false;  // a recognizer took the touch away from the view

    static Delivery& of(Touch& touch) { return *touch.delivery_; }
    static void setView(Touch& touch, const std::shared_ptr<View>& view) { touch.view_ = view; }
};

namespace detail {

// Hit-tests the touches that begin, then hands the changed touches to their recognizers and views.
void deliverTouches(View& window, TouchPhase phase, const TouchList& changed, const Event& event);
// Whether any touch sequence is being delivered or still has touches down.
bool hasTouchesDown();
// Forgets every recognizer in play (tests); views keep their recognizers.
void resetGesturesForTesting();

}  // namespace detail
}  // namespace ui
