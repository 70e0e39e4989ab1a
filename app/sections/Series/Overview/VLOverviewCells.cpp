/*
 * Builds the views of four collection cell kinds in code and fills them with text, theme and
 * width. Registering ties each nib name to a factory that makes the cell, gives it a starting
 * frame, builds its views and then wakes it. Callers afterwards pass a width to the configuring
 * methods, which goes into stored constraints and the labels' wrapping widths, so the height
 * measured for a cell matches what it shows. Most methods use the labels unchecked, so a cell has
 * to have its views built before it is configured.
 */
#include "Series/Overview/VLOverviewCells.h"

#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Series/VLEpisodeThumbnail.h"
#include "Series/VLSeriesLayout.h"
#include "Utilities/VLAppEnvironment.h"
#include "Views/UIView+NibLoading.h"
#include "foundation/Strings.h"
#include "foundation/Value.h"
#include "shared/VLRatingHelper.h"
#include "shared/VLRatingView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Nib.h"

using A = ui::LayoutAttribute;
using SeriesLayout::pin;

namespace {

// T has to offer buildViews and awakeFromNib. The order matters: the awakeFromNib overrides write
// into labels that buildViews creates, and their null checks would silently skip the texts if it
// ran first.
template <class T>
void registerCell(const char* name, gfx::Size size) {
    // The size is captured by value because the factory runs later, after this call has returned.
    ui::Nib::registerNib(name, [size](const std::shared_ptr<fnd::Object>&) {
        auto cell = ui::View::createFromNib<T>();
        cell->setFrame({{0, 0}, size});
        cell->buildViews();
        cell->awakeFromNib();
        return std::static_pointer_cast<ui::View>(cell);
    });
}

// Width over height of the key art: a width of 320 gives a height of 180.
constexpr double kKeyArtAspect = 16.0 / 9.0;

}  // namespace

// The sizes are only starting frames; the real widths arrive when a cell is configured. The
// episode thumbnail is registered here too because the START WATCHING cell loads one from its nib
// on first use.
void VLOverviewCells::registerNibs() {
    VLEpisodeThumbnail::registerNib();
    registerCell<VLSeriesOverviewEpisodeThumbnail>(VLSeriesOverviewEpisodeThumbnail::kNibName, {320, 240});
    registerCell<VLOverviewMetaDataCollectionViewCell>(VLOverviewMetaDataCollectionViewCell::kNibName,
                                                       {320, 44});
    registerCell<VLSeriesOverviewRatingCell>(VLSeriesOverviewRatingCell::kNibName, {320, 60});
    registerCell<SimpleExpandingCollectionViewCell>(SimpleExpandingCollectionViewCell::kNibName, {320, 100});
}

// ---- START WATCHING ----

void VLSeriesOverviewEpisodeThumbnail::buildViews() {
    // The views form one vertical chain, key art, START WATCHING, info and name, and that chain is
    // what gives the cell its fitting height.
    auto content = contentView();
    thumbnailContainerView_ = SeriesLayout::add(content);
    startWatchingLabel_ = SeriesLayout::add<ui::Label>(content);
    infoLabel_ = SeriesLayout::add<ui::Label>(content);
    episodeNameLabel_ = SeriesLayout::add<ui::Label>(content);
    // Zero means no line limit, so a long name wraps and makes the cell taller instead of being
    // cut.
    episodeNameLabel_->setNumberOfLines(0);
    pin(thumbnailContainerView_, A::Top, content, A::Top);
    pin(thumbnailContainerView_, A::Leading, content, A::Leading);
    // Both constraints are kept because configureWithItem replaces their constants; until then the
    // key art is 320 by 180.
    thumbnailWidthConstraint_ = SeriesLayout::size(thumbnailContainerView_, A::Width, 320);
    thumbnailHeightConstraint_ = SeriesLayout::size(thumbnailContainerView_, A::Height, 320 / kKeyArtAspect);
    // The content takes its width from the key art, which lets a measuring pass find it. Priority
    // 999 is just below required, so a width imposed on the cell wins without a conflict.
    pin(content, A::Width, thumbnailContainerView_, A::Width, 0, ui::LayoutRelation::Equal, 999);
    pin(startWatchingLabel_, A::Top, thumbnailContainerView_, A::Bottom, 12);
    pin(startWatchingLabel_, A::Leading, content, A::Leading);
    pin(startWatchingLabel_, A::Trailing, content, A::Trailing);
    pin(infoLabel_, A::Top, startWatchingLabel_, A::Bottom, 4);
    pin(infoLabel_, A::Leading, content, A::Leading);
    pin(infoLabel_, A::Trailing, content, A::Trailing);
    pin(episodeNameLabel_, A::Top, infoLabel_, A::Bottom, 2);
    pin(episodeNameLabel_, A::Leading, content, A::Leading);
    pin(episodeNameLabel_, A::Trailing, content, A::Trailing);
    // An upper bound rather than an equality: the name ends at least 4 points above the bottom,
    // and a cell taller than its content leaves the rest empty instead of stretching a label.
    pin(episodeNameLabel_, A::Bottom, content, A::Bottom, -4, ui::LayoutRelation::LessThanOrEqual);
}

