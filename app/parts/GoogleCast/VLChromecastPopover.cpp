#include "GoogleCast/VLChromecastPopover.h"

#include "GoogleCast/VLCastLayout.h"
#include "GoogleCast/VLChromecastActionSheet.h"
#include "GoogleCast/VLChromecastTableHeader.h"
#include "Model/VLItem.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIFont+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/VLBlurView.h"
#include "Views/VLPopoverTableViewCell.h"
#include "foundation/Strings.h"
#include "graphics/Image.h"
#include "ui/Button.h"
#include "ui/Event.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/LayoutConstraint.h"
#include "ui/NibLoading.h"
#include "ui/Slider.h"

namespace {

std::shared_ptr<VLCastManager> popoverManager() {
    return VLAppEnvironment::current().castManager();
}

std::string popoverReceiverName(const std::shared_ptr<VLCastManager>& cast) {
    if (!cast) return {};
    if (cast->deviceManager()) return cast->deviceManager()->device().friendlyName;
    return cast->connectedDevice() ? cast->connectedDevice()->friendlyName : std::string();
}

}  // namespace

void VLChromecastPopover::initWithFrame(const gfx::Rect& frame) {
    ui::View::initWithFrame(frame);
    build();
    setup();
}

void VLChromecastPopover::build() {
    using namespace VLCastLayout;
    using A = ui::LayoutAttribute;
    auto self = shared_from_this();
    blurView_ = ui::View::create<VLBlurView>(bounds());
    blurView_->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                   ui::AutoresizingMask::FlexibleHeight);
    addSubview(blurView_);
    castHeaderContainer_ = ui::View::create();
    tableView_ = ui::View::create<ui::TableView>();
    addAll(self, {castHeaderContainer_, tableView_});
    playbackContainerHeight_ = fixed(castHeaderContainer_, A::Height, 0);
    tableViewHeight_ = fixed(tableView_, A::Height, kRowHeight);
    addConstraints({pin(castHeaderContainer_, A::Top, self, A::Top),
                    pin(castHeaderContainer_, A::Leading, self, A::Leading),
                    pin(castHeaderContainer_, A::Trailing, self, A::Trailing), playbackContainerHeight_,
                    pin(tableView_, A::Top, castHeaderContainer_, A::Bottom),
                    pin(tableView_, A::Leading, self, A::Leading),
                    pin(tableView_, A::Trailing, self, A::Trailing), tableViewHeight_,
                    pin(tableView_, A::Bottom, self, A::Bottom)});

    auto panel = castHeaderContainer_;
    deviceNameLabel_ = ui::View::create<ui::Label>();
    readyToCastLabel_ = ui::View::create<ui::Label>();
    readyToCastLabel_->setTextAlignment(gfx::TextAlignment::Center);
    titleLabel_ = ui::View::create<ui::Label>();
    titleLabel_->setNumberOfLines(2);
    titleLabel_->setTextColor(gfx::Color::white());
    playPauseButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    volumeSlider_ = ui::View::create<ui::Slider>();
    volumeSlider_->setMinimumValue(0);
    volumeSlider_->setMaximumValue(1);
    disconnectButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    addAll(panel, {deviceNameLabel_, readyToCastLabel_, titleLabel_, playPauseButton_, volumeSlider_,
                   disconnectButton_});
    panel->addConstraints({pin(deviceNameLabel_, A::Leading, panel, A::Leading, 16),
                           pin(deviceNameLabel_, A::Trailing, panel, A::Trailing, -16),
                           pin(deviceNameLabel_, A::Top, panel, A::Top, 14),
                           fixed(deviceNameLabel_, A::Height, 24),
                           pin(readyToCastLabel_, A::Leading, panel, A::Leading, 16),
                           pin(readyToCastLabel_, A::Trailing, panel, A::Trailing, -16),
                           pin(readyToCastLabel_, A::Top, deviceNameLabel_, A::Bottom, 30),
                           fixed(readyToCastLabel_, A::Height, 24),
                           pin(titleLabel_, A::Leading, panel, A::Leading, 16),
                           pin(titleLabel_, A::Trailing, panel, A::Trailing, -16),
                           pin(titleLabel_, A::Top, deviceNameLabel_, A::Bottom, 8),
                           fixed(titleLabel_, A::Height, 40),
                           pin(playPauseButton_, A::Leading, panel, A::Leading, 10),
                           pin(playPauseButton_, A::Top, titleLabel_, A::Bottom, 6),
                           fixed(playPauseButton_, A::Width, 34),
                           fixed(playPauseButton_, A::Height, 34),
                           pin(volumeSlider_, A::Leading, playPauseButton_, A::Trailing, 8),
                           pin(volumeSlider_, A::Trailing, panel, A::Trailing, -16),
                           pin(volumeSlider_, A::CenterY, playPauseButton_, A::CenterY),
                           fixed(volumeSlider_, A::Height, 30),
                           pin(disconnectButton_, A::Leading, panel, A::Leading, 16),
                           pin(disconnectButton_, A::Trailing, panel, A::Trailing, -16),
                           pin(disconnectButton_, A::Bottom, panel, A::Bottom, -14),
                           fixed(disconnectButton_, A::Height, 40)});
    showPlayerGestureRecognizer_ = ui::GestureRecognizer::create<ui::TapGestureRecognizer>();
    showPlayerGestureRecognizer_->addTarget(std::weak_ptr<VLChromecastPopover>(fnd::sharedSelf(this)),
                                            &VLChromecastPopover::showPlayer);
    titleLabel_->setUserInteractionEnabled(true);
    ui::addGestureRecognizer(titleLabel_, showPlayerGestureRecognizer_);
}

