#pragma once
// The tablet's device popover: the device sheet's three faces (receiver list, session panel,
// now-playing remote) in a 300-point panel pinned to the top right of the screen that opened it. A tap
// anywhere else on that screen closes it, and so do Escape in a window and the screen leaving the
// window; it posts "VLCastPopoverIsVisibleNotification" when shown and
// "VLCastPopoverIsHiddenNotification" when hidden. It reads the cast manager's live receiver list.

#include <memory>

#include "GoogleCast/VLCastDevicePickerModel.h"
#include "GoogleCast/VLCastViewBuilder.h"
#include "ui/OutsideTapGestureRecognizer.h"
#include "ui/TableView.h"
#include "ui/View.h"

class VLChromecastPopover : public ui::View,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public ui::GestureRecognizerDelegate,
                            public VLCastDevicePickerView {
  public:
    static constexpr double kRowHeight = VLCastViewBuilder::kRowHeight;
    static constexpr double kWidth = VLCastViewBuilder::kPopoverWidth;

    std::string className() const override { return "VLChromecastPopover"; }
    void initWithFrame(const gfx::Rect& frame) override;

    std::shared_ptr<VLCastMenuDelegate> castMenuDelegate() const { return castMenuDelegate_.lock(); }
    void setCastMenuDelegate(const std::shared_ptr<VLCastMenuDelegate>& delegate) {
        castMenuDelegate_ = delegate;
    }

    void showInView(const std::shared_ptr<ui::View>& view);
    void hidePopover();
    // Its screen gone from the window (a pop-up dismissed, a screen closed) takes it down as a tap
    // outside it would, so that the manager forgets it and its hidden notice is posted.
    void didMoveToWindow() override;
    void deviceWentOnline() override;
    void deviceWentOffline() override;
    void updateCastState() override;
    void showConnectedState() override;
    void showPlayingState() override;
    void showDisconnectedState() override;
    void disconnectTapped();
    void playPauseTapped();
    void volumeSliderChanged();
    void castStatusChanged() override;
    void showPlayer();

    bool shouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;
    std::size_t numberOfRowsInSection(ui::TableView& tableView, std::size_t section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    const std::shared_ptr<ui::TableView>& tableView() const { return views_.tableView; }
    const std::shared_ptr<VLBlurView>& blurView() const { return views_.blurView; }
    const std::shared_ptr<ui::OutsideTapGestureRecognizer>& popoverTapGestureRecognizer() const {
        return popoverTapGestureRecognizer_;
    }
    const std::shared_ptr<ui::TapGestureRecognizer>& showPlayerGestureRecognizer() const {
        return views_.showPlayerGestureRecognizer;
    }
    const std::shared_ptr<ui::LayoutConstraint>& tableViewHeight() const { return views_.tableViewHeight; }
    const std::shared_ptr<ui::LayoutConstraint>& playbackContainerHeight() const {
        return views_.playbackContainerHeight;
    }
    const std::shared_ptr<ui::View>& castHeaderContainer() const { return views_.castHeaderContainer; }
    const std::shared_ptr<ui::Label>& deviceNameLabel() const { return views_.deviceNameLabel; }
    const std::shared_ptr<ui::Label>& readyToCastLabel() const { return views_.readyToCastLabel; }
    const std::shared_ptr<ui::Button>& playPauseButton() const { return views_.playPauseButton; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return views_.titleLabel; }
    const std::shared_ptr<ui::Slider>& volumeSlider() const { return views_.volumeSlider; }
    const std::shared_ptr<ui::Button>& disconnectButton() const { return views_.disconnectButton; }

  private:
    void build();
    void setup();

    std::weak_ptr<VLCastMenuDelegate> castMenuDelegate_;
    std::weak_ptr<ui::View> host_;
    bool shown_ = false;
    VLCastPopoverViews views_;
    std::shared_ptr<ui::OutsideTapGestureRecognizer> popoverTapGestureRecognizer_;
    // The live discovery list, read when asked.
    std::shared_ptr<VLCastDevicePickerModel> model_ =
        VLCastDevicePickerModel::create(VLCastDevicePickerModel::Listing::Live);
};
