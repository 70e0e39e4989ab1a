/*
 * Runs the tablet's cast popover as a view that manages its own life in a host view. Creation
 * builds the parts and starts the model, showInView places the popover and installs a tap
 * recognizer on the host, and hidePopover undoes both and stops the model. In between, the model's
 * callbacks redraw the panel and the list, and the controls call back into the model. shown_ marks
 * the time between showing and hiding, and keeps the window callback from hiding twice.
 */
#include "GoogleCast/VLChromecastPopover.h"

#include "GoogleCast/VLCastLayout.h"
#include "Views/VLPopoverTableViewCell.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Weak.h"
#include "graphics/Image.h"
#include "ui/Button.h"
#include "ui/Event.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/Slider.h"

// build has to run before setup, which uses the views it creates.
void VLChromecastPopover::initWithFrame(const gfx::Rect& frame) {
    ui::View::initWithFrame(frame);
    build();
    setup();
}

void VLChromecastPopover::build() {
    views_ = VLCastViewBuilder::buildPopover(*this);
    // The popover owns this recognizer through views_, so the target is weak to avoid a cycle.
    views_.showPlayerGestureRecognizer->addTarget(std::weak_ptr<VLChromecastPopover>(fnd::sharedSelf(this)),
                                                  &VLChromecastPopover::showPlayer);
}

void VLChromecastPopover::setup() {
    auto self = fnd::sharedSelf(this);
    model_->start(std::weak_ptr<VLChromecastPopover>(self));
    views_.tableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    views_.tableView->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    views_.tableView->reloadData();
    views_.disconnectButton->addTarget(self, &VLChromecastPopover::disconnectTapped,
                                       ui::ControlEvents::TouchUpInside);
    views_.playPauseButton->addTarget(self, &VLChromecastPopover::playPauseTapped,
                                      ui::ControlEvents::TouchUpInside);
    views_.volumeSlider->addTarget(self, &VLChromecastPopover::volumeSliderChanged,
                                   ui::ControlEvents::ValueChanged);
    // Draws the first state. showPlayingState also sets the icon and the volume, so no separate
    // calls are needed for them.
    updateCastState();
}

// A null view returns before anything changes: no notification is posted and shown_ stays as it
// was.
void VLChromecastPopover::showInView(const std::shared_ptr<ui::View>& view) {
    using A = ui::LayoutAttribute;
    if (!view) return;
    auto self = fnd::sharedSelf(this);
    // Without this, constraints generated from the frame would compete with the ones added below.
    setTranslatesAutoresizingMaskIntoConstraints(false);
    view->addSubview(self);
    addConstraint(VLCastLayout::fixed(self, A::Width, kWidth));
    ui::VisualFormatViews views{{"view", self}};
    // Pins the right edge 10 points inside the host, so in a host 1024 points wide it lies at
    // 1014; the fixed width then places the left edge. The vertical format below pins only the
    // top, leaving the height to the popover's own constraints.
    view->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat("[view]-(10)-|", {}, {}, views));
    view->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat("V:|-[view]", {}, {}, views));
    host_ = view;
    // Set only after addSubview, so a didMoveToWindow call made while the popover is being added
    // cannot hide it.
    shown_ = true;
    // Also what Escape closes.
    popoverTapGestureRecognizer_ = ui::GestureRecognizer::create<ui::OutsideTapGestureRecognizer>();
    popoverTapGestureRecognizer_->addTarget(std::weak_ptr<VLChromecastPopover>(self),
                                            &VLChromecastPopover::hidePopover);
    popoverTapGestureRecognizer_->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(self));
    popoverTapGestureRecognizer_->setOverlayView(self);
    // The recognizer sits on the host because it must see touches that fall outside the popover;
    // shouldReceiveTouch drops those inside.
    ui::addGestureRecognizer(view, popoverTapGestureRecognizer_);
    fnd::NotificationCenter::defaultCenter().post(kVLCastPopoverIsVisibleNotification);
}

// The local self keeps the popover alive, since leaving the superview may release the last other
// reference to it. shown_ is cleared first because that removal can call didMoveToWindow without a
// window, which would otherwise start hidePopover again.
void VLChromecastPopover::hidePopover() {
    auto self = fnd::sharedSelf(this);
    shown_ = false;
    model_->stop();
    // The host may already be destroyed, and a popover that was never shown has no outside-tap
    // recognizer, so both are checked.
    if (auto host = host_.lock(); host && popoverTapGestureRecognizer_)
        ui::removeGestureRecognizer(host, popoverTapGestureRecognizer_);
    removeFromSuperview();
    fnd::NotificationCenter::defaultCenter().post(kVLCastPopoverIsHiddenNotification);
}

// Covers a popover that loses its window by another route, such as its host being removed: the
// model still stops and the hidden notification still goes out.
void VLChromecastPopover::didMoveToWindow() {
    ui::View::didMoveToWindow();
    if (shown_ && !window()) hidePopover();
}

