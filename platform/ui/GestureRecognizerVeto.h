#pragma once
// A view under a touch (a control, typically) that may keep other views' recognizers from beginning,
// so that its own action wins over, say, a tap recognizer on its superview. Views adopt it by
// inheritance; the recognizers attached to the view itself are not asked about. It is asked when a
// recognizer that received the touch would begin or recognize, after that recognizer's delegate has
// agreed (GestureRecognizer.h).

namespace ui {

class GestureRecognizer;

class GestureRecognizerVeto {
  public:
    virtual ~GestureRecognizerVeto() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) = 0;
};

}  // namespace ui
