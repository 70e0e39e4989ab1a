#include "GoogleCast/VLChromecastActionSheet.h"

#include <algorithm>

#include "GoogleCast/VLCastLayout.h"
#include "GoogleCast/VLChromecastTableHeader.h"
#include "GoogleCast/VLCustomActionSheetCell.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIFont+LumenoTheme.h"
#include "Utilities/NSString+Utilities.h"
#include "Utilities/UIImageView+VLNetworking.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/VLBlurView.h"
#include "foundation/Device.h"
#include "foundation/Strings.h"
#include "foundation/Weak.h"
#include "graphics/Image.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/LayoutConstraint.h"
#include "ui/NibLoading.h"
#include "ui/Slider.h"

namespace {

std::shared_ptr<VLCastManager> manager() {
    return VLAppEnvironment::current().castManager();
}

bool sessionConnected(const std::shared_ptr<VLCastManager>& cast) {
    return cast && cast->deviceManager() &&
           cast->deviceManager()->connectionState() == cast::ConnectionState::Connected;
}

std::string receiverName(const std::shared_ptr<VLCastManager>& cast) {
    if (!cast) return {};
    if (cast->deviceManager()) return cast->deviceManager()->device().friendlyName;
    return cast->connectedDevice() ? cast->connectedDevice()->friendlyName : std::string();
}

}  // namespace

gfx::AttributedString VLCastNowPlayingText(const std::shared_ptr<VLItem>& item,
                                           std::optional<double> maxWidth, bool titleWhenEmpty) {
    gfx::AttributedString text;
    if (!item) return text;
    const gfx::Font large = LumenoTheme::lightFontWithSize(18);
    const gfx::Font small = LumenoTheme::lightFontWithSize(12);
    auto shorten = [&](const std::string& line) {
        return maxWidth ? Utilities::vantor_truncateToWidth(line, *maxWidth, large) : line;
    };
    if (!item->series().empty() && !item->season().empty()) {
        std::vector<std::string> parts;
        parts.push_back(fnd::formatTemplate("%@ %@", {localized("Season"), item->season()}));
        if (auto episode = item->episodeInSeason())
            parts.push_back(fnd::formatTemplate("%@ %@", {localized("Episode"), std::to_string(*episode)}));
        std::string second;
        for (const auto& part : parts) second += (second.empty() ? "" : " / ") + part;
        text.append(shorten(item->series()), {{gfx::kFontAttribute, large}});
        text.append("\n", {{gfx::kFontAttribute, small}});
        text.append(second, {{gfx::kFontAttribute, small}});
    } else if (!item->title().empty() || titleWhenEmpty) {
        text.append(shorten(item->title()), {{gfx::kFontAttribute, large}});
    }
    return text;
}

