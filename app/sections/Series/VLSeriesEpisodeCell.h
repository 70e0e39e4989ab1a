#pragma once
// One episode of a season page: key art, an unwatched dot, the two-digit episode number, the title and
// the watched-progress bar. Built by the nib "VLSeriesEpisodeCell" (see registerNib).
//
//   cell->configureWithItem(item, theme, /*shouldHideProgressBarIfNotStarted*/ true);

#include <memory>
#include <string>

#include "ui/CollectionViewCell.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui
class Theme;
class VLItem;
class VLLabel;
class VLPlayProgressBar;

class VLSeriesEpisodeCell : public ui::CollectionViewCell {
  public:
    static constexpr const char* kNibName = "VLSeriesEpisodeCell";
    static void registerNib();
    // "%02ld" of the number: 1 shows as 01, 123 as 123.
    static std::string episodeNumberText(long number);

    std::string className() const override { return "VLSeriesEpisodeCell"; }
    void configureWithItem(const VLItem& item, const Theme& theme, bool shouldHideProgressBarIfNotStarted);
    void layoutSubviews() override;

    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::View>& dotIcon() const { return dotIcon_; }
    const std::shared_ptr<ui::Label>& episodeNumber() const { return episodeNumber_; }
    const std::shared_ptr<VLLabel>& episodeTitle() const { return episodeTitle_; }
    const std::shared_ptr<VLPlayProgressBar>& playProgressBar() const { return playProgressBar_; }

  private:
    void buildViews();

    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::View> dotIcon_;
    std::shared_ptr<ui::Label> episodeNumber_;
    std::shared_ptr<VLLabel> episodeTitle_;
    std::shared_ptr<VLPlayProgressBar> playProgressBar_;
};