void VLSeriesOverviewEpisodeThumbnail::awakeFromNib() {
    CollectionViewCell::awakeFromNib();
    configureLabels();
}

// This text doesn't depend on the item, so it is set once on waking and configureWithItem leaves
// it alone.
void VLSeriesOverviewEpisodeThumbnail::configureLabels() {
    if (startWatchingLabel_) startWatchingLabel_->setText(fnd::uppercase(localized("START WATCHING")));
}

// A null item returns at once and leaves whatever the cell showed before. Otherwise all texts and
// both key art constraints are rewritten, so a reused cell keeps nothing of its previous item.
void VLSeriesOverviewEpisodeThumbnail::configureWithItem(const std::shared_ptr<VLItem>& item, double width) {
    if (!item) return;
    // Made once and kept, so a reused cell only reconfigures its thumbnail.
    if (!thumbnail_) {
        // The content view keeps following the cell's frame: without it the row is drawn empty.
        thumbnail_ = NibLoading::loadInstanceFromNib<VLEpisodeThumbnail>();
        // Taps go to the cell.
        thumbnail_->setUserInteractionEnabled(false);
        // Constraints derived from the autoresizing mask would compete with the ones fill adds
        // below.
        thumbnail_->setTranslatesAutoresizingMaskIntoConstraints(false);
        thumbnailContainerView_->addSubview(thumbnail_);
        SeriesLayout::fill(thumbnail_, thumbnailContainerView_);
    }
    // The height follows the width at 16:9: a width of 400 gives 225.
    if (thumbnailWidthConstraint_) thumbnailWidthConstraint_->setConstant(width);
    if (thumbnailHeightConstraint_) thumbnailHeightConstraint_->setConstant(width / kKeyArtAspect);
    // A wrapping label needs its line width to report the right height, so this has to be set
    // before the cell is measured.
    for (const auto& label : {infoLabel_, episodeNameLabel_, startWatchingLabel_})
        if (label) label->setPreferredMaxLayoutWidth(width);
    thumbnail_->configureWithAssetItem(item);
    auto name = VLItemClassification::episodeTitle(*item);
    if (episodeNameLabel_) episodeNameLabel_->setText(name && !name->empty() ? *name : std::string());
    // Season and number are shown only together; with either missing the label is emptied. Season
    // "2" and episode 5 give "S2 / E5" where "s" and "e" localize to themselves.
    auto number = item->episodeInSeason();
    if (infoLabel_) {
        if (!item->season().empty() && number)
            infoLabel_->setText(fnd::uppercase(localized("s")) + item->season() + " / " +
                                fnd::uppercase(localized("e")) + std::to_string(*number));
        else
            infoLabel_->setText("");
    }
}

// Fonts change the labels' heights, so a sizing copy needs the same theme as the cell on screen.
// The thumbnail is null until configureWithItem has made it.
void VLSeriesOverviewEpisodeThumbnail::apply(const Theme& theme) {
    const bool pad = SeriesLayout::isPad();
    if (startWatchingLabel_)
        theme.applyToLabel(*startWatchingLabel_, ThemeTextColor::Secondary, ThemeFontWeight::Bold,
                           pad ? 16 : 14, false);
    if (infoLabel_)
        theme.applyToLabel(*infoLabel_, ThemeTextColor::Secondary, ThemeFontWeight::Light, pad ? 16 : 13,
                           false);
    if (episodeNameLabel_)
        theme.applyToLabel(*episodeNameLabel_, ThemeTextColor::Primary, ThemeFontWeight::Light, 16, false);
    if (thumbnail_) theme.applyToView(*thumbnail_, ThemeViewType::Asset);
}

