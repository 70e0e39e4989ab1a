/*
 * Builds and fills a cell with an expandable description above a set of heading and value rows.
 * registerNib creates the views and runs setup; configureWithAssetItem then writes the texts,
 * decides which rows are hidden and ends in updateForOrientation, which spreads the rows over one
 * or two columns. That in turn calls updateDescriptionView, which animates between collapsed and
 * expanded height and is also reached through expand. The hidden flags, isExpanded_ and the
 * constant of widthConstraint_ carry the state between these steps, so they must be set before the
 * layout methods run.
 */
#include "Series/Overview/OverviewDescriptionCollectionViewCell.h"

#include <algorithm>
#include <cmath>

#include "API/VLDiscriminator.h"
#include "Model/ProfileManager.h"
#include "Model/VLItem+Classification.h"
#include "Model/VLItem.h"
#include "Model/VLMediaCredit.h"
#include "Model/VLMediaRating.h"
#include "Series/VLSeriesLayout.h"
#include "Theme/UIColor+LumenoTheme.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Strings.h"
#include "foundation/Weak.h"
#include "graphics/Image.h"
#include "shared/VLRatingHelper.h"
#include "shared/VLRatingView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Nib.h"

using A = ui::LayoutAttribute;
using SeriesLayout::pin;

namespace {

constexpr double kArrowDuration = 0.3;
constexpr double kHeightDuration = 0.5;

}  // namespace

void OverviewDescriptionCollectionViewCell::registerNib() {
    ui::Nib::registerNib(kNibName, [](const std::shared_ptr<fnd::Object>&) {
        auto cell = ui::View::createFromNib<OverviewDescriptionCollectionViewCell>();
        cell->setFrame({0, 0, 340, 300});
        // buildViews has to come before awakeFromNib, because that runs setup, which uses the
        // labels and constraints directly.
        cell->buildViews();
        cell->awakeFromNib();
        return std::static_pointer_cast<ui::View>(cell);
    });
}

