#pragma once
// The tiles of a shelf row's strip, each built by the nib of its own name (see registerNibs): the
// ordinary tile (a picture, a title and, for an episode, "S2 / E5" under it) and the age-range tile (a
// picture and a title on a themed container). The row sizes them through its flow layout.
//
//   strip->registerNib(ScrollingShelfCell::kNibName, ScrollingShelfCell::kNibName);
//   tile->apply(*theme);
//   tile->bind(item);          // the picture loads and fades in over 0.25 s
//
// A reused tile starts empty: no texts, no picture, mode Default. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Home/ItemBindable.h"
#include "Theme/Theme.h"
#include "ui/CollectionViewCell.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

enum class ScrollingShelfCellMode : int { Default = 0, Episode = 1, Season = 2, Series = 3 };
// 0 to 3 and nothing else.
std::optional<ScrollingShelfCellMode> ScrollingShelfCellModeFromRawValue(std::int64_t rawValue);

// The picture of a tile: the item's thumbnail, faded in when it arrives; a tile that went away or
// was bound again meanwhile is left alone.
void loadShelfTilePicture(const std::shared_ptr<ui::ImageView>& thumbnail, const VLItem& item);

class ScrollingShelfCell : public ui::CollectionViewCell, public Themeable, public ItemBindable {
  public:
    static constexpr const char* kNibName = "ScrollingShelfCell";
    static constexpr double kFadeInDuration = 0.25;

    std::string className() const override { return "ScrollingShelfCell"; }
    void awakeFromNib() override;
    void prepareForReuse() override;
    void layoutSubviews() override;

    void apply(const Theme& theme) override;
    void bind(const std::shared_ptr<VLItem>& item) override;

    const std::shared_ptr<ui::View>& imageFillerView() const { return imageFillerView_; }
    const std::shared_ptr<ui::ImageView>& thumbnail() const { return thumbnail_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& subtitleLabel() const { return subtitleLabel_; }
    ScrollingShelfCellMode mode() const { return mode_; }

    static void registerNib();

  private:
    void reset();

    std::shared_ptr<ui::View> imageFillerView_;
    std::shared_ptr<ui::ImageView> thumbnail_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> subtitleLabel_;
    ScrollingShelfCellMode mode_ = ScrollingShelfCellMode::Default;
};

class AgeRangeScrollingShelfCell : public ui::CollectionViewCell, public Themeable, public ItemBindable {
  public:
    static constexpr const char* kNibName = "AgeRangeScrollingShelfCell";

    std::string className() const override { return "AgeRangeScrollingShelfCell"; }
    void awakeFromNib() override;
    void prepareForReuse() override;
    void layoutSubviews() override;

    void apply(const Theme& theme) override;
    void bind(const std::shared_ptr<VLItem>& item) override;

    const std::shared_ptr<ui::ImageView>& thumbnail() const { return thumbnail_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::View>& contentContainerView() const { return contentContainerView_; }

    static void registerNib();

  private:
    void reset();

    std::shared_ptr<ui::ImageView> thumbnail_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::View> contentContainerView_;
};