void VLChromecastPopover::setup() {
    auto self = fnd::sharedSelf(this);
    std::weak_ptr<VLChromecastPopover> weak = self;
    auto& center = fnd::NotificationCenter::defaultCenter();
    auto observe = [&](const char* name, void (VLChromecastPopover::*action)()) {
        observers_.push_back(center.addObserver(name, nullptr, [weak, action](const fnd::Notification&) {
            if (auto popover = weak.lock()) ((*popover).*action)();
        }));
    };
    observe(kVTLMCastStateChanged, &VLChromecastPopover::updateCastState);
    observe(kVTLMCastDeviceWentOffline, &VLChromecastPopover::deviceWentOffline);
    observe(kVTLMCastDeviceCameOnline, &VLChromecastPopover::deviceWentOnline);
    observe(kVTLMCastStatusChanged, &VLChromecastPopover::castStatusChanged);

    setClipsToBounds(true);
    layer()->setCornerRadius(3);
    layer()->setBorderWidth(2);
    layer()->setBorderColor(gfx::Color::fromWhite(0.5, 0.5));

    tableView_->setRowHeight(kRowHeight);
    setBackgroundColor(gfx::Color::clear());
    tableView_->setBackgroundColor(gfx::Color::clear());
    tableView_->setScrollEnabled(false);
    blurView_->setBlurBarStyle(ui::BarStyle::Black);
    auto header = ui::loadInstanceFromNib<VLChromecastTableHeader>(VLChromecastTableHeader::kNibName);
    if (!header) header = ui::View::create<VLChromecastTableHeader>(gfx::Rect{{0, 0}, {kWidth, 57}});
    header->setFrame({{0, 0}, {kWidth, VLChromecastTableHeader::kHeight}});
    header->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth);
    tableView_->setTableHeaderView(header);
    tableView_->setSeparatorColor(LumenoTheme::tableCellSeparatorColor());
    tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    tableView_->reloadData();

    deviceNameLabel_->setFont(LumenoTheme::regularFontWithSize(18));
    deviceNameLabel_->setTextColor(LumenoTheme::defaultTintColor());
    readyToCastLabel_->setFont(LumenoTheme::lightFontWithSize(18));
    readyToCastLabel_->setTextColor(LumenoTheme::slabColor());
    readyToCastLabel_->setText(localized("Ready to Cast"));
    disconnectButton_->layer()->setCornerRadius(3);
    disconnectButton_->setBackgroundColor(LumenoTheme::slabColor());
    disconnectButton_->setTitleColor(gfx::Color(0.8, 0, 0, 1), ui::ControlState::Normal);
    disconnectButton_->setTitle(localized("Disconnect"), ui::ControlState::Normal);
    volumeSlider_->setThumbImage(gfx::Image::named("volume_handle_disconnect"), ui::ControlState::Normal);

    disconnectButton_->addTarget(self, &VLChromecastPopover::disconnectTapped,
                                 ui::ControlEvents::TouchUpInside);
    playPauseButton_->addTarget(self, &VLChromecastPopover::playPauseTapped,
                                ui::ControlEvents::TouchUpInside);
    volumeSlider_->addTarget(self, &VLChromecastPopover::volumeSliderChanged,
                             ui::ControlEvents::ValueChanged);
    updateCastState();
}