void OverviewDescriptionCollectionViewCell::buildViews() {
    auto content = contentView();
    auto label = [&content](const std::shared_ptr<ui::View>& parent) {
        auto made = SeriesLayout::add<ui::Label>(parent ? parent : content);
        made->setNumberOfLines(0);
        return made;
    };
    seriesOverviewLabel_ = label(nullptr);
    seriesOverviewValueLabel_ = label(nullptr);
    seriesOverviewValueLabel_->setAccessibilityIdentifier("seriesDescription");
    arrow_ = SeriesLayout::add<ui::ImageView>(content);
    ratingGenreCastView_ = SeriesLayout::add(content);
    directorCreatorYearView_ = SeriesLayout::add(content);
    ratingLabel_ = label(ratingGenreCastView_);
    ratingsContainerView_ = SeriesLayout::add(ratingGenreCastView_);
    ratingView_ = SeriesLayout::add<VLRatingView>(ratingsContainerView_);
    pin(ratingView_, A::Top, ratingsContainerView_, A::Top);
    pin(ratingView_, A::Leading, ratingsContainerView_, A::Leading);
    pin(ratingView_, A::Bottom, ratingsContainerView_, A::Bottom);
    genreLabel_ = label(ratingGenreCastView_);
    genreValueLabel_ = label(ratingGenreCastView_);
    castLabel_ = label(ratingGenreCastView_);
    castValueLabel_ = label(ratingGenreCastView_);
    creatorLabel_ = label(ratingGenreCastView_);
    creatorValueLabel_ = label(ratingGenreCastView_);
    yearLabel_ = label(ratingGenreCastView_);
    yearValueLabel_ = label(ratingGenreCastView_);
    // The two lists drive shared handling: prepareForReuse empties the value labels, apply styles
    // each list in its own way, and addViewVerticalConstraints recognises a heading by its
    // presence in labelLabels_. A new row's labels belong in them.
    valueLabels_ = {seriesOverviewValueLabel_, genreValueLabel_, castValueLabel_, creatorValueLabel_,
                    yearValueLabel_};
    labelLabels_ = {seriesOverviewLabel_, ratingLabel_, genreLabel_, castLabel_, creatorLabel_, yearLabel_};

    pin(seriesOverviewLabel_, A::Top, content, A::Top);
    pin(seriesOverviewLabel_, A::Leading, content, A::Leading);
    pin(seriesOverviewLabel_, A::Trailing, arrow_, A::Leading, -10);
    pin(arrow_, A::Trailing, content, A::Trailing);
    pin(arrow_, A::CenterY, seriesOverviewLabel_, A::CenterY);
    SeriesLayout::size(arrow_, A::Width, 22);
    SeriesLayout::size(arrow_, A::Height, 14);
    pin(seriesOverviewValueLabel_, A::Top, seriesOverviewLabel_, A::Bottom, 6);
    pin(seriesOverviewValueLabel_, A::Leading, content, A::Leading);
    pin(seriesOverviewValueLabel_, A::Trailing, content, A::Trailing);
    // Created and then switched off, since a real height is known only once a text has been
    // measured.
    heightConstraint_ = SeriesLayout::size(seriesOverviewValueLabel_, A::Height, 0);
    heightConstraint_->setActive(false);
    bottomConstraint_ =
        pin(seriesOverviewValueLabel_, A::Bottom, content, A::Bottom, 0, ui::LayoutRelation::LessThanOrEqual);
    // Both columns start 15 below the description and may end above the cell's bottom. The weak
    // zero height collapses a column that has no rows and gives way to stronger constraints from
    // the rows it does have.
    for (const auto& column : {ratingGenreCastView_, directorCreatorYearView_}) {
        pin(column, A::Top, seriesOverviewValueLabel_, A::Bottom, 15);
        pin(column, A::Bottom, content, A::Bottom, 0, ui::LayoutRelation::LessThanOrEqual);
        SeriesLayout::size(column, A::Height, 0, ui::LayoutPriorities::fittingSizeLevel - 1);
    }
    pin(ratingGenreCastView_, A::Leading, content, A::Leading);
    secondColumnLeading_ = pin(directorCreatorYearView_, A::Leading, ratingGenreCastView_, A::Trailing, 0);
    pin(directorCreatorYearView_, A::Trailing, content, A::Trailing);
    // Priority 999 sits just below required, so a required width can still win. The constant is
    // replaced on each configure and doubles as the wrapping width in updateDescriptionView.
    widthConstraint_ = SeriesLayout::size(content, A::Width, 340, 999);
}

void OverviewDescriptionCollectionViewCell::awakeFromNib() {
    CollectionViewCell::awakeFromNib();
    setup();
}

// Puts the cell in its collapsed starting state. The active bottomConstraint_ also tells the next
// updateDescriptionView that it has yet to take over the height on screen.
void OverviewDescriptionCollectionViewCell::setup() {
    prepareForReuse();
    isExpanded_ = false;
    heightConstraint_->setActive(false);
    bottomConstraint_->setActive(true);
    configureExpandedIndicator();
    seriesOverviewValueLabel_->setClipsToBounds(true);
    const std::pair<std::shared_ptr<ui::Label>, const char*> headings[] = {
        {seriesOverviewLabel_, "Series Overview"},
        {ratingLabel_, "Rating"},
        {genreLabel_, "Genre"},
        {castLabel_, "Cast"},
        {creatorLabel_, "Creator"},
        {yearLabel_, "Year"}};
    // The key is looked up first and the result uppercased after, since an uppercased key would be
    // a different key.
    for (const auto& [heading, key] : headings) heading->setText(fnd::uppercase(localized(key)));
}

void OverviewDescriptionCollectionViewCell::configureExpandedIndicator() {
    if (auto image = gfx::Image::named("btn_arrow_up"))
        arrow_->setImage(image->withRenderingMode(gfx::ImageRenderingMode::AlwaysTemplate));
    arrow_->setContentMode(ui::ContentMode::ScaleAspectFit);
    // A half turn is the collapsed position; updateDescriptionView animates to the identity
    // transform when expanded.
    arrow_->setTransform(gfx::AffineTransform::makeRotation(M_PI));
    arrow_->setTintColor(LumenoTheme::defaultTintColor());
    expansionArrowTintColor_ = gfx::Color::lightText();
}

void OverviewDescriptionCollectionViewCell::prepareForReuse() {
    CollectionViewCell::prepareForReuse();
    for (const auto& label : valueLabels_) label->setText("");
}

