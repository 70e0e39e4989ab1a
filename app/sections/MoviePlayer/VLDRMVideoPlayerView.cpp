/*
 * Builds the player's view tree and returns its parts in one struct, without attaching any
 * behaviour to them. Positions are worked out once from the current screen size, and autoresizing
 * masks rather than constraints adapt them afterwards. The root has to exist first, because the
 * helpers add their views to it and record them in the shared struct. They run from back to front:
 * loading view, seek thumbnail, then the two toolbars.
 */
#include "MoviePlayer/VLDRMVideoPlayerView.h"

#include "GoogleCast/VLCastButton.h"
#include "MoviePlayer/VLChainPlayHitTestView.h"
#include "MoviePlayer/VLVolumeView.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Theme/UIFont+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/BlurredBackgroundView.h"
#include "Views/VLActivityIndicatorView.h"
#include "Views/VLBlurView.h"
#include "foundation/Device.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ProgressView.h"
#include "ui/Slider.h"
#include "ui/View.h"

#include <cstdlib>
#include <string_view>

namespace {

using AM = ui::AutoresizingMask;

// Used by both toolbars and by the seek thumbnail's position, so a change here moves them
// together.
constexpr double kToolbarHeight = 56;

// The blurred placeholder, the title and episode line and the spinner, over the whole root.
void buildLoadingView(VLDRMVideoPlayerViews& views, double w, double h) {
    // Dereferences the root, which build() must have created by now.
    auto& root = *views.root;
    auto placeholder = ui::View::create<BlurredBackgroundView>({{0, 0}, {w, h}});
    placeholder->setAutoresizingMask(AM::FlexibleWidth | AM::FlexibleHeight);
    placeholder->setContentMode(ui::ContentMode::ScaleAspectFill);
    root.addSubview(placeholder);
    auto title = ui::View::create<ui::Label>({{20, h / 2 - 70}, {w - 40, 26}});
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setFont(LumenoTheme::lightFontWithSize(20));
    // Flexible margins above and below keep the label near the middle when the root changes
    // height, while the width follows the root between fixed insets of 20.
    title->setAutoresizingMask(AM::FlexibleWidth | AM::FlexibleTopMargin | AM::FlexibleBottomMargin);
    title->setAccessibilityIdentifier("titleLabel");
    root.addSubview(title);
    auto description = ui::View::create<ui::Label>({{20, h / 2 - 40}, {w - 40, 22}});
    description->setTextAlignment(ui::TextAlignment::Center);
    description->setFont(LumenoTheme::lightFontWithSize(15));
    description->setAutoresizingMask(AM::FlexibleWidth | AM::FlexibleTopMargin | AM::FlexibleBottomMargin);
    description->setAccessibilityIdentifier("descriptionLabel");
    root.addSubview(description);
    auto spinner = ui::View::create<VLActivityIndicatorView>();
    spinner->setFrame({{w / 2 - 18, h / 2}, {36, 36}});
    // With all four margins flexible and no flexible size, the spinner stays 36 by 36 and keeps
    // its central place.
    spinner->setAutoresizingMask(AM::FlexibleLeftMargin | AM::FlexibleRightMargin | AM::FlexibleTopMargin |
                                 AM::FlexibleBottomMargin);
    root.addSubview(spinner);
    views.blurredPlaceholderView = placeholder;
    views.titleLabel = title;
    views.descriptionLabel = description;
    views.activityIndicator = spinner;
}

// The seek thumbnail, centred over the bottom toolbar and hidden until a seek.
void buildSeekImage(VLDRMVideoPlayerViews& views, double w, double h) {
    // Half the width is subtracted to centre the thumbnail, and its lower edge ends 10 points
    // above the toolbar. With a height of 400 it spans 244 to 334 and the toolbar begins at 344.
    auto seekImage = ui::View::create<ui::ImageView>({{w / 2 - 80, h - kToolbarHeight - 100}, {160, 90}});
    seekImage->setAlpha(0);
    seekImage->setContentMode(ui::ContentMode::ScaleAspectFit);
    // The bottom margin is left out of the mask and so stays fixed, which keeps the distance to
    // the toolbar when the height changes.
    seekImage->setAutoresizingMask(AM::FlexibleLeftMargin | AM::FlexibleRightMargin | AM::FlexibleTopMargin);
    seekImage->setAccessibilityIdentifier("seekImageView");
    views.root->addSubview(seekImage);
    views.seekImageView = seekImage;
}

// Top toolbar: Done on the left, subtitles and zoom on the right.
void buildTopToolbar(VLDRMVideoPlayerViews& views, double w) {
    auto top = ui::View::create(gfx::Rect{{0, 0}, {w, kToolbarHeight}});
    top->setAutoresizingMask(AM::FlexibleWidth | AM::FlexibleBottomMargin);
    top->setAccessibilityIdentifier("topToolbar");
    // Its blur reaches a point past its edges: slid up off the screen, none of it stays in sight.
    top->setClipsToBounds(true);
    views.root->addSubview(top);
    // Added before the controls so that it lies behind them, and it stretches with the bar in both
    // directions.
    auto topBlur = ui::View::create<VLBlurView>(gfx::Rect{{0, 0}, {w, kToolbarHeight}});
    topBlur->setAutoresizingMask(AM::FlexibleWidth | AM::FlexibleHeight);
    top->addSubview(topBlur);
    auto done = ui::Button::buttonWithType(ui::ButtonType::Custom);
    done->setFrame({{8, 14}, {70, 36}});
    done->setTitle(localized("Done"), ui::ControlState::Normal);
    done->setTitleColor(gfx::Color::white(), ui::ControlState::Normal);
    done->setAccessibilityIdentifier("doneButton");
    top->addSubview(done);
    auto zoom = ui::Button::buttonWithType(ui::ButtonType::Custom);
    // Measured from the right edge: the button ends at w - 10, and the flexible left margin keeps
    // it there when the bar widens.
    zoom->setFrame({{w - 54, 14}, {44, 36}});
    zoom->setImage(gfx::Image::named("btn_zoom"), ui::ControlState::Normal);
    zoom->setAutoresizingMask(AM::FlexibleLeftMargin);
    zoom->setAccessibilityIdentifier("zoomButton");
    zoom->setAccessibilityLabel("Zoom");
    // Starts transparent but keeps its place in the bar, so showing it later moves nothing else.
    zoom->setAlpha(0);
    top->addSubview(zoom);
    auto subtitles = ui::Button::buttonWithType(ui::ButtonType::Custom);
    // Ends at w - 60, which leaves 6 points before the zoom button at w - 54.
    subtitles->setFrame({{w - 104, 14}, {44, 36}});
    subtitles->setTitle("CC", ui::ControlState::Normal);
    subtitles->setTitleColor(gfx::Color::white(), ui::ControlState::Normal);
    subtitles->setAutoresizingMask(AM::FlexibleLeftMargin);
    subtitles->setAccessibilityIdentifier("subtitleButton");
    subtitles->setAccessibilityLabel("Subtitles and audio");
    top->addSubview(subtitles);
    // Starts with zero width at the subtitle button's left edge, as does the volume view added
    // next. Neither takes up room in the bar until it is given a width.
    auto castButton = ui::View::create<VLCastButton>({{w - 104, 10}, {0, 44}});
    castButton->setAutoresizingMask(AM::FlexibleLeftMargin);
    castButton->setAccessibilityIdentifier("playerCastButton");
    castButton->setAccessibilityLabel("Cast");
    top->addSubview(castButton);
    auto airplay = ui::View::create<VLVolumeView>({{w - 104, 10}, {0, 44}});
    airplay->setAutoresizingMask(AM::FlexibleLeftMargin);
    airplay->setAccessibilityIdentifier("airplayView");
    top->addSubview(airplay);
    auto debug = ui::Button::buttonWithType(ui::ButtonType::Custom);
    debug->setFrame({{86, 14}, {60, 36}});
    debug->setTitle("Debug", ui::ControlState::Normal);
    debug->setTitleColor(gfx::Color::fromWhite(1, 0.5), ui::ControlState::Normal);
    debug->setAccessibilityIdentifier("debugButton");
    // Only in builds for testers (the same setting as the debug menu).
    const char* debugSetting = std::getenv("VANTOR_DEBUG_MENU");
    // getenv returns null when the variable is unset, so the pointer is tested before a
    // string_view is made from it; building one from null is undefined. The button appears for
    // exactly "1", while a value such as "true" leaves it hidden.
    debug->setHidden(!(debugSetting && std::string_view(debugSetting) == "1"));
    top->addSubview(debug);
    views.topToolbar = top;
    views.topToolbarBlur = topBlur;
    views.doneButton = done;
    views.zoomButton = zoom;
    views.subtitleButton = subtitles;
    views.castButton = castButton;
    views.airplayView = airplay;
    views.debugButton = debug;
}

// Bottom toolbar: play/pause, position, seek bar over the loaded share, length.
void buildBottomToolbar(VLDRMVideoPlayerViews& views, double w, double h) {
    // The top margin is the flexible one, so the bar stays at the lower edge when the root grows
    // taller.
    auto bottom = ui::View::create(gfx::Rect{{0, h - kToolbarHeight}, {w, kToolbarHeight}});
    bottom->setAutoresizingMask(AM::FlexibleWidth | AM::FlexibleTopMargin);
    bottom->setAccessibilityIdentifier("bottomToolbar");
    views.root->addSubview(bottom);
    auto bottomBlur = ui::View::create<VLBlurView>(gfx::Rect{{0, 0}, {w, kToolbarHeight}});
    bottomBlur->setAutoresizingMask(AM::FlexibleWidth | AM::FlexibleHeight);
    bottom->addSubview(bottomBlur);
    auto playPause = ui::Button::buttonWithType(ui::ButtonType::Custom);
    playPause->setFrame({{6, 8}, {40, 40}});
    playPause->setImage(gfx::Image::named("btn_pause"), ui::ControlState::Normal);
    playPause->setAccessibilityIdentifier("playPauseButton");
    playPause->setAccessibilityLabel("Play/Pause");
    bottom->addSubview(playPause);
    auto position = ui::View::create<ui::Label>({{50, 18}, {64, 20}});
    position->setFont(LumenoTheme::regularFontWithSize(13));
    position->setTextColor(gfx::Color::white());
    // Right-aligned, so the digits end at x = 114, just before the slider at 120, however long the
    // time is.
    position->setTextAlignment(ui::TextAlignment::Right);
    position->setAccessibilityIdentifier("durationLabel");
    bottom->addSubview(position);
    // Lies under the slider and is added first, so the slider draws over it. Both are centred on y
    // = 28, and on a bar 800 wide this one spans 122 to 724 inside the slider's 120 to 728. Their
    // masks match, so they stretch together; change the two frames as a pair.
    auto progress = ui::View::create<ui::ProgressView>({{122, 27}, {w - 122 - 76, 2}});
    progress->setAutoresizingMask(AM::FlexibleWidth);
    bottom->addSubview(progress);
    auto slider = ui::View::create<ui::Slider>({{120, 12}, {w - 120 - 72, 32}});
    slider->setAutoresizingMask(AM::FlexibleWidth);
    slider->setAccessibilityIdentifier("seekSlider");
    slider->setMinimumTrackTintColor(LumenoTheme::defaultTintColor());
    bottom->addSubview(slider);
    // Begins 4 points after the slider's end at w - 72 and keeps its distance to the right edge.
    auto length = ui::View::create<ui::Label>({{w - 68, 18}, {64, 20}});
    length->setFont(LumenoTheme::regularFontWithSize(13));
    length->setTextColor(gfx::Color::white());
    length->setAutoresizingMask(AM::FlexibleLeftMargin);
    length->setAccessibilityIdentifier("timeRemainingLabel");
    bottom->addSubview(length);
    // The system volume (on-device) and the receiver's volume (casting) share the right end.
    auto volume = ui::View::create<ui::Slider>({{w - 68 - 110, 12}, {0, 32}});
    volume->setAutoresizingMask(AM::FlexibleLeftMargin);
    volume->setAccessibilityIdentifier("volumeView");
    volume->setValue(1);
    bottom->addSubview(volume);
    auto castVolume = ui::View::create<ui::Slider>({{w - 68 - 110, 12}, {0, 32}});
    castVolume->setAutoresizingMask(AM::FlexibleLeftMargin);
    castVolume->setAccessibilityIdentifier("chromecastVolumeSlider");
    castVolume->setAlpha(0);
    bottom->addSubview(castVolume);
    views.bottomToolbar = bottom;
    views.bottomToolbarBlur = bottomBlur;
    views.playPauseButton = playPause;
    views.durationLabel = position;
    views.loadProgressView = progress;
    views.seekSlider = slider;
    views.timeRemainingLabel = length;
    views.volumeView = volume;
    views.chromecastVolumeSlider = castVolume;
}

}  // namespace

// Takes the screen size at the time of the call; a later rotation is handled by the masks, not by
// building again.
VLDRMVideoPlayerViews VLDRMVideoPlayerView::build() {
    const auto screen = fnd::Device::current().mainScreenBounds();
    const double w = screen.width, h = screen.height;
    VLDRMVideoPlayerViews views;
    views.root = ui::View::create<VLChainPlayHitTestView>(gfx::Rect{{0, 0}, {w, h}});
    views.root->setAutoresizingMask(AM::FlexibleWidth | AM::FlexibleHeight);
    views.root->setAccessibilityIdentifier("playerView");
    // Later helpers draw over earlier ones. The toolbars come last, so "Done" stays above the
    // placeholder while the title is loading.
    buildLoadingView(views, w, h);
    buildSeekImage(views, w, h);
    buildTopToolbar(views, w);
    buildBottomToolbar(views, w, h);
    return views;
}
