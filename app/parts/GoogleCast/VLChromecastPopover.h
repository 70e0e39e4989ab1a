#pragma once
// The tablet's device popover: the device sheet's three faces (receiver list, session panel,
// now-playing remote) in a 300-point panel pinned to the top right of the screen that opened it. A tap
// anywhere else on that screen closes it; it posts "VLCastPopoverIsVisibleNotification" when shown and
// "VLCastPopoverIsHiddenNotification" when hidden. It reads the cast manager's live receiver list.

#include <memory>

#include "GoogleCast/VLCastManager.h"
#include "foundation/NotificationCenter.h"
#include "ui/GestureRecognizer.h"
#include "ui/TableView.h"
#include "ui/View.h"

namespace ui {
class Button;
class Label;
class LayoutConstraint;
class Slider;
}  // namespace ui
class VLBlurView;

class VLChromecastPopover : public ui::View,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public ui::GestureRecognizerDelegate {
  public:
    static constexpr double kRowHeight = 57;
    static constexpr double kWidth = 300;

    std::string className() const override { return "VLChromecastPopover"; }
    void initWithFrame(const gfx::Rect& frame) override;

    std::shared_ptr<VLCastMenuDelegate> castMenuDelegate() const { return castMenuDelegate_.lock(); }
    void setCastMenuDelegate(const std::shared_ptr<VLCastMenuDelegate>& delegate) {
        castMenuDelegate_ = delegate;
    }

    void showInView(const std::shared_ptr<ui::View>& view);
    void hidePopover();
    void deviceWentOnline();
    void deviceWentOffline();
    void updateCastState();
    void showConnectedState();
    void showPlayingState();
    void showDisconnectedState();
    void disconnectTapped();
    void playPauseTapped();
    void volumeSliderChanged();
    void castStatusChanged();
    void showPlayer();

    bool shouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;
    std::size_t numberOfRowsInSection(ui::TableView& tableView, std::size_t section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<VLBlurView>& blurView() const { return blurView_; }
    const std::shared_ptr<ui::TapGestureRecognizer>& popoverTapGestureRecognizer() const {
        return popoverTapGestureRecognizer_;
    }
    const std::shared_ptr<ui::TapGestureRecognizer>& showPlayerGestureRecognizer() const {
        return showPlayerGestureRecognizer_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& tableViewHeight() const { return tableViewHeight_; }
    const std::shared_ptr<ui::LayoutConstraint>& playbackContainerHeight() const {
        return playbackContainerHeight_;
    }
    const std::shared_ptr<ui::View>& castHeaderContainer() const { return castHeaderContainer_; }
    const std::shared_ptr<ui::Label>& deviceNameLabel() const { return deviceNameLabel_; }
    const std::shared_ptr<ui::Label>& readyToCastLabel() const { return readyToCastLabel_; }
    const std::shared_ptr<ui::Button>& playPauseButton() const { return playPauseButton_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Slider>& volumeSlider() const { return volumeSlider_; }
    const std::shared_ptr<ui::Button>& disconnectButton() const { return disconnectButton_; }

  private:
    void build();
    void setup();
    std::size_t rowCount() const;

    std::weak_ptr<VLCastMenuDelegate> castMenuDelegate_;
    std::weak_ptr<ui::View> host_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<VLBlurView> blurView_;
    std::shared_ptr<ui::TapGestureRecognizer> popoverTapGestureRecognizer_;
    std::shared_ptr<ui::TapGestureRecognizer> showPlayerGestureRecognizer_;
    std::shared_ptr<ui::LayoutConstraint> tableViewHeight_;
    std::shared_ptr<ui::LayoutConstraint> playbackContainerHeight_;
    std::shared_ptr<ui::View> castHeaderContainer_;
    std::shared_ptr<ui::Label> deviceNameLabel_;
    std::shared_ptr<ui::Label> readyToCastLabel_;
    std::shared_ptr<ui::Button> playPauseButton_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Slider> volumeSlider_;
    std::shared_ptr<ui::Button> disconnectButton_;
    std::vector<fnd::Subscription> observers_;
};