// The touch is converted to the popover's own coordinates. With bounds starting at 0, a touch at x
// = -20 lies outside and closes it, while one at (20, 20) is refused and left to the controls. Any
// other recognizer asking this delegate gets false.
bool VLChromecastPopover::shouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) {
    if (&recognizer != popoverTapGestureRecognizer_.get()) return false;
    return !bounds().contains(touch.locationInView(fnd::sharedSelf(this)));
}

std::size_t VLChromecastPopover::numberOfRowsInSection(ui::TableView&, std::size_t) {
    return model_->numberOfReceivers();
}

std::shared_ptr<ui::TableViewCell> VLChromecastPopover::cellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    // This form of dequeue may return null when there is no cell to reuse, so one is made here
    // under the same identifier and no class needs registering.
    if (!cell)
        cell = ui::TableViewCell::create<VLPopoverTableViewCell>(ui::TableViewCellStyle::Subtitle, "Cell");
    const auto device = model_->receiverAt(indexPath.row);
    if (!device) return cell;
    cell->textLabel()->setText(device->friendlyName);
    if (auto detail = cell->detailTextLabel()) detail->setText(device->modelName);
    return cell;
}

// The popover closes whatever the model answers, unlike the sheet, which stays open on a refusal.
// self is held because hiding may release the popover.
void VLChromecastPopover::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    auto self = fnd::sharedSelf(this);
    model_->chooseReceiverAt(indexPath.row);
    hidePopover();
}

// The new height is set without an animation, and the reload then picks up the changed rows.
void VLChromecastPopover::deviceWentOnline() {
    views_.tableViewHeight->setConstant(VLCastViewBuilder::listHeight(model_->numberOfReceivers()));
    views_.tableView->reloadData();
}

void VLChromecastPopover::deviceWentOffline() {
    deviceWentOnline();
}

void VLChromecastPopover::updateCastState() {
    model_->showFace(*this);
    setNeedsLayout();
}

// The panel's height goes to 0 along with its alpha, so the list moves up into the space instead
// of sitting under an invisible panel.
void VLChromecastPopover::showDisconnectedState() {
    views_.playbackContainerHeight->setConstant(0);
    views_.castHeaderContainer->setAlpha(0);
    views_.disconnectButton->setAlpha(0);
    views_.tableViewHeight->setConstant(VLCastViewBuilder::listHeight(model_->numberOfReceivers()));
}

// Both session states use 204 points and differ in which controls are visible; the list collapses
// to 0 in both. Each sets the alphas the other changes, so they can follow one another in either
// order.
void VLChromecastPopover::showConnectedState() {
    views_.playbackContainerHeight->setConstant(204);
    views_.castHeaderContainer->setAlpha(1);
    views_.deviceNameLabel->setText(model_->receiverName());
    views_.readyToCastLabel->setAlpha(1);
    views_.titleLabel->setAlpha(0);
    views_.playPauseButton->setAlpha(0);
    views_.volumeSlider->setAlpha(0);
    views_.disconnectButton->setAlpha(1);
    views_.tableViewHeight->setConstant(0);
}

void VLChromecastPopover::showPlayingState() {
    views_.playbackContainerHeight->setConstant(204);
    views_.castHeaderContainer->setAlpha(1);
    views_.deviceNameLabel->setText(model_->receiverName());
    views_.readyToCastLabel->setAlpha(0);
    views_.titleLabel->setAlpha(1);
    // No width limit is passed here, and the last argument is true where the sheet passes false.
    views_.titleLabel->setAttributedText(VLCastNowPlayingText(model_->nowPlayingItem(), std::nullopt, true));
    views_.playPauseButton->setAlpha(1);
    // Reuses the status callback so that the icon matches the model as soon as the button appears.
    castStatusChanged();
    views_.volumeSlider->setAlpha(1);
    views_.volumeSlider->setValue(model_->volume());
    views_.disconnectButton->setAlpha(1);
    views_.tableViewHeight->setConstant(0);
}

// The session ends before hidePopover stops the model, and self keeps the popover alive through
// both.
void VLChromecastPopover::disconnectTapped() {
    auto self = fnd::sharedSelf(this);
    model_->disconnect();
    hidePopover();
}

void VLChromecastPopover::playPauseTapped() {
    // An empty result leaves the icon unchanged; a result holding false is still a result and
    // shows btn_play.
    if (auto playing = model_->togglePlayback())
        views_.playPauseButton->setImage(gfx::Image::named(*playing ? "btn_pause_blue" : "btn_play"),
                                         ui::ControlState::Normal);
}

void VLChromecastPopover::volumeSliderChanged() {
    model_->setVolume(static_cast<float>(views_.volumeSlider->value()));
}

void VLChromecastPopover::castStatusChanged() {
    views_.playPauseButton->setImage(gfx::Image::named(model_->isPlaying() ? "btn_pause_blue" : "btn_play"),
                                     ui::ControlState::Normal);
}

// Without a delegate the popover stays open. Otherwise the delegate is held in a local first, and
// the popover is hidden before the playback controls are requested, so its hidden notification is
// posted ahead of that call.
void VLChromecastPopover::showPlayer() {
    auto delegate = castMenuDelegate();
    if (!delegate) return;
    auto self = fnd::sharedSelf(this);
    hidePopover();
    delegate->displayPlaybackControls();
}
