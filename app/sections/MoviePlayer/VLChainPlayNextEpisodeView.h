#pragma once
// The panel of the next-episode overlay: the next title's number and title, its description, the
// countdown and "Watch Now"; while a receiver is connected also "Watch Credits". It arranges its
// buttons for casting or local playback, phone or tablet and, casting on a phone, the orientation,
// after every layout (on a later turn of the main queue). Choices go to its delegate, the chain-play
// controller. Built by the nib "VLChainPlayNextEpisodeView".

#include <cstdint>
#include <memory>

#include "MoviePlayer/PlaybackDelegate.h"
#include "graphics/TextLayout.h"
#include "ui/LayoutConstraint.h"
#include "ui/View.h"

namespace ui {
class Button;
class Label;
}  // namespace ui
class CountdownTimerLabel;
class VLItem;

class VLChainPlayNextEpisodeView : public ui::View {
  public:
    static constexpr const char* kNibName = "VLChainPlayNextEpisodeView";
    static void registerNib();

    std::string className() const override { return "VLChainPlayNextEpisodeView"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void awakeFromNib() override;
    void layoutSubviews() override;

    // Outlets.
    std::shared_ptr<CountdownTimerLabel> nextEpisodeCountdownLabel;
    std::shared_ptr<ui::Label> nextEpisodeTitleLabel;
    std::shared_ptr<ui::Label> nextEpisodeDescriptionLabel;
    std::shared_ptr<ui::Button> watchEpisodeButton;
    std::shared_ptr<ui::Button> castingWatchCreditsButton;
    ui::LayoutConstraintPtr castingTopAlignmentConstraint;
    ui::LayoutConstraintPtr castingSpacerWidthConstraint;
    ui::LayoutConstraintPtr watchEpisodeButtonTrailingConstraint;
    ui::LayoutConstraintPtr castingSpacerVerticalConstraint;
    ui::LayoutConstraintPtr watchCreditsLeadingConstraint;

    const std::shared_ptr<VLItem>& item() const { return item_; }
    std::shared_ptr<ChainPlayDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<ChainPlayDelegate>& delegate) { delegate_ = delegate; }

    // Styles the two buttons.
    void setup();
    void watchEpisodeTapped();
    void watchCreditsTapped();
    // The texts and the full countdown; "Watch Credits" enabled again.
    void configureWithItem(const std::shared_ptr<VLItem>& item, std::int64_t duration);
    void alignUI(gfx::TextAlignment alignment);
    void applyCastingArrangement();
    void applyLocalArrangement();

  private:
    std::shared_ptr<VLItem> item_;
    std::weak_ptr<ChainPlayDelegate> delegate_;
};
