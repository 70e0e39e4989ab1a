#pragma once
// The 44-point bar pinned to the bottom of a content screen while an item is casting: the item and
// the receiver, the play progress and play/pause. The content-screen base attaches it and removes it
// again, growing and shrinking the bottom insets of the screen's scroll view by the bar's height.
//
//   auto bar = ui::loadInstanceFromNib<VLCastBar>();
//   bar->setCastManager(manager);
//   bar->attachToSuperView(screen->view(), tableView);    // +44 bottom insets
//   bar->removeFromSuperviewAdjustingScrollView(tableView);  // -44

#include <memory>

#include "ui/GestureRecognizer.h"
#include "ui/View.h"

namespace ui {
class Button;
class Label;
class ScrollView;
class TapGestureRecognizer;
}  // namespace ui
class VLBlurView;
class VLCastManager;
class VLItem;
class VLPeriodicTimeObserver;
class VLPlayProgressBar;

class VLCastBar : public ui::View, public ui::GestureRecognizerDelegate {
  public:
    ~VLCastBar() override;
    static constexpr double kHeight = 44;
    static constexpr const char* kNibName = "VLCastBar";
    // Registers the nib: the bar laid out at 320 x 44, its parts placed for that size.
    static void registerNib();

    std::string className() const override { return "VLCastBar"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void initWithCoder() override;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<VLPlayProgressBar>& playProgressBar() const { return playProgressBar_; }
    const std::shared_ptr<ui::Button>& playPauseButton() const { return playPauseButton_; }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapGestureRecognizer() const {
        return tapGestureRecognizer_;
    }
    const std::shared_ptr<VLBlurView>& blurView() const { return blurView_; }

    const std::shared_ptr<VLCastManager>& castManager() const { return castManager_; }
    // Binds the bar to the session and shows its item.
    void setCastManager(std::shared_ptr<VLCastManager> manager);
    void configureWithAssetItem(const std::shared_ptr<VLItem>& item);
    // One refresh from the manager: text, duration, position and the play/pause image.
    void updateState();
    void playbackPositionChanged(double seconds);
    void durationChanged(double seconds);
    // Pauses the manager when it plays, else plays it.
    void playPausedTapped();
    // A touch on the play/pause button does not also open the player.
    bool shouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;
    const std::shared_ptr<VLPeriodicTimeObserver>& periodicObserver() const { return periodicObserver_; }

    // Adds the bar to `view` (unless already there) at full width along the bottom, 44 points high,
    // and adds 44 to the bottom content and indicator insets of `scrollView`.
    void attachToSuperView(const std::shared_ptr<ui::View>& view,
                           const std::shared_ptr<ui::ScrollView>& scrollView);
    // Removes the bar and takes the 44 points off the insets again.
    void removeFromSuperviewAdjustingScrollView(const std::shared_ptr<ui::ScrollView>& scrollView);

  private:
    void setup();
    void configureTextForAssetItem(const std::shared_ptr<VLItem>& item);
    static void adjustInsets(ui::ScrollView& scrollView, double delta);

    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<VLPlayProgressBar> playProgressBar_;
    std::shared_ptr<ui::Button> playPauseButton_;
    std::shared_ptr<ui::TapGestureRecognizer> tapGestureRecognizer_;
    std::shared_ptr<VLBlurView> blurView_;
    std::shared_ptr<VLCastManager> castManager_;
    std::shared_ptr<VLPeriodicTimeObserver> periodicObserver_;
};