void VLChromecastPopover::showInView(const std::shared_ptr<ui::View>& view) {
    using A = ui::LayoutAttribute;
    if (!view) return;
    auto self = fnd::sharedSelf(this);
    setTranslatesAutoresizingMaskIntoConstraints(false);
    view->addSubview(self);
    addConstraint(VLCastLayout::fixed(self, A::Width, kWidth));
    ui::VisualFormatViews views{{"view", self}};
    view->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat("[view]-(10)-|", {}, {}, views));
    view->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat("V:|-[view]", {}, {}, views));
    host_ = view;
    popoverTapGestureRecognizer_ = ui::GestureRecognizer::create<ui::TapGestureRecognizer>();
    popoverTapGestureRecognizer_->addTarget(std::weak_ptr<VLChromecastPopover>(self),
                                            &VLChromecastPopover::hidePopover);
    popoverTapGestureRecognizer_->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(self));
    ui::addGestureRecognizer(view, popoverTapGestureRecognizer_);
    fnd::NotificationCenter::defaultCenter().post(kVLCastPopoverIsVisibleNotification);
}

void VLChromecastPopover::hidePopover() {
    auto self = fnd::sharedSelf(this);
    observers_.clear();
    if (auto host = host_.lock(); host && popoverTapGestureRecognizer_)
        ui::removeGestureRecognizer(host, popoverTapGestureRecognizer_);
    removeFromSuperview();
    fnd::NotificationCenter::defaultCenter().post(kVLCastPopoverIsHiddenNotification);
}

bool VLChromecastPopover::shouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) {
    if (&recognizer != popoverTapGestureRecognizer_.get()) return false;
    return !bounds().contains(touch.locationInView(fnd::sharedSelf(this)));
}

std::size_t VLChromecastPopover::rowCount() const {
    auto cast = popoverManager();
    return cast && cast->deviceScanner() ? cast->deviceScanner()->devices().size() : 0;
}

std::size_t VLChromecastPopover::numberOfRowsInSection(ui::TableView&, std::size_t) {
    return rowCount();
}

std::shared_ptr<ui::TableViewCell> VLChromecastPopover::cellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell)
        cell = ui::TableViewCell::create<VLPopoverTableViewCell>(ui::TableViewCellStyle::Subtitle, "Cell");
    auto cast = popoverManager();
    if (!cast || !cast->deviceScanner() || indexPath.row >= cast->deviceScanner()->devices().size())
        return cell;
    const auto& device = cast->deviceScanner()->devices()[indexPath.row];
    cell->textLabel()->setText(device.friendlyName);
    if (auto detail = cell->detailTextLabel()) detail->setText(device.modelName);
    return cell;
}

