/*
 * Draws a fill inside a track, its width being the ratio of play position to duration. The setters
 * and configureWithAssetItem store the two numbers and ask for a layout, and layoutSubviews turns
 * them into a frame. Whether the bar is hidden is decided in configureWithAssetItem alone, so the
 * setters leave visibility as it was.
 */
#include "Views/VLPlayProgressBar.h"

#include <cmath>

#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Model/VLMediaContent.h"
#include "Model/VLSharedBookmarkCache.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Device.h"

void VLPlayProgressBar::initWithFrame(const gfx::Rect& frame) {
    ui::View::initWithFrame(frame);
    setup();
}

void VLPlayProgressBar::initWithCoder() {
    ui::View::initWithCoder();
    setup();
}

void VLPlayProgressBar::setup() {
    setClipsToBounds(true);
    setBackgroundColor(LumenoTheme::episodeProgressBarBackgroundColor());
    shouldHideIfNotStarted_ = true;
    progressBar_ = ui::View::create();
    progressBar_->setBackgroundColor(LumenoTheme::defaultTintColor());
    addSubview(progressBar_);
}

void VLPlayProgressBar::setDuration(std::optional<double> seconds) {
    duration_ = seconds;
    setNeedsLayout();
}

void VLPlayProgressBar::setPlayPosition(std::optional<double> seconds) {
    playPosition_ = seconds;
    setNeedsLayout();
}

bool VLPlayProgressBar::isStarted() const {
    // Whole seconds above 0, without turning the number into an integer: a position that is no
    // finite number has not started.
    return playPosition_ && std::isfinite(*playPosition_) && *playPosition_ >= 1;
}

void VLPlayProgressBar::configureWithAssetItem(const VLItem& item) {
    playPosition_ = static_cast<double>(VLSharedBookmarkCache::sharedCache()->bookmarkPositionForAsset(item));
    auto stream = VLItemClassification::movieMediaContentForType(item, VLMediaContentType::HLSFairPlay);
    // Without a matching stream there is no duration and the layout draws no fill. The track can
    // still show, because hiding looks at the position only.
    duration_ = stream ? stream->duration() : std::nullopt;
    setHidden(shouldHideIfNotStarted_ && !isStarted());
    setNeedsLayout();
}

void VLPlayProgressBar::layoutSubviews() {
    ui::View::layoutSubviews();
    // A length or position that is no finite number (a broken feed) counts as none.
    if (!duration_ || !std::isfinite(*duration_) || *duration_ <= 0 || !playPosition_ ||
        !std::isfinite(*playPosition_) || *playPosition_ <= 0) {
        progressBar_->setFrame({});
        return;
    }
    // The cap is written back to the member, so playPosition() returns the duration from then on,
    // and the fill can't exceed the track.
    if (*playPosition_ > *duration_) playPosition_ = duration_;
    gfx::Rect b = bounds();
    // On a track 320 points wide, 900 of 3600 seconds give 900 * (320 / 3600) = 80 points.
    progressBar_->setFrame({0, 0, *playPosition_ * (b.width() / *duration_), b.height()});
}

void VLPlayProgressBar::apply(const Theme& theme) {
    if (isPad())
        setBackgroundColor(theme.colorForEmptyProgressBar());
    else
        setBackgroundColor(gfx::Color::fromWhite(1.0, 0.2));
}