void OverviewDescriptionCollectionViewCell::configureWithAssetItem(
    const VLItem& item, const std::optional<std::string>& description, double width) {
    // Set first, because updateDescriptionView, reached from the last call of this method, reads
    // the wrapping width from this constant.
    widthConstraint_->setConstant(width);
    const std::string text = description.value_or("");
    if (!text.empty()) {
        seriesOverviewValueLabel_->setText(text);
        seriesOverviewValueLabel_->setNumberOfLines(isExpanded_ ? 0 : kCollapsedLines);
        seriesOverviewValueLabel_->setPreferredMaxLayoutWidth(width);
        // While active, the height constraint would hold the measurement to the old constant, so
        // it is off until the new height is known.
        heightConstraint_->setActive(false);
        const double height =
            seriesOverviewValueLabel_->systemLayoutSizeFittingSize(ui::kLayoutFittingCompressedSize).height;
        heightConstraint_->setConstant(height);
        heightConstraint_->setActive(true);
        layoutIfNeeded();
    }
    // Rating: the first rating only, shown outside the Family profile when it is a rating at all.
    bool showRating = false;
    std::string rating;
    auto ratings = item.ratings();
    if (ProfileManager::activeProfile() != ProfileType::Kids && !ratings.empty() && ratings.front()) {
        rating = ratings.front()->ratingValue();
        // The row shows only for a non-empty rating that is not among the unrated values, and only
        // when a discriminator exists; that lets the block below dereference it without another
        // check.
        const auto& unrated = VLMediaRating::unratedValues();
        auto discriminator = VLDiscriminator::sharedDiscriminator();
        showRating = std::find(unrated.begin(), unrated.end(), rating) == unrated.end() && discriminator &&
                     !rating.empty();
        if (showRating) {
            // The badge is made anew: configuring one twice would stack its content.
            ratingView_->removeFromSuperview();
            // Removing the old badge also drops its constraints to the container, so the new one
            // is pinned again. apply has not styled this new badge yet, which is why it belongs
            // after this method.
            ratingView_ = SeriesLayout::add<VLRatingView>(ratingsContainerView_);
            pin(ratingView_, A::Top, ratingsContainerView_, A::Top);
            pin(ratingView_, A::Leading, ratingsContainerView_, A::Leading);
            pin(ratingView_, A::Bottom, ratingsContainerView_, A::Bottom);
            if (discriminator->currentTenant() == VLRegionTenant::Solara)
                VLRatingHelper::configureRatingViewWithRating(VLRatingHelper::from(rating), *ratingView_);
            else
                VLRatingHelper::configureRatingViewWithString(rating, *ratingView_);
        }
    }
    const auto genres = VLItemClassification::genreKeywords(item);
    const bool showGenre = !genres.empty();
    if (showGenre) genreValueLabel_->setText(genres.front());
    std::vector<std::string> actors, creators, years;
    for (const auto& credit : item.credits()) {
        // Null credits and those lacking a role or a value are dropped. Two actors "A" and "B"
        // become "A, B", and an empty list joins to an empty text whose row is hidden.
        if (!credit || credit->role().empty() || credit->value().empty()) continue;
        if (credit->role() == "actor") actors.push_back(credit->value());
        if (credit->role() == "creator") creators.push_back(credit->value());
        if (credit->role() == "year") years.push_back(credit->value());
    }
    castValueLabel_->setText(fnd::join(actors, ", "));
    creatorValueLabel_->setText(fnd::join(creators, ", "));
    yearValueLabel_->setText(fnd::join(years, ", "));
    for (const auto& label : {genreValueLabel_, castValueLabel_, creatorValueLabel_, yearValueLabel_})
        label->setPreferredMaxLayoutWidth(width);

    isExpandable_ = !text.empty();
    for (const auto& view :
         std::vector<std::shared_ptr<ui::View>>{arrow_, seriesOverviewLabel_, seriesOverviewValueLabel_})
        view->setHidden(text.empty());
    // Heading and value are hidden together. This has to happen before updateForOrientation, which
    // leaves hidden rows out of the vertical chain.
    creatorLabel_->setHidden(creators.empty());
    creatorValueLabel_->setHidden(creators.empty());
    castLabel_->setHidden(actors.empty());
    castValueLabel_->setHidden(actors.empty());
    genreLabel_->setHidden(!showGenre);
    genreValueLabel_->setHidden(!showGenre);
    ratingLabel_->setHidden(!showRating);
    ratingsContainerView_->setHidden(!showRating);
    ratingView_->setHidden(!showRating);
    yearLabel_->setHidden(years.empty());
    yearValueLabel_->setHidden(years.empty());
    updateForOrientation(fnd::Device::current().statusBarOrientation());
}

