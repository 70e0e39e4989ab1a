/*
 * Drives the phone's cast sheet by joining the built views to a picker model. The model reports
 * back through the device, state and periodic callbacks, and the sheet answers by rewriting
 * constraint constants, alphas and texts in views_; taps and the slider go the other way, into the
 * model. loadView has to fill views_ before viewDidLoad wires targets and draws the first state.
 * The list height constraint is shared by the orientation code, the device callbacks and the three
 * state methods, so the last writer decides it.
 */
#include "GoogleCast/VLChromecastActionSheet.h"

#include <algorithm>

#include "GoogleCast/VLCustomActionSheetCell.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Utilities/UIImageView+VLNetworking.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Weak.h"
#include "graphics/Image.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/Slider.h"

void VLChromecastActionSheet::loadView() {
    views_ = VLCastViewBuilder::buildSheet();
    setView(views_.root);
}

// The model gets a weak handle because the sheet owns the model, and a strong one kept there would
// form a cycle that outlives the screen.
void VLChromecastActionSheet::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto self = fnd::sharedSelf(this);
    std::weak_ptr<VLChromecastActionSheet> weak = self;
    model_->start(weak, 0.5);

    // cellForRowAtIndexPath dequeues by this identifier and casts to this class, so both must
    // change together, and the registration has to come before the list asks for rows.
    views_.tableView->registerClass<VLCustomActionSheetCell>("Cell");
    views_.tableView->setDataSource(self);
    views_.tableView->setDelegate(self);
    views_.tableView->reloadData();

    views_.cancelButton->addTarget(self, &VLChromecastActionSheet::cancelTapped,
                                   ui::ControlEvents::TouchUpInside);
    views_.disconnectButton->addTarget(self, &VLChromecastActionSheet::disconnectTapped,
                                       ui::ControlEvents::TouchUpInside);
    views_.playPauseButton->addTarget(self, &VLChromecastActionSheet::playPauseTapped,
                                      ui::ControlEvents::TouchUpInside);
    views_.castVolumeSlider->addTarget(self, &VLChromecastActionSheet::volumeSliderChanged,
                                       ui::ControlEvents::ValueChanged);
    auto showPlayerTap = ui::GestureRecognizer::create<ui::TapGestureRecognizer>();
    showPlayerTap->addTarget(weak, &VLChromecastActionSheet::showPlayer);
    ui::addGestureRecognizer(views_.itemImageView, showPlayerTap);

    updateCastState();
    // showPlayingState leaves the play/pause icon and the slider value alone, so the first values
    // are set here; later ones arrive through castStatusChanged and periodicUpdate.
    setPlayPauseImage(model_->isPlaying());
    periodicUpdate();
    configureViewForOrientation(ui::Application::shared().statusBarOrientation());
}

void VLChromecastActionSheet::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    configureViewForOrientation(ui::Application::shared().statusBarOrientation());
}

void VLChromecastActionSheet::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    // A sheet that still has a presenter, for example one covered by another screen, keeps its
    // model running; the model stops only once the presenter is gone.
    if (!presentingViewController()) model_->stop();
}

void VLChromecastActionSheet::willRotateToInterfaceOrientation(fnd::InterfaceOrientation orientation,
                                                               double duration) {
    ui::ViewController::willRotateToInterfaceOrientation(orientation, duration);
    // Uses the orientation being rotated to, since the status bar may still report the old one at
    // this point.
    configureViewForOrientation(orientation);
}

void VLChromecastActionSheet::configureViewForOrientation(fnd::InterfaceOrientation orientation) {
    // The constraints exist only after loadView, so an earlier call has nothing to adjust;
    // viewDidLoad and viewWillAppear apply the orientation later.
    if (!isViewLoaded()) return;
    VLCastViewBuilder::layOutSheet(views_, orientation);
    // Caps the list at 70 points less than the view's height: in a view 320 points high, a list
    // wanting 400 gets 250, while one wanting 200 keeps 200.
    views_.tableHeightConstraint->setConstant(
        std::min(heightForTableView(), view()->bounds().size.height - 70));
    view()->setNeedsLayout();
}

// The constant changes first and the layout pass runs inside the animation block, which is what
// makes the height glide instead of jump. The block holds the root view weakly, so it does nothing
// if the view has gone.
void VLChromecastActionSheet::deviceWentOnline() {
    views_.tableHeightConstraint->setConstant(heightForTableView());
    std::weak_ptr<ui::View> root = view();
    ui::View::animate(0.3, [root] {
        if (auto v = root.lock()) v->layoutIfNeeded();
    });
    views_.tableView->reloadData();
}

// Height and rows are both recomputed from the model's current count, so a receiver leaving needs
// the same work as one arriving.
void VLChromecastActionSheet::deviceWentOffline() {
    deviceWentOnline();
}

void VLChromecastActionSheet::updateCastState() {
    model_->showFace(*this);
    view()->setNeedsLayout();
}

// Alpha 0 alone would leave the button's space in the stack, so its height and spacing drop to 0
// as well, and the list takes its height from the receiver count.
void VLChromecastActionSheet::showDisconnectedState() {
    views_.castHeaderContainer->setAlpha(0);
    views_.disconnectButton->setAlpha(0);
    views_.disconnectButtonHeight->setConstant(0);
    views_.disconnectSpacing->setConstant(0);
    views_.tableView->reloadData();
    views_.tableHeightConstraint->setConstant(heightForTableView());
}

