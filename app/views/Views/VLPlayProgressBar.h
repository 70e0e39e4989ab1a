#pragma once
// The watched-progress bar of catalogue tiles and rows: a track with a tint-coloured fill as wide as
// the watched share of the title. By default it hides itself while nothing has been watched.
//
//   bar->configureWithAssetItem(*item);   // position from the bookmark cache, length from the stream

#include <memory>
#include <optional>

#include "Theme/Theme.h"
#include "ui/View.h"

class VLItem;

class VLPlayProgressBar : public ui::View, public Themeable {
  public:
    std::string className() const override { return "VLPlayProgressBar"; }
    void initWithFrame(const gfx::Rect& frame) override;
    void initWithCoder() override;

    bool shouldHideIfNotStarted() const { return shouldHideIfNotStarted_; }
    void setShouldHideIfNotStarted(bool hide) { shouldHideIfNotStarted_ = hide; }
    // Seconds.
    std::optional<double> duration() const { return duration_; }
    void setDuration(std::optional<double> seconds);
    std::optional<double> playPosition() const { return playPosition_; }
    void setPlayPosition(std::optional<double> seconds);
    const std::shared_ptr<ui::View>& progressBar() const { return progressBar_; }

    // A position is set and its whole seconds are above 0.
    bool isStarted() const;
    void configureWithAssetItem(const VLItem& item);

    void layoutSubviews() override;
    void apply(const Theme& theme) override;

  private:
    void setup();

    bool shouldHideIfNotStarted_ = true;
    std::optional<double> duration_;
    std::optional<double> playPosition_;
    std::shared_ptr<ui::View> progressBar_;
};