void VLChromecastActionSheet::loadView() {
    using namespace VLCastLayout;
    using A = ui::LayoutAttribute;
    auto screen = fnd::Device::current().mainScreenBounds();
    auto root = ui::View::create(gfx::Rect{{0, 0}, {screen.width, screen.height}});
    setView(root);

    blurView_ = ui::View::create<VLBlurView>(root->bounds());
    blurView_->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth |
                                   ui::AutoresizingMask::FlexibleHeight);
    root->addSubview(blurView_);

    castHeaderContainer_ = ui::View::create();
    castHeaderContainer_->setBackgroundColor(gfx::Color::white());
    tableContainerView_ = ui::View::create();
    tableContainerView_->setBackgroundColor(gfx::Color::white());
    disconnectButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    disconnectButton_->setBackgroundColor(gfx::Color::white());
    cancelButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    cancelButton_->setBackgroundColor(gfx::Color::white());
    addAll(root, {castHeaderContainer_, tableContainerView_, disconnectButton_, cancelButton_});

    castHeaderHeight_ = fixed(castHeaderContainer_, A::Height, 0);
    // A phone held in landscape is lower than the casting panel and the buttons: the panel gives up
    // height rather than run off the top of the screen.
    castHeaderHeight_->setPriority(999);
    tableHeightConstraint_ = fixed(tableContainerView_, A::Height, 0);
    disconnectButtonHeight_ = fixed(disconnectButton_, A::Height, 0);
    disconnectSpacing_ = pin(cancelButton_, A::Top, disconnectButton_, A::Bottom, 0);
    ui::LayoutConstraints all{
        castHeaderHeight_,
        tableHeightConstraint_,
        disconnectButtonHeight_,
        disconnectSpacing_,
        fixed(cancelButton_, A::Height, 44),
        pin(cancelButton_, A::Bottom, root, A::Bottom, -10),
        pin(tableContainerView_, A::Bottom, disconnectButton_, A::Top, -8),
        pin(castHeaderContainer_, A::Bottom, tableContainerView_, A::Top, -8),
        ui::LayoutConstraint::constraintWithItem(
            castHeaderContainer_, A::Top, ui::LayoutRelation::GreaterThanOrEqual, root, A::Top, 1, 10)};
    for (const auto& view :
         {castHeaderContainer_, tableContainerView_, std::shared_ptr<ui::View>(disconnectButton_),
          std::shared_ptr<ui::View>(cancelButton_)}) {
        all.push_back(pin(view, A::Leading, root, A::Leading, 10));
        all.push_back(pin(view, A::Trailing, root, A::Trailing, -10));
    }
    root->addConstraints(all);

    tableView_ = ui::View::create<ui::TableView>();
    addAll(tableContainerView_, {tableView_});
    tableContainerView_->addConstraints({pin(tableView_, A::Leading, tableContainerView_, A::Leading),
                                         pin(tableView_, A::Trailing, tableContainerView_, A::Trailing),
                                         pin(tableView_, A::Top, tableContainerView_, A::Top),
                                         pin(tableView_, A::Bottom, tableContainerView_, A::Bottom)});

    // The session panel: the receiver, then the poster, the title and the remote.
    auto panel = castHeaderContainer_;
    chromecastImageView_ = ui::ImageView::create(gfx::Image::named("btn_chromecast_active"));
    chromecastImageView_->setTintColor(LumenoTheme::defaultTintColor());
    castDeviceLabel_ = ui::View::create<ui::Label>();
    castDeviceLabel_->setFont(LumenoTheme::regularFontWithSize(18));
    readyToCastLabel_ = ui::View::create<ui::Label>();
    readyToCastLabel_->setTextAlignment(gfx::TextAlignment::Center);
    itemImageView_ = ui::ImageView::create(nullptr);
    itemImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    itemImageView_->setClipsToBounds(true);
    itemImageView_->setBackgroundColor(gfx::Color::fromWhite(0.9));
    titleLabel_ = ui::View::create<ui::Label>();
    titleLabel_->setNumberOfLines(2);
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    titleLabel_->setTextColor(gfx::Color::darkText());
    playPauseButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    castVolumeSlider_ = ui::View::create<ui::Slider>();
    castVolumeSlider_->setMinimumValue(0);
    castVolumeSlider_->setMaximumValue(1);
    addAll(panel, {chromecastImageView_, castDeviceLabel_, readyToCastLabel_, itemImageView_, titleLabel_,
                   playPauseButton_, castVolumeSlider_});
    titleLabelTopConstraint_ = pin(titleLabel_, A::Top, panel, A::Top, 214);
    titleWidthConstraint_ = fixed(titleLabel_, A::Width, 250);
    imageWidthConstraint_ = fixed(itemImageView_, A::Width, 280);
    imageHeightConstraint_ = fixed(itemImageView_, A::Height, 158);
    panel->addConstraints({pin(chromecastImageView_, A::Leading, panel, A::Leading, 12),
                           pin(chromecastImageView_, A::Top, panel, A::Top, 12),
                           fixed(chromecastImageView_, A::Width, 24),
                           fixed(chromecastImageView_, A::Height, 24),
                           pin(castDeviceLabel_, A::Leading, chromecastImageView_, A::Trailing, 10),
                           pin(castDeviceLabel_, A::Trailing, panel, A::Trailing, -12),
                           pin(castDeviceLabel_, A::CenterY, chromecastImageView_, A::CenterY),
                           fixed(castDeviceLabel_, A::Height, 24),
                           pin(readyToCastLabel_, A::Leading, panel, A::Leading, 12),
                           pin(readyToCastLabel_, A::Trailing, panel, A::Trailing, -12),
                           pin(readyToCastLabel_, A::Top, chromecastImageView_, A::Bottom, 36),
                           fixed(readyToCastLabel_, A::Height, 24),
                           pin(itemImageView_, A::Top, panel, A::Top, 48),
                           imageWidthConstraint_,
                           imageHeightConstraint_,
                           titleLabelTopConstraint_,
                           titleWidthConstraint_,
                           fixed(titleLabel_, A::Height, 40),
                           pin(playPauseButton_, A::Leading, panel, A::Leading, 8),
                           pin(playPauseButton_, A::Bottom, panel, A::Bottom, -4),
                           fixed(playPauseButton_, A::Width, 34),
                           fixed(playPauseButton_, A::Height, 34),
                           pin(castVolumeSlider_, A::Leading, playPauseButton_, A::Trailing, 8),
                           pin(castVolumeSlider_, A::Trailing, panel, A::Trailing, -16),
                           pin(castVolumeSlider_, A::CenterY, playPauseButton_, A::CenterY),
                           fixed(castVolumeSlider_, A::Height, 30)});
    portraitAnchors_ = {pin(itemImageView_, A::CenterX, panel, A::CenterX),
                        pin(titleLabel_, A::CenterX, panel, A::CenterX)};
    landscapeAnchors_ = {pin(itemImageView_, A::Leading, panel, A::Leading, 12),
                         pin(titleLabel_, A::Leading, itemImageView_, A::Trailing, 12)};
    panel->addConstraints(portraitAnchors_);
}

