#pragma once
// A bar along the bottom of a view that names an item the user can resume, with its watched-progress
// bar, and slides in and out. Created in code or from the nib "VLResumeWatchingToolbar" (see
// registerNib); the same set-up runs after either.
//
//   auto bar = ui::View::create<VLResumeWatchingToolbar>({0, 0, 375, 60});
//   bar->configureWithAssetItem(item);        // "Harbour Lights: S1 / E3", then "Resume Watching"
//   bar->attachToSuperview(screen->view());   // full width, at the bottom, shown
//   bar->showToolbar(false, 0, {});           // slides below the bottom edge in 0.33 s
//
// The close button has no action of its own; a phone hides it. With an adjustable scroll view set,
// the slide also moves that view's bottom content and indicator insets by the bar's visible height.

#include <functional>
#include <memory>

#include "ui/LayoutConstraint.h"
#include "ui/View.h"

namespace ui {
class Button;
class ImageView;
class Label;
class ScrollView;
}  // namespace ui
class VLBlurView;
class VLItem;
class VLPlayProgressBar;

class VLResumeWatchingToolbar : public ui::View {
  public:
    static constexpr const char* kNibName = "VLResumeWatchingToolbar";
    static constexpr double kSlideDuration = 0.33;

    std::string className() const override { return "VLResumeWatchingToolbar"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void awakeFromNib() override;
    static void registerNib();

    const std::shared_ptr<VLBlurView>& blurView() const { return blurView_; }
    const std::shared_ptr<ui::Label>& titleText() const { return titleText_; }
    const std::shared_ptr<VLPlayProgressBar>& playProgressBar() const { return playProgressBar_; }
    const std::shared_ptr<ui::View>& containerView() const { return containerView_; }
    const std::shared_ptr<ui::Button>& closeButton() const { return closeButton_; }
    const std::shared_ptr<ui::ImageView>& playImageView() const { return playImageView_; }
    const ui::LayoutConstraintPtr& closeButtonWidthConstraint() const { return closeButtonWidthConstraint_; }
    const ui::LayoutConstraintPtr& playImageLeadingConstraint() const { return playImageLeadingConstraint_; }
    const ui::LayoutConstraintPtr& titleCenterYConstraint() const { return titleCenterYConstraint_; }
    // The bottom constraint made by attachToSuperview; empty before.
    const ui::LayoutConstraintPtr& verticalConstraint() const { return verticalConstraint_; }
    std::shared_ptr<ui::ScrollView> adjustableScrollView() const { return adjustableScrollView_.lock(); }
    void setAdjustableScrollView(const std::shared_ptr<ui::ScrollView>& view) {
        adjustableScrollView_ = view;
    }

    // The item line (series, season and episode, else the title) and, when the bar is tall enough for
    // both, "Resume Watching" under it; the progress bar from the bookmark and the stream.
    void configureWithAssetItem(const VLItem& item);
    void attachToSuperview(const std::shared_ptr<ui::View>& view);
    void showToolbar(bool show, double delay, std::function<void(bool finished)> completion);

  private:
    void buildContent();
    void setup();

    std::shared_ptr<VLBlurView> blurView_;
    std::shared_ptr<ui::Label> titleText_;
    std::shared_ptr<VLPlayProgressBar> playProgressBar_;
    std::shared_ptr<ui::View> containerView_;
    std::shared_ptr<ui::Button> closeButton_;
    std::shared_ptr<ui::ImageView> playImageView_;
    ui::LayoutConstraintPtr closeButtonWidthConstraint_;
    ui::LayoutConstraintPtr playImageLeadingConstraint_;
    ui::LayoutConstraintPtr titleCenterYConstraint_;
    ui::LayoutConstraintPtr verticalConstraint_;
    std::weak_ptr<ui::ScrollView> adjustableScrollView_;
};