// Sets the same alphas and constants as showPlayingState, so moving directly between the two
// leaves nothing behind from the other. A property added to one belongs in both. The list is
// collapsed to height 0, not hidden.
void VLChromecastActionSheet::showConnectedState() {
    views_.castHeaderContainer->setAlpha(1);
    views_.castHeaderHeight->setConstant(145);
    views_.readyToCastLabel->setAlpha(1);
    views_.castDeviceLabel->setText(model_->receiverName());
    views_.chromecastImageView->setAlpha(1);
    views_.titleLabel->setAlpha(0);
    views_.itemImageView->setAlpha(0);
    views_.playPauseButton->setAlpha(0);
    views_.castVolumeSlider->setAlpha(0);
    views_.disconnectButton->setAlpha(1);
    views_.disconnectButtonHeight->setConstant(44);
    views_.disconnectSpacing->setConstant(8);
    views_.tableHeightConstraint->setConstant(0);
}

// The panel grows from 145 to 292 points, 147 more than in the connected state, to hold the title,
// poster and controls.
void VLChromecastActionSheet::showPlayingState() {
    views_.castHeaderContainer->setAlpha(1);
    views_.castHeaderHeight->setConstant(292);
    views_.readyToCastLabel->setAlpha(0);
    views_.castDeviceLabel->setText(model_->receiverName());
    views_.chromecastImageView->setAlpha(1);
    views_.titleLabel->setAlpha(1);
    views_.itemImageView->setAlpha(1);
    views_.playPauseButton->setAlpha(1);
    views_.castVolumeSlider->setAlpha(1);
    views_.disconnectButton->setAlpha(1);
    views_.disconnectButtonHeight->setConstant(44);
    views_.disconnectSpacing->setConstant(8);
    views_.tableHeightConstraint->setConstant(0);
    auto item = model_->nowPlayingItem();
    double width = views_.titleLabel->preferredMaxLayoutWidth();
    // A preferred width of 0 means none has been set, so it is passed as no limit; a width of 200
    // is passed on as 200 and shortens the first line.
    views_.titleLabel->setAttributedText(
        VLCastNowPlayingText(item, width > 0 ? std::optional<double>(width) : std::nullopt, false));
    // The item and its poster URL can each be missing; either case skips the image request, with
    // the text already set.
    if (item)
        if (auto poster = VLItemClassification::imageURLForType(*item, 2u))
            VLNetworking::setImageWithURLConstrainedToSize(views_.itemImageView, poster->absoluteString(),
                                                           views_.itemImageView->bounds().size);
}

void VLChromecastActionSheet::setPlayPauseImage(bool playing) {
    views_.playPauseButton->setImage(gfx::Image::named(playing ? "btn_pause_blue" : "btn_play"),
                                     ui::ControlState::Normal);
}

// Disconnects while the model is still running; the dismissal can lead to viewDidDisappear, which
// stops it.
void VLChromecastActionSheet::disconnectTapped() {
    model_->disconnect();
    dismissViewControllerAnimated(true);
}

void VLChromecastActionSheet::cancelTapped() {
    dismissViewControllerAnimated(true);
}

void VLChromecastActionSheet::playPauseTapped() {
    // The optional tells "no result" from "paused": an empty one leaves the icon alone, while one
    // holding false still enters the branch and shows btn_play.
    if (auto playing = model_->togglePlayback()) setPlayPauseImage(*playing);
}

void VLChromecastActionSheet::volumeSliderChanged() {
    model_->setVolume(static_cast<float>(views_.castVolumeSlider->value()));
}

void VLChromecastActionSheet::castStatusChanged() {
    setPlayPauseImage(model_->isPlaying());
}

void VLChromecastActionSheet::periodicUpdate() {
    // Without a cast manager there is no volume to read, so the slider keeps its position.
    if (VLAppEnvironment::current().castManager()) views_.castVolumeSlider->setValue(model_->volume());
}

void VLChromecastActionSheet::showPlayer() {
    // The delegate is held weakly and may be gone, in which case the tap does nothing. The sheet
    // does not dismiss itself here.
    if (auto delegate = castMenuDelegate()) delegate->displayPlaybackControls();
}

std::size_t VLChromecastActionSheet::numberOfItemsInTableView() const {
    return model_->numberOfReceivers();
}

// Uses the same count as numberOfRowsInSection, so the height and the rows the list asks for stay
// in step.
double VLChromecastActionSheet::heightForTableView() const {
    return VLCastViewBuilder::listHeight(numberOfItemsInTableView());
}

std::size_t VLChromecastActionSheet::numberOfRowsInSection(ui::TableView&, std::size_t) {
    return numberOfItemsInTableView();
}

std::shared_ptr<ui::TableViewCell> VLChromecastActionSheet::cellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<VLCustomActionSheetCell>(
        tableView.dequeueReusableCellWithIdentifier("Cell", indexPath));
    const auto device = model_->receiverAt(indexPath.row);
    // A cell of another class comes out of the cast as null and is returned so; a row with no
    // receiver behind it returns its cell with the labels untouched.
    if (!cell || !device) return cell;
    cell->titleLabel()->setText(device->friendlyName);
    cell->deviceNameLabel()->setText(device->modelName);
    return cell;
}

void VLChromecastActionSheet::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    // The sheet closes only if the model accepts the choice; otherwise it stays open for another
    // pick.
    if (model_->chooseReceiverAt(indexPath.row)) dismissViewControllerAnimated(true);
}