void VLChromecastActionSheet::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto self = fnd::sharedSelf(this);
    std::weak_ptr<VLChromecastActionSheet> weak = self;
    auto& center = fnd::NotificationCenter::defaultCenter();
    auto observe = [&](const char* name, void (VLChromecastActionSheet::*action)()) {
        observers_.push_back(center.addObserver(name, nullptr, [weak, action](const fnd::Notification&) {
            if (auto sheet = weak.lock()) ((*sheet).*action)();
        }));
    };
    observe(kVTLMCastStateChanged, &VLChromecastActionSheet::updateCastState);
    observe(kVTLMCastDeviceWentOffline, &VLChromecastActionSheet::deviceWentOffline);
    observe(kVTLMCastDeviceCameOnline, &VLChromecastActionSheet::deviceWentOnline);
    observe(kVTLMCastStatusChanged, &VLChromecastActionSheet::castStatusChanged);

    blurView_->setBlurBarStyle(ui::BarStyle::Black);
    readyToCastLabel_->setFont(LumenoTheme::lightFontWithSize(18));
    readyToCastLabel_->setTextColor(gfx::Color::darkText());
    readyToCastLabel_->setText(localized("Ready to Cast"));
    devices_ = currentDevices();
    if (auto cast = manager())
        periodicObserver_ = cast->addPeriodicTimeObserverForInterval(0.5, {}, [weak] {
            if (auto sheet = weak.lock()) sheet->periodicUpdate();
        });
    playPauseButton_->setTintColor(LumenoTheme::defaultTintColor());
    cancelButton_->setTitle(localized("Cancel"), ui::ControlState::Normal);
    cancelButton_->setTitleColor(LumenoTheme::dezodiBlueColor(), ui::ControlState::Normal);
    cancelButton_->titleLabel()->setFont(LumenoTheme::mediumFontWithSize(18));
    cancelButton_->layer()->setCornerRadius(3);
    disconnectButton_->setTitle(localized("Disconnect"), ui::ControlState::Normal);
    disconnectButton_->setTitleColor(gfx::Color(0.81, 0, 0, 1), ui::ControlState::Normal);
    disconnectButton_->titleLabel()->setFont(LumenoTheme::mediumFontWithSize(18));
    disconnectButton_->layer()->setCornerRadius(3);
    disconnectButton_->setClipsToBounds(true);
    for (const auto& container : {tableContainerView_, castHeaderContainer_}) {
        container->layer()->setCornerRadius(3);
        container->setClipsToBounds(true);
    }
    castDeviceLabel_->setTextColor(LumenoTheme::defaultTintColor());
    castVolumeSlider_->setThumbImage(gfx::Image::named("volume_handle_disconnect"), ui::ControlState::Normal);

    tableView_->registerClass<VLCustomActionSheetCell>("Cell");
    tableView_->setDataSource(self);
    tableView_->setDelegate(self);
    tableView_->setRowHeight(kRowHeight);
    tableView_->setSeparatorColor(LumenoTheme::lightTableCellSeparatorColor());
    auto header = ui::loadInstanceFromNib<VLChromecastTableHeader>(VLChromecastTableHeader::kNibName);
    if (!header) header = ui::View::create<VLChromecastTableHeader>(gfx::Rect{{0, 0}, {320, 57}});
    header->setAutoresizingMask(ui::AutoresizingMask::FlexibleWidth);
    tableView_->setTableHeaderView(header);
    tableView_->setBounces(false);
    tableView_->reloadData();

    cancelButton_->addTarget(self, &VLChromecastActionSheet::cancelTapped, ui::ControlEvents::TouchUpInside);
    disconnectButton_->addTarget(self, &VLChromecastActionSheet::disconnectTapped,
                                 ui::ControlEvents::TouchUpInside);
    playPauseButton_->addTarget(self, &VLChromecastActionSheet::playPauseTapped,
                                ui::ControlEvents::TouchUpInside);
    castVolumeSlider_->addTarget(self, &VLChromecastActionSheet::volumeSliderChanged,
                                 ui::ControlEvents::ValueChanged);
    auto showPlayerTap = ui::GestureRecognizer::create<ui::TapGestureRecognizer>();
    showPlayerTap->addTarget(weak, &VLChromecastActionSheet::showPlayer);
    itemImageView_->setUserInteractionEnabled(true);
    ui::addGestureRecognizer(itemImageView_, showPlayerTap);

    updateCastState();
    auto cast = manager();
    setPlayPauseImage(cast && cast->isPlaying());
    periodicUpdate();
    configureViewForOrientation(ui::Application::shared().statusBarOrientation());
}

