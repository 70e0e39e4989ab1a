#pragma once
// The content screen's cast job, as a component the screen owns: the cast button on the bar while a
// receiver is known, the one-time cast introduction pointing at it, the casting bar along the bottom
// while a receiver casts, and opening the player of the item being cast.
//
//   void VLRootViewController::castDeviceAvailable() { cast_.deviceAvailable(*this); }
//   void VLRootViewController::updateDisplayForCastState() { cast_.updateForCastState(*this); }
//
// The screen stays the owner of what subclasses override (the hooks castDeviceAvailable,
// noCastDevicesAvailble, castButtonPressed, castAdjustScrollView and displayPlaybackControls); the
// component calls them back. It holds the screen weakly in everything it hands out. Main thread only.

#include <memory>

#include "ui/Transitioning.h"

class VLCastBar;
class VLCastButton;
class VLRootViewController;

class VLContentScreenCast {
  public:
    // A receiver is known: adds the cast button (tablet: rightmost; phone: left of the search button)
    // and offers the introduction; no receiver: the screen's noCastDevicesAvailble.
    void deviceAvailable(VLRootViewController& screen);
    // Takes the cast button off the bar.
    void removeButton(VLRootViewController& screen);
    // The introduction, once per installation, when the screen can show it now; else after the
    // start-up screens are dismissed, or once the screen has appeared when it is in no window yet.
    void showIntroduction(VLRootViewController& screen);
    // The screen is on screen: the introduction that waited for a window.
    void screenDidAppear(VLRootViewController& screen);
    void fullScreenModalDismissed(VLRootViewController& screen);
    // The casting bar while casting (and the screen shows one), none otherwise.
    void updateForCastState(VLRootViewController& screen);
    // The player of the item being cast (or the navigator's), after the device sheet on a phone.
    void displayPlaybackControls(VLRootViewController& screen);

    const std::shared_ptr<VLCastBar>& castBar() const { return castBar_; }
    const std::shared_ptr<VLCastButton>& castButton() const { return castButton_; }
    const ui::AnimatedTransitioningPtr& modalTransition() const { return modalTransition_; }
    bool showIntroductionAfterLoad() const { return showIntroductionAfterLoad_; }

  private:
    std::shared_ptr<VLCastBar> castBar_;
    std::shared_ptr<VLCastButton> castButton_;
    ui::AnimatedTransitioningPtr modalTransition_;
    bool showIntroductionAfterLoad_ = false;
    // Offered while the screen was in no window: a presentation then is never seen and would hold
    // the screen's next dismissal.
    bool showIntroductionOnAppear_ = false;
};
