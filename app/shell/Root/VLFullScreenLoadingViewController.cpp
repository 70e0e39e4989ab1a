/*
 * Shows the tenant's logo with a spinner below it and fades out when asked. viewDidLoad builds a
 * group of fixed size, pins it with constraints, and then calls the three setup methods, which
 * rely on the views and the top constraint already being there. Inside the group the logo and
 * spinner are placed by frames, so only the group takes part in the constraints. The distance from
 * the top comes from topConstantForCurrentDevice.
 */
#include "Root/VLFullScreenLoadingViewController.h"

#include "API/VLDiscriminator.h"
#include "Theme/AdultModeTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/VLActivityIndicatorView.h"
#include "foundation/Device.h"
#include "ui/Animation.h"
#include "ui/ImageView.h"
#include "ui/LayoutConstraint.h"

namespace {

// The group is 280 wide and 100 + 24 + 37 = 161 high: logo, gap and spinner.
constexpr double kGroupWidth = 280;
constexpr double kFullScreenLoadingViewControllerLogoHeight = 100;
constexpr double kSpinnerSize = 37;
constexpr double kSpinnerGap = 24;

}  // namespace

double VLFullScreenLoadingViewController::topConstantForCurrentDevice() {
    auto& environment = VLAppEnvironment::current();
    auto& device = environment.device();
    // Any idiom other than the phone's is laid out as a tablet.
    if (!environment.isPhone()) {
        // Only the two portrait values give 450; every other orientation, an unknown one included,
        // gives 322.
        auto orientation = device.statusBarOrientation();
        const bool portrait = orientation == fnd::InterfaceOrientation::Portrait ||
                              orientation == fnd::InterfaceOrientation::PortraitUpsideDown;
        return portrait ? 450.0 : 322.0;
    }
    // An exact match on the screen height: 568 gives 225, and any other phone height gives 217.
    return device.mainScreenBounds().height == 568.0 ? 225.0 : 217.0;
}

void VLFullScreenLoadingViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto group = ui::View::create(
        {{0, 0}, {kGroupWidth, kFullScreenLoadingViewControllerLogoHeight + kSpinnerGap + kSpinnerSize}});
    group->setAccessibilityIdentifier("loadingGroup");
    // Without this the group's frame would be turned into constraints of its own, which would
    // conflict with the ones added below.
    group->setTranslatesAutoresizingMaskIntoConstraints(false);
    view()->addSubview(group);
    logoView_ =
        ui::View::create<ui::ImageView>({{0, 0}, {kGroupWidth, kFullScreenLoadingViewControllerLogoHeight}});
    logoView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    logoView_->setAccessibilityIdentifier("logoView");
    group->addSubview(logoView_);
    activityIndicator_ = ui::View::create<VLActivityIndicatorView>();
    // The spinner takes the size of its frames (its own init drops any frame given); centred under the logo.
    gfx::Size spinnerSize = activityIndicator_->intrinsicContentSize();
    // An empty size in either direction falls back to a 37-point square. That places the spinner
    // at x = (280 - 37) / 2 = 121.5 and y = 100 + 24 = 124 in the group.
    if (spinnerSize.width <= 0 || spinnerSize.height <= 0) spinnerSize = {kSpinnerSize, kSpinnerSize};
    activityIndicator_->setFrame(
        {{(kGroupWidth - spinnerSize.width) / 2, kFullScreenLoadingViewControllerLogoHeight + kSpinnerGap},
         spinnerSize});
    group->addSubview(activityIndicator_);

    // Made without a distance and kept as a member, because setupConstraints sets its constant
    // later.
    topLayoutConstraint_ = ui::LayoutConstraint::constraintWithItem(
        group, ui::LayoutAttribute::Top, ui::LayoutRelation::Equal, view(), ui::LayoutAttribute::Top);
    view()->addConstraint(topLayoutConstraint_);
    view()->addConstraint(ui::LayoutConstraint::constraintWithItem(group, ui::LayoutAttribute::CenterX,
                                                                   ui::LayoutRelation::Equal, view(),
                                                                   ui::LayoutAttribute::CenterX));
    // Width and height relate to no other view, hence the null item. The group's children do not
    // define its size through constraints, so it has to be given here.
    group->addConstraint(ui::LayoutConstraint::constraintWithItem(
        group, ui::LayoutAttribute::Width, ui::LayoutRelation::Equal, nullptr,
        ui::LayoutAttribute::NotAnAttribute, 1, kGroupWidth));
    group->addConstraint(ui::LayoutConstraint::constraintWithItem(
        group, ui::LayoutAttribute::Height, ui::LayoutRelation::Equal, nullptr,
        ui::LayoutAttribute::NotAnAttribute, 1,
        kFullScreenLoadingViewControllerLogoHeight + kSpinnerGap + kSpinnerSize));

    // The order against the code above is what counts: theming needs the view, setupConstraints
    // the top constraint and setupLogoImageView the logo view, and each is used without a null
    // check.
    setupTheming();
    setupConstraints();
    setupLogoImageView();
    activityIndicator_->startAnimating();
}

void VLFullScreenLoadingViewController::setupTheming() {
    theme_ = AdultModeTheme::singleton();
    theme_->applyToView(*view(), ThemeViewType::Default);
}

void VLFullScreenLoadingViewController::setupConstraints() {
    // Nothing here follows a rotation; after one, this has to be called again for the constant to
    // change.
    topLayoutConstraint_->setConstant(topConstantForCurrentDevice());
}

void VLFullScreenLoadingViewController::setupLogoImageView() {
    // The block holds the logo view weakly, so it does not keep the view alive and does nothing if
    // the view has gone. The image is looked up when the block runs, not when it is made.
    std::weak_ptr<ui::ImageView> weakLogo = logoView_;
    ui::View::transitionWithView(logoView_, 0.15, ui::AnimationOptions::TransitionNone,
                                 [weakLogo] {
                                     if (auto logo = weakLogo.lock())
                                         logo->setImage(VLDiscriminator::logoImageForCurrentTenant());
                                 },
                                 {});
}

void VLFullScreenLoadingViewController::hideAnimatedWithCompletion(std::function<void(bool)> completion) {
    // Held weakly so that a pending fade does not keep the view alive. Only the alpha changes: the
    // view stays in its hierarchy, and taking it away is up to the caller, for example in the
    // completion.
    std::weak_ptr<ui::View> weakView = view();
    ui::View::animate(
        0.6,
        [weakView] {
            if (auto shown = weakView.lock()) {
                shown->setAlpha(0);
                // Carries out any pending layout inside the animation, so that it moves along with
                // the fade instead of jumping.
                shown->layoutIfNeeded();
            }
        },
        [completion = std::move(completion)](bool finished) {
            // An empty std::function would throw when called, hence the test.
            if (completion) completion(finished);
        });
}
