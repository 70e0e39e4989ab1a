/*
 * Builds, places and fills one episode row in code. The nib factory creates the subviews through
 * buildViews before awakeFromNib runs, layoutSubviews derives their frames from the cell's height,
 * and configureWithItem writes one item's data and the theme's colours into them. Configuring a
 * reused cell again overwrites what the previous episode left. Layout and configuration both skip
 * null views, so a cell that was not made by the factory shows none of this.
 */
#include "Series/VLSeriesEpisodeCell.h"

#include <cstdio>

#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Theme/Theme.h"
#include "Utilities/UIImageView+VLNetworking.h"
#include "Views/VLLabel.h"
#include "Views/VLPlayProgressBar.h"
#include "graphics/Image.h"
#include "ui/ImageView.h"
#include "ui/Layer.h"
#include "ui/Nib.h"

namespace {

constexpr double kMargin = 15;
constexpr double kDotSize = 8;
constexpr double kSeriesEpisodeCellKeyArtAspect = 16.0 / 9.0;

}  // namespace

void VLSeriesEpisodeCell::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto cell = ui::View::createFromNib<VLSeriesEpisodeCell>();
        cell->setFrame({0, 0, 320, 75});
        cell->buildViews();
        cell->awakeFromNib();
        return std::static_pointer_cast<ui::View>(cell);
    });
}

std::string VLSeriesEpisodeCell::episodeNumberText(long number) {
    char buffer[32];
    // The longest 64-bit long takes 20 characters with its sign, so 32 bytes hold any value uncut.
    std::snprintf(buffer, sizeof buffer, "%02ld", number);
    return buffer;
}

void VLSeriesEpisodeCell::buildViews() {
    auto content = contentView();
    imageView_ = ui::View::create<ui::ImageView>();
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    imageView_->setClipsToBounds(true);
    content->addSubview(imageView_);
    playProgressBar_ = ui::View::createFromNib<VLPlayProgressBar>();
    content->addSubview(playProgressBar_);
    dotIcon_ = ui::View::create();
    dotIcon_->layer()->setCornerRadius(kDotSize / 2);
    content->addSubview(dotIcon_);
    episodeNumber_ = ui::View::create<ui::Label>();
    content->addSubview(episodeNumber_);
    episodeTitle_ = ui::View::create<VLLabel>();
    episodeTitle_->setNumberOfLines(2);
    content->addSubview(episodeTitle_);
}

void VLSeriesEpisodeCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    // The art is sized from the height: 5 points stay free above and below, and the width follows
    // from 16:9. A cell 75 high gets art 65 high and about 115.6 wide, so the text column starts
    // near x = 142.6.
    const double artHeight = std::max(0.0, bounds.height() - 10);
    const double artWidth = artHeight * kSeriesEpisodeCellKeyArtAspect;
    if (imageView_) imageView_->setFrame({kMargin, 5, artWidth, artHeight});
    // The bar covers the lowest 4 points of the art, y 66 to 70 in a cell 75 high.
    if (playProgressBar_) playProgressBar_->setFrame({kMargin, 5 + artHeight - 4, artWidth, 4});
    const double x = kMargin + artWidth + 12;
    const double textWidth = std::max(0.0, bounds.width() - x - kMargin);
    if (dotIcon_) dotIcon_->setFrame({x, bounds.height() / 2 - 16, kDotSize, kDotSize});
    // The 14 taken off the width is the dot plus its 6-point gap, so the number ends at the
    // title's right edge.
    if (episodeNumber_)
        episodeNumber_->setFrame({x + kDotSize + 6, bounds.height() / 2 - 22, textWidth - 14, 20});
    if (episodeTitle_) {
        episodeTitle_->setPreferredMaxLayoutWidth(textWidth);
        episodeTitle_->setFrame({x, bounds.height() / 2, textWidth, std::max(20.0, bounds.height() / 2 - 5)});
    }
}

void VLSeriesEpisodeCell::configureWithItem(const VLItem& item, const Theme& theme,
                                            bool shouldHideProgressBarIfNotStarted) {
    setBackgroundColor(gfx::Color::clear());
    if (imageView_) {
        const auto size = imageView_->frame().size;
        // The plain colour goes in before the request, so a reused cell does not show the last
        // episode's art while loading; it also stays when the item has no image URL. The size is
        // that of the last layout and can be zero before one, hence the minimum of 1 by 1.
        imageView_->setImage(gfx::Image::withColor(theme.colorForAssestBackground(),
                                                   {std::max(1.0, size.width), std::max(1.0, size.height)}));
        if (auto url = VLItemClassification::imageURLForType(item, 0u))
            VLNetworking::setImageWithURLConstrainedToSize(imageView_, url->absoluteString(), size);
    }
    const bool watched = VLItemClassification::isAlmostCompleted(item);
    if (dotIcon_) {
        dotIcon_->setHidden(watched);
        dotIcon_->setBackgroundColor(theme.colorForThemeTextColor(ThemeTextColor::Tint));
    }
    if (episodeNumber_) {
        theme.applyToLabel(*episodeNumber_, watched ? ThemeTextColor::Primary : ThemeTextColor::Tint,
                           ThemeFontWeight::Light, 16, false);
        // An item without a number gets a hidden, emptied label, so no earlier number remains.
        auto number = item.episodeInSeason();
        episodeNumber_->setHidden(!number);
        episodeNumber_->setText(number ? episodeNumberText(*number) : std::string());
    }
    if (episodeTitle_) {
        theme.applyToLabel(*episodeTitle_, ThemeTextColor::Primary, ThemeFontWeight::Light, 16, false);
        episodeTitle_->setText(VLItemClassification::episodeTitle(item).value_or(""));
    }
    if (playProgressBar_) {
        playProgressBar_->apply(theme);
        playProgressBar_->setShouldHideIfNotStarted(shouldHideProgressBarIfNotStarted);
        playProgressBar_->configureWithAssetItem(item);
    }
}
