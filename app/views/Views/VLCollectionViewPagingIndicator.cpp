/*
 * Shows a centred frame animation that starts as soon as the view is set up. Code and nib
 * construction differ only in who supplies the spinner; both end in setup, which finds it through
 * a weak outlet.
 */
#include "Views/VLCollectionViewPagingIndicator.h"

#include <string>
#include <vector>

#include "Theme/UIColor+LumenoTheme.h"
#include "ui/Nib.h"

namespace {

constexpr double kSpinnerSize = 20;

std::shared_ptr<ui::ImageView> makeSpinner(const gfx::Rect& bounds) {
    auto spinner = ui::View::createFromNib<ui::ImageView>();
    // In 320 x 40 bounds the spinner lands at (150, 10); the four flexible margins keep it centred
    // when the view resizes.
    spinner->setFrame({(bounds.width() - kSpinnerSize) / 2, (bounds.height() - kSpinnerSize) / 2,
                       kSpinnerSize, kSpinnerSize});
    spinner->setAutoresizingMask(
        ui::AutoresizingMask::FlexibleLeftMargin | ui::AutoresizingMask::FlexibleRightMargin |
        ui::AutoresizingMask::FlexibleTopMargin | ui::AutoresizingMask::FlexibleBottomMargin);
    return spinner;
}

}  // namespace

void VLCollectionViewPagingIndicator::initWithFrame(const gfx::Rect& frame) {
    CollectionReusableView::initWithFrame(frame);
    // In code there is no nib to supply the outlet.
    ownSpinner_ = makeSpinner(bounds());
    addSubview(ownSpinner_);
    // The outlet must be set before setup, which otherwise colours the background and returns
    // without animating.
    activityImageView_ = ownSpinner_;
    setup();
}

void VLCollectionViewPagingIndicator::awakeFromNib() {
    CollectionReusableView::awakeFromNib();
    setup();
}

void VLCollectionViewPagingIndicator::setup() {
    setBackgroundColor(LumenoTheme::defaultBackgroundColor());
    auto spinner = activityImageView();
    if (!spinner) return;
    std::vector<gfx::ImagePtr> frames;
    for (int i = 1; i <= 8; ++i) frames.push_back(gfx::Image::named("loading_small_" + std::to_string(i)));
    spinner->setAnimationImages(std::move(frames));
    // Eight frames in 0.6 s show each for 0.075 s.
    spinner->setAnimationDuration(kAnimationDuration);
    spinner->startAnimating();
}

void VLCollectionViewPagingIndicator::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto indicator = ui::View::createFromNib<VLCollectionViewPagingIndicator>();
        indicator->setFrame({0, 0, 320, 40});
        // Centring reads the bounds, so the indicator is given its frame first.
        auto spinner = makeSpinner(indicator->bounds());
        indicator->addSubview(spinner);
        indicator->setActivityImageView(spinner);
        // Waking comes last because setup starts the animation through the outlet just set.
        indicator->awakeFromNib();
        return std::static_pointer_cast<ui::View>(indicator);
    });
}