void VLChromecastPopover::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    auto self = fnd::sharedSelf(this);
    auto cast = popoverManager();
    if (cast && cast->deviceScanner() && indexPath.row < cast->deviceScanner()->devices().size()) {
        const auto device = cast->deviceScanner()->devices()[indexPath.row];
        cast->connectToDevice(device);
    }
    hidePopover();
}

void VLChromecastPopover::deviceWentOnline() {
    tableViewHeight_->setConstant(double(rowCount()) * kRowHeight + VLChromecastTableHeader::kHeight);
    tableView_->reloadData();
}

void VLChromecastPopover::deviceWentOffline() {
    deviceWentOnline();
}

void VLChromecastPopover::updateCastState() {
    auto cast = popoverManager();
    switch (cast ? cast->castState() : VLCastState::Idle) {
        case VLCastState::Idle:
            showDisconnectedState();
            break;
        case VLCastState::Connecting:
        case VLCastState::Connected:
            showConnectedState();
            break;
        case VLCastState::Casting:
            showPlayingState();
            break;
    }
    setNeedsLayout();
}

void VLChromecastPopover::showDisconnectedState() {
    playbackContainerHeight_->setConstant(0);
    castHeaderContainer_->setAlpha(0);
    disconnectButton_->setAlpha(0);
    tableViewHeight_->setConstant(double(rowCount()) * kRowHeight + VLChromecastTableHeader::kHeight);
}

void VLChromecastPopover::showConnectedState() {
    playbackContainerHeight_->setConstant(204);
    castHeaderContainer_->setAlpha(1);
    deviceNameLabel_->setText(popoverReceiverName(popoverManager()));
    readyToCastLabel_->setAlpha(1);
    titleLabel_->setAlpha(0);
    playPauseButton_->setAlpha(0);
    volumeSlider_->setAlpha(0);
    disconnectButton_->setAlpha(1);
    tableViewHeight_->setConstant(0);
}

void VLChromecastPopover::showPlayingState() {
    auto cast = popoverManager();
    playbackContainerHeight_->setConstant(204);
    castHeaderContainer_->setAlpha(1);
    deviceNameLabel_->setText(popoverReceiverName(cast));
    readyToCastLabel_->setAlpha(0);
    titleLabel_->setAlpha(1);
    titleLabel_->setAttributedText(
        VLCastNowPlayingText(cast ? cast->currentCastingItem() : nullptr, std::nullopt, true));
    playPauseButton_->setAlpha(1);
    castStatusChanged();
    volumeSlider_->setAlpha(1);
    volumeSlider_->setValue(cast ? cast->volume() : 0);
    disconnectButton_->setAlpha(1);
    tableViewHeight_->setConstant(0);
}

void VLChromecastPopover::disconnectTapped() {
    auto self = fnd::sharedSelf(this);
    if (auto cast = popoverManager()) cast->disconnectFromDevice(true);
    hidePopover();
}

void VLChromecastPopover::playPauseTapped() {
    auto cast = popoverManager();
    if (!cast) return;
    if (cast->isPlaying()) {
        cast->pause();
        playPauseButton_->setImage(gfx::Image::named("btn_play"), ui::ControlState::Normal);
    } else {
        cast->play();
        playPauseButton_->setImage(gfx::Image::named("btn_pause_blue"), ui::ControlState::Normal);
    }
}

void VLChromecastPopover::volumeSliderChanged() {
    auto cast = popoverManager();
    if (cast && cast->deviceManager())
        (void)cast->deviceManager()->setVolume(static_cast<float>(volumeSlider_->value()));
}

void VLChromecastPopover::castStatusChanged() {
    auto cast = popoverManager();
    playPauseButton_->setImage(gfx::Image::named(cast && cast->isPlaying() ? "btn_pause_blue" : "btn_play"),
                               ui::ControlState::Normal);
}

void VLChromecastPopover::showPlayer() {
    auto delegate = castMenuDelegate();
    if (!delegate) return;
    auto self = fnd::sharedSelf(this);
    hidePopover();
    delegate->displayPlaybackControls();
}
