#pragma once
// A tap outside an overlay (a popover, a results panel over a page) that closes the overlay. It is
// attached to the view that takes such taps (the page beneath, the overlay's own backdrop) and tells a
// touch inside the overlay from one outside through its delegate's shouldReceiveTouch, as any
// recognizer does; its action closes the overlay.
//
//   auto outside = ui::GestureRecognizer::create<ui::OutsideTapGestureRecognizer>();
//   outside->addTarget(weakPopover, &Popover::hide);
//   outside->setDelegate(popover);               // shouldReceiveTouch: not on the popover itself
//   outside->setOverlayView(popover);
//   ui::addGestureRecognizer(page, outside);
//
// Escape. The keyboard's Escape (InputRouter) closes the overlay drawn in front as a tap outside it
// would: it picks the recognizer with frontmostIn and recognizes it without a touch, so that its
// delegate's gestureRecognizerShouldBegin has its say and the same action runs. An overlay that is
// not on show, or whose recognizer no touch could reach (hidden, transparent or untouchable on the
// way up), is passed by.
//
// Main thread only.

#include <memory>
#include <string>

#include "ui/GestureRecognizer.h"

namespace ui {

class OutsideTapGestureRecognizer : public TapGestureRecognizer {
  public:
    std::string className() const override { return "OutsideTapGestureRecognizer"; }

    // The view it closes: where it stands in front-to-back order for Escape and what must be on show
    // for Escape to reach it. The recognizer's own view when none is set (an overlay that takes the
    // taps outside its panel itself). Held weakly: once it is gone, so is the overlay.
    std::shared_ptr<View> overlayView() const;
    void setOverlayView(const std::shared_ptr<View>& view) {
        overlayView_ = view;
        hasOverlayView_ = view != nullptr;
    }

    // Recognized as soon as a touch begins, rather than when a tap ends. The touch then goes on to the
    // views and gestures it reaches as if this recognizer were not there: it cancels and prevents
    // nothing (setting this clears cancelsTouchesInView).
    bool recognizesOnTouchDown() const { return onTouchDown_; }
    void setRecognizesOnTouchDown(bool value);

    // What Escape does: recognized without a touch when enabled, not in a gesture and allowed to begin.
    // Says whether it was recognized (its actions ran).
    bool recognizeWithoutATouch();

    // The recognizer of this kind that Escape closes among the views of `layer` (a window, or the
    // container of the presentation in front): of those enabled and attached within it whose overlay is
    // on show in it, the one whose overlay is drawn in front. None when there is none.
    static std::shared_ptr<OutsideTapGestureRecognizer> frontmostIn(const std::shared_ptr<View>& layer);

    // A tap outside the overlay closes it wherever it lands, on a button too.
    bool yieldsToControls() const override { return false; }

    void touchesBegan(const TouchList& touches, const Event& event) override;
    void touchesMoved(const TouchList& touches, const Event& event) override;
    void touchesEnded(const TouchList& touches, const Event& event) override;
    void reset() override;
    bool canPreventGestureRecognizer(const GestureRecognizer& preventedRecognizer) const override;
    bool canBePreventedByGestureRecognizer(const GestureRecognizer& preventingRecognizer) const override;

  private:
    std::weak_ptr<View> overlayView_;
    bool hasOverlayView_ = false;
    bool onTouchDown_ = false;
    bool endedBeforeReset_ = false;  // whether the last gesture was recognized
};

}  // namespace ui