// ---- Metadata ----

void VLOverviewMetaDataCollectionViewCell::buildViews() {
    // The value has no line limit, so a long cast list wraps and the row grows with it. The bottom
    // pin is again only an upper bound.
    auto content = contentView();
    titleLabel_ = SeriesLayout::add<ui::Label>(content);
    dataLabel_ = SeriesLayout::add<ui::Label>(content);
    dataLabel_->setNumberOfLines(0);
    pin(titleLabel_, A::Top, content, A::Top);
    pin(titleLabel_, A::Leading, content, A::Leading);
    pin(titleLabel_, A::Trailing, content, A::Trailing);
    pin(dataLabel_, A::Top, titleLabel_, A::Bottom, 2);
    pin(dataLabel_, A::Leading, content, A::Leading);
    pin(dataLabel_, A::Trailing, content, A::Trailing);
    pin(dataLabel_, A::Bottom, content, A::Bottom, 0, ui::LayoutRelation::LessThanOrEqual);
}

void VLOverviewMetaDataCollectionViewCell::bindWithTitle(const std::string& title, double preferredWidth,
                                                         const std::string& metadata, const Theme& theme,
                                                         double titleFontSize, double dataFontSize) {
    // Fonts and wrapping widths are set along with the texts, so the cell can be measured as soon
    // as this returns.
    theme.applyToLabel(*titleLabel_, ThemeTextColor::Secondary, ThemeFontWeight::Bold, titleFontSize, false);
    theme.applyToLabel(*dataLabel_, ThemeTextColor::Primary, ThemeFontWeight::Light, dataFontSize, false);
    titleLabel_->setPreferredMaxLayoutWidth(preferredWidth);
    dataLabel_->setPreferredMaxLayoutWidth(preferredWidth);
    bindWithTitle(title, metadata);
}

// Changes the texts only; fonts and wrapping widths stay as the longer overload last set them.
void VLOverviewMetaDataCollectionViewCell::bindWithTitle(const std::string& title,
                                                         const std::string& metadata) {
    titleLabel_->setText(title);
    dataLabel_->setText(metadata);
}

// ---- Rating ----

void VLSeriesOverviewRatingCell::buildViews() {
    auto content = contentView();
    ratingLabel_ = SeriesLayout::add<ui::Label>(content);
    ratingView_ = SeriesLayout::add<VLRatingView>(content);
    pin(ratingLabel_, A::Top, content, A::Top);
    pin(ratingLabel_, A::Leading, content, A::Leading);
    pin(ratingView_, A::Top, ratingLabel_, A::Bottom, 4);
    pin(ratingView_, A::Leading, content, A::Leading);
    pin(ratingView_, A::Bottom, content, A::Bottom, 0, ui::LayoutRelation::LessThanOrEqual);
}

// A missing rating takes the same path as an empty string, so the icon is set on every call and a
// reused cell doesn't keep the old one.
void VLSeriesOverviewRatingCell::configureWithRatingValue(const std::optional<std::string>& rating,
                                                          const Theme& theme, double fontSize,
                                                          const std::string& title) {
    VLRatingHelper::configureRatingViewWithRating(VLRatingHelper::from(rating.value_or("")), *ratingView_);
    ratingLabel_->setText(title);
    theme.applyToLabel(*ratingLabel_, ThemeTextColor::Secondary, ThemeFontWeight::Bold, fontSize, false);
}

// Only the height is given; the width is left to the layout. A title 17 points high gives 47, and
// before buildViews the result is 30.
gfx::Size VLSeriesOverviewRatingCell::intrinsicContentSize() const {
    return {ui::kViewNoIntrinsicMetric,
            (ratingLabel_ ? ratingLabel_->intrinsicContentSize().height : 0) + 30};
}

// ---- Description ----