void VLChromecastActionSheet::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    configureViewForOrientation(ui::Application::shared().statusBarOrientation());
}

void VLChromecastActionSheet::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    if (!presentingViewController()) stopObserving();
}

void VLChromecastActionSheet::stopObserving() {
    observers_.clear();
    if (periodicObserver_) {
        if (auto cast = manager()) cast->removeTimeObserver(periodicObserver_);
        periodicObserver_.reset();
    }
}

void VLChromecastActionSheet::willRotateToInterfaceOrientation(fnd::InterfaceOrientation orientation,
                                                               double duration) {
    ui::ViewController::willRotateToInterfaceOrientation(orientation, duration);
    configureViewForOrientation(orientation);
}

void VLChromecastActionSheet::configureViewForOrientation(fnd::InterfaceOrientation orientation) {
    if (!isViewLoaded()) return;
    if (orientation == fnd::InterfaceOrientation::Portrait ||
        orientation == fnd::InterfaceOrientation::PortraitUpsideDown) {
        titleLabelTopConstraint_->setConstant(214);
        titleWidthConstraint_->setConstant(250);
        titleLabel_->setPreferredMaxLayoutWidth(250);
        imageWidthConstraint_->setConstant(280);
        imageHeightConstraint_->setConstant(158);
        if (landscapeAnchored_) {
            castHeaderContainer_->removeConstraints(landscapeAnchors_);
            castHeaderContainer_->addConstraints(portraitAnchors_);
            landscapeAnchored_ = false;
        }
    } else {
        titleLabelTopConstraint_->setConstant(41);
        const double width = fnd::Device::current().mainScreenBounds().height == 568 ? 240 : 152;
        titleWidthConstraint_->setConstant(width);
        titleLabel_->setPreferredMaxLayoutWidth(width);
        imageWidthConstraint_->setConstant(244);
        imageHeightConstraint_->setConstant(138);
        if (!landscapeAnchored_) {
            castHeaderContainer_->removeConstraints(portraitAnchors_);
            castHeaderContainer_->addConstraints(landscapeAnchors_);
            landscapeAnchored_ = true;
        }
    }
    tableHeightConstraint_->setConstant(std::min(heightForTableView(), view()->bounds().size.height - 70));
    view()->setNeedsLayout();
}

std::vector<VLCastDevice> VLChromecastActionSheet::currentDevices() const {
    auto cast = manager();
    if (!cast || !cast->deviceScanner()) return {};
    return cast->deviceScanner()->devices();
}

std::vector<VLCastDevice> VLChromecastActionSheet::rows() const {
    auto cast = manager();
    if (!sessionConnected(cast)) return devices_;
    // While connected the list shows the session's own receiver, never another one of the copy.
    if (cast->connectedDevice()) return {*cast->connectedDevice()};
    return {};
}

void VLChromecastActionSheet::deviceWentOnline() {
    devices_ = currentDevices();
    tableHeightConstraint_->setConstant(heightForTableView());
    std::weak_ptr<ui::View> root = view();
    ui::View::animate(0.3, [root] {
        if (auto v = root.lock()) v->layoutIfNeeded();
    });
    tableView_->reloadData();
}

void VLChromecastActionSheet::deviceWentOffline() {
    deviceWentOnline();
}

void VLChromecastActionSheet::updateCastState() {
    auto cast = manager();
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
    view()->setNeedsLayout();
}

void VLChromecastActionSheet::showDisconnectedState() {
    castHeaderContainer_->setAlpha(0);
    disconnectButton_->setAlpha(0);
    disconnectButtonHeight_->setConstant(0);
    disconnectSpacing_->setConstant(0);
    tableView_->reloadData();
    tableHeightConstraint_->setConstant(heightForTableView());
}

