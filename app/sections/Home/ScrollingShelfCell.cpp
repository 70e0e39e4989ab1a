#include "Home/ScrollingShelfCell.h"

#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Utilities/UIImageView+VLNetworking.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Strings.h"
#include "ui/Nib.h"

namespace {

// The picture keeps the thumbnails' 16:9 across the tile's width; the texts follow under it.
constexpr double kPictureAspect = 9.0 / 16.0;

struct TileMetrics {
    double textGap;
    double titleHeight;
    double subtitleHeight;
    double titleSize;
    double subtitleSize;
};

TileMetrics tileMetrics() {
    if (VLAppEnvironment::current().isPad()) return {8, 22, 16, 18, 12};
    return {6, 17, 17, 13, 13};
}

std::shared_ptr<ui::Label> scrollingShelfCellMakeLabel() {
    auto label = ui::View::createFromNib<ui::Label>();
    label->setNumberOfLines(1);
    label->setLineBreakMode(gfx::LineBreakMode::TruncatingTail);
    return label;
}

std::shared_ptr<ui::ImageView> makePicture() {
    auto picture = ui::View::createFromNib<ui::ImageView>();
    picture->setContentMode(ui::ContentMode::ScaleAspectFill);
    picture->setClipsToBounds(true);
    return picture;
}

}  // namespace

std::optional<ScrollingShelfCellMode> ScrollingShelfCellModeFromRawValue(std::int64_t rawValue) {
    if (rawValue < 0 || rawValue > 3) return std::nullopt;
    return static_cast<ScrollingShelfCellMode>(rawValue);
}

void loadShelfTilePicture(const std::shared_ptr<ui::ImageView>& thumbnail, const VLItem& item) {
    if (!thumbnail) return;
    auto url = VLItemClassification::imageURLForType(item, VLImageType::Thumbnail);
    if (!url) return;
    std::weak_ptr<ui::ImageView> weak = thumbnail;
    VLNetworking::setImageWithURL(
        thumbnail, url->absoluteString(), nullptr,
        [weak](const net::Request&, std::shared_ptr<const fnd::HTTPResponse>, gfx::ImagePtr image) {
            auto picture = weak.lock();
            if (!picture) return;
            picture->setAlpha(0);
            picture->setImage(std::move(image));
            ui::View::animate(ScrollingShelfCell::kFadeInDuration, [weak] {
                if (auto shown = weak.lock()) shown->setAlpha(1);
            });
        },
        nullptr);
}

// ---- The ordinary tile ----

void ScrollingShelfCell::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto cell = ui::View::createFromNib<ScrollingShelfCell>();
        cell->setFrame({0, 0, 140, 136});
        auto content = cell->contentView();
        cell->imageFillerView_ = ui::View::createFromNib<ui::View>();
        cell->thumbnail_ = makePicture();
        cell->titleLabel_ = scrollingShelfCellMakeLabel();
        cell->subtitleLabel_ = scrollingShelfCellMakeLabel();
        content->addSubview(cell->imageFillerView_);
        content->addSubview(cell->thumbnail_);
        content->addSubview(cell->titleLabel_);
        content->addSubview(cell->subtitleLabel_);
        cell->awakeFromNib();
        return std::static_pointer_cast<ui::View>(cell);
    });
}

void ScrollingShelfCell::awakeFromNib() {
    CollectionViewCell::awakeFromNib();
    reset();
}

void ScrollingShelfCell::prepareForReuse() {
    CollectionViewCell::prepareForReuse();
    reset();
}

void ScrollingShelfCell::reset() {
    if (titleLabel_) titleLabel_->setText("");
    if (subtitleLabel_) subtitleLabel_->setText("");
    if (thumbnail_) {
        // A download for the item this tile showed before must not land here.
        VLNetworking::cancelImageRequestOperation(thumbnail_);
        thumbnail_->setImage(nullptr);
    }
    mode_ = ScrollingShelfCellMode::Default;
}

void ScrollingShelfCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    const auto metrics = tileMetrics();
    const gfx::Rect picture{0, 0, bounds.width(), bounds.width() * kPictureAspect};
    if (imageFillerView_) imageFillerView_->setFrame(picture);
    if (thumbnail_) thumbnail_->setFrame(picture);
    const double titleY = picture.maxY() + metrics.textGap;
    if (titleLabel_) titleLabel_->setFrame({0, titleY, bounds.width(), metrics.titleHeight});
    if (subtitleLabel_)
        subtitleLabel_->setFrame({0, titleY + metrics.titleHeight, bounds.width(), metrics.subtitleHeight});
}

