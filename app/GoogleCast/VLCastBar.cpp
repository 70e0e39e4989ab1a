/*
 * Builds and places the bar shown while casting: a blurred background, a two-line title, a
 * progress strip and a play button. Both init paths go through one setup that creates the parts;
 * setting a cast manager then fills in the text from its current item and device. Attaching pins
 * the bar to the bottom of a view and makes room for it in a scroll view, and removal takes that
 * room away again.
 */
#include "GoogleCast/VLCastBar.h"

#include "API/VLDiscriminator.h"
#include "GoogleCast/VLCastManager.h"
#include "Model/VLItem.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIFont+LumenoTheme.h"
#include "Views/VLBlurView.h"
#include "Views/VLPlayProgressBar.h"
#include "foundation/Bundle.h"
#include "graphics/Image.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/Nib.h"
#include "ui/ScrollView.h"

void VLCastBar::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        // Made at its size, so that the parts it places from its bounds get their real frames.
        auto bar = ui::View::create<VLCastBar>(gfx::Rect{{0, 0}, {320, kHeight}});
        bar->awakeFromNib();
        return std::static_pointer_cast<ui::View>(bar);
    });
}

void VLCastBar::initWithFrame(const gfx::Rect& frame) {
    ui::View::initWithFrame(frame);
    setup();
}

void VLCastBar::initWithCoder() {
    ui::View::initWithCoder();
    setup();
}

// Runs once per bar, since a second call would add a second set of parts. It uses
// shared_from_this, so it can't be moved into the constructor, where no shared_ptr owns the bar
// yet.
void VLCastBar::setup() {
    // The frames come from the size at this moment and the autoresizing masks adapt them later. At
    // 320 wide the label spans 12 to 264 (320 - 68 = 252 wide) and the button starts at 276,
    // leaving a gap of 12.
    const gfx::Rect area = bounds();
    blurView_ = ui::View::create<VLBlurView>(area);
    blurView_->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                   ui::AutoresizingMask::FlexibleHeight);
    // Added first so that it lies behind the other parts.
    addSubview(blurView_);
    titleLabel_ =
        ui::View::create<ui::Label>(gfx::Rect{{12, 2}, {area.size.width - 68, area.size.height - 6}});
    titleLabel_->setNumberOfLines(2);
    titleLabel_->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth);
    addSubview(titleLabel_);
    playProgressBar_ =
        ui::View::create<VLPlayProgressBar>(gfx::Rect{{0, area.size.height - 2}, {area.size.width, 2}});
    playProgressBar_->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                          ui::AutoresizingMask::FlexibleTopMargin);
    addSubview(playProgressBar_);
    playPauseButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    playPauseButton_->setFrame({{area.size.width - 44, 0}, {44, 44}});
    playPauseButton_->setAutoresizingMask(ui::AutoresizingMask::FlexibleLeftMargin);
    addSubview(playPauseButton_);
    tapGestureRecognizer_ = ui::GestureRecognizer::create<ui::TapGestureRecognizer>();
    ui::addGestureRecognizer(shared_from_this(), tapGestureRecognizer_);
}

void VLCastBar::setCastManager(std::shared_ptr<VLCastManager> manager) {
    // Stored before configuring, because the text takes the device name from castManager_. Without
    // a manager or a current item the bar keeps its earlier text.
    castManager_ = std::move(manager);
    configureWithAssetItem(castManager_ ? castManager_->currentCastingItem() : nullptr);
}

void VLCastBar::configureWithAssetItem(const std::shared_ptr<VLItem>& item) {
    if (!item) return;
    std::string first = item->title();
    std::string device = castManager_ && castManager_->connectedDevice()
                             ? castManager_->connectedDevice()->friendlyName
                             : std::string();
    std::string casting = fnd::Bundle::main().localizedString("Casting to %@");
    // Puts the device name in place of the first "%@", two characters long. A translation without
    // the placeholder is shown as it is, and with no connected device the name is empty.
    if (auto at = casting.find("%@"); at != std::string::npos) casting.replace(at, 2, device);
    titleLabel_->setText(first + "\n" + casting);
    playPauseButton_->setTintColor(LumenoTheme::dezodiBlueColor());
    playPauseButton_->setImage(gfx::Image::named("btn_play"), ui::ControlState::Normal);
}

void VLCastBar::attachToSuperView(const std::shared_ptr<ui::View>& view,
                                  const std::shared_ptr<ui::ScrollView>& scrollView) {
    if (!view) return;
    // The view and its constraints are set up just when the bar isn't in this view yet, so a
    // repeated call adds no duplicate constraints.
    if (superview() != view) {
        view->addSubview(shared_from_this());
        // Turned off so that the constraints below alone decide the frame, with nothing derived
        // from the autoresizing mask.
        setTranslatesAutoresizingMaskIntoConstraints(false);
        ui::VisualFormatViews views{{"bar", shared_from_this()}};
        view->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat("|[bar]|", {}, {}, views));
        view->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat("V:[bar]|", {}, {}, views));
        addConstraint(ui::LayoutConstraint::constraintWithItem(
            shared_from_this(), ui::LayoutAttribute::Height, ui::LayoutRelation::Equal, nullptr,
            ui::LayoutAttribute::NotAnAttribute, 1, kHeight));
    }
    // Outside the check above, so each call with a scroll view adds kHeight and needs one matching
    // removal.
    if (scrollView) adjustInsets(*scrollView, kHeight);
}

// Pass the scroll view given to attachToSuperView; this takes kHeight off again whether or not the
// bar was in a view.
void VLCastBar::removeFromSuperviewAdjustingScrollView(const std::shared_ptr<ui::ScrollView>& scrollView) {
    removeFromSuperview();
    if (scrollView) adjustInsets(*scrollView, -kHeight);
}

// Changes the bottom insets relative to their current values, so insets set by others survive and
// +kHeight followed by -kHeight restores them.
void VLCastBar::adjustInsets(ui::ScrollView& scrollView, double delta) {
    gfx::EdgeInsets content = scrollView.contentInset();
    content.bottom += delta;
    scrollView.setContentInset(content);
    gfx::EdgeInsets indicators = scrollView.scrollIndicatorInsets();
    indicators.bottom += delta;
    scrollView.setScrollIndicatorInsets(indicators);
}
