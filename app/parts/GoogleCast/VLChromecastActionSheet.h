#pragma once
// The phone's device sheet: the receiver picker and a small remote of the cast session in one modal
// screen. Idle, it lists the receivers discovery found ("Connect to Device"); connecting or connected,
// it shows the receiver's name, "Ready to Cast" and "Disconnect"; casting, the poster and title of the
// item with play/pause and the receiver volume. "Cancel" closes it. It keeps no session state: it
// reads the application's cast manager and redraws on its notifications.
//
//   manager->showDeviceSelectorInView(screen->view(), screen);   // presents the sheet on a phone

#include <memory>
#include <vector>

#include "GoogleCast/VLCastManager.h"
#include "foundation/NotificationCenter.h"
#include "graphics/AttributedString.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

namespace ui {
class Button;
class ImageView;
class Label;
class LayoutConstraint;
class Slider;
}  // namespace ui
class VLBlurView;

// The now-playing text of the sheet and the popover: the series on the first line (18 pt light) and
// "Season n / Episode m" under it (12 pt), or the title alone. `maxWidth` shortens the first line
// when given.
gfx::AttributedString VLCastNowPlayingText(const std::shared_ptr<VLItem>& item,
                                           std::optional<double> maxWidth, bool titleWhenEmpty);

class VLChromecastActionSheet : public ui::ViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
  public:
    static constexpr double kRowHeight = 57;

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
    void deviceWentOnline();
    void deviceWentOffline();
    void updateCastState();
    void showConnectedState();
    void showPlayingState();
    void showDisconnectedState();
    void disconnectTapped();
    void cancelTapped();
    void playPauseTapped();
    void volumeSliderChanged();
    void castStatusChanged();
    void periodicUpdate();
    void showPlayer();
    std::size_t numberOfItemsInTableView() const;
    double heightForTableView() const;

    // ---- List ----
    std::size_t numberOfRowsInSection(ui::TableView& tableView, std::size_t section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // ---- Outlets ----
    const std::shared_ptr<ui::View>& tableContainerView() const { return tableContainerView_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::LayoutConstraint>& tableHeightConstraint() const {
        return tableHeightConstraint_;
    }
    const std::shared_ptr<ui::Button>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<ui::Button>& disconnectButton() const { return disconnectButton_; }
    const std::shared_ptr<ui::LayoutConstraint>& disconnectButtonHeight() const {
        return disconnectButtonHeight_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& disconnectSpacing() const { return disconnectSpacing_; }
    const std::shared_ptr<ui::LayoutConstraint>& titleLabelTopConstraint() const {
        return titleLabelTopConstraint_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& titleWidthConstraint() const {
        return titleWidthConstraint_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& imageHeightConstraint() const {
        return imageHeightConstraint_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& imageWidthConstraint() const {
        return imageWidthConstraint_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& castHeaderHeight() const { return castHeaderHeight_; }
    const std::shared_ptr<ui::View>& castHeaderContainer() const { return castHeaderContainer_; }
    const std::shared_ptr<ui::Label>& readyToCastLabel() const { return readyToCastLabel_; }
    const std::shared_ptr<ui::Label>& castDeviceLabel() const { return castDeviceLabel_; }
    const std::shared_ptr<ui::ImageView>& chromecastImageView() const { return chromecastImageView_; }
    const std::shared_ptr<ui::Slider>& castVolumeSlider() const { return castVolumeSlider_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Button>& playPauseButton() const { return playPauseButton_; }
    const std::shared_ptr<ui::ImageView>& itemImageView() const { return itemImageView_; }
    const std::shared_ptr<VLBlurView>& blurView() const { return blurView_; }
    const std::vector<VLCastDevice>& devices() const { return devices_; }
    const std::shared_ptr<VLPeriodicTimeObserver>& periodicObserver() const { return periodicObserver_; }

  private:
    std::vector<VLCastDevice> currentDevices() const;
    // The receivers the list shows: while connected, the session's own receiver alone (or none).
    std::vector<VLCastDevice> rows() const;
    void setPlayPauseImage(bool playing);
    void stopObserving();

    std::weak_ptr<VLCastMenuDelegate> castMenuDelegate_;
    std::shared_ptr<ui::View> tableContainerView_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::LayoutConstraint> tableHeightConstraint_;
    std::shared_ptr<ui::Button> cancelButton_;
    std::shared_ptr<ui::Button> disconnectButton_;
    std::shared_ptr<ui::LayoutConstraint> disconnectButtonHeight_;
    std::shared_ptr<ui::LayoutConstraint> disconnectSpacing_;
    std::shared_ptr<ui::LayoutConstraint> titleLabelTopConstraint_;
    std::shared_ptr<ui::LayoutConstraint> titleWidthConstraint_;
    std::shared_ptr<ui::LayoutConstraint> imageHeightConstraint_;
    std::shared_ptr<ui::LayoutConstraint> imageWidthConstraint_;
    std::shared_ptr<ui::LayoutConstraint> castHeaderHeight_;
    // The poster and the title: stacked and centred in portrait, side by side in landscape.
    std::vector<std::shared_ptr<ui::LayoutConstraint>> portraitAnchors_;
    std::vector<std::shared_ptr<ui::LayoutConstraint>> landscapeAnchors_;
    bool landscapeAnchored_ = false;
    std::shared_ptr<ui::View> castHeaderContainer_;
    std::shared_ptr<ui::Label> readyToCastLabel_;
    std::shared_ptr<ui::Label> castDeviceLabel_;
    std::shared_ptr<ui::ImageView> chromecastImageView_;
    std::shared_ptr<ui::Slider> castVolumeSlider_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Button> playPauseButton_;
    std::shared_ptr<ui::ImageView> itemImageView_;
    std::shared_ptr<VLBlurView> blurView_;
    std::vector<VLCastDevice> devices_;
    std::shared_ptr<VLPeriodicTimeObserver> periodicObserver_;
    std::vector<fnd::Subscription> observers_;
};
