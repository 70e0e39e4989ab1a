#pragma once
// The next-episode overlay the playback container shrinks the picture onto at the end credits: the
// area that receives the shrunk picture (videoContainerView), the next title's artwork, on tablets a
// background that follows the orientation, and the content area holding the next-episode panel. After
// every layout it arranges the content area for the idiom, the orientation and whether a receiver is
// connected (on a later turn of the main queue). Built by the nib "VLChainPlayView".

#include <cstdint>
#include <memory>

#include "MoviePlayer/PlaybackDelegate.h"
#include "ui/LayoutConstraint.h"
#include "ui/View.h"

namespace ui {
class GestureRecognizer;
class ImageView;
}  // namespace ui
class VLChainPlayNextEpisodeView;
class VLItem;

class VLChainPlayView : public ui::View {
  public:
    static constexpr const char* kNibName = "VLChainPlayView";
    static constexpr double kDisabledCreditsAlpha = 0.2;
    // Room left under the panel while casting for the player's controls, which stay up.
    static constexpr double kCastingBottomMargin = 64;
    // Registers this nib and the panel's.
    static void registerNib();
    // A receiver connection exists: the application's cast manager, when there is one, is connected
    // or connecting. No cast manager (no application delegate) means none.
    static bool isReceiverConnected();

    std::string className() const override { return "VLChainPlayView"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void awakeFromNib() override;
    void layoutSubviews() override;

    // Outlets.
    std::shared_ptr<ui::View> videoContainerView;
    std::shared_ptr<ui::ImageView> chainPlayImageView;
    std::shared_ptr<ui::View> chainPlayImageContainer;
    std::shared_ptr<ui::View> chainPlayContentContainer;
    ui::LayoutConstraintPtr chainPlayContentContainerTopConstraint;
    ui::LayoutConstraintPtr chainPlayContentContainerLeadingConstraint;
    ui::LayoutConstraintPtr chainPlayContentContainerWidthConstraint;
    ui::LayoutConstraintPtr chainPlayContentContainerTrailingConstraint;
    ui::LayoutConstraintPtr chainPlayContentContainerBottomConstraint;
    std::shared_ptr<ui::ImageView> ipadBackgroundOverlayImageView;
    std::shared_ptr<ui::ImageView> tvosLogoImageView;
    std::shared_ptr<VLChainPlayNextEpisodeView> countdownView;
    std::shared_ptr<ui::ImageView> backgroundOverlayImageView;
    std::shared_ptr<ui::GestureRecognizer> cancelChainPlayGestureRecognizer;

    std::shared_ptr<ChainPlayDelegate> delegate() const { return delegate_.lock(); }
    // Handed on to the panel.
    void setDelegate(const std::weak_ptr<ChainPlayDelegate>& delegate);
    const std::shared_ptr<VLItem>& item() const { return item_; }

    // The artwork (the themed placeholder until it arrives), then the panel's texts and countdown.
    void configureWithItem(const std::shared_ptr<VLItem>& item, std::int64_t duration);
    void updateCountdown(std::int64_t timeLeft);
    void dismissChainPlay();
    // Casting only: "Watch Credits" disabled and faded, until the next configuration.
    void disableWatchCreditsButton();
    std::shared_ptr<ui::View> preferredFocusedView() const;

    // The arrangement pass for the current screen and cast state.
    void arrange();

  private:
    void attachPanel();
    void queueArrangement();

    std::weak_ptr<ChainPlayDelegate> delegate_;
    std::shared_ptr<VLItem> item_;
};