void VLChromecastActionSheet::showConnectedState() {
    castHeaderContainer_->setAlpha(1);
    castHeaderHeight_->setConstant(145);
    readyToCastLabel_->setAlpha(1);
    castDeviceLabel_->setText(receiverName(manager()));
    chromecastImageView_->setAlpha(1);
    titleLabel_->setAlpha(0);
    itemImageView_->setAlpha(0);
    playPauseButton_->setAlpha(0);
    castVolumeSlider_->setAlpha(0);
    disconnectButton_->setAlpha(1);
    disconnectButtonHeight_->setConstant(44);
    disconnectSpacing_->setConstant(8);
    tableHeightConstraint_->setConstant(0);
}

void VLChromecastActionSheet::showPlayingState() {
    auto cast = manager();
    castHeaderContainer_->setAlpha(1);
    castHeaderHeight_->setConstant(292);
    readyToCastLabel_->setAlpha(0);
    castDeviceLabel_->setText(receiverName(cast));
    chromecastImageView_->setAlpha(1);
    titleLabel_->setAlpha(1);
    itemImageView_->setAlpha(1);
    playPauseButton_->setAlpha(1);
    castVolumeSlider_->setAlpha(1);
    disconnectButton_->setAlpha(1);
    disconnectButtonHeight_->setConstant(44);
    disconnectSpacing_->setConstant(8);
    tableHeightConstraint_->setConstant(0);
    auto item = cast ? cast->currentCastingItem() : nullptr;
    double width = titleLabel_->preferredMaxLayoutWidth();
    titleLabel_->setAttributedText(
        VLCastNowPlayingText(item, width > 0 ? std::optional<double>(width) : std::nullopt, false));
    if (item)
        if (auto poster = VLItemClassification::imageURLForType(*item, 2u))
            VLNetworking::setImageWithURLConstrainedToSize(itemImageView_, poster->absoluteString(),
                                                           itemImageView_->bounds().size);
}

void VLChromecastActionSheet::setPlayPauseImage(bool playing) {
    playPauseButton_->setImage(gfx::Image::named(playing ? "btn_pause_blue" : "btn_play"),
                               ui::ControlState::Normal);
}

void VLChromecastActionSheet::disconnectTapped() {
    if (auto cast = manager()) cast->disconnectFromDevice(true);
    dismissViewControllerAnimated(true);
}

void VLChromecastActionSheet::cancelTapped() {
    dismissViewControllerAnimated(true);
}

void VLChromecastActionSheet::playPauseTapped() {
    auto cast = manager();
    if (!cast) return;
    if (cast->isPlaying()) {
        cast->pause();
        setPlayPauseImage(false);
    } else {
        cast->play();
        setPlayPauseImage(true);
    }
}

void VLChromecastActionSheet::volumeSliderChanged() {
    auto cast = manager();
    if (cast && cast->deviceManager())
        (void)cast->deviceManager()->setVolume(static_cast<float>(castVolumeSlider_->value()));
}

void VLChromecastActionSheet::castStatusChanged() {
    auto cast = manager();
    setPlayPauseImage(cast && cast->isPlaying());
}

void VLChromecastActionSheet::periodicUpdate() {
    if (auto cast = manager()) castVolumeSlider_->setValue(cast->volume());
}

void VLChromecastActionSheet::showPlayer() {
    if (auto delegate = castMenuDelegate()) delegate->displayPlaybackControls();
}

std::size_t VLChromecastActionSheet::numberOfItemsInTableView() const {
    return rows().size();
}

double VLChromecastActionSheet::heightForTableView() const {
    return double(numberOfItemsInTableView()) * kRowHeight + VLChromecastTableHeader::kHeight;
}

std::size_t VLChromecastActionSheet::numberOfRowsInSection(ui::TableView&, std::size_t) {
    return numberOfItemsInTableView();
}

std::shared_ptr<ui::TableViewCell> VLChromecastActionSheet::cellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<VLCustomActionSheetCell>(
        tableView.dequeueReusableCellWithIdentifier("Cell", indexPath));
    const auto list = rows();
    if (!cell || indexPath.row >= list.size()) return cell;
    cell->titleLabel()->setText(list[indexPath.row].friendlyName);
    cell->deviceNameLabel()->setText(list[indexPath.row].modelName);
    return cell;
}

void VLChromecastActionSheet::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    const auto list = rows();
    auto cast = manager();
    if (indexPath.row >= list.size() || !cast) return;
    // The receiver of the running session again: nothing to connect.
    if (!sessionConnected(cast)) cast->connectToDevice(list[indexPath.row]);
    dismissViewControllerAnimated(true);
}