void SimpleExpandingCollectionViewCell::buildViews() {
    auto content = contentView();
    titleLabel_ = SeriesLayout::add<ui::Label>(content);
    bodyContainer_ = SeriesLayout::add(content);
    // The body label has no bottom pin, so its height isn't tied to the container's; clipping
    // hides any text that reaches past the container.
    bodyContainer_->setClipsToBounds(true);
    bodyLabel_ = SeriesLayout::add<ui::Label>(bodyContainer_);
    bodyLabel_->setAccessibilityIdentifier("seriesDescription");
    pin(titleLabel_, A::Top, content, A::Top);
    pin(titleLabel_, A::Leading, content, A::Leading);
    pin(titleLabel_, A::Trailing, content, A::Trailing);
    pin(bodyContainer_, A::Top, titleLabel_, A::Bottom, 4);
    pin(bodyContainer_, A::Leading, content, A::Leading);
    pin(bodyContainer_, A::Trailing, content, A::Trailing);
    // A taller row leaves room below the text; measuring pulls the bottom up to it.
    pin(bodyContainer_, A::Bottom, content, A::Bottom, 0, ui::LayoutRelation::LessThanOrEqual);
    // Zero until configureWithTitle stores the measured text height here, so the body is invisible
    // before that.
    bodyLabelContainerHeightConstraint_ = SeriesLayout::size(bodyContainer_, A::Height, 0);
    pin(bodyLabel_, A::Top, bodyContainer_, A::Top);
    pin(bodyLabel_, A::Leading, bodyContainer_, A::Leading);
    pin(bodyLabel_, A::Trailing, bodyContainer_, A::Trailing);
    widthConstraint_ = SeriesLayout::size(content, A::Width, 320, 999);
}

// A new cell starts in the same state as a reused one: collapsed, with empty texts.
void SimpleExpandingCollectionViewCell::awakeFromNib() {
    CollectionViewCell::awakeFromNib();
    prepareForReuse();
}

// Expansion is forgotten here, so an owner showing an expanded row has to call setIsExpanded again
// before configuring. The container height keeps its old value until then.
void SimpleExpandingCollectionViewCell::prepareForReuse() {
    CollectionViewCell::prepareForReuse();
    isExpanded_ = false;
    if (bodyLabel_) bodyLabel_->setText("");
    if (titleLabel_) titleLabel_->setText("");
}

double SimpleExpandingCollectionViewCell::bodyFittingHeight() const {
    return bodyLabel_ ? bodyLabel_->systemLayoutSizeFittingSize(ui::kLayoutFittingCompressedSize).height : 0;
}

// The expanded flag takes effect only here, since setIsExpanded merely stores it. Text, line limit
// and wrapping width all have to be set before bodyFittingHeight is read, because it measures the
// label as it stands.
void SimpleExpandingCollectionViewCell::configureWithTitle(const std::optional<std::string>& title,
                                                           const std::optional<std::string>& body,
                                                           double width) {
    titleLabel_->setText(title.value_or(""));
    bodyLabel_->setText(body.value_or(""));
    bodyLabel_->setNumberOfLines(isExpanded_ ? 0 : kCollapsedLines);
    bodyLabel_->setPreferredMaxLayoutWidth(width);
    titleLabel_->setPreferredMaxLayoutWidth(width);
    if (widthConstraint_) widthConstraint_->setConstant(width);
    bodyLabelContainerHeightConstraint_->setConstant(bodyFittingHeight());
    layoutIfNeeded();
}

// Measures the body without a limit and then at three lines, and restores the limit it found. With
// lines of 17 points, five lines compare 51 with 85 and give true; two lines measure 34 both times
// and give false. The text and wrapping width have to be set first.
bool SimpleExpandingCollectionViewCell::isExpandable() {
    const int lines = bodyLabel_->numberOfLines();
    bodyLabel_->setNumberOfLines(0);
    const double all = bodyFittingHeight();
    bodyLabel_->setNumberOfLines(kCollapsedLines);
    const double three = bodyFittingHeight();
    bodyLabel_->setNumberOfLines(lines);
    return three < all;
}

// Call this before configureWithTitle: the container height is measured with the font in place at
// that moment and isn't updated here.
void SimpleExpandingCollectionViewCell::apply(const Theme& theme) {
    theme.applyToLabel(*titleLabel_, ThemeTextColor::Secondary, ThemeFontWeight::Bold, 14, false);
    theme.applyToLabel(*bodyLabel_, ThemeTextColor::Primary, ThemeFontWeight::Light, 14, false);
}
