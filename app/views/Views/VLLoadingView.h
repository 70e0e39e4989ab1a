#pragma once
// The loading overlay: a full-screen backdrop in the default background colour with the application's
// spinner, faded in while content loads. Built by the nib "VLLoadingView" (see registerNib).
//
// Shown means unhidden at alpha 1 with the spinner running; hidden means alpha 0, hidden, spinner
// stopped. Whichever of animateIn and animateHide was asked last wins, however their fades overlap.

#include <memory>

#include "Views/MTLoadingViewController.h"
#include "ui/LayoutConstraint.h"
#include "ui/View.h"

class VLActivityIndicatorView;

class VLLoadingView : public ui::View, public MTLoadingView {
  public:
    static constexpr const char* kNibName = "VLLoadingView";

    std::string className() const override { return "VLLoadingView"; }
    void awakeFromNib() override;

    // True: animateIn shows the overlay at once, without a fade and without starting the spinner.
    bool preventDefaultAnimation() const { return preventDefaultAnimation_; }
    void setPreventDefaultAnimation(bool prevent) { preventDefaultAnimation_ = prevent; }

    std::shared_ptr<VLActivityIndicatorView> activityIndicator() const { return activityIndicator_.lock(); }
    void setActivityIndicator(const std::shared_ptr<VLActivityIndicatorView>& view) {
        activityIndicator_ = view;
    }
    // The spinner's vertical position; screens change its constant to move the spinner.
    ui::LayoutConstraintPtr yAlignmentConstraint() const { return yAlignmentConstraint_.lock(); }
    void setYAlignmentConstraint(const ui::LayoutConstraintPtr& constraint) {
        yAlignmentConstraint_ = constraint;
    }

    void animateIn() override;
    void animateHide() override;
    void setContentHidden(bool) override {}

    static void registerNib();

  private:
    bool preventDefaultAnimation_ = false;
    bool wantsShown_ = false;  // what the last animateIn or animateHide asked for
    std::weak_ptr<VLActivityIndicatorView> activityIndicator_;
    std::weak_ptr<ui::LayoutConstraint> yAlignmentConstraint_;
};
