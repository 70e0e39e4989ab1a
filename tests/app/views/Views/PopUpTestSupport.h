#pragma once
// A dismiss delegate put between a pop-up and the screen that presented it, counting the backdrop's
// calls and handing each on, for tests that compare what reaches the screen from a tap and from Escape.
//
//   auto counting = std::make_shared<vtest::CountingDismissDelegate>(popUp->dismissDelegate());
//   popUp->setDismissDelegate(counting);          // held weakly by the pop-up: the test keeps it
//   ...
//   EXPECT_EQ(counting->calls, 1);

#include <memory>

#include "Views/PopUpPresentationController.h"

namespace vtest {

class CountingDismissDelegate : public PopUpPresentationControllerDismissDelegate {
  public:
    explicit CountingDismissDelegate(const std::shared_ptr<PopUpPresentationControllerDismissDelegate>& to)
        : to_(to) {}
    void popUpPresentationControllerDismissButtonPressed(PopUpPresentationController& popUp) override {
        ++calls;
        if (auto to = to_.lock()) to->popUpPresentationControllerDismissButtonPressed(popUp);
    }
    int calls = 0;

  private:
    std::weak_ptr<PopUpPresentationControllerDismissDelegate> to_;
};

}  // namespace vtest