void ScrollingShelfCell::apply(const Theme& theme) {
    const auto metrics = tileMetrics();
    theme.applyToView(*this, ThemeViewType::Default);
    if (titleLabel_)
        theme.applyToLabel(*titleLabel_, ThemeTextColor::Primary, ThemeFontWeight::Regular, metrics.titleSize,
                           false);
    if (subtitleLabel_)
        theme.applyToLabel(*subtitleLabel_, ThemeTextColor::Secondary, ThemeFontWeight::Regular,
                           metrics.subtitleSize, false);
    if (imageFillerView_) theme.applyToView(*imageFillerView_, ThemeViewType::Asset);
    if (thumbnail_) theme.applyToView(*thumbnail_, ThemeViewType::Asset);
}

void ScrollingShelfCell::bind(const std::shared_ptr<VLItem>& item) {
    if (!item) return;
    using namespace VLItemClassification;
    if (isEpisodeItem(*item))
        mode_ = ScrollingShelfCellMode::Episode;
    else if (isSeasonItem(*item))
        mode_ = ScrollingShelfCellMode::Season;
    else if (isSeriesItem(*item))
        mode_ = ScrollingShelfCellMode::Series;

    if (mode_ == ScrollingShelfCellMode::Episode) {
        if (titleLabel_) titleLabel_->setText(item->series());
        const auto season = item->value(VLItemAttributes::season);
        const auto episode = item->episodeInSeason();
        if (subtitleLabel_ && !season.isAbsent() && !season.isNull() && episode) {
            subtitleLabel_->setText(fnd::uppercase(localized("s")) + season.stringValue() + " / " +
                                    fnd::uppercase(localized("e")) + std::to_string(*episode));
        }
    } else if (titleLabel_) {
        titleLabel_->setText(item->title());
    }
    loadShelfTilePicture(thumbnail_, *item);
}

// ---- The age-range tile ----

void AgeRangeScrollingShelfCell::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto cell = ui::View::createFromNib<AgeRangeScrollingShelfCell>();
        cell->setFrame({0, 0, 140, 136});
        cell->contentContainerView_ = ui::View::createFromNib<ui::View>();
        cell->thumbnail_ = makePicture();
        cell->titleLabel_ = scrollingShelfCellMakeLabel();
        cell->titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
        cell->contentView()->addSubview(cell->contentContainerView_);
        cell->contentContainerView_->addSubview(cell->thumbnail_);
        cell->contentContainerView_->addSubview(cell->titleLabel_);
        cell->awakeFromNib();
        return std::static_pointer_cast<ui::View>(cell);
    });
}

void AgeRangeScrollingShelfCell::awakeFromNib() {
    CollectionViewCell::awakeFromNib();
    reset();
}

void AgeRangeScrollingShelfCell::prepareForReuse() {
    CollectionViewCell::prepareForReuse();
    reset();
}

void AgeRangeScrollingShelfCell::reset() {
    if (titleLabel_) titleLabel_->setText("");
    if (thumbnail_) {
        VLNetworking::cancelImageRequestOperation(thumbnail_);
        thumbnail_->setImage(nullptr);
    }
}

void AgeRangeScrollingShelfCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    // The age-range strip is shorter than the common tile: the container keeps within it.
    const auto bounds = contentView()->bounds();
    const auto metrics = tileMetrics();
    const double picture = bounds.width() * kPictureAspect;
    const double height = picture + 2 * metrics.textGap + metrics.titleHeight;
    if (contentContainerView_) contentContainerView_->setFrame({0, 0, bounds.width(), height});
    if (thumbnail_) thumbnail_->setFrame({0, 0, bounds.width(), picture});
    if (titleLabel_)
        titleLabel_->setFrame({4, picture + metrics.textGap, bounds.width() - 8, metrics.titleHeight});
}

void AgeRangeScrollingShelfCell::apply(const Theme& theme) {
    theme.applyToView(*this, ThemeViewType::Default);
    if (titleLabel_)
        theme.applyToLabel(*titleLabel_, ThemeTextColor::Primary, ThemeFontWeight::Regular,
                           tileMetrics().titleSize, false);
    if (contentContainerView_) theme.applyToView(*contentContainerView_, ThemeViewType::Asset);
}

void AgeRangeScrollingShelfCell::bind(const std::shared_ptr<VLItem>& item) {
    if (!item) return;
    if (titleLabel_) titleLabel_->setText(item->title());
    loadShelfTilePicture(thumbnail_, *item);
}
