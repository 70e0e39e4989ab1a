/*
 * Fades a loading overlay in and out and runs its spinner to match. Both directions record the
 * latest request in wantsShown_ before they animate, and each completion checks that flag, so an
 * outdated fade can't undo a newer request. The nib factory centres the spinner and connects it
 * before waking the overlay.
 */
#include "Views/VLLoadingView.h"

#include "Theme/UIColor+LumenoTheme.h"
#include "Views/VLActivityIndicatorView.h"
#include "ui/Nib.h"

namespace {
constexpr double kLoadingViewFadeDuration = 0.3;
}

void VLLoadingView::awakeFromNib() {
    ui::View::awakeFromNib();
    setBackgroundColor(LumenoTheme::defaultBackgroundColor());
}

void VLLoadingView::animateIn() {
    wantsShown_ = true;
    // The immediate path shows the overlay without a fade and returns before the code that starts
    // the spinner. animateHide doesn't look at this flag and still fades.
    if (preventDefaultAnimation_) {
        setAlpha(1);
        setHidden(false);
        return;
    }
    // The view must be unhidden before the fade, since a hidden view would not show its opacity
    // changing.
    setHidden(false);
    auto weak = std::weak_ptr<ui::View>(shared_from_this());
    ui::View::animate(
        kLoadingViewFadeDuration,
        [weak] {
            if (auto self = weak.lock()) self->setAlpha(1);
        },
        [weak](bool) {
            // The cast of an expired reference gives null, which the check below catches. If
            // animateHide is called 0.1 seconds into a fade-in, wantsShown_ is already false here
            // and the spinner isn't started.
            auto self = std::static_pointer_cast<VLLoadingView>(weak.lock());
            // A hide asked for since then has the last word: never spin behind a hidden overlay.
            if (!self || !self->wantsShown_) return;
            if (auto spinner = self->activityIndicator()) spinner->startAnimating();
        });
}

void VLLoadingView::animateHide() {
    wantsShown_ = false;
    auto weak = std::weak_ptr<ui::View>(shared_from_this());
    ui::View::animate(
        kLoadingViewFadeDuration,
        [weak] {
            if (auto self = weak.lock()) self->setAlpha(0);
        },
        [weak](bool) {
            auto self = std::static_pointer_cast<VLLoadingView>(weak.lock());
            // Shown again since then: the later fade-in stands.
            if (!self || self->wantsShown_) return;
            // Hiding waits for the end of the fade; done earlier, it would cut the fade short. The
            // spinner stops only now, so it keeps turning while the overlay fades.
            self->setHidden(true);
            if (auto spinner = self->activityIndicator()) spinner->stopAnimating();
        });
}

void VLLoadingView::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto overlay = ui::View::createFromNib<VLLoadingView>();
        overlay->setFrame({0, 0, 320, 480});
        overlay->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                     ui::AutoresizingMask::FlexibleHeight);
        auto spinner = ui::View::createFromNib<VLActivityIndicatorView>();
        spinner->setAccessibilityIdentifier("loadingSpinner");
        spinner->setTranslatesAutoresizingMaskIntoConstraints(false);
        overlay->addSubview(spinner);
        auto centreX = ui::LayoutConstraint::constraintWithItem(spinner, ui::LayoutAttribute::CenterX,
                                                                ui::LayoutRelation::Equal, overlay,
                                                                ui::LayoutAttribute::CenterX);
        auto centreY = ui::LayoutConstraint::constraintWithItem(spinner, ui::LayoutAttribute::CenterY,
                                                                ui::LayoutRelation::Equal, overlay,
                                                                ui::LayoutAttribute::CenterY);
        // Changing this constraint's constant moves the spinner up or down from the centre; it is
        // also kept as an outlet below.
        centreY->setIdentifier("yAlignmentConstraint");
        overlay->addConstraints({centreX, centreY});
        overlay->setActivityIndicator(spinner);
        overlay->setYAlignmentConstraint(centreY);
        spinner->awakeFromNib();
        overlay->awakeFromNib();
        return std::static_pointer_cast<ui::View>(overlay);
    });
}
