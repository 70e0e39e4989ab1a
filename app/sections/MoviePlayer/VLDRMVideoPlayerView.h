#pragma once
// The player screen's views, built in code as its nib has them: the loading view (the blurred
// placeholder, the title and episode line, the spinner), the seek thumbnail, and the two blurred
// toolbars. The screen keeps the views as its outlets and wires them; what follows playback stays with it.
//
//   auto views = VLDRMVideoPlayerView::build();
//   views.doneButton->addTarget(...);

#include <memory>

namespace ui {
class Button;
class ImageView;
class Label;
class ProgressView;
class Slider;
class View;
}  // namespace ui
class BlurredBackgroundView;
class VLActivityIndicatorView;
class VLBlurView;
class VLCastButton;
class VLChainPlayHitTestView;
class VLVolumeView;

struct VLDRMVideoPlayerViews {
    std::shared_ptr<VLChainPlayHitTestView> root;  // the main screen's size
    // The loading view.
    std::shared_ptr<BlurredBackgroundView> blurredPlaceholderView;
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::Label> descriptionLabel;
    std::shared_ptr<VLActivityIndicatorView> activityIndicator;
    std::shared_ptr<ui::ImageView> seekImageView;  // over the bottom toolbar, hidden
    // Top toolbar: Done (and Debug for testers) on the left; subtitles, zoom, cast and AirPlay on the right.
    std::shared_ptr<ui::View> topToolbar;
    std::shared_ptr<VLBlurView> topToolbarBlur;
    std::shared_ptr<ui::Button> doneButton;
    std::shared_ptr<ui::Button> zoomButton;
    std::shared_ptr<ui::Button> subtitleButton;
    std::shared_ptr<VLCastButton> castButton;
    std::shared_ptr<VLVolumeView> airplayView;
    std::shared_ptr<ui::Button> debugButton;
    // Bottom toolbar: play/pause, position, seek bar over the loaded share, length, the two volumes.
    std::shared_ptr<ui::View> bottomToolbar;
    std::shared_ptr<VLBlurView> bottomToolbarBlur;
    std::shared_ptr<ui::Button> playPauseButton;
    std::shared_ptr<ui::Label> durationLabel;
    std::shared_ptr<ui::ProgressView> loadProgressView;
    std::shared_ptr<ui::Slider> seekSlider;
    std::shared_ptr<ui::Label> timeRemainingLabel;
    std::shared_ptr<ui::Slider> volumeView;
    std::shared_ptr<ui::Slider> chromecastVolumeSlider;
};

namespace VLDRMVideoPlayerView {

// Every view of the screen, styled and in place over a root of the main screen's size.
VLDRMVideoPlayerViews build();

}  // namespace VLDRMVideoPlayerView