// Order matters: each heading stands directly before its value, which gives the pair its small
// gap, and this is the order of the single column.
std::vector<std::shared_ptr<ui::View>> OverviewDescriptionCollectionViewCell::rowElements() const {
    return {ratingLabel_,    ratingsContainerView_, genreLabel_,        genreValueLabel_, castLabel_,
            castValueLabel_, creatorLabel_,         creatorValueLabel_, yearLabel_,       yearValueLabel_};
}

// Rebuilds the rows for the orientation and can be run repeatedly: old row constraints and the old
// width rule are removed before new ones are made.
void OverviewDescriptionCollectionViewCell::updateForOrientation(fnd::InterfaceOrientation orientation) {
    updateDescriptionView();
    std::vector<std::shared_ptr<ui::View>> first, second;
    if (SeriesLayout::isPad() && fnd::isLandscape(orientation)) {
        secondColumnLeading_->setConstant(15);
        first = {ratingLabel_, ratingsContainerView_, castLabel_, castValueLabel_};
        second = {genreLabel_,        genreValueLabel_, creatorLabel_,
                  creatorValueLabel_, yearLabel_,       yearValueLabel_};
    } else {
        secondColumnLeading_->setConstant(0);
        first = rowElements();
    }
    // Columns share the width when both have rows; a single column takes all of it.
    for (const auto& [column, elements] :
         {std::pair{ratingGenreCastView_, first}, std::pair{directorCreatorYearView_, second}}) {
        // Taking a row out of its parent drops the constraints tied to it, so repeated calls do
        // not pile them up. The whole column is moved before its pins are made, because removing a
        // later row would undo the pin to the one before it.
        for (const auto& element : elements) {
            element->removeFromSuperview();
            column->addSubview(element);
        }
        std::shared_ptr<ui::View> previous;
        for (const auto& element : elements) {
            // previous stays on the last visible row, so in a single column with Cast hidden the
            // Creator heading hangs from the genre value.
            if (element->isHidden()) continue;
            addViewVerticalConstraints(element, previous, column);
            previous = element;
        }
        if (previous) pin(previous, A::Bottom, column, A::Bottom, 5);
    }
    const bool two = !second.empty();
    // One columnWidth rule may apply at a time: equal widths with two columns, zero width for the
    // second with one. At 340 wide that gives 162.5 each around the gap of 15, or 340 and 0. The
    // old ones are collected first so that the list being walked is not changed.
    ui::LayoutConstraints old;
    for (const auto& constraint : contentView()->constraints())
        if (constraint->identifier() == "columnWidth") old.push_back(constraint);
    contentView()->removeConstraints(old);
    auto width = two ? ui::LayoutConstraint::constraintWithItem(directorCreatorYearView_, A::Width,
                                                                ui::LayoutRelation::Equal,
                                                                ratingGenreCastView_, A::Width, 1, 0)
                     : ui::LayoutConstraint::constraintWithItem(directorCreatorYearView_, A::Width,
                                                                ui::LayoutRelation::Equal, nullptr,
                                                                A::NotAnAttribute, 1, 0);
    width->setIdentifier("columnWidth");
    contentView()->addConstraint(width);
}

void OverviewDescriptionCollectionViewCell::addViewVerticalConstraints(
    const std::shared_ptr<ui::View>& view, const std::shared_ptr<ui::View>& previous,
    const std::shared_ptr<ui::View>& parent) {
    // A value sits 2 below its own heading; other rows, such as a heading after a value, get 20.
    const bool headingAbove =
        previous && std::find(labelLabels_.begin(), labelLabels_.end(), previous) != labelLabels_.end();
    addViewVerticalConstraints(view, previous, parent, headingAbove ? 2 : 20, 0);
}

