#pragma once
// The phone's device sheet: the receiver picker and a small remote of the cast session in one modal
// screen. Idle, it lists the receivers discovery found ("Connect to Device"); connecting or connected,
// it shows the receiver's name, "Ready to Cast" and "Disconnect"; casting, the poster and title of the
// item with play/pause and the receiver volume. "Cancel" closes it, as Escape does in a window. It
// keeps no session state: it reads the application's cast manager and redraws on its notifications.
//
//   manager->showDeviceSelectorInView(screen->view(), screen);   // presents the sheet on a phone

#include <memory>
#include <vector>

#include "GoogleCast/VLCastDevicePickerModel.h"
#include "GoogleCast/VLCastViewBuilder.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

class VLChromecastActionSheet : public ui::ViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public VLCastDevicePickerView {
  public:
    static constexpr double kRowHeight = VLCastViewBuilder::kRowHeight;

    std::string className() const override { return "VLChromecastActionSheet"; }
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void willRotateToInterfaceOrientation(fnd::InterfaceOrientation orientation, double duration) override;

    std::shared_ptr<VLCastMenuDelegate> castMenuDelegate() const { return castMenuDelegate_.lock(); }
    void setCastMenuDelegate(const std::shared_ptr<VLCastMenuDelegate>& delegate) {
        castMenuDelegate_ = delegate;
    }

    void configureViewForOrientation(fnd::InterfaceOrientation orientation);
    void deviceWentOnline() override;
    void deviceWentOffline() override;
    void updateCastState() override;
    void showConnectedState() override;
    void showPlayingState() override;
    void showDisconnectedState() override;
    void disconnectTapped();
    void cancelTapped();
    void playPauseTapped();
    void volumeSliderChanged();
    void castStatusChanged() override;
    void periodicUpdate() override;
    void showPlayer();
    std::size_t numberOfItemsInTableView() const;
    double heightForTableView() const;

    // ---- List ----
    std::size_t numberOfRowsInSection(ui::TableView& tableView, std::size_t section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // ---- Outlets ----
    const std::shared_ptr<ui::View>& tableContainerView() const { return views_.tableContainerView; }
    const std::shared_ptr<ui::TableView>& tableView() const { return views_.tableView; }
    const std::shared_ptr<ui::LayoutConstraint>& tableHeightConstraint() const {
        return views_.tableHeightConstraint;
    }
    const std::shared_ptr<ui::Button>& cancelButton() const { return views_.cancelButton; }
    const std::shared_ptr<ui::Button>& disconnectButton() const { return views_.disconnectButton; }
    const std::shared_ptr<ui::LayoutConstraint>& disconnectButtonHeight() const {
        return views_.disconnectButtonHeight;
    }
    const std::shared_ptr<ui::LayoutConstraint>& disconnectSpacing() const {
        return views_.disconnectSpacing;
    }
    const std::shared_ptr<ui::LayoutConstraint>& titleLabelTopConstraint() const {
        return views_.titleLabelTopConstraint;
    }
    const std::shared_ptr<ui::LayoutConstraint>& titleWidthConstraint() const {
        return views_.titleWidthConstraint;
    }
    const std::shared_ptr<ui::LayoutConstraint>& imageHeightConstraint() const {
        return views_.imageHeightConstraint;
    }
    const std::shared_ptr<ui::LayoutConstraint>& imageWidthConstraint() const {
        return views_.imageWidthConstraint;
    }
    const std::shared_ptr<ui::LayoutConstraint>& castHeaderHeight() const { return views_.castHeaderHeight; }
    const std::shared_ptr<ui::View>& castHeaderContainer() const { return views_.castHeaderContainer; }
    const std::shared_ptr<ui::Label>& readyToCastLabel() const { return views_.readyToCastLabel; }
    const std::shared_ptr<ui::Label>& castDeviceLabel() const { return views_.castDeviceLabel; }
    const std::shared_ptr<ui::ImageView>& chromecastImageView() const { return views_.chromecastImageView; }
    const std::shared_ptr<ui::Slider>& castVolumeSlider() const { return views_.castVolumeSlider; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return views_.titleLabel; }
    const std::shared_ptr<ui::Button>& playPauseButton() const { return views_.playPauseButton; }
    const std::shared_ptr<ui::ImageView>& itemImageView() const { return views_.itemImageView; }
    const std::shared_ptr<VLBlurView>& blurView() const { return views_.blurView; }
    const std::vector<VLCastDevice>& devices() const { return model_->ownCopy(); }
    const std::shared_ptr<VLPeriodicTimeObserver>& periodicObserver() const {
        return model_->periodicObserver();
    }

  private:
    void setPlayPauseImage(bool playing);

    std::weak_ptr<VLCastMenuDelegate> castMenuDelegate_;
    VLCastSheetViews views_;
    // The picker's own copy of the receivers, taken when the sheet loads and when one comes or goes.
    std::shared_ptr<VLCastDevicePickerModel> model_ =
        VLCastDevicePickerModel::create(VLCastDevicePickerModel::Listing::OwnCopy);
};