void OverviewDescriptionCollectionViewCell::addViewVerticalConstraints(
    const std::shared_ptr<ui::View>& view, const std::shared_ptr<ui::View>& previous,
    const std::shared_ptr<ui::View>& parent, int spacing, int leading) {
    pin(view, A::Leading, parent, A::Leading);
    pin(view, A::Trailing, parent, A::Trailing);
    if (previous)
        pin(view, A::Top, previous, A::Bottom, spacing);
    else
        pin(view, A::Top, parent, A::Top);
}

void OverviewDescriptionCollectionViewCell::expand(bool expanded) {
    if (!isExpandable_) return;
    isExpanded_ = expanded;
    updateDescriptionView();
}

// Measures the height for the current state, then animates the arrow and the height towards it.
// Expanding from three lines, remembered is 3 and the label goes to unlimited lines at once;
// collapsing, remembered is 0, the three-line height is measured, the label returns to unlimited
// lines, and the completion sets 3 when the shrinking is over.
void OverviewDescriptionCollectionViewCell::updateDescriptionView() {
    const auto arrowTransform =
        isExpanded_ ? gfx::AffineTransform::identity() : gfx::AffineTransform::makeRotation(M_PI);
    const gfx::Color arrowTint = isExpanded_ ? expansionArrowTintColor_.value_or(gfx::Color::lightText())
                                             : LumenoTheme::defaultTintColor();
    auto label = seriesOverviewValueLabel_;
    const int remembered = label->numberOfLines();
    const int lines = isExpanded_ ? 0 : kCollapsedLines;
    label->setPreferredMaxLayoutWidth(widthConstraint_->constant());
    label->setNumberOfLines(lines);
    // Off only for the measurement, then on again with its old constant, from which the height
    // animation normally starts.
    heightConstraint_->setActive(false);
    const double measured = label->systemLayoutSizeFittingSize(ui::kLayoutFittingCompressedSize).height;
    heightConstraint_->setActive(true);
    // Collapsing keeps the whole text laid out (and clipped) while the height shrinks.
    if (!isExpanded_) label->setNumberOfLines(remembered);
    // True on the first run after setup: the label's current frame height becomes the fixed
    // height, and bottomConstraint_ stays off until setup runs again.
    if (bottomConstraint_->isActive()) {
        heightConstraint_->setConstant(label->frame().height());
        bottomConstraint_->setActive(false);
    }
    // Settles pending layout now, so that the animation below moves only the height change.
    layoutIfNeeded();
    auto weak = fnd::weakSelf(this);
    ui::View::animate(kArrowDuration, [weak, arrowTransform, arrowTint] {
        if (auto self = weak.lock()) {
            self->arrow_->setTransform(arrowTransform);
            self->arrow_->setTintColor(arrowTint);
        }
    });
    ui::View::animate(
        kHeightDuration, 0, ui::AnimationOptions::None,
        [weak, measured] {
            if (auto self = weak.lock()) {
                self->heightConstraint_->setConstant(measured);
                self->layoutIfNeeded();
            }
        },
        [weak, lines](bool) {
            // If the cell was expanded again during the collapse, the three-line limit must not be
            // put on the now open text.
            auto self = weak.lock();
            if (!self || self->isExpanded_) return;
            self->seriesOverviewValueLabel_->setNumberOfLines(lines);
            self->layoutIfNeeded();
        });
}

void OverviewDescriptionCollectionViewCell::apply(const Theme& theme) {
    // The colour is stored for the next expansion; a collapsed arrow keeps its present tint.
    expansionArrowTintColor_ = theme.colorForExpandedIndicator();
    if (isExpanded_) arrow_->setTintColor(*expansionArrowTintColor_);
    for (const auto& label : labelLabels_)
        theme.applyToLabel(*label, ThemeTextColor::Secondary, ThemeFontWeight::Bold, 16, false);
    for (const auto& label : valueLabels_)
        theme.applyToLabel(*label, ThemeTextColor::Primary, ThemeFontWeight::Light, 18, false);
    if (ratingView_ && ratingView_->ratingLabel())
        theme.applyToLabel(*ratingView_->ratingLabel(), ThemeTextColor::Primary, ThemeFontWeight::Light, 18,
                           false);
}
